// Hardware path: polygons near subdividing point lights are cut into a conforming triangle
// mesh, finer where a light's fall-off band crosses them, and each triangle is drawn with the
// light evaluated at its corners, so the fall-off shows.
#include <cstring>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModLight.h"
#include "qModLocal.h"
#include "qModSubdiv.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

// One working mesh for the whole path, refilled for each polygon. Its light list holds indices
// into gModLights.entries, so it is only good while those entries stand.
SubdivState gSub;
constexpr int kMaxTriangles = Q_SUBDIV_TRIANGLES;
constexpr int kMaxVertices = Q_SUBDIV_VERTICES;
constexpr int kPasses = 6;
constexpr float kSmallest = 10.0f;  // triangles whose corners lie this close (squared) stay whole

// Collects the affecting subdividing point lights, the centroid and radius of n working vertices.
void collect(int n) {
  // Rebuilds the light list on each call. When no light qualifies, the centroid and radius keep
  // old values, which nothing reads because the loops over the lights are then empty.
  gSub.lightCount = 0;
  for (int i = 0; i < gModLights.count; ++i) {
    const ModLightEntry& e = gModLights.entries[i];
    const uint32_t kinds = GW_LIGHT_POINT | GW_LIGHT_SUBDIVIDE;
    // Both kind bits are needed: a point light that does not subdivide is left out.
    if (e.affects && (e.light->flags & kinds) == kinds) gSub.lights[gSub.lightCount++] = i;
  }
  if (gSub.lightCount == 0 || n <= 0) return;
  qVec3 c{0, 0, 0};
  for (int v = 0; v < n; ++v) c.x += gModPolyCamera[v].x, c.y += gModPolyCamera[v].y, c.z += gModPolyCamera[v].z;
  const float inv = 1.0f / static_cast<float>(n);
  c = {c.x * inv, c.y * inv, c.z * inv};
  float r2 = 0.0f;
  for (int v = 0; v < n; ++v) {
    const float d2 = modLightDistanceSq(c, gModPolyCamera[v]);
    if (d2 > r2) r2 = d2;
  }
  gSub.centroid = c;
  gSub.radius = modLightRoot(r2);
}

// True when the light's range reaches the polygon's bounding circle.
bool nearPolygon(int entry) {
  const gw_light* l = gModLights.entries[entry].light;
  // Compares against the sum of both radii: a range of 200 and a polygon radius of 30 pass when
  // the centres are less than 230 apart.
  const float reach = l->range2 + gSub.radius;
  return modLightDistanceSq(l->camera_position, gSub.centroid) < reach * reach;
}

const gw_light* lightOf(int k) { return gModLights.entries[gSub.lights[k]].light; }

}  // namespace

void gModSubdivLightVertex(SubdivVertex* vertex) {
  if (!vertex) return;
  SubdivVertex& v = *vertex;
  // Starts from base each time instead of adding to lit, so lighting a vertex again does not count
  // a light twice.
  for (int k = 0; k < 3; ++k) v.lit[k] = v.base[k];
  for (int k = 0; k < gSub.lightCount; ++k) {
    const gw_light* l = lightOf(k);
    const float d2 = modLightDistanceSq(l->camera_position, v.position);
    if (!(d2 < l->range2_sq)) continue;
    float c = l->diffuse + l->ambient;
    if (d2 > l->range1_sq) {
      // Full strength up to range1, then falling to nothing at range2. With range2 = 200,
      // inv_range = 0.01 and a distance of 150, f is 0.5 and a quarter of the light remains.
      const float f = (l->range2 - modLightRoot(d2)) * l->inv_range;
      c *= f * f;  // quadratic fall-off
    }
    v.lit[0] += c * l->color.x;
    v.lit[1] += c * l->color.y;
    v.lit[2] += c * l->color.z;
  }
}

