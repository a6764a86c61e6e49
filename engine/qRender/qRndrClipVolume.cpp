// The clip volume: a screen rectangle and a depth range that 2-D drawing outside the 3-D
// pipeline (widget lines, the path-net overlay) clips its segments and points against.
#include "qMath.h"
#include "qRender.h"

qClipVolume qClipCurrent{};

void qClipSetVolume(const qVec3* min, const qVec3* max) {
  if (!min || !max) return;
  qClipVolume& v = qClipCurrent;
  v.minX = min->x, v.minY = min->y, v.minZ = min->z;
  v.maxX = max->x, v.maxY = max->y, v.maxZ = max->z;
  v.left = qFtoiTrunc(v.minX);
  v.top = qFtoiTrunc(v.minY);
  v.right = qFtoiTrunc(v.maxX);
  v.bottom = qFtoiTrunc(v.maxY);
}

namespace {

// Moves p along the segment towards q onto depth z.
void toDepth(qVec3* p, const qVec3* q, float z) {
  const float t = (z - p->z) / (q->z - p->z);
  p->x += t * (q->x - p->x);
  p->y += t * (q->y - p->y);
  p->z = z;
}

// One axis of the 2-D clip: u is the axis clipped (x or y), v the other.
int clipAxis(float& au, float& av, float& bu, float& bv, float lo, float hi, int* aClipped, int* bClipped) {
  if ((au > hi && bu > hi) || (au < lo && bu < lo)) {
    if (aClipped) *aClipped = 1;
    if (bClipped) *bClipped = 1;
    return 0;
  }
  auto move = [](float& pu, float& pv, float qu, float qv, float e) {
    pv = pv + (e - pu) * (qv - pv) / (qu - pu);
    pu = e;
  };
  if (au < lo || au > hi) {
    move(au, av, bu, bv, au < lo ? lo : hi);
    if (aClipped) *aClipped = 1;
  }
  if (bu < lo || bu > hi) {
    move(bu, bv, au, av, bu < lo ? lo : hi);
    if (bClipped) *bClipped = 1;
  }
  return 1;
}

}  // namespace

int qClipSegmentDepth(qVec3* a, qVec3* b) {
  if (!a || !b) return 0;
  const qClipVolume& v = qClipCurrent;
  if ((a->z > v.maxZ && b->z > v.maxZ) || (a->z < v.minZ && b->z < v.minZ)) return 0;
  if (a->z < v.minZ) toDepth(a, b, v.minZ);
  if (b->z < v.minZ) toDepth(b, a, v.minZ);
  if (b->z > v.maxZ) toDepth(b, a, v.maxZ);
  if (a->z > v.maxZ) toDepth(a, b, v.maxZ);
  return 1;
}

int qClipLine2D(qVec2* a, qVec2* b, int* aClipped, int* bClipped) {
  if (!a || !b) return 0;
  const qClipVolume& v = qClipCurrent;
  if (!clipAxis(a->x, a->y, b->x, b->y, v.minX, v.maxX, aClipped, bClipped)) return 0;
  return clipAxis(a->y, a->x, b->y, b->x, v.minY, v.maxY, aClipped, bClipped);
}

int qClipPointInDepth(const qVec3* p) { return p && qClipCurrent.minZ <= p->z && p->z <= qClipCurrent.maxZ ? 1 : 0; }

int qClipPointInRect(const qVec2* p) {
  const qClipVolume& v = qClipCurrent;
  return p && v.minX <= p->x && p->x <= v.maxX && v.minY <= p->y && p->y <= v.maxY ? 1 : 0;
}
