// qSound: the sound system and CD audio.
//
// Named sounds of sound sets (declared in sounds.qrd, their WAV data in sound banks or loose
// files) played flat or positioned in the world by the module's own 3-D model (pan and
// attenuation from the listener, optional Doppler), through voices of platform/sound. Sound
// groups are scripted sounds played through the same calls. Volumes handed in are linear
// 0..1; voices keep hundredths of a decibel (0 full, -10000 silent). Everything runs on the
// main thread; qSndUpdate advances the timed behaviour once per frame.
#pragma once

#include <cstdint>

#include "qList.h"
#include "qMath.h"
#include "qReader.h"

struct plSndBufferRec;

// ---- records -----------------------------------------------------------------------------------

// Flags of a sound.
enum : uint32_t {
  Q_SND_LOOPED = 0x001,
  Q_SND_PURGEABLE = 0x002,
  Q_SND_3D = 0x004,
  Q_SND_LOADED = 0x008,
  Q_SND_VOICE = 0x010,
  Q_SND_FREQUENCY = 0x020,
  Q_SND_HARDWARE = 0x040,
  Q_SND_STREAM = 0x100,
  Q_SND_QUEUE = 0x200,
};

struct QSndSound;

// One playing instance of a sound (kind 0). A group instance handle (kind 1) is handed out
// through the same pointer type; callers never look inside either.
struct QSndVoice {
  uint8_t held;            // kept by an owner (qSndLockVoice)
  int kind;                // 0
  plSndBufferRec* buffer;  // the sound's buffer for the first voice, a duplicate otherwise
  qVec3 position;          // last world position given
  qVec3 velocity;          // last velocity given
  int volume;              // hundredths of a decibel before 3-D attenuation
  int positioned;          // a position has been given
  QSndSound* sound;        // the sound the voice belongs to
  uint32_t frequency;      // playback frequency before Doppler (0: the data's own rate)
  uint32_t pausedBy;       // the snapshot list that stopped it, to be played again (0: none)
};

// A per-quality entry of a sound's definition (kept, not used in playback).
struct QSndFormat {
  char* file;  // owned, or null
  int rate, bits, channels;
};

using QSndCueFn = void (*)(int cue);
using QSndConfigFn = void* (*)(void* record, const qRdrValue* definition);
using QSndCloseFn = void (*)(void* record);

// One sound of a sound set (kind 0); a sound group record has kind 1 in the same place.
struct QSndSound {
  int kind;
  char* fileName;  // bank entry or loose file name (owned)
  char* name;      // the name the game finds it by (owned)
  uint32_t flags;
  float queueDelay;
  float volume;
  float rangeMin, rangeMax;
  float frequencyMax, frequencyMin;
  float distanceScale;
  QSndCueFn cueCallback;
  float startOffset;
  int cueCount;          // cue points + 1 for the end, 0 for none
  float* cueTimes;       // seconds from the start of the data
  float* cueDue;         // running-clock time each entry falls due
  uint64_t* cueOffsets;  // byte offset of each cue point
  QSndVoice firstVoice;
  int voiceCount;
  QSndVoice** voices;
  QSndFormat high, medium, low;
  void* userData;
};

// A sound set: sounds loaded and unloaded together.
struct QSndSet {
  char* name;
  int soundCount;
  QSndSound* sounds;
  int loaded;
  int subSetCount;
  QSndSet** subSets;  // borrowed, may hold nulls

  // The sound of that name (exact, case-sensitive) among the set's sounds that have a buffer,
  // then in each sub-set in order, depth first; null for none or a null name.
  QSndSound* FindSound(const char* soundName);
  // The sound record at index (loaded or not), null outside 0..soundCount-1.
  QSndSound* GetSound(int index);
};

// ---- module ------------------------------------------------------------------------------------

// Clears the module and reads the settings SoundLOD, MuteSound, SoundVolume; 1 on the first
// call, 0 when already initialised. Opens no device.
int qSndInit(void* window);
// Opens the sound device, then reads the configuration file; 1 when the file was read, 0
// when not initialised, already open, without a device, or the file is missing.
int qSndOpen(void* window, const char* configFile, QSndConfigFn callback, int demo);
// Opens the device of platform/sound; 1, or 0 when there is none (sound then stays off).
int qSndCreateDirectSound(void* window);
// Applies a playback format: level 0 high, 1 medium, 2 low; -1 takes it from SoundLOD.
int qSndSetPlaybackFormat(int level);
// Switches loading from sound banks on or off (on by default).
void qSndUseBanks(int on);
// Closes CD audio, frees groups and sets (user data to the callback), closes the device.
int qSndClose();
int qSndCloseWith(QSndCloseFn callback);
// Everything of qSndClose, then the queue, fades and the configuration; 1.
int qSndShutdown();
// Stops every voice of every loaded sound and every group instance (not CD audio).
void qSndStopAll();

