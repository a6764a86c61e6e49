// Model construction: vertex welding, colinear-vertex removal, the planarity test with
// triangulation, splitting of large polygons, and the texture-coordinate fit and snap.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qMath.h"
#include "qModLocal.h"

namespace {

// Builds a model's polygons one at a time out of raw vertex lists. gModModelAddPolygon copies the
// caller's arrays into a PolyWork, strips colinear vertices, and then either stores the result or
// breaks it into smaller pieces. Each piece goes back through gModModelAddPolygon, so it passes
// the same checks as a polygon given from outside. storePolygon turns positions and normals into
// indices through the gModModelAdd functions, which reuse a matching entry before growing the
// model's shared arrays. Tolerances come from the global gMod, and warnings about counts go
// through the global qErrBuffer.
constexpr float kNormalWeld = 0.0001f;
// Appears only in the message text; the tests themselves compare against Q_MODEL_MAX_VERTS, so
// changing this moves no limit.
constexpr int kReportedLimit = 1024;  // the count the warnings name
// Capacity of each PolyWork array. Q_POLY_MAX_GIVEN must not exceed it, because the copy loops
// check n against that limit alone.
constexpr int kWork = 64;

// A polygon's per-vertex inputs, copied so that removing a vertex keeps them aligned.
struct PolyWork {
  int n = 0;
  qVec3 pos[kWork];
  qVec3 normal[kWork];
  qVec2 tex[kWork];
  qVec3 target[kWork];
  qVec2 morphTex[kWork];
  qVec3 color[kWork];
  // Record which arrays the caller supplied. The arrays are filled with defaults otherwise, so
  // these flags, not the contents, decide whether a piece passes null on.
  bool hasNormal = false, hasTex = false, hasTarget = false, hasMorphTex = false, hasColor = false;
};

// The rest of a call that every piece of a split or fan passes on unchanged.
struct PolyCommon {
  int morphFlag;
  Material* material;
  int priority;
  int showBackFace;
  const gw_zone_set* zone;
};

// With append set, the text goes after what qErrBuffer already holds, so a second warning does not
// overwrite the first.
void reportCount(const char* what, int count, int line, bool append) {
  size_t used = append ? std::strlen(qErrBuffer) : 0;
  std::snprintf(qErrBuffer + used, sizeof qErrBuffer - used,
                "%s: Line %d: WARNING: Model %s count = %d\n         Approaching max allowable: %d\n", __FILE__, line,
                what, count, kReportedLimit);
  qErrReportOld(1);
}

template <typename T>
bool growByOne(T** array, int count) {
  // The result is kept apart from *array until it is checked: when realloc fails the old block is
  // still valid and still owned by the model. The caller raises its own count once the new element
  // is filled.
  auto* grown = static_cast<T*>(std::realloc(*array, sizeof(T) * (static_cast<size_t>(count) + 1)));
  if (!grown) return false;
  *array = grown;
  return true;
}

void removeVertex(PolyWork& w, int j) {
  // Closes the gap by moving the n - j - 1 later entries down one place. It reads w.n, so the
  // count may drop only after all six arrays have been moved.
  auto drop = [&](auto* array) { std::memmove(array + j, array + j + 1, sizeof(array[0]) * (w.n - j - 1)); };
  drop(w.pos);
  drop(w.normal);
  drop(w.tex);
  drop(w.target);
  drop(w.morphTex);
  drop(w.color);
  --w.n;
}

// Removes colinear vertices (never vertex 0), one at a time, rescanning after each; true when
// any went.
bool checkColinearity(PolyWork& w) {
  const double tol = gMod.colinearTolerance;
  bool removed = false;
  for (int j = 1; j < w.n;) {
    const qVec3& p = w.pos[j];
    const qVec3& a = w.pos[j - 1];
    // The next vertex wraps round to vertex 0, so the last vertex is tested against the closing
    // edge.
    const qVec3& c = w.pos[(j + 1) % w.n];
    qVec3 u = {a.x - p.x, a.y - p.y, a.z - p.z};
    qVec3 v = {c.x - p.x, c.y - p.y, c.z - p.z};
    // Cross product of the edges from p to its two neighbours, near zero when the three lie on a
    // line or when p coincides with a neighbour. For (0,0,0), (1,0,0), (2,0,0) the edges are
    // (-1,0,0) and (1,0,0), the product is zero, and the middle vertex goes.
    qVec3 x = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    bool colinear = std::fabs(x.x) <= tol && std::fabs(x.y) <= tol && std::fabs(x.z) <= tol;
    if (!colinear) {
      float length = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
      colinear = length <= tol ||
                 (std::fabs(x.x / length) < tol && std::fabs(x.y / length) < tol && std::fabs(x.z / length) < tol);
    }
    if (colinear) {
      removeVertex(w, j);
      removed = true;
      // A removal gives the vertices on both sides a new neighbour, so earlier verdicts no longer
      // hold. A fully colinear triangle shrinks to two vertices, whose edges are then identical,
      // and ends with one; callers therefore test for fewer than 3.
      j = 1;
    } else {
      ++j;
    }
  }
  return removed;
}

// Newell's plane through the vertices; false when one lies beyond the coplanar tolerance.
bool isPlanar(const PolyWork& w) {
  qVec3 normal = {0, 0, 0}, sum = {0, 0, 0};
  for (int i = 0; i < w.n; ++i) {
    const qVec3& p = w.pos[i];
    const qVec3& q = w.pos[(i + 1) % w.n];
    normal.x += (p.y - q.y) * (p.z + q.z);
    normal.y += (p.z - q.z) * (p.x + q.x);
    normal.z += (p.x - q.x) * (p.y + q.y);
    sum.x += p.x;
    sum.y += p.y;
    sum.z += p.z;
  }
  // No area means no plane to measure against; returning here also avoids dividing by a zero
  // length.
  if (normal.x == 0 && normal.y == 0 && normal.z == 0) return true;
  float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  qVec3 unit = {normal.x / length, normal.y / length, normal.z / length};
  // Places the plane through the average of the vertices, so the error is spread over all of them.
  // For the unit square with its third corner raised by 1, the normal is (-1,-1,2), d is about
  // 0.204, and each corner lies about 0.204 from the plane.
  float d = -(sum.x * normal.x + sum.y * normal.y + sum.z * normal.z) / (static_cast<float>(w.n) * length);
  for (int i = 0; i < w.n; ++i) {
    const qVec3& p = w.pos[i];
    if (std::fabs(p.x * unit.x + p.y * unit.y + p.z * unit.z + d) > gMod.coplanarTolerance) return false;
  }
  return true;
}

// Adds the polygon made of the listed vertices of w.
void addPiece(Model3D* model, const PolyWork& w, const int* pick, int count, const PolyCommon& k) {
  PolyWork piece;
  for (int i = 0; i < count; ++i) {
    int s = pick[i];
    piece.pos[i] = w.pos[s];
    piece.normal[i] = w.normal[s];
    piece.tex[i] = w.tex[s];
    piece.target[i] = w.target[s];
    piece.morphTex[i] = w.morphTex[s];
    piece.color[i] = w.color[s];
  }
  // Recurses with a local copy, so positions compacted for a piece do not reach the caller's
  // array. The result is not passed back.
  gModModelAddPolygon(model, count, piece.pos, w.hasNormal ? piece.normal : nullptr, w.hasTex ? piece.tex : nullptr,
                      k.morphFlag, w.hasTarget ? piece.target : nullptr, w.hasMorphTex ? piece.morphTex : nullptr,
                      k.material, k.priority, k.showBackFace, k.zone, w.hasColor ? piece.color : nullptr);
}

// Triangles (P0, Pi, Pi+1).
void addFan(Model3D* model, const PolyWork& w, const PolyCommon& k) {
  // Yields n - 2 triangles. The planarity test applies only above 3 vertices, so these pieces are
  // not fanned again.
  for (int i = 1; i + 1 < w.n; ++i) {
    int pick[3] = {0, i, i + 1};
    addPiece(model, w, pick, 3, k);
  }
}

// Quadrilaterals (P0, Ph, Ph+1, Ph+2) for h = 1, 3, 5, ...; the last piece takes what remains.
void addSplit(Model3D* model, const PolyWork& w, const PolyCommon& k) {
  // Consecutive pieces share an edge from P0. With n = 7 the pieces are 0123, 0345 and the
  // triangle 056; with n = 6 they are 0123 and 0345.
  for (int h = 1; h < w.n - 1; h += 2) {
    int pick[4] = {0, h, h + 1, h + 2};
    // When h + 2 equals n the fourth pick is out of range, and the count of 3 keeps it from being
    // read.
    addPiece(model, w, pick, h + 2 < w.n ? 4 : 3, k);
  }
}

// The gradients of a texture coordinate t over the projected plane (a, b) of three points;
// both 0 for a degenerate triangle.
void texGradient(const float a[3], const float b[3], const float t[3], float* dtda, float* dtdb) {
  // Determinant of the two edges leaving point 1, which is twice the signed area of the projected
  // triangle; the gradients follow by Cramer's rule. For a = {0,1,1}, b = {0,0,1}, t = {0,2,2}, g
  // is -1 and the gradients are 2 and 0.
  float g = (a[0] - a[1]) * (b[2] - b[1]) - (a[2] - a[1]) * (b[0] - b[1]);
  if (g == 0.0f) {
    *dtda = *dtdb = 0.0f;
    return;
  }
  *dtda = ((t[0] - t[1]) * (b[2] - b[1]) - (t[2] - t[1]) * (b[0] - b[1])) / g;
  *dtdb = ((a[0] - a[1]) * (t[2] - t[1]) - (a[2] - a[1]) * (t[0] - t[1])) / g;
}

// Puts the coordinates of vertices 3 and up on the affine map the first three define, in the
// plane of the two axes other than the normal's dominant one.
void fitTexCoords(const qVec3* pos, qVec2* tex, int n) {
  qVec3 normal;
  qPlaneNormal(&pos[0], &pos[1], &pos[2], &normal);
  float nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
  auto project = [&](const qVec3& p, float* a, float* b) {
    // Dropping the dominant axis keeps the projected triangle as large as possible, away from a
    // zero determinant. Ties go to x first, then y.
    if (nx >= ny && nx >= nz) {
      *a = p.y, *b = p.z;
    } else if (ny >= nx && ny >= nz) {
      *a = p.z, *b = p.x;
    } else {
      *a = p.x, *b = p.y;
    }
  };
  float a[3], b[3];
  for (int i = 0; i < 3; ++i) project(pos[i], &a[i], &b[i]);
  float u[3] = {tex[0].x, tex[1].x, tex[2].x}, v[3] = {tex[0].y, tex[1].y, tex[2].y};
  float duda, dudb, dvda, dvdb;
  texGradient(a, b, u, &duda, &dudb);
  texGradient(a, b, v, &dvda, &dvdb);
  // Replaces whatever coordinates these vertices came with. If the gradients are 0, they all take
  // the coordinates of vertex 0.
  for (int i = 3; i < n; ++i) {
    float ai, bi;
    project(pos[i], &ai, &bi);
    tex[i].x = u[0] + (ai - a[0]) * duda + (bi - b[0]) * dudb;
    tex[i].y = v[0] + (ai - a[0]) * dvda + (bi - b[0]) * dvdb;
  }
}

// Subtracts the whole part of the smallest u and of the smallest v.
void shiftToUnit(qVec2* tex, int n) {
  float minU = tex[0].x, minV = tex[0].y;
  for (int i = 1; i < n; ++i) {
    minU = std::fmin(minU, tex[i].x);
    minV = std::fmin(minV, tex[i].y);
  }
  // Whole steps leave a repeating texture looking the same. A smallest u of -1.25 has floor -2 and
  // becomes 0.75; larger values may stay above 1. At least one vertex is required, since tex[0] is
  // read unconditionally.
  float du = std::floor(minU), dv = std::floor(minV);
  for (int i = 0; i < n; ++i) {
    tex[i].x -= du;
    tex[i].y -= dv;
  }
}

// Coordinates onto the 1/256 grid (truncated toward zero after half a step), then shifted.
void snapTexCoords(qVec2* tex, int n) {
  for (int i = 0; i < n; ++i) {
    // 0.3 gives 76.8 + 0.5 = 77.3, truncated to 77, so it is stored as 77/256.
    tex[i].x = static_cast<float>(qFtoiTrunc((tex[i].x + 1.0f / 512.0f) * 256.0f)) / 256.0f;
    tex[i].y = static_cast<float>(qFtoiTrunc((tex[i].y + 1.0f / 512.0f) * 256.0f)) / 256.0f;
  }
  // Needed after snapping, because rounding can lift the smallest value to a whole number: 0.999
  // snaps to 1.0 and is brought back to 0.
  shiftToUnit(tex, n);
}

void freePolygonArrays(ModelPolygon& p) {
  std::free(p.vertices);
  std::free(p.normals);
  std::free(p.texCoords);
  std::free(p.colors);
  std::free(p.lightCache);
  // Clears the freed pointers along with the other fields. The material is not freed, as the
  // polygon only points to it.
  p = ModelPolygon{};
}

// Stores the vertices and normals and completes the polygon: 0, or 1 when refused.
int storePolygon(Model3D* model, const PolyWork& w, const PolyCommon& k) {
  // The new slot lies past polygonCount and stays outside the model until the count is raised at
  // the end, so a refusal needs no removal. The reference p stays valid because adding vertices
  // and normals does not reallocate the polygon array.
  if (!growByOne(&model->polygons, model->polygonCount)) {
    Q_REPORT(QERR_FAILURE, "Error adding poly to model3d, qrealloc() could not allocate space for polygon");
    return 1;
  }
  const int n = w.n;
  ModelPolygon& p = model->polygons[model->polygonCount];
  p = ModelPolygon{};
  p.priority = k.priority;
  // Packs the vertex count and the flag bits into one word, so n must stay below the lowest flag
  // bit.
  p.word = static_cast<uint32_t>(n) | ((k.showBackFace & 1) ? QPOLY_BACKFACE : 0u) | (w.hasNormal ? QPOLY_NORMALS : 0u);
  p.vertices = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
  if (w.hasNormal) p.normals = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
  bool stored = true;
  for (int i = 0; i < n && stored; ++i) {
    // Without targets the position serves as its own target, which gives a zero morph offset.
    int index = k.morphFlag ? gModModelAddMorphVertex(model, &w.pos[i], w.hasTarget ? &w.target[i] : &w.pos[i])
                            : gModModelAddVertex(model, &w.pos[i]);
    if (index < 0) {
      stored = false;
      break;
    }
    p.vertices[i] = index;
    if (w.hasNormal) {
      index = gModModelAddNormal(model, &w.normal[i]);
      if (index < 0) stored = false;
      p.normals[i] = index;
    }
  }
  // Tested even when every index was obtained: a count past the limit refuses the polygon although
  // all its vertices may have matched stored ones.
  bool vertsFull = model->vertexCount > Q_MODEL_MAX_VERTS;
  bool normalsFull = model->normalCount > Q_MODEL_MAX_VERTS;
  if (vertsFull) reportCount("vertex", model->vertexCount, __LINE__, false);
  if (normalsFull) reportCount("normal", model->normalCount, __LINE__, vertsFull);
  // A model that is full refuses the polygon; the vertices stored for it stay.
  if (!stored || vertsFull || normalsFull) {
    freePolygonArrays(p);
    return 1;
  }

  const bool textured = k.material && (k.material->flags & QMATL_TEXTURED);
  if (textured) {
    // Zeroed memory serves as the coordinates when the caller gave none.
    p.texCoords = static_cast<qVec2*>(std::calloc(n, sizeof(qVec2)));
    if (w.hasTex) std::memcpy(p.texCoords, w.tex, sizeof(qVec2) * n);
    shiftToUnit(p.texCoords, n);
  }
  p.colors = static_cast<qVec3*>(std::malloc(sizeof(qVec3) * n));
  for (int i = 0; i < n; ++i) p.colors[i] = w.hasColor ? w.color[i] : qVec3{255.0f, 255.0f, 255.0f};
  p.lightCache = static_cast<float*>(std::calloc(n, sizeof(float)));
  p.material = k.material;
  // Fitting has to precede snapping, since the fitted values of vertices 3 and up would otherwise
  // end up off the 1/256 grid.
  if (textured && n > 3) fitTexCoords(w.pos, p.texCoords, n);
  if (textured) snapTexCoords(p.texCoords, n);
  // The zone set is copied, while the material is kept by pointer and must outlive its use by the
  // polygon.
  p.zone = k.zone ? *k.zone : gw_zone_set{0, {255, 255, 255}};
  // From here the polygon belongs to the model, so all its fields must be complete by this point.
  ++model->polygonCount;
  modShapeChanged(model);
  return 0;
}

}  // namespace

