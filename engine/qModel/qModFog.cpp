// Distance-and-altitude fog factors for bounding spheres, polygon vertices (software) and
// model vertices (hardware).
#include <cstring>

#include "qModLocal.h"
#include "qVideo.h"

// Fog strength here is a factor from 0 to 1: a distance ramp from fogNear to fogFar times an
// altitude ramp that falls from 1 at fogAltLow to 0 at fogAltHigh. Distance uses only camera-space
// x and z, while altitude comes from the view-to-world matrix. gModFogPoint estimates a whole
// sphere, and the two vertex passes work on positions already placed in gModPolyCamera or
// gModCameraVertices. Both passes return 0 when no factor exceeds Q_FOG_MIN.
qVec3 gModCameraVertices[Q_WORK_VERTICES];
float gModVertexFog[Q_WORK_VERTICES];

namespace {

// World height of a camera-space point (the view-to-world matrix's Y column).
float altitude(const qVec3& p) {
  const qMat34* m = qMatViewToWorld();
  return p.x * m->X.y + p.y * m->Y.y + p.z * m->Z.y + m->T.y;
}

float clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// The altitude factor of the software vertex fog: 0 at or above high, falling to 1 at low.
float altitudeFactorSW(float a) {
  if (a >= gMod.fogAltHigh) return 0.0f;
  if (a > gMod.fogAltLow) return (gMod.fogAltHigh - a) * gMod.fogInvAltRange;
  return 1.0f;
}

}  // namespace

// Gives the strongest fog the sphere can meet, pairing its farthest distance with its lowest
// altitude. With fogNear 100, fogInvRange 0.005, d 150 and r 30, the farthest point is 180, so the
// distance part is 80 * 0.005 = 0.4.
float gModFogPoint(const qVec3* c, float r) {
  const float d = qFastSqrt(c->x * c->x + c->z * c->z);
  if (d + r <= gMod.fogNear) return 0.0f;
  const float a = altitude(*c);
  if (a - r >= gMod.fogAltHigh) return 0.0f;
  const float lowest = a - r > gMod.fogAltLow ? a - r : gMod.fogAltLow;
  if (d - r >= gMod.fogFar) {
    if (a + r <= gMod.fogAltLow) return 1.0f;
    return clamp01((gMod.fogAltHigh - lowest) * gMod.fogInvAltRange);
  }
  const float farthest = d + r < gMod.fogFar ? d + r : gMod.fogFar;
  float f = (farthest - gMod.fogNear) * gMod.fogInvRange;
  if (a + r > gMod.fogAltLow) f *= (gMod.fogAltHigh - lowest) * gMod.fogInvAltRange;
  return clamp01(f);
}

int gModFogVerticesSW(int n, int* varies) {
  n = n < 0 ? 0 : (n > Q_POLY_SLOTS ? Q_POLY_SLOTS : n);
  float factor[Q_POLY_SLOTS];
  bool computed = false;
  for (int i = 0; i < n; ++i) {
    const qVec3& p = gModPolyCamera[i];
    const float d2 = p.x * p.x + p.z * p.z;
    if (d2 < gMod.fogNear2) {
      factor[i] = 0.0f;
      continue;
    }
    computed = true;
    const float fd = d2 >= gMod.fogFar2 ? 1.0f : (qFastSqrt(d2) - gMod.fogNear) * gMod.fogInvRange;
    factor[i] = fd * altitudeFactorSW(altitude(p));
  }
  // When all vertices are nearer than fogNear, this leaves before *varies is written.
  if (!computed) return 0;
  bool fogged = false;
  for (int i = 0; i < n; ++i) {
    factor[i] = clamp01(factor[i]);
    if (factor[i] > Q_FOG_MIN) fogged = true;
  }
  // Each factor is compared with the first one only. A fogged polygon of even strength leaves
  // *varies as the caller set it, so it must be initialised beforehand.
  for (int i = 1; i < n; ++i) {
    const float diff = factor[i] - factor[0];
    if (diff > Q_FOG_MIN || diff < -Q_FOG_MIN) {
      if (varies) *varies = 1;
      break;
    }
  }
  if (!fogged) {
    if (varies) *varies = 0;
    return 0;
  }
  // The software path's per-vertex level is the shade: the rasteriser fogs by it.
  for (int i = 0; i < n; ++i) {
    if (factor[i] > Q_FOG_MIN) gModVertexLight[i].shade = 255.0f * factor[i];
  }
  return 1;
}

int gModFogVerticesHW(int n) {
  n = n < 0 ? 0 : (n > Q_WORK_VERTICES ? Q_WORK_VERTICES : n);
  bool fogged = false;
  for (int i = n - 1; i >= 0; --i) {
    const qVec3& p = gModCameraVertices[i];
    const float d2 = p.x * p.x + p.z * p.z;
    const float a = altitude(p);
    float f;
    if (d2 <= gMod.fogNear2 || a >= gMod.fogAltHigh) {
      f = 0.0f;
    } else if (d2 >= gMod.fogFar2) {
      f = a <= gMod.fogAltLow ? 1.0f : (gMod.fogAltHigh - a) * gMod.fogInvAltRange;
    } else {
      f = (qFastSqrt(d2) - gMod.fogNear) * gMod.fogInvRange;
      if (a > gMod.fogAltLow) f *= (gMod.fogAltHigh - a) * gMod.fogInvAltRange;
    }
    f = clamp01(f);
    gModVertexFog[i] = f;
    if (f > Q_FOG_MIN) fogged = true;
  }
  if (!fogged) return 0;
  const float scaled[3] = {gMod.fogColor[0] * 255.0f, gMod.fogColor[1] * 255.0f, gMod.fogColor[2] * 255.0f};
  // The driver is told of the fog colour only when it differs from the last one applied.
  if (std::memcmp(scaled, gModFogColorTarget, sizeof scaled) != 0) {
    std::memcpy(gModFogColorTarget, scaled, sizeof scaled);
    if (qVidDriver.ApplyFogColor) qVidDriver.ApplyFogColor();
  }
  return 1;
}
