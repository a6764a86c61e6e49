// Patch clipping for deformable terrain: an outline on the ground is cut out of every ground
// model it covers (into new models, swapped in by apply), the outline grows by the points where
// it crossed the ground, and the features build their own polygons with the helpers here.
//
// Ground is found wherever the scene keeps it: among the world's direct children, in the given
// cell and in every other cell whose nodes may reach under the outline (a node belongs to the
// cell its box fits, give or take the partition's tolerance), and nested under other nodes.
// Models are in their nodes' own space: they are cut in world space through the node's world
// transform and the pieces go back into the node's space.
//
// Cutting works in the clipping frame: a world point (x, y, z) is (x, -z, y) there, so that the
// first two coordinates span the ground and the third is the height.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "../qClass/qClsLocal.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qError.h"
#include "qGeometry.h"
#include "qModel.h"
#include "qRandom.h"
#include "qVideo.h"

namespace {

constexpr float kSnapModel = 0.1f;      // outline points this near a ground vertex or edge move onto it
constexpr float kOutlineMerge = 0.01f;  // crossing points this near an outline point replace it
constexpr float kMaxCoord = 1.0e6f;     // outline coordinates beyond this are refused

void toPlane(const qVec3& w, float* p) {
  p[0] = w.x;
  p[1] = -w.z;
  p[2] = w.y;
}
qVec3 fromPlane(const float* p) { return qVec3{p[0], p[2], -p[1]}; }

struct Box2 {
  float x0, y0, x1, y1;
};

Box2 boxOfPoints(const float* p, int n) {
  Box2 b{p[0], p[1], p[0], p[1]};
  for (int i = 1; i < n; ++i) {
    b.x0 = std::fmin(b.x0, p[i * 3]);
    b.y0 = std::fmin(b.y0, p[i * 3 + 1]);
    b.x1 = std::fmax(b.x1, p[i * 3]);
    b.y1 = std::fmax(b.y1, p[i * 3 + 1]);
  }
  return b;
}

// Each box's minimum at most the other's maximum plus 1.0 on both axes.
bool boxOverlap(const Box2& a, const Box2& b) {
  return a.x0 <= b.x1 + 1.0f && b.x0 <= a.x1 + 1.0f && a.y0 <= b.y1 + 1.0f && b.y0 <= a.y1 + 1.0f;
}

// Where a candidate node's model lies in the world: its world transform and the inverse, or
// neither when the node sits at the world's origin unturned.
struct Placement {
  bool moved = false;
  qMat34 toWorld{}, toLocal{};
  qVec3 world(const qVec3& p) const {
    if (!moved) return p;
    qVec3 w = p;
    qMatTransformPointsBy(&toWorld, &w, 1);
    return w;
  }
  qVec3 local(const qVec3& p) const {
    if (!moved) return p;
    qVec3 l = p;
    qMatTransformPointsBy(&toLocal, &l, 1);
    return l;
  }
};

// The node's model box in the clipping frame (in world space), when valid.
bool nodeBox(gw_node* node, const Placement& at, Box2* out) {
  if (!(node->flags & GW_NODE_MODEL_BOUNDS_VALID)) return false;
  qBox b = node->model_bounds;
  if (at.moved) qMatBounds(&at.toWorld, &node->model_bounds, &b);
  *out = Box2{b.min.x, -b.max.z, b.max.x, -b.min.z};
  return true;
}

// ---- the point window -------------------------------------------------------------------

struct WindowPoint {
  qVec3 position;
  uint32_t unused[3];
  qVec3 colour;
};

struct PointWindow {
  float x = 0, z = 0, half = 0;
  int count = 0;
  WindowPoint points[63];
};
PointWindow gWindow;

// ---- one clip run ---------------------------------------------------------------------------

struct ClipState {
  WeilerClipper* clipper = nullptr;
  std::vector<float> outline;  // clipping frame
  Box2 box{};
  bool changed = false;  // the outline changed since the clipper was made
  int count() const { return static_cast<int>(outline.size() / 3); }
  void rebox() { box = boxOfPoints(outline.data(), count()); }
};

// An outline point within 0.01 of p (both plane coordinates), else -1.
int outlineFindPoint(const ClipState& s, const float* p) {
  for (int i = 0; i < s.count(); ++i)
    if (std::fabs(s.outline[i * 3] - p[0]) <= kOutlineMerge && std::fabs(s.outline[i * 3 + 1] - p[1]) <= kOutlineMerge)
      return i;
  return -1;
}

// Whether p lies on the segment a -> b within tol (the edge rule of the outline and snapping):
// along a nearly axis-parallel edge by the other coordinate, else by both parameters.
bool onEdge(const float* a, const float* b, const float* p, float tol, float* snapped) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  if (std::fabs(dx) < tol) {
    if (std::fabs(p[0] - a[0]) > tol || dy == 0) return false;
    const float t = (p[1] - a[1]) / dy;
    if (!(t > 0 && t < 1)) return false;
    snapped[0] = a[0];
    snapped[1] = p[1];
    return true;
  }
  if (std::fabs(dy) < tol) {
    if (std::fabs(p[1] - a[1]) > tol) return false;
    const float t = (p[0] - a[0]) / dx;
    if (!(t > 0 && t < 1)) return false;
    snapped[0] = p[0];
    snapped[1] = a[1];
    return true;
  }
  const float tx = (p[0] - a[0]) / dx, ty = (p[1] - a[1]) / dy;
  if (std::fabs(tx - ty) > tol || !(tx > 0 && tx < 1) || !(ty > 0 && ty < 1)) return false;
  const float ex = a[0] + tx * dx, ey = a[1] + tx * dy;
  if (std::fabs(ex - p[0]) > tol || std::fabs(ey - p[1]) > tol) return false;
  snapped[0] = ex;
  snapped[1] = ey;
  return true;
}

