// The controls configuration screen, its axis pop-up and its key-map pop-up.
#include "shell/controlsScreen.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/axes.h"
#include "common/commands.h"
#include "common/msgBox.h"
#include "common/options.h"
#include "common/worldState.h"
#include "qImage.h"
#include "qInput.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/controlsScreenAsk.h"
#include "shell/mainMenu.h"

// Rebinds commands to two keys, a joystick button, a mouse button and an axis, with pop-ups for
// axis tuning and key-map files. Five parallel lists share one row index. A click on a binding
// column starts a capture, Update polls the device while it lasts, and the assign functions write
// the result and refill the lists. Edits go straight into the live command tables and axis map;
// the modified flag only records that the key-map file has not followed, so Cancel has to read the
// file back. The pop-ups return their results through their owner, the main dialog.
int gControlsMouseGuard = 0;

// When set, it answers in place of the message box. Callers take a result of 1 as consent and
// anything else as refusal.
int (*gControlsScreenAsk)(int, int, const char*, const char*, const char*) = nullptr;

namespace {

// Longest name shown in a list cell or a question: a 45-character name keeps its first 40.
constexpr size_t kNameCut = 40;

std::string message(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

std::string cut(std::string s) {
  if (s.size() > kNameCut) s.resize(kNameCut);
  return s;
}

// A question (caption, text, three inserts): the answerer when one is set, else the message box.
int ask(int caption, int text, const char* a, const char* b, const char* c) {
  if (gControlsScreenAsk) return gControlsScreenAsk(caption, text, a, b, c);
  return GameMessageBox(1, caption, text, a, b, c);
}

// Key 0 means no binding and gives an empty cell.
std::string keyName(int key) {
  char out[64] = "";
  return key ? cut(qInKeyGetName(key, out, sizeof out)) : std::string();
}

// Button 0 and a button without a name both give an empty cell.
std::string joyName(int button) {
  char out[64] = "";
  const char* s = button ? qInJoyButtonGetName(button, out, sizeof out) : nullptr;
  return s ? cut(s) : std::string();
}

std::string mouseName(int button) {
  char out[64] = "";
  const char* s = button ? qInMouseButtonGetName(button, out, sizeof out) : nullptr;
  return s ? cut(s) : std::string();
}

// Empty when the command has no table entry or no description, so a question can still be built
// for it.
std::string commandName(int cmd) {
  const CmdTableEntry* e = CmdTableGet(cmd);
  return e && e->descriptionId ? cut(message(e->descriptionId)) : std::string();
}

// "Joystick %1" / "Mouse %1" with the source's name.
std::string sourceText(int source) {
  char out[128] = "";
  const char* name = AxisSourceName(source);
  // The message follows the range the source falls in: up to AXIS_SOURCE_JOY_LAST is the joystick,
  // above it the mouse.
  qLocFormat(out, sizeof out, source > AXIS_SOURCE_JOY_LAST ? 3933 : 3932, name);
  return cut(out);
}

// The command's axis record when it takes one, else -1.
int axisRecordOf(int cmd) {
  const CmdTableEntry* e = CmdTableGet(cmd);
  // The range check lets callers use the result directly as an index into the axis map's records.
  return e && e->axisFlag && e->axisIndex >= 0 && e->axisIndex < AXIS_COUNT ? e->axisIndex : -1;
}

// Consent to take a binding from its owner: asked only when it belongs to another command.
bool confirm(int caption, int text, const std::string& binding, int owner, int cmd) {
  if (owner == cmd) return true;
  // The temporary names live until the whole expression ends, so the pointers stay valid while the
  // question is open.
  return ask(caption, text, binding.c_str(), commandName(owner).c_str(), commandName(cmd).c_str()) == 1;
}

}  // namespace

// Key 0 clears a binding and takes nothing from another command, so it passes without a question.
bool ConfirmKeyReassign(int key, int owner, int cmd) {
  if (key == 0) return true;
  return confirm(3879, 3880, keyName(key), owner, cmd);
}

namespace {

void pop(int argument) {
  if (CQMechApp* app = qMechApp()) app->PopState(argument);
}

void push(CQGameState* state) {
  if (CQMechApp* app = qMechApp()) app->PushState(state, 0);
}

// The file-name part of a path: no directory, no extension.
std::string stem(const char* path) {
  std::string s = path ? path : "";
  // The directory goes first, so a dot in a folder name cannot be taken for the extension:
  // "keys\pilot.qrd" becomes "pilot", and "a.b.qrd" becomes "a.b".
  const size_t slash = s.find_last_of("\\/");
  if (slash != std::string::npos) s.erase(0, slash + 1);
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.erase(dot);
  return s;
}

// The first buffered key-down; when this frame's poll has already taken the buffer, the first
// non-modifier key that is down (the capture flushed the keyboard when it started, so it went
// down since).
int pressedKey() {
  if (const int key = qInKbdReadKey(0)) return key;
  for (int key = 1; key < 256; ++key) {
    // Modifiers are skipped here because one may be held down along with the key that is meant.
    if (key == 0x1D || key == 0x2A || key == 0x36 || key == 0x38) continue;  // Ctrl, Shift, Alt
    const int s = qInKeyState(key);
    if ((s & Q_KEY_DOWN) != 0 || s == Q_KEY_HELD) return key;
  }
  return 0;
}

// The window's picture under a pop-up becomes its dialog's background (owned by the dialog):
// what erases, erases to it.
Image* takeCapture(CQTwoDDialog* d) { return ReplaceDialogSnapshot(d, qVidCaptureSurface(2)); }

}  // namespace

// ---- binding lists --------------------------------------------------------------------------------------

void CBindingList::SelectItem(int index) {
  CQTwoDList::SelectItem(index);
  if (screen) screen->ColumnChoose(column, index);
}

// A left click on a binding column starts a capture instead of the list's own handling; the
// command column keeps the normal behaviour.
void CBindingList::OnLeftUp() {
  if (screen && column != CControlsConfigDialog::kCommands)
    screen->ColumnLeftClick(column);
  else
    CQTwoDList::OnLeftUp();
}

// A right click clears the binding in that column; ColumnRightClick ignores the command column.
void CBindingList::OnRightUp() {
  if (screen) screen->ColumnRightClick(column);
}

// ---- the screen -----------------------------------------------------------------------------------------

CControlsConfigDialog::CControlsConfigDialog(CControlsConfigureState* s) : CQTwoDCommandDialog(s), state(s) {
  const bool fast = OptionsGetFastMenu() != 0;
  loaded = LoadFile("dlgOptions.qrd", "CTL_CFG_DIALOG", fast ? 0 : 1);
  if (loaded) {
    // The backdrop and the title texts are decoration: a definition that draws its picture and
    // column captions as background images and texts names none of them, and lacks nothing.
    const auto decoration = [this](CQTwoDElement* e, const std::string& name) {
      // Binds the element only when the definition names it. An unbound element has no owner here,
      // which is why later removals test the owner.
      if (NamesPrimitive(name.c_str())) BindPrimitive(e, name.c_str());
    };
    decoration(&background, "BACKGROUND");
    BindPrimitive(&lines, "LINES");
    for (int i = 0; i < 6; ++i) decoration(&titles[i], "TITLE_TEXT" + std::to_string(i + 1));
    BindPrimitive(&currentFileName, "CURRENT_FILENAME");
    BindPrimitive(&description, "CMD_DESCRIPTION");
    BindPrimitive(&optionText, "OPTIONTEXT");
    BindButton(&accept, "ACCEPT");
    BindButton(&cancel, "CANCEL");
    BindButton(&resetMouse, "CMD_RESET_TO_MOUSE_BTN");
    BindButton(&resetJoystick, "CMD_RESET_TO_JSTICK_BTN");
    BindButton(&assignAxis, "CMD_ASSIGN_AXIS_BTN");
    // The order must match the column indexes, since lists[c] is bound to columns[c].
    const char* const columns[kColumns] = {"CMD_COMMAND_BTN", "CMD_KEYA_BTN", "CMD_KEYB_BTN", "CMD_JOY_BTN",
                                           "CMD_MOUSE_BTN"};
    for (int c = 0; c < kColumns; ++c) BindButton(&lists[c], columns[c]);
    BindButton(&groups, "CMD_SET_BTN");
    BindButton(&next, "CMD_NEXT_CMD_BTN");
    BindButton(&prev, "CMD_PREV_CMD_BTN");
    BindButton(&exportButton, "CMD_EXPORT_BTN");
    BindButton(&importButton, "CMD_IMPORT_BTN");
  }
  groups.OnLoaded();
  for (int g = 0; g < CmdGroupCount(); ++g) groups.AddItem(CmdGroupTitle(g), g);
  // Both pop-ups are made once, reused for each opening and deleted in the destructor. Their
  // record, source and save fields are set before each push.
  axisPopup = new CAssignAxisPopupState(this);
  loadSavePopup = new CLoadSavePopupState(this);
  // The main menu's picture takes the place of the file's own; a mission shows none.
  if (background.owner == this && (COptionsBackdrop::FromMainMenu() || GetMissionWorld())) Remove(&background);
  backdrop.Apply(this, {&background, &lines, &titles[0], &titles[1], &titles[2], &titles[3], &titles[4], &titles[5]},
                 {&accept, &cancel, &resetMouse, &resetJoystick, &assignAxis});
  SetActive(1);
  // Refill ends in SelectCommand, which would flush the input on the change of row; the flag holds
  // that back during construction.
  constructing_ = true;
  Refill(0);
  constructing_ = false;
  groups.SelectValue(0);
  // Cleared before UpdateFileName, which reads it to decide on the asterisk.
  modified = false;
  UpdateFileName();
}

// The elements are members and are destroyed before the base dialog, so the bound ones are taken
// out first; otherwise the base would be left with pointers to dead objects.
CControlsConfigDialog::~CControlsConfigDialog() {
  backdrop.Remove(this);
  delete axisPopup;
  delete loadSavePopup;
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{
           &background, &lines, &currentFileName, &description, &optionText, &accept, &cancel, &resetMouse,
           &resetJoystick, &assignAxis, &groups, &next, &prev, &exportButton, &importButton})
    if (e->owner == this) Remove(e);
  for (CQTwoDTextWindow& t : titles)
    if (t.owner == this) Remove(&t);
  for (CBindingList& l : lists)
    if (l.owner == this) Remove(&l);
}

