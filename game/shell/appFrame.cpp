// The game's main window and its command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "devtools/devMenu.h"
#include "qError.h"
#include "qInput.h"
#include "qUtil.h"
#include "shell/app.h"

// Builds the game's main window and turns the command line into settings. The CQMechFrame
// constructor joins the program's arguments with spaces, parses them, and stores the results in
// the application and the options. Only then does it place and create the window, which the error
// log and the title need. Once the window exists, its handlers deal with activation and with
// Alt+F4.
CommandLine ParseCommandLine(const char* line) {
  CommandLine out;
  std::vector<std::string> args;
  std::istringstream in(line ? line : "");
  for (std::string a; std::getline(in, a, ' ');)
    if (!a.empty()) args.push_back(a);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.compare(0, 6, "-nofmv") == 0) {
      out.noMovies = true;
    } else if (a.compare(0, 8, "-seasick") == 0) {
      out.fastMenu = true;
    } else if (a.compare(0, 3, "-cd") == 0) {
      // The number follows the switch, in the same argument or the next one.
      if (a.size() > 3)
        out.cdTrack = static_cast<int>(std::atol(a.c_str() + 3));
      else
        out.cdTrack = i + 1 < args.size() ? static_cast<int>(std::atol(args[i + 1].c_str())) : 0;
    }
  }
  return out;
}

// The left and top corrections come last, so a window too big for the area keeps its top left
// corner in view: 640 wide in an area from 0 to 600 moves to -40, then back to 0.
plRect PlaceWindow(int x, int y, int width, int height, const plRect& area) {
  plRect r{x, y, x + width, y + height};
  auto move = [&r](int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  };
  if (r.right > area.right) move(area.right - r.right, 0);
  if (r.bottom > area.bottom) move(0, area.bottom - r.bottom);
  if (r.left < area.left) move(area.left - r.left, 0);
  if (r.top < area.top) move(0, area.top - r.top);
  return r;
}

namespace {
constexpr int kWidth = 640, kHeight = 480;
constexpr int kScanF4 = 0x3E;
}  // namespace

CQMechFrame* CQMechFrame::CreateObject() { return new CQMechFrame(qMechApp()); }

CQMechFrame::CQMechFrame(CQMechApp* app) : CQGameFrame("korv3") {
  std::string line;
  for (int i = 1; app && i < app->argc_ && app->argv_; ++i) {
    if (!app->argv_[i]) continue;
    if (!line.empty()) line += ' ';
    line += app->argv_[i];
  }
  const CommandLine cl = ParseCommandLine(line.c_str());
  if (app) {
    if (cl.noMovies) app->playMovies_ = false;
    app->cdTrack_ = cl.cdTrack;
  }
  if (cl.fastMenu) OptionsSetFastMenu(1);
  qInSetMouseCooperation(app ? app->mouseCoopLevel_ : 5);

  const plRect place = PlaceWindow(0, 0, kWidth, kHeight, plDesktopWorkArea());
  // On failure the constructor stops here and Created() stays false; the main window handle, error
  // log and title are left unset.
  if (!Create(kMechWindowClass, GetCompanyName(), place)) return;
  qUtlMainWnd = GetSafeHwnd();
  qErrInit(GetSafeHwnd(), 0, "korv3.err");
  const char* title = qLocGetString(7);
  char text[512];
  std::snprintf(text, sizeof text, "%s %s", title ? title : "", GetProgramVersion());
  SetWindowText(text);
  DevMenuAttach();
}

int CQMechFrame::OnCreate() {
  CQGameFrame::OnCreate();
  qInReleaseMouse();
  return 0;
}

void CQMechFrame::OnActivate(int state, bool minimized) {
  CQGameFrame::OnActivate(state, minimized);
  // Flushing on activation keeps key presses from before the switch from reaching the game.
  if (state != PL_WA_INACTIVE) qInKbdFlush();
}

intptr_t CQMechFrame::OnMessage(const plMsg& msg) {
  // The desktop's own use of Alt+F4: close the window, unless the game's quit command takes the
  // key (then it asks first, from every screen).
  if (msg.kind == PL_MSG_SYSKEYDOWN && msg.wparam == kScanF4 && !QuitCommandBound())
    plMsgPost(GetSafeHwnd(), PL_MSG_CLOSE);
  return 0;
}
