// The sample mission kind "c1" copied into a run tree of the test's own (scene script, reader
// files, nets, animations, sounds, messages), the engine modules a mission load uses started
// and the mission's records cleared, all stopped again afterwards: what the tests that load
// the sample mission share.
#pragma once

#include <gtest/gtest.h>
#include "../../tools/terrainSample.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/animCompile.h"
#include "../../tools/deathSample.h"
#include "../../tools/lightSample.h"
#include "../../tools/propSample.h"
#include "../../tools/soundSynth.h"
#include "missionFixture.h"
#include "qClass.h"
#include "qEffect.h"
#include "qImage.h"
#include "qModel.h"
#include "qWeapon.h"
#include "shell/briefing.h"
#include "testSupport.h"
#include "world/gameInterp.h"

namespace missiontest {

class SampleMissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = std::filesystem::current_path();
    const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/";
    std::filesystem::create_directories("run/bin/support");
    // The kind's light points, read first by its scene script (an engine of the tool's own,
    // stopped again before this one starts).
    std::filesystem::create_directories("run/bin/qbd/c1");
    ASSERT_EQ(lightsample::writeScene("c1", "run/bin/qbd/c1/lights.qbd"), 0);
    korv3test::writeFile("run/bin/support/c1lights.gs", lightsample::attachScript("c1"));
    std::filesystem::create_directories("run/data/c1/qrdr");
    std::filesystem::create_directories("run/data/common/qrdr");
    for (const char* f : {"world.qrd", "objectives.qrd", "player.qrd", "vehicle.qrd", "aiv.qrd", "targets.qrd",
                          "valves.qrd", "aiTurrets.qrd"})
      std::filesystem::copy_file(src + "c1/qrdr/" + f, std::string("run/data/c1/qrdr/") + f);
    // The kind's animations, compiled as the run tree has them: its own, the shared pieces'
    // and the chassis' deaths.
    {
      std::string error;
      const std::vector<uint8_t> bytes =
          animcompile::compileText({korv3test::readFile(src + "c1/anims.qrd"),
                                    korv3test::readFile(src + "c1/kitAnims.qrd"), deathsample::text()},
                                   &error);
      ASSERT_TRUE(error.empty()) << error;
      std::filesystem::create_directories("run/bin/qbd/c1");
      std::ofstream out("run/bin/qbd/c1/anim.qbd", std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::create_directories("run/data/c1/qrdr/aipath");
    for (const char* f : {"net_01.qrd", "net_02.qrd", "net_05.qrd", "waynet_1.qrd", "reg_inside_base.qrd"})
      std::filesystem::copy_file(src + "c1/qrdr/aipath/" + f, std::string("run/data/c1/qrdr/aipath/") + f);
    std::filesystem::copy_file(src + "c1/c1.gs", "run/bin/c1.gs");
    std::filesystem::copy_file(src + "c1/support/c1size.gw", "run/bin/support/c1size.gw");
    std::filesystem::copy_file(src + "c1/support/c1kit.gs", "run/bin/support/c1kit.gs");
    korv3test::writeFile("run/bin/support/c1ground.gs", terrainsample::groundScript("world1", "c1_ground", 32.0));
    korv3test::writeFile(
        "run/bin/support/c1sky.gs",
        terrainsample::skyScript("world1", "sky_c1", terrainsample::skyOf(terrainsample::Land::valley), true));
    korv3test::writeFile("run/bin/support/c1base.gs", propsample::baseScript("world1"));
    korv3test::writeFile("run/bin/support/c1tank.gs", propsample::tankScript());
    korv3test::writeFile("run/bin/support/c1mfb.gs", propsample::fieldBaseScript());
    std::filesystem::copy_file(src + "korv3Msg.msg", "run/bin/korv3Msg.msg");
    std::filesystem::copy_file(src + "sounds.qrd", "run/data/common/qrdr/sounds.qrd");
    // The effect table the kind's destroy animations spawn their fireballs from: without it
    // the animation file is refused whole.
    std::filesystem::copy_file(src + "sample/effects.qrd", "run/data/common/qrdr/effects.qrd");
    ASSERT_EQ(soundsynth::writeSample("run/data", 1.0), 0);
    std::filesystem::current_path("run/bin");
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
    ResetNoPilotRecords();  // the campaign's first mission, of kind "c1"
    SetPilotRecord(true, 1);
  }
  void TearDown() override {
    if (HasFailure())
      for (const qErrRecord& r : qErrRecords()) std::fprintf(stderr, "report: %s\n", r.message.c_str());
    Mission().JoinLoader();
    Mission().Unload(true);
    if (Mission().worldKind >= 0) Mission().UnloadWorld();
    missiontest::resetMission();
    ResetNoPilotRecords();
    qWepTerminate();
    qEffTerminate();
    gClsTerminate();
    gModShutdown();
    qImgShutdown();
    BriefingStopVoice();  // as the program does before its sound sets go
    qSndCloseWith(SoundCueFree);
    qSndShutdown();
    plSndClose();
    GameInterpFree();
    qRdrTerm();
    qListPoolTerm();
    qLocTerm();
    std::filesystem::current_path(top_);
  }

  std::filesystem::path top_;
};

}  // namespace missiontest
