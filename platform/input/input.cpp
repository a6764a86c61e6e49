// The devices shared by both input backends: the keyboard's event buffer, the mouse's
// accumulated movement and buttons, the joystick's ranges and dead zones, acquisition and
// the loss of foreground devices with the focus. The backends only feed events in.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "input/plInputDriver.h"
#include "input/plInputScript.h"

namespace {

// Events kept between two reads at most; a game that stops reading for this long loses the
// newest ones rather than growing without bound.
constexpr size_t kKeyQueueLimit = 4096;

// Events are taken only while exists and acquired are both set. The keyboard has no cooperation
// level, so plInFeedFocus leaves it acquired when the focus goes.
struct Keyboard {
  bool exists = false;
  bool acquired = false;
  std::deque<plKeyEvent> queue;
  // Number of the newest queued event. It goes on counting across plInKbdUnacquire and starts
  // again from zero when the keyboard is created or released.
  uint32_t sequence = 0;
};

// Movement and wheel add up between reads and are zeroed by plInMouseGetState, while the position
// and the held buttons persist from read to read.
struct Mouse {
  bool exists = false;
  bool acquired = false;
  // Set when the focus takes the device away, and cleared by the read that reports it or by the
  // next acquisition.
  bool lost = false;
  int cooperation = 0;
  int dx = 0, dy = 0, dz = 0;
  // Whether x and y hold a pointer position; plInForgetMousePosition withdraws it without clearing
  // them.
  bool absolute = false;
  int x = 0, y = 0;
  bool down[4] = {};
  bool latched[4] = {};  // pressed since the last read
};

// The range the caller wants readings scaled to, and the dead zone in ten-thousandths of the
// travel from the centre to either end.
struct JoyAxis {
  bool present = false;
  int min = 0, max = 65535;
  int deadZone = 0;
};

// exists is set only after the driver has opened the device, so an existing joystick implies a
// driver. The joystick functions that use the driver without checking it rely on this.
struct Joystick {
  bool exists = false;
  bool acquired = false;
  bool lost = false;
  int cooperation = PL_IN_EXCLUSIVE | PL_IN_BACKGROUND;
  plJoyDeviceInfo info;
  JoyAxis axes[8];
};

struct InputState {
  const plInputDriver* driver = nullptr;
  Keyboard kbd;
  Mouse mouse;
  Joystick joy;
  // What the driver was last told. It is true only while wantCapture and steering both are.
  bool captured = false;
  bool wantCapture = false;  // exclusive and acquired
  bool steering = true;      // the game steers by the mouse's motion (else it follows the pointer)
  uint32_t joyEpoch = 0;
};

InputState& in() {
  static InputState s;
  return s;
}

// The windowed backend is preferred unless the core runs headless. A null SDL driver also leads to
// the headless one, so null comes back only when the core cannot start.
const plInputDriver* chooseDriver() {
  if (!plCoreInit()) return nullptr;
  if (!plCoreIsHeadless()) {
    if (const plInputDriver* sdl = plInputSdlDriver()) return sdl;
  }
  return plInputHeadlessDriver();
}

// Keeps the wish apart from the result, so that plInMouseSetSteering can apply it again later. The
// driver hears only of real changes: repeated calls with the same outcome stop at the comparison.
void setCaptured(bool want) {
  InputState& s = in();
  s.wantCapture = want;
  const bool on = want && s.steering;
  if (s.captured == on) return;
  s.captured = on;
  if (s.driver) s.driver->setRelativeMouse(on);
}

bool hasFocus() { return in().driver && in().driver->hasFocus(); }

// The axis slot of a state offset: 0..5 the axes, 6 and 7 the sliders; -1 for others.
int axisSlot(int offset) {
  // Each axis takes four bytes of the state, so offset 20 is slot 5, while 22 falls inside an axis
  // and gives -1.
  if (offset < 0 || offset > PL_JOY_SLIDER1 || offset % 4 != 0) return -1;
  return offset / 4;
}

}  // namespace

// ---- backend -----------------------------------------------------------------------------

