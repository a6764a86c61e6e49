// qMath: vectors, 3x4 matrices, the matrix stack, projection, quaternions and splines.
//
// Conventions shared by every 3-D module of the engine and the game:
// - row vectors: a 3x4 matrix maps a point p to p.x*X + p.y*Y + p.z*Z + T, a direction the
//   same without T; "A then B" applies A first;
// - rotations are right-handed: about X turns Y toward Z, about Y turns Z toward X, about Z
//   turns X toward Y;
// - Euler angles are a qVec3 (x pitch about X, y yaw about Y, z roll about Z) in radians,
//   applied roll, then pitch, then yaw; zero angles look along -Z;
// - view space has x right, y down and z forward (into the screen).
// Everything is single precision on caller storage; nothing allocates.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------

struct qVec2 {
  float x, y;
};

struct qVec3 {
  float x, y, z;
};

// Axis-aligned box: min x, y, z then max x, y, z.
struct qBox {
  qVec3 min;
  qVec3 max;
};

// Rows X, Y, Z (the local axes in the parent frame) and the translation T.
struct qMat34 {
  qVec3 X, Y, Z, T;
};

// Quaternion w, x, y, z; rotation by a about unit axis u is (cos(a/2), u*sin(a/2)).
struct qQuat {
  float w, x, y, z;
};

// c0 + c1*x + c2*x^2 + c3*x^3.
struct qCubic {
  float c0, c1, c2, c3;
};

static_assert(sizeof(qVec3) == 12 && sizeof(qBox) == 24 && sizeof(qMat34) == 48 && sizeof(qQuat) == 16,
              "math records are packed floats");

// ---------------------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------------------

// Rough square root from the float's bits: exact for powers of 4, never below the true root
// for positive x, at most about 6.1 % above it.
float qFastSqrt(float x);
// e^(-x) from a 256-entry table (step 1/51): 1 for x below 0, 0 above 5 (and for NaN).
float qFastExpNeg(float x);
// Truncation toward zero; NaN and values out of the int range give 0x80000000 (as x86 does).
inline int qFtoiTrunc(float x) {
  if (x >= -2147483648.0f && x < 2147483648.0f) return static_cast<int>(x);
  return static_cast<int>(0x80000000u);
}
// Truncation toward zero held to the int range: values beyond it give its ends, NaN gives 0.
inline int qFtoiSaturate(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483648.0f) return 2147483647;
  if (x < -2147483648.0f) return static_cast<int>(0x80000000u);
  return static_cast<int>(x);
}
// Rounding to the nearest integer, ties to even (the processor's default rounding); NaN and
// values out of the int range give 0x80000000.
inline int qFtoiRound(float x) {
#if defined(__SSE__)
  // The processor's conversion rounds so (the default rounding) and gives 0x80000000 for NaN
  // and out of range: one instruction where it is there.
  return _mm_cvt_ss2si(_mm_set_ss(x));
#else
  if (x >= -2147483648.0f && x < 2147483648.0f) {
    // Adding and taking away 1.5 x 2^52 leaves a double's integer part rounded to nearest,
    // ties to even, for every float in range (no library call, same on every machine).
    const double r = (static_cast<double>(x) + 6755399441055744.0) - 6755399441055744.0;
    if (r < 2147483648.0) return static_cast<int>(r);
  }
  return static_cast<int>(0x80000000u);
#endif
}

// ---------------------------------------------------------------------------------------
// Math errors
// ---------------------------------------------------------------------------------------

// Error types of a math-error record.
enum : int {
  QMATH_DOMAIN = 1,
  QMATH_SING = 2,
  QMATH_OVERFLOW = 3,
  QMATH_UNDERFLOW = 4,
  QMATH_TLOSS = 5,
  QMATH_PLOSS = 6
};

// A math function's error: type, function name, its arguments and the value to return.
struct qMathException {
  int type;
  const char* name;
  double arg1;
  double arg2;
  double retval;
};