// Merges points into the outline: a point near an outline point replaces it, a point on an
// outline edge is inserted after the edge's start. Returns whether the outline changed.
bool outlineAddPoints(ClipState& s, const float* pts, int n) {
  bool changed = false;
  for (int k = 0; k < n; ++k) {
    const float* p = pts + k * 3;
    const int i = outlineFindPoint(s, p);
    if (i >= 0) {
      if (std::memcmp(&s.outline[i * 3], p, 3 * sizeof(float)) != 0) {
        std::memcpy(&s.outline[i * 3], p, 3 * sizeof(float));
        changed = true;
      }
      continue;
    }
    const int m = s.count();
    for (int e = 0; e < m; ++e) {
      const float* a = &s.outline[e * 3];
      const float* b = &s.outline[((e + 1) % m) * 3];
      float snapped[2];
      if (onEdge(a, b, p, kOutlineMerge, snapped)) {
        s.outline.insert(s.outline.begin() + (e + 1) * 3, p, p + 3);
        changed = true;
        break;
      }
    }
  }
  return changed;
}

// Positions of a model polygon in its node's space.
void polygonPositions(const Model3D* m, const ModelPolygon& poly, std::vector<qVec3>& out) {
  const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[i] = m->vertices[poly.vertices[i]];
}

// A model polygon in the clipping frame (world space), n points of 3 floats.
void polygonInPlane(const Model3D* m, const ModelPolygon& poly, const Placement& at, std::vector<float>& out) {
  const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
  out.resize(static_cast<size_t>(n) * 3);
  for (int i = 0; i < n; ++i) toPlane(at.world(m->vertices[poly.vertices[i]]), &out[i * 3]);
}

bool polygonIndicesValid(const Model3D* m, const ModelPolygon& poly) {
  const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
  if (!poly.vertices) return false;
  for (int i = 0; i < n; ++i) {
    if (poly.vertices[i] < 0 || poly.vertices[i] >= m->vertexCount) return false;
    if ((poly.word & QPOLY_NORMALS) && (!poly.normals || poly.normals[i] < 0 || poly.normals[i] >= m->normalCount))
      return false;
  }
  return true;
}

