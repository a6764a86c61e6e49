// The matrix stack: levels on caller storage, each with an identity flag, the camera's two
// view matrices and the model-to-view matrices of the model drawing.
//
// Slot 0 is the empty base. It stands on module storage, so an operation on an empty stack
// writes there instead of through a null pointer. A push beyond the last slot is reported;
// that level (and any pushed on it) then works on a module scratch level so that the levels
// below keep their matrices, and the matching pops only count back down.
#include <cmath>

#include "qError.h"
#include "qMathLocal.h"

using namespace qmath;

namespace {

constexpr int kSlots = QMAT_STACK_LEVELS + 1;

struct MatStack {
  qMat34* level[kSlots];
  int flag[kSlots];
  int depth;     // current slot; 0 is the base
  int overflow;  // refused pushes not yet popped
  qMat34* top;   // cursor: the current level's storage
  int* topFlag;  // cursor: its identity flag
  qMat34 base;   // storage of slot 0
  qMat34 spill;  // storage of the levels beyond the last slot
  int spillFlag;
  qMat34 camera;  // V: view space to world
  qMat34 view;    // W: world to view space
};

MatStack s = {{&s.base}, {}, 0, 0, &s.base, &s.flag[0], {}, {}, 0, {}, {}};

void setCursor() {
  if (s.overflow > 0) {
    s.top = &s.spill;
    s.topFlag = &s.spillFlag;
  } else {
    s.top = s.level[s.depth];
    s.topFlag = &s.flag[s.depth];
  }
}

// Refuses a push beyond the last slot: the new level goes to the scratch level.
bool refusePush() {
  if (s.depth < kSlots - 1 && s.overflow == 0) return false;
  Q_REPORT(QERR_FAILURE, "Matrix stack overflow: more than %d levels pushed", QMAT_STACK_LEVELS);
  ++s.overflow;
  return true;
}

qMat34& top() { return *s.top; }
bool flagged() { return *s.topFlag != 0; }
void setFlag(int f) { *s.topFlag = f; }

// The Euler rotation transposed with T = -position turned by it: world to camera frame.
qMat34 inverseCamera(const qVec3& angles, const qVec3& position) {
  qMat34 r;
  qMatFromEuler(&r, angles.x, angles.y, angles.z);
  qMat34 inv;
  inv.X = {r.X.x, r.Y.x, r.Z.x};
  inv.Y = {r.X.y, r.Y.y, r.Z.y};
  inv.Z = {r.X.z, r.Y.z, r.Z.z};
  inv.T = rotate(inv, {-position.x, -position.y, -position.z});
  return inv;
}

constexpr qMat34 kFlipYZ = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}};

}  // namespace

// ---- stack management ----------------------------------------------------------------------

void qMatStackReset() {
  s.depth = 0;
  s.overflow = 0;
  s.base = {};
  s.flag[0] = 0;
  s.level[0] = &s.base;
  setCursor();
}

void qMatPush(qMat34* storage) {
  qMat34 below = top();
  int belowFlag = *s.topFlag;
  *storage = below;
  if (refusePush()) {
    s.spill = below;
    s.spillFlag = belowFlag;
  } else {
    ++s.depth;
    s.level[s.depth] = storage;
    s.flag[s.depth] = belowFlag;
  }
  setCursor();
}

void qMatPushUse(qMat34* storage) {
  if (refusePush()) {
    s.spill = *storage;
    s.spillFlag = 0;
  } else {
    ++s.depth;
    s.level[s.depth] = storage;
    s.flag[s.depth] = 0;
  }
  setCursor();
}

void qMatPop() {
  if (s.overflow > 0) {
    --s.overflow;
  } else if (s.depth > 0) {
    --s.depth;
  } else {
    Q_REPORT(QERR_FAILURE, "Matrix stack underflow: pop with no level pushed");
    return;
  }
  setCursor();
}

qMat34* qMatTop() { return s.top; }

int qMatTopIsIdentity() { return *s.topFlag; }

namespace {
// Slot of the level below the top (the scratch level stands for itself beyond the last slot).
int belowSlot() { return s.overflow == 1 ? s.depth : (s.depth > 0 ? s.depth - 1 : 0); }
int belowFlag() { return s.overflow > 1 ? s.spillFlag : s.flag[belowSlot()]; }
}  // namespace

qMat34* qMatBelow() { return s.overflow > 1 ? &s.spill : s.level[belowSlot()]; }

int qMatStackDepth() { return s.depth; }

// ---- loading the top -----------------------------------------------------------------------

void qMatIdentity() {
  top() = kIdentity;
  setFlag(1);
}

void qMatLoad(const qMat34* m) {
  top() = *m;
  setFlag(0);
}

void qMatLoadRotation(const qMat34* rows) {
  qMatCopyRotation(&top(), rows);
  setFlag(0);
}

void qMatLoadFlipYZ() {
  top() = kFlipYZ;
  setFlag(0);
}

void qMatLoadView() {
  top() = s.view;
  setFlag(0);
}

