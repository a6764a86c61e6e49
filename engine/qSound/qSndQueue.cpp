// Timed behaviour on top of the play calls: the queue of QUEUE sounds, cue tracking, volume
// fades, snapshot lists of the voices playing, and the per-frame update.
#include <cmath>
#include <cstdlib>

#include "qSndLocal.h"
#include "qUtil.h"

namespace {

// The volume is already scaled by sound and master when it comes from qSndPlay3D, and the deadline
// is a moment on the queue's own clock. The list owns the entry but not the sound.
struct QueueEntry {
  QSndSound* sound;
  float volume;
  int hasPosition, hasVelocity;
  qVec3 position, velocity;
  uint32_t startByte;
  float deadline;
};

// Target and current are on the -10000..0 scale of qSndVolumeToDb, kept as floats so that small
// frame steps add up.
struct QSndFade {
  float target;
  float current;
  QSndVoice* voice;
  int stopAtEnd;
};

struct SnapshotEntry {
  QSndVoice* voice;
  QSndSound* sound;
  int volume;  // the voice's own volume (the first entry: unused)
  int flags;   // bit 0: positioned
  qVec3 position, velocity;
  float master;     // the first entry only
  uint32_t serial;  // the first entry only: the list's stamp on the voices it stops
};

// The clock moves only inside runQueue, so deadlines and the gap between sounds stand still while
// qSndUpdate is called with a zero flag. The voice in current is not owned.
struct QueueState {
  qList* queue = nullptr;
  float clock = 0.0f;
  QSndVoice* current = nullptr;
  float nextStart = 0.0f;
};

QueueState gQueue;
// Snapshot lists are numbered for their whole run, so a voice stopped by an earlier list is
// never taken for one of a later list's.
struct SnapshotState {
  uint32_t serial = 0;    // of the last list made
  uint32_t resuming = 0;  // of the list qSndResumeList is playing again (0: none)
};
SnapshotState gSnapshot;
qList* gFades = nullptr;
qList* gFadePool = nullptr;

void freeEntries() {
  while (void* e = qListPopFront(gQueue.queue)) std::free(e);
}

}  // namespace

// ---- queue -------------------------------------------------------------------------------------

void qSndQueueReset() {
  qSndQueueFree();
  gQueue.queue = qListCreate();
}

void qSndQueueFree() {
  freeEntries();
  gQueue.queue = qListDestroy(gQueue.queue);
  // Sets the clock back to 0 as well, which the emptied queue allows: no entry is left with a
  // deadline on the old clock.
  gQueue = QueueState{};
}

int qSndQueue(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity, uint32_t startByte) {
  if (!sound) return qListCount(gQueue.queue);
  if (!gQueue.queue) gQueue.queue = qListCreate();
  auto* e = static_cast<QueueEntry*>(std::calloc(1, sizeof(QueueEntry)));
  if (!e) return qListCount(gQueue.queue);
  e->sound = sound;
  e->volume = volume;
  if (position) e->hasPosition = 1, e->position = *position;
  if (velocity) e->hasVelocity = 1, e->velocity = *velocity;
  e->startByte = startByte;
  // With the clock at 10 and a queueDelay of 3, the entry is dropped unplayed once the clock has
  // reached 13.
  e->deadline = gQueue.clock + sound->queueDelay;
  return qListPrepend(gQueue.queue, e);
}

void qSndFlushQueue(int stopCurrent) {
  if (stopCurrent && gQueue.current && qSndIsPlaying(gQueue.current) == 1) {
    qSndStop(gQueue.current);
    gQueue.nextStart = gQueue.clock + 0.5f;
  }
  // Even a voice left playing is forgotten, so it no longer holds up entries queued later.
  gQueue.current = nullptr;
  freeEntries();
}

void qSndCancelQueued(QSndSound* sound) {
  if (gQueue.current && (!gQueue.current->sound || gQueue.current->sound == sound)) gQueue.current = nullptr;
  if (!gQueue.queue) return;
  for (;;) {
    void* e = qListFindIf(
        gQueue.queue,
        [](const void* d, const void* key) { return static_cast<const QueueEntry*>(d)->sound == key ? 0 : 1; }, sound);
    if (!e) break;
    qListRemove(gQueue.queue, e);
    std::free(e);
  }
}

namespace {

// Plays one sound at a time. The clock runs on while a voice plays, so an entry can expire
// waiting; when the voice ends, half a second must pass before the next start.
void runQueue(float dt) {
  gQueue.clock += dt;
  if (gQueue.current) {
    if (qSndIsPlaying(gQueue.current) != 1) {
      gQueue.current = nullptr;
      gQueue.nextStart = gQueue.clock + 0.5f;
    }
    return;
  }
  if (gQueue.clock < gQueue.nextStart) return;
  // Goes straight to qSndPlayVoice, since qSndPlay3D would scale the volume again and put the
  // sound back in the queue. Expired entries and those that get no voice are freed, and the loop
  // tries the next.
  while (auto* e = static_cast<QueueEntry*>(qListPopFront(gQueue.queue))) {
    QSndVoice* v = nullptr;
    if (gQueue.clock < e->deadline)
      v = qSndPlayVoice(e->sound, e->volume, e->hasPosition ? &e->position : nullptr,
                        e->hasVelocity ? &e->velocity : nullptr, e->startByte);
    std::free(e);
    if (v) {
      gQueue.current = v;
      break;
    }
  }
}

}  // namespace

