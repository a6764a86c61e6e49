// qInput: the keyboard, the mouse and one joystick turned into per-frame states, and the
// command map that binds the game's commands to keys and buttons.
//
// Keys are numbered by key index: a scan code (0x01 Escape .. 0xDD Apps) plus the modifiers
// held when it went down, 0x100 Alt, 0x200 Ctrl, 0x400 Shift (Ctrl+A is 0x21E). Key and
// button states: 0 up, 1 went down this frame, 2 held, 3 went down again before the mark
// aged; bit 4 (value 4) went up this frame, combined with the earlier value (5 = down and up
// within one frame, 6 = released after being held). Bit 0 set means "went down this frame".
//
// Status results: 0 success unless a function says otherwise; the device layer's result codes
// (PL_IN_* in input/plInput.h) where a function returns "the device result".
#pragma once

#include <cstdint>

#include "input/plInput.h"

// ---------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------

enum : int {
  Q_KEY_ALT = 0x100,
  Q_KEY_CTRL = 0x200,
  Q_KEY_SHIFT = 0x400,
  Q_KEY_MAX_SCAN = 0xDD,    // the largest scan code the module reads
  Q_KEY_TABLE_SIZE = 2014,  // key indexes 0 .. 0x7DD
  Q_KEY_ALT_F4 = 0x13E,
};

enum : int { Q_KEY_UP = 0, Q_KEY_DOWN = 1, Q_KEY_HELD = 2, Q_KEY_REDOWN = 3, Q_KEY_RELEASED = 4 };

// Device status bits.
enum : uint8_t { Q_IN_PRESENT = 1, Q_IN_SUSPENDED = 2 };

// The mouse record other modules read or copy (60 bytes).
struct qMouseState {
  int x, y, z;          // position in client pixels, accumulated wheel
  float nx, ny, nz;     // normalised: x and y in -1..1 across the window, z around 500
  int dx, dy, dz;       // movement of the last read, after sensitivity
  float ndx, ndy, ndz;  // normalised movement
  int button[3];        // buttons 1 (left), 2 (right), 3 (middle): 0 up, 1 went down, 2 held, 4 went up
};
static_assert(sizeof(qMouseState) == 60);

// One axis of the joystick's calibration table.
struct qInJoyAxis {
  int min, max;
  float scale;     // 2 / (max - min)
  float centre;    // (min + max) / 2; a raw value v maps to (v - centre) * scale
  int deadZone;    // 10000 = the whole range
  char name[260];  // empty when the joystick has no such axis
};

// The joystick state record (272 bytes).
using qInJoyState = plJoyState;

using qInKeyCallback = void (*)(int key);
using qInTextHook = void (*)(char ch, int key, void* context);

// ---------------------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------------------

// 1 when already initialised; -1 after a report when the device layer cannot start; else
// sets up the keyboard, mouse and joystick (each present on success), enables each once; 0.
int qInInit(void* window, void* instance);
// 1 when not initialised; otherwise releases every device and the device layer; 0.
int qInTerm();
// Once per frame: mouse read, joystick poll, keyboard read, each while its device is present,
// not suspended and in use. fire: also call command callbacks.
void qInPoll(int fire);
// Called at the end of every poll (the developer windows take their input there, before the
// game reads it); null removes it.
using qInPollHook = void (*)(void* context);
void qInSetPollHook(qInPollHook hook, void* context);
// Asked at the start of every poll: what the developer windows hold (bit 0 the mouse, bit 1
// the keyboard). The devices are read as usual, but what is held fires no command; null
// removes it.
using qInCaptureHook = int (*)(void* context);
void qInSetCaptureHook(qInCaptureHook hook, void* context);
// Keyboard flush, joystick clear, mouse clear.
void qInFlush();
// Marks the three devices suspended (window deactivated); the devices stay acquired.
void qInUnacquire();
// Resumes the joystick, keyboard and mouse, each starting from a clean state when it was
// suspended. Nothing before qInInit.
void qInAcquire();
// 1 for a zero result; otherwise reports "DirectInput Error [<name>]" and returns 0.
int qInReportError(int result, const char* source, int line);

// ---------------------------------------------------------------------------------------
// Device switches
// ---------------------------------------------------------------------------------------

