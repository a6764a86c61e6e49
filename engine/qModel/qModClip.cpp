// The polygon clippers: near/far in camera space before projection, the four screen edges
// after it. One algorithm per family; each member carries a fixed set of channels, chosen at
// compile time so the common cases interpolate positions only.
#include <type_traits>
#include <utility>

#include "qError.h"
#include "qModLocal.h"

// Cuts one polygon at a time, held in shared working arrays where slot i of each array describes
// vertex i. A caller fills the arrays, runs a near clipper on the camera positions, projects what
// is left, and runs a screen clipper on the projected positions; both stages update the vertex
// count in place. A result of 1 means the working arrays hold a polygon to go on with, and 0 means
// it is dropped and the arrays must not be used. Cuts are built in scratch arrays, because a cut
// can add vertices and would otherwise overwrite input still to be read.
__thread qVec3 gModPolyCamera[Q_POLY_SLOTS];
__thread qVec2 gModPolyTexCoords[Q_POLY_SLOTS];
__thread VertexLight gModVertexLight[Q_POLY_SLOTS];
__thread qRndrVertex gModPolyScreen[Q_POLY_SLOTS];
// Unlike the four arrays above, this one and the shadow layers exist once for all threads, so
// polygons that use them must be clipped one at a time.
D3DTLVERTEX gModD3DVertices[Q_POLY_SLOTS];
ShadowLayers gModShadowLayers;