bool plInInit() {
  InputState& s = in();
  if (s.driver) return true;
  const plInputDriver* d = chooseDriver();
  if (!d) return false;
  if (!d->init()) {
    if (d == plInputHeadlessDriver()) return false;
    std::fprintf(stderr, "%s input backend failed to start; falling back to headless\n", d->name);
    d = plInputHeadlessDriver();
    if (!d->init()) return false;
  }
  // Stored only once init has succeeded, so a non-null driver means a started one, and a failed
  // start can be tried again.
  s.driver = d;
  // A run driven by a script (KORV3_INPUT_SCRIPT) starts playing it with the first backend's
  // start; a later restart of the backend does not start it again.
  static bool scriptChecked = false;
  if (!scriptChecked && d == plInputHeadlessDriver()) {
    scriptChecked = true;
    plInScriptStartFromEnvironment();
  }
  return true;
}

// The devices go first because releasing them may still call the driver, to close the joystick or
// end relative mouse mode. The reset then restores every default, including steering on and a
// device epoch of zero.
void plInShutdown() {
  InputState& s = in();
  plInJoyRelease();
  plInMouseRelease();
  plInKbdRelease();
  if (s.driver) s.driver->shutdown();
  s = InputState{};
}

const char* plInBackendName() { return in().driver ? in().driver->name : "none"; }

// ---- keyboard ------------------------------------------------------------------------------

int plInKbdCreate(int bufferSize) {
  if (!in().driver) return PL_IN_ERR_NOTINITIALIZED;
  if (bufferSize <= 0) return PL_IN_ERR_INVALIDPARAM;
  Keyboard& k = in().kbd;
  // Creating it again drops queued events and the acquisition, so the caller must acquire it anew.
  k = Keyboard{};
  k.exists = true;
  return PL_IN_OK;
}

void plInKbdRelease() { in().kbd = Keyboard{}; }

bool plInKbdExists() { return in().kbd.exists; }

int plInKbdAcquire() {
  Keyboard& k = in().kbd;
  if (!k.exists) return PL_IN_ERR_NOTINITIALIZED;
  k.acquired = true;
  return PL_IN_OK;
}

int plInKbdUnacquire() {
  Keyboard& k = in().kbd;
  if (!k.exists) return PL_IN_ERR_NOTINITIALIZED;
  k.acquired = false;
  // Events from before this point must not turn up after the next acquisition.
  k.queue.clear();
  return PL_IN_OK;
}

// On entry *count is the most events wanted, on return the number removed. With five queued and
// *count 3, the oldest three are taken and two stay for the next call. A null out discards them
// instead of copying. Every failure past the null check leaves *count at zero.
int plInKbdGetData(plKeyEvent* out, int* count) {
  Keyboard& k = in().kbd;
  if (!count) return PL_IN_ERR_INVALIDPARAM;
  int want = *count;
  *count = 0;
  if (!k.exists) return PL_IN_ERR_NOTINITIALIZED;
  if (!k.acquired) return PL_IN_ERR_NOTACQUIRED;
  int n = 0;
  while (n < want && !k.queue.empty()) {
    if (out) out[n] = k.queue.front();
    k.queue.pop_front();
    ++n;
  }
  *count = n;
  return PL_IN_OK;
}

void plInFeedKey(int scan, bool down) {
  Keyboard& k = in().kbd;
  if (!k.exists || !k.acquired || scan <= 0 || scan > 0xFF) return;
  // A full queue refuses the new event before the sequence advances, so the numbers of queued
  // events have no gap where one was dropped.
  if (k.queue.size() >= kKeyQueueLimit) return;
  plKeyEvent e;
  e.scan = static_cast<uint8_t>(scan);
  e.data = down ? 0x80 : 0;
  e.time = plTimeTickCount();
  e.sequence = ++k.sequence;
  k.queue.push_back(e);
}

// Adds a character to the newest queued event, provided that is a press without one. A backend
// must therefore feed the text after its key press and before another key event; if the press has
// already been read, the character is dropped.
void plInFeedText(uint8_t ch) {
  Keyboard& k = in().kbd;
  if (k.queue.empty() || ch == 0) return;
  plKeyEvent& last = k.queue.back();
  if ((last.data & 0x80) && last.text == 0) last.text = ch;
}

