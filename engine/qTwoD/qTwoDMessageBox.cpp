// The modal message box (its own frame loop until a button is clicked), the edit buffer, the
// caret and the edit field that takes the keyboard's characters while it has the focus.
#include <algorithm>
#include <cstring>

#include "core/plApp.h"
#include "qImage.h"
#include "qInput.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

void (*gModalHook)(int, int) = nullptr;

const char* const kButtonNames[CQTwoDMessageBox::kButtons] = {"MB_OK",    "MB_CANCEL", "MB_YES",    "MB_NO",
                                                              "MB_ABORT", "MB_RETRY",  "MB_IGNORE", "MB_USERBTN"};

constexpr int kKeyEscape = 0x01, kKeyEnter = 0x1C, kKeyPadEnter = 0x9C;

}  // namespace

void qTwoDSetModalHook(void (*hook)(int, int)) { gModalHook = hook; }

// ---- message box --------------------------------------------------------------------------------

void CQTwoDBoxButton::OnLeftUp() {
  switch (which_) {
    case CQTwoDMessageBox::kOk: box_->OnOk(); break;
    case CQTwoDMessageBox::kCancel: box_->OnCancel(); break;
    case CQTwoDMessageBox::kYes: box_->OnYes(); break;
    case CQTwoDMessageBox::kNo: box_->OnNo(); break;
    case CQTwoDMessageBox::kAbort: box_->OnAbort(); break;
    case CQTwoDMessageBox::kRetry: box_->OnRetry(); break;
    case CQTwoDMessageBox::kIgnore: box_->OnIgnore(); break;
    default: box_->OnUserButton(); break;
  }
  CQTwoDButton::OnLeftUp();
}

CQTwoDMessageBox::CQTwoDMessageBox(const char* file, const char* name, int keepScreen) {
  if (const VidRect* d = qVidGetDisplayRect()) viewRect = {d->left, d->top, d->right, d->bottom};
  // The 640 x 480 definition in the middle of a larger display (a mission's 800 x 600).
  originX = std::max(0, (viewRect.right - viewRect.left - 640) / 2);
  originY = std::max(0, (viewRect.bottom - viewRect.top - 480) / 2);
  if (!keepScreen) {
    capturedScreen = qVidCaptureSurface(2);
    backdrop.SetImage(capturedScreen);
    backdrop.SetPosition(0, 0);
    Add(&backdrop);
  }
  for (int k = 0; k < kButtons; ++k) buttons[k] = new CQTwoDBoxButton(this, k);
  if (file && name && LoadFile(file, name, keepScreen)) {
    for (int k = 0; k < kButtons; ++k) BindButton(buttons[k], kButtonNames[k]);
    BindPrimitive(&title, "TITLE");
    BindPrimitive(&message, "MESSAGE");
    FreeDefinition();
    loaded = true;
  }
  title.Show(-1.0f);
  message.Show(-1.0f);
  SetAllFlags(0);
}

CQTwoDMessageBox::~CQTwoDMessageBox() {
  for (CQTwoDBoxButton*& b : buttons) {
    delete b;
    b = nullptr;
  }
  if (title.owner) Remove(&title);
  if (message.owner) Remove(&message);
  if (backdrop.owner) Remove(&backdrop);
  backdrop.SetImage(nullptr);
  qImgFree(capturedScreen);
  capturedScreen = nullptr;
}

void CQTwoDMessageBox::End(int code, int frames) {
  result = code;
  framesLeft = frames;
}

void CQTwoDMessageBox::OnOk() { End(QTWOD_IDOK, 0); }
void CQTwoDMessageBox::OnCancel() { End(QTWOD_IDCANCEL, 0); }
void CQTwoDMessageBox::OnAbort() { End(QTWOD_IDABORT, 0); }
void CQTwoDMessageBox::OnRetry() { End(QTWOD_IDRETRY, 0); }
void CQTwoDMessageBox::OnIgnore() { End(QTWOD_IDIGNORE, 0); }
void CQTwoDMessageBox::OnYes() { End(QTWOD_IDYES, 0); }
void CQTwoDMessageBox::OnNo() { End(QTWOD_IDNO, 0); }
void CQTwoDMessageBox::OnUserButton() { framesLeft = 1; }