// Raise the use count when the device is present (flush or clear on the first use); the count.
int qInKbdEnable();
int qInMouseEnable();
int qInJoyEnable();
// Lower the use count when above 0; the count.
int qInMouseDisable();
int qInJoyDisable();
// 1 unless suspended.
int qInKbdIsActive();
int qInMouseIsActive();
int qInJoyIsActive();
void qInKbdSuspend();
void qInMouseSuspend();
void qInJoySuspend();
// When suspended: flush or clear, then resume.
void qInKbdResume();
void qInMouseResume();
void qInJoyResume();

// ---------------------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------------------

// Creates the buffered keyboard (128 events), acquires it, flushes and clears every key
// callback; 0, or 1 after a report.
int qInKbdInit();
void qInKbdTerm();
// The per-frame read: ages last frame's marks, reads up to 128 events, serves Alt+F4 and,
// with fire set and no text hook, the key callbacks of keys that went down.
void qInKbdRead(int fire);
// Discards the buffered events and sets every key state and the modifiers to 0.
void qInKbdFlush();
// Every key reads as up to the game until its next event (the modifiers held are kept): the
// keys a developer window took this poll.
void qInKbdHideStates();
// One buffered event: the key index of a non-modifier key going down, else 0. With wait set,
// keeps reading until there is one (0 when the keyboard is absent).
int qInKbdReadKey(int wait);
// The state of a key index; 0 outside the table.
int qInKeyState(int key);
// -1 when the key already has a callback or is outside the table; otherwise stores it, 0.
int qInKeySetCallback(int key, qInKeyCallback callback);
void qInKeyClearCallbacks();
// Installs (or, with null, removes) the hook that receives the character of each key press.
void qInSetTextHook(qInTextHook hook, void* context);
// The installed hook (null when none) and its context (context may be null).
qInTextHook qInGetTextHook(void** context);
// The character of a key index: left arrow 2, right arrow 6, Delete 127; else the text the
// system paired with the press being read, else a US layout with the index's modifiers; 0
// when the key gives none.
int qInKeyToChar(int key);

// ---------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------

// Creates the mouse with the stored cooperative level, acquires it, measures the window when
// no size is known and centres the mouse; 1, or 0 after a report.
int qInMouseInit();
// Unacquires and releases the mouse device; 1.
int qInReleaseMouse();
// 1 while the mouse device is made (qInMouseInit), 0 after qInReleaseMouse.
int qInMouseIsSetUp();
// Stores the cooperative level for the next qInMouseInit (default 5: exclusive and
// foreground); the previous one.
int qInSetMouseCooperation(int flags);
// Acquires or unacquires the mouse as wanted.
void qInMouseAcquireApply();
// The window's client size into qInMouseSetWindowSize.
void qInMouseMeasureWindow();
// The area positions are measured over; sizes below 1 are ignored.
void qInMouseSetWindowSize(int width, int height);
// Movement multipliers (1.3 each by default).
void qInMouseSetSensitivity(float sx, float sy);
// 1: the mouse steers (held by the window, moved by its motion times the sensitivity); 0: the
// game's pointer follows the desktop's pointer where the backend shows one (screens).
void qInMouseSetSteering(int on);
// 1 while the mouse steers, 0 while the game's pointer follows the desktop's.
int qInMouseGetSteering();
void qInMousePoll(int fire);
// The device read; the device result (PL_IN_ERR_INPUTLOST while the mouse is lost).
int qInMouseRead(int fire);
// Applies the movement and recomputes the record.
void qInMouseUpdate();
// Forgets movement and buttons.
void qInMouseClear();
qMouseState* qInMouseGetState();
// Copies the record when out is not null; the last read's result.
int qInMouseCopyState(qMouseState* out);
// The state of button 1..4 from the last two reads; up while hidden (qInMouseHideButtons).
int qInMouseButtonState(int button);
// Every button down now reads as up to the game (here and in the record) until the read that
// finds it released has passed: the press a developer window took this poll.
void qInMouseHideButtons();
// The state of button 1..4 from the last two reads, hidden or not (the developer windows'
// own feed).
int qInMouseDeviceButtonState(int button);
// Places the mouse at a position in -1..1 (clamped) and moves the cursor there.
void qInMouseSetNormPos(float nx, float ny);
// Places the mouse at a screen point (no clamping; the cursor is not moved).
void qInMouseSetScreenPos(int sx, int sy);
void qInMouseCenter();
// Moves the system cursor to the mouse position.
void qInMouseSyncCursor();
// The first of buttons 1..3 that is held, then clears the mouse; 0 when none. With wait set,
// reads first and repeats until one is found (0 when the mouse is absent).
int qInMouseWaitButton(int wait);