// Each item carries its command as its value. A row outside the list gives 0, the same number that
// stands for no command when a binding is removed.
int CControlsConfigDialog::CommandAt(int row) const {
  const auto& items = lists[kCommands].items;
  return row >= 0 && row < static_cast<int>(items.size()) ? static_cast<int>(items[static_cast<size_t>(row)].value) : 0;
}

int CControlsConfigDialog::SelectedAxisRecord() const { return axisRecordOf(CommandAt(selectedRow)); }

// Rebuilds the five columns from the live tables and always ends on row 0. Callers that want to
// keep the selection must save the row first and select it again afterwards.
void CControlsConfigDialog::Refill(int group) {
  for (CBindingList& l : lists) l.Clear();
  // No row equals -1, so the SelectCommand(0) below sees a change, ends any capture and releases
  // the columns.
  selectedRow = -1;
  for (int i = 0; i < CmdGroupSize(group); ++i) {
    const int cmd = CmdGroupCommand(group, i);
    const CmdTableEntry* e = CmdTableGet(cmd);
    // Unnamed commands get no row, so a row number is not an index into the group; CommandAt finds
    // the command instead.
    if (!e || !e->name || !*e->name) continue;
    const int record = axisRecordOf(cmd);
    const int source = record >= 0 ? AxisMapGet().record[record].source : 0;
    std::string joy = joyName(qInCmdGetJoyButton(cmd)), mouse = mouseName(qInCmdGetMouseButton(cmd));
    // An axis source takes the place of the button name in its device's column. Source 0 means no
    // axis and leaves the button names as they are.
    if (record >= 0 && source > AXIS_SOURCE_JOY_LAST) mouse = sourceText(source);
    if (record >= 0 && source >= 1 && source <= AXIS_SOURCE_JOY_LAST) joy = sourceText(source);
    lists[kCommands].AddItem(commandName(cmd).c_str(), cmd);
    lists[kKeyA].AddItem(keyName(qInCmdGetKeyA(cmd)).c_str(), cmd);
    lists[kKeyB].AddItem(keyName(qInCmdGetKeyB(cmd)).c_str(), cmd);
    lists[kJoy].AddItem(joy.c_str(), cmd);
    lists[kMouse].AddItem(mouse.c_str(), cmd);
  }
  SelectCommand(0);
}

