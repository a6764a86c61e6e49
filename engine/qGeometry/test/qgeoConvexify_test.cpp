// Convex pieces, the recursive triangulation, the hole triangulation and the winding fix.
#include <cstring>

#include "../qgeoWeilerLocal.h"
#include "geoFixture.h"

namespace {

Poly corner(const Poly& p, int i) { return Poly(p.begin() + i * 3, p.begin() + i * 3 + 3); }

TEST(Triangulate, ConvexPentagonCutsTheLeftmostEarFirst) {
  // Leftmost vertex at index 2.
  const Poly penta = {2, 0, 0, 1.5f, 1.5f, 0, -1, 1, 0, -0.5f, -1, 0, 1, -1.5f, 0};
  TriangulateResult* t = triangulate(5, penta.data(), nullptr, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->count, 3);
  // The ear at vertex 2: (1, 2, 3) in list order; offsets of x, y, z per corner.
  EXPECT_EQ(t->indices[0], 3);
  EXPECT_EQ(t->indices[3], 6);
  EXPECT_EQ(t->indices[6], 9);
  EXPECT_EQ(t->indices[1], 4);
  double area = 0;
  for (int k = 0; k < t->count; ++k) {
    float tri[9];
    for (int j = 0; j < 3; ++j) std::memcpy(&tri[j * 3], &penta[t->indices[k * 9 + j * 3]], 3 * sizeof(float));
    area += std::fabs(polyArea(tri, 3));
  }
  EXPECT_NEAR(area, std::fabs(polyArea(penta)), 1e-5);
  triangulate_free(t);
}

TEST(Triangulate, ConcavePolygonsAreCoveredExactly) {
  const Poly shapes[] = {
      {0, 0, 0, 4, 0, 0, 4, 4, 0, 2, 1, 0, 0, 4, 0},                             // a notch
      {0, 0, 0, 3, 0, 0, 3, 1, 0, 1, 1, 0, 1, 2, 0, 3, 2, 0, 3, 3, 0, 0, 3, 0},  // a C
      {0, 0, 0, 5, 0, 0, 5, 1, 0, 1, 1, 0, 1, 4, 0, 0, 4, 0},                    // an L
  };
  for (const Poly& p : shapes) {
    const int n = static_cast<int>(p.size() / 3);
    TriangulateResult* t = triangulate(n, p.data(), nullptr, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, n - 2);
    double area = 0;
    for (int k = 0; k < t->count; ++k) {
      float tri[9];
      for (int j = 0; j < 3; ++j) std::memcpy(&tri[j * 3], &p[t->indices[k * 9 + j * 3]], 3 * sizeof(float));
      area += std::fabs(polyArea(tri, 3));
    }
    EXPECT_NEAR(area, std::fabs(polyArea(p)), 1e-5);
    triangulate_free(t);
  }
}

TEST(Triangulate, TwoVerticesAreAnError) {
  const Poly two = {0, 0, 0, 1, 0, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(triangulate(2, two.data(), nullptr, 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in TRIANGULATE: only 2 verts received"),
            std::string::npos);
}

TEST(Convexify, PiecesByVertexCount) {
  // A triangle, a convex quadrilateral, quadrilaterals reflex at points 1 and 2, a hexagon,
  // and a 2-point piece that is skipped.
  const Poly pts = {
      0, 0, 0, 1, 0, 0, 0, 1, 0,                              // triangle
      0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0,                     // square
      0, 0, 0, 1, 1, 0, 2, 0, 0, 1, 3, 0,                     // reflex at point 1 (clockwise dart)
      0, 0, 0, 2, 0, 0, 1, 1, 0, 1, 3, 0,                     // reflex at point 2
      0, 0, 0, 2, 0, 0, 3, 1, 0, 2, 2, 0, 0, 2, 0, -1, 1, 0,  // hexagon
      5, 5, 0, 6, 6, 0,                                       // too short
  };
  const WeilerPolyEntry list[] = {{3, 0}, {4, 9}, {4, 21}, {4, 33}, {6, 45}, {2, 63}};
  ConvexResult* r = convexify(6, list, static_cast<int>(pts.size() / 3), pts.data());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->count, 1 + 1 + 2 + 2 + 4);
  EXPECT_EQ(r->list[0].count, 3);
  EXPECT_EQ(r->list[1].count, 4);
  // The dart reflex at point 1 becomes (P0, P1, P3) and (P1, P2, P3).
  auto at = [&](int piece, int k) {
    return Poly(r->points + r->list[piece].start + k * 3, r->points + r->list[piece].start + k * 3 + 3);
  };
  const Poly dart(pts.begin() + 21, pts.begin() + 33);
  EXPECT_EQ(at(2, 0), corner(dart, 0));
  EXPECT_EQ(at(2, 1), corner(dart, 1));
  EXPECT_EQ(at(2, 2), corner(dart, 3));
  EXPECT_EQ(at(3, 0), corner(dart, 1));
  EXPECT_EQ(at(3, 1), corner(dart, 2));
  EXPECT_EQ(at(3, 2), corner(dart, 3));
  // Reflex at point 2: (P0, P1, P2) and (P0, P2, P3).
  const Poly kite(pts.begin() + 33, pts.begin() + 45);
  EXPECT_EQ(at(4, 2), corner(kite, 2));
  EXPECT_EQ(at(5, 1), corner(kite, 2));
  EXPECT_EQ(at(5, 2), corner(kite, 3));
  EXPECT_NEAR(listArea(r->list, r->count, r->points), 0.5 + 4 + 2 + 2 + 6, 1e-5);
  convexify_free(r);
  testing::internal::CaptureStderr();
  EXPECT_EQ(convexify(1, list, 0, pts.data()), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("One or more inputs are null"), std::string::npos);
}

TEST(MakeCcw, FixesTheWinding) {
  Poly cw = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  EXPECT_EQ(qgeo_make_ccw(4, cw.data(), 0), 0);
  EXPECT_EQ(qgeo_make_ccw(4, cw.data(), 1), 1);
  EXPECT_EQ(cw, (Poly{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(qgeo_make_ccw(4, cw.data(), 0), 1);
}

// Triangles of a hole triangulation cover the outline minus the hole: their areas add up and
// no triangle's centre lies in the hole.
void checkHoleCover(const Poly& outline, const Poly& holeIn) {
  Poly hole = holeIn;
  const int n = static_cast<int>(outline.size() / 3), m = static_cast<int>(hole.size() / 3);
  HoleTriangulation* t = qgeo_triangulate_hole(n, outline.data(), m, hole.data());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, n + m);
  double area = 0;
  for (int k = 0; k < t->count; ++k) {
    const float* tri = t->points + k * 9;
    area += std::fabs(polyArea(tri, 3));
    const float centre[3] = {(tri[0] + tri[3] + tri[6]) / 3, (tri[1] + tri[4] + tri[7]) / 3, 0};
    EXPECT_EQ(weiler_point_in_polygon(centre, m, hole.data()), -1) << "triangle " << k;
    EXPECT_FALSE(std::memcmp(tri, outline.data(), 9 * sizeof(float)) == 0) << "the triangle 0, 1, 2";
  }
  EXPECT_NEAR(area, std::fabs(polyArea(outline)) - std::fabs(polyArea(hole)), 1e-4);
  qgeo_triangulate_hole_free(t);
}

TEST(HoleTriangulation, CoversOutlineMinusHoleInBothOrientations) {
  // A sloped quadrilateral z = 1 + 0.1 x + 0.2 y; the hole's heights start wrong.
  Poly quad = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
  for (size_t i = 0; i < quad.size(); i += 3) quad[i + 2] = 1 + 0.1f * quad[i] + 0.2f * quad[i + 1];
  Poly hole;
  for (int i = 0; i < 6; ++i) {
    const float a = 6.2831853f * i / 6;
    hole.insert(hole.end(), {2 + std::cos(a), 2 + std::sin(a), 50.0f});
  }
  Poly reversed = hole;
  qgeo_reverse_points(6, reversed.data());
  checkHoleCover(quad, hole);
  checkHoleCover(quad, reversed);
  // A bridge from a corner straight through a hole vertex: the square's diagonal passes the
  // hole's corners (1, 1) and (3, 3).
  const Poly diamond = {1, 1, 0, 2, 1.5f, 0, 3, 3, 0, 1.5f, 2, 0};
  Poly back = diamond;
  qgeo_reverse_points(4, back.data());
  checkHoleCover(rect(0, 0, 4, 4), diamond);
  checkHoleCover(rect(0, 0, 4, 4), back);
  // The hole points are put on the polygon's plane.
  Poly h = hole;
  HoleTriangulation* t = qgeo_triangulate_hole(4, quad.data(), 6, h.data());
  ASSERT_NE(t, nullptr);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(h[k * 3 + 2], 1 + 0.1f * h[k * 3] + 0.2f * h[k * 3 + 1], 1e-3);
  qgeo_triangulate_hole_free(t);
}

TEST(HoleTriangulation, VerticalPlaneAndManyTrianglesAreHandled) {
  qErrSetEcho(0);
  // A wall: its plane contains the height axis.
  const Poly wall = {0, 0, 0, 4, 0, 0, 4, 0, 4, 0, 0, 4};
  Poly hole = {1, 0, 1, 2, 0, 1, 2, 0, 2};
  EXPECT_EQ(qgeo_triangulate_hole(4, wall.data(), 3, hole.data()), nullptr);
  EXPECT_GT(qErrCount("vertical"), 0);
  // A 516-gon round a 512-gon: 1028 triangles, more than a fixed store of 1024 would hold.
  Poly outer, inner;
  for (int i = 0; i < 516; ++i) {
    const double a = 6.283185307179586 * i / 516;
    outer.insert(outer.end(), {static_cast<float>(100 * std::cos(a)), static_cast<float>(100 * std::sin(a)), 0});
  }
  for (int i = 0; i < 512; ++i) {
    const double a = 6.283185307179586 * i / 512;
    inner.insert(inner.end(), {static_cast<float>(90 * std::cos(a)), static_cast<float>(90 * std::sin(a)), 0});
  }
  HoleTriangulation* t = qgeo_triangulate_hole(516, outer.data(), 512, inner.data());
  ASSERT_NE(t, nullptr);
  EXPECT_GT(t->count, 1024);
  qgeo_triangulate_hole_free(t);
}

}  // namespace
