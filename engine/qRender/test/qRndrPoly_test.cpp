// Scan conversion and the flat polygon rasterisers.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rndrFixture.h"

namespace {

using Poly = RndrTest;

// The pixels a polygon covers, filled straight into a cleared target.
std::vector<uint8_t> coverage(RndrTest& t, const std::vector<qRndrVertex>& v) {
  t.clear();
  qRndrFillPolygon(v.data(), static_cast<int>(v.size()), 1);
  std::vector<uint8_t> out(static_cast<size_t>(t.w) * t.h);
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x) out[static_cast<size_t>(y) * t.w + x] = static_cast<uint8_t>(t.at(x, y));
  return out;
}

std::vector<qRndrVertex> reversed(std::vector<qRndrVertex> v) { return {v.rbegin(), v.rend()}; }

TEST_F(Poly, FillRuleOfTheWorkedTriangle) {
  start();
  const std::vector<qRndrVertex> tri = {{10, 10, 1}, {20, 10, 1}, {10, 20, 1}};
  qRndrWinding = 0;
  const std::vector<uint8_t> c = coverage(*this, tri);
  auto covered = [&](int x, int y) { return c[static_cast<size_t>(y) * w + x] != 0; };
  for (int x = 0; x < w; ++x) EXPECT_EQ(covered(x, 10), x >= 10 && x <= 18) << x;
  for (int x = 0; x < w; ++x) EXPECT_EQ(covered(x, 18), x == 10) << x;
  for (int y : {9, 19, 20})
    for (int x = 0; x < w; ++x) EXPECT_FALSE(covered(x, y)) << x << "," << y;
  // The other winding draws nothing; reversing the order as well gives the same pixels.
  qRndrWinding = 1;
  EXPECT_EQ(coverage(*this, tri), std::vector<uint8_t>(static_cast<size_t>(w) * h));
  EXPECT_EQ(coverage(*this, reversed(tri)), c);
}

TEST_F(Poly, AdjacentPolygonsCoverEachPixelOnce) {
  // Each case: a convex polygon (drawn with winding 1) and a partition of it into convex pieces
  // that share edges. The pieces cover every pixel of the whole polygon exactly once.
  struct Case {
    const char* name;
    std::vector<qRndrVertex> whole;
    std::vector<std::vector<qRndrVertex>> parts;
  } cases[] = {
      {"quad split on a slanted diagonal",
       {{3.3f, 2.7f, 1}, {5.1f, 40.2f, 1}, {50.6f, 37.9f, 1}, {44.2f, 4.4f, 1}},
       {{{3.3f, 2.7f, 1}, {5.1f, 40.2f, 1}, {50.6f, 37.9f, 1}},
        {{3.3f, 2.7f, 1}, {50.6f, 37.9f, 1}, {44.2f, 4.4f, 1}}}},
      {"vertical edge on pixel centres",
       {{10.5f, 5, 1}, {10.5f, 30, 1}, {40.5f, 30, 1}, {40.5f, 5, 1}},
       {{{10.5f, 5, 1}, {10.5f, 30, 1}, {20.5f, 30, 1}, {20.5f, 5, 1}},
        {{20.5f, 5, 1}, {20.5f, 30, 1}, {40.5f, 30, 1}, {40.5f, 5, 1}}}},
      {"fan around an inner point",
       {{30, 2, 1}, {8, 20, 1}, {20, 44, 1}, {52, 40, 1}, {58, 12, 1}},
       {{{33.3f, 23.6f, 1}, {30, 2, 1}, {8, 20, 1}},
        {{33.3f, 23.6f, 1}, {8, 20, 1}, {20, 44, 1}},
        {{33.3f, 23.6f, 1}, {20, 44, 1}, {52, 40, 1}},
        {{33.3f, 23.6f, 1}, {52, 40, 1}, {58, 12, 1}},
        {{33.3f, 23.6f, 1}, {58, 12, 1}, {30, 2, 1}}}},
      {"a vertex exactly on a row centre",
       {{20, 4, 1}, {6, 17.5f, 1}, {22, 40, 1}, {45, 17.5f, 1}},
       {{{20, 4, 1}, {6, 17.5f, 1}, {22, 40, 1}}, {{20, 4, 1}, {22, 40, 1}, {45, 17.5f, 1}}}},
      {"horizontal shared edge",
       {{5, 5.25f, 1}, {5, 40.75f, 1}, {60, 40.75f, 1}, {60, 5.25f, 1}},
       {{{5, 5.25f, 1}, {5, 20.25f, 1}, {60, 20.25f, 1}, {60, 5.25f, 1}},
        {{5, 20.25f, 1}, {5, 40.75f, 1}, {60, 40.75f, 1}, {60, 20.25f, 1}}}},
  };
  start();
  for (const Case& c : cases) {
    const std::vector<uint8_t> whole = coverage(*this, c.whole);
    std::vector<int> count(whole.size());
    for (const std::vector<qRndrVertex>& part : c.parts) {
      const std::vector<uint8_t> p = coverage(*this, part);
      for (size_t i = 0; i < p.size(); ++i) count[i] += p[i];
    }
    int gaps = 0, twice = 0, outside = 0, inside = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      inside += whole[i];
      if (whole[i] && count[i] == 0) ++gaps;
      if (count[i] > 1) ++twice;
      if (!whole[i] && count[i]) ++outside;
    }
    EXPECT_GT(inside, 100) << c.name;
    EXPECT_EQ(gaps, 0) << c.name;
    EXPECT_EQ(twice, 0) << c.name;
    EXPECT_EQ(outside, 0) << c.name;
  }
}

