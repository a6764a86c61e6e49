// The controls configuration screen (CTL_CFG_DIALOG of "dlgOptions.qrd"): every command of a
// group with its two keys, joystick button or axis and mouse button or axis; a click on a
// binding column captures the next key or button, the analogue commands take an axis through
// the axis pop-up (ASSIGN_AXIS_POPUP), and the whole map is saved to or loaded from a key-map
// file keys\<name>.qrd of the per-user directory through the load/save pop-up (LOAD_SAVE_POPUP).
#pragma once

#include <cstdint>
#include <string>

#include "shell/optionsScreens.h"
#include "ui/dialogState.h"
#include "ui/widgets.h"

class CControlsConfigDialog;

// Consent to give a key to command cmd that command owner holds: true without asking for key 0
// or when owner is cmd; otherwise the question (caption 3879, text 3880 with the key's, the
// owner's and cmd's names, each cut to 40 characters), true on its answer 1.
bool ConfirmKeyReassign(int key, int owner, int cmd);

// One of the five columns: a selection list whose clicks and row choices go to the screen.
class CBindingList : public CQTwoDList {
 public:
  CBindingList(CControlsConfigDialog* screen, int column) : screen(screen), column(column) {}
  void SelectItem(int index) override;
  void OnLeftUp() override;
  void OnRightUp() override;
  // Pressed (capturing) or released.
  void SetPressed(bool on) { SetChecked(on ? 1 : 0); }
  // The row choice without telling the screen.
  void Choose(int index) { CQTwoDList::SelectItem(index); }

  CControlsConfigDialog* screen;
  int column;
};

class CControlsConfigureState;
class CAssignAxisPopupState;
class CLoadSavePopupState;

class CControlsConfigDialog : public CQTwoDCommandDialog {
 public:
  enum Column : int { kCommands, kKeyA, kKeyB, kJoy, kMouse, kColumns };
  enum Capture : int { kNone, kCaptureKeyA, kCaptureKeyB, kCaptureJoy, kCaptureMouse };
  enum : int { kAccept = 1, kCancel, kResetMouse, kResetJoystick, kAssignAxis, kGroup, kNext, kPrev, kExport, kImport };
  explicit CControlsConfigDialog(CControlsConfigureState* state);
  ~CControlsConfigDialog() override;
  void OnCommand(int commandId, int a, intptr_t b) override;
  // The capture of the running mode, then the dialog.
  void Update(float dt) override;

  void Refill(int group);
  void SelectCommand(int row);
  bool AssignKeyA(int key, int row);
  bool AssignKeyB(int key, int row);
  bool AssignJoyButton(int button, int row);
  bool AssignMouseButton(int button, int row);
  void AssignAxis(int source, float slope, float intercept);
  void ClearJoyAxis();
  void ClearMouseAxis();
  void SaveOrLoadKeyMap(const char* name, bool save);
  void MoveSelection(int delta);
  void UpdateFileName();
  // The columns' clicks and row choices.
  void ColumnLeftClick(int column);
  void ColumnRightClick(int column);
  void ColumnChoose(int column, int row);

  int Group() const { return static_cast<int>(groups.GetItemValue(groups.GetSelection())); }
  int CommandAt(int row) const;
  int RowCount() const { return static_cast<int>(lists[kCommands].items.size()); }
  // The selected command's axis record (0..3), or -1 when it takes no axis.
  int SelectedAxisRecord() const;

  bool loaded = false;
  int capture = kNone;
  int selectedRow = -1;
  bool modified = false;
  float rangeLow[8]{}, rangeHigh[8]{};
  std::string fileNameText, descriptionText;
  CQTwoDImage background, lines;
  CQTwoDTextWindow titles[6];
  CMenuButton accept{kAccept}, cancel{kCancel}, resetMouse{kResetMouse}, resetJoystick{kResetJoystick},
      assignAxis{kAssignAxis};
  CQTwoDTextWindow currentFileName, description, optionText;
  COptionsBackdrop backdrop;
  CBindingList lists[kColumns] = {{this, kCommands}, {this, kKeyA}, {this, kKeyB}, {this, kJoy}, {this, kMouse}};
  CCycleButton groups{kGroup};
  CQTwoDCommandButton next{kNext}, prev{kPrev}, exportButton{kExport}, importButton{kImport};

