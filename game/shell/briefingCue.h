// The briefing's cue counter: -1 when no voice plays, else the last cue point the voice
// reached (999 when the voice was not found: every cue wait passes). The voice's cue
// notifications write it from the sound thread; the briefing's locators wait on it.
#pragma once

#include <atomic>

extern std::atomic<int> gBriefingCue;