// Snaps the outline onto the vertices and edges of a ground model (within 0.1).
void outlineSnapModel(ClipState& s, gw_node* node, const Placement& at) {
  Model3D* m = node->graphics_data;
  if (!m) return;
  Box2 nb;
  if (nodeBox(node, at, &nb) && !boxOverlap(nb, s.box)) return;
  bool moved = false;
  std::vector<float> pp;
  for (int k = 0; k < m->polygonCount; ++k) {
    const ModelPolygon& poly = m->polygons[k];
    const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
    if (n < 3) {
      Q_REPORT(0x400, "Skipping clip of polygon with (%d) verts", n);
      continue;
    }
    if (!polygonIndicesValid(m, poly)) continue;
    polygonInPlane(m, poly, at, pp);
    if (!boxOverlap(boxOfPoints(pp.data(), n), s.box)) continue;
    for (int i = 0; i < n; ++i) {
      const float* v = &pp[i * 3];
      const float* w = &pp[((i + 1) % n) * 3];
      for (int j = 0; j < s.count(); ++j) {
        float* o = &s.outline[j * 3];
        if (std::fabs(o[0] - v[0]) <= kSnapModel && std::fabs(o[1] - v[1]) <= kSnapModel) {
          if (std::memcmp(o, v, 3 * sizeof(float)) != 0) {
            std::memcpy(o, v, 3 * sizeof(float));
            moved = true;
          }
          continue;
        }
        float snapped[2];
        if (onEdge(v, w, o, kSnapModel, snapped) && (snapped[0] != o[0] || snapped[1] != o[1])) {
          o[0] = snapped[0];
          o[1] = snapped[1];
          moved = true;
        }
      }
    }
  }
  if (moved) s.rebox();
}

// Gradients dt/dx and dt/dz of a value over the x-z triangle P0, P1, P2 (zero when flat).
void planeGradient(const qVec3& p0, const qVec3& p1, const qVec3& p2, float t0, float t1, float t2, float* gx,
                   float* gz) {
  const double ax = p1.x - p0.x, az = p1.z - p0.z, bx = p2.x - p0.x, bz = p2.z - p0.z;
  const double det = ax * bz - az * bx;
  if (det == 0) {
    *gx = *gz = 0;
    return;
  }
  const double dt1 = t1 - t0, dt2 = t2 - t0;
  *gx = static_cast<float>((dt1 * bz - dt2 * az) / det);
  *gz = static_cast<float>((ax * dt2 - bx * dt1) / det);
}

float interpolate(const qVec3& p1, float t1, float gx, float gz, const qVec3& p) {
  return t1 + (p.x - p1.x) * gx + (p.z - p1.z) * gz;
}

// Adds a piece of a source polygon (world points) to the new model, in the node's space.
bool addChildPolygon(Model3D* out, const Model3D* src, const ModelPolygon& poly, const Placement& at,
                     std::vector<qVec3>& pts) {
  const int n = static_cast<int>(pts.size());
  if (n < 3) {
    Q_REPORT(0x400, "Attempting to add child polygon with (%d) vertices", n);
    return false;
  }
  std::vector<qVec2> tex;
  std::vector<qVec3> colours, normals;
  Material* material = poly.material;
  if (poly.texCoords) {
    const qVec3 c0 = at.world(src->vertices[poly.vertices[0]]), c1 = at.world(src->vertices[poly.vertices[1]]),
                c2 = at.world(src->vertices[poly.vertices[2]]);
    auto field = [&](float t0, float t1, float t2, std::vector<float>& values) {
      float gx, gz;
      planeGradient(c0, c1, c2, t0, t1, t2, &gx, &gz);
      values.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) values[i] = interpolate(c1, t1, gx, gz, pts[i]);
    };
    std::vector<float> a, b, c;
    field(poly.texCoords[0].x, poly.texCoords[1].x, poly.texCoords[2].x, a);
    field(poly.texCoords[0].y, poly.texCoords[1].y, poly.texCoords[2].y, b);
    tex.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) tex[i] = qVec2{a[i], b[i]};
    if (poly.colors) {
      colours.assign(static_cast<size_t>(n), qVec3{});
      for (int ch = 0; ch < 3; ++ch) {
        auto comp = [ch](const qVec3& v) { return ch == 0 ? v.x : (ch == 1 ? v.y : v.z); };
        field(comp(poly.colors[0]), comp(poly.colors[1]), comp(poly.colors[2]), a);
        for (int i = 0; i < n; ++i) (ch == 0 ? colours[i].x : (ch == 1 ? colours[i].y : colours[i].z)) = a[i];
      }
    }
    if (poly.word & QPOLY_NORMALS) {
      const qVec3 n0 = src->normals[poly.normals[0]], n1 = src->normals[poly.normals[1]],
                  n2 = src->normals[poly.normals[2]];
      field(n0.x, n1.x, n2.x, a);
      field(n0.y, n1.y, n2.y, b);
      field(n0.z, n1.z, n2.z, c);
      normals.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const float len = std::sqrt(a[i] * a[i] + b[i] * b[i] + c[i] * c[i]);
        normals[i] = len > 0 ? qVec3{a[i] / len, b[i] / len, c[i] / len} : qVec3{0, 1, 0};
      }
    }
    for (int i = 0; i < n; ++i) {
      const qVec3 white{255, 255, 255};
      qgeo_add_window_point(&pts[i], colours.empty() ? &white : &colours[i]);
    }
  } else {
    material = qgeo_random_material();
  }
  for (qVec3& p : pts) p = at.local(p);
  // A sliver the outline left along a ground edge or through a corner has no area: there is
  // nothing of it to add.
  if (gModPolygonIsDegenerate(n, pts.data())) return true;
  const int r =
      gModModelAddPolygon(out, n, pts.data(), normals.empty() ? nullptr : normals.data(),
                          tex.empty() ? nullptr : tex.data(), 0, nullptr, nullptr, material, poly.priority,
                          (poly.word & QPOLY_BACKFACE) ? 1 : 0, &poly.zone, colours.empty() ? nullptr : colours.data());
  return r != 1;
}

