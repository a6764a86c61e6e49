// The developer dialog base: a dialog is a model of controls (edits, check boxes, three-state
// boxes, radio buttons, lists, tabs, buttons) and the values they edit. Data exchange moves
// values into the controls (load) and back (save) with range and length checks: a refused
// value keeps the old one and the dialog says why. A dialog runs modeless (a window that stays
// while the game runs) or modal (the frame freezes until OK or Cancel). The models need no
// window: tests drive the controls the way the window's view does; the view draws them
// through the developer-dialog layer (platform/devui).
//
// - game/devtools/devDialog.*: CDevDialog, the dialog model base: controls by id and page,
//   DoDataExchange through CDataExchange (numbers parsed whole in the C locale, ranges and lengths
//   checked; a refusal keeps the old value and Refusal() says why), Create (modeless window),
//   DoModal (headless: a test's answerer, else Cancel, the window open while the layer is up so
//   that the answerer may click through it, plDevUiItemRect finding a widget; with a display:
//   events pumped over the frozen frame), Close (input flushed, cursor hidden, PostNcDestroy). The
//   generic view draws any model; the Mech AI dialog draws its own tabs. Tests drive the models
//   with SetText/Click/Select/LeaveEdit, the calls the view makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : int { IDOK = 1, IDCANCEL = 2 };

enum class DevCtlKind : uint8_t { Button, Check, Check3, Radio, Combo, ComboEdit, Edit, ReadOnly, Label };

// One control. Radio buttons of one group share `group`: checking one clears the others.
struct CDevControl {
  int id = 0;
  DevCtlKind kind = DevCtlKind::Label;
  std::string label;
  int page = 0;      // 0 the dialog itself, else the page it sits on
  int state = 0;     // check 0/1, three-state 0/1/2, radio 0/1
  std::string text;  // edits; the typed text of a list with typing
  int group = 0;     // radio group
  size_t maxLength = 64;
  bool enabled = true;
  // Lists: entries, item data, selection (-1 none).
  std::vector<std::string> items;
  std::vector<intptr_t> itemData;
  int selection = -1;

  void ResetContent() {
    items.clear();
    itemData.clear();
    selection = -1;
  }
  int AddString(const std::string& s, intptr_t data = 0) {
    items.push_back(s);
    itemData.push_back(data);
    return static_cast<int>(items.size()) - 1;
  }
  // Selects the first entry equal to s exactly; -1 (none) when there is none.
  int SelectString(const std::string& s);
  std::string SelectedText() const { return selection >= 0 ? items[selection] : std::string(); }
  intptr_t SelectedData(intptr_t none = -1) const { return selection >= 0 ? itemData[selection] : none; }
};

class CDevDialog;

// One direction of data exchange with its first refusal.
class CDataExchange {
 public:
  CDataExchange(CDevDialog* dialog, bool save) : dialog_(dialog), save(save) {}
  bool Save() const { return save; }
  bool Failed() const { return failed; }
  const std::string& Why() const { return why; }

  // Numeric edits in a range (inclusive).
  void Int(int id, int32_t& value, int32_t min = INT32_MIN, int32_t max = INT32_MAX);
  void Float(int id, float& value, float min = -3.4e38f, float max = 3.4e38f);
  // A number that is taken alone: an entry that is no finite number keeps the value without
  // stopping the exchange; the dialog's refusal names the control's label.
  void FloatOrKeep(int id, float& value);
  // A text of at most maxLength characters.
  void Text(int id, std::string& value, size_t maxLength);
  // Check boxes and three-state boxes (the control's state); a flag bit of a word.
  void Check(int id, int32_t& value);
  void CheckBit(int id, uint32_t& word, uint32_t bit);
  // A radio group whose first button is id: value is the index of the checked one.
  void Radio(int firstId, int count, int32_t& value);
  // A list's selection index.
  void Selection(int id, int32_t& value);

 private:
  void Refuse(int id, const std::string& what);
  CDevDialog* dialog_;
  bool save;
  bool failed = false;
  std::string why;
};

