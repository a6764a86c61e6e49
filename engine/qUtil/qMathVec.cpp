// Vector operations and operations on given 3x4 matrices.
#include <cmath>

#include "qMathLocal.h"

using namespace qmath;

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.570796326795f;
constexpr float kSlerpLinear = 0.96f;
}  // namespace

// ---- vectors -----------------------------------------------------------------------------

float Vec3Normalize(qVec3* v) {
  // Returns the length before scaling, so callers such as qVecDirection get the distance from the
  // same call. A zero vector stays zero and gives 0.
  float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (len != 0.0f) {
    float inv = 1.0f / len;
    v->x *= inv;
    v->y *= inv;
    v->z *= inv;
  }
  return len;
}

float qVecDistanceSq(const qVec3* a, const qVec3* b) {
  qVec3 d = sub(*a, *b);
  return dot(d, d);
}

float qVecDistance(const qVec3* a, const qVec3* b) { return std::sqrt(qVecDistanceSq(a, b)); }

float qVecDistanceSqXZ(const qVec3* a, const qVec3* b) {
  float dx = a->x - b->x, dz = a->z - b->z;
  return dx * dx + dz * dz;
}

float qVecDistanceXZ(const qVec3* a, const qVec3* b) { return std::sqrt(qVecDistanceSqXZ(a, b)); }

void qVecAddScaled(const qVec3* base, const qVec3* dir, float s, qVec3* out) { *out = add(*base, scale(*dir, s)); }

// A zero divisor yields v unchanged instead of infinities.
void qVecDivide(const qVec3* v, qVec3* out, float s) {
  if (s == 0.0f) {
    if (out != v) *out = *v;
    return;
  }
  *out = scale(*v, 1.0f / s);
}

// Parallel or zero inputs give a zero cross product, which Vec3Normalize leaves as zero, so the
// result is not guaranteed to have unit length.
void qVecCrossNormalized(const qVec3* a, const qVec3* b, qVec3* out) {
  *out = cross(*a, *b);
  Vec3Normalize(out);
}

void qVec2Normalize(qVec2* v) {
  float len = std::sqrt(v->x * v->x + v->y * v->y);
  if (len == 0.0f) return;
  float inv = 1.0f / len;
  v->x *= inv;
  v->y *= inv;
}

// Writes x and z only; out->y keeps whatever it held. A purely vertical v has no heading and gives
// 0, 0.
void qVecHeadingXZ(const qVec3* v, qVec3* out) {
  float len = std::sqrt(v->x * v->x + v->z * v->z);
  if (len == 0.0f) {
    out->x = 0.0f;
    out->z = 0.0f;
    return;
  }
  float x = v->x / len, z = v->z / len;
  out->x = x;
  out->z = z;
}

void qVecReflect(const qVec3* n, const qVec3* v, qVec3* out) {
  float d = dot(*n, *v);
  if (d == 0.0f) {
    *out = {-v->x, -v->y, -v->z};
    return;
  }
  *out = sub(*v, scale(*n, 2.0f * d));
}

// s is the weight of v itself, not of w: s = 1 keeps v and s = 0 replaces it with w.
void qVecBlend(qVec3* v, const qVec3* w, float s) { *v = add(scale(*v, s), scale(*w, 1.0f - s)); }

void qVecBlendNormalized(qVec3* v, const qVec3* w, float s) {
  qVecBlend(v, w, s);
  Vec3Normalize(v);
}

float qVecDirection(const qVec3* a, const qVec3* b, qVec3* out) {
  *out = sub(*b, *a);
  return Vec3Normalize(out);
}

