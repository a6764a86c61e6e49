// The game's widgets over the 2-D framework: the edit box, the cycle button, the scrolling
// list control and its inventory variant, the menu button with its ripple and the command
// check box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qTwoD.h"

// Takes the keyboard while the mouse is over it.
class CEditBox : public CQTwoDEditField {
 public:
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  const qTwoDRect* GetRect() override;
  void OnLoaded() override;
  void SetPosition(int x, int y) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  int labelOffsetX = 0, labelOffsetY = 0;
  int loading = 0;
};

// A {name, value} choice of the game's lists; values are wide enough for a pointer.
struct ListItem {
  std::string name;
  intptr_t value = 0;
};
// Frees a list item record made with new: its name, then the record; null is ignored.
void FreeListItem(ListItem* item);

// One of a list of choices in its label, stepped with a left and a right arrow.
class CCycleButton : public CQTwoDCommandButton {
 public:
  explicit CCycleButton(int commandId);
  ~CCycleButton() override;
  virtual void SetEnabled(int flag);
  virtual void SetArrows(int leftEnabled, int stepAnywhere, int rightEnabled);
  virtual void SetArrows(int leftEnabled, int rightEnabled);
  virtual void SetLabelFont(WinFont* font);
  virtual void SetSelection(int index);
  virtual void Step(int delta);

  int AddItem(const char* name, intptr_t value);
  void Clear();
  const ListItem* GetItem(int i) const;
  intptr_t GetItemValue(int i) const;
  // The index of the first item of that value, selected; -1 (nothing changes) when none.
  int SelectValue(intptr_t value);
  int GetSelection() const { return selection; }
  int ItemCount() const { return static_cast<int>(items.size()); }
  void AddTwoItems();
  void AddThreeItems();
  void SetWrap(int on) { wrap = on; }

  void Show(float seconds) override;
  void Hide() override;
  int HitTest(int x, int y) override;
  void OnDrag(int, int) override {}
  void Notify(int a, int b) override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void OnLoaded() override;
  void SetPosition(int x, int y) override;
  void Update(float dt) override;
  void OnLeftUp() override;

  std::vector<ListItem> items;
  int stepAnywhere = 0;
  int selection = -1;
  int wrap = 1;
  int arrowHover = 0;  // 1 the right arrow, 2 the left arrow
  int leftOffsetX = 0, leftOffsetY = 0, rightOffsetX = 0, rightOffsetY = 0;
  CQTwoDButton leftArrow, rightArrow;
};

class CListControl;

// A visible line of a list control.
class CListRow : public CQTwoDLabel {
 public:
  explicit CListRow(CListControl* list);
  void Update(float dt) override;
  void OnLeftUp() override;
  void OnRightUp() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  // The rollover font while highlighted, flashing in its two colours (null: the row's own font
  // again, steady).
  void SetHighlight(WinFont* font);

  CQTwoDElement* attached = nullptr;
  int itemIndex = -1;
  CListControl* list;
  WinFont* rowFont = nullptr;
  bool highlighted = false;
};

// The up and down arrows of a list control.
class CScrollButton : public CQTwoDCommandButton {
 public:
  CScrollButton(CListControl* list, int delta) : list_(list), delta_(delta) {}
  void OnLeftUp() override;
  void OnLoaded() override;
  // Relative position to the list control.
  int offsetX = 0, offsetY = 0;

 private:
  CListControl* list_;
  int delta_;
};

// The game's scrolling list: rows of items, a selection bar, a rollover highlight, scroll
// arrows with auto-repeat; a selection change reaches the dialog as OnCommand(id, 10, index).
class CListControl : public CQTwoDCommandButton {
 public:
  explicit CListControl(int commandId);
  ~CListControl() override;
  virtual bool CanChoose(int index);
  virtual bool CanHighlight(int index);
  virtual void SetSelection(int index);
  virtual bool CanShow(int index);
  virtual void SetRowFont(int index, WinFont* font);
  virtual void Layout();

  int AddItem(const char* name, intptr_t value);
  void ClearItems();
  intptr_t GetItemValue(int index) const;
  intptr_t GetSelectedValue() const { return GetItemValue(selection); }
  int GetSelection() const { return selection; }
  int ItemCount() const { return static_cast<int>(items.size()); }
  void Select(int index) { SetSelection(index); }
  void Scroll(int delta);
  void SetVisibleRows(int n);
  void PlaySound(int index, float volume);
  void StopSound(int index);
  void SetNoRepeat(int on) { noRepeat = static_cast<uint8_t>(on != 0); }

