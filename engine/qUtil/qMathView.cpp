// The current viewport and perspective projection: view space (x right, y down, z forward)
// to the screen and back, and the screen gradients the rasteriser interpolates with.
#include <cmath>

#include "qMathLocal.h"
#include "qVideo.h"

using namespace qmath;

namespace {

struct ViewProjection {
  float ox, oy;  // viewport origin
  float hw, hh;  // half size
  float fx, fy;  // projection factors
  float invFx, invFy;
  float sx, sy;  // screen scale
  float invSx, invSy;
  float cx, cy;  // centre
  float nearZ, farZ;
  float depthFactor;     // 1/n in hardware mode, else 1
  float nearSx, nearSy;  // near-scaled screen scale
  float fovH, fovV;      // the camera's field of view, kept for it
};

// The one projection shared by the functions here. It starts as zeros, so a set-up has to run
// before anything is projected.
ViewProjection v;

}  // namespace

// ---- set-up and queries --------------------------------------------------------------------

void qViewSetProjection(float ox, float oy, float hw, float hh, float fx, float fy, float n, float f) {
  v.ox = ox;
  v.oy = oy;
  v.hw = hw;
  v.hh = hh;
  v.fx = fx;
  v.fy = fy;
  v.invFx = 1.0f / fx;
  v.invFy = 1.0f / fy;
  v.sx = fx * hw;
  v.sy = fy * hh;
  v.invSx = 1.0f / v.sx;
  v.invSy = 1.0f / v.sy;
  v.cx = ox + hw;
  v.cy = oy + hh;
  v.nearZ = n;
  v.farZ = f;
  // The mode is read only here, so after it changes the projection has to be set again. In
  // hardware mode n is a divisor and must not be zero.
  if (qVidHardwareMode != 0) {
    v.depthFactor = 1.0f / n;
    v.nearSx = v.sx / n;
    v.nearSy = v.sy / n;
  } else {
    v.depthFactor = 1.0f;
    v.nearSx = v.sx;
    v.nearSy = v.sy;
  }
}

void qViewSetProjectionFromFov(const float halfSize[2], const float fov[2]) {
  // Half of each full angle, in radians: a 90 degree field gives a tangent of 1 and therefore a
  // scale of 1.
  float th = std::tan(fov[0] / 2.0f), tv = std::tan(fov[1] / 2.0f);
  v.hw = halfSize[0];
  v.hh = halfSize[1];
  v.invFx = th;
  v.invFy = tv;
  // Uses the origin already stored, so qViewSetOrigin has to come before this call.
  v.cx = v.ox + v.hw;
  v.cy = v.oy + v.hh;
  v.sx = 1.0f / th;
  v.sy = 1.0f / tv;
  qMat34* m = qMatTop();
  // An identity on top can be overwritten with the scale directly; otherwise the scale is combined
  // with the current matrix.
  if (qMatTopIsIdentity()) {
    *m = {{v.sx, 0, 0}, {0, v.sy, 0}, {0, 0, 1}, {0, 0, 0}};
    qMatLoad(m);  // clears the identity flag
  } else {
    qMatScale(v.sx, v.sy, 1.0f);
  }
}

// The centre is not recomputed; it follows at the next qViewSetProjectionFromFov.
void qViewSetOrigin(float ox, float oy) {
  v.ox = ox;
  v.oy = oy;
}

// Stored for qViewGetFov only; the projection factors do not change.
void qViewSetFov(float horizontal, float vertical) {
  v.fovH = horizontal;
  v.fovV = vertical;
}

qVec2 qViewGetFov() { return {v.fovH, v.fovV}; }
qVec2 qViewGetProjScale() { return {v.sx, v.sy}; }
qVec2 qViewGetInvProjScale() { return {v.invSx, v.invSy}; }
qVec2 qViewGetHalfSize() { return {v.hw, v.hh}; }
qVec2 qViewGetOrigin() { return {v.ox, v.oy}; }
qVec2 qViewGetCentre() { return {v.cx, v.cy}; }

