// The program's start-up application.
#include "boot.h"

#include <cstdio>

#include "core/plCore.h"
#include "qInput.h"
#include "qUtil.h"
#include "qSettings.h"
#include "qVideo.h"

namespace {

// The display of the start-up picture: software rendering, full screen, 640 x 480.
bool openDisplay() {
  if (qVidIsOpenQuery()) return true;
  if (qVidOpen(qUtlMainWnd, 0, 1, 5) != 0) {
    std::printf("Error opening video... ABORTING RUN\n");
    return false;
  }
  ClearScreenBuffer(1);
  qVidSetClearColor(static_cast<uint16_t>(qVidRGBToPixel(16, 40, 96)));
  return true;
}

}  // namespace

namespace {
// The start-up's own commands until the game's command table takes over.
enum : int { kCmdQuit = 1, kBootCommands = 2 };
}  // namespace

int CBootState::Frame() {
  qInPoll(1);
  if (qInCmdState(kCmdQuit) & Q_KEY_DOWN) return 1;
  if (!openDisplay()) return 1;
  // A cleared frame, shown the way the software renderer's frames are.
  qVidClearRenderSurface(nullptr);
  qVidDriver.BlitRenderToDisplay(nullptr, nullptr);
  qVidPresent(nullptr, nullptr, 0, 0);
  // Keep the pass rate modest.
  plSleepMs(10);
  return 0;
}

CBootFrame::CBootFrame() : CQGameFrame("korv3") {}

bool CBootFrame::Make() {
  plRect rect{0, 0, 640, 480};
  if (!Create("Korv3Class", GetCompanyName(), rect)) return false;
  qUtlMainWnd = GetSafeHwnd();
  SetWindowText("korv3");
  return true;
}

CBootApp::CBootApp() { startState_ = &bootState_; }

CQGameFrame* CBootApp::CreateMainFrame() {
  frame_ = std::make_unique<CBootFrame>();
  if (!frame_->Make()) {
    frame_.reset();
    return nullptr;
  }
  return frame_.get();
}

int CBootApp::InitInstance() {
  if (!qLocInit("korv3Msg.dll")) std::fprintf(stderr, "message catalogue korv3Msg.msg not found; texts fall back to their names\n");
  if (!CQGameApp::InitInstance()) return 0;
  if (!StartEngine()) return 0;
  engineStarted_ = true;
  // Esc quits; nothing here steers, so the mouse is left to the desktop.
  qInCmdMapInit(kBootCommands, nullptr);
  qInCmdDefine(kCmdQuit, "Quit", 0x01, 0, 0, 0);
  qInReleaseMouse();
  return 1;
}

int CBootApp::ExitInstance() {
  if (engineStarted_) {
    qInCmdMapTerm();
    qSettingsTerm();  // after the map: its bindings live in a setting
    ShutdownEngine();
    engineStarted_ = false;
  }
  if (frame_) {
    frame_->app_ = nullptr;
    frame_->DestroyWindow();
    m_pMainWnd = nullptr;
    frame_.reset();
  }
  qLocTerm();
  std::fflush(stdout);
  std::fflush(stderr);
  return CQGameApp::ExitInstance();
}
