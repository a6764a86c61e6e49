// The frame's planar-shadow casters, in their least form: a list that stays empty until the
// casters are collected from the scene; tests set one.
#include <algorithm>
#include <cstring>

#include "qModel.h"

namespace {

constexpr int kMaxCasters = 64;
struct Casters {
  ShadowCaster list[kMaxCasters];
  int count = 0;
  float shiftX = 0, shiftZ = 0;
};
Casters gCasters;

}  // namespace

int gModShadowCasterCount() { return gCasters.count; }
const ShadowCaster* gModShadowCasterList() { return gCasters.list; }

void gModShadowViewShift(float* x, float* z) {
  if (x) *x = gCasters.shiftX;
  if (z) *z = gCasters.shiftZ;
}

void gModShadowSetCasters(const ShadowCaster* casters, int count, float shiftX, float shiftZ) {
  gCasters.count = casters ? std::clamp(count, 0, kMaxCasters) : 0;
  if (gCasters.count) std::memcpy(gCasters.list, casters, sizeof(ShadowCaster) * gCasters.count);
  gCasters.shiftX = shiftX;
  gCasters.shiftZ = shiftZ;
}