// Runs the same colinearity pass as gModModelAddPolygon, but on a copy, so the positions are left
// alone. Lists above Q_POLY_MAX_GIVEN are reported as not degenerate without being examined.
int gModPolygonIsDegenerate(int n, const qVec3* positions) {
  if (!positions || n < 3) return 1;
  if (n > Q_POLY_MAX_GIVEN) return 0;
  PolyWork w;
  w.n = n;
  for (int i = 0; i < n; ++i) w.pos[i] = positions[i];
  checkColinearity(w);
  return w.n < 3 ? 1 : 0;
}

// Returns 0 when the polygon was stored whole, 1 when it was refused or discarded, and 2 when it
// was broken up; 2 does not promise that each piece was stored. The positions array is writable
// because colinear vertices are squeezed out of it in place.
int gModModelAddPolygon(Model3D* model, int n, qVec3* positions, const qVec3* normals, const qVec2* texCoords,
                        int morphFlag, const qVec3* morphTargets, const qVec2* morphTexCoords, Material* material,
                        int priority, int showBackFace, const gw_zone_set* zoneSet, const qVec3* colors) {
  if (!model || !positions) return Q_NULL;
  if (n < 3) {
    Q_REPORT(QERR_WARNING, "ERROR: You're trying to add a Polygon with only (%d) verts", n);
    return 1;
  }
  if (n > Q_POLY_MAX_GIVEN) {
    Q_REPORT(QERR_WARNING, "Poly vertex count approaching limit (%d / %d)", n, 64);
    return 1;
  }
  const bool textured = material && (material->flags & QMATL_TEXTURED);
  PolyWork w;
  w.n = n;
  w.hasNormal = normals != nullptr;
  // Texture coordinates count only with a textured material; otherwise they are dropped here and
  // pieces receive null.
  w.hasTex = textured && texCoords != nullptr;
  w.hasTarget = morphTargets != nullptr;
  w.hasMorphTex = morphTexCoords != nullptr;
  w.hasColor = colors != nullptr;
  for (int i = 0; i < n; ++i) {
    w.pos[i] = positions[i];
    w.normal[i] = normals ? normals[i] : qVec3{};
    w.tex[i] = w.hasTex ? texCoords[i] : qVec2{};
    w.target[i] = morphTargets ? morphTargets[i] : positions[i];
    w.morphTex[i] = morphTexCoords ? morphTexCoords[i] : qVec2{};
    w.color[i] = colors ? colors[i] : qVec3{};
  }
  const PolyCommon k = {morphFlag, material, priority, showBackFace, zoneSet};

  if (checkColinearity(w)) {
    // Only the first w.n entries are rewritten, and the caller's other arrays keep their original
    // order and length.
    std::memcpy(positions, w.pos, sizeof(qVec3) * w.n);
    if (w.n < 3) {
      Q_REPORT(QERR_COPY, "Discarding Polygon: (%d of %d) verts after 'check_colinearity()'", w.n, n);
      return 1;
    }
  }
  // Comes before the size test, so a large non-planar polygon becomes triangles rather than
  // quadrilaterals. Three points always share a plane and skip the test.
  if (w.n > 3 && !isPlanar(w)) {
    Q_REPORT(QERR_COPY, "Attempting to add non-planar polygon (%d verts), triangulating...", w.n);
    addFan(model, w, k);
    return 2;
  }
  if (w.n > Q_POLY_MAX_STORED) {
    addSplit(model, w, k);
    return 2;
  }
  return storePolygon(model, w, k);
}

