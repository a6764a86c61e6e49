// The chassis page's widgets and the icon buttons of the lab: the message line with its
// sound, icon buttons with blinking and help labels, mech-slot icons, side panels, the
// chassis and configuration lists, the configuration name entry and the skin selector.
//
// - labWidgets.*: CLabMessageArea (SOUND on every print), CIconButton (blinking, glow offset, owned
//   help labels), CMechSlotIcon, CLabPanelImage, the chassis and configuration lists (CLabList: a
//   row click goes to OnItemSelected, the program's own selections stay quiet; stock items and
//   configurations live in the rows' pointer-wide values), CLabConfigEdit with its clash rules,
//   PickDefaultConfig and CSkinCycle (index kept in slot 0). Questions go through LabAsk, which
//   an answerer may answer in place of the player (labAnswer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qTwoD.h"
#include "ui/widgets.h"

class CMechConfig;
class CMechConfigList;
class CMechSlot;
class CSalvageInventory;
class CSalvageItem;

// A one-line text window that plays its SOUND with every print.
class CLabMessageArea : public CQTwoDTextWindow {
 public:
  int Load(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void VPrint(int messageId, plMsgArgs args) override;
  void VPrintf(const char* format, va_list args) override;

  QSndSound* sound = nullptr;
  int prints = 0;  // how many texts were printed, for whoever watches the line
};

// A page or slot icon: command button with a selected look, blinking under the mouse, a glow
// offset and help labels.
class CIconButton : public CQTwoDCommandButton {
 public:
  explicit CIconButton(int id) : CQTwoDCommandButton(id) {}
  ~CIconButton() override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void Update(float dt) override;
  void SetSelected(bool on, CQTwoDElement* glow);
  void StartBlinking();
  void StopBlinking();

  bool selected = false;
  bool blinking = false;
  float blinkPeriod = 0.05f;
  float blinkTimer = 0.0f;
  bool showingActivate = false;
  int glowOffset[2] = {0, 0};
  std::vector<CQTwoDElement*> help;  // owned
};

// A mech slot's icon: "icon_<chassis>_green/grey/red" and the chassis name under it.
class CMechSlotIcon : public CIconButton {
 public:
  enum { kNone = 19 };
  CMechSlotIcon() : CIconButton(0) {}
  ~CMechSlotIcon() override;
  void SetChassis(int id, bool selected, CQTwoDElement* glow);
  void Show(float seconds) override;
  void Hide() override;

  int chassis = kNone;
  CQTwoDLabel nameLabel;
};

// An image with three looks read from its definition: 1 "single", 2 "double", 3 "double2".
class CLabPanelImage : public CQTwoDImage {
 public:
  CLabPanelImage() = default;
  CLabPanelImage(const CLabPanelImage&) = delete;
  CLabPanelImage& operator=(const CLabPanelImage&) = delete;
  // The looks are the panel's own (read for it alone).
  ~CLabPanelImage() override;
  int Load(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void SetLook(int look);

  Image* looks[3] = {nullptr, nullptr, nullptr};
  int look = 0;
};

// A list whose clicks go to OnItemSelected instead of the dialog; the program's own
// selections stay quiet.
class CLabList : public CListControl {
 public:
  CLabList() : CListControl(0) {}
  virtual void OnItemSelected(int row) = 0;
  void Notify(int a, int b) override {
    if (a == 10 && !quiet) OnItemSelected(b);
  }
  void SelectQuiet(int row) {
    quiet = true;
    if (row < 0 || row >= ItemCount()) {
      selection = -1;
      Layout();
    } else {
      SetSelection(row);
    }
    chosen = selection;
    quiet = false;
  }
  int chosen = -1;
  bool quiet = false;
};

// The chassis in stock, in chassis-table order or by tonnage; rows hold stock items.
class CLabChassisList : public CLabList {
 public:
  void SetInventory(CSalvageInventory* inv);
  void SetSortMode(int mode);
  void Rebuild();
  void SelectChassis(int id);
  void OnItemSelected(int row) override;
  int RowChassis(int row) const;
  const CSalvageItem* RowItem(int row) const;
  // Rows, then the tonnage labels 175 pixels right of each visible row with a chassis.
  void Layout() override;
  void Hide() override;
  ~CLabChassisList() override;

  CSalvageInventory* inventory = nullptr;
  int sortMode = 0;
  std::vector<std::unique_ptr<CQTwoDTextWindow>> tonnage;  // one per row; the last: the selected row's
};

// The chassis' named configurations with their four buttons.
class CLabConfigList : public CLabList {
 public:
  enum { kAdd, kRename, kDelete, kSave };
  CLabConfigList();
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void Show(float seconds) override;
  void Hide() override;
  void Rebuild();
  void SelectConfig(const CMechConfig* c);
  void UpdateButtons();
  void OnItemSelected(int row) override;
  CMechConfig* RowConfig(int row) const;
  CMechConfig* SelectedConfig() const { return RowConfig(selection); }

  CQTwoDCommandButton buttons[4] = {CQTwoDCommandButton(13), CQTwoDCommandButton(14), CQTwoDCommandButton(15),
                                    CQTwoDCommandButton(16)};
};

// Asks a lab question (caption 311, OK button) with up to two texts; the answer (1 = OK).
int LabAsk(int textId, const char* a = nullptr, const char* b = nullptr);

// The chassis' configuration list of a chassis id, or null without a definition.
CMechConfigList* LabConfigList(int chassis);
// Gives the slot the first configuration of its chassis the stock holds (built-in ones only
// in stock-only mode), else the first one.
void PickDefaultConfig(CMechSlot* slot, CSalvageInventory* inventory);

// The name entry of a configuration (17 characters at most).
class CLabConfigEdit : public CEditBox {
 public:
  enum { kMaxLength = 17 };
  void BeginEdit(CLabConfigList* list, bool rename);
  bool EndEdit(bool cancel);
  bool Editing() const { return config != nullptr; }
  void SetText(const char* text);

  CMechConfig* config = nullptr;
  bool renameMode = false;
};

// The paint scheme of the chassis; its choice is kept in mech slot 0.
class CSkinCycle : public CCycleButton {
 public:
  CSkinCycle() : CCycleButton(0) {}
  void Step(int delta) override;
  void Notify(int, int) override {}  // Step did the work; the screen has no command for it
  // Adds a skin without stepping to it (AddItem steps to the first item, which would overwrite
  // the choice kept in slot 0 with every refresh).
  void AddQuiet(const char* name, intptr_t value) { items.push_back({name ? name : "", value}); }
};
