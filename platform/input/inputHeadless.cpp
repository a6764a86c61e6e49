// The headless input backend: events arrive only as tests script them, so input is exact and
// repeatable. The scripted joystick and the focus survive the backend's start, so a test can
// attach a joystick before the engine looks for one; stopping the backend clears them.
#include <algorithm>

#include "input/plInputDriver.h"

namespace {

// One static instance stands in for the devices. The script functions at the end write it, and
// feed keys, mouse and focus to the engine at once; joystick state waits here until joyRead polls
// it. Attached and open are separate flags, and a read needs both.
struct Script {
  bool focused = true;
  bool joyAttached = false;
  bool joyOpen = false;
  plJoyScriptDevice joyDevice;
  plJoyRaw joy;
  bool warped = false;
  int warpX = 0, warpY = 0;
};

Script& script() {
  static Script s;
  return s;
}

// A hat value of 0 means straight up, so zeroed hats would read as pushed; 0xFFFF is the centred
// value.
void resetJoyState(plJoyRaw& raw) {
  raw = plJoyRaw{};
  std::fill(std::begin(raw.hats), std::end(raw.hats), 0xFFFFu);
}

bool init() { return true; }
void shutdown() { script() = Script{}; }
bool hasFocus() { return script().focused; }
void setRelativeMouse(bool) {}
void warpMouse(plWindow, int x, int y) {
  Script& s = script();
  s.warped = true;
  s.warpX = x;
  s.warpY = y;
}

bool joyOpen(plJoyDeviceInfo* info) {
  Script& s = script();
  if (!s.joyAttached) return false;
  s.joyOpen = true;
  info->axes = s.joyDevice.axes;
  info->hats = s.joyDevice.hats;
  info->buttons = s.joyDevice.buttons;
  info->haptic = s.joyDevice.haptic;
  return true;
}
void joyClose() { script().joyOpen = false; }
bool joyAttached() { return script().joyAttached && script().joyOpen; }
// On false *raw is left as it was. On true it gets the whole state, whatever counts the device
// declared.
bool joyRead(plJoyRaw* raw) {
  if (!joyAttached()) return false;
  *raw = script().joy;
  return true;
}
void* joyNative() { return nullptr; }
// Native keys are already scan codes here; anything outside 1..255 becomes 0, meaning no key.
int keyToScan(int nativeKey) { return (nativeKey > 0 && nativeKey <= 0xFF) ? nativeKey : 0; }

const plInputDriver kDriver = {
    "headless", init,     shutdown,    hasFocus, setRelativeMouse, warpMouse,
    joyOpen,    joyClose, joyAttached, joyRead,  joyNative,        keyToScan,
};

}  // namespace

const plInputDriver* plInputHeadlessDriver() { return &kDriver; }

// ---- the script ------------------------------------------------------------------------------

void plInScriptKey(int scan, bool down, char text) {
  plInFeedKey(scan, down);
  // Going through uint8_t keeps a character above 0x7F from turning negative: byte 0xE9 arrives as
  // 233.
  if (down && text) plInFeedText(static_cast<uint8_t>(text));
}

void plInScriptMouseMove(int dx, int dy) { plInFeedMouseMove(dx, dy); }

// One notch is 120 units, so 2 notches feed 240 and -1 feeds -120.
void plInScriptMouseWheel(int notches) { plInFeedMouseWheel(notches * 120); }

void plInScriptMouseButton(int button, bool down) { plInFeedMouseButton(button, down); }

void plInScriptFocus(bool focused) {
  // Stored before the feed, so a hasFocus call made during it already gets the new answer.
  script().focused = focused;
  plInFeedFocus(focused);
}

void plInScriptJoyAttach(const plJoyScriptDevice& device) {
  Script& s = script();
  s.joyAttached = true;
  s.joyDevice = device;
  // A newly attached device starts at rest, without the axes, hats or buttons of the one before.
  resetJoyState(s.joy);
  plInFeedJoyDevicesChanged();
}

void plInScriptJoyDetach() {
  Script& s = script();
  s.joyAttached = false;
  plInFeedJoyDevicesChanged();
}

void plInScriptJoyAxis(int axis, int raw) {
  // Out-of-range values are clamped, so 40000 becomes 32767; an unknown axis is ignored.
  if (axis >= 0 && axis < 8) script().joy.axes[axis] = static_cast<int16_t>(std::clamp(raw, -32768, 32767));
}

void plInScriptJoyHat(int hat, uint32_t value) {
  if (hat >= 0 && hat < 4) script().joy.hats[hat] = value;
}

void plInScriptJoyButton(int button, bool down) {
  if (button >= 0 && button < 128) script().joy.buttons[button] = down ? 1 : 0;
}

// Either pointer may be null; before the first warp both targets stay untouched.
bool plInScriptLastWarp(int* x, int* y) {
  const Script& s = script();
  if (!s.warped) return false;
  if (x) *x = s.warpX;
  if (y) *y = s.warpY;
  return true;
}
