// Input module start and stop, the per-frame poll, suspension on deactivation and the
// device-layer error reports.
#include "core/plCore.h"
#include "qError.h"
#include "qInputLocal.h"

// Built on the first call. qInTerm assigns a fresh value to the same object, so references to it
// stay valid across a restart.
qInModule& qInState() {
  static qInModule m;
  return m;
}

namespace {

// Notices a joystick plugged in or pulled out since the last poll.
void rescanJoystick() {
  qInModule& M = qInState();
  uint32_t epoch = plInJoyDeviceEpoch();
  if (epoch == M.joyEpoch) return;
  M.joyEpoch = epoch;
  // The device list changed but our joystick is still there, so its state is left alone.
  if (M.joySetUp && plInJoyAttached()) return;
  if (M.joySetUp) qInJoyTerm();
  if (qInJoyInit(M.window) == 1) {
    M.joy.status |= Q_IN_PRESENT;
    // Pays the enable qInInit could not make, exactly once. Otherwise a use count above 0 means
    // the joystick is already enabled, and only its state needs clearing.
    if (M.joyEnableOwed) {
      M.joyEnableOwed = false;
      qInJoyEnable();
    } else if (M.joy.useCount > 0) {
      qInJoyClear();
    }
  } else {
    M.joy.status &= static_cast<uint8_t>(~Q_IN_PRESENT);
  }
}

}  // namespace

// Returns 0 when started, 1 when already running and -1 when the device layer fails. A device that
// fails to initialise does not fail the start: it just lacks Q_IN_PRESENT and is not polled.
int qInInit(void* window, void*) {
  qInModule& M = qInState();
  if (M.initialised) return 1;
  if (!plInInit()) {
    qInReportError(PL_IN_ERR_GENERIC, "qin_init", __LINE__);
    return -1;
  }
  M.window = window;
  M.kbd.status = M.mouse.status = M.joy.status = 0;
  if (qInKbdInit() == 0) M.kbd.status |= Q_IN_PRESENT;
  if (qInMouseInit() == 1) M.mouse.status |= Q_IN_PRESENT;
  M.joyEpoch = plInJoyDeviceEpoch();
  if (qInJoyInit(window) == 1) M.joy.status |= Q_IN_PRESENT;
  // The enables follow the present bits, because an enable leaves the use count alone for an
  // absent device.
  qInKbdEnable();
  qInMouseEnable();
  if (M.joy.status & Q_IN_PRESENT)
    qInJoyEnable();
  else
    M.joyEnableOwed = true;
  M.initialised = 1;
  return 0;
}

int qInTerm() {
  qInModule& M = qInState();
  if (!M.initialised) return 1;
  qInJoyTerm();
  qInKbdTerm();
  qInReleaseMouse();
  plInShutdown();
  // Drops callbacks, the text hook, sensitivity and use counts along with the device state.
  M = qInModule{};
  return 0;
}

namespace {
// Kept outside qInModule, so these hooks survive the reset in qInTerm and may be set before
// qInInit.
qInPollHook gPollHook = nullptr;
void* gPollContext = nullptr;
qInCaptureHook gCaptureHook = nullptr;
void* gCaptureContext = nullptr;
}  // namespace

void qInSetPollHook(qInPollHook hook, void* context) {
  gPollHook = hook;
  gPollContext = context;
}

void qInSetCaptureHook(qInCaptureHook hook, void* context) {
  gCaptureHook = hook;
  gCaptureContext = context;
}

// The capture hook answers first: bit 1 holds back the mouse, bit 2 the keyboard. A held device is
// still read, so its states stay current, but with fire 0; Alt+F4 is served even then. The rescan
// comes before the reads so a joystick just plugged in can be read in this frame, and the poll
// hook runs last to see the new states.
void qInPoll(int fire) {
  qInModule& M = qInState();
  if (!M.initialised) return;
  const int held = gCaptureHook ? gCaptureHook(gCaptureContext) : 0;
  rescanJoystick();
  if (M.mouse.Readable()) qInMousePoll((held & 1) ? 0 : fire);
  if (M.joy.Readable()) qInJoyPoll(fire);
  if (M.kbd.Readable()) qInKbdRead((held & 2) ? 0 : fire);
  if (gPollHook) gPollHook(gPollContext);
}

void qInFlush() {
  qInKbdFlush();
  qInJoyClear();
  qInMouseClear();
}

// Only marks the devices suspended, which makes Readable() false; no device is released here.
void qInUnacquire() {
  if (!qInState().initialised) return;
  qInJoySuspend();
  qInMouseSuspend();
  qInKbdSuspend();
}

void qInAcquire() {
  if (!qInState().initialised) return;
  qInJoyResume();
  qInKbdResume();
  qInMouseResume();
}

