// Building a model of 900 vertices polygon by polygon. Every vertex given is welded by a
// linear search over the vertices stored so far, so the cost grows with the square of the
// model's size. The counter per_vertex is the time per vertex given to the builder.
//   grid:      a 30 x 30 grid of quadrilaterals sharing their corners (3364 vertices given)
//   triangles: 300 separate triangles (900 vertices given, none shared)
//   textured:  the grid with a texture, so every quadrilateral is also fitted and snapped
#include <benchmark/benchmark.h>

#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qVideo.h"

namespace {

struct Polygon {
  std::vector<qVec3> points;
  std::vector<qVec2> tex;
};

std::vector<Polygon> grid() {
  std::vector<Polygon> polys;
  for (int z = 0; z < 29; ++z)
    for (int x = 0; x < 29; ++x) {
      float fx = static_cast<float>(x), fz = static_cast<float>(z);
      polys.push_back(
          {{{fx, 0, fz}, {fx + 1, 0, fz}, {fx + 1, 0, fz + 1}, {fx, 0, fz + 1}},
           {{fx / 8, fz / 8}, {(fx + 1) / 8, fz / 8}, {(fx + 1) / 8, (fz + 1) / 8}, {fx / 8, (fz + 1) / 8}}});
    }
  return polys;
}

std::vector<Polygon> triangles() {
  std::vector<Polygon> polys;
  for (int i = 0; i < 300; ++i) {
    float x = static_cast<float>(i % 20) * 3, z = static_cast<float>(i / 20) * 3;
    polys.push_back({{{x, 0, z}, {x + 1, 0, z}, {x, 1, z}}, {{0, 0}, {1, 0}, {0, 1}}});
  }
  return polys;
}

void build(benchmark::State& state, const std::vector<Polygon>& polys, bool textured) {
  qErrSetEcho(0);
  gModInit();
  gModCreateModelArray();
  Material t{};
  MatlNew(&t);
  if (textured) {
    t.texture = TextureAdd("ground");
    t.flags |= QMATL_TEXTURED;
  }
  Material* m = gModMatlGet(&t);
  size_t given = 0;
  for (const Polygon& p : polys) given += p.points.size();
  std::vector<qVec3> scratch;
  int vertices = 0;
  for (auto _ : state) {
    Model3D* model = gModModelNew();
    for (const Polygon& p : polys) {
      scratch = p.points;
      gModModelAddPolygon(model, static_cast<int>(scratch.size()), scratch.data(), nullptr, p.tex.data(), 0, nullptr,
                          nullptr, m, 0, 0, nullptr, nullptr);
    }
    vertices = model->vertexCount;
    gModModelFree(model);
  }
  if (vertices != 900) state.SkipWithError("the model does not hold 900 vertices");
  state.counters["per_vertex"] = benchmark::Counter(static_cast<double>(given) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  gModShutdown();
}

void BM_BuildGrid900(benchmark::State& state) { build(state, grid(), false); }
void BM_BuildTriangles900(benchmark::State& state) { build(state, triangles(), false); }
void BM_BuildTexturedGrid900(benchmark::State& state) { build(state, grid(), true); }

BENCHMARK(BM_BuildGrid900)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildTriangles900)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildTexturedGrid900)->Unit(benchmark::kMicrosecond);

}  // namespace
