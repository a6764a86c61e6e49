// The per-frame input poll: a frame with no events, a frame with a burst of key events and
// callbacks through the command map, and a command-state query.
#include <benchmark/benchmark.h>

#include "core/plCore.h"
#include "qInput.h"

namespace {

struct InputRun {
  InputRun() {
    plCoreInit();
    window = plWindowCreate("Bench", "bench", plRect{0, 0, 640, 480}, nullptr, nullptr);
    qInInit(window, nullptr);
    qInCmdMapInit(168, nullptr);
    for (int cmd = 1; cmd < 168; ++cmd) qInCmdSetKeyA(cmd < 0xDD ? cmd : 0, cmd);
    for (int cmd = 1; cmd < 168; ++cmd) qInCmdSetCallback(cmd, [](int c) { benchmark::DoNotOptimize(c); });
  }
  ~InputRun() {
    qInCmdMapTerm();
    qInTerm();
    plWindowDestroy(window);
    plCoreShutdown();
  }
  plWindow window = nullptr;
};

void BM_PollIdleFrame(benchmark::State& state) {
  InputRun run;
  for (auto _ : state) qInPoll(1);
}
BENCHMARK(BM_PollIdleFrame);

// Events per frame: every key goes down and up again, with Ctrl held over half of them.
void BM_PollKeyBurst(benchmark::State& state) {
  InputRun run;
  int keys = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    plInScriptKey(0x1D, true);
    for (int k = 0; k < keys; ++k) {
      if (k == keys / 2) plInScriptKey(0x1D, false);
      plInScriptKey(0x10 + k % 40, true);
      plInScriptKey(0x10 + k % 40, false);
    }
    state.ResumeTiming();
    qInPoll(1);
  }
  state.SetItemsProcessed(state.iterations() * (keys * 2 + 2));
}
BENCHMARK(BM_PollKeyBurst)->Arg(4)->Arg(63);

void BM_CommandState(benchmark::State& state) {
  InputRun run;
  int cmd = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qInCmdState(cmd));
    cmd = cmd % 167 + 1;
  }
}
BENCHMARK(BM_CommandState);

}  // namespace
