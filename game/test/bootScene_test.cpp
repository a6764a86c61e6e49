// The start-up state draws the sample world (tools/sampleData) from its circling camera and
// writes the frame rate to its log when the program ends; without the sample the program says
// why and ends with a failing status.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "../../tools/animCompile.h"
#include "../../tools/sampleData.h"
#include "boot.h"
#include "core/plApp.h"
#include "core/plCore.h"
#include "qEffect.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace {

void quitAt(uint64_t pass, void* ctx) {
  if (pass == *static_cast<uint64_t*>(ctx)) plMsgPostQuit(0);
}

// The same on a manual clock that moves a thirtieth of a second each pass: the frames drawn
// are the same on every run.
void steadyQuitAt(uint64_t pass, void* ctx) {
  plTimeAdvanceMicros(33333);
  quitAt(pass, ctx);
}

// Runs the program for the passes in the current folder; its status.
int runFor(uint64_t passes, bool steady = false) {
  plAppSetPassHook(steady ? steadyQuitAt : quitAt, &passes);
  plTimeSetManual(steady);
  int rc;
  {
    korv3test::KeepStreams keep;
    CBootApp app;
    char name[] = "korv3";
    char* argv[] = {name, nullptr};
    rc = plAppMain(1, argv);
  }
  plAppSetPassHook(nullptr, nullptr);
  plTimeSetManual(false);
  return rc;
}

std::set<uint16_t> coloursOfLastFrame() {
  const plVidFrame& f = plVidLastFrame();
  return std::set<uint16_t>(f.pixels.begin(), f.pixels.end());
}

TEST(BootScene, DrawsTheSampleWorldAndLogsItsFrameRate) {
  ASSERT_EQ(sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", "run"), 0);
  std::filesystem::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg", "run/bin/korv3Msg.msg");
  std::filesystem::current_path("run/bin");
  ASSERT_EQ(runFor(40, true), 0);
  EXPECT_GT(coloursOfLastFrame().size(), 50u);  // ground, buildings, the walker, fog
  // The picture itself: the world as the circling camera sees it after 40 passes.
  const plVidFrame& f = plVidLastFrame();
  const int greenBits = f.format.greenMask == 0x07E0 ? 6 : 5;
  EXPECT_EQ(korv3test::comparePicture16(korv3test::testDir() + "/boot_world.ppm", f.pixels.data(), f.width, f.height,
                                        f.width * 2, greenBits),
            "");
  EXPECT_NE(korv3test::readFile("korv3.out").find("frames per second (software rasteriser, one core)"),
            std::string::npos);
  std::filesystem::current_path("../..");
}

// What the running program had loaded by the pass it was looked at.
struct LoadedSample {
  uint64_t lookAt = 20, quitAt = 30;
  int animationsLoaded = 0, effects = 0;
  uint8_t beaconState = 255;
};

void lookThenQuit(uint64_t pass, void* ctx) {
  auto* s = static_cast<LoadedSample*>(ctx);
  if (pass == s->lookAt) {
    s->animationsLoaded = qEffAnimIsLoaded();
    s->effects = qEffEffectCount();
    if (QEffAnimation* a = qEffAnimFind("beacon_blink")) s->beaconState = a->state;
  }
  if (pass == s->quitAt) plMsgPostQuit(0);
}

TEST(BootScene, LoadsTheSampleEffectsAndAnimationsAfterTheWorld) {
  const std::string source = std::string(KORV3_SOURCE_DIR) + "/data/sample";
  ASSERT_EQ(sampledata::make(source, "run"), 0);
  std::filesystem::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg", "run/bin/korv3Msg.msg");
  korv3test::writeFile("run/data/common/qrdr/effects.qrd", korv3test::readFile(source + "/effects.qrd"));
  std::string error;
  const std::vector<uint8_t> anims = animcompile::compileText(korv3test::readFile(source + "/anims.qrd"), &error);
  ASSERT_FALSE(anims.empty()) << error;
  korv3test::writeFile("run/bin/qbd/anim.qbd", std::string(anims.begin(), anims.end()));
  std::filesystem::current_path("run/bin");
  LoadedSample seen;
  plAppSetPassHook(lookThenQuit, &seen);
  int rc;
  {
    korv3test::KeepStreams keep;
    CBootApp app;
    char name[] = "korv3";
    char* argv[] = {name, nullptr};
    rc = plAppMain(1, argv);
  }
  plAppSetPassHook(nullptr, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(seen.animationsLoaded, 1);
  EXPECT_EQ(seen.effects, 1);
  EXPECT_EQ(seen.beaconState, ANIM_STATE_RUNNING);  // an automatic animation, started at load
  const std::string err = korv3test::readFile("korv3.err");
  EXPECT_EQ(err.find("orrupt animation"), std::string::npos) << err;
  EXPECT_EQ(err.find("could not"), std::string::npos) << err;
  std::filesystem::current_path("../..");
}

TEST(BootScene, WithoutTheSampleTheProgramSaysWhyAndEndsWithAFailingStatus) {
  EXPECT_NE(runFor(10), 0);
  const std::string err = korv3test::readFile("korv3.err");
  EXPECT_NE(err.find("could not be read"), std::string::npos) << err;
  EXPECT_NE(err.find("Scene file qbd\\world1.qbd not found"), std::string::npos) << err;
  EXPECT_NE(err.find("the program ends"), std::string::npos) << err;
}

}  // namespace