// ---- playing -----------------------------------------------------------------------------------

// The loaded sound of that name in the sets (declaration order), else a group; null when
// the module is not open or nothing matches.
QSndSound* qSndFind(const char* name);
// Plays flat at volume 0..1 (a group: a new instance). The handle, or null.
QSndVoice* qSndPlay(QSndSound* sound, float volume);
// Plays at a world position (null: flat; velocity may be null).
QSndVoice* qSndPlay3D(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity);
// Starts a voice of the sound at a byte of its data; volume already scaled (the queue's path).
QSndVoice* qSndPlayVoice(QSndSound* sound, float volume, const qVec3* position, const qVec3* velocity,
                         uint32_t startByte);
// A free voice of the sound (up to 7 extra voices are made), or null.
QSndVoice* qSndGetVoice(QSndSound* sound);
// Stops a voice (it keeps its position) or a group instance. -1 for null or when closed;
// 1 for a running group instance, else 0.
int qSndStop(QSndVoice* handle);
// 1 while the voice plays or the group instance runs, 0 otherwise, -1 for null or closed.
int qSndIsPlaying(QSndVoice* handle);
// MuteSound was above 0 at qSndInit.
bool qSndIsMuted();
// Stores the master volume (SoundVolume); returns it.
float qSndSetMasterVolume(float volume);
float qSndGetMasterVolume();
// Linear volume to hundredths of a decibel: 0 at 1 and above, -10000 at 1/1024 and below,
// else 1000 x log2(v) - 0.5 truncated (a halving is -10 dB).
int qSndVolumeToDb(float volume);

// ---- voice parameters --------------------------------------------------------------------------

int qSndSetVoiceVolume(QSndVoice* voice, float volume);
// Playback rate between the sound's frequency min and max (fraction 0..1).
int qSndSetVoiceFrequency(QSndVoice* voice, float fraction);
// Moves a voice and applies pan, distance attenuation and (with doppler) the Doppler shift.
// 0 when the voice is beyond range max (silenced), 1 on success, -1 for a bad handle.
int qSndSetVoice3D(QSndVoice* voice, const qVec3* position, const qVec3* velocity, int doppler);
// The listener: camera-to-world matrix (rows right, up, forward, position) and velocity;
// either may be null. 1.
int qSndSetListener(const qMat34* matrix, const qVec3* velocity);
// The listener last set; 0 until the first qSndSetListener.
int qSndGetListener(qMat34* matrix, qVec3* velocity);
float qSndGetSpeedOfSound();
void qSndSetSpeedOfSound(float speed);
// Holds a voice from the pool: 1 when it was free to hold; qSndUnlockVoice: 1 when held.
int qSndLockVoice(QSndVoice* voice);
int qSndUnlockVoice(QSndVoice* voice);
void qSndSetCueCallback(QSndSound* sound, QSndCueFn callback);
const char* qSndGetName(const QSndSound* sound);
void* qSndGetUserData(const QSndSound* sound);

// ---- sets --------------------------------------------------------------------------------------

int qSndReadConfig1();
int qSndReadConfig2(QSndConfigFn callback, int demo);
int qSndLoadSet(const char* name);
int qSndUnloadSet(const char* name);
int qSndUnloadAllSets();
void qSndFreeAllSets(QSndCloseFn callback);
QSndSet* qSndFindSet(const char* name);
QSndSet* qSndGetSet(int index);
int qSndSetCount();

// ---- WAV data and buffers ----------------------------------------------------------------------

// A WAV image read whole (a loose file or a bank entry) and its chunks located.
struct QSndWave {
  int parsed;
  char* path;
  int imageSize;
  uint8_t* image;
  int dataSize;
  const uint8_t* format;  // the 'fmt ' body (at least 16 bytes once checked)
  int cuePointCount;
  const uint8_t* cuePoints;
  const uint8_t* data;
  // What the checked format says.
  int formatTag, channels, rate, avgBytes, blockAlign, bits;
};