// The math-error handler: writes "Math Exception: ..." to standard error; repairs "asin"
// (argument clamped to [-1, 1]) and "ceil"/"floor" (0.0) and returns 1; 0 for any other
// function (the caller keeps its default result).
int qMatherr(qMathException* e);
// asin checked through qMatherr: an argument beyond [-1, 1] (a rounding error) is reported
// and gives asin(+-1); NaN is reported and stays NaN.
double qAsin(double x);

// ---------------------------------------------------------------------------------------
// Vectors (outputs may be inputs unless noted)
// ---------------------------------------------------------------------------------------

// Normalises v in place and returns its former length; a zero vector stays zero, returns 0.
float Vec3Normalize(qVec3* v);
float qVecDistanceSq(const qVec3* a, const qVec3* b);
float qVecDistance(const qVec3* a, const qVec3* b);
// Distances in the XZ plane (y ignored).
float qVecDistanceSqXZ(const qVec3* a, const qVec3* b);
float qVecDistanceXZ(const qVec3* a, const qVec3* b);
// out = base + s*dir.
void qVecAddScaled(const qVec3* base, const qVec3* dir, float s, qVec3* out);
// out = v / s; s == 0 copies v.
void qVecDivide(const qVec3* v, qVec3* out, float s);
// out = normalised a x b.
void qVecCrossNormalized(const qVec3* a, const qVec3* b, qVec3* out);
// Normalises a 2-D vector in place; zero stays zero.
void qVec2Normalize(qVec2* v);
// out.x, out.z = the unit heading of v in the XZ plane (0 when v has none); out.y untouched.
void qVecHeadingXZ(const qVec3* v, qVec3* out);
// v mirrored about the plane of unit normal n: v - 2(n.v)n; -v when n.v is exactly 0.
void qVecReflect(const qVec3* n, const qVec3* v, qVec3* out);
// v = s*v + (1-s)*w, in place; the second also normalises v.
void qVecBlend(qVec3* v, const qVec3* w, float s);
void qVecBlendNormalized(qVec3* v, const qVec3* w, float s);
// out = unit direction from a to b; returns the distance (0 and a zero out for a == b).
float qVecDirection(const qVec3* a, const qVec3* b, qVec3* out);
// The point where a shot from shot, flying straight at speed, meets a target at target moving
// at the constant velocity (the earliest such meeting): 1 and the point in out, or 0 when it
// never catches the target (also when the two points coincide or the speed is not above 0).
int qVecIntercept(const qVec3* target, const qVec3* shot, float speed, const qVec3* velocity, qVec3* out);
// Spherical interpolation of unit vectors: a for t <= 0, b for t >= 1, linear (not
// normalised) when a.b > 0.96, a half turn about an axis perpendicular to a when a.b < -0.96.
void qVecSlerp(const qVec3* a, const qVec3* b, float t, qVec3* out);
// A unit vector perpendicular to v in the XY plane ((1,0,0) when v.x is 0).
void qVecPerpXY(const qVec3* v, qVec3* out);
// out[i] = a[i] + s*b[i] for i < n; out may be a.
void qVecArrayAddScaled(qVec3* out, const qVec3* a, const qVec3* b, int n, float s);
// (v.y, -v.x); the second as (v.y, -v.x, 0).
void qVec2Perp(const qVec2* v, qVec2* out);
void qVec2PerpTo3(const qVec2* v, qVec3* out);
// (-v.z, 0, v.x).
void qVecPerpXZ(const qVec3* v, qVec3* out);

// ---------------------------------------------------------------------------------------
// Given matrices
// ---------------------------------------------------------------------------------------