  void SetPosition(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  const qTwoDRect* GetRect() override { return nullptr; }
  int HitTest(int x, int y) override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void OnLoaded() override;
  void Update(float dt) override;
  void OnDrag(int x, int y) override;
  void OnLeftUp() override;
  void OnRightUp() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  std::vector<ListItem> items;
  std::vector<std::unique_ptr<CListRow>> rows;
  std::unique_ptr<CListRow> selectedRow;
  int selection = -1;
  int top = 0;
  int visibleRows = 8;
  qTwoDRect listRect{0, 0, 0, 0};
  int rowIndent = 0, rowPitch = 12;
  int listOffsetX = 0, listOffsetY = 0;
  WinFont* normalFont = nullptr;
  WinFont* selectedFont = nullptr;
  WinFont* rolloverFont = nullptr;
  int barOffsetX = 0, barOffsetY = 0;
  int rolloverOffsetX = 0, rolloverOffsetY = 0;
  std::unique_ptr<CQTwoDImage> rolloverImage, barImage;
  QSndSound* sounds[2] = {nullptr, nullptr};
  QSndVoice* voices[2] = {nullptr, nullptr};
  std::unique_ptr<CScrollButton> upButton, downButton;
  uint8_t mouseOver = 0;
  CListRow* hoveredRow = nullptr;
  float repeatTimer = 0.5f, repeatDelay = 0.5f, repeatInterval = 0.15f;
  uint8_t repeating = 0;
  uint8_t noRepeat = 0;
  // Rows show only as much of an item's name as fits the list's picture (the item keeps it whole).
  uint8_t cutToRow = 0;
  int scrollHover = 0;  // 1 the up button, 2 the down button under the mouse

 protected:
  CListRow* RowAt(int x, int y);
  void TrackScrollHover(int x, int y);
  static WinFont* FontNamed(const char* name);
};

// What the inventory list needs of a stock item.
class CStockItemView {
 public:
  virtual ~CStockItemView() = default;
  virtual int Kind() const = 0;  // 0 chassis, 1 weapon, 2 ammunition, 3 equipment
  virtual const char* DisplayName() const = 0;
  virtual const char* Name() const = 0;
  virtual int Count() const = 0;
  virtual bool Unlimited() const = 0;
  virtual uint32_t Flags1() const = 0;
  virtual uint32_t Flags2() const = 0;
  virtual float Mass() const = 0;
};

// A list control of an inventory's items under category headers, with an optional total.
class CStaticText : public CListControl {
 public:
  CStaticText(const std::vector<CStockItemView*>* inventory, int category);
  void EnableCategory(int category);
  void ClearCategories();
  virtual void Refresh();
  bool CanChoose(int index) override { return GetItemValue(index) != 0; }
  bool CanHighlight(int index) override { return GetItemValue(index) != 0; }
  void Layout() override;
  void Update(float dt) override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void OnLoaded() override;

  bool (*filter)(const CStockItemView* item) = nullptr;
  uint8_t categories[4] = {0, 0, 0, 0};
  uint8_t allCategories = 0;
  uint8_t showHeaders = 1;
  uint8_t flagA = 1, flagB = 0, flagC = 0;
  uint8_t showTotal = 0;
  int kindMask = 3;
  const std::vector<CStockItemView*>* inventory;
  CQTwoDTextWindow totalText;
  WinFont* staticFont = nullptr;
};

// A command button whose mouse-over starts an expanding ripple around it.
class CMenuButton : public CQTwoDCommandButton {
 public:
  explicit CMenuButton(int commandId);
  ~CMenuButton() override;
  virtual void SetPictureHidden(int flag);
  virtual void SetRippleStyle();
  virtual void StartRipple();
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void OnLoaded() override;
  void SetPosition(int x, int y) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  const qTwoDRect* GetRect() override;
  int HitTest(int x, int y) override;
  void Update(float dt) override;

  Image* hiddenPicture = nullptr;
  qTwoDRect ringRect{0, 0, 0, 0};
  CQTwoDRipple ripple;
  uint8_t animating = 0;
  float speed = 120.0f, amplitude = 0.0f, wavelength = 12.0f, phase = 0.0f;
  int radius = 0;
  int maxRadius = 200;
  float ringRadius = 20.0f, ringRadiusSquared = 400.0f;
};

// A check box that reports its clicks as commands; its labels end at their given x.
class CCommandCheckBox : public CQTwoDCheckBox {
 public:
  explicit CCommandCheckBox(int commandId);
  virtual void Notify(int a, intptr_t b);
  void OnLeftUp() override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;

  int commandId;
  bool notify = true;
};

// A body-part toggle of the lab: command 18, reporting its part id with every click; while
// checked its labels are hidden.
class CPartToggle : public CCommandCheckBox {
 public:
  enum { kCommand = 18 };
  explicit CPartToggle(int part);
  int SetChecked(int flag) override;
  void UpdateState() override;
  void OnLeftUp() override;

  int partId;
};
