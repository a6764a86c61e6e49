// plInput: keyboard, mouse and joystick devices for the engine's input module, in the shape of
// the device layer it was written for: a buffered keyboard of scan-code events, a mouse read
// as an immediate state of relative movement and buttons, and one joystick read as a
// 272-byte state with six axes, two sliders, four hats and 128 buttons.
//
// Keys are numbered as DirectInput set-1 scan codes (0x01 Escape .. 0xDD Apps, extended keys
// such as the right Ctrl 0x9D or the arrows 0xC8.. included); only the SDL backend knows
// SDL's own codes. Results are the device layer's result codes (0 success, the PL_IN_ERR_*
// values otherwise), so the engine can name them in its reports.
//
// Two backends, chosen with the core's: "headless" (always built; plays scripted events, so
// tests drive input exactly) and "sdl" (keyboard, mouse and text input from the SDL events
// the core hands over, the first attached joystick, haptic support as the force-feedback
// flag). Everything runs on the main thread.
#pragma once

#include <cstdint>

#include "core/plCore.h"

// ---------------------------------------------------------------------------------------
// Results and flags
// ---------------------------------------------------------------------------------------

enum : int32_t {
  PL_IN_OK = 0,
  PL_IN_ERR_OLDVERSION = static_cast<int32_t>(0x8007047E),
  PL_IN_ERR_BETAVERSION = static_cast<int32_t>(0x80070481),
  PL_IN_ERR_BADDRIVERVER = static_cast<int32_t>(0x80070077),
  PL_IN_ERR_DEVICENOTREG = static_cast<int32_t>(0x80040154),
  PL_IN_ERR_NOTFOUND = static_cast<int32_t>(0x80070002),  // also "object not found"
  PL_IN_ERR_INVALIDPARAM = static_cast<int32_t>(0x80070057),
  PL_IN_ERR_NOINTERFACE = static_cast<int32_t>(0x80004002),
  PL_IN_ERR_GENERIC = static_cast<int32_t>(0x80004005),
  PL_IN_ERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000E),
  PL_IN_ERR_UNSUPPORTED = static_cast<int32_t>(0x80004001),
  PL_IN_ERR_NOTINITIALIZED = static_cast<int32_t>(0x80070015),
  PL_IN_ERR_ALREADYINITIALIZED = static_cast<int32_t>(0x800704DF),
  PL_IN_ERR_NOAGGREGATION = static_cast<int32_t>(0x80040110),
  PL_IN_ERR_OTHERAPPHASPRIO = static_cast<int32_t>(0x80070005),  // also "read only"
  PL_IN_ERR_INPUTLOST = static_cast<int32_t>(0x8007001E),
  PL_IN_ERR_ACQUIRED = static_cast<int32_t>(0x800700AA),
  PL_IN_ERR_NOTACQUIRED = static_cast<int32_t>(0x8007000C),
};

// Cooperative levels (combined): exclusive or not, foreground (lost when the window loses the
// focus) or background. An exclusive mouse is held in relative mode while it is acquired.
enum : int {
  PL_IN_EXCLUSIVE = 1,
  PL_IN_NONEXCLUSIVE = 2,
  PL_IN_FOREGROUND = 4,
  PL_IN_BACKGROUND = 8,
};

// ---------------------------------------------------------------------------------------
// Backend
// ---------------------------------------------------------------------------------------

// Starts the input backend matching the core's (starting the core when needed); later calls
// do nothing. False when no backend could start.
bool plInInit();
// Releases every device and stops the backend; scripted state is cleared.
void plInShutdown();
// "headless" or "sdl"; "none" before plInInit.
const char* plInBackendName();

// ---------------------------------------------------------------------------------------
// Keyboard: a buffered device of scan-code events
// ---------------------------------------------------------------------------------------

struct plKeyEvent {
  uint8_t scan = 0;       // scan code
  uint8_t data = 0;       // 0x80 when the key went down
  uint8_t text = 0;       // the character the system's text input gave for this press, 0 none
  uint32_t time = 0;      // milliseconds (plTimeTickCount)
  uint32_t sequence = 0;  // increases by one per event
};

// Creates the keyboard with room for bufferSize events between reads; PL_IN_OK.
int plInKbdCreate(int bufferSize);
void plInKbdRelease();
bool plInKbdExists();
// Events are buffered only while the keyboard is acquired (background: always).
int plInKbdAcquire();
int plInKbdUnacquire();
// Takes up to *count events, oldest first, into out (out may be null to discard them);
// *count becomes the number taken. PL_IN_ERR_NOTACQUIRED when the keyboard is not acquired.
int plInKbdGetData(plKeyEvent* out, int* count);
// The character of a scan code on a US layout with the modifiers of a key index (0x100 Alt,
// 0x200 Ctrl, 0x400 Shift); 0 when the key gives none.
int plInKbdTranslate(int scan, int modifiers);

// ---------------------------------------------------------------------------------------
// Mouse: immediate state
// ---------------------------------------------------------------------------------------

struct plMouseData {
  int32_t dx = 0, dy = 0;   // movement since the last read, in mickeys (pixels)
  int32_t dz = 0;           // wheel movement since the last read, 120 per notch
  uint8_t buttons[4] = {};  // 0x80 when down: left, right, middle, fourth
  // Where the desktop's pointer is on the presented frame (frame pixels), when the backend
  // knows it: a pointer shown by the desktop in a window or full screen. Not while the mouse
  // is held in relative mode, nor on the headless backend, which moves by mickeys only.
  bool absolute = false;
  int32_t x = 0, y = 0;
};