// Copies a polygon unchanged.
bool copyPolygon(Model3D* out, const Model3D* src, const ModelPolygon& poly) {
  const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
  std::vector<qVec3> pos, normals;
  polygonPositions(src, poly, pos);
  if (poly.word & QPOLY_NORMALS) {
    normals.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) normals[i] = src->normals[poly.normals[i]];
  }
  const int r = gModModelAddPolygon(out, n, pos.data(), normals.empty() ? nullptr : normals.data(), poly.texCoords, 0,
                                    nullptr, nullptr, poly.material, poly.priority,
                                    (poly.word & QPOLY_BACKFACE) ? 1 : 0, &poly.zone, poly.colors);
  return r != 1;
}

// Turns pieces (clipping frame) into world points with the source polygon's winding.
std::vector<qVec3> pieceToWorld(const float* p, int n, bool reverse) {
  std::vector<qVec3> w(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) w[reverse ? (n - i) % n : i] = fromPlane(p + i * 3);
  return w;
}

double planeArea(const float* p, int n) {
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const float* u = p + i * 3;
    const float* v = p + ((i + 1) % n) * 3;
    a += static_cast<double>(u[0]) * v[1] - static_cast<double>(v[0]) * u[1];
  }
  return a * 0.5;
}

// Tests an obstacle: 1 when no polygon of its model meets the outline.
bool clipTestModel(ClipState& s, Model3D* m, const Placement& at) {
  std::vector<float> pp;
  for (int k = 0; k < m->polygonCount; ++k) {
    const ModelPolygon& poly = m->polygons[k];
    const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
    if (n < 3 || !polygonIndicesValid(m, poly)) continue;
    polygonInPlane(m, poly, at, pp);
    if (!boxOverlap(boxOfPoints(pp.data(), n), s.box)) continue;
    WeilerResult r{};
    const int code = weiler_clip(s.clipper, WEILER_MODE_REGION_OUTSIDE, pp.data(), n, &r);
    weiler_free_result(&r);
    if (code == WEILER_CLIP_NONE) continue;
    if (code == WEILER_CLIP_ERROR)
      Q_REPORT(0x400, "Weiler algorithm clip error occurred.");
    else
      Q_REPORT(0x400, "Intersection found, no polygons...");
    return false;
  }
  return true;
}