// Releases the pressed look of the binding columns except one; -1 releases them all. The command
// column is not touched.
void CControlsConfigDialog::releaseColumns(int except) {
  for (int c = kKeyA; c < kColumns; ++c)
    if (c != except) lists[c].SetPressed(false);
}

// Moves all columns to a row and brings the buttons and description into line with it. Selecting
// the current row again leaves a running capture alone.
void CControlsConfigDialog::SelectCommand(int row) {
  if (row != selectedRow) {
    capture = kNone;
    // Not while the screen is made (with the menu that creates it): the input is not ours yet.
    if (!constructing_) qInFlush();
    releaseColumns(-1);
  }
  selectedRow = row;
  for (CBindingList& l : lists) l.Choose(row);
  prev.SetEnabled(row != 0 ? 1 : 0);
  prev.UpdateState();
  // With 3 rows, row 2 disables Next because 2 < 2 is false; an empty list disables it too.
  next.SetEnabled(row < RowCount() - 1 ? 1 : 0);
  next.UpdateState();
  assignAxis.SetEnabled(SelectedAxisRecord() >= 0 ? 1 : 0);
  assignAxis.UpdateState();
  const CmdTableEntry* e = CmdTableGet(CommandAt(row));
  // The long description sits 256 ids above the short one: a descriptionId of 1000 reads string
  // 1256.
  const char* text = e && e->descriptionId ? qLocGetString(e->descriptionId + 256) : nullptr;
  descriptionText = text ? text : "";
  description.SetText(descriptionText.c_str());
}

