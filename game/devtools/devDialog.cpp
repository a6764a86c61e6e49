// The developer dialog base: controls, data exchange with its checks, modeless and modal runs,
// and the generic view over the developer-dialog layer.
#include "devtools/devDialog.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/plCore.h"
#include "devtools/devDialogModal.h"
#include "devui/plDevUi.h"
#include "qInput.h"
#include "qVideo.h"
#include "video/plVideo.h"

DevDialogModal gDevDialogModal;

namespace {

// Parses a whole text as a number in the C locale; false on anything else.
bool parseLong(const std::string& t, long long* out) {
  const char* s = t.c_str();
  while (*s == ' ') ++s;
  if (!*s) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  while (end && *end == ' ') ++end;
  if (errno || !end || *end) return false;
  *out = v;
  return true;
}

bool parseFloat(const std::string& t, float* out) {
  const char* s = t.c_str();
  while (*s == ' ') ++s;
  if (!*s) return false;
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(s, &end);
  while (end && *end == ' ') ++end;
  if (errno || !end || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

std::string formatFloat(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

int CDevControl::SelectString(const std::string& s) {
  selection = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == s) {
      selection = static_cast<int>(i);
      break;
    }
  return selection;
}

// ---- data exchange ----------------------------------------------------------------------------

void CDataExchange::Refuse(int id, const std::string& what) {
  if (failed) return;
  failed = true;
  why = what;
  dialog_->refusal_ = what;
  (void)id;
}

void CDataExchange::Int(int id, int32_t& value, int32_t min, int32_t max) {
  if (failed) return;
  CDevControl& c = dialog_->Ctl(id);
  if (!save) {
    c.text = std::to_string(value);
    return;
  }
  long long v = 0;
  if (!parseLong(c.text, &v)) return Refuse(id, "Please enter an integer.");
  if (v < min || v > max)
    return Refuse(id, "Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".");
  value = static_cast<int32_t>(v);
}

void CDataExchange::Float(int id, float& value, float min, float max) {
  if (failed) return;
  CDevControl& c = dialog_->Ctl(id);
  if (!save) {
    c.text = formatFloat(value);
    return;
  }
  float v = 0;
  if (!parseFloat(c.text, &v)) return Refuse(id, "Please enter a number.");
  if (v < min || v > max)
    return Refuse(id, "Please enter a number between " + formatFloat(min) + " and " + formatFloat(max) + ".");
  value = v;
}

void CDataExchange::FloatOrKeep(int id, float& value) {
  if (failed) return;
  CDevControl& c = dialog_->Ctl(id);
  if (!save) {
    c.text = formatFloat(value);
    return;
  }
  float v = 0;
  if (!parseFloat(c.text, &v)) {
    const std::string what = c.label + ": not a number, " + formatFloat(value) + " kept.";
    dialog_->refusal_ += dialog_->refusal_.empty() ? what : " " + what;
    return;
  }
  value = v;
}

void CDataExchange::Text(int id, std::string& value, size_t maxLength) {
  if (failed) return;
  CDevControl& c = dialog_->Ctl(id);
  c.maxLength = maxLength;
  if (!save) {
    c.text = value.substr(0, maxLength);
    return;
  }
  if (c.text.size() > maxLength) return Refuse(id, "Enter no more than " + std::to_string(maxLength) + " characters.");
  value = c.text;
}

void CDataExchange::Check(int id, int32_t& value) {
  if (failed) return;
  CDevControl& c = dialog_->Ctl(id);
  const int top = c.kind == DevCtlKind::Check3 ? 2 : 1;
  if (!save)
    c.state = std::clamp<int32_t>(value, 0, top);
  else
    value = std::clamp(c.state, 0, top);
}

void CDataExchange::CheckBit(int id, uint32_t& word, uint32_t bit) {
  int32_t v = (word & bit) ? 1 : 0;
  Check(id, v);
  if (save && !failed) word = v ? (word | bit) : (word & ~bit);
}

void CDataExchange::Radio(int firstId, int count, int32_t& value) {
  if (failed) return;
  if (!save) {
    for (int i = 0; i < count; ++i) dialog_->Ctl(firstId + i).state = (i == value) ? 1 : 0;
    return;
  }
  for (int i = 0; i < count; ++i)
    if (dialog_->Ctl(firstId + i).state) {
      value = i;
      return;
    }
  value = -1;
}

void CDataExchange::Selection(int id, int32_t& value) {
  if (failed) return;
  CDevControl& c = dialog_->Ctl(id);
  if (!save)
    c.selection = value >= 0 && value < static_cast<int>(c.items.size()) ? value : -1;
  else
    value = c.selection;
}

// ---- the dialog ------------------------------------------------------------------------------

CDevDialog::CDevDialog(int templateId, const char* caption, int width, int height)
    : templateId_(templateId), caption_(caption ? caption : ""), width_(width), height_(height) {}

CDevDialog::~CDevDialog() {
  if (window_) plDevUiClose(window_);
}

bool CDevDialog::HasModalAnswer() { return static_cast<bool>(gDevDialogModal.answer); }

CDevControl& CDevDialog::Add(int id, DevCtlKind kind, const char* label, int page, int group) {
  CDevControl c;
  c.id = id;
  c.kind = kind;
  c.label = label ? label : "";
  c.page = page;
  c.group = group;
  controls_.push_back(std::move(c));
  return controls_.back();
}

CDevDialog::IdSlot& CDevDialog::IdSlotOf(int id) {
  const size_t mask = idTable_.size() - 1;
  size_t i = (static_cast<uint32_t>(id) * 2654435761u) & mask;
  while (idTable_[i].first && idTable_[i].id != id) i = (i + 1) & mask;
  return idTable_[i];
}

void CDevDialog::IndexControls() {
  size_t size = 8;
  while (size < 2 * controls_.size()) size *= 2;
  idTable_.assign(size, IdSlot{0, 0});
  sameIdNext_.assign(controls_.size(), 0);
  // From the last control to the first, each put in front of its id's chain: the chain then
  // runs in list order.
  for (size_t i = controls_.size(); i-- > 0;) {
    IdSlot& slot = IdSlotOf(controls_[i].id);
    slot.id = controls_[i].id;
    sameIdNext_[i] = slot.first;
    slot.first = static_cast<uint32_t>(i + 1);
  }
  indexed_ = controls_.size();
}

CDevControl* CDevDialog::Find(int id, int page) {
  if (indexed_ != controls_.size()) IndexControls();
  uint32_t first = IdSlotOf(id).first;
  for (uint32_t at = first; at; at = sameIdNext_[at - 1])
    if (controls_[at - 1].id != id) {
      IndexControls();
      first = IdSlotOf(id).first;
      break;
    }
  // The chain keeps the list's order: the first match is the list's first.
  if (page >= 0) {
    for (uint32_t at = first; at; at = sameIdNext_[at - 1])
      if (controls_[at - 1].page == page) return &controls_[at - 1];
    return nullptr;
  }
  // Page 0, then the page being exchanged, then any page.
  for (int want : {0, currentControlPage_})
    for (uint32_t at = first; at; at = sameIdNext_[at - 1])
      if (controls_[at - 1].page == want) return &controls_[at - 1];
  return first ? &controls_[first - 1] : nullptr;
}

CDevControl& CDevDialog::Ctl(int id, int page) {
  if (CDevControl* c = Find(id, page)) return *c;
  // A control the dialog never made: a scratch one, so that a faulty id does no harm.
  static CDevControl scratch;
  scratch = CDevControl{};
  scratch.id = id;
  return scratch;
}

void CDevDialog::SetText(int id, const std::string& text, int page) {
  CDevControl& c = Ctl(id, page);
  if (c.kind == DevCtlKind::ReadOnly) return;
  c.text = text.substr(0, 4096);
  if (c.kind == DevCtlKind::ComboEdit) c.selection = -1;  // typing leaves the list's choice
}

void CDevDialog::Click(int id, int page) {
  CDevControl* c = Find(id, page);
  if (!c || !c->enabled) return;
  switch (c->kind) {
    case DevCtlKind::Check: c->state = c->state ? 0 : 1; break;
    case DevCtlKind::Check3: c->state = (c->state + 1) % 3; break;
    case DevCtlKind::Radio:
      for (CDevControl& o : controls_)
        if (o.kind == DevCtlKind::Radio && o.group == c->group && o.page == c->page) o.state = 0;
      c->state = 1;
      break;
    case DevCtlKind::Button: break;
    default: return;  // edits, lists and labels are not clicked
  }
  OnControl(id, false);
}

void CDevDialog::Select(int id, int index, int page) {
  CDevControl* c = Find(id, page);
  if (!c || !c->enabled || (c->kind != DevCtlKind::Combo && c->kind != DevCtlKind::ComboEdit)) return;
  c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
  if (c->kind == DevCtlKind::ComboEdit) c->text = c->SelectedText();
  OnControl(id, false);
}

void CDevDialog::LeaveEdit(int id, int page) {
  if (Find(id, page)) OnControl(id, true);
}

bool CDevDialog::UpdateData(bool save) {
  if (save) refusal_.clear();  // a load shows the kept values; the reason stays
  CDataExchange dx(this, save);
  DoDataExchange(dx);
  return !dx.Failed();
}

bool CDevDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDevDialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

void CDevDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDevDialog::OnControl(int id, bool focusLost) {
  if (focusLost) return;
  if (id == IDOK) OnOK();
  if (id == IDCANCEL) OnCancel();
}

void CDevDialog::EndDialog(int result) {
  if (modal_) {
    modalResult_ = result;
    return;
  }
  Close();
}

bool CDevDialog::Create() {
  if (shown_) return false;
  shown_ = true;
  modal_ = false;
  OnInitDialog();
  DevUiInstall();
  if (plDevUiInit())
    window_ = plDevUiOpen(
        caption_.c_str(), 20, 20, width_, height_, [](void* self) { static_cast<CDevDialog*>(self)->DrawView(); },
        this);
  return true;
}

void CDevDialog::Close() {
  if (!shown_) return;
  shown_ = false;
  if (window_) plDevUiClose(window_);
  window_ = 0;
  // The game's input starts afresh and its cursor goes away with the window.
  qInFlush();
  plCursorShow(false);
  PostNcDestroy();  // may delete this
}

int CDevDialog::DoModal() {
  shown_ = true;
  modal_ = true;
  modalResult_ = 0;
  ++gDevDialogModal.runs;
  OnInitDialog();
  if (gDevDialogModal.answer || plCoreIsHeadless()) {
    // A test answers: OK or Cancel, or a control to click before it answers again. While the
    // layer is up the window is open, so that the test may answer through it.
    if (gDevDialogModal.answer && plDevUiIsInit())
      window_ = plDevUiOpen(
          caption_.c_str(), 40, 40, width_, height_, [](void* self) { static_cast<CDevDialog*>(self)->DrawView(); },
          this);
    for (int turn = 0; turn < 64 && !modalResult_; ++turn) {
      const int answer = gDevDialogModal.answer ? gDevDialogModal.answer(*this) : IDCANCEL;
      if (answer == IDOK || answer == IDCANCEL) {
        OnControl(answer, false);
        if (!modalResult_ && answer == IDCANCEL) modalResult_ = IDCANCEL;
      } else {
        Click(answer);
      }
    }
    if (!modalResult_) modalResult_ = IDCANCEL;
    if (window_) plDevUiClose(window_);
    window_ = 0;
  } else {
    // The game's frame stands still under the window while events are pumped.
    window_ = plDevUiOpen(
        caption_.c_str(), 40, 40, width_, height_, [](void* self) { static_cast<CDevDialog*>(self)->DrawView(); },
        this);
    DevUiInstall();
    plCursorShow(true);
    while (!modalResult_) {
      // Only what is waiting: the window is drawn on every pass, with or without events.
      int quit = 0;
      bool quitting = false;
      while (!quitting && plMsgPeek())
        if (!plMsgPump(&quit)) quitting = true;
      if (quitting) {
        plMsgPostQuit(quit);
        modalResult_ = IDCANCEL;
        break;
      }
      qInPoll(0);
      plVidRepresent();  // the frozen frame with the windows' frame drawn over it
      plSleepMs(15);
    }
    plDevUiClose(window_);
    window_ = 0;
    plCursorShow(false);
  }
  shown_ = false;
  modal_ = false;
  return modalResult_;
}

// ---- the generic view -------------------------------------------------------------------------

namespace {

void drawControl(CDevDialog& d, CDevControl& c) {
  std::string label = c.label.empty() ? "##" + std::to_string(c.id) : c.label + "##" + std::to_string(c.id);
  label += "_" + std::to_string(c.page);
  switch (c.kind) {
    case DevCtlKind::Label: plDevUiText(c.label.c_str()); break;
    case DevCtlKind::Button:
      if (plDevUiButton(label.c_str())) d.Click(c.id, c.page);
      break;
    case DevCtlKind::Check:
    case DevCtlKind::Check3:
    case DevCtlKind::Radio: {
      int s = c.state;
      const bool clicked = c.kind == DevCtlKind::Check    ? plDevUiCheck(label.c_str(), &s)
                           : c.kind == DevCtlKind::Check3 ? plDevUiCheck3(label.c_str(), &s)
                                                          : plDevUiRadio(label.c_str(), &s, 1);
      if (clicked) d.Click(c.id, c.page);
      break;
    }
    case DevCtlKind::Combo:
    case DevCtlKind::ComboEdit: {
      int sel = c.selection;
      if (plDevUiCombo(label.c_str(), c.items, &sel)) d.Select(c.id, sel, c.page);
      if (c.kind == DevCtlKind::ComboEdit) {
        std::string t = c.text;
        const std::string editLabel = "##typed" + label;
        if (plDevUiEdit(editLabel.c_str(), &t, c.maxLength)) d.SetText(c.id, t, c.page);
        if (plDevUiLastItemDone()) d.LeaveEdit(c.id, c.page);
      }
      break;
    }
    case DevCtlKind::Edit:
    case DevCtlKind::ReadOnly: {
      std::string t = c.text;
      if (plDevUiEdit(label.c_str(), &t, c.maxLength) && c.kind == DevCtlKind::Edit) d.SetText(c.id, t, c.page);
      if (plDevUiLastItemDone()) d.LeaveEdit(c.id, c.page);
      break;
    }
  }
}

}  // namespace

void CDevDialog::DrawView() {
  if (!refusal_.empty()) plDevUiText(refusal_.c_str());
  // Index loop: a control's handler may refill lists but never adds controls.
  for (size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i].page == 0) drawControl(*this, controls_[i]);
  const int page = CurrentPage(0);
  if (page > 0)
    for (size_t i = 0; i < controls_.size(); ++i)
      if (controls_[i].page == page) drawControl(*this, controls_[i]);
}

// ---- the per-frame feed ----------------------------------------------------------------------

namespace {

// What the game's input gives the windows this frame.
plDevUiInput gameInput() {
  plDevUiInput in;
  if (const qMouseState* m = qInMouseGetState()) {
    in.x = m->x;
    in.y = m->y;
    // The device's buttons: a press the windows hid from the game is still theirs.
    for (int b = 0; b < 3; ++b) {
      const int state = qInMouseDeviceButtonState(b + 1);
      in.down[b] = state == Q_KEY_DOWN || state == Q_KEY_HELD;
    }
  }
  auto pressed = [](int key) {
    return (qInKeyState(key) & Q_KEY_DOWN) != 0;  // a tap within the frame too
  };
  in.backspace = pressed(0x0E);
  in.enter = pressed(0x1C);
  in.tab = pressed(0x0F);
  in.escape = pressed(0x01);
  in.left = pressed(0xCB);
  in.right = pressed(0xCD);
  in.home = pressed(0xC7);
  in.end = pressed(0xCF);
  in.del = pressed(0xD3);
  for (int scan = 2; scan <= 0x35; ++scan)
    for (int mods : {0, static_cast<int>(Q_KEY_SHIFT)})
      if (pressed(scan | mods))
        if (const int ch = qInKeyToChar(scan | mods); ch >= 32 && ch < 127) in.text.push_back(static_cast<char>(ch));
  if (pressed(0x39)) in.text.push_back(' ');
  return in;
}

}  // namespace

namespace {
std::vector<std::function<void()>>& afterFrame() {
  static std::vector<std::function<void()>> pending;
  return pending;
}
}  // namespace

void DevUiRunAfterFrame(std::function<void()> run) {
  if (run) afterFrame().push_back(std::move(run));
}

bool DevUiFrame(float dt) {
  if (!plDevUiIsInit() || (plDevUiWindowCount() == 0 && !plDevUiHasMainMenu())) return false;
  int w = 640, h = 480;
  if (const plVidFrame& f = plVidLastFrame(); f.width > 0) {
    w = f.width;
    h = f.height;
  }
  const bool took = plDevUiFrame(gameInput(), dt, w, h);
  // A press over a window is the window's: the game sees no mouse button, neither in the
  // mouse record nor in a query of the button, until it is released; the keys typed into a
  // window's edit are the window's too.
  if (took) {
    qInMouseClear();
    qInMouseHideButtons();
  }
  if (plDevUiWantsKeyboard()) qInKbdHideStates();
  // What the frame started and must run outside it (a modal run pumps frames of its own).
  std::vector<std::function<void()>> run;
  run.swap(afterFrame());
  for (std::function<void()>& f : run) f();
  return took;
}

void DevUiInstall() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Every input poll runs the windows' frame (they take a press over them before the game
  // reads the mouse); every presented picture has them drawn over it.
  qInSetPollHook([](void*) { DevUiFrame(1.0f / 60); }, nullptr);
  // What the windows held at their last frame (the cursor over one, an edit with the focus)
  // fires no game command on the next poll.
  qInSetCaptureHook(
      [](void*) {
        if (!plDevUiIsInit() || (plDevUiWindowCount() == 0 && !plDevUiHasMainMenu())) return 0;
        return (plDevUiWantsMouse() ? 1 : 0) | (plDevUiWantsKeyboard() ? 2 : 0);
      },
      nullptr);
  plVidSetPresentOverlay(
      [](uint16_t* px, int width, int height, int pitch, const plVidPixelFormat& f, void*) {
        if (!plDevUiIsInit()) return;
        plDevUiRender(px, width, height, pitch, f.redMask, f.greenMask, f.blueMask);
      },
      nullptr);
}
