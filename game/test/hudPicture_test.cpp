// The whole cockpit HUD of a mech drawn in software with the sample HUD pictures: gauges, radar
// with a contact and mines, compass, reticle, side and target displays, weapon list and
// equipment, against a reference picture.
#include <memory>
#include <vector>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "../../tools/hudSample.h"
#include "hud/hud.h"
#include "mech.h"
#include "options.h"
#include "qClass.h"
#include "qModel.h"
#include "standingVehicle.h"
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
  void SetUp() override {
    LibraryScreenTest::SetUp();
    qImgArchiveContents c;
    c.images = hudPictures();
    ASSERT_EQ(qImgArchiveWrite("tex/rhudimage.qbd", c), 1);
    qImgAddImageArchive("hudimage", 0, 1);
    OptionsSetDisplaySize(640, 480);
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
  gw_node* world_ = nullptr;
  PictureMech* mech_ = nullptr;
  std::vector<CWeapon*> weapons_;
  std::unique_ptr<CHud> hud_;
};

TEST_F(HudPictureTest, TheWholeHudInSoftware) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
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
  hud_->LoadLayoutFrom(mech_, nullptr, 3);
  hud_->SetActive(1);
  hud_->Show(true);
  hud_->ShowPanels(true);
  hud_->radar.mines = {{{20, 0, -40}, 1}};
  hud_->radar.blips = {{{-60, 0, -200}, 0}};
  clear(twodtest::rgb(20, 24, 28));
  hud_->UpdateReadouts(0.0f);
  hud_->radar.mines = {{{20, 0, -40}, 1}};
  hud_->radar.blips = {{{-60, 0, -200}, 0}};
  hud_->Update(0.5f);
  EXPECT_EQ(picture("hud_whole.ppm"), "");
}

}  // namespace
