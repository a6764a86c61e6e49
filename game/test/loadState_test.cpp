// The least Load state on the sample mission: the loader runs while frames pass, the mission
// is launched and the Core state follows and runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../../tools/soundSynth.h"
#include "aiControllers.h"
#include "aiOrderNets.h"
#include "aiRegion.h"
#include "core/plCore.h"
#include "coreState.h"
#include "entities.h"
#include "gameInterp.h"
#include "loadStateLeast.h"
#include "mech.h"
#include "missionFixture.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qImage.h"
#include "qModel.h"
#include "qPathNet.h"
#include "qWeapon.h"
#include "states.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

class LoadState : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = fs::current_path();
    const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/";
    fs::create_directories("run/bin/support");
    fs::create_directories("run/data/c1/qrdr");
    fs::create_directories("run/data/common/qrdr");
    for (const char* f : {"world.qrd", "objectives.qrd", "player.qrd", "vehicle.qrd", "aiv.qrd"})
      fs::copy_file(src + "c1/qrdr/" + f, std::string("run/data/c1/qrdr/") + f);
    fs::create_directories("run/data/c1/qrdr/aipath");
    for (const char* f : {"net_01.qrd", "reg_inside_base.qrd"})
      fs::copy_file(src + "c1/qrdr/aipath/" + f, std::string("run/data/c1/qrdr/aipath/") + f);
    fs::copy_file(src + "c1/c1.gs", "run/bin/c1.gs");
    fs::copy_file(src + "c1/support/c1size.gw", "run/bin/support/c1size.gw");
    fs::copy_file(src + "korv3Msg.msg", "run/bin/korv3Msg.msg");
    fs::copy_file(src + "sounds.qrd", "run/data/common/qrdr/sounds.qrd");
    ASSERT_EQ(soundsynth::writeSample("run/data", 1.0), 0);
    fs::current_path("run/bin");
    qLocInit("korv3Msg.msg");
    qListPoolInit(64);
    qRdrInit("..\\data\\common\\qrdr");
    qErrSetEcho(0);
    qErrClearRecords();
    gClsInit();
    gModInit();
    qEffInit();
    qImgInit(nullptr, 0);
    qWepInit();
    qTimerInit();
    ASSERT_EQ(qSndInit(nullptr), 1);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", SoundCueRead, 0), 1);
    missiontest::resetMission();
    ResetStandInRecords();
    PilotRecord().missionKind = "c1";
    PilotRecord().kindIndex = 0;
    PilotRecord().missionNumber = 1;
    SetPilotRecord(true, 1);
  }
  void TearDown() override {
    if (HasFailure())
      for (const qErrRecord& r : qErrRecords()) std::fprintf(stderr, "report: %s\n", r.message.c_str());
    Mission().JoinLoader();
    Mission().Unload(true);
    if (Mission().worldKind >= 0) Mission().UnloadWorld();
    missiontest::resetMission();
    ResetStandInRecords();
    qWepTerminate();
    qEffTerminate();
    gClsTerminate();
    gModShutdown();
    qImgShutdown();
    qSndCloseWith(SoundCueFree);
    qSndShutdown();
    plSndClose();
    GameInterpFree();
    qRdrTerm();
    qListPoolTerm();
    qLocTerm();
    fs::current_path(top_);
  }

  // Frames until the state switches (or a minute has passed: the loader runs in real time).
  static int run(CLoadState* s) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s->next < 0 && std::chrono::steady_clock::now() < end) {
      s->Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return s->next;
  }
  fs::path top_;
};

TEST_F(LoadState, TheSampleMissionLoadsLaunchesAndGoesToCore) {
  CLoadState load;
  EXPECT_EQ(load.Enter(), 1);
  EXPECT_EQ(run(&load), GS_CORE);
  EXPECT_TRUE(Mission().loaded);
  EXPECT_NE(GetPlayerMech(), nullptr);
  load.Exit();
}

TEST_F(LoadState, TheLaunchedMissionRunsInTheCoreState) {
  CLoadState load;
  load.Enter();
  ASSERT_EQ(run(&load), GS_CORE);
  load.Exit();
  CCoreState core;
  EXPECT_EQ(core.Enter(), 1);
  ASSERT_NE(core.Renderer(), nullptr);
  EXPECT_EQ(core.active, 1);
  qTimerFrameTime = 0.05f;
  for (int i = 0; i < 100; ++i) core.Frame();
  EXPECT_GT(MissionElapsedTime(), 0.0f) << "the mission's clock ran in the Core frames";
  testing::internal::CaptureStdout();
  core.Exit();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Core State: 100 frames, mission time 5.00 s\n");
}

}  // namespace