namespace {

// The average of two or more vertices, every field.
void average(SubdivVertex& out, const int* which, int count) {
  SubdivVertex sum{};
  for (int i = 0; i < count; ++i) {
    const SubdivVertex& v = gSub.vertices[which[i]];
    sum.position.x += v.position.x, sum.position.y += v.position.y, sum.position.z += v.position.z;
    for (int s = 0; s < gSub.stages; ++s) sum.uv[s].x += v.uv[s].x, sum.uv[s].y += v.uv[s].y;
    for (int k = 0; k < 3; ++k) {
      sum.color[k] += v.color[k];
      sum.base[k] += v.base[k];
      sum.lit[k] += v.lit[k];
      sum.specular[k] += v.specular[k];
    }
    sum.fog += v.fog;
  }
  const float inv = 1.0f / static_cast<float>(count);
  // Clears the outline mark and the unused texture stages too, so a caller that needs the mark
  // sets it afterwards.
  out = SubdivVertex{};
  out.position = {sum.position.x * inv, sum.position.y * inv, sum.position.z * inv};
  for (int s = 0; s < gSub.stages; ++s) out.uv[s] = {sum.uv[s].x * inv, sum.uv[s].y * inv};
  for (int k = 0; k < 3; ++k) {
    out.color[k] = sum.color[k] * inv;
    out.base[k] = sum.base[k] * inv;
    out.lit[k] = sum.lit[k] * inv;
    out.specular[k] = sum.specular[k] * inv;
  }
  out.fog = sum.fog * inv;
}

// Replaces the link to `from` in triangle t by `to`.
void relink(int t, int from, int to) {
  // A negative index means that no triangle lies across the edge, so there is nothing to update.
  if (t < 0) return;
  for (int& nb : gSub.triangles[t].neighbour) {
    if (nb == from) nb = to;
  }
}

}  // namespace

// Edge e runs from corner e to corner e+1, and neighbour[e] is the triangle across it. Returns 1
// for bad arguments or a full mesh, with nothing changed.
int gModSubdivSplitEdge(int t, int e) {
  if (t < 0 || t >= gSub.triangleCount || e < 0 || e > 2) return 1;
  SubdivTriangle& tri = gSub.triangles[t];
  const int nb = tri.neighbour[e];
  // An inner edge cuts the triangles on both sides and adds two; an outline edge adds one.
  const int need = nb >= 0 ? 2 : 1;
  if (gSub.triangleCount + need > kMaxTriangles || gSub.vertexCount + 1 > kMaxVertices) return 1;
  const int a = tri.v[e], b = tri.v[(e + 1) % 3], c = tri.v[(e + 2) % 3];
  const int m = gSub.vertexCount++;
  const int ends[2] = {a, b};
  average(gSub.vertices[m], ends, 2);
  // The middle of an outline edge lies on the polygon's border, where the drawing step later
  // pushes it outward.
  gSub.vertices[m].outline = nb < 0;
  // Replaces the averaged light by the light at the new point itself; this is what makes the
  // fall-off show between the old corners.
  gModSubdivLightVertex(&gSub.vertices[m]);

  // t = (a, b, c) becomes (a, m, c); t2 = (m, b, c).
  const int t2 = gSub.triangleCount++;
  // Read before the triangle is overwritten below.
  const int outerBC = tri.neighbour[(e + 1) % 3];
  const int outerCA = tri.neighbour[(e + 2) % 3];
  int n2 = -1;
  if (nb >= 0) n2 = gSub.triangleCount++;
  tri.v[0] = a, tri.v[1] = m, tri.v[2] = c;
  tri.neighbour[0] = n2, tri.neighbour[1] = t2, tri.neighbour[2] = outerCA;
  tri.open = 1;
  gSub.triangles[t2] = SubdivTriangle{{m, b, c}, {nb, outerBC, t}, 1};
  // The triangle beyond edge b-c now touches t2 instead of t. The one beyond c-a still touches t
  // and needs no change.
  relink(outerBC, t, t2);
  if (nb >= 0) {
    // The neighbour (b, a, d) becomes (b, m, d); n2 = (m, a, d).
    SubdivTriangle& other = gSub.triangles[nb];
    int f = 0;
    while (f < 3 && !(other.v[f] == b && other.v[(f + 1) % 3] == a)) ++f;
    if (f == 3) f = 0;  // not conforming: cannot happen with the links kept here
    const int d = other.v[(f + 2) % 3];
    const int outerAD = other.neighbour[(f + 1) % 3];
    const int outerDB = other.neighbour[(f + 2) % 3];
    other.v[0] = b, other.v[1] = m, other.v[2] = d;
    other.neighbour[0] = t2, other.neighbour[1] = n2, other.neighbour[2] = outerDB;
    // Opened again, since its shape has changed and an earlier pass may have closed it.
    other.open = 1;
    gSub.triangles[n2] = SubdivTriangle{{m, a, d}, {t, outerAD, nb}, 1};
    relink(outerAD, nb, n2);
  }
  return 0;
}

