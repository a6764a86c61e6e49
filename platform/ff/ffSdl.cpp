// The SDL force-feedback backend: SDL's haptic device over the input layer's joystick.
#include <SDL2/SDL.h>

#include <algorithm>

#include "ff/plForce.h"

namespace {

// A level 0..10000 scaled by the gain 0..10000 into SDL's 0..32767.
Sint16 level(int value, int gain) {
  // The product is taken in 64 bits because 10000 * 10000 * 32767 does not fit in 32. Value 5000
  // at gain 6000 gives 30000000, and 30000000 * 32767 / 100000000 is 9830.
  const long long v = static_cast<long long>(std::clamp(value, 0, 10000)) * std::clamp(gain, 0, 10000);
  return static_cast<Sint16>(v * 32767 / 100000000LL);
}

Uint16 unsignedLevel(int value, int gain) { return static_cast<Uint16>(level(value, gain)); }

// Every negative duration runs until stopped, not only -1.
Uint32 length(int ms) { return ms < 0 ? SDL_HAPTIC_INFINITY : static_cast<Uint32>(ms); }

SDL_HapticDirection direction(const plFfParams& p) {
  SDL_HapticDirection d{};
  d.type = SDL_HAPTIC_POLAR;
  // SDL's polar angle is in hundredths of a degree too, so no conversion is needed. An angle out
  // of range is clamped, not wrapped: 37000 becomes 36000, not 1000.
  d.dir[0] = std::clamp(p.direction, 0, 36000);
  return d;
}

// Turns a parameter record into SDL's effect for both create and update. False means that the
// device cannot play the kind or that the kind is unknown; the effect must then not be sent.
bool fill(SDL_Haptic* haptic, const plFfParams& p, SDL_HapticEffect* e) {
  // The effect is a union of all kinds; zeroing it whole leaves the fields not set below, such as
  // delay and trigger button, at 0.
  SDL_zerop(e);
  const unsigned supported = SDL_HapticQuery(haptic);
  const int g = p.gain;
  switch (p.kind) {
    case PL_FF_CONSTANT:
      if (!(supported & SDL_HAPTIC_CONSTANT)) return false;
      e->type = SDL_HAPTIC_CONSTANT;
      e->constant.direction = direction(p);
      e->constant.length = length(p.duration);
      e->constant.level = level(p.magnitude, g);
      // SDL keeps envelope times in 16 bits: without the clamp 70000 ms would wrap to 4464.
      e->constant.attack_length = static_cast<Uint16>(std::clamp(p.envelope.attackTime, 0, 65535));
      e->constant.attack_level = unsignedLevel(p.envelope.attackLevel, g);
      e->constant.fade_length = static_cast<Uint16>(std::clamp(p.envelope.fadeTime, 0, 65535));
      e->constant.fade_level = unsignedLevel(p.envelope.fadeLevel, g);
      return true;
    case PL_FF_PERIODIC:
      if (!(supported & SDL_HAPTIC_SINE)) return false;
      e->type = SDL_HAPTIC_SINE;
      e->periodic.direction = direction(p);
      e->periodic.length = length(p.duration);
      // A period of 0, the record's default, is raised to 1 ms.
      e->periodic.period = static_cast<Uint16>(std::clamp(p.period, 1, 65535));
      e->periodic.magnitude = level(p.magnitude, g);
      e->periodic.attack_length = static_cast<Uint16>(std::clamp(p.envelope.attackTime, 0, 65535));
      e->periodic.attack_level = unsignedLevel(p.envelope.attackLevel, g);
      e->periodic.fade_length = static_cast<Uint16>(std::clamp(p.envelope.fadeTime, 0, 65535));
      e->periodic.fade_level = unsignedLevel(p.envelope.fadeLevel, g);
      return true;
    // SDL's condition effects have no envelope, so the record's is ignored here.
    case PL_FF_CONDITION: {
      if (!(supported & SDL_HAPTIC_SPRING)) return false;
      e->type = SDL_HAPTIC_SPRING;
      e->condition.direction = direction(p);
      e->condition.length = length(p.duration);
      // SDL's condition arrays have three entries; the clamp keeps the index inside them.
      const int axes = std::clamp(p.axes, 1, 3);
      for (int i = 0; i < axes; ++i) {
        // Full saturation on both sides leaves the coefficient alone to set the spring's strength,
        // equal in either direction.
        e->condition.right_sat[i] = e->condition.left_sat[i] = 0xFFFF;
        e->condition.right_coeff[i] = e->condition.left_coeff[i] = level(p.magnitude, g);
      }
      return true;
    }
    case PL_FF_RAMP:
      if (!(supported & SDL_HAPTIC_RAMP)) return false;
      e->type = SDL_HAPTIC_RAMP;
      e->ramp.direction = direction(p);
      e->ramp.length = length(p.duration);
      // The force falls from the scaled magnitude to nothing over the duration.
      e->ramp.start = level(p.magnitude, g);
      e->ramp.end = 0;
      e->ramp.attack_length = static_cast<Uint16>(std::clamp(p.envelope.attackTime, 0, 65535));
      e->ramp.attack_level = unsignedLevel(p.envelope.attackLevel, g);
      e->ramp.fade_length = static_cast<Uint16>(std::clamp(p.envelope.fadeTime, 0, 65535));
      e->ramp.fade_level = unsignedLevel(p.envelope.fadeLevel, g);
      return true;
    default: return false;
  }
}

void* open(void* joystick) {
  // The haptic subsystem must already be running: open does not start it, and reports no device
  // without it.
  if (!joystick || !(SDL_WasInit(SDL_INIT_HAPTIC) & SDL_INIT_HAPTIC)) return nullptr;
  auto* js = static_cast<SDL_Joystick*>(joystick);
  // SDL answers -1 on an error, so only an exact 1 counts as haptic.
  if (SDL_JoystickIsHaptic(js) != 1) return nullptr;
  SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(js);
  // The device's own gain goes to its full 100 because level() has already applied the effect's
  // gain; a lower one would weaken the force twice.
  if (haptic && (SDL_HapticQuery(haptic) & SDL_HAPTIC_GAIN)) SDL_HapticSetGain(haptic, 100);
  return haptic;
}

void close(void* device) {
  if (device) SDL_HapticClose(static_cast<SDL_Haptic*>(device));
}

int create(void* device, const plFfParams* p) {
  auto* haptic = static_cast<SDL_Haptic*>(device);
  SDL_HapticEffect e;
  if (!haptic || !p || !fill(haptic, *p, &e)) return -1;
  return SDL_HapticNewEffect(haptic, &e);
}

bool update(void* device, int effect, const plFfParams* p) {
  auto* haptic = static_cast<SDL_Haptic*>(device);
  SDL_HapticEffect e;
  if (!haptic || !p || !fill(haptic, *p, &e)) return false;
  // SDL refuses an update that changes the effect's type, so a constant effect cannot become a
  // ramp under the same id.
  return SDL_HapticUpdateEffect(haptic, effect, &e) == 0;
}

bool start(void* device, int effect, int iterations) {
  // An iteration count of -1 converts to 4294967295, which is SDL_HAPTIC_INFINITY: the effect
  // repeats until stopped.
  return device && SDL_HapticRunEffect(static_cast<SDL_Haptic*>(device), effect, static_cast<Uint32>(iterations)) == 0;
}

bool stop(void* device, int effect) {
  return device && SDL_HapticStopEffect(static_cast<SDL_Haptic*>(device), effect) == 0;
}

void destroy(void* device, int effect) {
  if (device) SDL_HapticDestroyEffect(static_cast<SDL_Haptic*>(device), effect);
}

const plFfDriver kSdl = {"sdl", open, close, create, update, start, stop, destroy};

}  // namespace

const plFfDriver* plFfSdlDriver() { return &kSdl; }
