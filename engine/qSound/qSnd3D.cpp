// The listener and the module's own 3-D model: pan and distance attenuation from the
// listener's right axis and position, and the Doppler shift from the two velocities.
#include <bit>
#include <cmath>

#include "qSndLocal.h"

namespace {

struct Listener {
  qMat34 matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qVec3 velocity{0, 0, 0};
  int set = 0;  // until the first call every voice is heard flat
  float speedOfSound = 345.0f;
  float inverseSpeed = 1.0f / 345.0f;
};

Listener gListener;

// Truncation toward zero into -limit..limit (NaN gives -limit: silence).
int clampTrunc(double v, int limit) {
  if (!(v > -limit)) return -limit;
  if (v > limit) return limit;
  return static_cast<int>(v);
}

}  // namespace

void qSndResetListener() { gListener = Listener{}; }

int qSndSetListener(const qMat34* matrix, const qVec3* velocity) {
  if (matrix) gListener.matrix = *matrix;
  if (velocity) gListener.velocity = *velocity;
  gListener.set = 1;
  return 1;
}

int qSndGetListener(qMat34* matrix, qVec3* velocity) {
  if (matrix) *matrix = gListener.matrix;
  if (velocity) *velocity = gListener.velocity;
  return gListener.set;
}

float qSndGetSpeedOfSound() { return gListener.speedOfSound; }

void qSndSetSpeedOfSound(float speed) {
  gListener.speedOfSound = speed;
  gListener.inverseSpeed = speed != 0.0f ? 1.0f / speed : 0.0f;
}

int qSndSetVoice3D(QSndVoice* voice, const qVec3* position, const qVec3* velocity, int doppler) {
  if (!voice || qSndIsGroupHandle(voice)) return -1;
  QSndSound* sound = voice->sound;
  if (position && sound && !(sound->flags & Q_SND_3D)) return 1;
  if (!voice->buffer) return -1;
  const bool muted = qSndIsMuted();
  int volume;
  int pan = 0;
  if (gListener.set && (voice->positioned || position)) {
    if (!sound || sound->kind != 0) return -1;
    if (position) {
      voice->position = *position;
      voice->positioned = 1;
    }
    if (velocity) voice->velocity = *velocity;
    volume = muted ? -10000 : voice->volume;
    const qVec3& lp = gListener.matrix.T;
    const qVec3 d{voice->position.x - lp.x, voice->position.y - lp.y, voice->position.z - lp.z};
    const float s = d.x * d.x + d.y * d.y + d.z * d.z;
    float distance = 0.0f;
    float inverse;
    if (s == 0.0f) {
      inverse = 1.0f / sound->rangeMin;
    } else {
      // A square root estimate from the float's bits.
      const int32_t bits = (std::bit_cast<int32_t>(s) >> 1) + 0x1FC00000;
      distance = std::bit_cast<float>(bits);
      inverse = 1.0f / distance;
      const qVec3& r = gListener.matrix.X;
      pan = clampTrunc(static_cast<double>((d.x * r.x + d.y * r.y + d.z * r.z) * inverse * 1600.0f), 10000);
    }
    if (!(distance <= sound->rangeMax)) {  // beyond range max, or no number at all
      Q_SND_DSERR(plSndSetVolume(voice->buffer, -10000), "qSound\\qsnd_3d");
      return 0;
    }
    if (distance >= sound->rangeMin) {
      const double fall = (static_cast<double>(distance) / sound->rangeMin - 1.0) * -600.0;
      volume = clampTrunc(static_cast<double>(volume) + clampTrunc(fall, 10000), 10000);
      if (volume < -10000) volume = -10000;
    }
    if (doppler) {
      const qVec3& lv = gListener.velocity;
      const qVec3 rv{voice->velocity.x - lv.x, voice->velocity.y - lv.y, voice->velocity.z - lv.z};
      const float factor = 1.0f - (rv.x * d.x + rv.y * d.y + rv.z * d.z) * inverse * gListener.inverseSpeed;
      const uint32_t base =
          voice->frequency ? voice->frequency : static_cast<uint32_t>(plSndBufferFormat(voice->buffer).rate);
      // The shift applies to the voice's own frequency each time, never to a shifted one.
      double hz = static_cast<double>(base) * factor;
      if (!(hz >= PL_SND_FREQUENCY_MIN)) hz = PL_SND_FREQUENCY_MIN;
      if (hz > PL_SND_FREQUENCY_MAX) hz = PL_SND_FREQUENCY_MAX;
      const int rc = plSndSetFrequency(voice->buffer, static_cast<uint32_t>(hz));
      if (rc != PL_SND_OK) return Q_SND_DSERR(rc, "qSound\\qsnd_3d");
    }
  } else {
    volume = muted ? -10000 : voice->volume;
    pan = 0;
  }
  plSndSetPan(voice->buffer, pan);  // a buffer without pan control keeps its centre
  return Q_SND_DSERR(plSndSetVolume(voice->buffer, volume), "qSound\\qsnd_3d");
}