namespace {

// True when some light's fall-off band reaches the triangle's bounding circle.
bool bandReaches(const qVec3& centre, float r) {
  // Inside range1 the light is constant, so a triangle wholly within it needs no cutting. With
  // ranges 100 and 200 and r = 10, centres between 90 and 210 away pass. A negative inner limit
  // means the circle is larger than the constant zone.
  for (int k = 0; k < gSub.lightCount; ++k) {
    const gw_light* l = lightOf(k);
    const float d2 = modLightDistanceSq(l->camera_position, centre);
    const float outer = l->range2 + r;
    const float inner = l->range1 - r;
    if (d2 < outer * outer && (inner < 0.0f || inner * inner < d2)) return true;
  }
  return false;
}

// Runs the passes; false when the mesh filled up.
bool refine() {
  for (int pass = 0; pass < kPasses; ++pass) {
    // Triangles added during a pass wait for the next one, so each pass is bounded.
    const int end = gSub.triangleCount;
    for (int t = 0; t < end; ++t) {
      SubdivTriangle& tri = gSub.triangles[t];
      if (!tri.open) continue;
      const qVec3& p0 = gSub.vertices[tri.v[0]].position;
      const qVec3& p1 = gSub.vertices[tri.v[1]].position;
      const qVec3& p2 = gSub.vertices[tri.v[2]].position;
      const qVec3 centre{(p0.x + p1.x + p2.x) / 3.0f, (p0.y + p1.y + p2.y) / 3.0f, (p0.z + p1.z + p2.z) / 3.0f};
      float r2 = modLightDistanceSq(centre, p0);
      const float r2b = modLightDistanceSq(centre, p1), r2c = modLightDistanceSq(centre, p2);
      r2 = r2b > r2 ? r2b : r2;
      r2 = r2c > r2 ? r2c : r2;
      if (r2 < kSmallest || !bandReaches(centre, modLightRoot(r2))) {
        // Closed triangles are skipped in later passes, unless a split across one of their edges
        // opens them again.
        tri.open = 0;
        continue;
      }
      const float e0 = modLightDistanceSq(p0, p1), e1 = modLightDistanceSq(p1, p2), e2 = modLightDistanceSq(p2, p0);
      // Cutting the longest edge keeps triangles from growing ever thinner; on a tie the lower
      // edge number wins.
      const int longest = e0 >= e1 && e0 >= e2 ? 0 : (e1 >= e2 ? 1 : 2);
      if (gModSubdivSplitEdge(t, longest) != 0) return false;
    }
  }
  return true;
}

}  // namespace

SubdivState& modSubdivState() { return gSub; }

void modSubdivReset() {
  gSub.vertexCount = gSub.triangleCount = gSub.lightCount = 0;
  gSub.stages = 1;
}

// Only answers the question. It overwrites the shared light list, so gModLightSubdividePolygon
// collects its own again.
int gModLightNeedsSubdiv(int n) {
  n = n < 0 ? 0 : (n > Q_POLY_SLOTS ? Q_POLY_SLOTS : n);
  collect(n);
  for (int k = 0; k < gSub.lightCount; ++k) {
    if (nearPolygon(gSub.lights[k])) return 1;
  }
  return 0;
}

