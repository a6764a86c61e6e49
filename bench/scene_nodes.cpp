// The scene graph's per-frame passes: folding 1000 moved nodes into boxes and matrices, and
// running 2000 action callbacks. The moved nodes hang under 1000, 100 or 1 parents (argument:
// children per parent); 1000 parents under one root is the hard shape, where each changed
// child asks the same root for an update. The flush is also measured inside a callback walk,
// where no purge may unlink the entries it has finished with. The counter per_node is the time
// per moved node (or per callback). Deleting n nodes one by one, newest or oldest first, gives
// the time per deleted node.
#include <benchmark/benchmark.h>

#include <vector>

#include "qClass.h"
#include "qMath.h"

namespace {

struct Scene {
  std::vector<gw_node*> moving;
  // parents x children Object3d nodes under one root; every child carries a light (a box).
  Scene(int parents, int children) {
    gClsInit();
    gClsStartScene();
    qMatStackReset();
    gw_node* root = gwObject3DNew();
    for (int p = 0; p < parents; ++p) {
      gw_node* parent = gwObject3DNew();
      gwObject3DSetTranslate(parent, static_cast<float>(p), 0, 0);
      gwNodeAddChild(root, parent);
      for (int c = 0; c < children; ++c) {
        gw_node* n = gwObject3DNew();
        gwNodeAddChild(parent, n);
        gwNodeAddChild(n, gwLightNew());
        moving.push_back(n);
      }
    }
    gwListFlushUpdates();
  }
  ~Scene() { gClsTerminate(); }

  void move(float t) {
    for (size_t i = 0; i < moving.size(); ++i) gwObject3DSetTranslate(moving[i], t, static_cast<float>(i % 7), 0);
  }
};

// range(0): children per parent (1000 / range(0) parents).
void BM_FlushMovedNodes(benchmark::State& state) {
  const int children = static_cast<int>(state.range(0));
  Scene scene(1000 / children, children);
  float t = 0;
  for (auto _ : state) {
    scene.move(t += 0.5f);
    gwListFlushUpdates();
  }
  state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlushMovedNodes)->Arg(1)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same flush run from inside an action callback, so no purge can unlink the entries the
// flush has finished with.
Scene* gScene = nullptr;
float gTime = 0;
int moveAndFlush(gw_node*) {
  gScene->move(gTime += 0.5f);
  gwListFlushUpdates();
  return 0;
}

void BM_FlushMovedNodesInsideAWalk(benchmark::State& state) {
  const int children = static_cast<int>(state.range(0));
  Scene scene(1000 / children, children);
  gScene = &scene;
  gw_node* driver = gwObject3DNew();
  gwNodeSetActionCallback(driver, moveAndFlush);
  gwListFlushUpdates();
  for (auto _ : state) gwListRunCallbacks(gwListHead(GW_LIST_ACTION0 + 1));
  state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlushMovedNodesInsideAWalk)->Arg(1)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

int gCalls = 0;
int countCall(gw_node*) { return ++gCalls, 0; }

void BM_ActionCallbacks(benchmark::State& state) {
  gClsInit();
  gClsStartScene();
  for (int i = 0; i < 2000; ++i) gwNodeSetActionCallback(gwObject3DNew(), countCall);
  gwListFlushUpdates();
  for (auto _ : state) gwListRunActionCallbacks();
  benchmark::DoNotOptimize(gCalls);
  state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2000,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  gClsTerminate();
}
BENCHMARK(BM_ActionCallbacks)->Unit(benchmark::kMicrosecond);

// range(0): nodes; range(1): 1 deletes the newest first, 0 the oldest first.
void BM_DeleteNodesOneByOne(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool newestFirst = state.range(1) != 0;
  gClsInit();
  gClsStartScene();
  std::vector<gw_node*> nodes(static_cast<size_t>(count));
  for (auto _ : state) {
    state.PauseTiming();
    for (gw_node*& n : nodes) n = gwObject3DNew();
    gwListFlushUpdates();
    state.ResumeTiming();
    for (int i = 0; i < count; ++i) gwNodeFree(nodes[static_cast<size_t>(newestFirst ? count - 1 - i : i)]);
  }
  state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  gClsTerminate();
}
BENCHMARK(BM_DeleteNodesOneByOne)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({8000, 1})
    ->Args({8000, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
