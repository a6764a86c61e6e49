// Comparisons of math records for the math library's tests.
#pragma once

#include <gtest/gtest.h>

#include "qMath.h"

namespace mathtest {

constexpr float kPi = 3.14159265f;

inline void expectVec(const qVec3& got, const qVec3& want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

inline void expectMat(const qMat34& got, const qMat34& want, float tol = 1e-5f) {
  // expectVec names only x, y or z when it fails, so the trace marks the failure as coming from a
  // matrix comparison.
  SCOPED_TRACE("matrix rows X, Y, Z, T");
  expectVec(got.X, want.X, tol);
  expectVec(got.Y, want.Y, tol);
  expectVec(got.Z, want.Z, tol);
  expectVec(got.T, want.T, tol);
}

inline void expectQuat(const qQuat& got, const qQuat& want, float tol = 1e-5f) {
  EXPECT_NEAR(got.w, want.w, tol);
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

inline qVec3 apply(const qMat34& m, const qVec3& p) {
  // The transform writes its result over its input, so it runs on a copy and the caller's point
  // stays as it was.
  qVec3 r = p;
  qMatTransformPointsBy(&m, &r, 1);
  return r;
}

constexpr qMat34 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// A rotation with scale and translation, for general cases.
inline qMat34 sampleMatrix() {
  qMat34 m;
  qMatFromEuler(&m, 0.4f, -0.9f, 1.3f);
  // Only X is doubled: the rows have lengths 2, 1 and 1, so the inverse is not the plain
  // transpose.
  m.X = {m.X.x * 2.0f, m.X.y * 2.0f, m.X.z * 2.0f};
  m.T = {3.0f, -1.5f, 7.25f};
  return m;
}

}  // namespace mathtest
