// The joystick: the first attached one, its axes set to -1000..1000 with dead zones, read once
// per frame with button transitions.
#include <algorithm>
#include <cstring>

#include "qInputLocal.h"

namespace {

// The order sets the index in M.axes: 0 to 2 are the linear axes and 3 to 5 the rotations, which
// qInJoyPoll relies on.
constexpr int kAxisOffsets[6] = {PL_JOY_X, PL_JOY_Y, PL_JOY_Z, PL_JOY_RX, PL_JOY_RY, PL_JOY_RZ};
// Listed in the same order as kAxisOffsets.
constexpr int kAxisDeadZones[6] = {1000, 1000, 0, 2500, 2500, 2500};
constexpr int kButtons = 10;

// Derives the factors that map a reading to -1..1 as (value - centre) * scale. For -1000..1000 the
// centre is 0 and the scale 0.001, so 500 becomes 0.5. An empty range gets scale 0, which avoids a
// division by zero.
void finishAxis(qInJoyAxis& a) {
  a.centre = (static_cast<float>(a.min) + static_cast<float>(a.max)) / 2.0f;
  a.scale = a.max != a.min ? 2.0f / (static_cast<float>(a.max) - static_cast<float>(a.min)) : 0.0f;
}

// Leaves the axis values as they are.
void clearButtonsAndHats(qInJoyState& s) {
  std::memset(s.rgbButtons, 0, kButtons);
  for (uint32_t& pov : s.rgdwPOV) pov = 0xFFFF;
}

}  // namespace

// This also erases the axis names, and qInJoyPoll takes an empty name to mean a missing axis.
// qInJoyInit therefore calls it before reading the names.
void qInJoyResetAxes() {
  qInModule& M = qInState();
  for (int i = 0; i < 6; ++i) {
    qInJoyAxis& a = M.axes[i];
    a = qInJoyAxis{};
    a.min = -1000;
    a.max = 1000;
    a.deadZone = kAxisDeadZones[i];
    finishAxis(a);
  }
}

// Returns 1 when the joystick is ready and 0 otherwise; unexpected errors are reported as well.
int qInJoyInit(void*) {
  qInModule& M = qInState();
  int r = plInJoyCreate();
  // No device layer, or no joystick attached: simply none.
  if (r == PL_IN_ERR_NOTFOUND || r == PL_IN_ERR_NOTINITIALIZED) return 0;
  if (r != PL_IN_OK) {
    qInReportError(r, "qin_init", __LINE__);
    return 0;
  }
  M.joyForceFeedback = (plInJoyCaps() & PL_JOY_FORCEFEEDBACK) ? 1 : 0;
  plInJoySetCooperation(M.joyForceFeedback ? (PL_IN_EXCLUSIVE | PL_IN_FOREGROUND)
                                           : (PL_IN_EXCLUSIVE | PL_IN_BACKGROUND));
  qInJoyResetAxes();
  for (int i = 0; i < 6; ++i) {
    qInJoyAxis& a = M.axes[i];
    int offset = kAxisOffsets[i];
    if (plInJoyGetAxisName(offset, a.name, sizeof a.name) != PL_IN_OK) {
      // The empty name marks the axis as missing; its default range stays.
      a.name[0] = 0;
      continue;
    }
    // If the device refuses the range, its own is read back into the axis.
    if (plInJoySetRange(offset, a.min, a.max) != PL_IN_OK) plInJoyGetRange(offset, &a.min, &a.max);
    plInJoySetDeadZone(offset, a.deadZone);
  }
  // Repeated after qInJoyResetAxes because the ranges may just have changed.
  for (qInJoyAxis& a : M.axes) finishAxis(a);
  M.joyCur = qInJoyState{};
  M.joyPrev = qInJoyState{};
  clearButtonsAndHats(M.joyCur);
  clearButtonsAndHats(M.joyPrev);
  plInJoyAcquire();
  // Set last, since the poll and the other entry points take this flag as leave to use the device.
  M.joySetUp = true;
  return 1;
}