// ---- cue tracking ------------------------------------------------------------------------------

void qSndCueStart(QSndSound* sound, QSndVoice* voice) {
  gSnd.cue.sound = sound;
  gSnd.cue.voice = voice;
  gSnd.cue.next = 0;
}

void qSndCueEnd() { gSnd.cue = QSndCueTrack{}; }

namespace {

// Fires one cue at most in an update: with cues due at 1.0 and 1.1 and the time at 1.2, the first
// is called now and the second on the next update.
void trackCues() {
  QSndCueTrack& c = gSnd.cue;
  if (!c.sound) return;
  QSndSound* s = c.sound;
  if (!s->cueDue || !s->cueCallback || c.next >= s->cueCount) {
    qSndCueEnd();
    return;
  }
  if (qTimerRealTime >= s->cueDue[c.next]) {
    // The track is moved on or ended before the callback runs, because the callback may play or
    // stop a sound and so change it.
    const int index = c.next;
    if (index == s->cueCount - 1)
      qSndCueEnd();
    else
      ++c.next;
    s->cueCallback(index);
  }
}

}  // namespace

// ---- fades -------------------------------------------------------------------------------------

QSndVoice* qSndFadeVoice(QSndVoice* voice, int stopAtEnd, float target) {
  if (!voice || qSndIsGroupHandle(voice) || !voice->buffer || !voice->sound) return nullptr;
  if (!gFades) gFades = qListCreate();
  if (!gFadePool) gFadePool = qListCreate();
  auto* f = static_cast<QSndFade*>(qListPopFront(gFadePool));
  if (!f) f = static_cast<QSndFade*>(std::calloc(1, sizeof(QSndFade)));
  if (!f) return stopAtEnd ? nullptr : voice;
  // The fade starts from the device's present level, since the voice's stored volume does not
  // follow earlier fades or muting.
  int current = 0;
  plSndGetVolume(voice->buffer, &current);
  f->target = static_cast<float>(qSndVolumeToDb(voice->sound->volume * target * qSndMaster()));
  f->current = static_cast<float>(current);
  f->voice = voice;
  f->stopAtEnd = stopAtEnd;
  qListPrepend(gFades, f);
  return stopAtEnd ? nullptr : voice;
}

QSndVoice* qSndPlay3DFade(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity, float target,
                          int stopAtEnd) {
  QSndVoice* v = qSndPlay3D(sound, position, volume, velocity);
  if (v && !qSndIsGroupHandle(v) && target != -1.0f && target != volume) qSndFadeVoice(v, stopAtEnd, target);
  return v;
}

void qSndUpdateFades(float frameTime) {
  if (!gFades) return;
  // Works from a copy, because finished fades leave gFades during the loop.
  std::vector<QSndFade*> active;
  for (int i = 0; i < qListCount(gFades); ++i) active.push_back(static_cast<QSndFade*>(qListGetAt(gFades, i)));
  for (QSndFade* f : active) {
    const float direction = (f->target - f->current < 0.0f) ? -1.0f : 1.0f;
    // The level moves 2500 units a second: from 0 to -1000 takes 0.4 s, in steps of 250 at 0.1 s a
    // frame. The last step is cut to the target, so the equality test below comes true.
    f->current += frameTime * direction * 2500.0f;
    if ((direction < 0.0f && f->current <= f->target) || (direction > 0.0f && f->current >= f->target))
      f->current = f->target;
    if (f->current < -10000.0f) f->current = -10000.0f;
    if (f->current > 0.0f) f->current = 0.0f;
    plSndSetVolume(f->voice->buffer, static_cast<int>(f->current));
    if (f->current == f->target || f->target < -10000.0f || f->target > 0.0f) {
      if (f->stopAtEnd) qSndStop(f->voice);
      qListRemove(gFades, f);
      qListPrepend(gFadePool, f);
    }
  }
}

void qSndStopFades() {
  while (auto* f = static_cast<QSndFade*>(qListPopFront(gFades))) {
    // qSndShutdown gets here after the device has closed, when only the records are left to free.
    if (gSnd.open) qSndStop(f->voice);
    std::free(f);
  }
  while (void* f = qListPopFront(gFadePool)) std::free(f);
  gFades = qListDestroy(gFades);
  gFadePool = qListDestroy(gFadePool);
}

// Must run while the sound's voices still exist: the search reads them through each fade, and a
// fade left behind would reach a released voice in the next update.
void qSndForgetVoices(QSndSound* sound) {
  if (gSnd.cue.sound == sound) qSndCueEnd();
  qSndGroupsForgetSound(sound);
  if (gFades) {
    std::vector<QSndFade*> gone;
    for (int i = 0; i < qListCount(gFades); ++i) {
      auto* f = static_cast<QSndFade*>(qListGetAt(gFades, i));
      if (f->voice->sound == sound) gone.push_back(f);
    }
    for (QSndFade* f : gone) {
      qListRemove(gFades, f);
      qListPrepend(gFadePool, f);
    }
  }
}

