// The whole cockpit HUD of a mech drawn with the sample HUD pictures: gauges, radar with a
// contact and mines, compass, reticle, side and target displays, weapon list and equipment,
// against reference pictures: in software at 640 x 480 with the built-in places and at 800 x 600
// with the sample layout's V800x600 section, and through the OpenGL device (headless), its
// translucent backdrops drawn by the device under the 2-D instruments.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "../../tools/hudSample.h"
#include "gl/plGl.h"
#include "hud/hud.h"
#include "mech.h"
#include "options.h"
#include "qClass.h"
#include "qModel.h"
#include "standingVehicle.h"
#include "testSupport.h"
#include "weapon.h"
#include "weaponSet.h"
#include "worldLeast.h"

namespace {

class FakeWeapon : public CWeapon {
 public:
  explicit FakeWeapon(int id, float r) : ready(r) { weaponId = id; }
  float GetReadyFraction() const override { return ready; }
  int GetRounds() const override { return 12; }
  float ready;
};

class PictureMech : public korv3test::StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
};

class HudPictureTest : public twodtest::LibraryScreenTest {
 protected:
  using LibraryScreenTest::LibraryScreenTest;

  void SetUp() override {
    LibraryScreenTest::SetUp();
    qImgArchiveContents c;
    c.images = hudPictures();
    ASSERT_EQ(qImgArchiveWrite("tex/rhudimage.qbd", c), 1);
    qImgAddImageArchive("hudimage", 0, 1);
    OptionsSetDisplaySize(qVidGetDisplayWidth(), qVidGetDisplayHeight());
    CHudSideDisplay::ResetRememberedModes();
    gClsInit();
    gClsStartScene();
    gModInit();
    gModCreateModelArray();
    world_ = gwWorldNew();
    gwWorldSetOrigin(world_, 0, 0);
    gwWorldSetExtents(world_, 4000.0f, -4000.0f);
    gwWorldSetPartition(world_, 100, -100);
    SetMissionWorld(world_);
  }
  void TearDown() override {
    hud_.reset();
    if (mech_) {
      for (CWeapon*& w : mech_->weaponSet->weapons) w = nullptr;
      mech_->weaponSet->count = 0;
      delete mech_->weaponSet;
      mech_->weaponSet = nullptr;
      delete mech_;
    }
    for (CWeapon* w : weapons_) delete w;
    HudProcessReset();
    SetMissionWorld(nullptr);
    gClsTerminate();
    gModShutdown();
    LibraryScreenTest::TearDown();
  }
  gw_node* place(const char* name, float x, float z) {
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwObject3DSetTranslate(n, x, 0, z);
    gwNodeAddChild(world_, n);
    return n;
  }
  // The sample mech with four weapons in two groups (the first selected, one of each group
  // recharging) and its HUD laid out from the layout file's section for the video mode (the
  // built-in places without a file), shown with its panels.
  void makeHud(const qRdrValue* layout, int mode) {
    mech_ = new PictureMech(place("player", 0, 0), 1u);
    auto* set = mech_->weaponSet = new CWeaponSet(mech_);
    const struct {
      int id, group;
      float ready;
    } guns[] = {{3, 0, 1.0f}, {3, 0, 0.4f}, {5, 1, 1.0f}, {7, 1, 0.7f}};
    for (const auto& g : guns) {
      auto* w = new FakeWeapon(g.id, g.ready);
      weapons_.push_back(w);
      set->weapons[set->count++] = w;
      set->GetGroup(g.group)->Add(w);
    }
    set->selectedGroup = 0;
    hud_ = std::make_unique<CHud>(nullptr);
    hud_->LoadLayoutFrom(mech_, layout, mode);
    hud_->SetActive(1);
    hud_->Show(true);
    hud_->ShowPanels(true);
  }
  // One frame of the HUD's instruments (a mine and a missile blip on the radar) into the
  // current 2-D target.
  void drawInstruments() {
    hud_->radar.mines = {{{20, 0, -40}, 1}};
    hud_->radar.blips = {{{-60, 0, -200}, 0}};
    hud_->UpdateReadouts(0.0f);
    hud_->radar.mines = {{{20, 0, -40}, 1}};
    hud_->radar.blips = {{{-60, 0, -200}, 0}};
    hud_->Update(0.5f);
  }