void qViewScalePoints(qVec3* p, int n) {
  for (int i = 0; i < n; ++i) {
    p[i].x *= v.fx;
    p[i].y *= v.fy;
  }
}

void qViewUnscalePoints(qVec3* p, int n) {
  for (int i = 0; i < n; ++i) {
    p[i].x *= v.invFx;
    p[i].y *= v.invFy;
  }
}

// ---- projection ----------------------------------------------------------------------------

void qViewProject(const qVec3* src, qVec3* dst, int n) {
  for (int i = 0; i < n; ++i) {
    // The copy lets src and dst be the same array, since the components of dst are built from the
    // old values.
    qVec3 p = src[i];
    float w = 1.0f / p.z;
    dst[i] = {p.x * v.sx * w + v.cx, p.y * v.sy * w + v.cy, w};
  }
}

// The third value is n/z, which is 1 on the near plane. In hardware mode nearSx already contains
// 1/n, which cancels the n in w: with n = 2 and z = 4, sx / 2 * 0.5 is sx / 4.
void qViewProjectNear(const qVec3* src, qVec3* dst, int n) {
  for (int i = 0; i < n; ++i) {
    qVec3 p = src[i];
    float w = v.nearZ / p.z;
    dst[i] = {p.x * v.nearSx * w + v.cx, p.y * v.nearSy * w + v.cy, w};
  }
}

void qViewUnprojectView(const qVec3* screen, qVec3* view, int n) {
  for (int i = 0; i < n; ++i) {
    qVec3 p = screen[i];
    float z = 1.0f / p.z;
    view[i] = {(p.x - v.cx) * v.invSx * z, (p.y - v.cy) * v.invSy * z, z};
  }
}

// Expects n/z as the third value, as qViewProjectNear writes it, and recovers z by dividing n by
// it.
void qViewUnprojectNear(const qVec3* screen, qVec3* view, int n) {
  for (int i = 0; i < n; ++i) {
    qVec3 p = screen[i];
    float z = v.nearZ / p.z;
    view[i] = {(p.x - v.cx) * v.invSx * z, (p.y - v.cy) * v.invSy * z, z};
  }
}

void qViewUnproject(const qVec3* screen, qVec3* world, int count) {
  qViewUnprojectView(screen, world, count);
  qMat34 level;
  // The pushed matrix level is this local variable, so qMatPop has to run before the function
  // returns.
  qMatPushUse(&level);
  qMatLoadViewInverse();
  qMatTransformPoints(world, count);
  qMatPop();
}

void qViewUnprojectLocal(const qVec3* screen, qVec3* out, int n) {
  // Unprojected straight into the output and turned back in place, so any count works.
  qViewUnprojectView(screen, out, n);
  qMat34 level;
  qMatPushUse(&level);
  qMatLoadModelView();
  // Goes back through the inverse of the model-view matrix, so the points end up in the model's
  // own space.
  qMatInvTransformPointsTo(out, out, n);
  qMatPop();
}

// ---- gradients -----------------------------------------------------------------------------

