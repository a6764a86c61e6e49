// Aim and rotation arc limits of turrets and the simpler vehicles: a band of pitch angles and a
// span of yaw angles around the mount's forward direction (-z, y up). A heading at yaw a is
// (-sin a, 0, -cos a); a direction at pitch p and yaw a is (-sin a cos p, sin p, -cos a cos p).
// Which variant does the work is chosen from the width of the yaw span, so each test is a few
// dot products.
//
// arcLimit.h: CArcLimit and its four variants (heading line, narrow and wide spans, full circle),
// chosen by the yaw span when the limits are set (CArcLimit::Create: at most 0.001 a line, below pi
// narrow, below 2 pi wide, else full; the doubles 3.14159265359 and 6.28318530718). CArcLimitHolder
// builds the variant in its own storage (never on the heap) and owns it; a new holder is the full
// range. TestInFrame/ClampInFrame take the entity as its scene node and turn the direction by the
// rotation rows of gwObject3DGetMatrix (no matrix: unturned).
#pragma once

#include <algorithm>
#include <cstddef>

#include "qClass.h"
#include "qMath.h"

// An angle kept as its sine and cosine; unset (0, 1).
struct CArcAngle {
  float s = 0.0f, c = 1.0f;
};

class CArcLimitHolder;

// The base: the pitch band only (it is also the full-circle variant's behaviour).
class CArcLimit {
 public:
  // pi and 2 pi as the yaw span is compared with them; the span below which an arc is a line.
  static constexpr double kPi = 3.14159265359;
  static constexpr double kTwoPi = 6.28318530718;
  static constexpr float kLineSpan = 0.001f;

  virtual ~CArcLimit() = default;
  // True when the direction is inside; out receives it then, otherwise the allowed direction
  // that replaces it.
  virtual bool Clamp(const qVec3& direction, qVec3* out) const;
  // True when the unit direction (mount frame) is inside the arc.
  virtual bool Test(const qVec3& direction) const;

  // Destroys the holder's limit in place and builds there the variant of the yaw span
  // s = yawMax - yawMin: s <= 0.001 heading, s < pi narrow, s < 2 pi wide, else full.
  static void Create(CArcLimitHolder* holder, float pitchMin, float pitchMax, float yawMin, float yawMax);

  // The same on a direction first turned into the mount's frame by the rotation rows of the
  // entity node's matrix (component i = row i . direction; no matrix: unturned). The clamped
  // direction stays in the mount's frame.
  bool TestInFrame(const qVec3& direction, gw_node* entity) const;
  bool ClampInFrame(const qVec3& direction, gw_node* entity, qVec3* out) const;

  const CArcAngle& PitchMin() const { return pitchMin_; }
  const CArcAngle& PitchMax() const { return pitchMax_; }

 protected:
  CArcLimit(float pitchMin, float pitchMax);
  bool PitchInside(const qVec3& d) const { return pitchMin_.s <= d.y && d.y <= pitchMax_.s; }
  // The pitch bound a direction outside the band violates.
  const CArcAngle& ViolatedPitch(const qVec3& d) const { return d.y < pitchMin_.s ? pitchMin_ : pitchMax_; }
  // The direction of the heading's horizontal part at the pitch (s, c); straight ahead when the
  // heading has no horizontal part.
  static qVec3 Build(const qVec3& heading, const CArcAngle& pitch);

  CArcAngle pitchMin_;
  CArcAngle pitchMax_;
};

// Yaw span of at most 0.001: the line of yaw min, either way along it.
class CArcLimitHeading : public CArcLimit {
 public:
  CArcLimitHeading(float pitchMin, float pitchMax, float yawMin);
  bool Clamp(const qVec3& direction, qVec3* out) const override;
  bool Test(const qVec3& direction) const override;

 private:
  bool YawInside(const qVec3& d) const;
  qVec3 n_;  // (cos yaw min, 0, -sin yaw min)
};

// Yaw span below pi (narrow: inside both half-planes) or below 2 pi (wide: inside either).
class CArcLimitNarrow : public CArcLimit {
 public:
  CArcLimitNarrow(float pitchMin, float pitchMax, float yawMin, float yawMax);
  bool Clamp(const qVec3& direction, qVec3* out) const override;
  bool Test(const qVec3& direction) const override;

 protected:
  float D1(const qVec3& d) const { return n1_.x * d.x + n1_.z * d.z; }
  float D2(const qVec3& d) const { return n2_.x * d.x + n2_.z * d.z; }
  virtual bool YawInside(const qVec3& d) const { return D1(d) >= 0.0f && D2(d) >= 0.0f; }
  // The yaw limit an outside direction is clamped to.
  virtual qVec3 LimitHeading(const qVec3& d) const;
  qVec3 HeadingMin() const { return {-n1_.z, 0.0f, n1_.x}; }
  qVec3 HeadingMax() const { return {n2_.z, 0.0f, -n2_.x}; }

  qVec3 n1_;  // (-cos yaw min, 0, sin yaw min): N1 . heading = sin(a - yaw min)
  qVec3 n2_;  // (cos yaw max, 0, -sin yaw max): N2 . heading = sin(yaw max - a)
};

class CArcLimitWide : public CArcLimitNarrow {
 public:
  using CArcLimitNarrow::CArcLimitNarrow;

 protected:
  bool YawInside(const qVec3& d) const override { return D1(d) >= 0.0f || D2(d) >= 0.0f; }
  qVec3 LimitHeading(const qVec3& d) const override;
};

// Yaw span of 2 pi or more: the pitch band only.
class CArcLimitFull : public CArcLimit {
 public:
  CArcLimitFull(float pitchMin, float pitchMax) : CArcLimit(pitchMin, pitchMax) {}
};

// The field a turret or vehicle embeds: its current limit, built in the holder's own storage
// (never on the heap) and owned by it.
class CArcLimitHolder {
 public:
  // The full range: pitch -pi/2 .. pi/2, yaw -pi .. pi.
  CArcLimitHolder();
  ~CArcLimitHolder();
  CArcLimitHolder(const CArcLimitHolder&) = delete;
  CArcLimitHolder& operator=(const CArcLimitHolder&) = delete;

  // Create(-pitchHalf, pitchHalf, -yawHalf, yawHalf).
  void SetSymmetric(float pitchHalf, float yawHalf);
  CArcLimit* Limit() const { return limit_; }
  CArcLimit* operator->() const { return limit_; }

 private:
  friend class CArcLimit;
  static constexpr size_t kSize =
      std::max({sizeof(CArcLimitHeading), sizeof(CArcLimitNarrow), sizeof(CArcLimitWide), sizeof(CArcLimitFull)});
  static constexpr size_t kAlign =
      std::max({alignof(CArcLimitHeading), alignof(CArcLimitNarrow), alignof(CArcLimitWide), alignof(CArcLimitFull)});
  void Destroy();

  CArcLimit* limit_ = nullptr;
  alignas(kAlign) unsigned char storage_[kSize];
};