void qMatLoadViewInverse() {
  top() = s.camera;
  setFlag(0);
}

void qMatLoadModelView() {
  top() = concat(*qMatBelow(), s.view);
  setFlag(0);
}

// ---- composing onto the top ----------------------------------------------------------------

void qMatMult(const qMat34* a, int mode) {
  qMat34& m = top();
  if (flagged()) {
    m = *a;
  } else if (mode == 2) {
    qMat34 r = {rotate(m, a->X), rotate(m, a->Y), rotate(m, a->Z), m.T};
    m = r;
  } else {
    m = concat(*a, m);
  }
  setFlag(0);
}

void qMatTranslate(float x, float y, float z) {
  qMat34& m = top();
  if (flagged())
    m.T = {x, y, z};
  else
    m.T = transform(m, {x, y, z});
  setFlag(0);
}

// Turns rows a and b of the top matrix by the angle: a' = a cos + b sin, b' = b cos - a sin.
// On the identity only the four entries of the two rows' own axes (ai, bi) change.
static void rotateRows(float angle, qVec3 qMat34::*a, qVec3 qMat34::*b, float qVec3::*ai, float qVec3::*bi) {
  float c = std::cos(angle), sn = std::sin(angle);
  qMat34& m = top();
  if (flagged()) {
    (m.*a).*ai = c;
    (m.*a).*bi = sn;
    (m.*b).*ai = -sn;
    (m.*b).*bi = c;
  } else {
    qVec3 ra = m.*a, rb = m.*b;
    m.*a = add(scale(ra, c), scale(rb, sn));
    m.*b = sub(scale(rb, c), scale(ra, sn));
  }
  setFlag(0);
}

void qMatRotateX(float angle) { rotateRows(angle, &qMat34::Y, &qMat34::Z, &qVec3::y, &qVec3::z); }

void qMatRotateY(float angle) { rotateRows(angle, &qMat34::Z, &qMat34::X, &qVec3::z, &qVec3::x); }

void qMatRotateZ(float angle) { rotateRows(angle, &qMat34::X, &qMat34::Y, &qVec3::x, &qVec3::y); }

void qMatScale(float sx, float sy, float sz) {
  qMat34& m = top();
  if (flagged()) {
    m.X.x = sx;
    m.Y.y = sy;
    m.Z.z = sz;
  } else {
    m.X = scale(m.X, sx);
    m.Y = scale(m.Y, sy);
    m.Z = scale(m.Z, sz);
  }
  setFlag(0);
}

void qMatScaleVec(const qVec3* factors) { qMatScale(factors->x, factors->y, factors->z); }

void qMatTransform(const qVec3* angles, const qVec3* translation, const qVec3* scaleBy) {
  qMat34 l;
  qMatFromEuler(&l, angles->x, angles->y, angles->z);
  if (scaleBy->x != 1.0f) l.X = scale(l.X, scaleBy->x);
  if (scaleBy->y != 1.0f) l.Y = scale(l.Y, scaleBy->y);
  if (scaleBy->z != 1.0f) l.Z = scale(l.Z, scaleBy->z);
  l.T = *translation;
  qMat34& m = top();
  m = flagged() ? l : concat(l, m);
  setFlag(0);
}

// ---- view matrices -------------------------------------------------------------------------

void qMatSetView(const qMat34* cameraToWorld) {
  qMat34 v = *cameraToWorld;
  v.Y = scale(v.Y, -1.0f);
  v.Z = scale(v.Z, -1.0f);
  qMat34 w;
  w.X = {v.X.x, v.Y.x, v.Z.x};
  w.Y = {v.X.y, v.Y.y, v.Z.y};
  w.Z = {v.X.z, v.Y.z, v.Z.z};
  w.T = rotate(w, {-v.T.x, -v.T.y, -v.T.z});
  s.camera = v;
  s.view = w;
}

void qMatSetCameraFromAngles(const qVec3* angles, const qVec3* position) {
  qMat34 v;
  qMatFromEuler(&v, angles->x, angles->y, angles->z);
  v.Y = scale(v.Y, -1.0f);
  v.Z = scale(v.Z, -1.0f);
  v.T = *position;
  s.camera = v;
}

void qMatLoadViewFromAngles(const qVec3* angles, const qVec3* position) {
  qMatLoadFlipYZ();
  qMat34 inv = inverseCamera(*angles, *position);
  qMatMult(&inv, 1);
  qMatSetCameraFromAngles(angles, position);
}

void qMatSetViewFromAngles(const qVec3* angles, const qVec3* position) {
  // The same product as qMatLoadViewFromAngles builds on the top, computed without a level.
  s.view = concat(inverseCamera(*angles, *position), kFlipYZ);
  qMatSetCameraFromAngles(angles, position);
}

const qMat34* qMatViewToWorld() { return &s.camera; }

const qMat34* qMatWorldToView() { return &s.view; }

// ---- facades -------------------------------------------------------------------------------