namespace {

// The scratch arrays the clippers write into, shared by every member of both families: the
// software path's of the calling thread, the hardware path's (one thread) of the module.
__thread qVec3 scratchCamera[Q_POLY_SLOTS];
__thread qVec2 scratchTexCoords[Q_POLY_SLOTS];
__thread VertexLight scratchLight[Q_POLY_SLOTS];
__thread qRndrVertex scratchScreen[Q_POLY_SLOTS];
D3DTLVERTEX scratchD3D[Q_POLY_SLOTS];
qVec2 scratchLayers[Q_SHADOW_LAYERS_MAX][Q_POLY_SLOTS];

// Channels a member carries besides its position.
enum : unsigned {
  CH_TEX = 0x1,       // software texture coordinates
  CH_SHADE = 0x2,     // VertexLight shade (copied by the near clipper, interpolated at the edges)
  CH_DIRECTED = 0x4,  // VertexLight directed shade and fog
  CH_COLOR = 0x8,     // VertexLight colour
  CH_D3D_UV = 0x10,   // Direct3D vertex u, v
  CH_SHADOW = 0x20,   // u, v of every shadow layer
};

// One side of the working/scratch pair.
struct Arrays {
  qVec3* camera;
  qVec2* tex;
  VertexLight* light;
  qRndrVertex* screen;
  D3DTLVERTEX* d3d;
  // Layer first, vertex second: layers[l][i] is vertex i in layer l.
  qVec2 (*layers)[Q_POLY_SLOTS];
};

// The calling thread's pair.
inline Arrays workArrays() {
  // These are pointers to the calling thread's own arrays, so the result must not be handed to
  // another thread.
  return {gModPolyCamera, gModPolyTexCoords, gModVertexLight, gModPolyScreen, gModD3DVertices, gModShadowLayers.uv};
}
inline Arrays scratchArrays() {
  return {scratchCamera, scratchTexCoords, scratchLight, scratchScreen, scratchD3D, scratchLayers};
}

// The number of shadow layers the clippers carry (the array's count, bounded).
int layerCount() {
  // The bound keeps the loops over layers inside scratchLayers, whatever count the caller left; a
  // negative count carries no layers.
  int n = gModShadowLayers.count;
  return n < 0 ? 0 : (n > Q_SHADOW_LAYERS_MAX ? Q_SHADOW_LAYERS_MAX : n);
}

// Exact at t = 0, but rounding can miss b at t = 1, which is why the clippers store the clipped
// coordinate itself instead of interpolating it.
inline float lerp(float a, float b, float t) { return a + t * (b - a); }

// Copies the carried channels (all but the position) of vertex i of src into slot o of dst.
template <unsigned CH>
inline void copyChannels(const Arrays& src, int i, const Arrays& dst, int o, int layers) {
  // A channel missing from CH costs nothing and is not moved: its slots keep their old contents
  // and no longer match the vertices after a cut. Choose a member that carries everything read
  // later.
  if constexpr ((CH & CH_TEX) != 0) dst.tex[o] = src.tex[i];
  if constexpr ((CH & CH_SHADE) != 0) dst.light[o].shade = src.light[i].shade;
  if constexpr ((CH & CH_DIRECTED) != 0) {
    dst.light[o].directedShade = src.light[i].directedShade;
    dst.light[o].fog = src.light[i].fog;
  }
  if constexpr ((CH & CH_COLOR) != 0) {
    for (int k = 0; k < 3; ++k) dst.light[o].color[k] = src.light[i].color[k];
  }
  if constexpr ((CH & CH_D3D_UV) != 0) {
    dst.d3d[o].tu = src.d3d[i].tu;
    dst.d3d[o].tv = src.d3d[i].tv;
  }
  if constexpr ((CH & CH_SHADOW) != 0) {
    for (int l = 0; l < layers; ++l) dst.layers[l][o] = src.layers[l][i];
  }
  (void)layers;
}

void reportOverflow(int n) {
  // The number reported is the size of the polygon as it came in, not the slots the cut would have
  // needed.
  Q_REPORT(QERR_FAILURE, "Clipped polygon of %d vertices needs more than %d vertex slots; polygon dropped", n,
           static_cast<int>(Q_POLY_SLOTS));
}

// A count that does not fit the working arrays is refused before anything is read.
bool countFits(int* count) {
  // A polygon that exactly fills the slots is accepted here, though cutting off one of its corners
  // needs one more slot; the clippers therefore check again before each write.
  if (*count >= 0 && *count <= Q_POLY_SLOTS) return true;
  reportOverflow(*count);
  *count = 0;
  return false;
}

// ---- near/far ----------------------------------------------------------------------------------

template <unsigned CH>
int clipNear(const ViewClip* c, int* count) {
  if (!countFits(count)) return 0;
  const int n = *count;
  const qVec3* p = gModPolyCamera;
  // The far distance only rejects whole polygons and never cuts. With far = 100, depths 90, 120,
  // 130 pass uncut, while 100, 120, 130 are dropped.
  if (c->clip_flags & QCLIP_FAR) {
    int i = 0;
    while (i < n && p[i].z >= c->far) ++i;
    if (i == n) return 0;  // wholly at or beyond the far distance
  }
  if (!(c->clip_flags & QCLIP_NEAR)) return 1;
  const float nearZ = c->near;
  int i = 0;
  while (i < n && !(p[i].z < nearZ)) ++i;
  // Nothing lies in front of the near plane, so arrays and count stay untouched; fewer than three
  // vertices still make no polygon.
  if (i == n) return n >= 3 ? 1 : 0;

  const int layers = (CH & CH_SHADOW) ? layerCount() : 0;
  const Arrays w = workArrays();
  const Arrays s = scratchArrays();
  int m = 0;
  // Starting from the last vertex makes the closing edge the first one tested.
  int prev = n - 1;
  bool prevIn = p[prev].z >= nearZ;
  for (int cur = 0; cur < n; prev = cur, ++cur) {
    const bool curIn = p[cur].z >= nearZ;
    // Each edge that changes sides yields a vertex on the plane, written before the current vertex
    // so that the winding order is kept. Example with nearZ = 2 and depths 1, 3, 3: the edge from
    // the third vertex to the first gives a crossing at t = 0.5, the next edge gives another plus
    // the second vertex, then the third follows, so the triangle becomes a quad.
    if (curIn != prevIn) {
      if (m >= Q_POLY_SLOTS) {
        reportOverflow(n);
        *count = 0;
        return 0;
      }
      // The two depths lie on opposite sides of the plane, so they differ and the divisor is not
      // zero.
      const float t = (nearZ - p[prev].z) / (p[cur].z - p[prev].z);
      // The depth is set to nearZ directly, so rounding cannot leave the new vertex in front of
      // the plane.
      s.camera[m] = {lerp(p[prev].x, p[cur].x, t), lerp(p[prev].y, p[cur].y, t), nearZ};
      if constexpr ((CH & CH_TEX) != 0) {
        s.tex[m] = {lerp(w.tex[prev].x, w.tex[cur].x, t), lerp(w.tex[prev].y, w.tex[cur].y, t)};
      }
      // The shade is not interpolated: it is the shade of the edge's first vertex.
      if constexpr ((CH & CH_SHADE) != 0) s.light[m].shade = w.light[prev].shade;
      if constexpr ((CH & CH_DIRECTED) != 0) {
        s.light[m].directedShade = lerp(w.light[prev].directedShade, w.light[cur].directedShade, t);
        s.light[m].fog = lerp(w.light[prev].fog, w.light[cur].fog, t);
      }
      if constexpr ((CH & CH_COLOR) != 0) {
        for (int k = 0; k < 3; ++k) s.light[m].color[k] = lerp(w.light[prev].color[k], w.light[cur].color[k], t);
      }
      if constexpr ((CH & CH_D3D_UV) != 0) {
        s.d3d[m].tu = lerp(w.d3d[prev].tu, w.d3d[cur].tu, t);
        s.d3d[m].tv = lerp(w.d3d[prev].tv, w.d3d[cur].tv, t);
      }
      if constexpr ((CH & CH_SHADOW) != 0) {
        for (int l = 0; l < layers; ++l) {
          s.layers[l][m] = {lerp(w.layers[l][prev].x, w.layers[l][cur].x, t),
                            lerp(w.layers[l][prev].y, w.layers[l][cur].y, t)};
        }
      }
      ++m;
    }
    if (curIn) {
      if (m >= Q_POLY_SLOTS) {
        reportOverflow(n);
        *count = 0;
        return 0;
      }
      s.camera[m] = p[cur];
      copyChannels<CH>(w, cur, s, m, layers);
      ++m;
    }
    prevIn = curIn;
  }
  *count = m;
  // The count is already stored, so a dropped polygon can leave 0 to 2 in it.
  if (m < 3) return 0;
  for (int k = 0; k < m; ++k) {
    gModPolyCamera[k] = s.camera[k];
    copyChannels<CH>(s, k, w, k, layers);
  }
  return 1;
}

// ---- screen edges ------------------------------------------------------------------------------

// Position access of the two vertex forms: x, y and the third coordinate q.
struct ScreenPos {
  // The accessors return references, so the same ones read the source and write the destination.
  static float& x(const Arrays& a, int i) { return a.screen[i].x; }
  static float& y(const Arrays& a, int i) { return a.screen[i].y; }
  static float& q(const Arrays& a, int i) { return a.screen[i].w; }
};
struct D3DPos {
  static float& x(const Arrays& a, int i) { return a.d3d[i].sx; }
  static float& y(const Arrays& a, int i) { return a.d3d[i].sy; }
  static float& q(const Arrays& a, int i) { return a.d3d[i].sz; }
};

// The perspective-correct value at the new vertex.
inline float perspective(float aPrev, float aCur, float qPrev, float qCur, float t, float qNew) {
  // Weights each end by its q, which gives the right value where q varies as the reciprocal of
  // depth. For values 0 and 1 with q of 1 and 0.5, the screen midpoint has q = 0.75 and the result
  // is 0.25 / 0.75, a third instead of a half.
  return ((1.0f - t) * qPrev * aPrev + t * qCur * aCur) / qNew;
}

// Used as a template argument, so axis and comparison are settled at compile time.
enum Edge { EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM };

// One Sutherland-Hodgman pass from src to dst; the count written, or -1 on overflow.
template <unsigned CH, class P, Edge E>
int screenPass(const Arrays& src, const Arrays& dst, int n, float e, int layers) {
  constexpr bool kIsX = E == EDGE_LEFT || E == EDGE_RIGHT;
  auto key = [&](int i) -> float { return kIsX ? P::x(src, i) : P::y(src, i); };
  auto inside = [&](int i) -> bool {
    const float k = key(i);
    // The range is half open: a vertex exactly on the left or top edge is inside, one exactly on
    // the right or bottom limit is outside.
    return (E == EDGE_LEFT || E == EDGE_TOP) ? k >= e : k < e;
  };
  int m = 0;
  // Needs at least one vertex. clipScreen ensures it: the first pass runs only if some vertex set
  // a code, later ones only after three or more were kept.
  int prev = n - 1;
  bool prevIn = inside(prev);
  for (int cur = 0; cur < n; prev = cur, ++cur) {
    const bool curIn = inside(cur);
    if (curIn != prevIn) {
      if (m >= Q_POLY_SLOTS) return -1;
      const float kp = key(prev);
      // For an edge at 0 crossed from -10 to 30, t is 10 / 40 = 0.25.
      const float t = (e - kp) / (key(cur) - kp);
      const float qp = P::q(src, prev);
      const float qc = P::q(src, cur);
      const float qn = lerp(qp, qc, t);
      if constexpr (kIsX) {
        P::x(dst, m) = e;
        P::y(dst, m) = lerp(P::y(src, prev), P::y(src, cur), t);
      } else {
        P::x(dst, m) = lerp(P::x(src, prev), P::x(src, cur), t);
        P::y(dst, m) = e;
      }
      // Position and q are interpolated linearly on the screen; the other channels go through
      // perspective with this new q as divisor.
      P::q(dst, m) = qn;
      auto pc = [&](float a, float b) { return perspective(a, b, qp, qc, t, qn); };
      if constexpr ((CH & CH_SHADE) != 0) {
        dst.light[m].shade = pc(src.light[prev].shade, src.light[cur].shade);
      }
      if constexpr ((CH & CH_DIRECTED) != 0) {
        dst.light[m].directedShade = pc(src.light[prev].directedShade, src.light[cur].directedShade);
        dst.light[m].fog = pc(src.light[prev].fog, src.light[cur].fog);
      }
      if constexpr ((CH & CH_COLOR) != 0) {
        for (int k = 0; k < 3; ++k) dst.light[m].color[k] = pc(src.light[prev].color[k], src.light[cur].color[k]);
      }
      if constexpr ((CH & CH_D3D_UV) != 0) {
        dst.d3d[m].tu = pc(src.d3d[prev].tu, src.d3d[cur].tu);
        dst.d3d[m].tv = pc(src.d3d[prev].tv, src.d3d[cur].tv);
      }
      if constexpr ((CH & CH_SHADOW) != 0) {
        for (int l = 0; l < layers; ++l) {
          dst.layers[l][m] = {pc(src.layers[l][prev].x, src.layers[l][cur].x),
                              pc(src.layers[l][prev].y, src.layers[l][cur].y)};
        }
      }
      ++m;
    }
    if (curIn) {
      if (m >= Q_POLY_SLOTS) return -1;
      P::x(dst, m) = P::x(src, cur);
      P::y(dst, m) = P::y(src, cur);
      P::q(dst, m) = P::q(src, cur);
      copyChannels<CH>(src, cur, dst, m, layers);
      ++m;
    }
    prevIn = curIn;
  }
  return m;
}

template <unsigned CH, class P>
int clipScreen(const ViewClip* c, int* count) {
  if (!countFits(count)) return 0;
  const int n0 = *count;
  const Arrays work = workArrays();
  // Collects the edges that at least one vertex lies beyond, so that only those get a pass. New
  // vertices lie between old ones, so a cut does not push the polygon over an edge that was clear.
  unsigned codes = 0;
  for (int i = 0; i < n0; ++i) {
    const float x = P::x(work, i);
    const float y = P::y(work, i);
    if (x < c->min_x) {
      codes |= QCLIP_LEFT;
    } else if (x >= c->limit_x) {
      codes |= QCLIP_RIGHT;
    }
    if (y < c->min_y) {
      codes |= QCLIP_TOP;
    } else if (y >= c->limit_y) {
      codes |= QCLIP_BOTTOM;
    }
  }
  if (codes == 0) return 1;

  const int layers = (CH & CH_SHADOW) ? layerCount() : 0;
  const Arrays scratch = scratchArrays();
  const Arrays* src = &work;
  const Arrays* dst = &scratch;
  int n = n0;
  // The edge arrives as a type, since screenPass needs it as a constant. False ends the clipping,
  // either on overflow or with fewer than three vertices left.
  auto pass = [&](auto edgeTag, float e) -> bool {
    constexpr Edge kEdge = decltype(edgeTag)::value;
    const int m = screenPass<CH, P, kEdge>(*src, *dst, n, e, layers);
    if (m < 0) {
      reportOverflow(n0);
      *count = 0;
      return false;
    }
    n = m;
    *count = m;
    // The output becomes the next pass's input. From the second pass on, the working arrays are
    // themselves written to, so after a 0 they may hold a partial result.
    std::swap(src, dst);
    return m >= 3;
  };
  using L = std::integral_constant<Edge, EDGE_LEFT>;
  using R = std::integral_constant<Edge, EDGE_RIGHT>;
  using T = std::integral_constant<Edge, EDGE_TOP>;
  using B = std::integral_constant<Edge, EDGE_BOTTOM>;
  if ((codes & QCLIP_LEFT) && !pass(L{}, c->min_x)) return 0;
  if ((codes & QCLIP_RIGHT) && !pass(R{}, c->limit_x)) return 0;
  if ((codes & QCLIP_TOP) && !pass(T{}, c->min_y)) return 0;
  if ((codes & QCLIP_BOTTOM) && !pass(B{}, c->limit_y)) return 0;
  // True after an odd number of passes. A polygon cut at left and right only has gone to scratch
  // and back, and needs no copy.
  if (src == &scratch) {
    // The result lies in the scratch arrays: copy the carried channels back.
    for (int k = 0; k < n; ++k) {
      P::x(work, k) = P::x(scratch, k);
      P::y(work, k) = P::y(scratch, k);
      P::q(work, k) = P::q(scratch, k);
      copyChannels<CH>(scratch, k, work, k, layers);
    }
  }
  return 1;
}

// With hardware texturing the vertex colour is always carried along with u and v.
constexpr unsigned kHwTex = CH_COLOR | CH_D3D_UV;
constexpr unsigned kHwShaded = CH_DIRECTED | CH_SHADE;

}  // namespace