void CQTwoDMessageBox::AnswerKeys() {
  // A text field that holds the keyboard answers its own Enter and Escape.
  if (qInGetTextHook(nullptr)) return;
  // The first button of each row, and the one that leaves the question unanswered (Cancel, No;
  // the only button of a box with one).
  static const int kEnter[7] = {kOk, kOk, kAbort, kYes, kYes, kRetry, -1};
  static const int kEscape[7] = {kOk, kCancel, kIgnore, kCancel, kNo, kCancel, -1};
  const int keys[3] = {kKeyEnter, kKeyPadEnter, kKeyEscape};
  for (int i = 0; i < 3; ++i) {
    const int state = qInKeyState(keys[i]);
    if (state & Q_KEY_DOWN) keysArmed |= 1 << i;
    if (!(state & Q_KEY_RELEASED) || !(keysArmed & (1 << i))) continue;
    keysArmed &= ~(1 << i);
    const int which = (i == 2 ? kEscape : kEnter)[shownRow];
    if (which >= 0 && buttons[which] && !buttons[which]->IsHidden()) {
      buttons[which]->OnLeftUp();
      return;
    }
  }
}

int CQTwoDMessageBox::DoModal(const char* text, const char* caption, int type) {
  if (qVidHardwareMode && gModalHook) gModalHook(0, 0);
  const int oldDouble = qVidSetDoubleBuffer(0);
  const int oldPageMask = qTwoDGetPageMask();
  qTwoDSetDoubleBuffered(0);
  int tw = 0, th = 0, tbpp = 0, tpitch = 0;
  void* oldTarget = qRndrGetTarget(&tw, &th, &tbpp, &tpitch);
  qRndrSetTarget(qVidGetDisplayPixels(), &viewRect, 16, qVidGetDisplayPitch());

  // A screen that left the mouse to the desktop gets it back while the box asks, and a mission
  // that steers by it lets the pointer go: the box takes clicks where the pointer is.
  const bool tookMouse = !qInMouseIsSetUp() && qInMouseInit();
  const int steering = qInMouseGetSteering();
  qInMouseSetSteering(0);
  keysArmed = 0;
  result = 0;
  framesLeft = 100000;
  quitKept = false;
  int quitCode = 0;
  SetActive(1);
  // Names of pilots and configurations reach the box inside these texts: shown as typed.
  message.SetText(text);
  title.SetText(caption);
  static const uint8_t kRows[7] = {1 << kOk,
                                   1 << kOk | 1 << kCancel,
                                   1 << kAbort | 1 << kRetry | 1 << kIgnore,
                                   1 << kYes | 1 << kNo | 1 << kCancel,
                                   1 << kYes | 1 << kNo,
                                   1 << kRetry | 1 << kCancel,
                                   0};
  const int row = std::min(type & 0xF, 6);
  shownRow = row;
  for (int k = 0; k < kButtons; ++k) {
    if (kRows[row] & (1 << k))
      buttons[k]->Show(-1.0f);
    else
      buttons[k]->Hide();
  }

  // A window closed from outside (its close button, the desktop's end of the session, a
  // termination signal) while the box asks: the box ends and the close goes on to the main loop,
  // which ends the program in order. Dispatched here, it would close the display under the
  // box's next frame.
  plWindow closed = nullptr;
  while (framesLeft-- >= 1) {
    // The window's events are still gathered (our input arrives through them); a quit ends
    // the box and is posted again for the main loop.
    while (plMsgPeek()) {
      plMsg m;
      if (!plMsgGet(&m)) {
        quitKept = true;
        quitCode = static_cast<int>(m.wparam);
        break;
      }
      if (m.kind == PL_MSG_CLOSE) {
        closed = m.window;
        break;
      }
      plMsgDispatch(m);
    }
    if (quitKept || closed) break;
    plAppNotePass();
    qInPoll(0);
    AnswerKeys();
    qTimerTick();
    qVidLockDisplaySurface();
    Update(qTimerFrameTime);
    qVidUnlockDisplaySurface();
    const VidRect present{viewRect.left, viewRect.top, viewRect.right, viewRect.bottom};
    qVidPresent(&present, &present, 0, 0);
  }

  qInMouseSetSteering(steering);
  // Keys that answered the box (or are still down over it) belong to it: the screen below
  // starts from a clean keyboard.
  qInKbdFlush();
  if (tookMouse) qInReleaseMouse();
  DrawSnapshot();
  SetActive(0);
  qVidSetDoubleBuffer(oldDouble);
  qTwoDSetDoubleBuffered(oldPageMask == (QTWOD_INVALID_1 | QTWOD_INVALID_2));
  const qRndrRect oldRect{0, 0, tw, th};
  qRndrSetTarget(oldTarget, &oldRect, tbpp, tpitch);
  if (closed) plMsgPost(closed, PL_MSG_CLOSE);
  if (quitKept) plMsgPostQuit(quitCode);
  return result;
}

