// Least stand-in for the sound-cue player: plays a sound through the sound module without a
// throttle or a subtitle. The cue player with minimum delays and subtitles replaces it.
#pragma once

struct QSndSound;
struct QSndVoice;
struct qVec3;

// Plays sound (none: nothing) at position (none: unpositioned) with the velocity; a fade
// target of -1 means no fade. The voice, or none.
QSndVoice* SoundCuePlay3D(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity,
                          float fadeTarget);