// ---------------------------------------------------------------------------------------
// Joystick
// ---------------------------------------------------------------------------------------

// Sets up the first attached joystick (ranges -1000..1000, dead zones); 1, or 0 without one.
int qInJoyInit(void* window);
int qInJoyTerm();
int qInJoyPresent();
// Reads the joystick; the current state, null without a joystick or on failure.
qInJoyState* qInJoyPoll(int fire);
qInJoyState* qInJoyGetState();
// The state of button 1..10 from the last two polls.
int qInJoyButtonState(int button);
// Buttons 1..10 up and hats centred in the current and previous state.
void qInJoyClear();
// The first of buttons 1..10 that went down, then clears the joystick; 0 when none. With
// wait set, polls first and repeats until one is found (0 without a joystick).
int qInJoyWaitButton(int wait);
// The six-axis calibration table (X, Y, Z, X/Y/Z rotation).
qInJoyAxis* qInJoyGetAxes();
// The backend's joystick object, for force feedback.
void* qInJoyGetDevice();
int qInJoyHasForceFeedback();
// 1 when acquired.
int qInJoyAcquire();
// One device call each, addressed by the axis's offset in the state; the device result.
int qInJoyGetAxisName(int offset, char* out, int size);
int qInJoySetRange(int offset, int min, int max);
int qInJoyGetRange(int offset, int* min, int* max);
int qInJoySetDeadZone(int offset, int deadZone);

// ---------------------------------------------------------------------------------------
// Command map
// ---------------------------------------------------------------------------------------
//
// Commands are numbered 1..n-1 (0 = none). Each has a binding word, persisted as one 32-bit
// little-endian word per command in the "CmdMap" setting:
//   bits 0-10 key A, 11-21 key B (key indexes, 0 none), 22-25 joystick button (1..15),
//   26-27 mouse button (1..3), 28-31 unused.

using qInCmdCallback = void (*)(int cmd);

enum : int { Q_CMD_JOY_BUTTONS = 16, Q_CMD_MOUSE_BUTTONS = 4, Q_CMD_NAME_SIZE = 80 };

struct CQCmdMap {
  int ownedCopy = 0;             // 1: made by qInCmdMapPush(null), freed by the pop
  int count = 0;                 // n
  uint32_t* words = nullptr;     // the n binding words in use
  uint32_t* ownWords = nullptr;  // the map's own array (null when the words live elsewhere)
  qInCmdCallback* callbacks = nullptr;
  char (*names)[Q_CMD_NAME_SIZE] = nullptr;
  int keyA[Q_KEY_TABLE_SIZE] = {};
  int keyB[Q_KEY_TABLE_SIZE] = {};
  int joyButton[Q_CMD_JOY_BUTTONS] = {};
  int mouseButton[Q_CMD_MOUSE_BUTTONS] = {};
  uint8_t enabled = 1;        // 0: every command's state reads 0
  char settingName[64] = {};  // the settings entry the bindings persist in

  CQCmdMap() = default;
  ~CQCmdMap();
  CQCmdMap(const CQCmdMap&) = delete;
  CQCmdMap& operator=(const CQCmdMap&) = delete;

  // A map of n commands with its own zeroed words, callbacks and names.
  static CQCmdMap* Create(int n);
  // A deep copy (own words, callbacks and names), owned-copy flag 1.
  CQCmdMap* Copy() const;

  void Rebuild();
  void Reset(int clearCallbacks);
  int Define(int cmd, const char* name, int keyA, int keyB, int joyButton, int mouseButton);
  void SetKeyA(int key, int cmd);
  void SetKeyB(int key, int cmd);
  void SetJoyButton(int button, int cmd);
  void SetMouseButton(int button, int cmd);
  int GetKeyA(int cmd) const;
  int GetKeyB(int cmd) const;
  int GetJoyButton(int cmd) const;
  int GetMouseButton(int cmd) const;
  int GetKey(int cmd) const;
  int ForKeyA(int key) const;
  int ForKeyB(int key) const;
  int ForJoyButton(int button) const;
  int ForMouseButton(int button) const;
  int ForKey(int key) const;
  int State(int cmd) const;
  int SetCallback(int cmd, qInCmdCallback callback);
  int Fire(int cmd) const;
  char* GetName(int cmd, char* out, int size) const;
  // The persisted bytes: n words, little-endian.
  int ToBytes(uint8_t* out, int size) const;
  int FromBytes(const uint8_t* data, int size);