// The release runs even when setup did not finish; giving up the acquisition is done just for a
// joystick that was set up.
int qInJoyTerm() {
  qInModule& M = qInState();
  if (M.joySetUp) plInJoyUnacquire();
  plInJoyRelease();
  M.joySetUp = false;
  M.joyForceFeedback = 0;
  return 1;
}

int qInJoyPresent() { return qInState().joySetUp ? 1 : 0; }

// Call once per frame: a second call would turn a fresh press into a held one. A failed read
// returns null and leaves both states alone. The returned pointer is to shared state that the next
// poll overwrites.
qInJoyState* qInJoyPoll(int fire) {
  qInModule& M = qInState();
  if (!M.joySetUp) return nullptr;
  qInJoyState s;
  int r = plInJoyPoll(&s);
  if (qInIsLost(r)) {
    // Access is taken back now, and reading resumes with the next poll.
    plInJoyAcquire();
    return nullptr;
  }
  if (r != PL_IN_OK) return nullptr;
  // Rotation axes the joystick does not have read 0.
  if (!M.axes[3].name[0]) s.lRx = 0;
  if (!M.axes[4].name[0]) s.lRy = 0;
  if (!M.axes[5].name[0]) s.lRz = 0;
  M.joyPrev = M.joyCur;
  M.joyCur = s;
  // Comes after both states are stored, because qInCmdFireJoy finds the presses by comparing them.
  if (fire && qInCmdMapCurrent()) qInCmdFireJoy();
  return &M.joyCur;
}

qInJoyState* qInJoyGetState() { return &qInState().joyCur; }

// Buttons count from 1. Over successive polls, up, down, down, up reads as Q_KEY_UP, Q_KEY_DOWN,
// Q_KEY_HELD, Q_KEY_RELEASED.
int qInJoyButtonState(int button) {
  if (button < 1 || button > kButtons) return 0;
  qInModule& M = qInState();
  bool now = M.joyCur.rgbButtons[button - 1] != 0;
  bool before = M.joyPrev.rgbButtons[button - 1] != 0;
  if (now) return before ? Q_KEY_HELD : Q_KEY_DOWN;
  return before ? Q_KEY_RELEASED : Q_KEY_UP;
}

// With both states blank, a button still held reads as Q_KEY_DOWN after the next poll.
void qInJoyClear() {
  qInModule& M = qInState();
  if (!M.joySetUp) return;
  clearButtonsAndHats(M.joyCur);
  clearButtonsAndHats(M.joyPrev);
}

// Without wait, it examines the last polled state once. With wait, it polls without firing
// commands until a press is found, or returns 0 if the joystick is gone. The lowest pressed button
// wins, and the state is cleared so the press is not seen twice.
int qInJoyWaitButton(int wait) {
  qInModule& M = qInState();
  while (true) {
    if (wait) {
      if (!M.joySetUp) return 0;
      qInJoyPoll(0);
    }
    int found = 0;
    for (int b = 1; b <= kButtons && !found; ++b)
      if (qInJoyButtonState(b) == Q_KEY_DOWN) found = b;
    qInJoyClear();
    if (found || !wait) return found;
    qInWaitPump();
  }
}

qInJoyAxis* qInJoyGetAxes() { return qInState().axes; }

void* qInJoyGetDevice() { return qInState().joySetUp ? plInJoyNative() : nullptr; }

int qInJoyHasForceFeedback() { return qInState().joyForceFeedback; }

int qInJoyAcquire() { return qInState().joySetUp && plInJoyAcquire() == PL_IN_OK ? 1 : 0; }

// These four return the platform's own result codes and leave M.axes as it was.
int qInJoyGetAxisName(int offset, char* out, int size) { return plInJoyGetAxisName(offset, out, size); }
int qInJoySetRange(int offset, int min, int max) { return plInJoySetRange(offset, min, max); }
int qInJoyGetRange(int offset, int* min, int* max) { return plInJoyGetRange(offset, min, max); }
int qInJoySetDeadZone(int offset, int deadZone) { return plInJoySetDeadZone(offset, deadZone); }