// Rotation of Euler angles (roll, then pitch, then yaw), T = 0.
void qMatFromEuler(qMat34* out, float pitch, float yaw, float roll);
// Copies rows X, Y, Z; out's T is untouched.
void qMatCopyRotation(qMat34* out, const qMat34* m);
// Euler angles of m's rotation rows; roll 0 in the gimbal case (|Z.y| >= 1).
void qMatToEuler(const qMat34* m, qVec3* angles);
// atan2(Z.x, Z.z), 0 when both are 0.
float qMatGetYaw(const qMat34* m);
// a then b (a node's own transform, then its parent's): a's rows as directions by b, a's
// translation as a point by b. out may be a or b.
void qMatConcat(const qMat34* a, const qMat34* b, qMat34* out);
// Inverse of the 3x3 part into out's rows (any invertible matrix); with withTranslation the
// inverse translation too. 0 (out untouched) when the determinant is exactly 0, else 1.
int qMat33Inverse(const qMat34* m, qMat34* out, int withTranslation);
// Transforms n points in place by m.
void qMatTransformPointsBy(const qMat34* m, qVec3* points, int n);
// The eight corners of box transformed by m. Corner order: 0 (minx,miny,maxz),
// 1 (maxx,miny,maxz), 2 (maxx,miny,minz), 3 (minx,miny,minz), 4..7 the same with max y.
qVec3* qMatTransformBox(const qMat34* m, const qBox* box, qVec3 out[8]);
// The (x, z) pairs of the transformed corners, same order.
void qMatTransformBoxXZ(const qMat34* m, const qBox* box, float out[16]);
// Writes only the y of out[0..7]: the y of the transformed corners.
void qMatTransformBoxY(const qMat34* m, const qBox* box, qVec3 out[8]);
// The tight axis-aligned box of the transformed box; the XZ form writes only x and z.
void qMatBounds(const qMat34* m, const qBox* box, qBox* out);
void qMatBoundsXZ(const qMat34* m, const qBox* box, qBox* out);

// ---------------------------------------------------------------------------------------
// Matrix stack: levels on caller storage, each with an identity flag
// ---------------------------------------------------------------------------------------

// Levels a caller can push (the stack has one more slot, the empty base).
inline constexpr int QMAT_STACK_LEVELS = 31;

// Empties the stack (cursors to the base; refused pushes forgotten).
void qMatStackReset();
// Pushes storage as the new top, holding a copy of the old top and its flag. A push beyond
// QMAT_STACK_LEVELS is reported and refused: that level and those pushed on it work on
// scratch storage, the levels below are left alone, and the matching pops just undo it.
void qMatPush(qMat34* storage);
// Pushes storage as the new top as it is (flag 0).
void qMatPushUse(qMat34* storage);
// Pops the top; a pop with nothing pushed is reported and ignored.
void qMatPop();

// The top's storage, its identity flag, the level below the top, and the number of levels
// pushed (refused ones not counted).
qMat34* qMatTop();
int qMatTopIsIdentity();
qMat34* qMatBelow();
int qMatStackDepth();

// Loading the top (flag 0 afterwards unless said).
void qMatIdentity();                        // identity, flag 1
void qMatLoad(const qMat34* m);             // all 12 floats
void qMatLoadRotation(const qMat34* rows);  // rows X, Y, Z; T stays
void qMatLoadFlipYZ();                      // rows (1,0,0), (0,-1,0), (0,0,-1), T 0
void qMatLoadView();                        // world-to-view W
void qMatLoadViewInverse();                 // view-to-world V
void qMatLoadModelView();                   // (level below) then W

// Composing: each new transform applies first (in the top's local frame), the old top after.
// qMatMult: mode 2 composes the rotation rows only (T is left as it was); any other mode the
// whole matrix. On a flagged identity top every operation writes its matrix directly.
void qMatMult(const qMat34* a, int mode);
void qMatTranslate(float x, float y, float z);
void qMatRotateX(float angle);
void qMatRotateY(float angle);
void qMatRotateZ(float angle);
void qMatScale(float sx, float sy, float sz);
void qMatScaleVec(const qVec3* factors);
// The node transform: scale per axis, Euler rotation, then translation.
void qMatTransform(const qVec3* angles, const qVec3* translation, const qVec3* scale);