namespace {

// The triangle's normal (p2 - p1) x (p0 - p1).
qVec3 triNormal(const qVec3 t[3]) { return cross(sub(t[2], t[1]), sub(t[0], t[1])); }

// Every point P of the plane has dot(n, P) = d. Putting P = z * (X / sx, Y / sy, 1), with X and Y
// measured from the screen centre, makes 1/z linear in X and Y. A triangle facing the viewer at z
// = 4 gives no gradient and 1/4 at the centre.
void depthPlane(const qVec3 t[3], const qVec3& n, float dInvZ[2], float* invZc) {
  // Also zero for a triangle without area, whose normal is zero.
  float d = dot(n, t[0]);
  if (d != 0.0f) {
    dInvZ[0] = n.x / d * v.invSx;
    dInvZ[1] = n.y / d * v.invSy;
    *invZc = n.z / d;
  } else {
    // The plane passes through the eye.
    dInvZ[0] = 0.0f;
    dInvZ[1] = 0.0f;
    *invZc = 1000.0f;
  }
}

// Gradients of f/z for the per-vertex values f, given the depth plane.
void attributePlane(const qVec3 t[3], const qVec3& n, float nn, float f0, float f1, float f2, const float dInvZ[2],
                    float invZc, float dFZ[2], float* fZc) {
  if (nn == 0.0f) {
    dFZ[0] = 0.0f;
    dFZ[1] = 0.0f;
    *fZc = 0.0f;
    return;
  }
  qVec3 e0 = sub(t[0], t[1]), e2 = sub(t[2], t[1]);
  float d0 = f0 - f1, d2 = f2 - f1;
  // Finds the 3-D gradient g that lies in the triangle's plane. As n is the cross product of e2
  // and e0, the first term affects only the change along e0 and the second only that along e2, so
  // g gives d0 and d2 exactly.
  qVec3 g = add(scale(cross(n, e2), d0), scale(cross(e0, n), d2));
  g = {g.x / nn, g.y / nn, g.z / nn};
  // Now f = dot(g, P) + c0. Dividing by z gives a part linear in screen position plus c0 times
  // 1/z, which is why the depth plane enters the sums below.
  float c0 = f0 - dot(g, t[0]);
  dFZ[0] = g.x * v.invSx + c0 * dInvZ[0];
  dFZ[1] = g.y * v.invSy + c0 * dInvZ[1];
  *fZc = g.z + c0 * invZc;
}

}  // namespace

void qViewDepthGradients(const qVec3 tri[3], float dInvZ[2], float* invZc) {
  depthPlane(tri, triNormal(tri), dInvZ, invZc);
}

void qViewTexGradients(const qVec3 tri[3], const qVec2 uv[3], float dInvZ[2], float* invZc, float dUZ[2], float* uZc,
                       float dVZ[2], float* vZc) {
  qVec3 n = triNormal(tri);
  // Must come first, because both attribute planes read the dInvZ and invZc it writes.
  depthPlane(tri, n, dInvZ, invZc);
  float nn = dot(n, n);
  attributePlane(tri, n, nn, uv[0].x, uv[1].x, uv[2].x, dInvZ, *invZc, dUZ, uZc);
  attributePlane(tri, n, nn, uv[0].y, uv[1].y, uv[2].y, dInvZ, *invZc, dVZ, vZc);
}

void qViewTexShadeGradients(const qVec3 tri[3], const qVec2 uv[3], const float value[3], float dInvZ[2], float* invZc,
                            float dUZ[2], float* uZc, float dVZ[2], float* vZc, float dSZ[2], float* sZc) {
  qViewTexGradients(tri, uv, dInvZ, invZc, dUZ, uZc, dVZ, vZc);
  qVec3 n = triNormal(tri);
  attributePlane(tri, n, dot(n, n), value[0], value[1], value[2], dInvZ, *invZc, dSZ, sZc);
}

// Gradient of a value that is linear on the screen, without perspective. Working relative to b, it
// solves two equations by Cramer's rule: a = (1,0), b = (0,0), c = (0,1) with values 3, 1, 6 give
// dx = 2 and dy = 5. A triangle without area gives 0, 0.
void qTriGradient(float* dx, float* dy, float xa, float ya, float xb, float yb, float xc, float yc, float va, float vb,
                  float vc) {
  float ax = xa - xb, ay = ya - yb, bx = xc - xb, by = yc - yb;
  float det = ax * by - ay * bx;
  if (det == 0.0f) {
    *dx = 0.0f;
    *dy = 0.0f;
    return;
  }
  float da = va - vb, dc = vc - vb;
  *dx = (da * by - dc * ay) / det;
  *dy = (dc * ax - da * bx) / det;
}

void qTriGradientP(const qVec2* a, const qVec2* b, const qVec2* c, float va, float vb, float vc, float out[2]) {
  qTriGradient(&out[0], &out[1], a->x, a->y, b->x, b->y, c->x, c->y, va, vb, vc);
}
