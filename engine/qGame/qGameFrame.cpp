// The engine frame window and the log files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/plCore.h"
#include "qError.h"
#include "qGame.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qSound.h"
#include "qVideo.h"

plWindow qUtlMainWnd = nullptr;

namespace {

int gEngineRunning = 0;

// Points the stream at a new file, truncated. The stream is only touched when the file
// could be opened, so a failure leaves it as it was.
bool reopenStream(FILE* stream, const std::string& path) {
  int fd = ::open(plPathNative(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::fflush(stream);
  bool ok = ::dup2(fd, ::fileno(stream)) >= 0;
  ::close(fd);
  std::clearerr(stream);
  return ok;
}

void redirect(FILE* stream, const std::string& name, const char* ext, const char* fallback) {
  bool open = reopenStream(stream, name + ext);
  if (!open) open = reopenStream(stream, plTempDir() + fallback);
  if (open) {
    std::fputs("File started\n---\n", stream);
    std::fflush(stream);
  }
}

// What was reported before the logs were opened (the start-up's first definition files) goes
// into them, as it would have gone had they been open: errors to the error log, notes to the
// output log.
void writeEarlierReports() {
  static bool written = false;  // once: later reports were written as they were made
  if (written) return;
  written = true;
  for (const qErrRecord& r : qErrRecords()) {
    FILE* out = (r.errClass & ~QERR_NOTICE) == 0 ? stdout : stderr;
    std::fprintf(out, "%s[%04x] %s:%d: %s\n", out == stdout ? "note: " : "", r.errClass, r.file.c_str(), r.line,
                 r.message.c_str());
  }
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

void qUtlRedirectOutput(const char* name) {
  qUtlMainWnd = nullptr;
  if (!name) return;
  redirect(stderr, name, ".err", "brelk.err");
  redirect(stdout, name, ".out", "brelk.out");
  writeEarlierReports();
}

void qUtlSetEngineRunning(int on) { gEngineRunning = on; }

int qUtlIsEngineDrawing() { return qVidHardwareMode == 2 ? 0 : gEngineRunning; }

void qUtlFatalExit() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(1);
}

CQGameFrame::CQGameFrame(const char* name) {
  qUtlRedirectOutput(name);
  qVidInitState();
}

CQGameFrame::~CQGameFrame() = default;

const char* CQGameFrame::GetCompanyName() const { return "Korv3 Engine"; }

void CQGameFrame::UpdateVideoRect() {
  if (qUtlIsEngineDrawing()) qVidUpdateClientRect();
}

int CQGameFrame::OnCreate() {
  // No start-up picture is shipped; the window stays blank until the display opens.
  qInReleaseMouse();
  return 0;
}

void CQGameFrame::OnDestroy() {
  qNetDestroyLocalPlayer();
  qVidClose();
  qCdStop();
}

void CQGameFrame::OnClose() { plFrameWnd::OnClose(); }

void CQGameFrame::OnPaint() {}

void CQGameFrame::OnSize(int, int) { UpdateVideoRect(); }

void CQGameFrame::OnMove(int, int) { UpdateVideoRect(); }

void CQGameFrame::OnActivate(int state, bool minimized) {
  if (!app_) return;
  if (CQGameState* top = app_->GetTopState()) top->OnActivate(state);
  if (state != PL_WA_INACTIVE) {
    app_->Activate();
    qInAcquire();
    qVidRestoreIconic();
  } else {
    app_->Deactivate();
    qInUnacquire();
  }
}

intptr_t CQGameFrame::OnMciNotify(intptr_t flags, intptr_t device) {
  return app_ ? app_->OnMciNotify(flags, device) : 0;
}
