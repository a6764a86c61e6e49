// Sound cues and subtitles.
#include "common/soundCue.h"

#include <cmath>
#include <list>
#include <new>

#include "common/hudCalls.h"
#include "common/soundCueState.h"
#include "common/worldState.h"
#include "qUtil.h"

// Shared by the reader, the play calls and the gate reset; its default cue serves sounds that have
// none of their own.
SoundCueState gSoundCues;

namespace {

// The first element of the list after the key, or the bare value itself.
const qRdrValue* keyValue(const qRdrValue* entry, const char* key) {
  const qRdrValue* v = qRdrFind(entry, key);
  // A list with nothing after the key gives null, which SoundCueRead treats as if the key were
  // absent.
  if (v && v->type == Q_RDR_LIST) return qRdrItemCount(v) >= 1 ? &v->list[1] : nullptr;
  return v;
}

// Never returns null: sounds without a cue share the default one, whose zero delay keeps its gate
// open for all of them.
SoundCue* cueOf(QSndSound* sound) {
  auto* cue = static_cast<SoundCue*>(qSndGetUserData(sound));
  return cue ? cue : &SoundCueDefault();
}

// The gate: true when the cue lets the sound play now (and moves the gate on).
bool passGate(SoundCue* cue) {
  const float now = MissionElapsedTime();
  // The comparison is strict and a refused call leaves the gate alone: with a delay of 10, a play
  // at 5 sets it to 15, a try at 14 fails without extending it, and one at exactly 15 passes.
  if (cue->nextAllowed > now) return false;
  if (cue->minDelay > 0.0f) cue->nextAllowed = now + cue->minDelay;
  return true;
}

void showSubtitle(const SoundCue* cue) {
  if (gSoundCues.subtitles && cue->hasSubtitle) HudPrint(cue->subtitle.c_str());
}

}  // namespace

SoundCue& SoundCueDefault() { return gSoundCues.defaultCue; }

// Returns null when neither key is found, so that the sound falls back to the default cue; a key
// with an unusable value still makes a cue, with no delay or no subtitle.
void* SoundCueRead(void* /*sound*/, const qRdrValue* entry) {
  if (!entry) return nullptr;
  float delay = 0.0f;
  bool found = false;
  if (const qRdrValue* d = keyValue(entry, "MINDELAY")) {
    found = true;
    // An integer counts as its value in seconds; anything else that is no finite number
    // leaves the sound unthrottled.
    if (d->type == Q_RDR_FLOAT && std::isfinite(d->f))
      delay = d->f;
    else if (d->type == Q_RDR_INT)
      delay = static_cast<float>(d->i);
  }
  std::string subtitle;
  bool hasSubtitle = false;
  if (const qRdrValue* s = keyValue(entry, "SUBTITLE")) {
    found = true;
    if (s->type == Q_RDR_STRING && s->s) {
      const char* text = qLocString(s->s);
      subtitle = text ? text : s->s;
      hasSubtitle = true;
    }
  }
  if (!found) return nullptr;
  auto* cue = new (std::nothrow) SoundCue;
  if (!cue) return nullptr;
  cue->subtitle = std::move(subtitle);
  cue->hasSubtitle = hasSubtitle;
  cue->minDelay = delay;
  gSoundCues.cues.push_back(cue);
  return cue;
}

void SoundCueFree(void* sound) {
  auto* cue = sound ? static_cast<SoundCue*>(qSndGetUserData(static_cast<QSndSound*>(sound))) : nullptr;
  if (!cue) return;
  // Taken off the list before the delete, or SoundCueResetGates would write through a dangling
  // pointer.
  gSoundCues.cues.remove(cue);
  delete cue;
}

QSndVoice* SoundCuePlay(QSndSound* sound, float volume) {
  if (!sound) return nullptr;
  SoundCue* cue = cueOf(sound);
  // The gate moves before the play call, so the delay runs even when the library gives no voice.
  if (!passGate(cue)) return nullptr;
  QSndVoice* voice = qSndPlay(sound, volume);
  showSubtitle(cue);
  return voice;
}

QSndVoice* SoundCuePlay3D(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity,
                          float fadeTarget) {
  if (!sound) return nullptr;
  SoundCue* cue = cueOf(sound);
  if (!passGate(cue)) return nullptr;
  QSndVoice* voice = qSndPlay3DFade(sound, position, volume, velocity, fadeTarget, 0);
  showSubtitle(cue);
  return voice;
}

QSndVoice* SoundCuePlayPair(QSndSound* first, QSndSound* second, float volume, const qVec3* position,
                            const qVec3* velocity, float fadeTarget, QSndVoice** secondVoice) {
  QSndVoice* a = first ? qSndPlay3DFade(first, position, volume, velocity, fadeTarget, 0) : nullptr;
  QSndVoice* b = second ? qSndPlay3DFade(second, position, volume, velocity, fadeTarget, 0) : nullptr;
  if (gSoundCues.subtitles && (first || second)) {
    auto* ca = first ? static_cast<SoundCue*>(qSndGetUserData(first)) : nullptr;
    auto* cb = second ? static_cast<SoundCue*>(qSndGetUserData(second)) : nullptr;
    const bool hasA = ca && ca->hasSubtitle, hasB = cb && cb->hasSubtitle;
    if (hasA || hasB) {
      std::string line = hasA ? ca->subtitle : std::string();
      // The space goes in only between two subtitles: A and B print as "A B", B alone as "B".
      if (hasA && hasB) line += ' ';
      if (hasB) line += cb->subtitle;
      HudPrint(line.c_str());
    }
  }
  if (secondVoice) *secondVoice = b;
  return a;
}

// A gate left at 300 by the last mission would otherwise silence its sound for the first 300
// seconds of the next.
void SoundCueResetGates() {
  gSoundCues.defaultCue.nextAllowed = 0.0f;
  for (SoundCue* c : gSoundCues.cues) c->nextAllowed = 0.0f;
}

std::mutex& SoundLookupLock() {
  static std::mutex lock;
  return lock;
}

// The mutex is not recursive, so a caller that already holds SoundLookupLock must call qSndFind
// directly.
QSndSound* SoundFindLocked(const char* name) {
  std::lock_guard<std::mutex> hold(SoundLookupLock());
  return qSndFind(name);
}
