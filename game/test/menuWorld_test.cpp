// The sample world viewer as the game shows it (reached from the menu state): its effects and
// animations loaded after the world, the walker's hum heard through the loopback device, and
// the hardware path chosen by the installer's options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tools/animCompile.h"
#include "../../tools/sampleData.h"
#include "../../tools/soundSynth.h"
#include "core/plApp.h"
#include "core/plCore.h"
#include "gameRun.h"
#include "gl/plGl.h"
#include "qClass.h"
#include "qEffect.h"
#include "qSound.h"
#include "sound/plSound.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace fs = std::filesystem;

namespace {

// The sample run tree with what the game reads at start-up (catalogue, rule files, software
// renderer chosen); the test then works in run/bin.
class MenuWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = std::string(KORV3_SOURCE_DIR) + "/data/sample";
    ASSERT_EQ(sampledata::make(source_, "run"), 0);
    gametest::prepareRunTree("run");
    top_ = fs::current_path();
  }
  void TearDown() override { fs::current_path(top_); }

  static int run(plPassHook hook, void* ctx) { return gametest::runSampleWorld(hook, ctx); }

  std::string source_;
  fs::path top_;
};

void quitAt(uint64_t pass, void* ctx) {
  if (pass == *static_cast<uint64_t*>(ctx)) plMsgPostQuit(0);
}

// What the running program had loaded by the pass it was looked at.
struct LoadedSample {
  uint64_t lookAt = 25, quitAt = 40;
  int animationsLoaded = 0, effects = 0;
  uint8_t beaconState = 255;
  // The sample's moving pieces: whether the sliding door's x and the first chunk's height ever
  // changed from one pass to the next, and whether the beacon's lamp was seen in the world.
  float doorX = 0, chunkY = 0;
  bool seenBefore = false, doorMoved = false, chunkMoved = false, lampInWorld = false;
  uint8_t doorState = 255, burstState = 255;
};

void lookAtPieces(LoadedSample* s) {
  gw_node* door = gwListFindNode(GW_LIST_ALL, "door");
  gw_node* chunk = gwListFindNode(GW_LIST_ALL, "chunk_1");
  if (!door || !chunk) {
    s->seenBefore = false;  // no world yet
    return;
  }
  float t[3] = {0, 0, 0};
  qVec3 c{};
  gwObject3DGetTranslate(door, t);
  gwNodeGetWorldPosition(chunk, &c);
  if (s->seenBefore) {
    s->doorMoved = s->doorMoved || t[0] != s->doorX;
    s->chunkMoved = s->chunkMoved || c.y != s->chunkY;
  }
  s->seenBefore = true;
  s->doorX = t[0];
  s->chunkY = c.y;
  if (QEffAnimation* a = qEffAnimFind("beacon_blink"); a && a->lightCount > 1 && a->lights[1].inWorld)
    s->lampInWorld = true;
}

void lookThenQuit(uint64_t pass, void* ctx) {
  auto* s = static_cast<LoadedSample*>(ctx);
  if (pass == s->lookAt) {
    s->animationsLoaded = qEffAnimIsLoaded();
    s->effects = qEffEffectCount();
    if (QEffAnimation* a = qEffAnimFind("beacon_blink")) s->beaconState = a->state;
    if (QEffAnimation* a = qEffAnimFind("door_slide")) s->doorState = a->state;
    if (QEffAnimation* a = qEffAnimFind("rubble_burst")) s->burstState = a->state;
  }
  lookAtPieces(s);
  if (pass == s->quitAt) plMsgPostQuit(0);
}

TEST_F(MenuWorld, LoadsTheSampleEffectsAndAnimationsAfterTheWorld) {
  korv3test::writeFile("run/data/common/qrdr/effects.qrd", korv3test::readFile(source_ + "/effects.qrd"));
  std::string error;
  const std::vector<uint8_t> anims = animcompile::compileText(korv3test::readFile(source_ + "/anims.qrd"), &error);
  ASSERT_FALSE(anims.empty()) << error;
  korv3test::writeFile("run/bin/qbd/anim.qbd", std::string(anims.begin(), anims.end()));
  fs::current_path("run/bin");
  plTimeSetManual(false);  // the pieces move with the frame clock
  LoadedSample seen;
  EXPECT_EQ(run(lookThenQuit, &seen), 0);
  EXPECT_EQ(seen.animationsLoaded, 1);
  EXPECT_EQ(seen.effects, 2);                       // the sparks and the fireball
  EXPECT_EQ(seen.beaconState, ANIM_STATE_RUNNING);  // an automatic animation, started at load
  EXPECT_EQ(seen.doorState, ANIM_STATE_RUNNING);
  EXPECT_EQ(seen.burstState, ANIM_STATE_RUNNING);
  EXPECT_TRUE(seen.lampInWorld);
  EXPECT_TRUE(seen.doorMoved);   // the door slides
  EXPECT_TRUE(seen.chunkMoved);  // the chunk flies
  const std::string err = korv3test::readFile("korv3.err");
  EXPECT_EQ(err.find("orrupt animation"), std::string::npos) << err;
  EXPECT_EQ(err.find("could not"), std::string::npos) << err;
}

struct Watch {
  int humPlaying = 0;
  int humPositioned = 0;
  std::vector<int16_t> mix;
};

void watch(uint64_t pass, void* ctx) {
  auto* w = static_cast<Watch*>(ctx);
  if (pass == 5) plSndCaptureStart();
  if (pass == 60) {
    QSndSound* hum = qSndFind("hum");
    w->humPlaying = hum && hum->firstVoice.buffer && qSndIsPlaying(&hum->firstVoice) == 1;
    w->humPositioned = hum && hum->firstVoice.positioned;  // panned from the camera's listener
    w->mix = plSndCaptureStop();
    plMsgPostQuit(0);
  }
}

TEST_F(MenuWorld, TheWalkersHumPlays) {
  ASSERT_EQ(soundsynth::writeSample("run/data", 1.0), 0);
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sounds.qrd", "run/data/common/qrdr/sounds.qrd",
                fs::copy_options::overwrite_existing);
  fs::current_path("run/bin");
  Watch w;
  EXPECT_EQ(run(watch, &w), 0);
  EXPECT_EQ(w.humPlaying, 1);
  EXPECT_EQ(w.humPositioned, 1);
  int peak = 0;
  for (int16_t s : w.mix) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 100);
}

TEST_F(MenuWorld, InstallOptionsChooseTheHardwarePathThroughGL) {
  korv3test::pinLlvmpipe();
  plTimeSetManual(true);  // the camera stays where it starts: the same picture every run
  fs::current_path("run/bin");
  uint64_t passes = 20;
  ASSERT_EQ(run(quitAt, &passes), 0);
  ASSERT_NE(korv3test::readFile("korv3.out").find("Rendering: software rasteriser"), std::string::npos);
  const plVidFrame software = plVidLastFrame();
  korv3test::writePpm16("software.ppm", software.pixels.data(), software.width, software.height, software.width * 2, 6);
  gametest::setInstallOptions(0x101);  // low byte: a 3-D accelerator
  ASSERT_EQ(run(quitAt, &passes), 0);
  plTimeSetManual(false);
  const std::string out = korv3test::readFile("korv3.out");
  if (out.find("Rendering: hardware") == std::string::npos) {
    const bool gl = plGlOpen(64, 64, plGlPixelFormat{}, nullptr);
    if (gl) plGlClose();
    if (!gl) GTEST_SKIP() << "no OpenGL context could be made; the hardware path is not drawn";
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
}

}  // namespace
