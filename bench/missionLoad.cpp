// KORV3_BENCH_OWN_MAIN
// The sample mission on the run tree: the load from StartLoader until WaitForLoad answers
// true (the main thread polling), the same again after an unload that keeps the world, and
// the mission update with 200 more conditions in the secondary set and 100 valve timers
// pending. Best of several rounds, wall-clock time on one core for the update.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/soundCue.h"
#include "common/worldState.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "world/gameInterp.h"
#include "world/mission.h"
#include "world/valves.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double load() {
  CMission& m = Mission();
  m.LoadWaynets();
  const auto t = Clock::now();
  m.StartLoader();
  while (!m.WaitForLoad()) {
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndUpdate(0);
  }
  return msSince(t);
}

// A timer that stays pending: it never finishes.
class Pending : public CValveListener {
 public:
  bool Poll(float) override { return false; }
};

}  // namespace

int main() {
  namespace fs = std::filesystem;
  fs::current_path(fs::path(KORV3_RUN_DIR) / "bin");
  qErrSetEcho(0);
  qLocInit("korv3Msg.msg");
  qListPoolInit(256);
  qRdrInit("..\\data\\common\\qrdr");
  gClsInit();
  gModInit();
  qEffInit();
  qImgInit(nullptr, 0);
  qWepInit();
  qTimerInit();
  qSndInit(nullptr);
  qSndOpen(nullptr, "sounds.qrd", SoundCueRead, 0);
  ResetNoPilotRecords();  // the campaign's first mission, of kind "c1"
  SetPilotRecord(true, 1);
  CMission& m = Mission();

  const double first = load();
  if (!m.loaded) {
    std::fprintf(stderr, "missionLoad: the sample mission did not load (is the run tree built?)\n");
    return 1;
  }
  double reload = 1e9;
  for (int i = 0; i < 5; ++i) {
    m.Unload(false);
    reload = std::min(reload, load());
  }
  m.Launch();
  // 200 more conditions (valves that never reach their value) and 100 pending timers.
  std::string text = "b ( secondary ( ";
  for (int i = 0; i < 200; ++i) text += "valve_change ( valve ( v" + std::to_string(i) + " ) value 7 ) ";
  text += ") )";
  if (FILE* f = std::fopen("bench_objectives.qrd", "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ObjectivesLoad("bench_objectives.qrd", "b", &m.objectives);
  std::remove("bench_objectives.qrd");
  for (int i = 0; i < 100; ++i) ValveAddTimer(new Pending);
  double update = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t = Clock::now();
    for (int i = 0; i < 2000; ++i) m.Update(1.0f / 60.0f);
    update = std::min(update, msSince(t) * 1000.0 / 2000.0);
  }
  m.Unload(true);
  qSndCloseWith(SoundCueFree);
  qSndShutdown();
  qWepTerminate();
  qEffTerminate();
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  GameInterpFree();
  std::printf("missionLoad: load %.1f ms, reload %.1f ms, update %.2f us per frame\n", first, reload, update);
  return 0;
}
