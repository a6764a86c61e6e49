// The SDL2 input backend: keys, text, the mouse and the window focus arrive as SDL events
// through the core's raw event hook; the first attached joystick is read through SDL's
// joystick API, with its haptic support as the force-feedback flag.
#include <SDL2/SDL.h>

#include <cmath>

#include "core/plCoreDriver.h"
#include "input/plInputDriver.h"
#include "input/plInputScript.h"

namespace {

// SDL scan codes (USB usage numbers) to set-1 scan codes. Keys without a set-1 code are left
// out; media and power keys keep their codes above 0xDD, which the engine ignores.
struct ScanPair {
  SDL_Scancode sdl;
  uint8_t scan;
};
// Keys that set 1 marks with an E0 prefix have 0x80 added to the base code: keypad Enter is 0x1C +
// 0x80 = 0x9C, and Home is keypad 7's 0x47 + 0x80 = 0xC7. Two SDL keys may share a code, as both
// backslash keys do, so the table can be searched from SDL to set 1 but not reliably back.
const ScanPair kScanTable[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // no convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_MUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_SYSREQ, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7},
    {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// Searches from the top and gives 0 for a key without an entry. No entry holds 0, so onEvent can
// take it to mean no key.
int keyToScan(int nativeKey) {
  for (const ScanPair& p : kScanTable)
    if (p.sdl == nativeKey) return p.scan;
  return 0;
}

struct SdlInput {
  bool started = false;
  // Holds the flags of the subsystems that did start, so shutdown quits just those and joyOpen can
  // tell whether joysticks work.
  Uint32 subsystems = 0;
  SDL_Joystick* joy = nullptr;
  SDL_JoystickID joyId = -1;
  // Set by warpMouse and cleared by the next motion event; warpX and warpY are in window
  // coordinates, like the event's.
  bool warpPending = false;
  int warpX = 0, warpY = 0;
};

SdlInput& sdl() {
  static SdlInput s;
  return s;
}

// The first code point of a UTF-8 text when it fits one byte (Latin-1), else 0.
uint8_t firstLatin1(const char* text) {
  auto b = reinterpret_cast<const unsigned char*>(text);
  if (b[0] < 0x80) return b[0];
  // Two-byte form. The second byte is tested too, so a text cut off after its first byte gives 0
  // and the terminator is not taken for data.
  if ((b[0] & 0xE0) == 0xC0 && (b[1] & 0xC0) == 0x80) {
    // For é the bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9, which fits. Code points from 0x100 up
    // do not fit a byte and give 0.
    unsigned cp = ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
    return cp < 0x100 ? static_cast<uint8_t>(cp) : 0;
  }
  return 0;
}

// SDL numbers the middle button before the right one, while the index here puts right at 1 and
// middle at 2, so subtracting one would swap them. Buttons past the first extra one give -1.
int mouseButtonIndex(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
  }
}

// The pointer's place in the window, mapped onto the presented frame; in relative mode the
// place means nothing and the game moves by the motion alone. While an input script plays,
// its moves place the pointer: the real one, wherever it rests on the display, would undo them.
void feedPosition(int wx, int wy) {
  int fx = 0, fy = 0;
  // When there is no usable place, the old position is forgotten rather than left to look current.
  if (SDL_GetRelativeMouseMode() || plInScriptPlaying() || !plCoreClientToFrame(wx, wy, &fx, &fy)) {
    plInForgetMousePosition();
    return;
  }
  plInFeedMousePosition(fx, fy);
}

// Receives each raw SDL event from the core's hook, which init sets, and translates it into the
// matching feed call. Joystick axes, hats and buttons do not come this way: joyRead polls them,
// and only arrivals and removals are passed on here.
void onEvent(const void* raw, void*) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  SdlInput& s = sdl();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // The device delivers presses and releases only, never the system's auto-repeat.
      if (e.key.repeat) return;
      // The scancode names the key's physical place, so the result does not depend on the keyboard
      // layout; characters come separately through SDL_TEXTINPUT.
      if (int scan = keyToScan(e.key.keysym.scancode)) {
        plInFeedKey(scan, e.type == SDL_KEYDOWN);
        // With Alt held the key is also one of the window's system keys (Alt+F4 closes it).
        if (e.key.keysym.mod & KMOD_ALT)
          if (plWindow w = plCoreFirstWindow())
            plMsgPost(w, e.type == SDL_KEYDOWN ? PL_MSG_SYSKEYDOWN : PL_MSG_SYSKEYUP, scan);
      }
      return;
    case SDL_TEXTINPUT: plInFeedText(firstLatin1(e.text.text)); return;
    case SDL_MOUSEMOTION:
      // A warp makes SDL send a motion event of its own, which would turn the game by the jump.
      // After a warp to 400,300 the next motion is dropped if it reports 400,300. The flag is
      // cleared even when the place differs, so a later real move to that spot is not swallowed.
      if (s.warpPending) {
        s.warpPending = false;
        if (e.motion.x == s.warpX && e.motion.y == s.warpY) return;  // our own warp, not a move
      }
      // The motion is fed in window units as SDL reports it; only the position is mapped onto the
      // frame.
      plInFeedMouseMove(e.motion.xrel, e.motion.yrel);
      feedPosition(e.motion.x, e.motion.y);
      return;
    case SDL_MOUSEWHEEL: {
      float notches = e.wheel.preciseY;
      // A flipped wheel reports reversed values, as with natural scrolling; negating them restores
      // the usual direction.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // Fine-grained wheels send parts of a notch: 0.25 becomes 30 units. Rounding instead of
      // truncating treats both directions alike.
      plInFeedMouseWheel(static_cast<int>(std::lround(notches * 120.0f)));
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // The position goes in before the button, so the click is taken at the place it happened.
      feedPosition(e.button.x, e.button.y);
      plInFeedMouseButton(mouseButtonIndex(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) plInFeedFocus(false);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) plInFeedFocus(true);
      return;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED: plInFeedJoyDevicesChanged(); return;
    default: return;
  }
}

// A joystick or haptic failure does not fail the backend, since keys and mouse work without them.
// SDL counts subsystem starts, so the early return on a second call keeps them matched with the
// single quit in shutdown.
bool init() {
  SdlInput& s = sdl();
  if (s.started) return true;
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0)
    s.subsystems |= SDL_INIT_JOYSTICK;
  else
    std::fprintf(stderr, "SDL joystick: %s\n", SDL_GetError());
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) s.subsystems |= SDL_INIT_HAPTIC;
  // SDL sends SDL_TEXTINPUT events only while text input is on.
  SDL_StartTextInput();
  SDL_ShowCursor(SDL_DISABLE);  // the game draws its own
  plCoreSetRawEventHook(onEvent, nullptr);
  s.started = true;
  return true;
}