void qSndWaveInit(QSndWave* wave, const char* path);
void qSndWaveFree(QSndWave* wave);
// Reads the loose file / the bank entry (by the wave's path) and parses it; 1 when usable.
int qSndWaveReadFile(QSndWave* wave);
class CQArchive;
int qSndWaveReadEntry(QSndWave* wave, CQArchive* bank);
// Parses the image in place (tests and fuzzing may set image and imageSize themselves); 1
// when the image is a usable PCM WAV, 0 (reported with the path) otherwise.
int qSndWaveParse(QSndWave* wave);
int qSndCreateBuffer(QSndSound* sound, QSndWave* wave);
bool qSndReadCues(QSndSound* sound, const QSndWave* wave);
int qSndLockBuffer(QSndSound* sound, uint32_t offset, uint32_t bytes, void** p1, void** p2, uint32_t* n1, uint32_t* n2);
int qSndUnlockBuffer(QSndSound* sound, void* p1, void* p2, uint32_t n1, uint32_t n2);
int qSndGetPlayPosition(QSndSound* sound);
int qSndReleaseSound(QSndSound* sound);
// A free-standing looping stream sound of raw PCM (format: 16 bytes of WAVEFORMATEX).
QSndSound* qSndCreateStreamSound(const uint8_t* format, const void* data, uint32_t size);
void qSndDestroySound(QSndSound* sound);

// ---- queue, cues, fades, snapshots, per-frame update -------------------------------------------

// The per-frame tick: renders the headless device for the frame, fades, cue tracking, the
// queue (when runQueue), groups.
void qSndUpdate(int runQueue);
int qSndQueue(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity, uint32_t startByte);
void qSndFlushQueue(int stopCurrent);
void qSndCancelQueued(QSndSound* sound);
// Fades a voice toward target (0..1) at 25 dB/s; null when stopAtEnd (drop the voice).
QSndVoice* qSndFadeVoice(QSndVoice* voice, int stopAtEnd, float target);
QSndVoice* qSndPlay3DFade(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity, float target,
                          int stopAtEnd);
void qSndUpdateFades(float frameTime);
void qSndStopFades();
// Snapshot lists of the voices playing now.
qList* qSndListPlaying();
int qSndStopList(qList* list);
int qSndResumeList(qList* list);
// Plays again each voice of the sound (the first, then the extra ones) that the snapshot list
// being resumed stopped (outside qSndResumeList: the last list stopped), from where it stands,
// looping when the sound loops; change (hundredths of a decibel, the master volume's change
// since) is added to its volume first, kept within -10000..0. The voices played again: each
// only once, however often its sound is listed; a voice played or stopped anew since is not.
int qSndResumeSound(QSndSound* sound, int change);
int qSndFreeList(qList* list);

// ---- groups --------------------------------------------------------------------------------------

struct QSndGroup;
int qSndLoadGroups(const qRdrValue* groups, const qRdrValue* demoGroups, QSndConfigFn callback);
QSndGroup* qSndFindGroup(const char* name);
QSndVoice* qSndPlayGroup(QSndGroup* group, float volume);
QSndVoice* qSndPlayGroup3D(QSndGroup* group, const qVec3* position, float volume, const qVec3* velocity);
void qSndUpdateGroups();
int qSndStopGroups();
qList* qSndTakeRunningGroups();
int qSndRestoreRunningGroups(qList* list);
void qSndFreeGroups(QSndCloseFn callback);

// ---- CD audio ------------------------------------------------------------------------------------

// Observers for the game's event log (null stops one): each voice started, with the sound's
// name, a serial number counting the starts and the place in the world it plays at (null when
// it plays flat); each music track started (track number and play mode) or stopped (track 0,
// mode 0).
using qSndPlayObserver = void (*)(const char* name, int serial, const qVec3* position);
using qCdObserver = void (*)(int track, int mode);
void qSndSetObservers(qSndPlayObserver play, qCdObserver music);
// An observer of each voice stopped while it sounded (before its end), with its sound's name
// (null stops it).
using qSndStopObserver = void (*)(const char* name);
void qSndSetStopObserver(qSndStopObserver stop);
void qSndNoteMusic(int track, int mode);

int qCdOpen(const qRdrValue* tracks);
int qCdClose();
int qCdPickTrack(const char* name);
int qCdPlay(int track, int mode);
int qCdSeekTrack(int track);
int qCdPlayFrom(int mode);
// Handles the end-of-play notification (posted to the sound module's window).
void qCdOnNotify(intptr_t flags, intptr_t device);
int qCdStop();
int qCdPause();
int qCdResume(int mode);
int qCdTrackCount();
int qCdGetVolume(int* left, int* right);
int qCdSetVolume(int left, int right);
int qCdOpenMixer();
int qCdCloseMixer();
int qCdReportError(int error, const char* module, int line);
// The play mode (0 stopped, 1 paused, else the mode of the play) and the current track.
int qCdPlayMode();
int qCdCurrentTrack();
