// Small vector, matrix and quaternion helpers for the mech's body code. Matrices are rows
// X, Y, Z (the local axes in the parent frame) and T: p' = p.x X + p.y Y + p.z Z + T.
//
// - mechMath.h: small vector, matrix and quaternion helpers of the body code, and a node's world
//   matrix from its own and its first parents' matrices.
#pragma once

#include <cmath>

#include "qClass.h"
#include "qMath.h"

namespace mechmath {

inline qVec3 add(qVec3 a, qVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline qVec3 sub(qVec3 a, qVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline qVec3 mul(qVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(qVec3 a, qVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(qVec3 a) { return std::sqrt(dot(a, a)); }
inline qVec3 normalised(qVec3 a) {
  const float l = length(a);
  return l > 0 ? mul(a, 1.0f / l) : a;
}
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline qMat34 identity() { return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}; }
inline qVec3 rotate(const qMat34& m, qVec3 v) {
  return {v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
          v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z};
}
inline qVec3 transform(const qMat34& m, qVec3 p) { return add(rotate(m, p), m.T); }
// The transpose of the rotation applied: a world direction in the matrix's frame.
inline qVec3 unrotate(const qMat34& m, qVec3 v) { return {dot(v, m.X), dot(v, m.Y), dot(v, m.Z)}; }
// outer o inner: inner applies first.
inline qMat34 compose(const qMat34& outer, const qMat34& inner) {
  return {rotate(outer, inner.X), rotate(outer, inner.Y), rotate(outer, inner.Z), transform(outer, inner.T)};
}
inline bool isIdentity(const qMat34& m) {
  const qMat34 i = identity();
  const float* a = &m.X.x;
  const float* b = &i.X.x;
  for (int k = 0; k < 12; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

inline qQuat quatIdentity() { return {1, 0, 0, 0}; }
inline qQuat quatMul(const qQuat& a, const qQuat& b) {
  qQuat out;
  qQuatMultiply(&a, &b, &out);
  return out;
}
inline qQuat quatX(float a) {
  qQuat q;
  qQuatFromAngleX(&q, a);
  return q;
}
inline qQuat quatY(float a) {
  qQuat q;
  qQuatFromAngleY(&q, a);
  return q;
}
inline qQuat quatZ(float a) {
  qQuat q;
  qQuatFromAngleZ(&q, a);
  return q;
}
// Exactly unit length (the engine's normalise is approximate).
inline qQuat quatUnit(const qQuat& q) {
  const float l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return l > 0 ? qQuat{q.w / l, q.x / l, q.y / l, q.z / l} : quatIdentity();
}
inline qVec3 quatRotate(const qQuat& q, qVec3 v) {
  qVec3 out;
  qQuatRotateVector(&q, &v, &out);
  return out;
}

// A node's matrix to the world: the own matrices of the node and its first parents.
inline qMat34 nodeWorldMatrix(gw_node* node) {
  qMat34 m = identity();
  int guard = 0;
  for (gw_node* n = node; n && guard < GW_MAX_TREE_DEPTH; ++guard) {
    if (const qMat34* own = gwNodeOwnMatrix(n)) m = compose(*own, m);
    n = n->parent_count > 0 ? n->parents[0] : nullptr;
  }
  return m;
}

}  // namespace mechmath
