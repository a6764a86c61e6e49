// Small inline helpers shared by the math library's sources.
#pragma once

#include "qMath.h"

namespace qmath {

inline qVec3 add(const qVec3& a, const qVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline qVec3 sub(const qVec3& a, const qVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline qVec3 scale(const qVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline qVec3 cross(const qVec3& a, const qVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float comp(const qVec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// v transformed as a direction by m's rotation rows.
inline qVec3 rotate(const qMat34& m, const qVec3& v) {
  return {v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
          v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z};
}
// p transformed as a point by m.
inline qVec3 transform(const qMat34& m, const qVec3& p) { return add(rotate(m, p), m.T); }

// a then b: a's rows as directions by b, a's translation as a point by b.
inline qMat34 concat(const qMat34& a, const qMat34& b) {
  return {rotate(b, a.X), rotate(b, a.Y), rotate(b, a.Z), transform(b, a.T)};
}

constexpr qMat34 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// The rotation camera frame <-> view space: y and z negated.
inline qVec3 flipYZ(const qVec3& v) { return {v.x, -v.y, -v.z}; }

}  // namespace qmath
