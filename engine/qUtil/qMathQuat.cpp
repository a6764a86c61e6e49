// Quaternions, the Hermite cubic and the direction and angle helpers.
#include <cmath>

#include "qMathLocal.h"

using namespace qmath;

namespace {

// Builds, combines and interpolates rotations held as quaternions (w first), and converts them to
// and from Euler angles, matrix rows and axis vectors. The conversions, the rotation of a vector
// and the interpolation expect unit quaternions, and the code does not check for this. Euler
// triples hold pitch in x, yaw in y and roll in z, while the builder takes yaw first. The
// direction helpers share that convention, with zero angles facing -z. No state is kept between
// calls.
constexpr float kSlerpLinear = 0.95f;

// atan2(s, w), mirrored for negative w so that the shorter arc is taken.
float halfAngle(float s, float w) { return w >= 0.0f ? std::atan2(s, w) : -std::atan2(s, -w); }

}  // namespace

// ---- quaternions ---------------------------------------------------------------------------

void qQuatAdd(const qQuat* a, const qQuat* b, qQuat* out) {
  *out = {a->w + b->w, a->x + b->x, a->y + b->y, a->z + b->z};
}

void qQuatSub(const qQuat* a, const qQuat* b, qQuat* out) {
  *out = {a->w - b->w, a->x - b->x, a->y - b->y, a->z - b->z};
}

void qQuatNegate(const qQuat* q, qQuat* out) { *out = {-q->w, -q->x, -q->y, -q->z}; }

void qQuatScale(const qQuat* q, qQuat* out, float s) { *out = {q->w * s, q->x * s, q->y * s, q->z * s}; }

float qQuatDot(const qQuat* a, const qQuat* b) { return a->w * b->w + a->x * b->x + a->y * b->y + a->z * b->z; }

float qQuatLengthSq(const qQuat* q) { return qQuatDot(q, q); }

void qQuatConjugate(const qQuat* q, qQuat* out) { *out = {q->w, -q->x, -q->y, -q->z}; }

void qQuatNormalize(const qQuat* q, qQuat* out) {
  float lenSq = qQuatLengthSq(q);
  if (lenSq == 0.0f) {
    *out = *q;
    return;
  }
  // The root is approximate and never too small: 1 gives exactly 1, but 2 gives 1.5 instead of
  // 1.414. The result is therefore only near unit length, about 0.943 in that case.
  float len = qFastSqrt(lenSq);
  *out = {q->w / len, q->x / len, q->y / len, q->z / len};
}

// With qQuatRotateVector the product applies b first, then a. The local r lets out be the same
// object as a or b.
qQuat* qQuatMultiply(const qQuat* a, const qQuat* b, qQuat* out) {
  qQuat r;
  r.w = a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z;
  r.x = a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y;
  r.y = a->w * b->y + a->y * b->w + a->z * b->x - a->x * b->z;
  r.z = a->w * b->z + a->z * b->w + a->x * b->y - a->y * b->x;
  *out = r;
  return out;
}

// For unit b this is the turn that leads from b to a: the result times b gives a again.
qQuat* qQuatMultiplyConj(const qQuat* a, const qQuat* b, qQuat* out) {
  qQuat c;
  qQuatConjugate(b, &c);
  return qQuatMultiply(a, &c, out);
}

void qQuatFromAngleX(qQuat* out, float angle) { *out = {std::cos(angle / 2.0f), std::sin(angle / 2.0f), 0.0f, 0.0f}; }

void qQuatFromAngleY(qQuat* out, float angle) { *out = {std::cos(angle / 2.0f), 0.0f, std::sin(angle / 2.0f), 0.0f}; }

void qQuatFromAngleZ(qQuat* out, float angle) { *out = {std::cos(angle / 2.0f), 0.0f, 0.0f, std::sin(angle / 2.0f)}; }

// The axis must already have unit length, since it is not normalised here.
void qQuatFromAxisAngle(const qVec3* axis, qQuat* out, float angle) {
  float s = std::sin(angle / 2.0f);
  *out = {std::cos(angle / 2.0f), axis->x * s, axis->y * s, axis->z * s};
}

