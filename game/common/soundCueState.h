// The sound cues read: the cue that stands in for every sound without one of its own, every
// cue in creation order, and the subtitle switch (off: the game shows no subtitles).
#pragma once

#include <list>

#include "common/soundCue.h"

// Every cue the reader made, in creation order: a cue is taken out of it when it is freed.
using SoundCueList = std::list<SoundCue*>;

struct SoundCueState {
  SoundCue defaultCue;  // stands in for every sound without a cue of its own
  SoundCueList cues;
  bool subtitles = false;
};
extern SoundCueState gSoundCues;

// The cue of every sound without one of its own: no delay, no subtitle.
SoundCue& SoundCueDefault();