// Finds where a shot of constant speed meets a target moving at constant velocity. Returns 1 with
// the meeting point in out, or 0 with out untouched. Example: D = (10,0,0), velocity (0,3,0),
// speed 5 give a = -16, b = 0, c = 100, disc = 6400, so t = 2.5 and the point is 7.5 further along
// y; the shot covers 12.5 = 5 * 2.5.
int qVecIntercept(const qVec3* target, const qVec3* shot, float speed, const qVec3* velocity, qVec3* out) {
  // Written as !(speed > 0) so that a NaN speed is refused as well as zero and negative ones.
  if (!target || !shot || !velocity || !out || !(speed > 0.0f)) return 0;
  // |D + V t| = speed t with D = target - shot: (V.V - s^2) t^2 + 2 (D.V) t + D.D = 0, in doubles.
  const double dx = target->x - shot->x, dy = target->y - shot->y, dz = target->z - shot->z;
  const double vx = velocity->x, vy = velocity->y, vz = velocity->z;
  const double c = dx * dx + dy * dy + dz * dz;
  // A target at the shot's own position has no direction to aim in. The finite test also stops
  // coordinates whose squared distance came out infinite or NaN.
  if (c == 0.0 || !std::isfinite(c)) return 0;
  const double a = vx * vx + vy * vy + vz * vz - static_cast<double>(speed) * speed;
  const double b = 2.0 * (dx * vx + dy * vy + dz * vz);
  double t = -1.0;
  // With equal speeds the squared term vanishes and dividing by 2a would blow up, so the linear
  // equation b t + c = 0 is solved instead. The tolerance is relative to the speed squared, so it
  // holds at any scale.
  if (std::fabs(a) < 1e-9 * (static_cast<double>(speed) * speed)) {
    if (b < 0.0) t = -c / b;  // as fast as the target: only one that comes nearer is met
  } else {
    const double disc = b * b - 4.0 * a * c;
    // No real root: the target is faster and the shot can never reach its path in time.
    if (disc < 0.0) return 0;
    const double r = std::sqrt(disc);
    const double t1 = (-b - r) / (2.0 * a), t2 = (-b + r) / (2.0 * a);
    const double lo = std::fmin(t1, t2), hi = std::fmax(t1, t2);
    // The earlier meeting counts if it lies in the future. With a slower target the roots have
    // opposite signs, so hi is the one to use; with a faster one both have the same sign.
    t = lo > 0.0 ? lo : hi;
  }
  // Catches roots in the past and also NaN, which fails every comparison, including NaN that came
  // in through the velocity.
  if (!(t > 0.0) || !std::isfinite(t)) return 0;
  out->x = static_cast<float>(target->x + vx * t);
  out->y = static_cast<float>(target->y + vy * t);
  out->z = static_cast<float>(target->z + vz * t);
  return 1;
}

// Turns from a to b at an even rate; a and b are expected to have unit length, since their dot
// product is used as the cosine of the angle. t outside 0 to 1 is clamped to the end points.
void qVecSlerp(const qVec3* a, const qVec3* b, float t, qVec3* out) {
  if (t <= 0.0f) {
    *out = *a;
    return;
  }
  if (t >= 1.0f) {
    *out = *b;
    return;
  }
  float d = dot(*a, *b);
  if (d < -kSlerpLinear) {
    // Nearly opposite: turn half a circle about an axis perpendicular to a.
    qVec3 p = {1.0f, 0.0f, 0.0f};
    // p is a rotated a quarter turn in the XY plane, so dot(a, p) is 0. With a->x = 0 the X axis
    // is already perpendicular, and this also avoids a zero len.
    if (a->x != 0.0f) {
      float len = qFastSqrt(a->x * a->x + a->y * a->y);
      p = {a->y / len, -a->x / len, 0.0f};
    }
    float theta = t * kPi;
    float c = std::cos(theta), s = std::sin(theta);
    *out = {a->x * c + p.x * s, a->y * c + p.y * s, a->z * c};
    return;
  }
  // Here the sine of the angle is small, so plain linear weights replace the division by it. The
  // result is not renormalised: half way at d = 0.96 its length is about 0.99.
  if (d > kSlerpLinear) {
    *out = add(scale(*a, 1.0f - t), scale(*b, t));
    return;
  }
  // s is the sine of the angle. The branches above keep d within 0.96 of zero, so s is at least
  // 0.28 and can be divided by.
  float s = std::sqrt(1.0f - d * d);
  float theta = std::atan2(s, d);
  float wa = std::sin((1.0f - t) * theta), wb = std::sin(t * theta);
  qVec3 r = add(scale(*a, wa), scale(*b, wb));
  *out = {r.x / s, r.y / s, r.z / s};
}

