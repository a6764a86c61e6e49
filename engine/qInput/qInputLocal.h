// The input module's state, shared by its files. Private to engine/qInput.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "qInput.h"

enum : int { Q_KBD_BUFFER_EVENTS = 128 };

struct qInDevice {
  uint8_t status = 0;     // Q_IN_PRESENT | Q_IN_SUSPENDED
  uint16_t useCount = 0;  // raised by the enable, lowered by the disable operations
  // Read only when present and not suspended and in use.
  bool Readable() const { return status == Q_IN_PRESENT && useCount > 0; }
};

struct qInKeyEntry {
  int state = 0;
  qInKeyCallback callback = nullptr;
};

struct qInModule {
  int initialised = 0;
  void* window = nullptr;
  qInDevice kbd, mouse, joy;

  // Keyboard.
  bool kbdSetUp = false;
  plKeyEvent events[Q_KBD_BUFFER_EVENTS] = {};
  int eventCount = 0;
  int modifiers = 0;
  qInKeyEntry keys[Q_KEY_TABLE_SIZE];
  std::vector<int> changed;  // key indexes of this read's events, each once, in event order
  std::vector<int> aging;    // entries whose marks age at the next read
  qInTextHook textHook = nullptr;
  void* textContext = nullptr;
  const plKeyEvent* pressing = nullptr;  // the key press being handed to the text hook

  // Mouse.
  bool mouseSetUp = false;
  int mouseWanted = 0;
  int mouseAcquired = 0;
  int mouseCooperation = PL_IN_EXCLUSIVE | PL_IN_FOREGROUND;
  int mouseResult = 1;
  float sensX = 1.3f, sensY = 1.3f;
  plMouseData mouseCur, mousePrev;
  // Buttons a developer window took: read as up until their release has been read.
  uint8_t mouseHidden = 0;
  int width = 0, height = 0, halfW = 0, halfH = 0;
  float invHalfW = 0.0f, invHalfH = 0.0f;
  int wheelCentre = 500;
  float wheelScale = 0.002f;
  qMouseState mouseState = {};

  // Joystick.
  bool joySetUp = false;
  int joyForceFeedback = 0;
  qInJoyState joyCur = {}, joyPrev = {};
  qInJoyAxis axes[6] = {{-1000, 1000, 0.001f, 0.0f, 1000, ""}, {-1000, 1000, 0.001f, 0.0f, 1000, ""},
                        {-1000, 1000, 0.001f, 0.0f, 0, ""},    {-1000, 1000, 0.001f, 0.0f, 2500, ""},
                        {-1000, 1000, 0.001f, 0.0f, 2500, ""}, {-1000, 1000, 0.001f, 0.0f, 2500, ""}};
  uint32_t joyEpoch = 0;
  bool joyEnableOwed = false;  // the start-up's enable, held back while no joystick was attached
};

qInModule& qInState();

// Device-layer results that mean the device was taken away and must be acquired again.
inline bool qInIsLost(int result) { return result == PL_IN_ERR_INPUTLOST || result == PL_IN_ERR_NOTACQUIRED; }

// Sets the calibration table to its defaults.
void qInJoyResetAxes();
// Lets the device layer gather pending events while a wait loop spins.
void qInWaitPump();

// ---- names --------------------------------------------------------------------------------

enum : int { Q_KEY_NAME_SLOTS = 222 };  // one per scan code 0..221

// The catalogue's text of a message name, else the default; a heap copy (delete[]).
char* qInLocalName(const char* messageName, const char* fallback);
// Builds (and frees) the key, joystick-button and mouse-button name tables.
void qInKeyNamesBuild();
void qInKeyNamesFree();
