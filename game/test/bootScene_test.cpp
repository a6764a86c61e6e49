// The start-up state draws the sample world (tools/sampleData) from its circling camera and
// writes the frame rate to its log when the program ends; without the sample it keeps an empty
// window.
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
#include "core/plRegistry.h"
#include "gl/plGl.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace {

void quitAt(uint64_t pass, void* ctx) {
  if (pass == *static_cast<uint64_t*>(ctx)) plMsgPostQuit(0);
}

// Runs the program for the passes in the current folder; its status.
int runFor(uint64_t passes) {
  plAppSetPassHook(quitAt, &passes);
  int rc;
  {
    korv3test::KeepStreams keep;
    CBootApp app;
    char name[] = "korv3";
    char* argv[] = {name, nullptr};
    rc = plAppMain(1, argv);
  }
  plAppSetPassHook(nullptr, nullptr);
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
  ASSERT_EQ(runFor(40), 0);
  EXPECT_GT(coloursOfLastFrame().size(), 50u);  // ground, buildings, the walker, fog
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
// The installer's option word of the game's key, per machine.
void setInstallOptions(uint32_t value) {
  plRegKey key = plRegCreate(PL_REG_MACHINE, "SOFTWARE\\Westmoor\\Korv3\\1.0");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(plRegSet(key, "InstallOptions", PL_REG_DWORD, &value, 4));
  ASSERT_TRUE(plRegClose(key));
}

TEST(BootScene, InstallOptionsChooseTheHardwarePathThroughGL) {
  korv3test::pinLlvmpipe();
  plTimeSetManual(true);  // the camera stays where it starts: the same picture every run
  ASSERT_EQ(sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", "run"), 0);
  std::filesystem::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg", "run/bin/korv3Msg.msg");
  std::filesystem::current_path("run/bin");
  ASSERT_EQ(runFor(3), 0);
  ASSERT_NE(korv3test::readFile("korv3.out").find("Rendering: software rasteriser"), std::string::npos);
  const plVidFrame software = plVidLastFrame();
  korv3test::writePpm16("software.ppm", software.pixels.data(), software.width, software.height, software.width * 2, 6);
  setInstallOptions(0x101);  // low byte: a 3-D accelerator
  ASSERT_EQ(runFor(3), 0);
  const std::string out = korv3test::readFile("korv3.out");
  if (out.find("could not be opened") != std::string::npos) {
    std::filesystem::current_path("../..");
    GTEST_SKIP() << "no OpenGL context could be made; the hardware path is not drawn";
  }
  EXPECT_NE(out.find("Rendering: hardware, 3-D device"), std::string::npos) << out;
  EXPECT_EQ(plGlErrorCount(), 0);  // every GL error fails the test
  const plVidFrame& hardware = plVidLastFrame();
  ASSERT_EQ(hardware.width, 640);
  const std::string dir = korv3test::testDir() + "/";
  EXPECT_EQ(korv3test::comparePicture16(dir + "boot_world_gl.ppm", hardware.pixels.data(), 640, 480, 640 * 2, 6), "");
  const double agree = korv3test::pictureAgreement("software.ppm", hardware.pixels.data(), 640, 480, 640 * 2, 6, 24);
  EXPECT_GE(agree, 0.90) << "agreement with the software picture";
  RecordProperty("agreement", std::to_string(agree));
  std::filesystem::current_path("../..");
}

TEST(BootScene, WithoutTheSampleTheWindowStaysEmpty) {
  ASSERT_EQ(runFor(10), 0);
  EXPECT_EQ(coloursOfLastFrame().size(), 1u);
  EXPECT_NE(korv3test::readFile("korv3.err").find("could not be read"), std::string::npos);
}

}  // namespace