// Also called with no joystick open, by joyOpen and shutdown; it then merely resets the fields.
void joyClose() {
  SdlInput& s = sdl();
  if (s.joy) SDL_JoystickClose(s.joy);
  s.joy = nullptr;
  s.joyId = -1;
}

// The hook goes first so that no event arrives during the teardown, and the joystick is closed
// while its subsystem still runs. The final reset clears started, which lets init run again.
void shutdown() {
  SdlInput& s = sdl();
  if (!s.started) return;
  plCoreSetRawEventHook(nullptr, nullptr);
  joyClose();
  SDL_SetRelativeMouseMode(SDL_FALSE);
  if (s.subsystems) SDL_QuitSubSystem(s.subsystems);
  s = SdlInput{};
}

// SDL gives a window only if one of this process has the keyboard, so any of its windows counts as
// focus.
bool hasFocus() { return SDL_GetKeyboardFocus() != nullptr; }

void setRelativeMouse(bool on) {
  if (on) plInForgetMousePosition();
  // Out of relative mode the game draws its own cursor where the pointer is.
  if (!on) SDL_ShowCursor(SDL_DISABLE);
  // A failure is reported only when turning the mode on.
  if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0 && on)
    std::fprintf(stderr, "SDL relative mouse mode: %s\n", SDL_GetError());
}