// ---- the camera's view matrices ----

// V := cameraToWorld with rows Y and Z negated (view space to world); W := its orthonormal
// inverse (world to view).
void qMatSetView(const qMat34* cameraToWorld);
// V from a camera's Euler angles and position; W unchanged.
void qMatSetCameraFromAngles(const qVec3* angles, const qVec3* position);
// Top := the world-to-view matrix of the camera's angles and position; then
// qMatSetCameraFromAngles. W unchanged.
void qMatLoadViewFromAngles(const qVec3* angles, const qVec3* position);
// W := the world-to-view matrix of the camera's angles and position; then
// qMatSetCameraFromAngles.
void qMatSetViewFromAngles(const qVec3* angles, const qVec3* position);
// V (view to world; its T is the viewer's position) and W (world to view).
const qMat34* qMatViewToWorld();
const qMat34* qMatWorldToView();

// ---- model-to-view matrices (object-to-world on the level below, result on the top) ----

// Facade 0: the object turned about its own Y axis to the given yaw, then W.
void qMatFacadeYaw(float yaw);
// Facade 1: (below) then W, turned by the smallest rotation that points its Y axis at the eye.
void qMatFacadeAim();
// Facade 2: (below) then W, turned about its own Z axis so that its Y axis faces the eye.
void qMatFacadeRollZ();
// Facade 3: (below) then W, turned about its own X axis so that its Y axis faces the eye.
void qMatFacadeRollX();

// ---- arrays by the top (a flagged identity top skips the work or copies) ----

void qMatRotateVectors(qVec3* v, int n);     // rotation only
void qMatInvRotateVectors(qVec3* v, int n);  // transposed rotation
void qMatRotateVectorsTo(const qVec3* src, qVec3* dst, int n);
void qMatTransformPoints(qVec3* p, int n);                           // in place
void qMatUntransformPointsAxes(qVec3* p, int n);                     // (X.p - T.x, ...)
void qMatInvTransformPointsTo(const qVec3* src, qVec3* dst, int n);  // orthonormal inverse
void qMatTransformPoints2D(const qVec2* src, qVec2* dst, int n);     // XY part only

// ---------------------------------------------------------------------------------------
// Projection and viewport mapping (screen point: x, y and the depth 1/z or n/z)
// ---------------------------------------------------------------------------------------

// Viewport origin, half size, projection factors (1/tan of the half field of view), near
// and far distances; derives the screen scale (fx*hw, fy*hh), the centre and their
// inverses; in hardware mode (qVidHardwareMode) the near-scaled scale is scale/n.
void qViewSetProjection(float ox, float oy, float hw, float hh, float fx, float fy, float n, float f);
// Half size and field of view (radians): scale 1/tan(fov/2); also scales the stack top's X
// and Y rows by it.
void qViewSetProjectionFromFov(const float halfSize[2], const float fov[2]);
// Moves the origin only; the centre stays.
void qViewSetOrigin(float ox, float oy);
void qViewSetFov(float horizontal, float vertical);
qVec2 qViewGetFov();
qVec2 qViewGetProjScale();     // (sx, sy)
qVec2 qViewGetInvProjScale();  // (1/sx, 1/sy)
qVec2 qViewGetHalfSize();
qVec2 qViewGetOrigin();
qVec2 qViewGetCentre();  // the projection centre (cx, cy)
// x *= fx, y *= fy (the side planes become x = +-z, y = +-z); and back.
void qViewScalePoints(qVec3* v, int n);
void qViewUnscalePoints(qVec3* v, int n);

