// plForce: force feedback on the joystick. A device is opened over the input layer's native
// joystick; effects are made from plain parameter records, changed, started and stopped by id.
// Two backends, chosen like the others: sdl (SDL's haptic device) and headless (no device of
// its own: it records every call, so tests read what the game asked for).
#pragma once

#include <string>
#include <vector>

// Kinds of effect.
enum : int { PL_FF_CONSTANT = 0, PL_FF_PERIODIC = 1, PL_FF_CONDITION = 2, PL_FF_RAMP = 3 };
// Levels are 0..10000 (the nominal maximum); times are milliseconds.
struct plFfEnvelope {
  int attackLevel = 0, attackTime = 0;
  int fadeLevel = 0, fadeTime = 0;
};
struct plFfParams {
  int kind = PL_FF_CONSTANT;
  int duration = 0;   // ms; -1 runs until stopped
  int magnitude = 0;  // 0..10000 (a condition's spring coefficient)
  int period = 0;     // ms, periodic effects
  plFfEnvelope envelope;
  int direction = 0;  // hundredths of a degree, 0..36000 (0 = from straight ahead)
  int axes = 1;       // 1 or 2
  int gain = 10000;   // 0..10000, scales every level
};

// The record of functions a backend fills in.
struct plFfDriver {
  const char* name;
  // The force-feedback device of a native joystick; null when it has none.
  void* (*open)(void* joystick);
  void (*close)(void* device);
  // A new effect (not playing); its id, or -1.
  int (*create)(void* device, const plFfParams* params);
  bool (*update)(void* device, int effect, const plFfParams* params);
  bool (*start)(void* device, int effect, int iterations);
  bool (*stop)(void* device, int effect);
  void (*destroy)(void* device, int effect);
};

const plFfDriver* plFfHeadlessDriver();
const plFfDriver* plFfSdlDriver();  // null when SDL2 is not built in

// The backend in use: sdl when the program has a display and SDL, headless otherwise (or as
// KORV3_BACKEND says). A test may set its own; null goes back to the choice.
const plFfDriver* plFfDriverInUse();
void plFfSetDriver(const plFfDriver* driver);

// ---- the headless recorder ------------------------------------------------------------------

// Every call since the last clear, one line each: "open", "close", "create 3 periodic 250
// 10000 ...", "update 3 gain 6000 dir 18000", "start 3 1", "stop 3", "destroy 3".
// Its open succeeds for any joystick (null included) while the recorder is "attached".
const std::vector<std::string>& plFfHeadlessLog();
// Clearing the log keeps the effects; a reset also forgets them and numbers from 0 again.
void plFfHeadlessClear();
void plFfHeadlessReset();
void plFfHeadlessAttach(bool attached);
// The parameters an effect was last given (null for an unknown id).
const plFfParams* plFfHeadlessEffect(int effect);
