// Playing sounds: voices of a sound, play, stop and status, the per-voice parameters.
#include "qSndLocal.h"
#include "qUtil.h"

namespace {
constexpr int kExtraVoices = 7;
constexpr const char* kModule = "qSound\\qsnd_play";
qSndPlayObserver gPlayObserver = nullptr;
qSndStopObserver gStopObserver = nullptr;
qCdObserver gMusicObserver = nullptr;
int gPlaySerial = 0;
}  // namespace

void qSndSetObservers(qSndPlayObserver play, qCdObserver music) {
  gPlayObserver = play;
  gMusicObserver = music;
}

void qSndSetStopObserver(qSndStopObserver stop) { gStopObserver = stop; }

void qSndNoteMusic(int track, int mode) {
  if (gMusicObserver) gMusicObserver(track, mode);
}

// A group arrives here as a sound pointer. Both records keep kind in the same place, so it is read
// before any other field to tell them apart.
QSndVoice* qSndPlay(QSndSound* sound, float volume) {
  if (!gSnd.initialised || !gSnd.open || !sound) return nullptr;
  if (sound->kind == 1) return qSndPlayGroup(reinterpret_cast<QSndGroup*>(sound), volume);
  return qSndPlay3D(sound, nullptr, volume, nullptr);
}

QSndVoice* qSndPlay3D(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity) {
  if (!gSnd.initialised || !gSnd.open || !sound) return nullptr;
  if (sound->kind == 1) return qSndPlayGroup3D(reinterpret_cast<QSndGroup*>(sound), position, volume, velocity);
  if (!(sound->flags & Q_SND_LOADED)) return nullptr;
  sound->startOffset = 0.0f;
  // The master volume is taken now: sound 0.5, master 0.5 and caller 1 give 0.25, which
  // qSndPlayVoice turns into -2000. A queued sound keeps this product, whatever the master becomes
  // before it starts.
  const float effective = sound->volume * qSndMaster() * volume;
  if (sound->flags & Q_SND_QUEUE) {
    if (sound->flags & Q_SND_LOOPED)
      qErrReport(QERR_WARNING, kModule, __LINE__, "%s: queued sound is also looped.", sound->name);
    qSndQueue(sound, position, effective, velocity, 0);
    return nullptr;
  }
  return qSndPlayVoice(sound, effective, position, velocity, 0);
}

// Prefers an idle voice, the sound's own first, and duplicates the buffer only when none is free.
// Held voices are passed over even when silent. Null means no voice to spare or no memory.
QSndVoice* qSndGetVoice(QSndSound* sound) {
  if (!sound || !sound->firstVoice.buffer) return nullptr;
  QSndVoice* first = &sound->firstVoice;
  if (!first->held && !plSndIsPlaying(first->buffer)) return first;
  for (int i = 0; i < sound->voiceCount; ++i) {
    QSndVoice* v = sound->voices[i];
    if (v && v->buffer && !v->held && !plSndIsPlaying(v->buffer)) return v;
  }
  if (sound->voiceCount >= kExtraVoices) return nullptr;
  plSndBuffer dup = plSndDuplicate(first->buffer);
  if (!dup) {
    Q_SND_DSERR(PL_SND_ERR_OUTOFMEMORY, kModule);
    return nullptr;
  }
  auto* v = static_cast<QSndVoice*>(std::calloc(1, sizeof(QSndVoice)));
  auto** grown = static_cast<QSndVoice**>(std::realloc(sound->voices, sizeof(QSndVoice*) * (sound->voiceCount + 1)));
  if (!v || !grown) {
    std::free(v);
    // A successful realloc has already given up the old array, so the new one is kept even though
    // no voice is added.
    if (grown) sound->voices = grown;
    plSndRelease(dup);
    return nullptr;
  }
  v->buffer = dup;
  v->sound = sound;
  sound->voices = grown;
  sound->voices[sound->voiceCount++] = v;
  return v;
}