int gModClipNearSW(const ViewClip* clip, int* count) { return clipNear<0>(clip, count); }
int gModClipNearShadedSW(const ViewClip* clip, int* count) { return clipNear<CH_SHADE>(clip, count); }
int gModClipNearTexSW(const ViewClip* clip, int* count) { return clipNear<CH_TEX>(clip, count); }
int gModClipNearTexShadedSW(const ViewClip* clip, int* count) { return clipNear<CH_TEX | CH_SHADE>(clip, count); }
// The hardware members also cut the positions in gModPolyCamera; only their extra channels differ,
// so the Direct3D u and v must be filled in before this stage.
int gModClipNearHW(const ViewClip* clip, int* count) { return clipNear<0>(clip, count); }
int gModClipNearShadedHW(const ViewClip* clip, int* count) { return clipNear<kHwShaded>(clip, count); }
int gModClipNearTexHW(const ViewClip* clip, int* count) { return clipNear<kHwTex>(clip, count); }
int gModClipNearTexShadedHW(const ViewClip* clip, int* count) { return clipNear<kHwTex | kHwShaded>(clip, count); }
int gModClipNearTexShadowHW(const ViewClip* clip, int* count) { return clipNear<kHwTex | CH_SHADOW>(clip, count); }
int gModClipNearTexShadedShadowHW(const ViewClip* clip, int* count) {
  return clipNear<kHwTex | kHwShaded | CH_SHADOW>(clip, count);
}

