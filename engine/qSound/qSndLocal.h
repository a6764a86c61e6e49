// State and helpers shared by the files of the sound module.
#pragma once

#include <string>
#include <vector>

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

// A running instance of a group; callers hold it by its handle. States: 0 start, 1 playing
// steps, 2 repeat wait, 3 termination wait, 4 stopped.
struct QSndGroupPlay {
  int first = 0;
  int kind = 1;
  int positioned = 0;
  qVec3 position{}, velocity{};
  float volume = 0;  // the caller's, 0..1
  float timer = 0;
  int repeatCounter = 0;
  QSndGroupMember* current = nullptr;
  int waitingSolo = 0;
  std::vector<QSndVoice*> voices;  // what its steps' plays returned
  int state = 0;
  QSndGroup* group = nullptr;
  // The instance's handle slot, and the groups that started it (outermost first).
  int slot = 0;
  QSndGroup* chain[4] = {};
  int depth = 0;

  // 1 while the instance is in the running list, from its start until it is recycled (whatever
  // its voices do), else 0.
  int IsPlaying() const;
};

// Starts an instance of the group: none for a PLAY_SOLO group with one running; otherwise a
// record from the free list (or a new one) put at the front of the running list with the
// volume and, when positioned and a position is given, the position and velocity (zero for
// none); a member is picked (state 1), or with nothing to pick it is stopped at once (state
// 4, recycled on a later update). Returns the instance's handle.
QSndVoice* qSndStartGroupInstance(QSndGroup* group, int positioned, float volume, const qVec3* position,
                                  const qVec3* velocity);