// ---- snapshot lists ----------------------------------------------------------------------------

qList* qSndListPlaying() {
  qList* list = qListCreate();
  auto* head = static_cast<SnapshotEntry*>(std::calloc(1, sizeof(SnapshotEntry)));
  if (!head) return list;
  head->master = qSndMaster();
  // A pausedBy of 0 means not paused by a list, so the serial skips 0 when it wraps.
  if (++gSnapshot.serial == 0) gSnapshot.serial = 1;
  head->serial = gSnapshot.serial;
  qListAppend(list, head);
  auto add = [&](QSndVoice* v, QSndSound* s) {
    if (!v || !v->buffer || !plSndIsPlaying(v->buffer)) return;
    auto* e = static_cast<SnapshotEntry*>(std::calloc(1, sizeof(SnapshotEntry)));
    if (!e) return;
    e->voice = v;
    e->sound = s;
    e->volume = v->volume;
    if (v->positioned) {
      e->flags = 1;
      e->position = v->position;
      e->velocity = v->velocity;
    }
    qListAppend(list, e);
  };
  for (int i = 0; i < qSndSetCount(); ++i) {
    QSndSet* set = qSndGetSet(i);
    for (int k = 0; k < set->soundCount; ++k) {
      QSndSound* s = &set->sounds[k];
      if (!s->firstVoice.buffer) continue;
      add(&s->firstVoice, s);
      for (int v = 0; v < s->voiceCount; ++v) add(s->voices[v], s);
    }
  }
  return list;
}

int qSndStopList(qList* list) {
  if (qListCount(list) < 1) return 1;
  const uint32_t serial = static_cast<SnapshotEntry*>(qListGetAt(list, 0))->serial;
  for (int i = 1; i < qListCount(list); ++i) {
    auto* e = static_cast<SnapshotEntry*>(qListGetAt(list, i));
    // A voice that has ended since the snapshot gets no stamp, so it will not be resumed.
    if (!e->voice->buffer || !plSndIsPlaying(e->voice->buffer)) continue;
    // Must come before the stamp, since qSndStop clears pausedBy.
    qSndStop(e->voice);
    e->voice->pausedBy = serial;
  }
  return 1;
}

int qSndResumeSound(QSndSound* sound, int change) {
  // A call from qSndResumeList uses that list's serial; a call from elsewhere uses the newest
  // list's.
  const uint32_t serial = gSnapshot.resuming ? gSnapshot.resuming : gSnapshot.serial;
  if (!sound || !(sound->flags & Q_SND_LOADED) || serial == 0) return 0;
  int resumed = 0;
  auto resume = [&](QSndVoice* v) {
    if (!v || v->pausedBy != serial) return;
    // Cleared at once, because qSndResumeList calls this for each entry: with two voices of a
    // sound in the list, the first call resumes both and the second finds none.
    v->pausedBy = 0;
    if (!v->buffer) return;
    int volume = v->volume + change;
    if (volume < -10000) volume = -10000;
    if (volume > 0) volume = 0;
    v->volume = volume;
    qSndSetVoice3D(v, nullptr, nullptr, 0);
    plSndPlay(v->buffer, (sound->flags & Q_SND_LOOPED) != 0);
    ++resumed;
  };
  resume(&sound->firstVoice);
  for (int i = 0; i < sound->voiceCount; ++i) resume(sound->voices[i]);
  return resumed;
}

// The change of master since the snapshot is added to each resumed voice: from 1.0 to 0.5 it is
// -1000, which turns a voice at -500 into -1500.
int qSndResumeList(qList* list) {
  if (qListCount(list) < 1) return 1;
  const auto* head = static_cast<SnapshotEntry*>(qListGetAt(list, 0));
  // The master volume's change, in decibels, applied to each voice's stored decibels.
  const int change = qSndVolumeToDb(qSndMaster()) - qSndVolumeToDb(head->master);
  gSnapshot.resuming = head->serial;
  for (int i = 1; i < qListCount(list); ++i) {
    auto* e = static_cast<SnapshotEntry*>(qListGetAt(list, i));
    if (e->sound) qSndResumeSound(e->sound, change);
  }
  gSnapshot.resuming = 0;
  return 1;
}

int qSndFreeList(qList* list) {
  while (void* e = qListPopFront(list)) std::free(e);
  qListDestroy(list);
  return 1;
}

// ---- the per-frame update ----------------------------------------------------------------------

void qSndUpdate(int runQueueFlag) {
  if (!gSnd.initialised) return;
  const float dt = qTimerFrameTime;
  // The device goes first, so the steps after it work from its state for this frame.
  plSndAdvance(dt);
  qSndUpdateFades(dt);
  trackCues();
  if (runQueueFlag) runQueue(dt);
  qSndUpdateGroups();
}
