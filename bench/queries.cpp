// KORV3_BENCH_OWN_MAIN
// Intersection queries per second on the frame benchmark's world (16 x 16 cells of 512 units,
// 2000 nodes: one ground tile a cell and boxes scattered over them, one box in eight a
// proximity node with the sight test), and on 4 x 4 and 32 x 32-cell worlds of the same
// density: vertical ground queries, segments, 24-point ground queries and radius queries with
// sight tests. The cost of a query must not depend on the size of the world: the same queries
// (segments over 2 to 4 cells, the same radius, points inside the grid) are timed in the small
// and the large world, in runs clustered as a frame's queries are, and the worst ratio of the
// large world's cost to the small one's is printed (with the ratio for queries scattered over
// the whole world, which also measures the cache). The small and the large world share one scene and are timed in
// alternating rounds, the best round of each counting, so that the load of a shared machine weighs on both alike. One
// core, wall-clock time.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "qClass.h"
#include "qError.h"
#include "qModel.h"
#include "qUtil.h"

namespace {

using Clock = std::chrono::steady_clock;

Model3D* boxModel(float half, Material* m) {
  Model3D* model = gModModelNew();
  qVec3 c[8];
  qMat34 id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qBox b{{-half, -half, -half}, {half, half, half}};
  qMatTransformBox(&id, &b, c);
  static constexpr int faces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6},
                                      {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  for (const auto& f : faces) {
    qVec3 p[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
    gModModelAddPolygon(model, 4, p, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 0, nullptr, nullptr);
  }
  return model;
}

struct Random {
  uint32_t state = 12345;
  float next() {
    state = state * 214013u + 2531011u;
    return static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
  }
};

// A world of n x n cells of 512 units centred on the origin, 2000 / 256 nodes a cell.
struct Scene {
  Scene() {
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
    qMatStackReset();
  }
  ~Scene() {
    gClsTerminate();
    gModShutdown();
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
};

struct World {
  gw_node* world = nullptr;
  float half = 0;
  explicit World(int n) {
    half = 256.0f * static_cast<float>(n);
    world = gwWorldNew();
    gwWorldSetOrigin(world, -half, half);
    gwWorldSetExtents(world, 2 * half, -2 * half);
    gwWorldSetPartition(world, 512, -512);
    Material t{};
    MatlNew(&t);
    Material* flat = gModMatlGet(&t);
    auto place = [&](Model3D* m, float x, float y, float z) {
      gw_node* node = gwObject3DNew();
      gwNodeSetModel(node, m);
      gwObject3DSetTranslate(node, x, y, z);
      gwListFlushUpdates();
      gwNodeAddChild(world, node);
      return node;
    };
    Model3D* tile = gModModelNew();
    qVec3 g[4] = {{-256, 0, -256}, {-256, 0, 256}, {256, 0, 256}, {256, 0, -256}};
    gModModelAddPolygon(tile, 4, g, nullptr, nullptr, 0, nullptr, nullptr, flat, 0, 0, nullptr, nullptr);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        place(tile, -half + 256 + 512.0f * static_cast<float>(i), 0, -half + 256 + 512.0f * static_cast<float>(j));
    Model3D* box = boxModel(15, flat);
    Random r;
    const int boxes = 1744 * n * n / 256;
    for (int i = 0; i < boxes; ++i) {
      const float x = -half + 2 * half * r.next(), z = -half + 2 * half * r.next();
      gw_node* node = place(box, x, 15, z);
      if (i % 8 == 0) {
        gwNodeSetProximity(node, 1);
        node->flags |= GW_NODE_SIGHT_TEST;
      }
    }
    gwListFlushUpdates();
  }
};

// Calls per second of fn over at least the given time.
template <typename Fn>
double rate(Fn fn, double seconds) {
  long calls = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    for (int i = 0; i < 64; ++i) fn();
    calls += 64;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds);
  return static_cast<double>(calls) / elapsed;
}

struct Rates {
  double vertical, segment, points, radius;
  void best(const Rates& o) {
    vertical = std::fmax(vertical, o.vertical);
    segment = std::fmax(segment, o.segment);
    points = std::fmax(points, o.points);
    radius = std::fmax(radius, o.radius);
  }
};

// The four kinds of query in a world; segments cross minCells to maxCells cells. Scattered,
// every query lies anywhere in the world; clustered, each run of 256 queries lies within 512
// units of one place (a frame's queries around a vehicle) and the next run somewhere else.
Rates measure(World& w, float minCells, float maxCells, double seconds, bool clustered) {
  Random r;
  gw_di_result result{};
  gw_di_result results[24];
  long calls = 0;
  float area[2] = {0, 0};
  auto inside = [&](float margin, int axis) {
    float lo = -w.half + margin, hi = w.half - margin;
    if (clustered) {
      if (axis == 0 && calls++ % 256 == 0)
        for (float& a : area) a = -w.half + 2 * w.half * r.next();
      lo = std::fmax(lo, area[axis] - 512), hi = std::fmin(hi, area[axis] + 512);
      if (lo > hi) lo = hi = std::fmin(std::fmax(area[axis], -w.half + margin), w.half - margin);
    }
    return lo + (hi - lo) * r.next();
  };
  Rates out{};
  out.vertical = rate(
      [&] {
        const float x = inside(1, 0), z = inside(1, 1);
        const qVec3 p{x, 100, z};
        gwDIGroundHeight(w.world, &p, &result);
      },
      seconds);
  out.segment = rate(
      [&] {
        const float length = 512 * (minCells + (maxCells - minCells) * r.next());
        const float angle = 6.2831853f * r.next();
        const float dx = length * std::cos(angle), dz = length * std::sin(angle);
        const float x = inside(std::fabs(dx) / 2 + 1, 0), z = inside(std::fabs(dz) / 2 + 1, 1);
        gwDISegment(w.world, &result, x - dx / 2, 40, z - dz / 2, x + dx / 2, 5, z + dz / 2);
      },
      seconds);
  out.points = rate(
      [&] {
        const float x = inside(30, 0), z = inside(30, 1);
        qVec3 pts[24];
        for (int i = 0; i < 24; ++i)
          pts[i] = {x + 20 * std::cos(0.2618f * static_cast<float>(i)), 50,
                    z + 20 * std::sin(0.2618f * static_cast<float>(i))};
        gwDIPoints(w.world, pts, 24, 100, results);
      },
      seconds);
  out.radius = rate(
      [&] {
        // Centres a radius inside the grid: the query covers the same cells in every world.
        const float x = inside(601, 0), z = inside(601, 1);
        const qVec3 c{x, 20, z};
        gwDIRadius(w.world, &c, nullptr, 600, 1, 1, &result);
      },
      seconds);
  return out;
}

}  // namespace

int main() {
  qErrSetEcho(0);
  Rates main{}, small{}, large{}, smallScattered{}, largeScattered{};
  {
    Scene scene;
    World w(16);
    for (int round = 0; round < 4; ++round) main.best(measure(w, 8, 16, 0.25, false));
  }
  {
    Scene scene;
    World s(4), l(32);
    for (int round = 0; round < 5; ++round) {
      small.best(measure(s, 2, 4, 0.15, true));
      large.best(measure(l, 2, 4, 0.15, true));
      smallScattered.best(measure(s, 2, 4, 0.1, false));
      largeScattered.best(measure(l, 2, 4, 0.1, false));
    }
  }
  auto print = [](const char* what, const Rates& r) {
    std::printf("%s: vertical %.0f/s, segment %.0f/s, 24 points %.0f/s, radius %.0f/s\n", what, r.vertical, r.segment,
                r.points, r.radius);
  };
  auto worstOf = [](const Rates& a, const Rates& b) {
    const double ratios[4] = {a.vertical / b.vertical, a.segment / b.segment, a.points / b.points, a.radius / b.radius};
    double worst = 0;
    for (double x : ratios) worst = std::fmax(worst, x);
    return worst;
  };
  print("16 x 16 cells, scattered, segments over 8-16 cells", main);
  print(" 4 x  4 cells, clustered, segments over 2-4 cells", small);
  print("32 x 32 cells, clustered, segments over 2-4 cells", large);
  print(" 4 x  4 cells, scattered, segments over 2-4 cells", smallScattered);
  print("32 x 32 cells, scattered, segments over 2-4 cells", largeScattered);
  // Scattered over a large world, most queries start with the node records out of the cache.
  std::printf("scattered scaling %.2f (the large world's nodes do not stay in the cache)\n",
              worstOf(smallScattered, largeScattered));
  const double worst = worstOf(small, large);
  std::printf("queries: vertical %.0f/s, segment %.0f/s, points %.0f/s, radius %.0f/s, worst scaling %.2f\n",
              main.vertical, main.segment, main.points, main.radius, worst);
  return worst <= 1.5 ? 0 : 1;
}