// ---- edit buffer --------------------------------------------------------------------------------

CQTwoDEditBuffer::CQTwoDEditBuffer(int n) {
  SetCapacity(n);
  classes[27] = 2;
  classes[13] = 3;
  classes[8] = 4;
  classes[127] = 5;
  classes[2] = 6;
  classes[6] = 7;
}

CQTwoDEditBuffer::~CQTwoDEditBuffer() { delete[] text; }

int CQTwoDEditBuffer::Length() const { return text ? static_cast<int>(std::strlen(text)) : 0; }

void CQTwoDEditBuffer::SetCapacity(int n) {
  n = std::max(n, 1);
  char* fresh = new char[static_cast<size_t>(n)]();
  if (text) {
    const int keep = std::min(Length(), n - 1);
    std::memcpy(fresh, text, static_cast<size_t>(keep));
  }
  delete[] text;
  text = fresh;
  capacity = n;
  caret = std::min(caret, Length());
}

void CQTwoDEditBuffer::SetText(const char* t) {
  const int n = t ? static_cast<int>(std::min(std::strlen(t), static_cast<size_t>(capacity - 1))) : 0;
  if (n > 0) std::memmove(text, t, static_cast<size_t>(n));
  text[n] = '\0';
  caret = std::min(caret, n);
}

void CQTwoDEditBuffer::SetCaret(int n) { caret = std::clamp(n, 0, Length()); }

void CQTwoDEditBuffer::SetRejectList(const char* chars) {
  hasRejectList = chars != nullptr;
  rejectList = chars ? chars : "";
}

void CQTwoDEditBuffer::PutChar(char ch) {
  if (hasRejectList && ch != '\0' && rejectList.find(ch) != std::string::npos) {
    OnRejected(ch);
    return;
  }
  switch (classes[static_cast<uint8_t>(ch)]) {
    case 0: Insert(ch); break;
    case 1: OnClass1(ch); break;
    case 2: OnEscape(); break;
    case 3: OnEnter(); break;
    case 4: Backspace(); break;
    case 5: Delete(); break;
    case 6: CaretLeft(); break;
    case 7: CaretRight(); break;
    default: break;
  }
}

void CQTwoDEditBuffer::Insert(char ch) {
  const int length = Length();
  if (length >= capacity - 1) {
    OnFull();
    return;
  }
  std::memmove(text + caret + 1, text + caret, static_cast<size_t>(length - caret + 1));
  text[caret++] = ch;
}

void CQTwoDEditBuffer::Backspace() {
  if (caret <= 0) return;
  --caret;
  Delete();
}