// Returns 0 before touching the vertex buffers when the corner count is out of range or no light
// is near, and 1 once the triangles have been handed on.
int gModLightSubdividePolygon(int n, int state2, int fogKind, Material* material, int priority) {
  if (n < 3 || n > Q_POLY_SLOTS) return 0;
  collect(n);
  int kept = 0;
  for (int k = 0; k < gSub.lightCount; ++k) {
    // Compacts the list in place; kept never passes k, so no index is overwritten before it is
    // read.
    if (nearPolygon(gSub.lights[k])) gSub.lights[kept++] = gSub.lights[k];
  }
  gSub.lightCount = kept;
  if (kept == 0) return 0;

  int layers = gModShadowLayers.count;
  layers = layers < 0 ? 0 : (layers > Q_SHADOW_LAYERS_MAX ? Q_SHADOW_LAYERS_MAX : layers);
  gSub.stages = 1 + layers;
  const qRndrColorRecord* current = qRndrGetColor(QRNDR_COLOR_CURRENT);
  const float lightColor[3] = {current->r, current->g, current->b};
  gSub.vertexCount = n + 1;
  for (int i = 0; i < n; ++i) {
    SubdivVertex& v = gSub.vertices[i];
    v = SubdivVertex{};
    const VertexLight& l = gModVertexLight[i];
    v.position = gModPolyCamera[i];
    v.uv[0] = {gModD3DVertices[i].tu, gModD3DVertices[i].tv};
    for (int s = 0; s < layers; ++s) v.uv[1 + s] = gModShadowLayers.uv[s][i];
    for (int k = 0; k < 3; ++k) {
      v.color[k] = l.color[k];
      // The light without the subdividing lights. With directedShade 0.4, shade 51, a current
      // colour of 1 and bit 4 set, it is 0.6 + 0.2 = 0.8.
      float b = 1.0f - l.directedShade;
      if (state2 & 4) b += (l.shade / 255.0f) * lightColor[k];
      v.base[k] = b < 0.0f ? 0.0f : b;
    }
    v.fog = l.fog;
    gModSubdivLightVertex(&v);
  }
  int all[Q_POLY_SLOTS];
  for (int i = 0; i < n; ++i) all[i] = i;
  average(gSub.vertices[n], all, n);
  gSub.triangleCount = n;
  for (int i = 0; i < n; ++i) {
    // A fan round the centre vertex n: edge 0 is the polygon's border, edges 1 and 2 are shared
    // with the next and the previous triangle. For n = 4 and i = 0 the neighbours are -1, 1 and 3.
    gSub.triangles[i] = SubdivTriangle{{i, (i + 1) % n, n}, {-1, (i + 1) % n, (i + n - 1) % n}, 1};
  }

  // A split is refused before it changes anything, so a full mesh is still whole and is drawn as
  // it stands.
  if (!refine()) {
    Q_REPORT(QERR_WARNING, "Subdivision mesh full (%d triangles); polygon subdivided no further", kMaxTriangles);
  }

  // Project, raise by the priority, and push the new outline vertices one pixel outward so no
  // crack opens against the neighbouring polygons.
  const float depthScale = 1.0f + static_cast<float>(priority) * gMod.priorityDepthStep;
  for (int i = 0; i < gSub.vertexCount; ++i) {
    SubdivVertex& v = gSub.vertices[i];
    qViewProjectNear(&v.position, &v.screen, 1);
    v.screen.z *= depthScale;
  }
  const qVec3 middle = gSub.vertices[n].screen;
  // The original corners and the centre come first and are not moved; only vertices made by splits
  // can be pushed.
  for (int i = n + 1; i < gSub.vertexCount; ++i) {
    SubdivVertex& v = gSub.vertices[i];
    if (!v.outline) continue;
    qVec2 away{v.screen.x - middle.x, v.screen.y - middle.y};
    qVec2Normalize(&away);
    v.screen.x += away.x;
    v.screen.y += away.y;
  }

  VidTexture* texture = material && material->texture ? material->texture->texture : nullptr;
  const int flags = (fogKind & 1) ? 1 : 0;
  for (int t = 0; t < gSub.triangleCount; ++t) {
    float colors[3][3];
    for (int k = 0; k < 3; ++k) {
      const SubdivVertex& v = gSub.vertices[gSub.triangles[t].v[k]];
      // The first three slots of the shared buffers are reused for each triangle. The polygon's
      // own values there were copied into the mesh above and are gone after this loop.
      D3DTLVERTEX& d = gModD3DVertices[k];
      d.sx = v.screen.x, d.sy = v.screen.y, d.sz = v.screen.z, d.rhw = v.screen.z;
      d.tu = v.uv[0].x, d.tv = v.uv[0].y;
      for (int s = 0; s < layers; ++s) gModShadowLayers.uv[s][k] = v.uv[1 + s];
      VertexLight& l = gModVertexLight[k];
      std::memcpy(l.color, v.color, sizeof l.color);
      l.fog = v.fog;
      std::memcpy(colors[k], v.lit, sizeof colors[k]);
    }
    if (layers > 0) {
      if (qVidDriver.DrawLayeredColorLit) qVidDriver.DrawLayeredColorLit(colors, flags, 3, texture);
    } else if (qVidDriver.DrawColorLit) {
      qVidDriver.DrawColorLit(colors, flags, 3, texture, 1.0f, 0);
    }
  }
  return 1;
}
