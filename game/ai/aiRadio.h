// The pilot's radio: sixteen spoken cues, each the sound named by the pilot's sound tag, an
// underscore and the cue. Only pilots on the player's side (or any pilot when there is no
// player vehicle) get a set; a pilot without one never speaks.
#pragma once

#include <string>

#include "qSound.h"

enum AiRadioCue : int {
  RADIO_CALL_HELP,
  RADIO_LAST_SHOT,
  RADIO_CONFIRM_ORDER,
  RADIO_CONFIRM_REFIT,
  RADIO_DISREGARD_ORDER,
  RADIO_DISENGAGES_ORDER,
  RADIO_EJECTING,
  RADIO_ENGAGING,
  RADIO_FRIENDLY_FIRE,
  RADIO_LOW_AMMO,
  RADIO_OUT_OF_AMMO,
  RADIO_NUKE,
  RADIO_FOLLOW,
  RADIO_STOP,
  RADIO_REPAIRS,
  RADIO_OBJECTIVE,
  RADIO_CUE_COUNT
};

// The cue's name ("call_help", ...); null out of range.
const char* AiRadioCueName(int cue);
// The index of a cue name; -1 when it is none.
int AiRadioCueIndex(const char* name);
// "<tag>_<cue>", of any length.
std::string AiRadioSoundName(const char* tag, const char* cue);

class CAiRadioSet {
 public:
  // Every cue looked up in table order; a missing sound leaves its handle null.
  explicit CAiRadioSet(const char* tag);
  QSndSound* Sound(int cue) const { return cue >= 0 && cue < RADIO_CUE_COUNT ? sounds[cue] : nullptr; }
  // Through the sound cue's gate at volume 1.0; nothing for a null handle.
  void Play(int cue) const;

  QSndSound* sounds[RADIO_CUE_COUNT] = {};
};