void qVecPerpXY(const qVec3* v, qVec3* out) {
  if (v->x == 0.0f) {
    *out = {1.0f, 0.0f, 0.0f};
    return;
  }
  float len = qFastSqrt(v->x * v->x + v->y * v->y);
  *out = {v->y / len, -v->x / len, 0.0f};
}

// Each element is finished before the next is read, so out may be the same array as a or b.
void qVecArrayAddScaled(qVec3* out, const qVec3* a, const qVec3* b, int n, float s) {
  for (int i = 0; i < n; ++i) out[i] = add(a[i], scale(b[i], s));
}

void qVec2Perp(const qVec2* v, qVec2* out) { *out = {v->y, -v->x}; }

void qVec2PerpTo3(const qVec2* v, qVec3* out) { *out = {v->y, -v->x, 0.0f}; }

void qVecPerpXZ(const qVec3* v, qVec3* out) { *out = {-v->z, 0.0f, v->x}; }

// ---- given matrices ------------------------------------------------------------------------

void qMatFromEuler(qMat34* out, float pitch, float yaw, float roll) {
  float cp = std::cos(pitch), sp = std::sin(pitch);
  float cy = std::cos(yaw), sy = std::sin(yaw);
  float cr = std::cos(roll), sr = std::sin(roll);
  out->X = {cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy};
  out->Y = {cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy};
  out->Z = {cp * sy, -sp, cp * cy};
  out->T = {0.0f, 0.0f, 0.0f};
}

// The translation of out is left as it was; qMat33Inverse depends on that.
void qMatCopyRotation(qMat34* out, const qMat34* m) {
  out->X = m->X;
  out->Y = m->Y;
  out->Z = m->Z;
}

void qMatToEuler(const qMat34* m, qVec3* angles) {
  float pitch, yaw, roll;
  // Z.y is -sin(pitch). Testing for >= 1 also keeps a value that rounding pushed just past 1 away
  // from asin, which would return NaN.
  if (std::fabs(m->Z.y) >= 1.0f) {
    // Looking straight up or down: yaw and roll turn about the same axis; roll is fixed at 0.
    pitch = m->Z.y > 0.0f ? -kHalfPi : kHalfPi;
    roll = 0.0f;
    // Takes up both turns: looking straight down (Z.y = -1) with yaw 0.5 and roll 0.2 gives yaw
    // 0.3, the same rotation with no roll.
    yaw = std::atan2(-m->X.z, m->X.x);
  } else {
    pitch = std::asin(-m->Z.y);
    yaw = std::atan2(m->Z.x, m->Z.z);
    // X.y and Y.y are sin(roll) and cos(roll), both times cos(pitch). That factor is positive
    // here, so atan2 is not affected by it.
    roll = std::atan2(m->X.y, m->Y.y);
  }
  *angles = {pitch, yaw, roll};
}

float qMatGetYaw(const qMat34* m) {
  if (m->Z.x == 0.0f && m->Z.z == 0.0f) return 0.0f;
  return std::atan2(m->Z.x, m->Z.z);
}

void qMatConcat(const qMat34* a, const qMat34* b, qMat34* out) { *out = concat(*a, *b); }

