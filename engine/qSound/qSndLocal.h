// State and helpers shared by the files of the sound module.
#pragma once

#include <string>

#include "qError.h"
#include "qSound.h"
#include "sound/plSound.h"

struct QSndGroupPlay;

struct QSndCueTrack {
  QSndSound* sound = nullptr;
  QSndVoice* voice = nullptr;
  int next = 0;
};

struct QSndModule {
  int initialised = 0;
  int open = 0;
  void* window = nullptr;
  int* soundLOD = nullptr;
  int* muteSound = nullptr;
  float* masterVolume = nullptr;
  int localLOD = 0, localMute = 0;
  float localVolume = 1.0f;
  int muteValue = 0;
  int useBanks = 1;
  QSndFormat playback[3] = {};
  int hasPlayback[3] = {};
  int playbackLevel = 0;
  qRdrValue* config = nullptr;
  std::string configName;
  qList* soundPath = nullptr;
  QSndCueTrack cue;
};

extern QSndModule gSnd;

// The module's report of a failed device call: "DirectSound Error [NAME]"; 0 (1 for success).
int qSndReportDSError(int code, const char* module, int line);
#define Q_SND_DSERR(code, module) qSndReportDSError((code), (module), __LINE__)

// Master volume (the SoundVolume setting's value).
inline float qSndMaster() { return gSnd.masterVolume ? *gSnd.masterVolume : 1.0f; }

// Group instance handles: addresses of a reserved range that is never touched, one per
// instance slot and generation, so an old handle never names a recycled instance.
bool qSndIsGroupHandle(const void* handle);
QSndGroupPlay* qSndGroupFromHandle(const void* handle);  // null when stale
int qSndGroupStopHandle(const void* handle);             // 1 when it was running
int qSndGroupIsRunningHandle(const void* handle);
void qSndStopAllGroups();
// Drops the voices of a sound being released from every group instance.
void qSndGroupsForgetSound(const QSndSound* sound);

// Parts of the life cycle owned by the other files.
void qSndResetListener();
void qSndQueueReset();
void qSndQueueFree();
void qSndCueEnd();
void qSndCueStart(QSndSound* sound, QSndVoice* voice);
void qSndForgetVoices(QSndSound* sound);  // fades and cue tracking of a sound being released
int qSndCdReadTracks(const qRdrValue* tracks);
void qSndCdReset();

// ---- sound groups ----------------------------------------------------------------------------

// One step of a group member: the head step of each member lies in the group's array.
struct QSndGroupMember {
  int16_t remaining;  // plays left; -1 unlimited
  int16_t playCount;  // PLAY_COUNT, -1 by default
  float delayPlay;    // seconds from the previous step
  float weight;       // on head steps
  int playSolo;
  const char* soundName;  // into the configuration tree; "NULL" or null for a silent step
  QSndSound* sound;       // resolved on first use (may be a group)
  QSndGroupMember* next;  // owned
  int reportedLoop;       // the step's chain error has been reported
};

// A group occupies a record of a sound's size, so that kind sits where a sound's does.
struct QSndGroup {
  int kind;  // 1
  const char* name;
  int dynamicWeights;
  int playSolo;
  float weightFactor;
  int16_t repeat;
  float delayRepeat;
  float delayTermination;
  int memberCount;
  QSndGroupMember* members;
  void* userData;
};
static_assert(sizeof(QSndGroup) <= sizeof(QSndSound));