// Refill moves the selection to row 0, so callers restore their own row after this.
void CControlsConfigDialog::refresh() {
  UpdateFileName();
  Refill(Group());
}

// Gives a key to the row's command in column A or B; key 0 clears the column instead. Returns
// false when the player refuses to take the key from its owner, with the bindings unchanged.
bool CControlsConfigDialog::assignKey(int key, int row, bool keyA) {
  capture = kNone;
  // Drops what is still buffered, so the captured key press is not read again as input.
  qInFlush();
  if (key == 1) return true;  // Escape: nothing changes
  // Binds a key in this column (A) or the other one (B).
  auto setKey = [](bool a, int k, int command) { a ? qInCmdSetKeyA(k, command) : qInCmdSetKeyB(k, command); };
  const int cmd = CommandAt(row);
  // A key can be held in either column, so both owners are looked up: the same column's binding is
  // overwritten, the other column's has to be removed separately.
  const int ownerSame = keyA ? qInCmdForKeyA(key) : qInCmdForKeyB(key);
  const int ownerOther = keyA ? qInCmdForKeyB(key) : qInCmdForKeyA(key);
  if (key && ownerSame) {
    if (!ConfirmKeyReassign(key, ownerSame, cmd)) return false;
  } else if (key && ownerOther) {
    if (!ConfirmKeyReassign(key, ownerOther, cmd)) return false;
    // Without this the key would stay in both columns. If it was this command's own B key and is
    // now assigned as A, no question is asked and it simply moves.
    setKey(!keyA, key, 0);
  }
  if (key) {
    setKey(keyA, key, cmd);
  } else if (const int old = keyA ? qInCmdGetKeyA(cmd) : qInCmdGetKeyB(cmd)) {
    setKey(keyA, old, 0);  // key 0 removes the command's own binding
  }
  return bindingChanged(row);
}

bool CControlsConfigDialog::AssignKeyA(int key, int row) { return assignKey(key, row, true); }
bool CControlsConfigDialog::AssignKeyB(int key, int row) { return assignKey(key, row, false); }

// The counterpart of assignKey for joystick and mouse buttons; button 0 clears the binding. A
// refusal returns false before anything has changed.
bool CControlsConfigDialog::assignButton(int button, int row, bool joystick) {
  const int owner = button ? (joystick ? qInCmdForJoyButton(button) : qInCmdForMouseButton(button)) : 0;
  const int cmd = CommandAt(row);
  capture = kNone;
  qInFlush();
  auto setButton = [joystick](int b, int command) {
    joystick ? qInCmdSetJoyButton(b, command) : qInCmdSetMouseButton(b, command);
  };
  if (owner) {
    const std::string name = joystick ? joyName(button) : mouseName(button);
    if (!confirm(joystick ? 3881 : 3883, 3882, name, owner, cmd)) return false;
    // The old owner loses the button before the new command receives it.
    setButton(button, 0);
  }
  // A column shows either a button or an axis, so a new button drops the command's axis on the
  // same device. An axis on the other device stays.
  if (joystick)
    ClearJoyAxis();
  else
    ClearMouseAxis();
  if (button)
    setButton(button, cmd);
  else if (const int old = joystick ? qInCmdGetJoyButton(cmd) : qInCmdGetMouseButton(cmd))
    setButton(old, 0);
  return bindingChanged(row);
}

// Common end of an assignment. The row is passed in because Refill puts the selection back to 0.
bool CControlsConfigDialog::bindingChanged(int row) {
  modified = true;
  UpdateFileName();
  Refill(Group());
  SelectCommand(row);
  return true;
}

bool CControlsConfigDialog::AssignJoyButton(int button, int row) { return assignButton(button, row, true); }
bool CControlsConfigDialog::AssignMouseButton(int button, int row) { return assignButton(button, row, false); }