void CQTwoDEditBuffer::Delete() {
  const int length = Length();
  if (caret >= length) return;
  std::memmove(text + caret, text + caret + 1, static_cast<size_t>(length - caret));
}

void CQTwoDEditBuffer::CaretLeft() {
  if (caret > 0) --caret;
}

void CQTwoDEditBuffer::CaretRight() {
  if (caret < Length()) ++caret;
}

// ---- caret --------------------------------------------------------------------------------------

void CQTwoDCaret::SetShape(int px, int py, int w, int h) {
  cx = px;
  cy = py;
  halfWidth = w;
  height = h;
  const int pts[13][2] = {{px - w, py},         {px + w, py},         {px + w, py + 1}, {px, py + 1},
                          {px, py + h - 1},     {px + w, py + h - 1}, {px + w, py + h}, {px - w, py + h},
                          {px - w, py + h - 1}, {px, py + h - 1},     {px, py + 1},     {px - w, py + 1},
                          {px - w, py}};
  for (int i = 0; i < 13; ++i) SetPoint(i, pts[i][0], pts[i][1]);
}

void CQTwoDCaret::Update(float dt) {
  if (flags & QTWOD_HIDDEN) return;
  if (blinking) {
    timeLeft -= dt;
    if (timeLeft < 0.0f) {
      phase = -phase;
      timeLeft = halfPeriod;
    }
  }
  if (phase == -1) return;
  Draw();
}

// ---- edit field ---------------------------------------------------------------------------------

CQTwoDEditField::CQTwoDEditField() { caret.Show(-1.0f); }

CQTwoDEditField::~CQTwoDEditField() { SetFocus(0); }

void CQTwoDEditField::TextHook(char ch, int key, void* context) {
  static_cast<CQTwoDEditField*>(context)->OnChar(ch, key);
}

int CQTwoDEditField::OnChar(char ch, int) {
  if (!numericOnly || (ch != '\0' && std::strchr("0123456789.-", ch))) buffer.PutChar(ch);
  return 0;
}

void CQTwoDEditField::SetFocus(int flag) {
  const uint8_t on = flag != 0;
  if (on == focus) return;
  focus = on;
  if (on) {
    qInSetTextHook(&CQTwoDEditField::TextHook, this);
    return;
  }
  // Another field may hold the hook since: only our own is removed.
  void* context = nullptr;
  if (qInGetTextHook(&context) == &CQTwoDEditField::TextHook && context == this) qInSetTextHook(nullptr, nullptr);
}

void CQTwoDEditField::SetText(const char* t) {
  buffer.SetText(t);
  buffer.SetCaret(buffer.Length());
  if (!normalLabels.empty()) normalLabels.front()->SetText(buffer.GetText());
  Invalidate();
}

void CQTwoDEditField::OnLeftUp() {
  clicked = 1;
  CQTwoDButton::OnLeftUp();
}

void CQTwoDEditField::Update(float dt) {
  CQTwoDLabel* label = normalLabels.empty() ? nullptr : normalLabels.front();
  if (flags & QTWOD_HIDDEN) {
    if (label) {
      label->Hide();
      label->Invalidate();
    }
    caret.Hide();
    caret.Invalidate();
    return;
  }
  if (focus && label) {
    label->Show(-1.0f);
    label->SetText(buffer.GetText());
    qTwoDRect r{0, 0, 0, 0};
    if (label->MeasurePrefix(buffer.Caret(), &r)) {
      const uint32_t c = label->colour;
      caret.colour = static_cast<uint16_t>(qVidRGBToPixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      caret.SetShape(label->GetX() + r.right, label->GetY() + r.top, caretHalfWidth, r.bottom - r.top);
      caret.Show(-1.0f);
    }
    Invalidate();
  } else if (!focus) {
    caret.Hide();
  }
  CQTwoDElement::Update(dt);
  caret.Update(dt);
}