  gw_node* world_ = nullptr;
  PictureMech* mech_ = nullptr;
  std::vector<CWeapon*> weapons_;
  std::unique_ptr<CHud> hud_;
};

TEST_F(HudPictureTest, TheWholeHudInSoftware) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  makeHud(nullptr, 3);
  clear(twodtest::rgb(20, 24, 28));
  drawInstruments();
  EXPECT_EQ(picture("hud_whole.ppm"), "");
}

// The same HUD in the 800 x 600 mode, laid out by the sample layout file.
class HudPicture800Test : public HudPictureTest {
 protected:
  HudPicture800Test() : HudPictureTest(6) {}
};

TEST_F(HudPicture800Test, TheWholeHudAt800x600WithTheSampleLayout) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  ASSERT_EQ(qVidGetDisplayWidth(), 800);
  const std::string text = korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/hud.qrd");
  qRdrValue* layout = qRdrParseText(text.data(), text.size());
  ASSERT_NE(layout, nullptr);
  makeHud(layout, 6);
  qRdrFree(layout);
  // The instruments stand where the V800x600 section puts them.
  EXPECT_EQ(hud_->side.rect.left, 665);
  EXPECT_EQ(hud_->side.rect.top, 460);
  EXPECT_EQ(hud_->target.rect.left, 45);
  EXPECT_EQ(hud_->target.rect.top, 460);
  clear(twodtest::rgb(20, 24, 28));
  drawInstruments();
  EXPECT_EQ(picture("hud_whole_800.ppm"), "");
}

// The HUD in hardware mode on the OpenGL device: the display reopened on the device, the
// translucent backdrops and the views' depth clears drawn by the device, then the 2-D
// instruments into the device's picture.
class HudPictureGlTest : public HudPictureTest {
 protected:
  void SetUp() override {
    HudPictureTest::SetUp();
    if (HasFatalFailure()) return;
    qVidUnlockDisplaySurface();
    qVidClose();
    korv3test::pinLlvmpipe();
    plGlSelect("gl");
    ASSERT_EQ(qVidSelectDevice(0), 1);
    testing::internal::CaptureStdout();
    const int opened = qVidOpen(window, 1, 1, 5);
    testing::internal::GetCapturedStdout();
    if (opened != 0) {
      skipped_ = true;
      GTEST_SKIP() << "no OpenGL context could be made (EGL surfaceless); the HUD's GL picture is not checked";
    }
    errorsBefore_ = plGlErrorCount();
    // The options in hardware mode (the displays open on their views, the backdrops are the
    // device's).
    ASSERT_EQ(OptionsInit(nullptr), 1);
    OptionsSetHardware(1);
    OptionsSetDisplaySize(qVidGetDisplayWidth(), qVidGetDisplayHeight());
  }
  void TearDown() override {
    if (!skipped_) {
      EXPECT_EQ(plGlErrorCount() - errorsBefore_, 0);  // every GL error fails the test
    }
    HudPictureTest::TearDown();
    OptionsShutdown();
    qVidSelectDevice(-1);
    plGlSelect(nullptr);
  }
  // The device's picture against a reference ("" when equal).
  static std::string devicePicture(const std::string& name) {
    if (qVidLockRenderSurface() != 0) return "the render surface does not lock";
    const std::string r =
        korv3test::comparePicture16(korv3test::testDir() + "/" + name, qVidGetRenderPixels(), qVidGetRenderWidth(),
                                    qVidGetRenderHeight(), qVidGetRenderPitch(), 6);
    qVidUnlockRenderSurface();
    return r;
  }
  bool skipped_ = false;
  int errorsBefore_ = 0;
};

TEST_F(HudPictureGlTest, TheWholeHudOnTheGlDevice) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  ASSERT_EQ(qVidHardwareMode, 1);
  makeHud(nullptr, 3);
  EXPECT_EQ(hud_->side.GetMode(), 1) << "hardware mode opens the side display on its own-mech view";
  qVidSetClearColor(twodtest::rgb(20, 24, 28));
  qVidClearRenderSurface(nullptr);
  hud_->DrawPanels(0.0f);
  ASSERT_EQ(qVidLockRenderSurface(), 0);
  drawInstruments();
  qVidUnlockRenderSurface();
  EXPECT_EQ(devicePicture("hud_whole_gl.ppm"), "");
}

}  // namespace