class CDevDialog {
 public:
  CDevDialog(int templateId, const char* caption, int width, int height);
  virtual ~CDevDialog();
  CDevDialog(const CDevDialog&) = delete;
  CDevDialog& operator=(const CDevDialog&) = delete;

  // Makes the modeless window: OnInitDialog, then the window shows until closed. false when
  // the dialog is already shown.
  bool Create();
  // Runs modally until OK or Cancel; returns IDOK or IDCANCEL. Without a display the modal
  // answerer (tests) answers; without one the run answers IDCANCEL.
  int DoModal();
  // Closes the window: the game's input is reset and the mouse cursor hidden, then
  // PostNcDestroy (which may delete the dialog).
  void Close();
  // Ends a modal run with the result, or closes a modeless window.
  void EndDialog(int result);

  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange& dx) {}
  virtual void PostNcDestroy() {}
  // A control was used: a button clicked, a check or radio changed, a list selection made, an
  // edit left after a change (`focusLost`). The base answers IDOK and IDCANCEL.
  virtual void OnControl(int id, bool focusLost);

  // Data exchange; false (the values unchanged past the refusal) when a value was refused.
  bool UpdateData(bool save);
  // Why the last save refused a value ("" when none was refused).
  const std::string& Refusal() const { return refusal_; }

  // ---- controls (the view and tests use these as a person would) ----
  CDevControl& Add(int id, DevCtlKind kind, const char* label, int page = 0, int group = 0);
  CDevControl* Find(int id, int page = -1);
  CDevControl& Ctl(int id, int page = -1);
  // The list itself: a caller may change it, so the next lookup indexes it again.
  std::vector<CDevControl>& Controls() {
    indexed_ = SIZE_MAX;
    return controls_;
  }
  const std::vector<CDevControl>& Controls() const { return controls_; }
  void SetText(int id, const std::string& text, int page = -1);
  void Click(int id, int page = -1);  // a button, a check box (cycles), a radio button
  void Select(int id, int index, int page = -1);
  // Leaves an edit (its "kill focus").
  void LeaveEdit(int id, int page = -1);

  int TemplateId() const { return templateId_; }
  const std::string& Caption() const { return caption_; }
  bool IsShown() const { return shown_; }
  bool IsModal() const { return modal_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The page shown for a tab control (-1 none), set by the dialog.
  virtual int CurrentPage(int /*tabControl*/) const { return -1; }

  // Whether an answerer stands in for the player in modal runs (devDialogModal.h).
  static bool HasModalAnswer();

  // The ImGui window's draw function (the generic view); dialogs with their own layout
  // override it.
  virtual void DrawView();

 protected:
  int currentControlPage_ = -1;

 private:
  friend class CDataExchange;
  int templateId_;
  std::string caption_;
  int width_, height_;
  std::vector<CDevControl> controls_;
  // Find's index: an open-addressed table of ids, each with its first control's position + 1,
  // and per control the position + 1 of the next one with the same id (list order); remade
  // when controls were added, the list was handed out, or a listed position holds another id.
  // A dialog of a hundred controls exchanges each of them by id, which walked the whole list
  // for every one.
  struct IdSlot {
    int id;
    uint32_t first;  // 0: an empty slot
  };
  std::vector<IdSlot> idTable_;
  std::vector<uint32_t> sameIdNext_;
  size_t indexed_ = SIZE_MAX;
  IdSlot& IdSlotOf(int id);
  void IndexControls();
  std::string refusal_;
  bool shown_ = false;
  bool modal_ = false;
  int modalResult_ = 0;
  int window_ = 0;
};

// Shows the windows of the dialog layer each frame: feeds them the game's mouse and typed keys
// and draws them over the presented frame. Returns whether the windows took the mouse (the
// game then sees no mouse buttons this frame). Called once a frame by the game's loop.
bool DevUiFrame(float dt);
// Draws the layer's windows over every presented frame from now on (once is enough).
void DevUiInstall();
// Runs once after the windows' frame now being drawn: what a window or menu item starts that
// runs a frame of its own (a modal dialog) cannot run inside it.
void DevUiRunAfterFrame(std::function<void()> run);