 private:
  bool ValidCmd(int cmd) const { return cmd > 0 && cmd < count; }
  void SetField(int cmd, int shift, int bits, int value);
  int Field(int cmd, int shift, int bits) const;
  void Bind(int* table, int tableSize, int shift, int bits, int value, int cmd);
};

// Builds a binding word from its fields, each masked to its width.
uint32_t qInCmdPackBinding(int keyA, int keyB, int joyButton, int mouseButton);

// Map lifetime and stack.
// Creates the map of n commands bound to the setting of that name ("CmdMap" for null) and
// makes it current; builds the key, joystick and mouse button names. The map, or null.
CQCmdMap* qInCmdMapInit(int n, const char* settingName);
// Pops owned copies, frees the name tables, deletes the map; no map is current afterwards.
void qInCmdMapTerm();
// Pushes the current map; makes the given map (or, for null, a deep copy) current; rebuilds.
// The map made current, or null when there is nothing to copy.
CQCmdMap* qInCmdMapPush(CQCmdMap* map);
// Frees the current map when it is an owned copy and makes the saved one current.
void qInCmdMapPop();
CQCmdMap* qInCmdMapCurrent();
// The number of maps saved on the stack.
int qInCmdMapDepth();
void qInCmdMapRebuild();
// Every binding word of the map := 0 and, when asked, every callback := null; then its tables
// are emptied (the current map is rebuilt, keys' callbacks included). Null does nothing.
void qInCmdMapClear(CQCmdMap* map, int clearCallbacks);
// qInCmdMapClear of the current map.
void qInCmdMapReset(int clearCallbacks);

// Persistence of the current map through the "CmdMap" setting's bytes. ToBytes: n * 4 bytes
// into out (0 when out is smaller). FromBytes: a blob of another size is ignored (0); key
// fields outside the key table are dropped with a report; then rebuild; 1.
int qInCmdMapToBytes(uint8_t* out, int size);
int qInCmdMapFromBytes(const uint8_t* data, int size);

// Bindings of the current map (key: key index; button: button number; cmd: command number).
int qInCmdDefine(int cmd, const char* name, int keyA, int keyB, int joyButton, int mouseButton);
// Bind uniquely: the key's previous owner loses it, and the command's previous key is freed.
// Key or button 0 unbinds the command; cmd 0 unbinds the key.
void qInCmdSetKeyA(int key, int cmd);
void qInCmdSetKeyB(int key, int cmd);
void qInCmdSetJoyButton(int button, int cmd);
void qInCmdSetMouseButton(int button, int cmd);
int qInCmdGetKeyA(int cmd);
int qInCmdGetKeyB(int cmd);
int qInCmdGetJoyButton(int cmd);
int qInCmdGetMouseButton(int cmd);
// Key A, or key B when key A is 0.
int qInCmdGetKey(int cmd);
int qInCmdForKeyA(int key);
int qInCmdForKeyB(int key);
int qInCmdForJoyButton(int button);
int qInCmdForMouseButton(int button);
// The key-A command, or the key-B one.
int qInCmdForKey(int key);

// State, callbacks and names.
// The OR of the states of the command's keys and buttons; 0 while the map is disabled.
int qInCmdState(int cmd);
// 0 when the command has no key; otherwise stores the callback and has key A and key B
// dispatch to it; 1.
int qInCmdSetCallback(int cmd, qInCmdCallback callback);
// Calls the command's callback; 1, or 0 when it has none.
int qInCmdFire(int cmd);
int qInCmdFireCurrent(int cmd);
// The key callback the map installs: calls the callback of the key's command.
void qInCmdKeyDispatch(int key);
// Callbacks of commands whose mouse (joystick) button went down.
void qInCmdFireMouse();
void qInCmdFireJoy();
// Copies the command's name into out (terminated, at most size bytes); null without a name.
char* qInCmdGetName(int cmd, char* out, int size);
// "Ctrl-Alt-Shift-A" style display name (terminated, at most size bytes); "" without writing
// out when the scan code has no name.
const char* qInKeyGetName(int key, char* out, int size);
const char* qInJoyButtonGetName(int button, char* out, int size);
const char* qInMouseButtonGetName(int button, char* out, int size);
// The scan code whose key name is exactly the text; -1 for null or no match.
int qInKeyFindByName(const char* text);