  CControlsConfigureState* state;
  CAssignAxisPopupState* axisPopup = nullptr;  // owned
  CLoadSavePopupState* loadSavePopup = nullptr;

 private:
  bool constructing_ = false;
  bool assignKey(int key, int row, bool keyA);
  bool assignButton(int button, int row, bool joystick);
  // A binding changed: the map is marked modified and the row shown again; true.
  bool bindingChanged(int row);
  void refresh();
  void releaseColumns(int except);
  void startCapture(int mode);
  void openAxisPopup(int source);
  void resetTo(bool joystick);
};

// Process-wide: while above 0 the mouse column ignores clicks; each frame without a capture
// lowers it.
extern int gControlsMouseGuard;

class CControlsConfigureState : public CDialogState {
 public:
  CControlsConfigureState();
  void OnEscape() override;
  CControlsConfigDialog* Screen() const { return static_cast<CControlsConfigDialog*>(dialog_); }
};

// The axis pop-up: the live reading of a source, its inversion, OK binds it so that the
// control's present position reads 0.
class CAssignAxisDialog : public CQTwoDCommandDialog {
 public:
  enum : int { kOk = 1, kCancel, kSource, kInvert };
  explicit CAssignAxisDialog(CAssignAxisPopupState* state);
  ~CAssignAxisDialog() override;
  void OnCommand(int commandId, int a, intptr_t b) override;
  void Update(float dt) override;
  int Source() const { return static_cast<int>(sources.GetItemValue(sources.GetSelection())); }

  bool loaded = false;
  int record = 0;
  Image* captured = nullptr;  // the window's picture under it: the dialog's background
  CMenuButton ok{kOk}, cancel{kCancel};
  CCycleButton sources{kSource};
  CQTwoDSlider value;
  CCommandCheckBox invert{kInvert};
  CQTwoDTextWindow instructions;
  CAssignAxisPopupState* state;
};

class CAssignAxisPopupState : public CDialogState {
 public:
  explicit CAssignAxisPopupState(CControlsConfigDialog* owner);
  int Enter() override;
  void Exit() override;
  void OnEscape() override;
  CAssignAxisDialog* Screen() const { return static_cast<CAssignAxisDialog*>(dialog_); }

  CControlsConfigDialog* owner;
  int record = 0;  // hand-over: the axis record and the preselected source (0: the record's)
  int source = 0;
};

// The key-map pop-up: a name (at most 19 characters, none of : | \ < > / ? " *) and the list
// of the key maps there are.
class CLoadSaveDialog : public CQTwoDCommandDialog {
 public:
  enum : int { kOk = 1, kCancel, kFiles };
  explicit CLoadSaveDialog(CLoadSavePopupState* state);
  ~CLoadSaveDialog() override;
  void OnCommand(int commandId, int a, intptr_t b) override;
  void FillFiles();

  bool loaded = false;
  bool save = false;
  Image* captured = nullptr;  // the window's picture under it: the dialog's background
  CQTwoDImage box;
  CMenuButton ok{kOk}, cancel{kCancel};
  CEditBox edit;
  CListControl files{kFiles};
  CLoadSavePopupState* state;
};

class CLoadSavePopupState : public CDialogState {
 public:
  explicit CLoadSavePopupState(CControlsConfigDialog* owner);
  int Enter() override;
  void Exit() override;
  void OnEscape() override;
  CLoadSaveDialog* Screen() const { return static_cast<CLoadSaveDialog*>(dialog_); }

  CControlsConfigDialog* owner;
  bool save = false;  // hand-over
};
