// The record of functions an input backend fills in, and the entry points through which a
// backend hands its events to the devices. Private to platform/.
#pragma once

#include "input/plInput.h"

struct plJoyDeviceInfo {
  int axes = 0;     // 0..8 in the order X, Y, Z, X rotation, Y rotation, Z rotation, two sliders
  int hats = 0;     // 0..4
  int buttons = 0;  // 0..128
  bool haptic = false;
};

struct plJoyRaw {
  int16_t axes[8] = {};       // the device's own values, -32768..32767
  uint32_t hats[4] = {};      // hundredths of degrees, 0xFFFF centred
  uint8_t buttons[128] = {};  // nonzero when down
};

struct plInputDriver {
  const char* name;
  bool (*init)();
  void (*shutdown)();
  // True while the program's window has the input focus.
  bool (*hasFocus)();
  // Holds the mouse in relative mode (the cursor hidden and kept in the window) or frees it.
  void (*setRelativeMouse)(bool on);
  void (*warpMouse)(plWindow window, int x, int y);
  // Opens the first attached joystick; false when none is.
  bool (*joyOpen)(plJoyDeviceInfo* info);
  void (*joyClose)();
  bool (*joyAttached)();
  // The current raw state; false when the joystick is gone.
  bool (*joyRead)(plJoyRaw* raw);
  void* (*joyNative)();
  // The scan code of one of the backend's own key codes, 0 when it has none.
  int (*keyToScan)(int nativeKey);
};

const plInputDriver* plInputHeadlessDriver();
const plInputDriver* plInputSdlDriver();  // null when SDL2 is not built in

// Events from the backend, in the order they happened.
void plInFeedKey(int scan, bool down);
// The character the system's text input produced for the key press just fed.
void plInFeedText(uint8_t ch);
void plInFeedMouseMove(int dx, int dy);
// The pointer's place on the presented frame (frame pixels); Forget: the place is not known
// (relative mode).
void plInFeedMousePosition(int x, int y);
void plInForgetMousePosition();
void plInFeedMouseWheel(int dz);
void plInFeedMouseButton(int button, bool down);
void plInFeedFocus(bool focused);
void plInFeedJoyDevicesChanged();