// ---- vertices and normals ---------------------------------------------------------------------------

int gModModelAddVertex(Model3D* model, const qVec3* position) {
  if (!model || !position) return -1;
  const float tol = gMod.weldTolerance;
  for (int i = 0; i < model->vertexCount; ++i) {
    const qVec3& v = model->vertices[i];
    // Compares each axis separately, so the weld region is a box. The first match wins, not the
    // nearest, and the stored position is not adjusted.
    if (std::fabs(v.x - position->x) <= tol && std::fabs(v.y - position->y) <= tol &&
        std::fabs(v.z - position->z) <= tol)
      return i;
  }
  if (model->vertexCount > Q_MODEL_MAX_VERTS) {
    reportCount("vertex", model->vertexCount, __LINE__, false);
    return -1;
  }
  if (!growByOne(&model->vertices, model->vertexCount)) return -1;
  model->vertices[model->vertexCount] = *position;
  // The old count is the index of the new vertex. The morph array is not extended here, so
  // morphCount can fall behind vertexCount.
  return model->vertexCount++;
}

int gModModelAddMorphVertex(Model3D* model, const qVec3* position, const qVec3* target) {
  if (!model || !position || !target) return -1;
  const qVec3 offset = {target->x - position->x, target->y - position->y, target->z - position->z};
  for (int i = 0; i < model->vertexCount; ++i) {
    const qVec3& v = model->vertices[i];
    // A vertex past morphCount has no stored offset and counts as unmoving.
    qVec3 m = i < model->morphCount ? model->morph[i] : qVec3{0, 0, 0};
    // Requires exact equality in position and offset, without the weld tolerance. Vertices at one
    // place with different targets therefore stay separate.
    if (v.x == position->x && v.y == position->y && v.z == position->z && m.x == offset.x && m.y == offset.y &&
        m.z == offset.z)
      return i;
  }
  if (model->vertexCount + 1 > Q_MODEL_MAX_VERTS) {
    reportCount("vertex", model->vertexCount + 1, __LINE__, false);
    return -1;
  }
  // Vertices added before without a morph vector get a zero one, so the two arrays line up.
  auto* morph = static_cast<qVec3*>(std::realloc(model->morph, sizeof(qVec3) * (model->vertexCount + 1)));
  if (!morph) return -1;
  // Stored at once, because realloc may have released the old block. If growing the vertices then
  // fails, the morph array merely has spare room and both counts are unchanged.
  model->morph = morph;
  for (int i = model->morphCount; i < model->vertexCount; ++i) model->morph[i] = qVec3{0, 0, 0};
  if (!growByOne(&model->vertices, model->vertexCount)) return -1;
  model->vertices[model->vertexCount] = *position;
  model->morph[model->vertexCount] = offset;
  // Brings both counts level. With 5 vertices and 2 morph entries, entries 2 to 4 are zeroed, the
  // new offset goes to 5, both counts become 6 and 5 is returned.
  model->morphCount = ++model->vertexCount;
  return model->vertexCount - 1;
}

int gModModelAddNormal(Model3D* model, const qVec3* normal) {
  if (!model || !normal) return -1;
  for (int i = 0; i < model->normalCount; ++i) {
    const qVec3& v = model->normals[i];
    // Uses the fixed kNormalWeld with a strict comparison, independent of gMod.weldTolerance. The
    // normal is compared and stored as given, without being normalized.
    if (std::fabs(v.x - normal->x) < kNormalWeld && std::fabs(v.y - normal->y) < kNormalWeld &&
        std::fabs(v.z - normal->z) < kNormalWeld)
      return i;
  }
  // Normals have their own count but share the vertex limit; the test is made before adding, so
  // this function does not push the count past it.
  if (model->normalCount + 1 > Q_MODEL_MAX_VERTS) {
    reportCount("normal", model->normalCount + 1, __LINE__, false);
    return -1;
  }
  if (!growByOne(&model->normals, model->normalCount)) return -1;
  model->normals[model->normalCount] = *normal;
  return model->normalCount++;
}