void CControlsConfigDialog::ClearJoyAxis() {
  const int record = SelectedAxisRecord();
  if (record >= 0) {
    AxisRecord& r = AxisMapGet().record[record];
    // Only a joystick source is cleared here; a mouse source on the same record is left for
    // ClearMouseAxis.
    if (r.source >= 1 && r.source <= AXIS_SOURCE_JOY_LAST) {
      r.source = 0;
      // A reset to defaults sets this to 1; a change made by hand takes it back to 0.
      AxisMapGet().autoDefaults = 0;
    }
  }
  modified = true;
  // Saved before refresh, which would otherwise leave row 0 selected.
  const int row = selectedRow;
  refresh();
  SelectCommand(row);
}

void CControlsConfigDialog::ClearMouseAxis() {
  const int record = SelectedAxisRecord();
  if (record >= 0) {
    AxisRecord& r = AxisMapGet().record[record];
    if (r.source > AXIS_SOURCE_JOY_LAST) {
      r.source = 0;
      AxisMapGet().autoDefaults = 0;
    }
  }
  modified = true;
  const int row = selectedRow;
  refresh();
  SelectCommand(row);
}

// Gives an axis source to the selected command's record, with the slope and intercept from the
// pop-up. Does nothing when the command takes no axis.
void CControlsConfigDialog::AssignAxis(int source, float slope, float intercept) {
  const int record = SelectedAxisRecord();
  if (record < 0) return;
  const int other = AxisFindRecordBySource(source);
  // AXIS_COUNT means that no record uses the source. A different record must give it up first,
  // with the player's consent; a refusal leaves both records alone.
  if (other != record && other != AXIS_COUNT) {
    const std::string what = sourceText(source);
    if (ask(4022, 4023, what.c_str(), AxisRecordName(other), AxisRecordName(record)) != 1) return;
    AxisSetRecordSource(other, 0);
  }
  AxisMapGet().record[record] = {source, slope, intercept, 0.0f};
  AxisMapGet().autoDefaults = 0;
  modified = true;
  const int row = selectedRow;
  refresh();
  SelectCommand(row);
}

void CControlsConfigDialog::SaveOrLoadKeyMap(const char* name, bool save) {
  // keys\<name>.qrd as the setting keeps it; the file itself is in the per-user directory.
  const std::string setting = (std::string("keys\\") + (name ? name : "") + ".qrd").substr(0, 259);
  const std::string path = KeyMapPath(setting.c_str());
  std::error_code ec;
  // The error code overload does not throw for a file system error, and the result is ignored: an
  // existing directory is the normal case.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (save)
    KeyMapWrite(path.c_str());
  else
    KeyMapRead(setting.c_str());
  // The file becomes the active key map after a save as well as a load, so the caption and a later
  // Cancel refer to it.
  OptionsSetActiveKeyMap(setting.c_str());
  // Must come before refresh, which redraws the caption with or without the asterisk.
  modified = false;
  refresh();
}

void CControlsConfigDialog::MoveSelection(int delta) {
  const int row = selectedRow + delta;
  // A step past either end moves nothing. Otherwise SelectItem reaches ColumnChoose, which updates
  // selectedRow before the line below reads it.
  if (row >= 0 && row < RowCount()) lists[kCommands].SelectItem(row);
  SelectCommand(selectedRow);
}

void CControlsConfigDialog::UpdateFileName() {
  char out[512] = "";
  const std::string name = stem(OptionsGetActiveKeyMap());
  // Gives "label: name *" while there are unsaved changes, and no asterisk otherwise.
  std::snprintf(out, sizeof out, "%s: %s %s", message(4014).c_str(), name.c_str(), modified ? "*" : "");
  fileNameText = out;
  currentFileName.SetText(fileNameText.c_str());
}

// The capture modes share their values with the column indexes, so a clicked column can be passed
// as the mode.
void CControlsConfigDialog::startCapture(int mode) {
  capture = mode;
  qInFlush();
  if (mode == kCaptureJoy) {
    const qInJoyState* joy = qInJoyGetState();
    // Both limits start at the present reading, so a stick or throttle resting away from its
    // centre counts as no movement. Sources start at 1, the arrays at 0.
    for (int s = 1; s <= AXIS_SOURCE_JOY_LAST; ++s) rangeLow[s - 1] = rangeHigh[s - 1] = AxisReadRaw(s, joy, nullptr);
  }
}

