/*
 * Fills a camera mode's distances, offset, rotation and look limits from a definition list,
 * turning angles given in degrees into radians as they are stored.
 */
#include "mechCamera.h"

#include "qReader.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

}  // namespace

bool CMechTetherCamera::ReadParams(const qRdrValue* list) {
  if (!list) return false;
  qRdrGetFloat(list, "dist", &distance);
  qRdrGetFloat(list, "dist_vary_factor", &distanceVaryFactor);
  qRdrGetFloat(list, "dist_vary", &distanceVary);
  qRdrGetFloat(list, "dist_factor", &distanceFactor);
  qRdrGetFloat(list, "dist_catch_up", &distanceCatchUp);
  float v[3];
  if (qRdrGetVec3(list, "desired_pos", v)) desiredPosition = {v[0], v[1], v[2]};
  float a[3] = {0, 0, 0};
  if (qRdrGetVec3(list, "delta_rot", a))
    qQuatFromEuler(&deltaRotation, a[1] * kDegrees, a[0] * kDegrees, a[2] * kDegrees);
  const qRdrValue* limits = qRdrFind(list, "look_limits");
  // The values sit in list slots 1 to 4, in the order left, right, up, down. A shorter list
  // changes none of the limits, while one unreadable value skips just its own field.
  if (limits && qRdrItemCount(limits) >= 4) {
    float* fields[4] = {&leftLimit, &rightLimit, &upLimit, &downLimit};
    for (int i = 0; i < 4; ++i) {
      float f;
      if (qRdrToFloat(&limits->list[i + 1], &f)) *fields[i] = f * kDegrees;
    }
  }
  return true;
}