void warpMouse(plWindow window, int x, int y) {
  auto* native = static_cast<SDL_Window*>(window ? plWindowNative(window) : nullptr);
  // Without a native window the one under the pointer is used; if there is none, the warp is
  // dropped.
  if (!native) native = SDL_GetMouseFocus();
  if (!native) return;
  SdlInput& s = sdl();
  // The game names a place on its frame; the window may show the frame scaled.
  int cx = x, cy = y;
  plCoreFrameToClient(x, y, &cx, &cy);
  // Recorded before the warp, and in converted coordinates, because onEvent compares them with
  // what the motion event reports.
  s.warpPending = true;
  s.warpX = cx;
  s.warpY = cy;
  SDL_WarpMouseInWindow(native, cx, cy);
}

bool joyOpen(plJoyDeviceInfo* info) {
  SdlInput& s = sdl();
  if (!(s.subsystems & SDL_INIT_JOYSTICK)) return false;
  // Closes the joystick from an earlier open, whose handle would otherwise be lost when s.joy is
  // overwritten.
  joyClose();
  // Takes the first device that opens; one that fails to open is passed over and the next index is
  // tried.
  for (int i = 0; i < SDL_NumJoysticks() && !s.joy; ++i) s.joy = SDL_JoystickOpen(i);
  if (!s.joy) return false;
  s.joyId = SDL_JoystickInstanceID(s.joy);
  info->axes = SDL_JoystickNumAxes(s.joy);
  info->hats = SDL_JoystickNumHats(s.joy);
  info->buttons = SDL_JoystickNumButtons(s.joy);
  // SDL_JoystickIsHaptic returns -1 on error, which would count as true without the comparison
  // with 1.
  info->haptic = (s.subsystems & SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(s.joy) == 1;
  return true;
}

// An unplugged joystick keeps its handle until joyClose, so a non-null pointer alone does not
// prove it is still there.
bool joyAttached() { return sdl().joy && SDL_JoystickGetAttached(sdl().joy); }

// Directions are hundredths of a degree clockwise from up, so right-down is 135 degrees, 13500.
// Centred, or any combination not listed, gives 0xFFFF.
uint32_t hatToPov(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFF;
  }
}

bool joyRead(plJoyRaw* raw) {
  if (!joyAttached()) return false;
  SDL_Joystick* j = sdl().joy;
  *raw = plJoyRaw{};
  // The raw state has room for 8 axes, 4 hats and 128 buttons; a device with more has the rest
  // ignored.
  int axes = SDL_min(SDL_JoystickNumAxes(j), 8);
  for (int i = 0; i < axes; ++i) raw->axes[i] = SDL_JoystickGetAxis(j, i);
  int hats = SDL_min(SDL_JoystickNumHats(j), 4);
  // The loop covers all four hats, since one the device lacks must read as centred and a 0 would
  // mean up.
  for (int i = 0; i < 4; ++i) raw->hats[i] = i < hats ? hatToPov(SDL_JoystickGetHat(j, i)) : 0xFFFF;
  int buttons = SDL_min(SDL_JoystickNumButtons(j), 128);
  for (int i = 0; i < buttons; ++i) raw->buttons[i] = SDL_JoystickGetButton(j, i);
  return true;
}

// Null while no joystick is open. The handle still belongs to this backend, and joyClose ends its
// life.
void* joyNative() { return sdl().joy; }

const plInputDriver kDriver = {
    "sdl",   init,     shutdown,    hasFocus, setRelativeMouse, warpMouse,
    joyOpen, joyClose, joyAttached, joyRead,  joyNative,        keyToScan,
};

}  // namespace

const plInputDriver* plInputSdlDriver() { return &kDriver; }