// View to screen: (x*sx/z + cx, y*sy/z + cy, 1/z); the near form uses depth n/z and the
// near-scaled scale. dst may be src.
void qViewProject(const qVec3* src, qVec3* dst, int n);
void qViewProjectNear(const qVec3* src, qVec3* dst, int n);
// Screen to view: the inverses of the two above.
void qViewUnprojectView(const qVec3* screen, qVec3* view, int n);
void qViewUnprojectNear(const qVec3* screen, qVec3* view, int n);
// Screen to world through V (uses one stack level).
void qViewUnproject(const qVec3* screen, qVec3* world, int count);
// Screen to the frame of the stack top (the top then W being the model-to-view matrix).
void qViewUnprojectLocal(const qVec3* screen, qVec3* out, int n);

// Screen gradients of 1/z for a view-space triangle and its value at the centre; a plane
// through the eye gives (0, 0) and 1000.
void qViewDepthGradients(const qVec3 tri[3], float dInvZ[2], float* invZc);
// The same plus u/z and v/z (uv per vertex); a degenerate triangle gives 0 for them.
void qViewTexGradients(const qVec3 tri[3], const qVec2 uv[3], float dInvZ[2], float* invZc, float dUZ[2], float* uZc,
                       float dVZ[2], float* vZc);
// The same plus a third per-vertex value s.
void qViewTexShadeGradients(const qVec3 tri[3], const qVec2 uv[3], const float value[3], float dInvZ[2], float* invZc,
                            float dUZ[2], float* uZc, float dVZ[2], float* vZc, float dSZ[2], float* sZc);
// (dv/dx, dv/dy) of the plane through three screen points with values; 0 for collinear ones.
void qTriGradient(float* dx, float* dy, float xa, float ya, float xb, float yb, float xc, float yc, float va, float vb,
                  float vc);
void qTriGradientP(const qVec2* a, const qVec2* b, const qVec2* c, float va, float vb, float vc, float out[2]);

// ---------------------------------------------------------------------------------------
// Quaternions (out may not be an input unless noted)
// ---------------------------------------------------------------------------------------

void qQuatAdd(const qQuat* a, const qQuat* b, qQuat* out);
void qQuatSub(const qQuat* a, const qQuat* b, qQuat* out);
void qQuatNegate(const qQuat* q, qQuat* out);
void qQuatScale(const qQuat* q, qQuat* out, float s);
float qQuatDot(const qQuat* a, const qQuat* b);
float qQuatLengthSq(const qQuat* q);
void qQuatConjugate(const qQuat* q, qQuat* out);
// q / qFastSqrt(|q|^2) (approximately unit); zero stays zero. out may be q.
void qQuatNormalize(const qQuat* q, qQuat* out);
// Hamilton product a*b (b applied first, then a); out may be an input.
qQuat* qQuatMultiply(const qQuat* a, const qQuat* b, qQuat* out);
// a*conj(b): the rotation taking b's orientation to a's; out may be an input.
qQuat* qQuatMultiplyConj(const qQuat* a, const qQuat* b, qQuat* out);
void qQuatFromAngleX(qQuat* out, float angle);
void qQuatFromAngleY(qQuat* out, float angle);
void qQuatFromAngleZ(qQuat* out, float angle);
void qQuatFromAxisAngle(const qVec3* axis, qQuat* out, float angle);
// The rotation of Euler angles; note the order: yaw, pitch, roll.
void qQuatFromEuler(qQuat* out, float yaw, float pitch, float roll);
void qQuatFromYawPitch(qQuat* out, float yaw, float pitch);
// Rows X, Y, Z of q's rotation; out's T is untouched.
void qQuatToMatrix(const qQuat* q, qMat34* out);
void qQuatToEuler(const qQuat* q, qVec3* angles);
void qQuatRotateVector(const qQuat* q, const qVec3* v, qVec3* out);
// Rotation vector (axis times half the angle) to quaternion and back.
void qQuatExp(const qVec3* v, qQuat* out);
void qQuatLog(const qQuat* q, qVec3* out);
// q's rotation with its angle scaled by t (shorter arc; not exactly unit length).
void qQuatScaleAngle(const qQuat* q, qQuat* out, float t);
// The smallest rotation taking unit a to unit b (a half turn for opposite vectors).
void qQuatFromTo(const qVec3* a, const qVec3* b, qQuat* out);
// Shorter-arc interpolation: a for t exactly 0, b for t exactly 1, linear above cos 0.95.
void qQuatSlerp(const qQuat* a, const qQuat* b, float t, qQuat* out);
// Euler angles interpolated through quaternions.
void qEulerSlerp(const qVec3* a, const qVec3* b, float t, qVec3* out);