QSndVoice* qSndPlayVoice(QSndSound* sound, float volume, const qVec3* position, const qVec3* velocity,
                         uint32_t startByte) {
  if (!sound || sound->kind != 0 || !sound->firstVoice.buffer) return nullptr;
  const int db = qSndVolumeToDb(volume);
  QSndVoice* voice = qSndGetVoice(sound);
  // With no voice to be had, the first one is taken over and restarted from startByte.
  if (!voice || !voice->buffer) voice = &sound->firstVoice;
  voice->kind = 0;
  voice->pausedBy = 0;
  voice->sound = sound;
  voice->volume = db;
  // A position counts only for a sound that may be positioned; any other plays flat at its
  // volume (the 3-D call leaves such a voice's volume as it was).
  if (position && (sound->flags & Q_SND_3D)) {
    if (qSndSetVoice3D(voice, position, velocity, 0) == 0 && !(sound->flags & Q_SND_LOOPED)) return nullptr;
  } else {
    // Muting silences the device only; the voice's stored volume keeps the real level.
    plSndSetVolume(voice->buffer, qSndIsMuted() ? -10000 : voice->volume);
  }
  plSndSetPosition(voice->buffer, startByte);
  // Cue times become moments on the real-time clock: a cue at 2.0 s, started at 100.0 with an
  // offset of 0.5, falls due at 101.5. The module follows one sound's cues at a time, so this
  // start replaces any earlier one.
  if (sound->cueCount > 0 && sound->cueCallback) {
    for (int i = 0; i < sound->cueCount; ++i)
      sound->cueDue[i] = sound->cueTimes[i] + qTimerRealTime - sound->startOffset;
    qSndCueStart(sound, voice);
  }
  Q_SND_DSERR(plSndPlay(voice->buffer, (sound->flags & Q_SND_LOOPED) != 0), kModule);
  ++gPlaySerial;
  if (gPlayObserver)
    gPlayObserver(sound->name ? sound->name : "", gPlaySerial,
                  position && (sound->flags & Q_SND_3D) && qSndGetListener(nullptr, nullptr) ? position : nullptr);
  return voice;
}

int qSndStop(QSndVoice* handle) {
  if (!gSnd.initialised || !gSnd.open || !handle) return -1;
  if (qSndIsGroupHandle(handle)) return qSndGroupStopHandle(handle);
  if (gSnd.cue.sound && gSnd.cue.sound == handle->sound) qSndCueEnd();
  handle->pausedBy = 0;
  if (!handle->buffer) return -1;
  // Asked before the stop, since afterwards the buffer no longer plays; the observer hears only of
  // voices that were sounding.
  const bool sounding = gStopObserver && plSndIsPlaying(handle->buffer);
  Q_SND_DSERR(plSndStop(handle->buffer), kModule);
  if (sounding) gStopObserver(handle->sound && handle->sound->name ? handle->sound->name : "");
  return 0;
}

// Gives -1 when the module is not open or there is no handle, so callers must compare with 1 and
// not test for non-zero.
int qSndIsPlaying(QSndVoice* handle) {
  if (!gSnd.initialised || !gSnd.open || !handle) return -1;
  if (qSndIsGroupHandle(handle)) return qSndGroupIsRunningHandle(handle);
  if (!handle->buffer) return 0;
  return plSndIsPlaying(handle->buffer) ? 1 : 0;
}

int qSndSetVoiceVolume(QSndVoice* voice, float volume) {
  if (!voice || qSndIsGroupHandle(voice)) return 0;
  voice->volume = qSndVolumeToDb(volume * qSndMaster());
  return qSndSetVoice3D(voice, nullptr, nullptr, 0);
}

// Maps 0..1 onto the sound's own range, then clamps to the device's limits: with a range of 11025
// to 22050, 0.5 asks for 16537 Hz if the limits allow it. NaN counts as 0.
int qSndSetVoiceFrequency(QSndVoice* voice, float fraction) {
  if (!voice || qSndIsGroupHandle(voice) || !voice->sound || voice->sound->kind != 0 || !voice->buffer) return -1;
  if (!(fraction > 0.0f)) fraction = 0.0f;
  if (fraction > 1.0f) fraction = 1.0f;
  const QSndSound* s = voice->sound;
  const double hz = s->frequencyMin + fraction * (s->frequencyMax - s->frequencyMin);
  const uint32_t rate = hz < PL_SND_FREQUENCY_MIN
                            ? PL_SND_FREQUENCY_MIN
                            : (hz > PL_SND_FREQUENCY_MAX ? PL_SND_FREQUENCY_MAX : static_cast<uint32_t>(hz));
  const int rc = plSndSetFrequency(voice->buffer, rate);
  if (rc != PL_SND_OK) return Q_SND_DSERR(rc, kModule);
  voice->frequency = rate;
  return 1;
}

// A held voice is left out when qSndGetVoice looks for an idle one. Holds do not nest: a second
// lock returns 0 and one unlock ends the hold.
int qSndLockVoice(QSndVoice* voice) {
  if (!voice || qSndIsGroupHandle(voice) || voice->held) return 0;
  voice->held = 1;
  return 1;
}

int qSndUnlockVoice(QSndVoice* voice) {
  if (!voice || qSndIsGroupHandle(voice) || !voice->held) return 0;
  voice->held = 0;
  return 1;
}

// Has to be set before the sound is played, because qSndPlayVoice starts cue tracking only when a
// callback is present.
void qSndSetCueCallback(QSndSound* sound, QSndCueFn callback) {
  if (sound && sound->kind == 0) sound->cueCallback = callback;
}
