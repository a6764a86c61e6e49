// Aim and rotation arc limits (see arcLimit.h).
#include "entity/arcLimit.h"

#include <cmath>
#include <new>

namespace {

CArcAngle angle(float a) { return {std::sin(a), std::cos(a)}; }

// The direction turned by the rotation rows of the node's matrix (unturned without one).
qVec3 intoFrame(const qVec3& d, gw_node* entity) {
  // Only the three rows are used and no translation, since a direction has no position.
  const qMat34* m = entity ? gwObject3DGetMatrix(entity) : nullptr;
  if (!m) return d;
  auto dot = [&](const qVec3& r) { return r.x * d.x + r.y * d.y + r.z * d.z; };
  return {dot(m->X), dot(m->Y), dot(m->Z)};
}

}  // namespace

// ---- base and full circle -------------------------------------------------------------------------

CArcLimit::CArcLimit(float pitchMin, float pitchMax) : pitchMin_(angle(pitchMin)), pitchMax_(angle(pitchMax)) {}

// The heading may have any length, as its horizontal part is normalised here: heading (3, 9, 4)
// has h = 5, so pitch (0.5, 0.866) gives about (0.52, 0.5, 0.69).
qVec3 CArcLimit::Build(const qVec3& heading, const CArcAngle& pitch) {
  const float h = std::sqrt(heading.x * heading.x + heading.z * heading.z);
  // A vertical direction has no yaw and would divide by zero.
  if (h == 0.0f) return {0.0f, pitch.s, -pitch.c};
  return {pitch.c * heading.x / h, pitch.s, pitch.c * heading.z / h};
}

bool CArcLimit::Test(const qVec3& d) const { return PitchInside(d); }

bool CArcLimit::Clamp(const qVec3& d, qVec3* out) const {
  // The band test compares d.y with the sines of the bounds, so d must be of unit length and the
  // bounds within -pi/2 .. pi/2, where the sine rises with the angle.
  if (PitchInside(d)) {
    *out = d;
    return true;
  }
  *out = Build(d, ViolatedPitch(d));
  return false;
}

// Test is virtual, so the variant's own yaw rule applies here too.
bool CArcLimit::TestInFrame(const qVec3& direction, gw_node* entity) const {
  return Test(intoFrame(direction, entity));
}

bool CArcLimit::ClampInFrame(const qVec3& direction, gw_node* entity, qVec3* out) const {
  return Clamp(intoFrame(direction, entity), out);
}

// ---- heading ----------------------------------------------------------------------------------------

CArcLimitHeading::CArcLimitHeading(float pitchMin, float pitchMax, float yawMin)
    : CArcLimit(pitchMin, pitchMax), n_{std::cos(yawMin), 0.0f, -std::sin(yawMin)} {}

bool CArcLimitHeading::YawInside(const qVec3& d) const {
  const float along = n_.x * d.x + n_.z * d.z;
  // Both sides scale with the squared horizontal length, so pitch doesn't affect the tolerance of
  // about 0.003 rad. A vertical direction gives 0 < 0 and counts as outside.
  return along * along < 0.00001f * (d.x * d.x + d.z * d.z);
}

bool CArcLimitHeading::Test(const qVec3& d) const { return PitchInside(d) && YawInside(d); }

bool CArcLimitHeading::Clamp(const qVec3& d, qVec3* out) const {
  const bool pitchOk = PitchInside(d);
  if (pitchOk && YawInside(d)) {
    *out = d;
    return true;
  }
  const qVec3 heading{n_.z, 0.0f, -n_.x};  // yaw min's: (-sin, 0, -cos)
  CArcAngle pitch;
  // An allowed pitch is kept: d.y = 0.6 gives cosine 0.8. The max keeps rounding just above 1 from
  // reaching the root as a negative.
  if (pitchOk)
    pitch = {d.y, std::sqrt(std::max(0.0f, 1.0f - d.y * d.y))};
  else
    pitch = ViolatedPitch(d);
  *out = Build(heading, pitch);
  return false;
}

// ---- narrow and wide ---------------------------------------------------------------------------

CArcLimitNarrow::CArcLimitNarrow(float pitchMin, float pitchMax, float yawMin, float yawMax)
    : CArcLimit(pitchMin, pitchMax),
      n1_{-std::cos(yawMin), 0.0f, std::sin(yawMin)},
      n2_{std::cos(yawMax), 0.0f, -std::sin(yawMax)} {}

bool CArcLimitNarrow::Test(const qVec3& d) const { return PitchInside(d) && YawInside(d); }

// The smaller sine marks the crossed limit: for yaw -0.5 .. 0.5 and a heading at 1, D1 = 0.997 and
// D2 = -0.479, so yaw max is taken.
qVec3 CArcLimitNarrow::LimitHeading(const qVec3& d) const { return D1(d) < D2(d) ? HeadingMin() : HeadingMax(); }
// Outside a wide span both are negative and the one closer to zero belongs to the nearer limit,
// hence the swapped answers.
qVec3 CArcLimitWide::LimitHeading(const qVec3& d) const { return D1(d) < D2(d) ? HeadingMax() : HeadingMin(); }

bool CArcLimitNarrow::Clamp(const qVec3& d, qVec3* out) const {
  // The wide variant inherits this Clamp; its overrides of YawInside and LimitHeading supply the
  // difference.
  const bool yawOk = YawInside(d);
  if (PitchInside(d)) {
    *out = d;  // only the yaw may be outside: the direction is kept, the answer says so
    return yawOk;
  }
  *out = Build(yawOk ? d : LimitHeading(d), CArcAngle{0.0f, 1.0f});
  return false;
}

// ---- holder -----------------------------------------------------------------------------------------

void CArcLimit::Create(CArcLimitHolder* holder, float pitchMin, float pitchMax, float yawMin, float yawMax) {
  if (!holder) return;
  // The old limit must end before another is built in the same bytes; pointers obtained earlier
  // from Limit() are then stale.
  holder->Destroy();
  void* at = holder->storage_;
  const float s = yawMax - yawMin;
  // A negative span, yaw max below yaw min, also lands here.
  if (s <= kLineSpan)
    holder->limit_ = new (at) CArcLimitHeading(pitchMin, pitchMax, yawMin);
  else if (s < kPi)
    holder->limit_ = new (at) CArcLimitNarrow(pitchMin, pitchMax, yawMin, yawMax);
  else if (s < kTwoPi)
    holder->limit_ = new (at) CArcLimitWide(pitchMin, pitchMax, yawMin, yawMax);
  else
    holder->limit_ = new (at) CArcLimitFull(pitchMin, pitchMax);
}

// As floats the yaw bounds span slightly more than kTwoPi, so this builds the full variant.
CArcLimitHolder::CArcLimitHolder() { CArcLimit::Create(this, -1.5707964f, 1.5707964f, -3.1415927f, 3.1415927f); }

CArcLimitHolder::~CArcLimitHolder() { Destroy(); }

void CArcLimitHolder::Destroy() {
  // Only the destructor runs, as the memory belongs to the holder; the null makes a repeated call
  // harmless.
  if (limit_) limit_->~CArcLimit();
  limit_ = nullptr;
}

void CArcLimitHolder::SetSymmetric(float pitchHalf, float yawHalf) {
  CArcLimit::Create(this, -pitchHalf, pitchHalf, -yawHalf, yawHalf);
}
