/*
 * Forwards a play request to qSndPlay3DFade unless the sound is null, which gives null.
 */
#include "common/soundCueLeast.h"

#include "qSound.h"

QSndVoice* SoundCuePlay3D(QSndSound* sound, const qVec3* position, float volume, const qVec3* velocity,
                          float fadeTarget) {
  if (!sound) return nullptr;
  return qSndPlay3DFade(sound, position, volume, velocity, fadeTarget, 0);
}