// Clips a ground model into a new one. 1 success (*out the new model, or null when nothing
// changed), 0 failure (nothing made).
int clipModel(ClipState& s, Model3D* src, const Placement& at, Model3D** out) {
  *out = nullptr;
  gModSplitStrips(src);
  Model3D* dst = gModModelNew();
  bool changed = false;
  std::vector<float> pp;
  auto fail = [&]() {
    gModModelFree(dst);
    return 0;
  };
  for (int k = 0; k < src->polygonCount; ++k) {
    const ModelPolygon& poly = src->polygons[k];
    const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
    if (n < 3) {
      Q_REPORT(0x400, "Skipping clip of polygon with (%d) verts", n);
      continue;
    }
    if (!polygonIndicesValid(src, poly)) {
      Q_REPORT(0x400, "Error getting linear buffer of polygon vertices");
      continue;
    }
    polygonInPlane(src, poly, at, pp);
    const bool reverse = planeArea(pp.data(), n) < 0;  // pieces come back counter-clockwise
    WeilerResult r{};
    int code = WEILER_CLIP_NONE;
    if (boxOverlap(boxOfPoints(pp.data(), n), s.box)) {
      if (s.changed) {
        s.clipper = weiler_reinit(s.clipper, s.outline.data(), s.count());
        s.changed = false;
        if (!s.clipper) return fail();
      }
      code = weiler_clip(s.clipper, WEILER_MODE_INSIDE | WEILER_MODE_OUTSIDE, pp.data(), n, &r);
    }
    bool ok = true;
    switch (code) {
      case WEILER_CLIP_ERROR: ok = false; break;
      case WEILER_CLIP_NONE:
        if (!copyPolygon(dst, src, poly)) Q_REPORT(0x400, "Polygon copy refused by the model");
        break;
      case WEILER_CLIP_CROSS: {
        changed = true;
        if (r.insideCount > 0 && outlineAddPoints(s, r.points + r.inside[0].start, r.inside[0].count)) {
          s.changed = true;
          s.rebox();
        }
        ConvexResult* cv = r.outsideCount > 0 ? convexify(r.outsideCount, r.outside, r.pointCount, r.points) : nullptr;
        if (r.outsideCount > 0 && !cv) {
          ok = false;
          break;
        }
        for (int i = 0; cv && i < cv->count; ++i) {
          if (cv->list[i].count < 3) continue;
          std::vector<qVec3> w = pieceToWorld(cv->points + cv->list[i].start, cv->list[i].count, reverse);
          addChildPolygon(dst, src, poly, at, w);
        }
        convexify_free(cv);
        break;
      }
      case WEILER_CLIP_IN_REGION: changed = true; break;
      case WEILER_CLIP_IN_SUBJ: {
        changed = true;
        if (r.outsideCount == 0) {
          Q_REPORT(0x400, "\nWEILER_CLIP_IN_SUBJ\n\tclip.outside.num_polys = 0\n");
          ok = false;
          break;
        }
        // The hole is the outline itself (its points are the clipper's region before the
        // clipper drops near repeats and re-centres them).
        std::vector<float> hole = s.outline;
        const int m = s.count();
        HoleTriangulation* t = qgeo_triangulate_hole(n, pp.data(), m, hole.data());
        if (!t || t->count < n + m) {
          Q_REPORT(0x400, "Hole triangulation gave %d triangles, %d needed", t ? t->count : 0, n + m);
          qgeo_triangulate_hole_free(t);
          ok = false;
          break;
        }
        // The hole's points now lie on the polygon's plane: the outline takes those heights.
        if (outlineAddPoints(s, hole.data(), m)) {
          s.changed = true;
          s.rebox();
        }
        for (int i = 0; i < t->count; ++i) {
          float tri[9];
          std::memcpy(tri, t->points + i * 9, sizeof(tri));
          qgeo_make_ccw(3, tri, 1);
          std::vector<qVec3> w = pieceToWorld(tri, 3, reverse);
          addChildPolygon(dst, src, poly, at, w);
        }
        qgeo_triangulate_hole_free(t);
        break;
      }
      default: break;
    }
    weiler_free_result(&r);
    if (!ok) return fail();
  }
  if (!changed) {
    gModModelFree(dst);
    return 1;
  }
  *out = dst;
  return 1;
}

bool outlineValid(int n, const qVec3* p) {
  if (n < 3) return false;
  for (int i = 0; i < n; ++i) {
    const float v[3] = {p[i].x, p[i].y, p[i].z};
    for (float c : v)
      if (!std::isfinite(c) || std::fabs(c) > kMaxCoord) return false;
  }
  return true;
}

// A node that may be cut (ground) or must stay whole (obstacle), where it lies, and the entry
// (cell) its cut belongs to.
struct Candidate {
  gw_node* node;
  Placement at;
  int entry;
};

// Gathers the active candidates of a subtree with their world transforms, each node once.
struct Collector {
  std::vector<Candidate>& obstacles;
  std::vector<Candidate>& ground;
  std::unordered_set<gw_node*> seen;

  void top(gw_node* node, int entry) { walk(node, nullptr, entry, 0); }