// Returns 0 and leaves out untouched if the matrix is singular. Without withTranslation, out->T
// keeps its old value.
int qMat33Inverse(const qMat34* m, qMat34* out, int withTranslation) {
  qVec3 yz = cross(m->Y, m->Z), zx = cross(m->Z, m->X), xy = cross(m->X, m->Y);
  float det = dot(m->X, yz);
  if (det == 0.0f) return 0;
  // The adjugate's columns are the cross products of the rows.
  qMat34 r;
  r.X = {yz.x / det, zx.x / det, xy.x / det};
  r.Y = {yz.y / det, zx.y / det, xy.y / det};
  r.Z = {yz.z / det, zx.z / det, xy.z / det};
  // The translation must go through the inverted rotation, hence r and not m. The rotation rows of
  // out are written last, from r, so out may be m itself.
  if (withTranslation) out->T = rotate(r, {-m->T.x, -m->T.y, -m->T.z});
  qMatCopyRotation(out, &r);
  return 1;
}

void qMatTransformPointsBy(const qMat34* m, qVec3* points, int n) {
  for (int i = 0; i < n; ++i) points[i] = transform(*m, points[i]);
}

namespace {

// Corners 0 to 3 go round the bottom face (min y), and corner i + 4 lies directly above corner i.
void boxCorners(const qBox& b, qVec3 c[8]) {
  c[0] = {b.min.x, b.min.y, b.max.z};
  c[1] = {b.max.x, b.min.y, b.max.z};
  c[2] = {b.max.x, b.min.y, b.min.z};
  c[3] = {b.min.x, b.min.y, b.min.z};
  for (int i = 0; i < 4; ++i) c[i + 4] = {c[i].x, b.max.y, c[i].z};
}

// Tight bounds on output axis j without computing the corners.
void boundsAxis(const qMat34& m, const qBox& b, int j, float* lo, float* hi) {
  const qVec3* rows[3] = {&m.X, &m.Y, &m.Z};
  float mn = 0.0f, mx = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float a = comp(*rows[i], j);
    float bmin = comp(b.min, i), bmax = comp(b.max, i);
    // A negative factor swaps the ends: a = -2 over 1 to 3 adds -6 to the minimum and -2 to the
    // maximum.
    if (a >= 0.0f) {
      mn += a * bmin;
      mx += a * bmax;
    } else {
      mn += a * bmax;
      mx += a * bmin;
    }
  }
  float t = comp(m.T, j);
  *lo = mn + t;
  *hi = mx + t;
}

}  // namespace

qVec3* qMatTransformBox(const qMat34* m, const qBox* box, qVec3 out[8]) {
  qVec3 c[8];
  boxCorners(*box, c);
  for (int i = 0; i < 8; ++i) out[i] = transform(*m, c[i]);
  return out;
}

// out receives eight x, z pairs in the corner order of boxCorners.
void qMatTransformBoxXZ(const qMat34* m, const qBox* box, float out[16]) {
  qVec3 c[8];
  qMatTransformBox(m, box, c);
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = c[i].x;
    out[2 * i + 1] = c[i].z;
  }
}

// Only the y of each out point is written; x and z stay as they were.
void qMatTransformBoxY(const qMat34* m, const qBox* box, qVec3 out[8]) {
  qVec3 c[8];
  qMatTransformBox(m, box, c);
  for (int i = 0; i < 8; ++i) out[i].y = c[i].y;
}

void qMatBounds(const qMat34* m, const qBox* box, qBox* out) {
  // Gathered in a local because the later axes still read box, which lets out be the same box.
  qBox r;
  boundsAxis(*m, *box, 0, &r.min.x, &r.max.x);
  boundsAxis(*m, *box, 1, &r.min.y, &r.max.y);
  boundsAxis(*m, *box, 2, &r.min.z, &r.max.z);
  *out = r;
}

// The y range of out is not touched.
void qMatBoundsXZ(const qMat34* m, const qBox* box, qBox* out) {
  float x0, x1, z0, z1;
  boundsAxis(*m, *box, 0, &x0, &x1);
  boundsAxis(*m, *box, 2, &z0, &z1);
  out->min.x = x0;
  out->max.x = x1;
  out->min.z = z0;
  out->max.z = z1;
}
