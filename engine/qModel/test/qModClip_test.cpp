// The polygon clippers: the near/far cut in camera space, the four screen edges, the channels
// each member carries, and the 64-slot working arrays.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "modFixture.h"

namespace {

using ClipFn = int (*)(const ViewClip*, int*);

class ClipTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    std::memset(gModPolyCamera, 0, sizeof gModPolyCamera);
    std::memset(gModPolyTexCoords, 0, sizeof gModPolyTexCoords);
    std::memset(gModVertexLight, 0, sizeof gModVertexLight);
    std::memset(gModPolyScreen, 0, sizeof gModPolyScreen);
    std::memset(gModD3DVertices, 0, sizeof gModD3DVertices);
    std::memset(&gModShadowLayers, 0, sizeof gModShadowLayers);
    clip = ViewClip{QCLIP_NEAR | QCLIP_FAR, 0.0f, 0.0f, 1.0f, 641.0f, 481.0f, 100.0f, 640.0f, 480.0f};
  }
  // Camera-space positions into the working array; the count.
  int setCamera(const std::vector<qVec3>& p) {
    for (size_t i = 0; i < p.size(); ++i) gModPolyCamera[i] = p[i];
    return static_cast<int>(p.size());
  }
  // Screen positions (x, y, q) into both position channels; the count.
  int setScreen(const std::vector<qVec3>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      gModPolyScreen[i] = {p[i].x, p[i].y, p[i].z};
      gModD3DVertices[i].sx = p[i].x;
      gModD3DVertices[i].sy = p[i].y;
      gModD3DVertices[i].sz = p[i].z;
    }
    return static_cast<int>(p.size());
  }
  ViewClip clip{};
};

// ---- near and far ---------------------------------------------------------------------------------