// US layout: the unshifted and shifted character of each scan code.
int plInKbdTranslate(int scan, int modifiers) {
  struct Row {
    uint8_t scan;
    char plain, shifted;
  };
  static const Row kRows[] = {
      {0x01, 27, 27},   {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'},  {0x06, '5', '%'},
      {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'},  {0x0A, '9', '('}, {0x0B, '0', ')'},  {0x0C, '-', '_'},
      {0x0D, '=', '+'}, {0x0E, 8, 8},     {0x0F, 9, 9},      {0x10, 'q', 'Q'}, {0x11, 'w', 'W'},  {0x12, 'e', 'E'},
      {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'},  {0x16, 'u', 'U'}, {0x17, 'i', 'I'},  {0x18, 'o', 'O'},
      {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'},  {0x1C, 13, 13},   {0x1E, 'a', 'A'},  {0x1F, 's', 'S'},
      {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},  {0x23, 'h', 'H'}, {0x24, 'j', 'J'},  {0x25, 'k', 'K'},
      {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'},
      {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},  {0x30, 'b', 'B'}, {0x31, 'n', 'N'},  {0x32, 'm', 'M'},
      {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},  {0x37, '*', '*'}, {0x39, ' ', ' '},  {0x4A, '-', '-'},
      {0x4E, '+', '+'}, {0x9C, 13, 13},   {0xB5, '/', '/'},
  };
  const Row* row = nullptr;
  for (const Row& r : kRows)
    if (r.scan == scan) row = &r;
  // Zero means no character, both for a scan code missing from the table and for a Ctrl
  // combination without one.
  if (!row) return 0;
  // The shift bit picks the column before Ctrl is looked at. Scan 0x1E with Ctrl gives 'a' and so
  // 1; with Shift as well it gives 'A', which the second range also turns into 1.
  char c = (modifiers & 0x400) ? row->shifted : row->plain;
  if (modifiers & 0x200) {
    // Control characters, as the system's translation gives them with Ctrl held.
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    switch (c) {
      case '[': return 27;
      case '\\': return 28;
      case ']': return 29;
      case 13: return 10;
      case 8: return 127;
      case 27: return 27;
      case ' ': return ' ';
      default: return 0;
    }
  }
  return static_cast<unsigned char>(c);
}

// ---- mouse ------------------------------------------------------------------------------------

int plInMouseCreate(int cooperation) {
  if (!in().driver) return PL_IN_ERR_NOTINITIALIZED;
  bool exclusive = cooperation & PL_IN_EXCLUSIVE, nonExclusive = cooperation & PL_IN_NONEXCLUSIVE;
  bool foreground = cooperation & PL_IN_FOREGROUND, background = cooperation & PL_IN_BACKGROUND;
  // Exactly one flag of each pair is required: equality catches both given as well as neither.
  if (exclusive == nonExclusive || foreground == background) return PL_IN_ERR_INVALIDPARAM;
  // Releasing the earlier mouse first also ends its capture, which overwriting the record alone
  // would leave in force.
  plInMouseRelease();
  Mouse& m = in().mouse;
  m.exists = true;
  m.cooperation = cooperation;
  return PL_IN_OK;
}

void plInMouseRelease() {
  plInMouseUnacquire();
  in().mouse = Mouse{};
}

bool plInMouseExists() { return in().mouse.exists; }

int plInMouseAcquire() {
  Mouse& m = in().mouse;
  if (!m.exists) return PL_IN_ERR_NOTINITIALIZED;
  if ((m.cooperation & PL_IN_FOREGROUND) && !hasFocus()) return PL_IN_ERR_OTHERAPPHASPRIO;
  // Acquiring again while already acquired keeps the movement and clicks gathered so far; only a
  // fresh acquisition starts from nothing.
  if (!m.acquired) {
    m.acquired = true;
    m.lost = false;
    m.dx = m.dy = m.dz = 0;
    std::fill(std::begin(m.latched), std::end(m.latched), false);
  }
  // Done even when already acquired: losing the focus ends the capture of a background mouse
  // without unacquiring it, and this call brings it back.
  setCaptured(m.cooperation & PL_IN_EXCLUSIVE);
  return PL_IN_OK;
}

int plInMouseUnacquire() {
  Mouse& m = in().mouse;
  if (!m.exists) return PL_IN_ERR_NOTINITIALIZED;
  m.acquired = false;
  setCaptured(false);
  return PL_IN_OK;
}

int plInMouseGetState(plMouseData* out) {
  Mouse& m = in().mouse;
  if (!m.exists) return PL_IN_ERR_NOTINITIALIZED;
  // Tested before acquired, since a lost device is also unacquired. The loss is reported once;
  // later reads say "not acquired" until the caller acquires it again.
  if (m.lost) {
    m.lost = false;
    return PL_IN_ERR_INPUTLOST;
  }
  if (!m.acquired) return PL_IN_ERR_NOTACQUIRED;
  // Checked before anything is consumed, so a null out costs no movement or clicks.
  if (!out) return PL_IN_ERR_INVALIDPARAM;
  out->dx = m.dx;
  out->dy = m.dy;
  out->dz = m.dz;
  out->absolute = m.absolute;
  out->x = m.x;
  out->y = m.y;
  // A button pressed and released between two reads is no longer down but still latched, so it
  // reads as pressed once and as up the next time.
  for (int i = 0; i < 4; ++i) out->buttons[i] = (m.down[i] || m.latched[i]) ? 0x80 : 0;
  m.dx = m.dy = m.dz = 0;
  std::fill(std::begin(m.latched), std::end(m.latched), false);
  return PL_IN_OK;
}

void plInMouseWarp(plWindow window, int x, int y) {
  // The pointer is not moved while captured, as the driver is then in relative mode.
  if (in().driver && !in().captured) in().driver->warpMouse(window, x, y);
}

bool plInMouseIsCaptured() { return in().captured; }

void plInMouseSetSteering(bool on) {
  InputState& s = in();
  s.steering = on;
  // Applies the remembered wish again. For an exclusive, acquired mouse, turning steering off
  // frees the pointer, and turning it on captures it again without a new acquisition.
  setCaptured(s.wantCapture);
}

bool plInMouseGetSteering() { return in().steering; }

namespace {
// Adds without overflowing: a flood of movement saturates.
int addSaturated(int a, int b) {
  // The sum is made in 64 bits and then clamped, so INT32_MAX plus 5 stays INT32_MAX instead of
  // overflowing.
  long long s = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(s, INT32_MIN, INT32_MAX));
}
}  // namespace

void plInFeedMouseMove(int dx, int dy) {
  Mouse& m = in().mouse;
  if (!m.acquired) return;
  m.dx = addSaturated(m.dx, dx);
  m.dy = addSaturated(m.dy, dy);
}

// Unlike movement, the position is recorded whether or not the mouse is acquired, so the first
// read after an acquisition already has it.
void plInFeedMousePosition(int x, int y) {
  Mouse& m = in().mouse;
  m.absolute = true;
  m.x = x;
  m.y = y;
}

void plInForgetMousePosition() { in().mouse.absolute = false; }

void plInFeedMouseWheel(int dz) {
  Mouse& m = in().mouse;
  if (m.acquired) m.dz = addSaturated(m.dz, dz);
}

void plInFeedMouseButton(int button, bool down) {
  Mouse& m = in().mouse;
  if (button < 0 || button > 3) return;
  // Held buttons are followed even while unacquired, so one held during the acquisition reads as
  // down. Only presses made while acquired are latched.
  m.down[button] = down;
  if (down && m.acquired) m.latched[button] = true;
}

void plInFeedFocus(bool focused) {
  InputState& s = in();
  // Regaining the focus restores nothing: the caller must acquire the devices again.
  if (focused) return;
  // Foreground devices are taken away with the focus; the next read reports the loss.
  if (s.mouse.acquired && (s.mouse.cooperation & PL_IN_FOREGROUND)) {
    s.mouse.acquired = false;
    s.mouse.lost = true;
  }
  if (s.joy.acquired && (s.joy.cooperation & PL_IN_FOREGROUND)) {
    s.joy.acquired = false;
    s.joy.lost = true;
  }
  // The release of a held button may go to another window, which would leave it down here for
  // good.
  std::fill(std::begin(s.mouse.down), std::end(s.mouse.down), false);
  setCaptured(false);
}

// ---- joystick -------------------------------------------------------------------------------

int plInJoyCreate() {
  InputState& s = in();
  if (!s.driver) return PL_IN_ERR_NOTINITIALIZED;
  // Closes any earlier joystick before the driver opens one, and puts ranges, dead zones and
  // cooperation back to their defaults. If the open then fails, no joystick is left.
  plInJoyRelease();
  plJoyDeviceInfo info;
  if (!s.driver->joyOpen(&info)) return PL_IN_ERR_NOTFOUND;
  Joystick& j = s.joy;
  j.exists = true;
  j.info = info;
  // The counts bound the loops in plInJoyPoll, so they are held to the sizes of the arrays there
  // whatever the driver reports.
  j.info.axes = std::clamp(info.axes, 0, 8);
  j.info.hats = std::clamp(info.hats, 0, 4);
  j.info.buttons = std::clamp(info.buttons, 0, 128);
  for (int i = 0; i < 8; ++i) j.axes[i].present = i < j.info.axes;
  return PL_IN_OK;
}

void plInJoyRelease() {
  InputState& s = in();
  // Only a joystick that was opened is closed, so releasing twice is harmless.
  if (s.joy.exists && s.driver) s.driver->joyClose();
  s.joy = Joystick{};
}

bool plInJoyExists() { return in().joy.exists; }

bool plInJoyAttached() { return in().joy.exists && in().driver->joyAttached(); }

uint32_t plInJoyCaps() {
  return in().joy.exists && in().joy.info.haptic ? static_cast<uint32_t>(PL_JOY_FORCEFEEDBACK) : 0u;
}

int plInJoySetCooperation(int cooperation) {
  Joystick& j = in().joy;
  if (!j.exists) return PL_IN_ERR_NOTINITIALIZED;
  bool exclusive = cooperation & PL_IN_EXCLUSIVE, nonExclusive = cooperation & PL_IN_NONEXCLUSIVE;
  bool foreground = cooperation & PL_IN_FOREGROUND, background = cooperation & PL_IN_BACKGROUND;
  if (exclusive == nonExclusive || foreground == background) return PL_IN_ERR_INVALIDPARAM;
  // The level may change only while unacquired, because plInJoyAcquire checks the focus against it
  // just once.
  if (j.acquired) return PL_IN_ERR_ACQUIRED;
  j.cooperation = cooperation;
  return PL_IN_OK;
}

int plInJoyGetAxisName(int offset, char* out, int size) {
  static const char* const kNames[8] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                        "Y Rotation", "Z Rotation", "Slider", "Slider"};
  Joystick& j = in().joy;
  if (!j.exists) return PL_IN_ERR_NOTINITIALIZED;
  int slot = axisSlot(offset);
  if (slot < 0 || !j.axes[slot].present) return PL_IN_ERR_NOTFOUND;
  if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", kNames[slot]);
  return PL_IN_OK;
}

int plInJoySetRange(int offset, int min, int max) {
  Joystick& j = in().joy;
  if (!j.exists) return PL_IN_ERR_NOTINITIALIZED;
  int slot = axisSlot(offset);
  if (slot < 0 || !j.axes[slot].present) return PL_IN_ERR_NOTFOUND;
  // The range must have some width and cannot be reversed; a refused one leaves the old range in
  // place.
  if (min >= max) return PL_IN_ERR_INVALIDPARAM;
  j.axes[slot].min = min;
  j.axes[slot].max = max;
  return PL_IN_OK;
}

int plInJoyGetRange(int offset, int* min, int* max) {
  Joystick& j = in().joy;
  if (!j.exists) return PL_IN_ERR_NOTINITIALIZED;
  int slot = axisSlot(offset);
  if (slot < 0 || !j.axes[slot].present) return PL_IN_ERR_NOTFOUND;
  if (min) *min = j.axes[slot].min;
  if (max) *max = j.axes[slot].max;
  return PL_IN_OK;
}

int plInJoySetDeadZone(int offset, int deadZone) {
  Joystick& j = in().joy;
  if (!j.exists) return PL_IN_ERR_NOTINITIALIZED;
  int slot = axisSlot(offset);
  if (slot < 0 || !j.axes[slot].present) return PL_IN_ERR_NOTFOUND;
  if (deadZone < 0 || deadZone > 10000) return PL_IN_ERR_INVALIDPARAM;
  j.axes[slot].deadZone = deadZone;
  return PL_IN_OK;
}

int plInJoyAcquire() {
  InputState& s = in();
  Joystick& j = s.joy;
  if (!j.exists) return PL_IN_ERR_NOTINITIALIZED;
  if (!s.driver->joyAttached()) return PL_IN_ERR_NOTFOUND;
  if ((j.cooperation & PL_IN_FOREGROUND) && !hasFocus()) return PL_IN_ERR_OTHERAPPHASPRIO;
  j.acquired = true;
  j.lost = false;
  return PL_IN_OK;
}

int plInJoyUnacquire() {
  Joystick& j = in().joy;
  if (!j.exists) return PL_IN_ERR_NOTINITIALIZED;
  j.acquired = false;
  return PL_IN_OK;
}

// Turns a raw reading into the caller's range. With -1000..1000 and dead zone 2000, raw -16384 is
// -0.5; past the 0.2 dead zone that is 0.3 of the remaining 0.8, or 0.375, giving -375.
int plInJoyScaleAxis(int raw, int min, int max, int deadZone) {
  // The negative side has one step more, so each side gets its own divisor and both ends reach
  // exactly 1 in size.
  double f = raw >= 0 ? raw / 32767.0 : raw / 32768.0;
  f = std::clamp(f, -1.0, 1.0);
  double dz = std::clamp(deadZone, 0, 10000) / 10000.0;
  double a = std::fabs(f);
  // What lies beyond the dead zone is stretched over the full travel, so the value leaves the
  // centre without a jump and still reaches the ends.
  f = (a <= dz || dz >= 1.0) ? 0.0 : std::copysign((a - dz) / (1.0 - dz), f);
  double centre = (static_cast<double>(min) + max) / 2.0;
  // Worked out in double, as the width of a very wide range would overflow an int.
  double half = (static_cast<double>(max) - min) / 2.0;
  return static_cast<int>(std::lround(centre + f * half));
}

int plInJoyPoll(plJoyState* out) {
  InputState& s = in();
  Joystick& j = s.joy;
  if (!j.exists) return PL_IN_ERR_NOTINITIALIZED;
  plJoyRaw raw;
  // A failed read unacquires the joystick, so even when reads work again the caller must acquire
  // it before getting data.
  if (!s.driver->joyRead(&raw)) {
    j.acquired = false;
    return PL_IN_ERR_INPUTLOST;
  }
  if (j.lost) {
    j.lost = false;
    return PL_IN_ERR_INPUTLOST;
  }
  if (!j.acquired) return PL_IN_ERR_NOTACQUIRED;
  if (!out) return PL_IN_ERR_INVALIDPARAM;
  std::memset(out, 0, sizeof *out);
  int32_t* axes[8] = {&out->lX,  &out->lY,  &out->lZ,           &out->lRx,
                      &out->lRy, &out->lRz, &out->rglSlider[0], &out->rglSlider[1]};
  for (int i = 0; i < 8; ++i) {
    const JoyAxis& a = j.axes[i];
    // An absent axis keeps the zero from the memset, which need not be the centre of any range.
    if (a.present) *axes[i] = plInJoyScaleAxis(raw.axes[i], a.min, a.max, a.deadZone);
  }
  // Hats the device lacks read 0xFFFF rather than zero, so they cannot be taken for a hat
  // reporting zero.
  for (int i = 0; i < 4; ++i) out->rgdwPOV[i] = i < j.info.hats ? raw.hats[i] : 0xFFFF;
  for (int i = 0; i < j.info.buttons; ++i) out->rgbButtons[i] = raw.buttons[i] ? 0x80 : 0;
  return PL_IN_OK;
}

void* plInJoyNative() { return in().joy.exists && in().driver ? in().driver->joyNative() : nullptr; }

// Grows with each device change the backend feeds in; a caller can compare it with a value kept
// earlier to notice one.
uint32_t plInJoyDeviceEpoch() { return in().joyEpoch; }

void plInFeedJoyDevicesChanged() { ++in().joyEpoch; }