void CControlsConfigDialog::ColumnLeftClick(int column) {
  // Clicks on the mouse column are ignored for a short while after a mouse button has been
  // captured there.
  if (column == kMouse && gControlsMouseGuard > 0) return;
  startCapture(column);
  lists[column].SetPressed(true);
}

void CControlsConfigDialog::ColumnRightClick(int column) {
  if (column == kMouse && gControlsMouseGuard > 0) return;
  switch (column) {
    case kKeyA: AssignKeyA(0, selectedRow); break;
    case kKeyB: AssignKeyB(0, selectedRow); break;
    case kJoy:
      AssignJoyButton(0, selectedRow);
      ClearJoyAxis();
      break;
    case kMouse:
      AssignMouseButton(0, selectedRow);
      ClearMouseAxis();
      break;
    default: break;
  }
}

// Selecting a new row ends any capture, so the one started for a binding column has to be put back
// afterwards.
void CControlsConfigDialog::ColumnChoose(int column, int row) {
  if (column != kCommands) startCapture(column);
  SelectCommand(row);
  if (column != kCommands) capture = column;  // selecting a row keeps the column's capture
}

void CControlsConfigDialog::openAxisPopup(int source) {
  const int record = SelectedAxisRecord();
  if (record < 0 || !axisPopup) return;
  // The pop-up reads these fields in Enter, so they must be set before the push.
  axisPopup->record = record;
  axisPopup->source = source;
  push(axisPopup);
}

// Polls the device being captured once a frame. A capture ends with an assignment, with Escape, or
// with the axis pop-up opening.
void CControlsConfigDialog::Update(float dt) {
  switch (capture) {
    case kNone: --gControlsMouseGuard; break;
    case kCaptureKeyA:
    case kCaptureKeyB: {
      releaseColumns(capture);
      if (const int key = pressedKey()) {
        // Kept aside because the assignment sets capture back to kNone before the column is
        // released.
        const int column = capture;
        if (column == kCaptureKeyA)
          AssignKeyA(key, selectedRow);
        else
          AssignKeyB(key, selectedRow);
        lists[column].SetPressed(false);
      }
      break;
    }
    case kCaptureJoy: {
      releaseColumns(kJoy);
      const qInJoyState* joy = qInJoyGetState();
      for (int s = 1; s <= AXIS_SOURCE_JOY_LAST; ++s) {
        const float v = AxisReadRaw(s, joy, nullptr);
        rangeLow[s - 1] = std::min(rangeLow[s - 1], v);
        rangeHigh[s - 1] = std::max(rangeHigh[s - 1], v);
        // An axis counts as chosen once its travel since the start exceeds 1.0: from -0.2 to 0.85
        // is 1.05 and passes, while slight jitter does not.
        if (rangeHigh[s - 1] - rangeLow[s - 1] > 1.0f) {
          capture = kNone;
          lists[kJoy].SetPressed(false);
          openAxisPopup(s);
          break;
        }
      }
      // The axis pop-up has just been opened, so a button pressed in the same frame must not be
      // assigned as well.
      if (capture != kCaptureJoy) break;
      if (qInKeyState(1) & 1) {
        capture = kNone;
        lists[kJoy].SetPressed(false);
      } else if (const int button = qInJoyWaitButton(0)) {
        AssignJoyButton(button, selectedRow);
        lists[kJoy].SetPressed(false);
      }
      break;
    }
    case kCaptureMouse: {
      releaseColumns(kMouse);
      if (qInKeyState(1) & 1) {
        capture = kNone;
        lists[kMouse].SetPressed(false);
      } else if (const int button = qInMouseWaitButton(0)) {
        AssignMouseButton(button, selectedRow);
        lists[kMouse].SetPressed(false);
        // Update lowers this by one in each frame without a capture, so the column takes clicks
        // again after ten such frames. Otherwise releasing the button just bound could start a new
        // capture.
        gControlsMouseGuard = 10;
      }
      break;
    }
    default: break;
  }
  CQTwoDCommandDialog::Update(dt);
}

// Puts the default commands and one device's default axes in place, then saves them at once under
// the name in message 4032. That file becomes the active key map and the screen counts as
// unmodified.
void CControlsConfigDialog::resetTo(bool joystick) {
  CmdMapSetDefaults();
  qInCmdMapRebuild();
  if (joystick)
    AxisMapInit();
  else
    AxisMapInitMouse();
  AxisMapGet().autoDefaults = 1;
  SaveOrLoadKeyMap(message(4032).c_str(), true);
  OptionsSetUseJoystick(joystick ? 1 : 0);
}