// No software screen member carries texture coordinates, so gModPolyTexCoords stays as the near
// stage left it.
int gModClipScreenSW(const ViewClip* clip, int* count) { return clipScreen<0, ScreenPos>(clip, count); }
int gModClipScreenShadedSW(const ViewClip* clip, int* count) { return clipScreen<CH_SHADE, ScreenPos>(clip, count); }
// Of the Direct3D vertex only sx, sy and sz move here, plus tu and tv in the textured members. Its
// other fields do not follow the cut and have to be filled in afterwards.
int gModClipScreenHW(const ViewClip* clip, int* count) { return clipScreen<0, D3DPos>(clip, count); }
int gModClipScreenShadedHW(const ViewClip* clip, int* count) {
  return clipScreen<CH_DIRECTED | CH_SHADE, D3DPos>(clip, count);
}
int gModClipScreenTexHW(const ViewClip* clip, int* count) { return clipScreen<kHwTex, D3DPos>(clip, count); }
int gModClipScreenTexShadedHW(const ViewClip* clip, int* count) {
  return clipScreen<kHwTex | CH_DIRECTED | CH_SHADE, D3DPos>(clip, count);
}
int gModClipScreenTexShadowHW(const ViewClip* clip, int* count) {
  return clipScreen<kHwTex | CH_SHADOW, D3DPos>(clip, count);
}
int gModClipScreenTexShadedShadowHW(const ViewClip* clip, int* count) {
  return clipScreen<kHwTex | CH_DIRECTED | CH_SHADE | CH_SHADOW, D3DPos>(clip, count);
}
