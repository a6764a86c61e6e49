// The application and frame-window classes.
#include "core/plApp.h"

namespace {
// Set by the constructor and cleared by the destructor of the same object, so a plWinApp must
// exist before plAppMain runs; without one it returns 1.
plWinApp* gApp = nullptr;
}

plWinApp::plWinApp() { gApp = this; }

plWinApp::~plWinApp() {
  // A later plWinApp may have taken the place, and then its pointer stays.
  if (gApp == this) gApp = nullptr;
}

plWinApp* plWinApp::Current() { return gApp; }

int plWinApp::PumpMessage() {
  plMsg m;
  if (!plMsgGet(&m)) {
    quitCode_ = static_cast<int>(m.wparam);
    return 0;
  }
  // A message for which PreTranslateMessage returns true is consumed and does not reach the
  // window.
  if (!PreTranslateMessage(m)) plMsgDispatch(m);
  return 1;
}

int plWinApp::Run() {
  while (true) {
    if (!PumpMessage()) return ExitInstance();
  }
}

plFrameWnd::~plFrameWnd() {
  // Cleared first, and the window is destroyed without DestroyWindow, so deleting the main window
  // posts no quit.
  if (gApp && gApp->m_pMainWnd == this) gApp->m_pMainWnd = nullptr;
  if (hwnd_) {
    plWindow w = hwnd_;
    hwnd_ = nullptr;
    plWindowDestroy(w);
  }
}

bool plFrameWnd::Create(const char* className, const char* title, const plRect& rect) {
  hwnd_ = plWindowCreate(className, title, rect, &plFrameWnd::Proc, this);
  return hwnd_ != nullptr;
}

void plFrameWnd::DestroyWindow() {
  if (!hwnd_) return;
  plWindow w = hwnd_;
  // hwnd_ stays set through this call, so OnDestroy can still use the handle.
  plWindowDestroy(w);
  hwnd_ = nullptr;
  if (gApp && gApp->m_pMainWnd == this) plMsgPostQuit(0);
}

intptr_t plFrameWnd::Proc(void* user, const plMsg& msg) {
  auto* self = static_cast<plFrameWnd*>(user);
  if (!self) return 0;
  // PL_MSG_CREATE arrives inside plWindowCreate, before Create has its return value, so the handle
  // is taken from the message for OnCreate to use.
  if (!self->hwnd_ && msg.kind == PL_MSG_CREATE) self->hwnd_ = msg.window;
  switch (msg.kind) {
    case PL_MSG_CREATE: return self->OnCreate();
    case PL_MSG_DESTROY: self->OnDestroy(); return 0;
    case PL_MSG_CLOSE: self->OnClose(); return 0;
    case PL_MSG_PAINT: self->OnPaint(); return 0;
    case PL_MSG_SIZE: self->OnSize(static_cast<int>(msg.wparam), static_cast<int>(msg.lparam)); return 0;
    case PL_MSG_MOVE: self->OnMove(static_cast<int>(msg.wparam), static_cast<int>(msg.lparam)); return 0;
    case PL_MSG_ACTIVATE: self->OnActivate(static_cast<int>(msg.wparam), msg.lparam != 0); return 0;
    case PL_MSG_MCINOTIFY: return self->OnMciNotify(msg.wparam, msg.lparam);
    default: return self->OnMessage(msg);
  }
}

int plAppMain(int argc, char** argv) {
  plWinApp* app = plWinApp::Current();
  if (!app) return 1;
  app->argc_ = argc;
  app->argv_ = argv;
  if (!plCoreInit()) {
    std::fprintf(stderr, "no platform backend could start\n");
    return 1;
  }
  int rc;
  if (!app->InitInstance())
    rc = app->ExitInstance();
  else
    rc = app->Run();
  // Comes after ExitInstance on both paths; windows still open are destroyed here.
  plCoreShutdown();
  return rc;
}
