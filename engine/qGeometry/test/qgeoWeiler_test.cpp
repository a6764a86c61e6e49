// The polygon clipper: the classified outcomes, the keyhole, far coordinates, heights on the
// subject's plane, the area balance over random convex pairs, touching corners and bad input.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "../qgeoWeilerLocal.h"
#include "geoFixture.h"
#include "qRandom.h"

namespace {

struct ClipCase {
  const char* name;
  Poly region, subject;
  int code;
  int inside, outside;  // piece counts
  double insideArea, outsideArea;
};

TEST(Weiler, ClassifiedOutcomes) {
  const Poly unit = rect(0, 0, 1, 1);
  const ClipCase cases[] = {
      {"shifted by half", shifted(unit, 0.5f, 0.5f), unit, WEILER_CLIP_CROSS, 1, 1, 0.25, 0.75},
      {"touching along an edge", shifted(unit, 1, 0), unit, WEILER_CLIP_NONE, 0, 0, 0, 0},
      {"far apart", shifted(unit, 5, 5), unit, WEILER_CLIP_NONE, 0, 0, 0, 0},
      {"equal within 0.001", rect(0.0005f, 0.0008f, 0.9995f, 0.9999f), unit, WEILER_CLIP_IN_REGION, 1, 0, 1, 0},
      {"subject inside", rect(-1, -1, 2, 2), unit, WEILER_CLIP_IN_REGION, 1, 0, 1, 0},
      {"region inside", rect(0.25f, 0.25f, 0.5f, 0.5f), unit, WEILER_CLIP_IN_SUBJ, 1, 1, 0.0625, 0.9375},
      {"band across", rect(-1, 0.25f, 2, 0.75f), unit, WEILER_CLIP_CROSS, 1, 2, 0.5, 0.5},
  };
  for (const ClipCase& k : cases) {
    SCOPED_TRACE(k.name);
    ClipRun run(k.region, k.subject, WEILER_MODE_INSIDE | WEILER_MODE_OUTSIDE);
    EXPECT_EQ(run.code, k.code);
    EXPECT_EQ(run.r.insideCount, k.inside);
    EXPECT_EQ(run.r.outsideCount, k.outside);
    EXPECT_NEAR(run.inside(), k.insideArea, 1e-5);
    EXPECT_NEAR(run.outside(), k.outsideArea, 1e-5);
  }
}

TEST(Weiler, HalfShiftedSquaresGiveAQuarterAndAnL) {
  ClipRun run(shifted(rect(0, 0, 1, 1), 0.5f, 0.5f), rect(0, 0, 1, 1), 3);
  ASSERT_EQ(run.code, WEILER_CLIP_CROSS);
  ASSERT_EQ(run.r.insideCount, 1);
  ASSERT_EQ(run.r.outsideCount, 1);
  EXPECT_EQ(run.r.inside[0].count, 4);
  EXPECT_EQ(run.r.outside[0].count, 6);
  const Poly quarter = run.piece(run.r.inside, 0);
  for (const float* p = quarter.data(); p < quarter.data() + quarter.size(); p += 3) {
    EXPECT_GE(p[0], 0.5f - 1e-6f);
    EXPECT_GE(p[1], 0.5f - 1e-6f);
  }
  EXPECT_EQ(run.r.regionOutsideCount, 0);  // not asked for
}

TEST(Weiler, IdenticalSubjectIsOutputAsGiven) {
  const Poly unit = rect(0, 0, 1, 1, 3.0f);
  const Poly nearly = rect(0.0008f, 0, 1, 0.9995f, 7.0f);
  ClipRun run(nearly, unit, 3);
  ASSERT_EQ(run.code, WEILER_CLIP_IN_REGION);
  ASSERT_EQ(run.r.insideCount, 1);
  EXPECT_EQ(run.piece(run.r.inside, 0), unit);
}

// A square of side 2 around (cx, cy) as the subject, a small diamond of m points inside.
void keyholeCase(float cx, float cy) {
  const Poly subject = rect(cx - 1, cy - 1, cx + 1, cy + 1);
  Poly region;
  const int m = 5;
  for (int i = 0; i < m; ++i) {
    const float a = 6.2831853f * i / m;
    region.insert(region.end(), {cx + 0.3f * std::cos(a), cy + 0.3f * std::sin(a), 0});
  }
  ClipRun run(region, subject, 7);
  ASSERT_EQ(run.code, WEILER_CLIP_IN_SUBJ);
  ASSERT_EQ(run.r.insideCount, 1);
  ASSERT_EQ(run.r.outsideCount, 1);
  EXPECT_EQ(run.r.inside[0].count, m);
  EXPECT_EQ(run.r.outside[0].count, 4 + m + 2);
  const double hole = std::fabs(polyArea(region));
  EXPECT_NEAR(run.inside(), hole, 1e-4);
  // The keyhole's signed area is the subject's less the hole (the bridge adds nothing).
  EXPECT_NEAR(polyArea(run.r.points + run.r.outside[0].start, run.r.outside[0].count), 4.0 - hole, 1e-3);
  // The first keyhole point is the subject's rightmost, then its points once round.
  EXPECT_FLOAT_EQ(run.r.points[0], cx + 1);
}

TEST(Weiler, KeyholeNearTheOriginAndFarAway) {
  keyholeCase(0, 0);
  keyholeCase(100000.0f, 100000.0f);
}

TEST(Weiler, FarAwayFigureGivesTheSameAreas) {
  for (float base : {0.0f, 100000.0f}) {
    SCOPED_TRACE(base);
    ClipRun run(shifted(rect(0, 0, 1, 1), base + 0.5f, base + 0.5f), shifted(rect(0, 0, 1, 1), base, base), 7);
    ASSERT_EQ(run.code, WEILER_CLIP_CROSS);
    EXPECT_NEAR(run.inside(), 0.25, 2e-3);
    EXPECT_NEAR(run.outside(), 0.75, 2e-3);
    EXPECT_NEAR(run.regionOutside(), 0.75, 2e-3);
  }
}

TEST(Weiler, SlopedSubjectOutputLiesOnItsPlane) {
  // z = 2 + 0.5 x - 0.25 y; the region's heights are nonsense and must not survive.
  Poly subject = rect(0, 0, 2, 2);
  for (size_t i = 0; i < subject.size(); i += 3) subject[i + 2] = 2 + 0.5f * subject[i] - 0.25f * subject[i + 1];
  const Poly region = rect(1, 1, 3, 3, 99.0f);
  ClipRun run(region, subject, 7);
  ASSERT_EQ(run.code, WEILER_CLIP_CROSS);
  ASSERT_GT(run.r.pointCount, 0);
  for (int i = 0; i < run.r.pointCount; ++i) {
    const float* p = run.r.points + i * 3;
    EXPECT_NEAR(p[2], 2 + 0.5f * p[0] - 0.25f * p[1], 1e-4);
  }
}

TEST(Weiler, PlaneWordExchangesCoordinates) {
  // The same squares in the x-z plane, y as the height.
  auto xz = [](const Poly& p) {
    Poly q;
    for (size_t i = 0; i < p.size(); i += 3) q.insert(q.end(), {p[i], 5.0f, p[i + 1]});
    return q;
  };
  const Poly region = xz(shifted(rect(0, 0, 1, 1), 0.5f, 0.5f)), subject = xz(rect(0, 0, 1, 1));
  WeilerClipper* c = weiler_init(region.data(), 4, 2);
  ASSERT_NE(c, nullptr);
  WeilerResult r{};
  EXPECT_EQ(weiler_clip(c, 3, subject.data(), 4, &r), WEILER_CLIP_CROSS);
  EXPECT_NEAR(listArea(r.inside, r.insideCount, r.points), 0.25, 1e-5);
  for (int i = 0; i < r.pointCount; ++i) EXPECT_FLOAT_EQ(r.points[i * 3 + 2], 5.0f);  // heights stay
  weiler_free_result(&r);
  weiler_free(c);
}

// A random convex polygon: points on a circle at sorted random angles.
Poly randomConvex(float cx, float cy, float radius, int n) {
  std::vector<float> angles;
  for (int i = 0; i < n; ++i) angles.push_back(6.2831853f * static_cast<float>(qRand()) / float(QRAND_MAX));
  std::sort(angles.begin(), angles.end());
  Poly p;
  for (float a : angles) p.insert(p.end(), {cx + radius * std::cos(a), cy + radius * std::sin(a), 0});
  return p;
}

double perimeter(const float* p, int n) {
  double l = 0;
  for (int i = 0; i < n; ++i) l += std::hypot(p[((i + 1) % n) * 3] - p[i * 3], p[((i + 1) % n) * 3 + 1] - p[i * 3 + 1]);
  return l;
}
double listPerimeter(const ClipRun& run, const WeilerPolyEntry* list, int count) {
  double l = 0;
  for (int i = 0; i < count; ++i) l += perimeter(run.r.points + list[i].start, list[i].count);
  return l;
}

void checkPieces(const ClipRun& run, const WeilerPolyEntry* list, int count, double z0, double gx, double gy,
                 bool simple) {
  for (int i = 0; i < count; ++i) {
    const Poly p = run.piece(list, i);
    if (simple) {
      EXPECT_TRUE(weiler_is_simple(static_cast<int>(p.size() / 3), p.data())) << "piece " << i;
    }
    for (size_t k = 0; k < p.size(); k += 3) EXPECT_NEAR(p[k + 2], z0 + gx * p[k] + gy * p[k + 1], 2e-2);
  }
}

TEST(Weiler, RandomConvexPairsBalanceTheirAreas) {
  qSRand(2024);
  int crossings = 0;
  for (float base : {0.0f, 100000.0f}) {
    for (int trial = 0; trial < 300; ++trial) {
      SCOPED_TRACE(testing::Message() << "base " << base << " trial " << trial);
      Poly region = randomConvex(base + 5.0f * qRand() / float(QRAND_MAX), base + 5.0f * qRand() / float(QRAND_MAX),
                                 1.0f + 4.0f * qRand() / float(QRAND_MAX), 3 + qRand() % 10);
      Poly subject = randomConvex(base + 5.0f * qRand() / float(QRAND_MAX), base + 5.0f * qRand() / float(QRAND_MAX),
                                  1.0f + 4.0f * qRand() / float(QRAND_MAX), 3 + qRand() % 10);
      // A sloped subject: heights on z = 1 + 0.01 (x - base) + 0.02 (y - base).
      for (size_t i = 0; i < subject.size(); i += 3)
        subject[i + 2] = 1 + 0.01f * (subject[i] - base) + 0.02f * (subject[i + 1] - base);
      ClipRun run(region, subject, 7);
      // The clipper drops region points within 0.01 of their successor: the area it clips.
      WeilerClipper* c = weiler_init(region.data(), static_cast<int>(region.size() / 3), 0);
      const float* kept = nullptr;
      const int m = qgeo_clip_region_points(c, &kept);
      const double sa = std::fabs(polyArea(subject)), ra = std::fabs(polyArea(kept, m));
      weiler_free(c);
      ASSERT_NE(run.code, WEILER_CLIP_ERROR);
      if (run.code != WEILER_CLIP_CROSS) continue;
      ++crossings;
      if (base == 0) {
        EXPECT_NEAR((run.inside() + run.outside()) / sa, 1.0, 1e-4);
        EXPECT_NEAR((run.inside() + run.regionOutside()) / ra, 1.0, 1e-4);
      } else {
        // Floats at 100000 are 1/128 apart: every output point may move by half of that.
        const double edges = listPerimeter(run, run.r.inside, run.r.insideCount) +
                             listPerimeter(run, run.r.outside, run.r.outsideCount) +
                             listPerimeter(run, run.r.regionOutside, run.r.regionOutsideCount);
        EXPECT_NEAR(run.inside() + run.outside(), sa, edges * 0.006);
        EXPECT_NEAR(run.inside() + run.regionOutside(), ra, edges * 0.006);
      }
      const double z0 = 1 - 0.01 * base - 0.02 * base;
      checkPieces(run, run.r.inside, run.r.insideCount, z0, 0.01, 0.02, base == 0);
      checkPieces(run, run.r.outside, run.r.outsideCount, z0, 0.01, 0.02, base == 0);
    }
  }
  EXPECT_GT(crossings, 200);
}

// Subjects that meet the region's corners and edges: at a region corner the subject may arrive
// from outside and leave outside (touching from outside, or wrapping round the corner), pass
// through it, or touch from inside; vertices may lie on edges. No clip fails, and the pieces
// add up to both polygons.
TEST(Weiler, CornersAndEdgesTouched) {
  const Poly region = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
  const struct {
    const char* name;
    Poly subject;
    int code;
    double inside, outside, regionOutside;
  } cases[] = {
      {"arrives at a corner from outside, leaves outside",
       {1, -1, 0, 0, 0, 0, -1, 0.5f, 0, -2, -2, 0},
       WEILER_CLIP_NONE,
       0,
       0,
       0},
      {"wraps round the corner it arrives at", {0, 0, 0, -1, 3, 0, 3, 3, 0, 3, -1, 0}, WEILER_CLIP_CROSS, 4, 8, 0},
      {"wraps round the corner and cuts an edge",
       {1, -1, 0, 0, 0, 0, -1, 1, 0, 3, 3, 0, 3, -1, 0},
       WEILER_CLIP_CROSS,
       3.75,
       6.25,
       0.25},
      {"wedge at a corner",
       {2, 0, 0, 3, -1, 0, 3, 3, 0, 1, 3, 0, 1, 1.5f, 0, 2.5f, 1, 0},
       WEILER_CLIP_CROSS,
       2 / 3.0,
       4.875 - 2 / 3.0,
       4 - 2 / 3.0},
      {"corner on corner, overlapping", {1, 1, 0, 3, 1, 0, 3, 3, 0, 1, 3, 0}, WEILER_CLIP_CROSS, 1, 3, 3},
      {"apex into a corner, inside", {2, 2, 0, 1, 1.5f, 0, 1.5f, 1, 0}, WEILER_CLIP_IN_REGION, 0.375, 0, 0},
      {"vertex on an edge from outside", {1, 2, 0, 2, 3, 0, 0, 3, 0}, WEILER_CLIP_NONE, 0, 0, 0},
      {"vertex on an edge, crossing",
       {1, 2, 0, 1.5f, 1, 0, 3, 3, 0, -1, 3, 0},
       WEILER_CLIP_CROSS,
       7 / 12.0,
       3.25 - 7 / 12.0,
       4 - 7 / 12.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ClipRun run(region, k.subject, 7);
    EXPECT_EQ(run.code, k.code);
    EXPECT_NEAR(run.inside(), k.inside, 1e-5);
    EXPECT_NEAR(run.outside(), k.outside, 1e-5);
    EXPECT_NEAR(run.regionOutside(), k.regionOutside, 1e-5);
  }
}

// Edges that overlap along a line (the same way or opposite ways, in part or whole) are split
// at each other's ends; the pieces add up to both polygons.
TEST(Weiler, OverlappingEdges) {
  qErrSetEcho(0);
  const Poly region = {9, 6, 0, 7, 8, 0, 2, 2, 0, 6, 0, 0, 9, 2, 0};
  const Poly subjects[] = {
      {9, 6, 0, 3, 2, 0, 9, 4, 0},                     // inside, sharing part of x = 9
      {9, 4, 0, 12, 4, 0, 12, 8, 0, 9, 8, 0},          // outside, sharing part of x = 9
      shifted(rect(0, 0, 3, 2), 6, 2),                 // across x = 9
      {2, 2, 0, 6, 0, 0, 4, -3, 0},                    // outside, sharing a whole edge
      {8, 3, 0, 3, 5, 0, 1, 4, 0, 0, 3, 0, 8, -1, 0},  // crossing, no shared edge
      {6, 0, 0, 9, 2, 0, 9, 6, 0, 7, 8, 0, 2, 2, 0},   // the region itself
      {6, 5, 0, 6, 6, 0, -1, 6, 0, -1, 3, 0, 0, 1, 0, 1, 0, 0, 4, 0, 0, 6, 1, 0},
  };
  for (const Poly& s : subjects) {
    SCOPED_TRACE(testing::PrintToString(s));
    ClipRun run(region, s, 7);
    EXPECT_NE(run.code, WEILER_CLIP_ERROR);
    if (run.code == WEILER_CLIP_CROSS) {
      EXPECT_NEAR(run.inside() + run.outside(), std::fabs(polyArea(s)), 1e-4);
      EXPECT_NEAR(run.inside() + run.regionOutside(), std::fabs(polyArea(region)), 1e-4);
    }
  }
}

// The corners of every piece of a list, sorted: points where the outline goes straight on
// are left out (the clipper may keep the points it divided an edge at), a spike is kept.
std::vector<std::pair<float, float>> corners(const ClipRun& run, const WeilerPolyEntry* list, int count) {
  std::vector<std::pair<float, float>> out;
  for (int i = 0; i < count; ++i) {
    const Poly p = run.piece(list, i);
    const int n = static_cast<int>(p.size() / 3);
    for (int k = 0; k < n; ++k) {
      const float* a = &p[((k + n - 1) % n) * 3];
      const float* v = &p[k * 3];
      const float* b = &p[((k + 1) % n) * 3];
      const double cross =
          (double(v[0]) - a[0]) * (double(b[1]) - v[1]) - (double(v[1]) - a[1]) * (double(b[0]) - v[0]);
      const double dot = (double(v[0]) - a[0]) * (double(b[0]) - v[0]) + (double(v[1]) - a[1]) * (double(b[1]) - v[1]);
      if (cross == 0 && dot > 0) continue;
      out.emplace_back(v[0], v[1]);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::pair<float, float>> cornersOf(const std::vector<Poly>& pieces) {
  std::vector<std::pair<float, float>> out;
  for (const Poly& p : pieces)
    for (size_t k = 0; k < p.size(); k += 3) out.emplace_back(p[k], p[k + 1]);
  std::sort(out.begin(), out.end());
  return out;
}

// Polygons that share a whole edge, part of one, all of their outline or a single vertex, and
// holes whose edges lie on the subject's, as a crater's outline snapped onto the ground's edges
// makes them: every clip succeeds, and the pieces have the areas and the corners of the figure.
TEST(Weiler, SharedEdgesGiveExactPieces) {
  const Poly square = rect(0, 0, 2, 2), big = rect(0, 0, 4, 4);
  const Poly lower = {0, 0, 0, 2, 0, 0, 0, 2, 0}, upper = {2, 0, 0, 2, 2, 0, 0, 2, 0};
  const Poly wedge = {0, 0, 0, 4, 0, 0, 0, 4, 0};
  const Poly ell = {0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0};
  using Pieces = std::vector<Poly>;
  const struct {
    const char* name;
    Poly region, subject;
    int code;
    double inside, outside, regionOutside;
    Pieces insidePieces, outsidePieces, regionPieces;
  } cases[] = {
      {"a whole edge shared, side by side", lower, upper, WEILER_CLIP_NONE, 0, 0, 0, {}, {}, {}},
      {"part of an edge shared, the subject across the region's side",
       square,
       rect(1, 0, 3, 1),
       WEILER_CLIP_CROSS,
       1,
       1,
       3,
       {rect(1, 0, 2, 1)},
       {rect(2, 0, 3, 1)},
       {{0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0, 0, 2, 0}}},
      {"part of an edge shared, the subject inside",
       square,
       rect(0.5f, 0, 1.5f, 1),
       WEILER_CLIP_CROSS,
       1,
       0,
       3,
       {rect(0.5f, 0, 1.5f, 1)},
       {},
       {{0, 0, 0, 0.5f, 0, 0, 0.5f, 1, 0, 1.5f, 1, 0, 1.5f, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}}},
      {"part of an edge shared the opposite way, the subject outside",
       wedge,
       {3, 1, 0, 4, 2, 0, 2, 4, 0, 1, 3, 0},
       WEILER_CLIP_NONE,
       0,
       0,
       0,
       {},
       {},
       {}},
      {"the same polygon with a point more on an edge",
       square,
       {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0},
       WEILER_CLIP_CROSS,
       4,
       0,
       0,
       {square},
       {},
       {}},
      {"the same polygon from another corner",
       square,
       {2, 2, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0},
       WEILER_CLIP_IN_REGION,
       4,
       0,
       0,
       {square},
       {},
       {}},
      {"touching at a vertex only, in a reflex corner",
       ell,
       {1, 1, 0, 2, 1.5f, 0, 1.5f, 2, 0},
       WEILER_CLIP_NONE,
       0,
       0,
       0,
       {},
       {},
       {}},
      {"the region filling a reflex corner of the subject between two shared edges",
       rect(1, 1, 2, 4),
       {0, 0, 0, 3, 1, 0, 1, 1, 0, 1, 4, 0, 0, 1, 0},
       WEILER_CLIP_NONE,
       0,
       0,
       0,
       {},
       {},
       {}},
      {"a hole on the subject's edge",
       rect(1, 0, 3, 2),
       big,
       WEILER_CLIP_CROSS,
       4,
       12,
       0,
       {rect(1, 0, 3, 2)},
       {{0, 0, 0, 1, 0, 0, 1, 2, 0, 3, 2, 0, 3, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}},
       {}},
      {"a hole in the subject's corner",
       square,
       big,
       WEILER_CLIP_CROSS,
       4,
       12,
       0,
       {square},
       {{2, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 0, 2, 0, 2, 2, 0}},
       {}},
      {"a hole from one edge of the subject to the other",
       rect(1, 0, 3, 4),
       big,
       WEILER_CLIP_CROSS,
       8,
       8,
       0,
       {rect(1, 0, 3, 4)},
       {rect(0, 0, 1, 4), rect(3, 0, 4, 4)},
       {}},
      {"a hole with edges on two of the subject's",
       {1, 0, 0, 3, 0, 0, 3, 1, 0, 1, 3, 0},
       wedge,
       WEILER_CLIP_CROSS,
       4,
       4,
       0,
       {{1, 0, 0, 3, 0, 0, 3, 1, 0, 1, 3, 0}},
       {{0, 0, 0, 1, 0, 0, 1, 3, 0, 0, 4, 0}, {3, 0, 0, 4, 0, 0, 3, 1, 0}},
       {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ClipRun run(k.region, k.subject, 7);
    EXPECT_EQ(run.code, k.code);
    EXPECT_NEAR(run.inside(), k.inside, 1e-5);
    EXPECT_NEAR(run.outside(), k.outside, 1e-5);
    EXPECT_NEAR(run.regionOutside(), k.regionOutside, 1e-5);
    EXPECT_EQ(corners(run, run.r.inside, run.r.insideCount), cornersOf(k.insidePieces));
    EXPECT_EQ(corners(run, run.r.outside, run.r.outsideCount), cornersOf(k.outsidePieces));
    EXPECT_EQ(corners(run, run.r.regionOutside, run.r.regionOutsideCount), cornersOf(k.regionPieces));
    EXPECT_EQ(run.r.insideCount, static_cast<int>(k.insidePieces.size()));
    EXPECT_EQ(run.r.outsideCount, static_cast<int>(k.outsidePieces.size()));
    EXPECT_EQ(run.r.regionOutsideCount, static_cast<int>(k.regionPieces.size()));
  }
}

Poly regularPolygon(int n, float cx, float cy, float radius, float phase) {
  Poly p;
  for (int i = 0; i < n; ++i) {
    const double a = phase + 6.283185307179586 * i / n;
    p.insert(p.end(),
             {cx + radius * static_cast<float>(std::cos(a)), cy + radius * static_cast<float>(std::sin(a)), 0});
  }
  return p;
}

// Large polygons: a 48-point subject against a 60-point region (more side values than fixed
// tables of 1280 would hold), and two 150-gons turned against each other, whose 300 crossings
// and the nodes they add grow every store of the clipper many times over.
TEST(Weiler, LargePolygonsAndManyCrossings) {
  const struct {
    Poly region, subject;
    int minPieces;
  } cases[] = {
      {regularPolygon(60, 0.5f, 0.2f, 5, 0.1f), regularPolygon(48, 0, 0, 5, 0), 2},
      {regularPolygon(150, 0, 0, 10, 0.5 * 6.283185307179586 / 150), regularPolygon(150, 0, 0, 10, 0), 150},
  };
  for (const auto& k : cases) {
    ClipRun run(k.region, k.subject, 7);
    ASSERT_EQ(run.code, WEILER_CLIP_CROSS);
    EXPECT_GE(run.r.outsideCount + run.r.regionOutsideCount, k.minPieces);
    EXPECT_NEAR(run.inside() + run.outside(), std::fabs(polyArea(k.subject)), 1e-4 * std::fabs(polyArea(k.subject)));
    EXPECT_NEAR(run.inside() + run.regionOutside(), std::fabs(polyArea(k.region)),
                1e-4 * std::fabs(polyArea(k.region)));
  }
}

TEST(Weiler, BadInputIsRefused) {
  qErrSetEcho(0);
  const Poly unit = rect(0, 0, 1, 1);
  const float nan = std::nanf("");
  const float inf = INFINITY;
  EXPECT_EQ(weiler_init(nullptr, 4, 0), nullptr);
  EXPECT_EQ(weiler_init(unit.data(), 0, 0), nullptr);
  EXPECT_EQ(weiler_init(unit.data(), 2, 0), nullptr);
  const Poly tiny = {0, 0, 0, 0.001f, 0, 0, 0.002f, 0.001f, 0};
  const Poly badRegions[] = {
      {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0},           // a bow tie
      {0, 0, 0, nan, 0, 0, 1, 1, 0},                  // NaN
      {0, 0, 0, inf, 0, 0, 1, 1, 0},                  // infinite
      {0, 0, 0, 1e30f, 0, 0, 1, 1, 0},                // huge
      {0, 0, 0, 1, 0, 0, 2, 0, 0},                    // no area
      tiny,                                           // all within 0.01: fewer than 3 left
      {0, 0, 0, 2, 0, 0, 2, 2, 0, 1, 0, 0, 0, 2, 0},  // touches itself
  };
  for (const Poly& p : badRegions) {
    WeilerClipper* c = weiler_init(p.data(), static_cast<int>(p.size() / 3), 0);
    EXPECT_EQ(c, nullptr);
    weiler_free(c);
  }
  WeilerClipper* c = weiler_init(unit.data(), 4, 0);
  ASSERT_NE(c, nullptr);
  WeilerResult r{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(weiler_clip(c, 7, nullptr, 4, &r), WEILER_CLIP_ERROR);
  EXPECT_EQ(weiler_clip(c, 7, unit.data(), 4, nullptr), WEILER_CLIP_ERROR);
  EXPECT_EQ(weiler_clip(nullptr, 7, unit.data(), 4, &r), WEILER_CLIP_ERROR);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Bad parameter(s) passed to Weiler Clip."), std::string::npos);
  for (const Poly& p : badRegions) {
    if (p == tiny) continue;
    EXPECT_EQ(weiler_clip(c, 7, p.data(), static_cast<int>(p.size() / 3), &r), WEILER_CLIP_ERROR);
    EXPECT_EQ(r.pointCount, 0);
    EXPECT_EQ(r.points, nullptr);
  }
  // Points within 0.01 of each other are merged in a region only: as a subject the tiny
  // triangle is a polygon, in the square's corner along its edge.
  EXPECT_EQ(weiler_clip(c, 7, tiny.data(), 3, &r), WEILER_CLIP_IN_REGION);
  EXPECT_EQ(r.insideCount, 1);
  EXPECT_EQ(r.pointCount, 3);
  weiler_free_result(&r);
  // Repeated points of a subject make no edge: the square with its corners doubled clips.
  const Poly doubled = {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0};
  EXPECT_EQ(weiler_clip(c, 7, doubled.data(), 6, &r), WEILER_CLIP_IN_REGION);
  weiler_free_result(&r);
  weiler_free(c);
}

TEST(Weiler, PointInPolygon) {
  const Poly unit = rect(0, 0, 1, 1);
  const struct {
    float x, y;
    int where;
  } cases[] = {{0.5f, 0.5f, 1}, {2, 0.5f, -1}, {0, 0, 0}, {0.5f, 0, 0}, {1, 0.3f, 0}, {-0.1f, 0.5f, -1}};
  for (const auto& k : cases) {
    const float p[3] = {k.x, k.y, 0};
    EXPECT_EQ(weiler_point_in_polygon(p, 4, unit.data()), k.where) << k.x << "," << k.y;
  }
}

// A simple polygon with corners on a 5 x 5 grid: a rectangle, or 3 to 8 random grid points.
Poly gridPolygon() {
  auto at = [] { return static_cast<float>(qRand() % 5); };
  const bool rectangle = qRand() % 2 == 0;
  for (;;) {
    Poly p;
    if (rectangle) {
      const float x0 = at(), y0 = at(), x1 = at(), y1 = at();
      if (x0 == x1 || y0 == y1) continue;
      p = rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    } else {
      const int n = 3 + qRand() % 6;
      for (int i = 0; i < n; ++i) p.insert(p.end(), {at(), at(), 0});
    }
    if (weiler_is_simple(static_cast<int>(p.size() / 3), p.data())) return p;
  }
}

// Polygons on a small grid share edges, parts of edges and vertices in every combination (the
// same way and opposite ways, around convex and reflex corners): no clip is refused, the
// pieces add up to both polygons, and no piece is a run along shared edges with no area.
TEST(Weiler, GridPolygonsSharingEdgesAreAllClipped) {
  qErrSetEcho(0);
  qSRand(99);
  int crossings = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const Poly region = gridPolygon(), subject = gridPolygon();
    ClipRun run(region, subject, 7);
    SCOPED_TRACE(testing::Message() << "region " << testing::PrintToString(region) << " subject "
                                    << testing::PrintToString(subject));
    ASSERT_NE(run.code, WEILER_CLIP_ERROR);
    for (const auto& [list, count] : {std::pair{run.r.inside, run.r.insideCount},
                                      {run.r.outside, run.r.outsideCount},
                                      {run.r.regionOutside, run.r.regionOutsideCount}})
      for (int i = 0; i < count; ++i) ASSERT_GT(std::fabs(polyArea(run.r.points + list[i].start, list[i].count)), 1e-6);
    if (run.code != WEILER_CLIP_CROSS) continue;
    ++crossings;
    ASSERT_NEAR(run.inside() + run.outside(), std::fabs(polyArea(subject)), 1e-4);
    ASSERT_NEAR(run.inside() + run.regionOutside(), std::fabs(polyArea(region)), 1e-4);
  }
  EXPECT_GT(crossings, 5000);
}

// A grid figure turned about the grid's origin and scaled, then moved off the origin: float
// rounding leaves its shared edges, parts of edges and vertices on edges coincident only within
// a few float steps.
Poly turned(Poly p, float angle, float scale) {
  for (size_t i = 0; i < p.size(); i += 3) {
    const float x = p[i] * scale, y = p[i + 1] * scale;
    p[i] = 7.3f + x * std::cos(angle) - y * std::sin(angle);
    p[i + 1] = -2.1f + x * std::sin(angle) + y * std::cos(angle);
  }
  return p;
}

// Grid figures that share edges, turned and scaled as a player's crater outline may lie on the
// ground: each was refused while its edges were coincident only within float rounding. The
// pieces are the grid's, scaled.
TEST(Weiler, TurnedFiguresSharingEdgesGiveTheGridsPieces) {
  qErrSetEcho(0);
  const Poly tri = {0, 3, 0, 4, 3, 0, 0, 1, 0};
  const struct {
    const char* name;
    Poly region, subject;
    float angle, scale;
    int inside, outside, regionOutside;          // piece counts
    double insideArea, outsideArea, regionArea;  // in grid units
  } cases[] = {
      {"three edges shared in part", rect(1, 1, 3, 4), rect(1, 0, 3, 4), 0.3f, 0.37f, 1, 1, 0, 6, 2, 0},
      {"a corner square across an edge", rect(0, 0, 4, 2), rect(0, 1, 2, 3), 0.3f, 0.37f, 1, 1, 1, 2, 2, 6},
      {"the region in a corner of the subject", rect(2, 0, 3, 2), rect(2, 0, 4, 3), 0.3f, 0.37f, 1, 1, 0, 2, 4, 0},
      {"a slanted edge across a shared side", rect(0, 1, 1, 2), tri, 3.7f, 4.37f, 1, 1, 1, 0.75, 3.25, 0.25},
      {"far from the origin", rect(1, 1, 3, 4), rect(1, 0, 3, 4), 2.1f, 250.0f, 1, 1, 0, 6, 2, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const Poly region = turned(k.region, k.angle, k.scale), subject = turned(k.subject, k.angle, k.scale);
    ClipRun run(region, subject, 7);
    ASSERT_EQ(run.code, WEILER_CLIP_CROSS);
    EXPECT_EQ(run.r.insideCount, k.inside);
    EXPECT_EQ(run.r.outsideCount, k.outside);
    EXPECT_EQ(run.r.regionOutsideCount, k.regionOutside);
    const double unit = static_cast<double>(k.scale) * k.scale, tol = 1e-4 * unit;
    EXPECT_NEAR(run.inside(), k.insideArea * unit, tol);
    EXPECT_NEAR(run.outside(), k.outsideArea * unit, tol);
    EXPECT_NEAR(run.regionOutside(), k.regionArea * unit, tol);
    for (int i = 0; i < run.r.insideCount; ++i) {
      const Poly p = run.piece(run.r.inside, i);
      EXPECT_TRUE(weiler_is_simple(static_cast<int>(p.size() / 3), p.data()));
    }
  }
}

// The grid polygons turned through several angles and scaled: no clip is refused, no piece is
// a run along shared edges, the pieces add up to both polygons, and a pair that the grid cuts
// and the turned figure cuts gives the grid's areas, scaled.
TEST(Weiler, TurnedAndScaledGridPolygonsAreAllClipped) {
  qErrSetEcho(0);
  const struct {
    float angle, scale;
  } rows[] = {{0, 0.37f},    {0.3f, 0.37f}, {0.3f, 1},     {0.7f, 1.37f}, {1, 3.1f},
              {1.4f, 4.37f}, {2.1f, 13},    {3.7f, 4.37f}, {5.5f, 250},   {2.1f, 1}};
  int cuts = 0;
  for (const auto& row : rows) {
    qSRand(11);
    const double unit = static_cast<double>(row.scale) * row.scale;
    int refused = 0;
    for (int trial = 0; trial < 600; ++trial) {
      const Poly gridRegion = gridPolygon(), gridSubject = gridPolygon();
      const Poly region = turned(gridRegion, row.angle, row.scale), subject = turned(gridSubject, row.angle, row.scale);
      if (!weiler_is_simple(static_cast<int>(region.size() / 3), region.data()) ||
          !weiler_is_simple(static_cast<int>(subject.size() / 3), subject.data()))
        continue;
      SCOPED_TRACE(testing::Message() << "angle " << row.angle << " scale " << row.scale << " region "
                                      << testing::PrintToString(gridRegion) << " subject "
                                      << testing::PrintToString(gridSubject));
      ClipRun run(region, subject, 7);
      if (run.code == WEILER_CLIP_ERROR) {
        ++refused;
        continue;
      }
      for (const auto& [list, count] : {std::pair{run.r.inside, run.r.insideCount},
                                        {run.r.outside, run.r.outsideCount},
                                        {run.r.regionOutside, run.r.regionOutsideCount}})
        for (int i = 0; i < count; ++i)
          ASSERT_GT(std::fabs(polyArea(run.r.points + list[i].start, list[i].count)), 1e-4 * unit);
      if (run.code != WEILER_CLIP_CROSS) continue;
      ASSERT_NEAR(run.inside() + run.outside(), std::fabs(polyArea(subject)), 2e-4 * unit);
      ASSERT_NEAR(run.inside() + run.regionOutside(), std::fabs(polyArea(region)), 2e-4 * unit);
      ClipRun grid(gridRegion, gridSubject, 7);
      if (grid.code != WEILER_CLIP_CROSS) continue;
      ++cuts;
      ASSERT_NEAR(run.inside(), grid.inside() * unit, 1e-4 * unit);
      ASSERT_NEAR(run.outside(), grid.outside() * unit, 1e-4 * unit);
      ASSERT_NEAR(run.regionOutside(), grid.regionOutside() * unit, 1e-4 * unit);
    }
    EXPECT_EQ(refused, 0) << "angle " << row.angle << " scale " << row.scale;
  }
  EXPECT_GT(cuts, 2000);
}

}  // namespace
