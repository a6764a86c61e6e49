// The sound cues read: the cue that stands in for every sound without one of its own, every
// cue in creation order, and the subtitle switch (off: the game shows no subtitles).
#pragma once

#include <list>

#include "common/soundCue.h"

struct SoundCueState {
  SoundCue defaultCue;        // stands in for every sound without a cue of its own
  std::list<SoundCue*> cues;  // every cue read, in creation order
  bool subtitles = false;
};
extern SoundCueState gSoundCues;
