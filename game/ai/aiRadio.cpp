/*
 * Gives pilots their radio voice: the constructor joins the sound tag to each cue name and looks
 * every sound up once, and Play then picks one by index. One name table serves the lookups in both
 * directions.
 */
#include "ai/aiRadio.h"

#include <cstring>

#include "common/soundCue.h"

namespace {
// Indexed by the RADIO_ constants, so the order must match theirs; a missing name would leave a
// null for strcmp.
const char* const kCueNames[RADIO_CUE_COUNT] = {
    "call_help", "last_shot", "confirm_order", "confirm_refit", "disregard_order", "disengages_order",
    "ejecting",  "engaging",  "friendly_fire", "low_ammo",      "out_of_ammo",     "nuke",
    "follow",    "stop",      "repairs",       "objective",
};
}  // namespace

const char* AiRadioCueName(int cue) { return cue >= 0 && cue < RADIO_CUE_COUNT ? kCueNames[cue] : nullptr; }

int AiRadioCueIndex(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < RADIO_CUE_COUNT; ++i)
    if (std::strcmp(kCueNames[i], name) == 0) return i;
  return -1;
}

std::string AiRadioSoundName(const char* tag, const char* cue) {
  std::string name = tag ? tag : "";
  name += '_';
  name += cue ? cue : "";
  return name;
}

CAiRadioSet::CAiRadioSet(const char* tag) {
  for (int i = 0; i < RADIO_CUE_COUNT; ++i) sounds[i] = qSndFind(AiRadioSoundName(tag, kCueNames[i]).c_str());
}

void CAiRadioSet::Play(int cue) const {
  if (QSndSound* s = Sound(cue)) SoundCuePlay(s, 1.0f);
}