void CControlsConfigDialog::OnCommand(int id, int a, intptr_t) {
  if (a != 1) return;
  switch (id) {
    case kResetMouse: resetTo(false); break;
    case kResetJoystick: resetTo(true); break;
    case kCancel:
      if (modified) {
        // The edits are already live, so the defaults are restored first and the active key-map
        // file is then read over them.
        CmdMapSetDefaults();
        qInCmdMapRebuild();
        if (qInJoyPresent())
          AxisMapInit();
        else
          AxisMapInitMouse();
        AxisMapGet().autoDefaults = 1;
        SaveOrLoadKeyMap(stem(OptionsGetActiveKeyMap()).c_str(), false);
      }
      if (state) state->OnEscape();
      break;
    case kAccept:
      // Consent opens the save pop-up and keeps this screen open. Any other answer leaves with the
      // changes live but not written to the file.
      if (modified && ask(4020, 4021, "", "", "") == 1) {
        if (loadSavePopup) {
          loadSavePopup->save = true;
          push(loadSavePopup);
        }
        break;
      }
      qInCmdMapRebuild();
      if (state) state->OnEscape();
      break;
    case kGroup:
      Refill(Group());
      UpdateFileName();
      break;
    case kNext: MoveSelection(1); break;
    case kPrev: MoveSelection(-1); break;
    case kExport:
    case kImport:
      if (loadSavePopup) {
        // One pop-up serves both directions; its Enter copies the flag, so it is set before the
        // push.
        loadSavePopup->save = id == kExport;
        push(loadSavePopup);
      }
      break;
    case kAssignAxis:
      // Source 0 tells the pop-up to start from the source the record already has.
      if (SelectedAxisRecord() >= 0) openAxisPopup(0);
      break;
    default: break;
  }
}

CControlsConfigureState::CControlsConfigureState() : CDialogState("Controls Configure State") {
  dialog_ = new CControlsConfigDialog(this);
}

void CControlsConfigureState::OnEscape() { pop(1); }

// ---- axis pop-up ------------------------------------------------------------------------------------------

CAssignAxisDialog::CAssignAxisDialog(CAssignAxisPopupState* s) : CQTwoDCommandDialog(s), state(s) {
  loaded = LoadFile("dlgOptions.qrd", "ASSIGN_AXIS_POPUP", 0);
  if (loaded) {
    BindButton(&ok, "MB_OK");
    BindButton(&cancel, "MB_CANCEL");
    BindButton(&sources, "CMD_AXIS_CYCLE_BTN");
    BindButton(&value, "AXIS_VALUE");
    BindButton(&invert, "INVERT_CHECKBOX");
    BindPrimitive(&instructions, "INSTRUCTIONS");
  }
  sources.OnLoaded();
  for (int s = 1; s <= AXIS_SOURCE_LAST; ++s)
    if (AxisSourceAvailable(s)) sources.AddItem(sourceText(s).c_str(), s);
}

CAssignAxisDialog::~CAssignAxisDialog() {
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{&ok, &cancel, &sources, &value, &invert, &instructions})
    if (e->owner == this) Remove(e);
}

void CAssignAxisDialog::Update(float dt) {
  const qInJoyState* joy = qInJoyGetState();
  if (qInJoyPresent() && joy) {
    // Maps a reading from -1..1 to the bar's 0..1: 0.5 gives 0.75, or 0.25 when inverted.
    float x = (AxisReadRaw(Source(), joy, nullptr) + 1.0f) * 0.5f;
    if (invert.IsChecked()) x = 1.0f - x;
    // Written as a negated test so that a NaN reading also becomes 0.
    if (!(x >= 0.0f)) x = 0.0f;
    value.SetFraction(std::min(x, 1.0f));
    value.SetEnabled(1);
  } else {
    value.SetEnabled(0);
  }
  CQTwoDCommandDialog::Update(dt);
}

void CAssignAxisDialog::OnCommand(int id, int a, intptr_t) {
  if (a != 1 || !state) return;
  if (id == kOk) {
    const float s = invert.IsChecked() ? -1.0f : 1.0f;
    const float raw = AxisReadRaw(Source(), qInJoyGetState(), nullptr);
    // The axis position at the moment of OK becomes the zero point, since slope * raw + intercept
    // is then 0. A raw reading of 0.25 gives slope 1 and intercept -0.25, or -1 and 0.25 when
    // inverted.
    if (state->owner) state->owner->AssignAxis(Source(), s, -s * raw);
    pop(1);
  } else if (id == kCancel) {
    pop(1);
  }
}