  void walk(gw_node* node, const qMat34* parent, int entry, int depth) {
    if (!node || !(node->flags & GW_NODE_ACTIVE) || depth > 64) return;
    if (node->class_type == GW_CLASS_WORLD || node->class_type == GW_CLASS_CAMERA) return;
    if (!seen.insert(node).second) return;
    Candidate c{node, {}, entry};
    const qMat34* own = gwNodeOwnMatrix(node);
    if (own && parent)
      qMatConcat(own, parent, &c.at.toWorld);
    else if (own || parent)
      c.at.toWorld = own ? *own : *parent;
    c.at.moved = own || parent;
    // A transform that cannot be undone (a node squashed flat) leaves the node out.
    if (c.at.moved && !qMat33Inverse(&c.at.toWorld, &c.at.toLocal, 1)) return;
    if (node->flags & GW_NODE_CLIP_TO) obstacles.push_back(c);
    if (node->flags & GW_NODE_CAN_MODIFY) ground.push_back(c);
    for (int i = 0; i < node->child_count && node->children; ++i)
      walk(node->children[i], c.at.moved ? &c.at.toWorld : nullptr, entry, depth + 1);
  }
};

}  // namespace

// ---- patch records ------------------------------------------------------------------------

qgeo_patch* qgeo_patch_new() { return static_cast<qgeo_patch*>(std::calloc(1, sizeof(qgeo_patch))); }

void qgeo_patch_free(qgeo_patch* patch) {
  if (!patch) return;
  std::free(patch->entries);
  std::free(patch);
}