// Creates the mouse with a cooperative level (PL_IN_* flags).
int plInMouseCreate(int cooperation);
void plInMouseRelease();
bool plInMouseExists();
// Foreground: PL_IN_ERR_OTHERAPPHASPRIO while the window lacks the focus.
int plInMouseAcquire();
int plInMouseUnacquire();
// The movement since the last read and the buttons (a press released before the read still
// reads as down once). PL_IN_ERR_INPUTLOST once after the focus took the mouse away, then
// PL_IN_ERR_NOTACQUIRED until it is acquired again.
int plInMouseGetState(plMouseData* out);
// Moves the system cursor to client coordinates of the window (not while relative).
void plInMouseWarp(plWindow window, int x, int y);
// True while the mouse is held in relative mode (exclusive, acquired and steering).
bool plInMouseIsCaptured();
// Steering (the default): an exclusive mouse is held in relative mode and moves by its motion
// alone. Off: the desktop's pointer stays free, its place on the frame is read (plMouseData's
// absolute place) and the game draws its own cursor there; for screens that take the mouse.
void plInMouseSetSteering(bool on);
// Whether the mouse steers (the last plInMouseSetSteering; true at the start).
bool plInMouseGetSteering();

// ---------------------------------------------------------------------------------------
// Joystick: the first attached one
// ---------------------------------------------------------------------------------------

// The joystick state record, 272 bytes laid out as the device layer's.
struct plJoyState {
  int32_t lX, lY, lZ;       // axes
  int32_t lRx, lRy, lRz;    // rotations
  int32_t rglSlider[2];     // sliders
  uint32_t rgdwPOV[4];      // hats: hundredths of degrees clockwise from up, 0xFFFF centred
  uint8_t rgbButtons[128];  // 0x80 when down
  int32_t lVX, lVY, lVZ, lVRx, lVRy, lVRz, rglVSlider[2];
  int32_t lAX, lAY, lAZ, lARx, lARy, lARz, rglASlider[2];
  int32_t lFX, lFY, lFZ, lFRx, lFRy, lFRz, rglFSlider[2];
};
static_assert(sizeof(plJoyState) == 272);

// Axis offsets in plJoyState.
enum : int {
  PL_JOY_X = 0,
  PL_JOY_Y = 4,
  PL_JOY_Z = 8,
  PL_JOY_RX = 12,
  PL_JOY_RY = 16,
  PL_JOY_RZ = 20,
  PL_JOY_SLIDER0 = 24,
  PL_JOY_SLIDER1 = 28
};
// Capability flag of a joystick with force feedback.
enum : uint32_t { PL_JOY_FORCEFEEDBACK = 0x100 };

// Opens the first attached joystick; PL_IN_ERR_NOTFOUND when none is attached.
int plInJoyCreate();
void plInJoyRelease();
bool plInJoyExists();
// True while the opened joystick is still plugged in.
bool plInJoyAttached();
// Capability flags (PL_JOY_FORCEFEEDBACK).
uint32_t plInJoyCaps();
int plInJoySetCooperation(int cooperation);
// The name of the axis at a state offset; PL_IN_ERR_NOTFOUND when the joystick has none.
int plInJoyGetAxisName(int offset, char* out, int size);
// The range the axis reports (default 0..65535); min < max.
int plInJoySetRange(int offset, int min, int max);
int plInJoyGetRange(int offset, int* min, int* max);
// The dead zone around the centre, 0..10000 of the half range (values inside read as the
// centre, the rest is stretched to reach the ends).
int plInJoySetDeadZone(int offset, int deadZone);
int plInJoyAcquire();
int plInJoyUnacquire();
// The current state; PL_IN_ERR_INPUTLOST when the joystick was unplugged or the focus took it.
int plInJoyPoll(plJoyState* out);
// The backend's own joystick object (SDL_Joystick* on sdl; null headless or without one),
// for the force-feedback layer.
void* plInJoyNative();
// Counts joystick arrivals and removals, so the engine notices hot-plugging.
uint32_t plInJoyDeviceEpoch();

// Maps a raw device value (-32768..32767) into min..max with the dead zone applied.
int plInJoyScaleAxis(int raw, int min, int max, int deadZone);

// ---------------------------------------------------------------------------------------
// Headless script (tests): events arrive exactly as scripted
// ---------------------------------------------------------------------------------------

// A key going down or up; text is the character the text input pairs with a press (0 none).
void plInScriptKey(int scan, bool down, char text = 0);
void plInScriptMouseMove(int dx, int dy);
// Wheel movement in notches (120 units each).
void plInScriptMouseWheel(int notches);
// Button 0 left, 1 right, 2 middle, 3 fourth.
void plInScriptMouseButton(int button, bool down);
// Window focus (foreground devices are lost without it). Focused at start.
void plInScriptFocus(bool focused);
struct plJoyScriptDevice {
  int axes = 2;         // 0..8: X, Y, Z, X rotation, Y rotation, Z rotation, two sliders
  int hats = 0;         // 0..4
  int buttons = 4;      // 0..128
  bool haptic = false;  // force feedback
};
void plInScriptJoyAttach(const plJoyScriptDevice& device);
void plInScriptJoyDetach();
// A raw axis value (-32768..32767) of axis 0..7.
void plInScriptJoyAxis(int axis, int raw);
// A hat 0..3 in hundredths of degrees, or 0xFFFF centred.
void plInScriptJoyHat(int hat, uint32_t value);
void plInScriptJoyButton(int button, bool down);
// The last cursor warp (client coordinates); false when none happened.
bool plInScriptLastWarp(int* x, int* y);