CAssignAxisPopupState::CAssignAxisPopupState(CControlsConfigDialog* o)
    : CDialogState("Assign Axis Popup State"), owner(o) {
  dialog_ = new CAssignAxisDialog(this);
}

int CAssignAxisPopupState::Enter() {
  // Paired with qInJoyDisable in Exit; the live bar needs joystick readings while the pop-up is
  // open.
  qInJoyEnable();
  CAssignAxisDialog* d = Screen();
  d->record = record;
  const int r = std::clamp(record, 0, AXIS_COUNT - 1);
  // A source found by moving the stick wins over the one stored in the record.
  d->sources.SelectValue(source ? source : AxisMapGet().record[r].source);
  // Inversion is not stored on its own; a negative slope stands for it.
  d->invert.SetChecked(AxisMapGet().record[r].slope >= 0.0f ? 0 : 1);
  // Captured before the base Enter, while the window still shows the screen underneath without the
  // pop-up.
  d->captured = takeCapture(d);
  return CDialogState::Enter();
}

void CAssignAxisPopupState::Exit() {
  CDialogState::Exit();
  qInJoyDisable();
}

void CAssignAxisPopupState::OnEscape() { pop(1); }

// ---- key-map pop-up ---------------------------------------------------------------------------------------

CLoadSaveDialog::CLoadSaveDialog(CLoadSavePopupState* s) : CQTwoDCommandDialog(s), state(s) {
  loaded = LoadFile("dlgOptions.qrd", "LOAD_SAVE_POPUP", 0);
  if (loaded) {
    BindPrimitive(&box, "LOAD_BOX");
    BindButton(&ok, "MB_OK");
    BindButton(&cancel, "MB_CANCEL");
    BindButton(&edit, "EDITBAR");
    BindButton(&files, "FILELIST");
  }
  edit.SetMaxLength(20);
  // These characters are barred from Windows file names. Rejecting the separators also keeps the
  // typed text a single name rather than a path.
  edit.buffer.SetRejectList(":|\\<>/?\"*");
  files.cutToRow = 1;  // a file name is as long as its maker liked
}

CLoadSaveDialog::~CLoadSaveDialog() {
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{&box, &ok, &cancel, &edit, &files})
    if (e->owner == this) Remove(e);
}

void CLoadSaveDialog::FillFiles() {
  files.ClearItems();
  namespace fs = std::filesystem;
  // The file name is a dummy: only the directory that KeyMapPath gives for key maps is wanted.
  const fs::path dir = fs::path(KeyMapPath("keys\\x.qrd")).parent_path();
  std::error_code ec;
  intptr_t n = 0;
  // With error codes the walk simply stops on a failure, so a missing directory gives an empty
  // list.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) || it->path().extension() != ".qrd") continue;
    // Shown as text: a name is never read as a format.
    files.AddItem(it->path().stem().string().c_str(), n++);
  }
  files.Layout();  // the rows show the new names
}

void CLoadSaveDialog::OnCommand(int id, int a, intptr_t b) {
  if (!state) return;
  // The file list reports a chosen row with code 10 and its index in b. The name is copied into
  // the edit field, and nothing is loaded or saved until OK.
  if (id == kFiles && a == 10) {
    const int i = static_cast<int>(b);
    if (i >= 0 && i < static_cast<int>(files.items.size()))
      edit.SetText(files.items[static_cast<size_t>(i)].name.c_str());
    return;
  }
  if (a != 1) return;
  if (id == kOk) {
    if (state->owner) state->owner->SaveOrLoadKeyMap(edit.GetText() ? edit.GetText() : "", save);
    pop(1);
  } else if (id == kCancel) {
    pop(1);
  }
}

CLoadSavePopupState::CLoadSavePopupState(CControlsConfigDialog* o) : CDialogState("Load Save Popup State"), owner(o) {
  dialog_ = new CLoadSaveDialog(this);
}

int CLoadSavePopupState::Enter() {
  CLoadSaveDialog* d = Screen();
  d->save = save;
  d->captured = takeCapture(d);
  // The active key map is proposed as the name, so OK without typing saves or loads that one.
  d->edit.SetText(stem(OptionsGetActiveKeyMap()).c_str());
  // Read again at each opening, so files saved since the last time are listed.
  d->FillFiles();
  return CDialogState::Enter();
}

void CLoadSavePopupState::Exit() { CDialogState::Exit(); }

void CLoadSavePopupState::OnEscape() { pop(1); }