int ClipPatch(int n, const qVec3* outline, gw_partition_cell* cell, qgeo_patch* patch) {
  if (!outline || !cell) {
    Q_REPORT(0x400, "Null Area Partition (0x%08x) or null Outline (0x%08x) passed to ClipPatch",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(cell)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(outline)));
    return -1;
  }
  if (!patch || !outlineValid(n, outline)) {
    Q_REPORT(0x400, "ClipPatch: an outline of %d points that is no polygon, or no patch, refused", n);
    return 0;
  }
  // Candidates: the features' world's children and the cell's nodes, then the nodes of the
  // world's other cells that may reach under the outline; active ones only, with the nodes
  // nested under them. Each cut goes to the entry of the cell its top node is in (the
  // world's children to the given cell's).
  std::vector<gw_partition_cell*> cells{cell};
  std::vector<Candidate> obstacles, ground;
  Collector collect{obstacles, ground, {}};
  gw_node* world = qDecGetWorld();
  if (world)
    for (int i = 0; i < world->child_count; ++i) collect.top(world->children[i], 0);
  for (int i = 0; i < cell->node_count && cell->nodes; ++i) collect.top(cell->nodes[i], 0);
  if (gw_world* w = world && world->class_type == GW_CLASS_WORLD ? static_cast<gw_world*>(world->class_data) : nullptr;
      w && w->row_table) {
    std::vector<float> plane(static_cast<size_t>(n) * 3);
    for (int i = 0; i < n; ++i) toPlane(outline[i], &plane[i * 3]);
    const Box2 reach = boxOfPoints(plane.data(), n);
    const float tx = std::fabs(w->tolerance[0]) + 1.0f, tz = std::fabs(w->tolerance[1]) + 1.0f;
    for (int row = 0; row < w->rows; ++row)
      for (int column = 0; column < w->columns; ++column) {
        gw_partition_cell* other = &w->row_table[row][column];
        if (other == cell || other->node_count <= 0 || !other->nodes) continue;
        // The cell's ground in the clipping frame: x from its corner, -z from -corner z.
        const float x0 = std::fmin(other->corner_x, other->corner_x + w->cell_size[0]);
        const float x1 = std::fmax(other->corner_x, other->corner_x + w->cell_size[0]);
        const float y0 = std::fmin(-other->corner_z, -(other->corner_z + w->cell_size[1]));
        const float y1 = std::fmax(-other->corner_z, -(other->corner_z + w->cell_size[1]));
        if (x0 - tx > reach.x1 || x1 + tx < reach.x0 || y0 - tz > reach.y1 || y1 + tz < reach.y0) continue;
        const int entry = static_cast<int>(cells.size());
        cells.push_back(other);
        for (int i = 0; i < other->node_count; ++i) collect.top(other->nodes[i], entry);
      }
  }

  // Snapping can lay two outline points on one ground edge, where the clipper may refuse the
  // overlapping edges: a run that fails is tried again without snapping, then once more moved
  // by about a hundredth off any grid the outline sits on. Obstacles end the run at once.
  ClipState s;
  std::vector<std::vector<qgeo_pair>> pairs(cells.size());
  auto dropPairs = [&] {
    // Nothing refers to the models of a failed run: they go back to the model array.
    for (auto& list : pairs) {
      for (const qgeo_pair& p : list) gModModelFree(p.model);
      list.clear();
    }
  };
  bool done = false;
  for (int attempt = 0; attempt < 3 && !done; ++attempt) {
    s = ClipState{};
    s.outline.resize(static_cast<size_t>(n) * 3);
    for (int i = 0; i < n; ++i) {
      toPlane(outline[i], &s.outline[i * 3]);
      if (attempt == 2) s.outline[i * 3] += 0.0173f, s.outline[i * 3 + 1] += 0.0119f;
    }
    s.rebox();
    if (attempt == 0)
      for (const Candidate& g : ground) outlineSnapModel(s, g.node, g.at);
    s.clipper = weiler_init(s.outline.data(), s.count(), 0);
    if (!s.clipper) continue;
    for (const Candidate& o : obstacles) {
      Model3D* m = o.node->graphics_data;
      Box2 nb;
      if (!m || (nodeBox(o.node, o.at, &nb) && !boxOverlap(nb, s.box))) continue;
      if (!clipTestModel(s, m, o.at)) {
        weiler_free(s.clipper);
        return 0;
      }
    }
    bool failed = false;
    for (size_t i = 0; i < ground.size() && !failed; ++i) {
      const Candidate& g = ground[i];
      Model3D* m = g.node->graphics_data;
      Box2 nb;
      if (!m || (nodeBox(g.node, g.at, &nb) && !boxOverlap(nb, s.box))) continue;
      Model3D* made = nullptr;
      if (!clipModel(s, m, g.at, &made)) {
        failed = true;
        break;
      }
      gwNodeMarkMovedIfDue(g.node);
      if (made) pairs[static_cast<size_t>(g.entry)].push_back({g.node, made});
    }
    weiler_free(s.clipper);
    s.clipper = nullptr;
    if (!failed) {
      done = true;
      break;
    }
    dropPairs();
  }
  size_t cut = 0;
  for (const auto& list : pairs) cut += list.size();
  if (!done || cut == 0) return 0;

  // An entry for the given cell (the feature is placed there), then one for each other cell
  // whose ground was cut; the adjusted outline.
  size_t added = 1;
  for (size_t c = 1; c < cells.size(); ++c) added += !pairs[c].empty();
  auto* entries = static_cast<qgeo_patch_entry*>(
      std::realloc(patch->entries, sizeof(qgeo_patch_entry) * (static_cast<size_t>(patch->entryCount) + added)));
  auto* points = static_cast<qVec3*>(std::malloc(sizeof(qVec3) * static_cast<size_t>(s.count())));
  if (entries) patch->entries = entries;
  std::vector<qgeo_pair*> tables;
  bool fits = entries && points;
  for (size_t c = 0; c < cells.size() && fits; ++c) {
    if (c > 0 && pairs[c].empty()) continue;
    auto* table = static_cast<qgeo_pair*>(std::malloc(sizeof(qgeo_pair) * std::max<size_t>(pairs[c].size(), 1)));
    if (!table) fits = false;
    tables.push_back(table);
  }
  if (!fits) {
    for (qgeo_pair* t : tables) std::free(t);
    std::free(points);
    dropPairs();
    Q_REPORT(0x400, "ClipPatch: out of memory");
    return 0;
  }
  for (size_t c = 0, t = 0; c < cells.size(); ++c) {
    if (c > 0 && pairs[c].empty()) continue;
    if (!pairs[c].empty()) std::memcpy(tables[t], pairs[c].data(), sizeof(qgeo_pair) * pairs[c].size());
    entries[patch->entryCount++] = qgeo_patch_entry{static_cast<int32_t>(pairs[c].size()), tables[t++], cells[c]};
  }
  for (int i = 0; i < s.count(); ++i) points[i] = fromPlane(&s.outline[i * 3]);
  std::free(patch->points);
  patch->points = points;
  patch->pointCount = s.count();
  return static_cast<int>(cut);
}