TEST_F(ClipTest, NearFarCases) {
  struct Case {
    const char* what;
    uint32_t flags;
    std::vector<qVec3> in;
    int result;
    std::vector<qVec3> out;  // the vertices left (the count stored with them)
  };
  const qVec3 a{0, 0, 150}, b{10, 0, 150}, c{0, 10, 150};
  const Case cases[] = {
      {"wholly beyond far with the far bit", QCLIP_FAR, {a, b, c}, 0, {a, b, c}},
      {"wholly beyond far without it", QCLIP_NEAR, {a, b, c}, 1, {a, b, c}},
      {"exactly at far counts as beyond", QCLIP_FAR, {{0, 0, 100}, {1, 0, 100}, {0, 1, 100}}, 0, {}},
      {"straddling far is not cut", QCLIP_NEAR | QCLIP_FAR, {{0, 0, 50}, b, c}, 1, {{0, 0, 50}, b, c}},
      {"one vertex behind near",
       QCLIP_NEAR,
       {{0, 0, -1}, {2, 0, 3}, {-2, 0, 3}},
       1,
       {{-1, 0, 1}, {1, 0, 1}, {2, 0, 3}, {-2, 0, 3}}},
      {"two vertices behind near",
       QCLIP_NEAR,
       {{0, 0, -1}, {4, 0, -1}, {0, 4, 3}},
       1,
       {{0, 2, 1}, {2, 2, 1}, {0, 4, 3}}},
      {"a vertex exactly on near is in front",
       QCLIP_NEAR,
       {{0, 0, 1}, {2, 0, 3}, {-2, 0, 3}},
       1,
       {{0, 0, 1}, {2, 0, 3}, {-2, 0, 3}}},
      {"wholly behind near", QCLIP_NEAR, {{0, 0, -1}, {2, 0, 0.5f}, {-2, 0, 0}}, 0, {}},
      {"behind near without the near bit",
       QCLIP_FAR,
       {{0, 0, -1}, {2, 0, 3}, {-2, 0, 3}},
       1,
       {{0, 0, -1}, {2, 0, 3}, {-2, 0, 3}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    int n = setCamera(k.in);
    clip.clip_flags = k.flags;
    EXPECT_EQ(gModClipNearSW(&clip, &n), k.result);
    if (k.result == 0 && k.out.empty()) {
      if (k.flags & QCLIP_NEAR) {
        EXPECT_EQ(n, 0);
      }
      continue;
    }
    ASSERT_EQ(n, static_cast<int>(k.out.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_FLOAT_EQ(gModPolyCamera[i].x, k.out[i].x) << i;
      EXPECT_FLOAT_EQ(gModPolyCamera[i].y, k.out[i].y) << i;
      EXPECT_EQ(gModPolyCamera[i].z, k.out[i].z) << i;  // exactly near on the cut
    }
  }
}

// Which channels each near member carries: new vertices get them interpolated (the shade
// copied from the edge's first vertex); an inside vertex keeps them whole.
TEST_F(ClipTest, NearChannelsByMember) {
  struct Member {
    const char* name;
    ClipFn fn;
    bool tex, shade, directedFog, colour, d3dUV, layers;
  };
  const Member members[] = {
      {"NearSW", gModClipNearSW, false, false, false, false, false, false},
      {"NearShadedSW", gModClipNearShadedSW, false, true, false, false, false, false},
      {"NearTexSW", gModClipNearTexSW, true, false, false, false, false, false},
      {"NearTexShadedSW", gModClipNearTexShadedSW, true, true, false, false, false, false},
      {"NearHW", gModClipNearHW, false, false, false, false, false, false},
      {"NearShadedHW", gModClipNearShadedHW, false, true, true, false, false, false},
      {"NearTexHW", gModClipNearTexHW, false, false, false, true, true, false},
      {"NearTexShadedHW", gModClipNearTexShadedHW, false, true, true, true, true, false},
      {"NearTexShadowHW", gModClipNearTexShadowHW, false, false, false, true, true, true},
      {"NearTexShadedShadowHW", gModClipNearTexShadedShadowHW, false, true, true, true, true, true},
  };
  // Vertex i carries value base + 10 x z in every channel, so that a cut at z = 1 between
  // z = -1 and z = 3 gives base + 10 in every interpolated channel. Shades: 10, 200, 50.
  const std::vector<qVec3> tri = {{0, 0, -1}, {2, 0, 3}, {-2, 0, 3}};
  const float shades[3] = {10, 200, 50};
  for (const Member& m : members) {
    SCOPED_TRACE(m.name);
    SetUp();
    int n = setCamera(tri);
    gModShadowLayers.count = 2;
    for (int i = 0; i < 3; ++i) {
      const float z = tri[i].z;
      gModPolyTexCoords[i] = {1 + 10 * z, 2 + 10 * z};
      VertexLight& l = gModVertexLight[i];
      l.directedShade = 3 + 10 * z;
      l.shade = shades[i];
      l.fog = 4 + 10 * z;
      l.color[0] = 5 + 10 * z, l.color[1] = 6 + 10 * z, l.color[2] = 7 + 10 * z;
      gModD3DVertices[i].tu = 8 + 10 * z;
      gModD3DVertices[i].tv = 9 + 10 * z;
      gModShadowLayers.uv[0][i] = {11 + 10 * z, 12 + 10 * z};
      gModShadowLayers.uv[1][i] = {13 + 10 * z, 14 + 10 * z};
    }
    clip.clip_flags = QCLIP_NEAR;
    ASSERT_EQ(m.fn(&clip, &n), 1);
    ASSERT_EQ(n, 4);
    // Output: cut(v2, v0), cut(v0, v1), v1, v2. The cuts' first vertices are v2 and v0.
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      if (m.tex) {
        EXPECT_FLOAT_EQ(gModPolyTexCoords[k].x, 11);
        EXPECT_FLOAT_EQ(gModPolyTexCoords[k].y, 12);
      }
      if (m.shade) {
        EXPECT_EQ(gModVertexLight[k].shade, k == 0 ? 50 : 10);
      }
      if (m.directedFog) {
        EXPECT_FLOAT_EQ(gModVertexLight[k].directedShade, 13);
        EXPECT_FLOAT_EQ(gModVertexLight[k].fog, 14);
      }
      if (m.colour) {
        EXPECT_FLOAT_EQ(gModVertexLight[k].color[0], 15);
        EXPECT_FLOAT_EQ(gModVertexLight[k].color[2], 17);
      }
      if (m.d3dUV) {
        EXPECT_FLOAT_EQ(gModD3DVertices[k].tu, 18);
        EXPECT_FLOAT_EQ(gModD3DVertices[k].tv, 19);
      }
      if (m.layers) {
        EXPECT_FLOAT_EQ(gModShadowLayers.uv[0][k].x, 21);
        EXPECT_FLOAT_EQ(gModShadowLayers.uv[1][k].y, 24);
      }
    }
    // The inside vertices moved down by one slot with every carried channel.
    if (m.tex) {
      EXPECT_FLOAT_EQ(gModPolyTexCoords[3].x, 31);
    }
    if (m.shade) {
      EXPECT_EQ(gModVertexLight[3].shade, 50);
    }
    if (m.colour) {
      EXPECT_FLOAT_EQ(gModVertexLight[2].color[1], 36);
    }
    if (m.d3dUV) {
      EXPECT_FLOAT_EQ(gModD3DVertices[3].tv, 39);
    }
    if (m.layers) {
      EXPECT_FLOAT_EQ(gModShadowLayers.uv[1][2].x, 43);
    }
  }
}

TEST_F(ClipTest, NearShadeIsCopiedFromTheEdgesFirstVertex) {
  // One edge crosses near going out, the other coming back in: the new vertex of each takes
  // the shade of the edge's first vertex in polygon order.
  struct Case {
    float shades[3];
    float expected[2];
  };
  const Case cases[] = {{{10, 200, 200}, {200, 10}}, {{200, 10, 10}, {10, 200}}};
  for (const Case& k : cases) {
    int n = setCamera({{0, 0, -1}, {2, 0, 3}, {-2, 0, 3}});
    for (int i = 0; i < 3; ++i) gModVertexLight[i].shade = k.shades[i];
    clip.clip_flags = QCLIP_NEAR;
    ASSERT_EQ(gModClipNearShadedSW(&clip, &n), 1);
    EXPECT_EQ(gModVertexLight[0].shade, k.expected[0]);  // cut of (v2, v0): shade of v2
    EXPECT_EQ(gModVertexLight[1].shade, k.expected[1]);  // cut of (v0, v1): shade of v0
  }
}

// ---- screen edges ---------------------------------------------------------------------------------

TEST_F(ClipTest, ScreenEdgeCases) {
  struct Case {
    const char* what;
    std::vector<qVec3> in;  // x, y, q
    int result;
    int count;
    int atMinX, atLimitX, atMinY, atLimitY;  // vertices lying exactly on each bound
  };
  const float q = 0.5f;
  const Case cases[] = {
      {"inside", {{10, 10, q}, {100, 10, q}, {10, 100, q}}, 1, 3, 0, 0, 0, 0},
      {"a vertex exactly on min_x is inside", {{0, 10, q}, {100, 10, q}, {10, 100, q}}, 1, 3, 1, 0, 0, 0},
      {"a square over both side edges", {{-50, 10, q}, {700, 10, q}, {700, 100, q}, {-50, 100, q}}, 1, 4, 2, 2, 0, 0},
      {"a vertex exactly on limit_x is outside", {{640, 50, q}, {100, 10, q}, {100, 100, q}}, 1, 4, 0, 2, 0, 0},
      {"over every edge", {{-50, -50, q}, {700, -50, q}, {700, 600, q}, {-50, 600, q}}, 1, 4, 2, 2, 2, 2},
      {"a corner cut off", {{-20, 10, q}, {100, 10, q}, {100, 100, q}}, 1, 4, 2, 0, 0, 0},
      {"wholly left of the screen", {{-20, 10, q}, {-10, 10, q}, {-10, 100, q}}, 0, 0, 0, 0, 0, 0},
      {"wholly below the screen", {{20, 500, q}, {100, 500, q}, {100, 900, q}}, 0, 0, 0, 0, 0, 0},
  };
  const ClipFn members[] = {gModClipScreenSW, gModClipScreenHW};
  for (const Case& k : cases) {
    for (ClipFn fn : members) {
      SCOPED_TRACE(std::string(k.what) + (fn == gModClipScreenSW ? " (software)" : " (hardware)"));
      int n = setScreen(k.in);
      EXPECT_EQ(fn(&clip, &n), k.result);
      EXPECT_EQ(n, k.count);
      if (k.result == 0) continue;
      int onMinX = 0, onLimitX = 0, onMinY = 0, onLimitY = 0;
      for (int i = 0; i < n; ++i) {
        const float x = fn == gModClipScreenSW ? gModPolyScreen[i].x : gModD3DVertices[i].sx;
        const float y = fn == gModClipScreenSW ? gModPolyScreen[i].y : gModD3DVertices[i].sy;
        EXPECT_GE(x, clip.min_x);
        EXPECT_LE(x, clip.limit_x);
        EXPECT_GE(y, clip.min_y);
        EXPECT_LE(y, clip.limit_y);
        onMinX += x == clip.min_x, onLimitX += x == clip.limit_x;
        onMinY += y == clip.min_y, onLimitY += y == clip.limit_y;
      }
      EXPECT_EQ(onMinX, k.atMinX);
      EXPECT_EQ(onLimitX, k.atLimitX);
      EXPECT_EQ(onMinY, k.atMinY);
      EXPECT_EQ(onLimitY, k.atLimitY);
    }
  }
}

// An edge from q = 1 (value 0) to q = 0.25 (value 1) cut half way: q 0.625 and the value
// 0.125 / 0.625 = 0.2, well below the linear 0.5, in every interpolated channel.
TEST_F(ClipTest, ScreenChannelsArePerspectiveCorrect) {
  struct Member {
    const char* name;
    ClipFn fn;
    bool shade, directedFog, uvColour, layers;
  };
  const Member members[] = {
      {"ScreenShadedSW", gModClipScreenShadedSW, true, false, false, false},
      {"ScreenShadedHW", gModClipScreenShadedHW, true, true, false, false},
      {"ScreenTexHW", gModClipScreenTexHW, false, false, true, false},
      {"ScreenTexShadedHW", gModClipScreenTexShadedHW, true, true, true, false},
      {"ScreenTexShadowHW", gModClipScreenTexShadowHW, false, false, true, true},
      {"ScreenTexShadedShadowHW", gModClipScreenTexShadedShadowHW, true, true, true, true},
  };
  for (const Member& m : members) {
    SCOPED_TRACE(m.name);
    SetUp();
    int n = setScreen({{-10, 50, 1.0f}, {10, 50, 0.25f}, {10, 80, 0.25f}});
    gModShadowLayers.count = 1;
    for (int i = 0; i < 3; ++i) {
      const float a = i == 0 ? 0.0f : 1.0f;
      VertexLight& l = gModVertexLight[i];
      l.shade = l.directedShade = l.fog = a;
      l.color[0] = l.color[1] = l.color[2] = a;
      gModD3DVertices[i].tu = gModD3DVertices[i].tv = a;
      gModD3DVertices[i].rhw = 7.0f, gModD3DVertices[i].color = 0x12345678, gModD3DVertices[i].specular = 0xFF000000;
      gModShadowLayers.uv[0][i] = {a, a};
    }
    ASSERT_EQ(m.fn(&clip, &n), 1);
    ASSERT_EQ(n, 4);
    // Output: cut(v2, v0), cut(v0, v1), v1, v2.
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const float q = m.fn == gModClipScreenShadedSW ? gModPolyScreen[k].w : gModD3DVertices[k].sz;
      EXPECT_FLOAT_EQ(q, 0.625f);
      if (m.shade) {
        EXPECT_FLOAT_EQ(gModVertexLight[k].shade, 0.2f);
      }
      if (m.directedFog) {
        EXPECT_FLOAT_EQ(gModVertexLight[k].directedShade, 0.2f);
        EXPECT_FLOAT_EQ(gModVertexLight[k].fog, 0.2f);
      }
      if (m.uvColour) {
        EXPECT_FLOAT_EQ(gModD3DVertices[k].tu, 0.2f);
        EXPECT_FLOAT_EQ(gModD3DVertices[k].tv, 0.2f);
        EXPECT_FLOAT_EQ(gModVertexLight[k].color[1], 0.2f);
      }
      if (m.layers) {
        EXPECT_FLOAT_EQ(gModShadowLayers.uv[0][k].y, 0.2f);
      }
      // Reciprocal w, colour and specular stay what the slot held.
      EXPECT_EQ(gModD3DVertices[k].rhw, 7.0f);
      EXPECT_EQ(gModD3DVertices[k].color, 0x12345678u);
      EXPECT_EQ(gModD3DVertices[k].specular, 0xFF000000u);
    }
  }
}

// ---- the 64 vertex slots --------------------------------------------------------------------------

// A zig-zag of n vertices whose every edge crosses the plane: each edge adds a vertex, so the
// outline grows to n + n / 2 vertices, beyond the slots from 44 vertices on.
std::vector<qVec3> zigZag(int n, bool acrossNear) {
  std::vector<qVec3> p;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i);
    const float out = i % 2 == 0 ? 0.0f : 1.0f;  // odd vertices lie outside
    p.push_back(acrossNear ? qVec3{x, 0, 2 - 2 * out} : qVec3{-10 * out + 5, x * 5, 0.5f});
  }
  return p;
}

