// qSound: the sound system, CD audio and movies.
#pragma once

#include <cstdint>

#include "qMath.h"

// A sound (or sound group) found by name: the handle other modules keep.
struct QSndSound;
// One playing instance of a sound.
struct QSndVoice;

// ---- module -----------------------------------------------------------------------------------

// Starts the sound system for the main window; 1 on success, 0 when already started.
int qSndInit(void* window);
// Full sound shutdown.
void qSndShutdown();

// ---- sounds and voices ------------------------------------------------------------------------

// The loaded sound of that name in any sound set, else a sound group of that name; null when
// sound is off or nothing matches.
QSndSound* qSndFind(const char* name);
// Plays without position at volume 0..1; the voice, null when nothing plays.
QSndVoice* qSndPlay(QSndSound* sound, float volume);
// Plays at a world position (velocity may be null); null when nothing plays.
QSndVoice* qSndPlay3D(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity);
// Moves a playing voice (velocity may be null).
void qSndSetVoice3D(QSndVoice* voice, const qVec3* position, const qVec3* velocity, int flags);
// Stops a voice or group instance; null does nothing.
void qSndStop(QSndVoice* voice);
// Holds the voice for its owner so that the voice pool does not reuse it; 0 when it was
// already held (or for null). qSndUnlockVoice releases the hold.
int qSndLockVoice(QSndVoice* voice);
void qSndUnlockVoice(QSndVoice* voice);

// ---- listener -----------------------------------------------------------------------------------

// Sets the 3-D listener: the camera-to-world matrix (rows right, up, forward, position) and
// the velocity in world units per second; either may be null (left as it was). 1.
int qSndSetListener(const qMat34* matrix, const qVec3* velocity);
// The listener last set (either out may be null); 0 until the first qSndSetListener, else 1.
int qSndGetListener(qMat34* matrix, qVec3* velocity);
// World units per second (345 at start).
float qSndGetSpeedOfSound();
void qSndSetSpeedOfSound(float speed);

// ---- CD audio ------------------------------------------------------------------------------------

// Handles a CD-audio MCI notification.
void qCdOnNotify(intptr_t flags, intptr_t device);
// Stops CD audio.
void qCdStop();

// ---- opening and the master volume (qSndOpenLeast.cpp until the sound system lands) --------

using qSndConfigCallback = void (*)(void* sound);
// Opens the sound system with a configuration file; nonzero when open.
int qSndOpen(void* window, const char* configFile, qSndConfigCallback callback, int demo);
// Closes it, calling the callback for every sound; 0 unless open.
int qSndCloseWith(qSndConfigCallback callback);
// Stores the master volume (0..1) in the SoundVolume setting when it exists; the volume.
float qSndSetMasterVolume(float volume);

// ---- CD audio pause and resume (qCdPauseLeast.cpp until CD audio lands) ----------------------

// Pauses a playing track and remembers where; 1, or 0 when nothing plays.
int qCdPause();
// Plays on from the remembered place in the play mode; 1, or 0 when nothing is paused.
int qCdResume(int mode);