int qgeo_patch_apply(qgeo_patch* patch) {
  if (!patch) return 0;
  for (int e = 0; e < patch->entryCount; ++e) {
    qgeo_patch_entry& entry = patch->entries[e];
    for (int i = 0; i < entry.pairCount; ++i) {
      gw_node* node = entry.pairs[i].node;
      Model3D* old = node->graphics_data;
      gwNodeSetModel(node, entry.pairs[i].model);
      if (old) gModModelFree(old);
    }
    if (entry.cell && entry.cell->features < 255) entry.cell->features++;
    std::free(entry.pairs);
    entry.pairs = nullptr;
    entry.pairCount = 0;
  }
  return 0;
}

Model3D* qgeo_patch_make_node(qgeo_patch_entry* entry, gw_node* parent, gw_node** outNode) {
  if (outNode) *outNode = nullptr;
  if (!entry) return nullptr;
  gw_node* node = gwObject3DNew();
  if (!node) return nullptr;
  node->flags |= GW_NODE_TERRAIN_PATCH;
  int zone = 255;
  for (int i = 0; i < entry->pairCount; ++i) {
    gw_node* g = entry->pairs[i].node;
    if (g && (g->flags & GW_NODE_CAN_MODIFY) && g->zone_id != 255) {
      zone = g->zone_id;
      break;
    }
  }
  gwNodeSetZoneID(node, zone);
  node->flags |= GW_NODE_CLIP_TO;
  Model3D* model = gModModelNew();
  if (parent) gwNodeAddChild(parent, node);
  gwNodeSetModel(node, model);
  if (outNode) *outNode = node;
  return model;
}

int qgeo_generate_polygon(Model3D* model, int n, qVec3* points, Material* material, const qVec2* texCoords,
                          const qVec3* normals, const qVec3* colours) {
  if (n <= 2) {
    Q_REPORT(0x400, "Attempting to generate polygon with (%d) vertices", n);
    return -1;
  }
  if (!model || !points) return 5;
  if (!material) {
    if (texCoords) {
      Q_REPORT(0x400, "Generating a textured polygon needs a material");
      return -1;
    }
    material = qgeo_random_material();
  }
  const gw_zone_set zone{0, {255, 255, 255}};
  return gModModelAddPolygon(model, n, points, normals, texCoords, 0, nullptr, nullptr, material, 0, 0, &zone, colours);
}

Material* qgeo_rgb_material(float red, float green, float blue) {
  Material t{};
  MatlNew(&t);
  t.color[0] = red;
  t.color[1] = green;
  t.color[2] = blue;
  // The colour as a pixel of the screen's format (keeping only the low bits of each component
  // would draw 110, 80, 50 as purple).
  t.pixel = static_cast<uint16_t>(qVidColorToPixel(t.color));
  return gModMatlGet(&t);
}

Material* qgeo_random_material() {
  const float green = qRand() * 255.0f / 32767.0f;
  const float red = qRand() * 255.0f / 32767.0f;
  const float blue = qRand() * 255.0f / 32767.0f;
  return qgeo_rgb_material(red, green, blue);
}

// ---- the point window -------------------------------------------------------------------------

void qgeo_set_point_window(float x, float y, float z, float radius) {
  (void)y;
  gWindow.x = x;
  gWindow.z = z;
  gWindow.half = radius + 4.0f;
  gWindow.count = 0;
}

void qgeo_add_window_point(const qVec3* position, const qVec3* colour) {
  if (!position || !colour) return;
  if (std::fabs(position->x - gWindow.x) > gWindow.half || std::fabs(position->z - gWindow.z) > gWindow.half) return;
  if (gWindow.count >= 63) return;
  for (int i = 0; i < gWindow.count; ++i)
    if (gWindow.points[i].position.x == position->x && gWindow.points[i].position.z == position->z) return;
  WindowPoint& w = gWindow.points[gWindow.count++];
  w = WindowPoint{};
  w.position = *position;
  w.colour = *colour;
}

int qgeo_find_window_point(const qVec3* position, qVec3* colourOut) {
  if (gWindow.count == 0) return 0;
  const WindowPoint* found = &gWindow.points[0];
  if (position)
    for (int i = 0; i < gWindow.count; ++i)
      if (std::fabs(gWindow.points[i].position.x - position->x) <= 0.5f &&
          std::fabs(gWindow.points[i].position.z - position->z) <= 0.5f) {
        found = &gWindow.points[i];
        break;
      }
  if (colourOut) *colourOut = found->colour;
  return 1;
}

int qgeo_window_point_count() { return gWindow.count; }