// Whether the centre of pixel (px, row) lies inside the convex polygon (winding 1 order), or
// within 0.01 of its outline (then either answer is right).
enum class Inside { No, Yes, Edge };
Inside centreInside(const std::vector<qRndrVertex>& v, int px, int row) {
  const double cx = px + 0.5, cy = row + 0.5;
  Inside result = Inside::Yes;
  for (size_t i = 0; i < v.size(); ++i) {
    const qRndrVertex& a = v[i];
    const qRndrVertex& b = v[(i + 1) % v.size()];
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double side = (ex * (cy - a.y) - ey * (cx - a.x)) / std::sqrt(ex * ex + ey * ey);
    if (side > 0.01) return Inside::No;  // right of a counter-clockwise edge (y down)
    if (side > -0.01) result = Inside::Edge;
  }
  return result;
}

TEST_F(Poly, CoverageFollowsTheOutline) {
  // The second: a short edge that ends exactly on a row centre, so two edges of one side start
  // on the same row; the later one must hold from that row on.
  const std::vector<std::vector<qRndrVertex>> shapes = {
      {{20, 4, 1}, {6, 17, 1}, {22, 40, 1}, {45, 17.5f, 1}},
      {{20, 4, 1}, {7, 17.3f, 1}, {6.9f, 17.5f, 1}, {22, 40, 1}, {45, 17.5f, 1}},
      {{40.2f, 2.9f, 1}, {12.6f, 9.7f, 1}, {3.1f, 30.5f, 1}, {30.3f, 45.8f, 1}, {60.1f, 21.5f, 1}},
  };
  start();
  for (size_t k = 0; k < shapes.size(); ++k) {
    const std::vector<uint8_t> c = coverage(*this, shapes[k]);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Inside in = centreInside(shapes[k], x, y);
        if (in != Inside::Edge && (in == Inside::Yes) != (c[static_cast<size_t>(y) * w + x] != 0)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "shape " << k;
  }
}

TEST_F(Poly, ThinPolygonsDrawNothing) {
  start();
  const std::vector<uint8_t> none(static_cast<size_t>(w) * h);
  EXPECT_EQ(coverage(*this, {{10, 10.6f, 1}, {10, 11.4f, 1}, {30, 11.4f, 1}, {30, 10.6f, 1}}), none);  // no row centre
  EXPECT_EQ(coverage(*this, {{10, 10, 1}, {20, 20, 1}, {30, 30, 1}}), none);                           // collinear
  EXPECT_EQ(coverage(*this, {{10, 10, 1}, {10, 30, 1}, {10.4f, 30, 1}, {10.4f, 10, 1}}), none);  // no pixel centre
}

TEST_F(Poly, CollinearPlaneHasDepthW0Everywhere) {
  start();
  const qRndrVertex plane[3] = {{10, 10, 0.7f}, {20, 20, 0.3f}, {30, 30, 0.9f}};
  const qRndrVertex quad[4] = {{0, 0, 1}, {0, 8, 1}, {8, 8, 1}, {8, 0, 1}};
  qRndrDrawFlatPolygon(quad, plane, 4, 0x1234);
  const RasterSpan* s = qRndrSpanRow(3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->z0, 0.7f);
  EXPECT_EQ(s->z1, 0.7f);
  EXPECT_EQ(s->dz, 0.0f);
}

TEST_F(Poly, DepthPlaneScaleAndBias) {
  start();
  // w = 0.51 + 0.01 x (px + row) at the centre of pixel (px, row).
  const qRndrVertex plane[3] = {{0.5f, 0.5f, 0.51f}, {10.5f, 0.5f, 0.61f}, {0.5f, 10.5f, 0.61f}};
  const qRndrVertex quad[4] = {{2, 2, 1}, {2, 6, 1}, {12, 6, 1}, {12, 2, 1}};
  qRndrDepthScale = 2.0f;
  qRndrDepthOffset = 0.25f;
  qRndrDrawFlatPolygon(quad, plane, 4, 0x1234);
  const RasterSpan* s = qRndrSpanRow(4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->x0, 2);
  EXPECT_EQ(s->x1, 11);
  EXPECT_NEAR(s->z0, (0.51f + 0.01f * 6) * 2 + 0.25f, 1e-5f);
  EXPECT_NEAR(s->z1, (0.51f + 0.01f * 15) * 2 + 0.25f, 1e-5f);
  EXPECT_NEAR(s->dz, 0.01f, 1e-6f);  // without scale or bias
}

TEST_F(Poly, FlatPolygonsHideAndTranslucentOnesDoNot) {
  start();
  const qRndrVertex nearQ[4] = {{10, 10, 2}, {10, 30, 2}, {30, 30, 2}, {30, 10, 2}};
  const qRndrVertex farQ[4] = {{20, 20, 1}, {20, 40, 1}, {40, 40, 1}, {40, 20, 1}};
  qRndrDrawFlatPolygon(nearQ, nearQ, 4, 0xF800);
  qRndrDrawFlatPolygon(farQ, farQ, 4, 0x001F);
  EXPECT_EQ(at(25, 25), 0xF800);  // hidden part not drawn
  EXPECT_EQ(at(35, 35), 0x001F);
  EXPECT_EQ(at(35, 15), 0);
  // Not inserted where hidden: the near span of row 25 is still whole.
  EXPECT_EQ(qRndrSpanRow(25)->x0, 10);
  EXPECT_EQ(qRndrSpanRow(25)->x1, 29);
  const int free = qRndrSpanFree();
  const qRndrVertex glass[4] = {{0, 0, 3}, {0, 48, 3}, {64, 48, 3}, {64, 0, 3}};
  const qRndrVertex behind[4] = {{0, 0, 0.5f}, {0, 48, 0.5f}, {64, 48, 0.5f}, {64, 0, 0.5f}};
  qRndrDrawTranslucentFlatPolygon(behind, behind, 4, 128, 0xFFFF);
  EXPECT_EQ(at(25, 25), 0xF800);  // hidden
  EXPECT_NE(at(5, 5), 0);         // blended over the empty background
  qRndrDrawTranslucentFlatPolygon(glass, glass, 4, 255, 0x07E0);
  EXPECT_EQ(at(25, 25), 0x07E0);
  EXPECT_EQ(qRndrSpanFree(), free);  // the row lists are unchanged
  EXPECT_EQ(qRndrSpanRow(25)->x1, 29);
}

TEST_F(Poly, FoggedFanSharesTheFirstPlane) {
  start();
  float black[3] = {0, 0, 0};
  qRndrSetFogColor(black);
  qRndrUseFogColor();
  // A quad as a fan of two triangles; fog 0 on the left, 255 on the right edge.
  const qRndrVertex v[4] = {{0, 0, 1}, {0, 10, 1}, {32, 10, 1}, {32, 0, 1}};
  const float fog[4] = {0, 0, 255, 255};
  const qRndrVertex t0[3] = {v[0], v[1], v[2]}, t1[3] = {v[0], v[2], v[3]};
  const float f0[3] = {fog[0], fog[1], fog[2]}, f1[3] = {fog[0], fog[2], fog[3]};
  qRndrDrawFoggedTriangle(t0, v, f0, 3, 0xFFFF, 0);
  qRndrDrawFoggedTriangle(t1, nullptr, f1, 3, 0xFFFF, 1);  // plane kept from index 0
  for (int y = 0; y < 10; ++y) {
    EXPECT_EQ(at(0, y), 0xFFFF) << y;  // fog below 1/32
    EXPECT_LT(at(31, y) & 0x1F, 2) << y;
    EXPECT_EQ(at(32, y), 0);
  }
  // Fog grows left to right.
  for (int x = 1; x < 32; ++x) EXPECT_LE(at(x, 5) & 0x1F, at(x - 1, 5) & 0x1F) << x;
  EXPECT_NE(qRndrSpanRow(5), nullptr);
}

TEST_F(Poly, NothingIsWrittenOutsideTheTarget) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<qRndrVertex>> shapes = {
      {{-100, -100, 1}, {-100, 200, 1}, {200, 200, 1}, {200, -100, 1}},  // over everything
      {{-1e9f, -1e9f, 1}, {-1e9f, 1e9f, 1}, {1e9f, 1e9f, 1}},            // huge
      {{-5e4f, 24, 1}, {32, 60, 1}, {5e4f, 20, 1}},                      // beyond 16.16
      {{32, -3e9f, 1}, {-10, 24, 1}, {70, 3e9f, 1}},                     // beyond int
      {{-30, 10, 1}, {-30, 20, 1}, {-2, 20, 1}, {-2, 10, 1}},            // left of the target
      {{70, 10, 1}, {70, 20, 1}, {90, 20, 1}, {90, 10, 1}},              // right
      {{10, -30, 1}, {10, -2, 1}, {20, -2, 1}, {20, -30, 1}},            // above
      {{10, 50, 1}, {10, 90, 1}, {20, 90, 1}, {20, 50, 1}},              // below
      {{63.9f, 0, 1}, {63.2f, 48, 1}, {64.8f, 48, 1}},                   // sliver on the right edge
      {{0, 47.4f, 1}, {0, 48.6f, 1}, {64, 48.6f, 1}, {64, 47.4f, 1}},    // sliver on the bottom edge
      {{10, 10, 1}, {10, 10, 1}, {10, 10, 1}},                           // zero area
      {{10, 10, 1}, {30, 30, 1}, {50, 50, 1}},                           // collinear
      {{nan, 10, 1}, {10, nan, 1}, {40, 40, 1}},                         // not numbers
      {{-inf, 0, 1}, {0, inf, 1}, {inf, 0, 1}},                          // infinities
      {{10, 10, 1}},                                                     // one vertex
  };
  for (int green : {6, 5}) {
    start(64, 48, green);
    int depth = 1;
    for (const std::vector<qRndrVertex>& s : shapes) {
      std::vector<qRndrVertex> v = s;
      for (qRndrVertex& p : v) p.w = static_cast<float>(depth);
      ++depth;
      const int n = static_cast<int>(v.size());
      const qRndrVertex plane[3] = {v[0], v[n > 1 ? 1 : 0], v[n > 2 ? 2 : 0]};
      const float fog[3] = {0, 128, 255};
      for (int winding : {0, 1}) {
        qRndrWinding = winding;
        qRndrFillPolygon(v.data(), n, 0x1111);
        qRndrDrawFlatPolygon(v.data(), plane, n, 0x2222);
        qRndrDrawTranslucentFlatPolygon(v.data(), plane, n, 100, 0x3333);
        if (n >= 3) qRndrDrawFoggedTriangle(v.data(), plane, fog, 3, 0x4444, 0);
        qRndrInsertOccluder(v.data(), n);
        qRndrSpanBufferReset();
      }
    }
    EXPECT_EQ(guardsTouched(), 0) << green;
    EXPECT_NE(at(0, 0), 0) << "the covering shapes are drawn";
    qRndrShutdown();
  }
}

TEST_F(Poly, BadCountsAndMissingPiecesDrawNothing) {
  start();
  qRndrVertex many[65];
  for (int i = 0; i < 65; ++i) many[i] = {32 + 20 * std::cos(i * 0.0966f), 24 - 20 * std::sin(i * 0.0966f), 1};
  qRndrFillPolygon(many, 65, 0xFFFF);
  qRndrFillPolygon(many, 0, 0xFFFF);
  qRndrFillPolygon(nullptr, 3, 0xFFFF);
  qRndrDrawFlatPolygon(many, nullptr, 3, 0xFFFF);
  EXPECT_EQ(coverage(*this, {}), std::vector<uint8_t>(static_cast<size_t>(w) * h));
  qRndrFillPolygon(many, 64, 0xFFFF);
  EXPECT_EQ(at(32, 24), 0xFFFF);
  // Without a span buffer the depth-tested rasterisers draw nothing.
  clear();
  qRndrSpanBufferClose();
  qRndrDrawFlatPolygon(many, many, 64, 0xFFFF);
  EXPECT_EQ(at(32, 24), 0);
}

}  // namespace