// ---------------------------------------------------------------------------------------
// Curve
// ---------------------------------------------------------------------------------------

// The cubic in powers of x through (x0, y0) with slope s0 and (x1, y1) with slope s1; x1 != x0.
void qCubicFromHermite(qCubic* out, float x0, float x1, float y0, float y1, float s0, float s1);

// ---------------------------------------------------------------------------------------
// Directions and angles (radians)
// ---------------------------------------------------------------------------------------

// Unit forward direction of {pitch, yaw}: (-cos p sin y, sin p, -cos p cos y).
void qVecFromAngles(const float angles[2], qVec3* out);
// (-sin yaw, 0, -cos yaw).
void qVecFromYaw(qVec3* out, float yaw);
// Pitch and yaw (roll 0) of the direction from one point to another; returns out.
qVec3* qVecAnglesTo(const qVec3* from, const qVec3* to, qVec3* out);
float qVecPitchTo(const qVec3* from, const qVec3* to);
// v rotated about an axis (right-handed); out may be v.
void qVecRotateX(qVec3* out, const qVec3* v, float a);
void qVecRotateY(qVec3* out, const qVec3* v, float a);
void qVecRotateZ(qVec3* out, const qVec3* v, float a);

// ---------------------------------------------------------------------------------------
// Geometric tests and constructions
// ---------------------------------------------------------------------------------------

// Unit normal of (p1 - p0) x (p2 - p0); zero when degenerate.
void qPlaneNormal(const qVec3* p0, const qVec3* p1, const qVec3* p2, qVec3* out);
// normal := (p2 - p1) x (p0 - p1), d := normal.p0. d < -0.005: *facing = 1, returns 1.
// Else with flip and d > 0.005: normal negated, *facing = 0, returns 1. Else 0.
int qTriPlaneSide(const qVec3 p[3], int* facing, int flip, qVec3* normal);
// q.y := the plane's height at (q.x, q.z); p0.y when n.y is 0.
void qPlaneHeightAt(const qVec3* n, const qVec3* p0, qVec3* q);
// Direction of the point where the line w - h*(a - b) meets the sphere of radius r about
// the origin; 0 (out untouched) when there is none.
int qVecAimOnSphere(const qVec3* a, const qVec3* b, float r, const qVec3* w, qVec3* out);
// Position of c against the segment a-b: pastEnd (beyond b), behindStart (before a); returns
// the larger of the distance past b and the signed distance from the line.
float qVec2SegmentTest(const qVec2* a, const qVec2* b, const qVec2* c, int* pastEnd, int* behindStart);
// 1 when (b - a) x (c - a) <= 0; the integer form 1 when it is >= 0.
int qVec2TurnTest(const qVec2* a, const qVec2* b, const qVec2* c);
int qInt2TurnTest(int ax, int ay, int bx, int by, int cx, int cy);
// Foot of point on the line through linePoint with the given normal (normalised first in
// place when normalise is set).
void qVec2ProjectOnLine(qVec2* out, const qVec2* point, const qVec2* linePoint, qVec2* normal, int normalise);
// Convex hull in the XZ plane: reorders points (room for n + 1) so that the first slots hold
// the hull in order; returns their number, 0 when none is found. The Near form breaks
// ties of direction by the nearer point.
int qHullXZ(qVec3* points, int n);
int qHullXZNear(qVec3* points, int n);
