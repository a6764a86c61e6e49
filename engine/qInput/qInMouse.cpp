// The mouse: relative movement and buttons read once per frame into a record of the cursor's
// position in the window, its normalised position and the button states.
#include <algorithm>
#include <cmath>

#include "qError.h"
#include "qInputLocal.h"
#include "qMath.h"

namespace {

// The value arrives as 64 bits, so a caller can add two ints past the int range and still land on
// the correct edge. std::clamp needs lo <= hi, which is why callers floor the upper bound at 0 for
// an area not yet measured.
int clampToInt(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

}  // namespace

// Returns 1 on success and 0 on failure, the reverse of qInKbdInit; qInInit tests for exactly 1.
int qInMouseInit() {
  qInModule& M = qInState();
  int r = plInMouseCreate(M.mouseCooperation);
  if (r != PL_IN_OK) {
    qInReportError(r, "qin_init", __LINE__);
    return 0;
  }
  M.mouseCur = plMouseData{};
  M.mousePrev = plMouseData{};
  M.mouseHidden = 0;
  std::fill(std::begin(M.mouseState.button), std::end(M.mouseState.button), 0);
  // Must be set before qInMouseAcquireApply, which does nothing while it is false.
  M.mouseSetUp = true;
  M.mouseWanted = 1;
  qInMouseAcquireApply();
  // Centring uses halfW and halfH, so the measuring comes first. A size set earlier is kept.
  if (M.width == 0) qInMouseMeasureWindow();
  qInMouseCenter();
  return 1;
}

int qInReleaseMouse() {
  qInModule& M = qInState();
  M.mouseWanted = 0;
  if (M.mouseSetUp) plInMouseUnacquire();
  plInMouseRelease();
  M.mouseAcquired = 0;
  M.mouseSetUp = false;
  return 1;
}

int qInMouseIsSetUp() { return qInState().mouseSetUp ? 1 : 0; }

// Only stores the flags: qInMouseInit passes them on when it creates the device, so set them
// before that.
int qInSetMouseCooperation(int flags) {
  qInModule& M = qInState();
  int old = M.mouseCooperation;
  M.mouseCooperation = flags;
  return old;
}

// Brings the device into line with mouseWanted and records the outcome. A failed acquire leaves
// mouseAcquired 0, which makes the next qInMouseRead try again.
void qInMouseAcquireApply() {
  qInModule& M = qInState();
  if (!M.mouseSetUp) return;
  if (M.mouseWanted) {
    M.mouseAcquired = plInMouseAcquire() == PL_IN_OK ? 1 : 0;
  } else {
    M.mouseAcquired = plInMouseUnacquire() == PL_IN_OK ? 0 : 1;
  }
}

void qInMouseMeasureWindow() {
  qInModule& M = qInState();
  if (!M.window) return;
  plRect r = plWindowClientRect(static_cast<plWindow>(M.window));
  qInMouseSetWindowSize(r.right - r.left, r.bottom - r.top);
}

// Derives the factors that map pixels to -1..1 around the centre. For 640x480 the halves are 320
// and 240, so x = 480 normalises to (480 - 320) / 320 = 0.5. A size below 1 leaves the previous
// one in force.
void qInMouseSetWindowSize(int width, int height) {
  if (width < 1 || height < 1) {
    Q_REPORT(QERR_WARNING, "Mouse area %dx%d ignored", width, height);
    return;
  }
  qInModule& M = qInState();
  M.width = width;
  M.height = height;
  M.halfW = width / 2;
  M.halfH = height / 2;
  // A one-pixel area has no half: its positions normalise to 0.
  M.invHalfW = M.halfW ? 1.0f / static_cast<float>(M.halfW) : 0.0f;
  M.invHalfH = M.halfH ? 1.0f / static_cast<float>(M.halfH) : 0.0f;
  M.wheelCentre = 500;
  M.wheelScale = 0.002f;
}

void qInMouseSetSensitivity(float sx, float sy) {
  qInModule& M = qInState();
  M.sensX = sx;
  M.sensY = sy;
}

void qInMouseSetSteering(int on) { plInMouseSetSteering(on != 0); }
int qInMouseGetSteering() { return plInMouseGetSteering() ? 1 : 0; }

// Keeps the result for qInMouseCopyState; a direct qInMouseRead does not update it.
void qInMousePoll(int fire) { qInState().mouseResult = qInMouseRead(fire); }

int qInMouseRead(int fire) {
  qInModule& M = qInState();
  if (!M.mouseSetUp) return PL_IN_ERR_NOTINITIALIZED;
  qMouseState& s = M.mouseState;
  // Zeroed before the device is touched, so a failed read leaves no old motion in dx and dy.
  s.dx = 0;
  s.dy = 0;
  if (!M.mouseAcquired) {
    M.mouseWanted = 1;
    qInMouseAcquireApply();
    if (!M.mouseAcquired) return PL_IN_ERR_INPUTLOST;
  }
  plMouseData data;
  int r = plInMouseGetState(&data);
  // Acquires again for the next frame but still returns the error; positions and buttons keep
  // their last values.
  if (qInIsLost(r)) {
    qInMouseAcquireApply();
    return r;
  }
  if (r != PL_IN_OK) return r;
  // Shifted only after a good read, so the press and release marks derived from the pair last
  // until the next successful one.
  M.mousePrev = M.mouseCur;
  M.mouseCur = data;
  // A hidden press stays hidden through the read that finds it released.
  for (int b = 0; b < 4; ++b)
    if (!M.mousePrev.buttons[b]) M.mouseHidden &= static_cast<uint8_t>(~(1u << b));
  s.dx = data.dx;
  s.dy = data.dy;
  s.dz = data.dz;
  qInMouseUpdate();
  // A pointer the desktop shows is where the game's pointer is: its place on the frame wins
  // over the accumulated motion, which still steers by its deltas.
  if (data.absolute) {
    s.x = clampToInt(data.x, 0, std::max(0, M.width - 1));
    s.y = clampToInt(data.y, 0, std::max(0, M.height - 1));
    s.nx = static_cast<float>(s.x - M.halfW) * M.invHalfW;
    s.ny = static_cast<float>(s.y - M.halfH) * M.invHalfH;
  }
  // The record receives three buttons; the fourth is answered only through qInMouseButtonState(4).
  for (int b = 0; b < 3; ++b) s.button[b] = qInMouseButtonState(b + 1);
  if (fire && qInCmdMapCurrent()) qInCmdFireMouse();
  return r;
}

// Scales dx and dy in place, then derives everything else from them. The deltas must be set afresh
// before each call, or the sensitivity is applied twice. The wheel normalises around its centre: z
// = 620 gives (620 - 500) * 0.002 = 0.24.
void qInMouseUpdate() {
  qInModule& M = qInState();
  qMouseState& s = M.mouseState;
  s.dx = qFtoiTrunc(static_cast<float>(s.dx) * M.sensX);
  s.dy = qFtoiTrunc(static_cast<float>(s.dy) * M.sensY);
  s.x = clampToInt(static_cast<long long>(s.x) + s.dx, 0, std::max(0, M.width - 1));
  s.y = clampToInt(static_cast<long long>(s.y) + s.dy, 0, std::max(0, M.height - 1));
  // The wheel position is not clamped; it wraps rather than overflowing.
  s.z = static_cast<int>(static_cast<uint32_t>(s.z) + static_cast<uint32_t>(s.dz));
  s.nx = static_cast<float>(s.x - M.halfW) * M.invHalfW;
  s.ny = static_cast<float>(s.y - M.halfH) * M.invHalfH;
  s.nz = static_cast<float>(s.z - M.wheelCentre) * M.wheelScale;
  s.ndx = static_cast<float>(s.dx) * M.invHalfW;
  s.ndy = static_cast<float>(s.dy) * M.invHalfH;
  s.ndz = static_cast<float>(s.dz) * M.wheelScale;
}

void qInMouseClear() {
  qInModule& M = qInState();
  if (!M.mouseSetUp) return;
  qMouseState& s = M.mouseState;
  // With both samples equal, a button still down reads as held afterwards, not as a new press.
  M.mousePrev = M.mouseCur;
  s.dx = s.dy = s.dz = 0;
  std::fill(std::begin(s.button), std::end(s.button), 0);
  qInMouseUpdate();
}

// Example: button 1 is down, so bit 0 is set. The read that finds it released still has it down in
// mousePrev and keeps the bit, so no release mark shows; the read after that clears the bit.
void qInMouseHideButtons() {
  qInModule& M = qInState();
  for (int b = 0; b < 4; ++b)
    if (M.mouseCur.buttons[b]) M.mouseHidden |= static_cast<uint8_t>(1u << b);
  for (int b = 0; b < 3; ++b)
    if (M.mouseHidden & (1u << b)) M.mouseState.button[b] = Q_KEY_UP;
}

// Points at the live record, which the next read changes; qInMouseCopyState gives a snapshot.
qMouseState* qInMouseGetState() { return &qInState().mouseState; }

int qInMouseCopyState(qMouseState* out) {
  qInModule& M = qInState();
  if (out) *out = M.mouseState;
  return M.mouseResult;
}

int qInMouseButtonState(int button) {
  if (button < 1 || button > 4) return 0;
  if (qInState().mouseHidden & (1u << (button - 1))) return Q_KEY_UP;
  return qInMouseDeviceButtonState(button);
}

// Buttons count from 1. Compares the last two samples and ignores hiding, unlike
// qInMouseButtonState.
int qInMouseDeviceButtonState(int button) {
  if (button < 1 || button > 4) return 0;
  qInModule& M = qInState();
  bool now = M.mouseCur.buttons[button - 1] != 0;
  bool before = M.mousePrev.buttons[button - 1] != 0;
  if (now) return before ? Q_KEY_HELD : Q_KEY_DOWN;
  return before ? Q_KEY_RELEASED : Q_KEY_UP;
}

void qInMouseSetNormPos(float nx, float ny) {
  qInModule& M = qInState();
  qMouseState& s = M.mouseState;
  // std::clamp would let a NaN through to the integer conversion below, so it becomes the centre
  // instead.
  nx = std::isnan(nx) ? 0.0f : std::clamp(nx, -1.0f, 1.0f);
  ny = std::isnan(ny) ? 0.0f : std::clamp(ny, -1.0f, 1.0f);
  s.nx = nx;
  s.ny = ny;
  s.x = M.halfW + qFtoiTrunc(static_cast<float>(M.halfW) * nx);
  s.y = M.halfH + qFtoiTrunc(static_cast<float>(M.halfH) * ny);
  qInMouseSyncCursor();
}

// Converts from screen to client coordinates: with the client area at left 100, sx = 420 gives x =
// 320. The result is not clamped to the window, and the system pointer is not moved.
void qInMouseSetScreenPos(int sx, int sy) {
  qInModule& M = qInState();
  qMouseState& s = M.mouseState;
  plRect client;
  if (M.window) client = plWindowClientRect(static_cast<plWindow>(M.window));
  s.x = clampToInt(static_cast<long long>(sx) - client.left, INT32_MIN, INT32_MAX);
  s.y = clampToInt(static_cast<long long>(sy) - client.top, INT32_MIN, INT32_MAX);
  s.nx = static_cast<float>(static_cast<double>(s.x) - M.halfW) * M.invHalfW;
  s.ny = static_cast<float>(static_cast<double>(s.y) - M.halfH) * M.invHalfH;
}

void qInMouseCenter() {
  qInModule& M = qInState();
  qMouseState& s = M.mouseState;
  s.x = M.halfW;
  s.y = M.halfH;
  s.nx = 0.0f;
  s.ny = 0.0f;
  qInMouseSyncCursor();
}

// When a sample is absolute, qInMouseRead replaces the recorded position with the device's, so a
// position set by code has to be passed to the device layer too.
void qInMouseSyncCursor() {
  qInModule& M = qInState();
  plInMouseWarp(static_cast<plWindow>(M.window), M.mouseState.x, M.mouseState.y);
}

// Only a held button counts, so with wait set a new press needs two reads: down, then held.
// Without wait nothing is read and the last record is examined. The clear wipes the record's
// buttons, so the same press is not found again before another read.
int qInMouseWaitButton(int wait) {
  qInModule& M = qInState();
  while (true) {
    if (wait) {
      if (!M.mouseSetUp) return 0;
      qInMouseRead(0);
    }
    int found = 0;
    for (int b = 1; b <= 3 && !found; ++b)
      if (M.mouseState.button[b - 1] == Q_KEY_HELD) found = b;
    qInMouseClear();
    if (found || !wait) return found;
    qInWaitPump();
  }
}