TEST_F(ClipTest, OutlinesBeyondTheSlotsAreDroppedWithAReport) {
  struct Case {
    const char* what;
    int vertices;
    bool acrossNear;
    int result;
    int count;
  };
  const Case cases[] = {
      {"40-vertex zig-zag across near keeps its 60 vertices", 40, true, 1, 60},
      {"48-vertex zig-zag across near would need 72", 48, true, 0, 0},
      {"40-vertex zig-zag across min_x keeps its 60 vertices", 40, false, 1, 60},
      {"48-vertex zig-zag across min_x would need 72", 48, false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    qErrClearRecords();
    const std::vector<qVec3> p = zigZag(k.vertices, k.acrossNear);
    int n;
    int result;
    if (k.acrossNear) {
      n = setCamera(p);
      clip.clip_flags = QCLIP_NEAR;
      result = gModClipNearTexShadedShadowHW(&clip, &n);
    } else {
      n = setScreen(p);
      result = gModClipScreenTexShadedShadowHW(&clip, &n);
    }
    EXPECT_EQ(result, k.result);
    EXPECT_EQ(n, k.count);
    EXPECT_EQ(qErrCount("vertex slots; polygon dropped"), k.result == 0 ? 1 : 0);
  }
}

TEST_F(ClipTest, CountsOutsideTheSlotsAreRefused) {
  const ClipFn members[] = {gModClipNearSW, gModClipScreenSW, gModClipScreenHW};
  for (int bad : {65, -1}) {
    for (ClipFn fn : members) {
      qErrClearRecords();
      int n = bad;
      clip.clip_flags = QCLIP_ALL;
      EXPECT_EQ(fn(&clip, &n), 0);
      EXPECT_EQ(n, 0);
      EXPECT_EQ(qErrCount("polygon dropped"), 1);
    }
  }
}

// A convex polygon of the 57 vertices a model may hold, cut by near and all four edges, stays
// within the slots.
TEST_F(ClipTest, LargestConvexPolygonFitsAfterEveryCut) {
  std::vector<qVec3> ring;
  for (int i = 0; i < 57; ++i) {
    const double a = 2 * M_PI * i / 57;
    ring.push_back({static_cast<float>(400 * std::cos(a)), static_cast<float>(300 * std::sin(a)),
                    static_cast<float>(3 + 2.5 * std::cos(a))});
  }
  int n = setCamera(ring);
  clip.clip_flags = QCLIP_ALL;
  ASSERT_EQ(gModClipNearTexShadedShadowHW(&clip, &n), 1);
  EXPECT_LE(n, 58);
  // Project around the screen centre so the outline crosses all four edges.
  for (int i = 0; i < n; ++i) {
    const qVec3& c = gModPolyCamera[i];
    gModD3DVertices[i] = {c.x + 320, c.y + 240, 1.0f / c.z, 0, 0, 0, 0, 0};
  }
  ASSERT_EQ(gModClipScreenTexShadedShadowHW(&clip, &n), 1);
  EXPECT_GT(n, 4);
  EXPECT_LE(n, 62);
  EXPECT_EQ(qErrCount("polygon dropped"), 0);
}

}  // namespace