// Equals yaw about Y times pitch about X times roll about Z, so a vector is rolled first, then
// pitched, then yawed.
void qQuatFromEuler(qQuat* out, float yaw, float pitch, float roll) {
  float cy = std::cos(yaw / 2.0f), sy = std::sin(yaw / 2.0f);
  float cp = std::cos(pitch / 2.0f), sp = std::sin(pitch / 2.0f);
  float cr = std::cos(roll / 2.0f), sr = std::sin(roll / 2.0f);
  out->w = cr * cp * cy + sr * sp * sy;
  out->x = cr * sp * cy + sr * cp * sy;
  out->y = cr * cp * sy - sr * sp * cy;
  out->z = sr * cp * cy - cr * sp * sy;
}

void qQuatFromYawPitch(qQuat* out, float yaw, float pitch) { qQuatFromEuler(out, yaw, pitch, 0.0f); }

// Each row is the image of one axis. out->T is not written, and facadeRoll relies on this to keep
// its translation.
void qQuatToMatrix(const qQuat* q, qMat34* out) {
  float w = q->w, x = q->x, y = q->y, z = q->z;
  out->X = {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y + 2.0f * w * z, 2.0f * x * z - 2.0f * w * y};
  out->Y = {2.0f * x * y - 2.0f * w * z, 1.0f - 2.0f * z * z - 2.0f * x * x, 2.0f * y * z + 2.0f * w * x};
  out->Z = {2.0f * x * z + 2.0f * w * y, 2.0f * y * z - 2.0f * w * x, 1.0f - 2.0f * x * x - 2.0f * y * y};
}

void qQuatToEuler(const qQuat* q, qVec3* angles) {
  qMat34 m;
  qQuatToMatrix(q, &m);
  qMatToEuler(&m, angles);
}

void qQuatRotateVector(const qQuat* q, const qVec3* v, qVec3* out) {
  qVec3 u = {q->x, q->y, q->z};
  qVec3 a = scale(cross(u, *v), 2.0f * q->w);
  qVec3 b = scale(u, 2.0f * dot(u, *v));
  qVec3 c = scale(*v, 2.0f * q->w * q->w - 1.0f);
  *out = add(add(a, b), c);
}

// v is the axis times half the turn angle: (0, 0, pi/2) gives a half turn about z.
void qQuatExp(const qVec3* v, qQuat* out) {
  float theta = std::sqrt(dot(*v, *v));
  if (theta == 0.0f) {
    *out = {1.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  float k = std::sin(theta) / theta;
  *out = {std::cos(theta), v->x * k, v->y * k, v->z * k};
}

void qQuatLog(const qQuat* q, qVec3* out) {
  float s = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z);
  if (s == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f};
    return;
  }
  // For negative w this is the logarithm of -q, the same rotation, so qQuatExp then returns -q
  // rather than q.
  float k = halfAngle(s, q->w) / s;
  *out = {q->x * k, q->y * k, q->z * k};
}

void qQuatScaleAngle(const qQuat* q, qQuat* out, float t) {
  float s2 = q->x * q->x + q->y * q->y + q->z * q->z;
  if (s2 == 0.0f) {
    *out = *q;
    return;
  }
  // The approximate root makes the scaled angle approximate too, so even t = 1 need not give back
  // q exactly.
  float s = qFastSqrt(s2);
  float a = halfAngle(s, q->w) * t;
  float k = std::sin(a) / s;
  *out = {std::cos(a), q->x * k, q->y * k, q->z * k};
}

// Both vectors must be unit length. With h halfway between them, a·h and a×h are the cosine and
// sine parts of half the angle: x to y gives w = z = 0.7071.
void qQuatFromTo(const qVec3* a, const qVec3* b, qQuat* out) {
  qVec3 h = add(*a, *b);
  auto halfTurn = [&] {
    qVec3 axis;
    qVecPerpXY(a, &axis);
    *out = {0.0f, axis.x, axis.y, axis.z};
  };
  if (h.x == 0.0f && h.y == 0.0f && h.z == 0.0f) {
    halfTurn();
    return;
  }
  Vec3Normalize(&h);
  qVec3 c = cross(*a, h);
  // A zero cross product also occurs when a equals b; the sign of the dot product separates that
  // case, which must give no turn.
  if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && dot(*a, *b) < 0.0f) {
    halfTurn();
    return;
  }
  *out = {dot(*a, h), c.x, c.y, c.z};
}