// Returns 1 for a zero result without reporting, else reports and returns 0. A code not in the
// table is reported as "Unknown Error".
int qInReportError(int result, const char* source, int line) {
  if (result == 0) return 1;
  struct Name {
    int32_t code;
    const char* name;
  };
  static const Name kNames[] = {
      {PL_IN_ERR_ALREADYINITIALIZED, "DIERR_ALREADYINITIALIZED"},
      {PL_IN_ERR_BETAVERSION, "DIERR_BETADIRECTINPUTVERSION"},
      {PL_IN_ERR_OLDVERSION, "DIERR_OLDDIRECTINPUTVERSION"},
      {PL_IN_ERR_ACQUIRED, "DIERR_ACQUIRED"},
      {PL_IN_ERR_BADDRIVERVER, "DIERR_BADDRIVERVER"},
      {PL_IN_ERR_INVALIDPARAM, "DIERR_INVALIDPARAM"},
      {PL_IN_ERR_INPUTLOST, "DIERR_INPUTLOST"},
      {PL_IN_ERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED"},
      {PL_IN_ERR_OUTOFMEMORY, "DIERR_OUTOFMEMORY"},
      {PL_IN_ERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
      {PL_IN_ERR_OTHERAPPHASPRIO, "DIERR_READONLY"},
      {PL_IN_ERR_NOTFOUND, "DIERR_OBJECTNOTFOUND"},
      {PL_IN_ERR_DEVICENOTREG, "DIERR_DEVICENOTREG"},
      {PL_IN_ERR_NOAGGREGATION, "DIERR_NOAGGREGATION"},
      {PL_IN_ERR_GENERIC, "DIERR_GENERIC"},
      {PL_IN_ERR_NOINTERFACE, "DIERR_NOINTERFACE"},
      {PL_IN_ERR_UNSUPPORTED, "DIERR_UNSUPPORTED"},
  };
  const char* name = "Unknown Error";
  for (const Name& n : kNames) {
    if (n.code == result) {
      name = n.name;
      break;
    }
  }
  qErrReport(QERR_ABORT, source ? source : "qin", line, "DirectInput Error [%s]\n", name);
  return 0;
}

void qInWaitPump() {
  plMsgPeek();
  // Keeps a wait loop from taking a whole processor core.
  plSleepMs(1);
}

// ---- device switches ------------------------------------------------------------------------

int qInKbdEnable() {
  qInDevice& d = qInState().kbd;
  if (d.status & Q_IN_PRESENT) {
    // Only the step from 0 to 1 discards old input; a nested enable must not lose keys for the
    // code already reading.
    if (d.useCount == 0) qInKbdFlush();
    // The count stops at its maximum, as wrapping to 0 would make the device unreadable.
    if (d.useCount < UINT16_MAX) ++d.useCount;
  }
  return d.useCount;
}

int qInMouseEnable() {
  qInDevice& d = qInState().mouse;
  if (d.status & Q_IN_PRESENT) {
    if (d.useCount == 0) qInMouseClear();
    if (d.useCount < UINT16_MAX) ++d.useCount;
  }
  return d.useCount;
}

int qInJoyEnable() {
  qInDevice& d = qInState().joy;
  if (d.status & Q_IN_PRESENT) {
    if (d.useCount == 0) qInJoyClear();
    if (d.useCount < UINT16_MAX) ++d.useCount;
  }
  return d.useCount;
}

int qInMouseDisable() {
  qInDevice& d = qInState().mouse;
  // Stops at 0, so a surplus disable cannot wrap the count to 65535.
  if (d.useCount > 0) --d.useCount;
  return d.useCount;
}

int qInJoyDisable() {
  qInDevice& d = qInState().joy;
  if (d.useCount > 0) --d.useCount;
  return d.useCount;
}

// Tells only whether the device is suspended: an absent or never enabled one also answers 1.
int qInKbdIsActive() { return (qInState().kbd.status & Q_IN_SUSPENDED) ? 0 : 1; }
int qInMouseIsActive() { return (qInState().mouse.status & Q_IN_SUSPENDED) ? 0 : 1; }
int qInJoyIsActive() { return (qInState().joy.status & Q_IN_SUSPENDED) ? 0 : 1; }

void qInKbdSuspend() { qInState().kbd.status |= Q_IN_SUSPENDED; }
void qInMouseSuspend() { qInState().mouse.status |= Q_IN_SUSPENDED; }
void qInJoySuspend() { qInState().joy.status |= Q_IN_SUSPENDED; }

void qInKbdResume() {
  qInDevice& d = qInState().kbd;
  // A resume without a suspend does nothing, so it cannot throw away pending keys.
  if (!(d.status & Q_IN_SUSPENDED)) return;
  // Drains what was buffered during the suspension and resets the key states, so no key stays down
  // because its release was missed.
  qInKbdFlush();
  d.status &= static_cast<uint8_t>(~Q_IN_SUSPENDED);
}

void qInMouseResume() {
  qInDevice& d = qInState().mouse;
  if (!(d.status & Q_IN_SUSPENDED)) return;
  qInMouseClear();
  d.status &= static_cast<uint8_t>(~Q_IN_SUSPENDED);
}

void qInJoyResume() {
  qInDevice& d = qInState().joy;
  if (!(d.status & Q_IN_SUSPENDED)) return;
  qInJoyClear();
  d.status &= static_cast<uint8_t>(~Q_IN_SUSPENDED);
}