void qMatFacadeYaw(float yaw) {
  qMat34 below = *qMatBelow();
  float b = belowFlag() ? 0.0f : qMatGetYaw(&below);
  qMatIdentity();
  qMatRotateY(yaw - b);
  qMat34 m = concat(top(), below);
  m.T = below.T;
  top() = concat(m, s.view);
  setFlag(0);
}

namespace {

// Rows of the model-to-view matrix in the camera's own frame (y and z negated) and back.
void toCameraFrame(qMat34& m, bool withTranslation) {
  m.X = flipYZ(m.X);
  m.Y = flipYZ(m.Y);
  m.Z = flipYZ(m.Z);
  if (withTranslation) m.T = flipYZ(m.T);
}

// Facades 2 and 3: rows replaced by the rotation that turns the model about its own Z
// (aboutZ) or X axis until its Y axis faces the eye.
void facadeRoll(bool aboutZ) {
  qMat34& m = top();
  m = concat(*qMatBelow(), s.view);
  toCameraFrame(m, true);
  qVec3 e = {-m.T.x, -m.T.y, -m.T.z};
  qVec3 l = {dot(e, m.X), dot(e, m.Y), dot(e, m.Z)};
  qVec3 a;
  qMatToEuler(&m, &a);
  qQuat q;
  if (aboutZ) {
    float phi = std::atan2(-l.x, l.y);
    qQuatFromEuler(&q, a.y, a.x, a.z + phi);
  } else {
    float psi = std::atan2(l.z, l.y);
    qQuat q1, q2;
    qQuatFromEuler(&q1, a.y, a.x, a.z);
    qQuatFromAxisAngle(&m.X, &q2, psi);
    qQuatMultiply(&q2, &q1, &q);
  }
  qQuatNormalize(&q, &q);
  qQuatToMatrix(&q, &m);
  toCameraFrame(m, true);
  setFlag(0);
}

}  // namespace

void qMatFacadeAim() {
  qMat34& m = top();
  m = concat(*qMatBelow(), s.view);
  toCameraFrame(m, false);
  qVec3 a = {-m.T.x, m.T.y, m.T.z};  // toward the eye, camera frame
  if (Vec3Normalize(&a) == 0.0f) a.x = 1.0f;
  qVec3 b = m.Y;
  if (Vec3Normalize(&b) == 0.0f) b.x = 1.0f;
  qQuat q;
  qQuatFromTo(&b, &a, &q);
  qMat34 r;
  qQuatToMatrix(&q, &r);
  m.X = rotate(r, m.X);
  m.Y = rotate(r, m.Y);
  m.Z = rotate(r, m.Z);
  toCameraFrame(m, false);
  setFlag(0);
}

void qMatFacadeRollZ() { facadeRoll(true); }

void qMatFacadeRollX() { facadeRoll(false); }

// ---- arrays by the top -----------------------------------------------------------------------

void qMatRotateVectors(qVec3* v, int n) {
  if (flagged()) return;
  const qMat34& m = top();
  for (int i = 0; i < n; ++i) v[i] = rotate(m, v[i]);
}

void qMatInvRotateVectors(qVec3* v, int n) {
  if (flagged()) return;
  const qMat34& m = top();
  for (int i = 0; i < n; ++i) v[i] = {dot(m.X, v[i]), dot(m.Y, v[i]), dot(m.Z, v[i])};
}

void qMatRotateVectorsTo(const qVec3* src, qVec3* dst, int n) {
  if (flagged()) {
    for (int i = 0; i < n; ++i) dst[i] = src[i];
    return;
  }
  const qMat34& m = top();
  for (int i = 0; i < n; ++i) dst[i] = rotate(m, src[i]);
}

void qMatTransformPoints(qVec3* p, int n) {
  if (flagged()) return;
  const qMat34& m = top();
  for (int i = 0; i < n; ++i) p[i] = transform(m, p[i]);
}

void qMatUntransformPointsAxes(qVec3* p, int n) {
  if (flagged()) return;
  const qMat34& m = top();
  for (int i = 0; i < n; ++i) p[i] = {dot(m.X, p[i]) - m.T.x, dot(m.Y, p[i]) - m.T.y, dot(m.Z, p[i]) - m.T.z};
}

void qMatInvTransformPointsTo(const qVec3* src, qVec3* dst, int n) {
  if (flagged()) {
    for (int i = 0; i < n; ++i) dst[i] = src[i];
    return;
  }
  const qMat34& m = top();
  for (int i = 0; i < n; ++i) {
    qVec3 d = sub(src[i], m.T);
    dst[i] = {dot(m.X, d), dot(m.Y, d), dot(m.Z, d)};
  }
}

void qMatTransformPoints2D(const qVec2* src, qVec2* dst, int n) {
  if (flagged()) {
    for (int i = 0; i < n; ++i) dst[i] = src[i];
    return;
  }
  const qMat34& m = top();
  for (int i = 0; i < n; ++i) {
    qVec2 p = src[i];
    dst[i] = {p.x * m.X.x + p.y * m.Y.x + m.T.x, p.x * m.X.y + p.y * m.Y.y + m.T.y};
  }
}