void qQuatSlerp(const qQuat* a, const qQuat* b, float t, qQuat* out) {
  if (t == 0.0f) {
    *out = *a;
    return;
  }
  if (t == 1.0f) {
    *out = *b;
    return;
  }
  qQuat bb = *b;
  float d = qQuatDot(a, &bb);
  // b and -b are the same rotation; flipping the sign takes the shorter arc.
  if (d < 0.0f) {
    qQuatNegate(&bb, &bb);
    d = -d;
  }
  // Here d lies in 0 to 0.95, so 1 - d * d is at least 0.0975 and the division by s is sound.
  if (d <= kSlerpLinear) {
    float s = qFastSqrt(1.0f - d * d);
    float theta = std::atan2(s, d);
    float wa = std::sin((1.0f - t) * theta), wb = std::sin(t * theta);
    *out = {(wa * a->w + wb * bb.w) / s, (wa * a->x + wb * bb.x) / s, (wa * a->y + wb * bb.y) / s,
            (wa * a->z + wb * bb.z) / s};
    return;
  }
  // Nearly equal inputs are blended linearly and not renormalised; at d = 0.95 and t = 0.5 the
  // length is about 0.987.
  float u = 1.0f - t;
  *out = {u * a->w + t * bb.w, u * a->x + t * bb.x, u * a->y + t * bb.y, u * a->z + t * bb.z};
}

void qEulerSlerp(const qVec3* a, const qVec3* b, float t, qVec3* out) {
  qQuat qa, qb, q;
  qQuatFromEuler(&qa, a->y, a->x, a->z);
  qQuatFromEuler(&qb, b->y, b->x, b->z);
  qQuatSlerp(&qa, &qb, t, &q);
  qQuatToEuler(&q, out);
}

// ---- curve ---------------------------------------------------------------------------------

void qCubicFromHermite(qCubic* out, float x0, float x1, float y0, float y1, float s0, float s1) {
  // Requires x1 to differ from x0. The coefficients are for powers of x itself, not of x - x0: x 1
  // to 3, y 0 to 4 and zero slopes give 4 - 9x + 6x^2 - x^3.
  float dx = x1 - x0;
  float m = (y1 - y0) / dx;
  float c3 = (s0 + s1 - 2.0f * m) / (dx * dx);
  float c2 = (3.0f * m - 2.0f * s0 - s1) / dx - 3.0f * x0 * c3;
  float c1 = s0 - x0 * (3.0f * x0 * c3 + 2.0f * c2);
  float c0 = y0 - x0 * (x0 * (x0 * c3 + c2) + c1);
  *out = {c0, c1, c2, c3};
}

// ---- directions and angles -----------------------------------------------------------------

void qVecFromAngles(const float angles[2], qVec3* out) {
  float cp = std::cos(angles[0]), sp = std::sin(angles[0]);
  float cy = std::cos(angles[1]), sy = std::sin(angles[1]);
  *out = {-cp * sy, sp, -cp * cy};
}

void qVecFromYaw(qVec3* out, float yaw) { *out = {-std::sin(yaw), 0.0f, -std::cos(yaw)}; }

qVec3* qVecAnglesTo(const qVec3* from, const qVec3* to, qVec3* out) {
  // Taken as from minus to because zero yaw faces -z; this inverts qVecFromAngles. Coinciding
  // points give zero angles.
  float dx = from->x - to->x, dz = from->z - to->z;
  float pitch = std::atan2(to->y - from->y, std::sqrt(dx * dx + dz * dz));
  float yaw = std::atan2(dx, dz);
  *out = {pitch, yaw, 0.0f};
  return out;
}

float qVecPitchTo(const qVec3* from, const qVec3* to) {
  qVec3 a;
  return qVecAnglesTo(from, to, &a)->x;
}

void qVecRotateX(qVec3* out, const qVec3* v, float a) {
  float c = std::cos(a), s = std::sin(a);
  *out = {v->x, c * v->y - s * v->z, s * v->y + c * v->z};
}

// A positive angle turns z toward x, matching qQuatFromAngleY.
void qVecRotateY(qVec3* out, const qVec3* v, float a) {
  float c = std::cos(a), s = std::sin(a);
  *out = {c * v->x + s * v->z, v->y, c * v->z - s * v->x};
}

void qVecRotateZ(qVec3* out, const qVec3* v, float a) {
  float c = std::cos(a), s = std::sin(a);
  *out = {c * v->x - s * v->y, s * v->x + c * v->y, v->z};
}
