// Sound cues: a minimum repeat delay and a subtitle attached to a sound or sound group of the
// sound configuration. The sound library calls SoundCueRead for every sound entry and every
// group's EXTRA list while it reads "sounds.qrd" and keeps the cue with the sound; game code
// that wants the throttle plays through SoundCuePlay/SoundCuePlay3D. A sound without a cue
// plays unthrottled and without subtitle.
//
// - Sound cues: SoundCueRead/SoundCueFree are the sound library's open and close callbacks
//   (CQMechApp passes them). MINDELAY takes ( 10 ) or a bare 10; anything but a number means no
//   throttle. Every mission load opens every gate again (the mission clock restarts at 0). The
//   subtitle switch is off: subtitles would go to the HUD message window while it is on.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "qMath.h"
#include "qReader.h"
#include "qSound.h"

struct SoundCue {
  std::string subtitle;  // empty: none
  bool hasSubtitle = false;
  float minDelay = 0.0f;     // seconds; 0 or less: no throttle
  float nextAllowed = 0.0f;  // mission seconds
};

// The sound library's per-sound callbacks (qSndOpen / qSndCloseWith).
void* SoundCueRead(void* sound, const qRdrValue* entry);
void SoundCueFree(void* sound);
// Plays without position / at a position through the sound's cue; null when the sound is
// null, the cue's gate is closed or the library gives no voice.
QSndVoice* SoundCuePlay(QSndSound* sound, float volume);
QSndVoice* SoundCuePlay3D(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity,
                          float fadeTarget);
// Two sounds together under one joined subtitle; no gate is looked at or moved.
QSndVoice* SoundCuePlayPair(QSndSound* first, QSndSound* second, float volume, const qVec3* position,
                            const qVec3* velocity, float fadeTarget, QSndVoice** secondVoice);

// Every cue's gate opened again (each mission load: the mission clock restarts at 0).
void SoundCueResetGates();

// Held around sound lookups that the mission loader makes while the main thread ticks the
// sound module.
std::mutex& SoundLookupLock();
// qSndFind under the lookup lock.
QSndSound* SoundFindLocked(const char* name);
