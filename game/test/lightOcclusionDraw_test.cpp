// The light occlusion fade seen in a drawn frame: a mech whose level is below the sun's
// intensity is drawn darker, and everything drawn after it is lit by the sun as it is.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../../engine/qClass/test/sampleScene.h"
#include "common/worldState.h"
#include "entity/lightFadeState.h"
#include "qError.h"
#include "qRender.h"
#include "qUtil.h"
#include "softwareFrame.h"
#include "world/entities.h"
#include "world/lightOcclusion.h"

namespace {

using samplescene::kHeight;
using samplescene::kWidth;

// A square 16-bit texture filled by a function of x and y. The image points at the texel vector
// and the entry at the image inside the same object, so a Tex must not be copied or moved; the
// fixture keeps each on the heap and hands the scene pointers to the entries.
struct Tex {
  std::vector<uint16_t> texels;
  Image image{};
  TextureEntry entry{};
  Tex(int size, const std::function<uint16_t(int, int)>& texel) {
    qImgSetSize(&image, size, size);
    texels.resize(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) texels[static_cast<size_t>(y) * size + x] = texel(x, y);
    image.flags = QIMG_TWO_BYTES;
    image.pixels = texels.data();
    qRndrSetupTexture(&image);
    entry.image = &image;
    entry.state = 1;
    std::strcpy(entry.name, "scene");
  }
};

// Red and blue have 5 bits and green 6, so the two are doubled to weigh the same: white gives 62 +
// 63 + 62 = 187.
int brightness(uint16_t p) { return ((p >> 11) & 31) * 2 + ((p >> 5) & 63) + (p & 31) * 2; }

class LightFadeDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qMatStackReset();
    qVidFrameNumber = 0;
    qTimerFrameTime = 0;
    qImgInit(nullptr, 0);
    ASSERT_EQ(korv3test::startSoftwareFrame(frame_, kWidth, kHeight), 0);
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
    grass_ = std::make_unique<Tex>(64, samplescene::grass);
    brick_ = std::make_unique<Tex>(32, samplescene::brick);
    signA_ = std::make_unique<Tex>(16, samplescene::signA);
    signB_ = std::make_unique<Tex>(16, samplescene::signB);
    scene_ = samplescene::build({&grass_->entry, &brick_->entry, &signA_->entry, &signB_->entry});
    SetMissionWorld(scene_.world);
  }
  void TearDown() override {
    // The fade and the record go first, while the entity and node they refer to still exist; the
    // entities go before the world.
    LightOcclusionDisable();
    record_.reset();
    qEntDestroyAll();
    SetMissionWorld(nullptr);
    gClsTerminate();
    gModShutdown();
    qRndrShutdown();
    qImgShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
  // Every picture starts from the same background colour, so two pictures differ only where the
  // drawing did. The result is a copy, which later renders leave alone.
  std::vector<uint16_t> render() {
    for (auto& p : frame_) p = samplescene::rgb565(60, 90, 160);
    EXPECT_EQ(gwCameraRender(scene_.camera, 0, 1), 0);
    return frame_;
  }

  // The pixels the software renderer draws into.
  std::vector<uint16_t> frame_;
  std::unique_ptr<Tex> grass_, brick_, signA_, signB_;
  samplescene::Scene scene_{};
  std::unique_ptr<LightFadeRecord> record_;
};

TEST_F(LightFadeDraw, AMechAtHalfLevelIsDarkerAndTheRestUnchanged) {
  // The cube stands in for the mech.
  auto* mech = new CWorldEntity(scene_.cube, 1);
  record_ = std::make_unique<LightFadeRecord>(mech);
  ASSERT_TRUE(LightOcclusionEnable(true));
  gw_light* sun = gLightFade.light;
  ASSERT_NE(sun, nullptr);
  record_->Reset();  // (the enable resets mechs' records; the cube is a plain entity)
  ASSERT_FLOAT_EQ(record_->state.current, 0.8f);

  // Level and sun are both 0.8 here, so this is the cube at full light; the next picture, with the
  // cube hidden, shows which pixels belong to it.
  const std::vector<uint16_t> lit = render();
  gwNodeSetActive(scene_.cube, 0);
  const std::vector<uint16_t> without = render();
  gwNodeSetActive(scene_.cube, 1);

  record_->state.current = 0.5f;
  // No record update runs in this test, so the level is set by hand and the hooks that apply it
  // have to be switched on by hand too.
  gwNodeEnablePreRenderHook(scene_.cube, 1);
  gwNodeEnablePostRenderHook(scene_.cube, 1);
  const std::vector<uint16_t> shaded = render();
  EXPECT_EQ(sun->diffuse, 0.8f) << "the sun's own intensity is back after the draw";

  int cubePixels = 0, darker = 0;
  for (size_t i = 0; i < lit.size(); ++i) {
    const bool cube = lit[i] != without[i];
    if (!cube) {
      ASSERT_EQ(shaded[i], lit[i]) << "pixel " << i << " not of the mech changed";
      continue;
    }
    ++cubePixels;
    // Equality is allowed because a dark texel can round to the same 16-bit colour at both levels;
    // the count below asks for more than half to be really darker.
    EXPECT_LE(brightness(shaded[i]), brightness(lit[i])) << "pixel " << i;
    darker += brightness(shaded[i]) < brightness(lit[i]);
  }
  // Without a minimum the loop would prove nothing if the cube were out of view.
  EXPECT_GT(cubePixels, 500);
  EXPECT_GT(darker, cubePixels / 2);
}

}  // namespace
