// The whole cockpit HUD of a mech drawn with the sample HUD pictures: gauges, radar with a
// contact and mines, compass, reticle, side and target displays, weapon list and equipment,
// against reference pictures: in software at 640 x 480 with the built-in places and at 800 x 600
// with the sample layout's V800x600 section, and through the OpenGL device (headless), its
// translucent backdrops drawn by the device under the 2-D instruments.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../../engine/qClass/test/sampleScene.h"
#include "../../engine/qTwoD/test/twodFixture.h"
#include "../../tools/hudSample.h"
#include "common/options.h"
#include "common/worldState.h"
#include "gl/plGl.h"
#include "hud/hud.h"
#include "hud/hudMessages.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qModel.h"
#include "qPathNet.h"
#include "qRender.h"
#include "standingVehicle.h"
#include "testSupport.h"
#include "world/aiWaynet.h"
#include "world/mission.h"
#include "world/objective.h"
#include "world/sensors.h"

namespace {

class FakePictureWeapon : public CWeapon {
 public:
  explicit FakePictureWeapon(int id, float r) : ready(r) { weaponId = id; }
  float GetReadyFraction() const override { return ready; }
  int GetRounds() const override { return 12; }
  float ready;
};

class PictureMech : public korv3test::StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
};

// A part of armour and structure points: per section (up to six) the share of both that is
// left; as a mech's part keeps them, the shares and the scales that turn damage into them
// (100 / points).
class PicturePart : public CMechPart {
 public:
  PicturePart(CMech* m, float armour, float internal, std::vector<float> left)
      : CMechPart(m), armour_(armour), internal_(internal), left_(std::move(left)) {}
  float GetArmor(int s) override { return share(s); }
  float GetInternal(int s) override { return share(s); }
  float GetArmorScale(int) override { return 100.0f / armour_; }
  float GetInternalScale(int) override { return 100.0f / internal_; }

 private:
  float share(int s) const { return s >= 0 && size_t(s) < left_.size() ? left_[size_t(s)] : 1.0f; }
  float armour_, internal_;
  std::vector<float> left_;
};

// A mech with a body for the status widget and the damage diagram: head, torso (front centre,
// left, right, then the rear's three sections), arms and thighs, each worn to the shares given.
class BodyMech : public PictureMech {
 public:
  struct Wear {
    float head;
    std::vector<float> torso;
    float leftArm, rightArm, leftThigh, rightThigh;
  };
  BodyMech(gw_node* node, uint32_t team, const Wear& w) : PictureMech(node, team) {
    body_[PART_HEAD] = std::make_unique<PicturePart>(this, 9.0f, 3.0f, std::vector<float>{w.head});
    body_[PART_TORSO] = std::make_unique<PicturePart>(this, 32.0f, 21.0f, w.torso);
    body_[PART_LARM] = std::make_unique<PicturePart>(this, 20.0f, 10.0f, std::vector<float>{w.leftArm});
    body_[PART_RARM] = std::make_unique<PicturePart>(this, 20.0f, 10.0f, std::vector<float>{w.rightArm});
    body_[PART_LTHIGH] = std::make_unique<PicturePart>(this, 26.0f, 14.0f, std::vector<float>{w.leftThigh});
    body_[PART_RTHIGH] = std::make_unique<PicturePart>(this, 26.0f, 14.0f, std::vector<float>{w.rightThigh});
  }
  CMechPart* GetPart(int id) override {
    auto it = body_.find(id);
    return it == body_.end() ? nullptr : it->second.get();
  }

 private:
  std::map<int, std::unique_ptr<PicturePart>> body_;
};

class PictureVehicle : public korv3test::StandingVehicle<CVehicle> {
 public:
  using StandingVehicle::StandingVehicle;
};

// The radar's contact symbols (ally, enemy, other): small coloured diamonds.
std::vector<qImgArchiveItem> radarSymbols() {
  std::vector<qImgArchiveItem> out;
  const struct {
    const char* name;
    uint16_t colour;
  } symbols[] = {{"hud_mech_ally_sm", twodtest::rgb(40, 80, 255)},
                 {"hud_mech_enemy_sm", twodtest::rgb(255, 40, 40)},
                 {"hud_mech_other_sm", twodtest::rgb(40, 220, 40)}};
  for (const auto& s : symbols) {
    const int n = 7;
    std::vector<uint16_t> px(size_t(n) * n, 0);
    std::vector<uint8_t> a(size_t(n) * n, 0);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (std::abs(x - 3) + std::abs(y - 3) <= 3) {
          px[size_t(y) * n + x] = s.colour;
          a[size_t(y) * n + x] = 255;
        }
    out.push_back(qImgArchiveItem16(s.name, n, n, px.data(), a.data()));
  }
  return out;
}

class HudPictureTest : public twodtest::LibraryScreenTest {
 protected:
  using LibraryScreenTest::LibraryScreenTest;

  void SetUp() override {
    LibraryScreenTest::SetUp();
    qImgArchiveContents c;
    c.images = hudPictures();
    for (qImgArchiveItem& i : radarSymbols()) c.images.push_back(std::move(i));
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
    if (waynet_) {
      if (CWaynet* active = ActiveWaynet()) active->Deactivate();
      delete waynet_;
      CWaynet::ReleaseHudIcons();
    }
    ObjectiveSetsDestroy(&Mission().objectives);
    if (messages_) DestroyHudMessages();
    if (mech_) {
      mech_->currentTarget = nullptr;
      mech_->ClearContacts();
    }
    for (CWorldEntity* e : others_) delete e;
    if (camera_) gwNodeDeleteTree(camera_);
    if (window3d_) gwNodeDeleteTree(window3d_);
    if (iconsLoaded_) CMech::UnloadShared();
    if (spans_) qRndrSetRenderThreads(0);
    if (camera_) OptionsSetWindowSize(0, 0);
    if (mech_) {
      for (CWeapon*& w : mech_->weaponSet->weapons) w = nullptr;
      mech_->weaponSet->count = 0;
      delete mech_->weaponSet;
      mech_->weaponSet = nullptr;
      delete mech_;
    }
    for (CWeapon* w : weapons_) delete w;
    HudProcessReset();
    if (catalogue_) qLocTerm();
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
  void makeHud(const qRdrValue* layout, int mode, bool equipped = false) {
    // Equipped for the fixture world: a worn body, masc, ecm and a targeting computer.
    const BodyMech::Wear wear{1.0f, {1.0f, 0.9f, 0.8f, 1.0f, 0.6f, 1.0f}, 1.0f, 0.75f, 1.0f, 0.95f};
    if (equipped) {  // the sample message catalogue: the instruments' texts
      ASSERT_EQ(qLocInit((std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg").c_str()), 1);
      catalogue_ = true;
    }
    mech_ = equipped ? new BodyMech(place("player", 0, 0), 1u, wear) : new PictureMech(place("player", 0, 0), 1u);
    if (equipped) {
      mech_->equipmentCounts[12] = 1;
      mech_->equipmentCounts[8] = 1;
      mech_->equipmentCounts[14] = 1;
    }
    auto* set = mech_->weaponSet = new CWeaponSet(mech_);
    const struct {
      int id, group;
      float ready;
    } guns[] = {{3, 0, 1.0f}, {3, 0, 0.4f}, {5, 1, 1.0f}, {7, 1, 0.7f}};
    for (const auto& g : guns) {
      auto* w = new FakePictureWeapon(g.id, g.ready);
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

  // The fixture world around the mech (made after makeHud): an enemy mech 250 m ahead as the
  // current target, an allied vehicle, a building, each a coloured box and a sensor contact; a
  // nav point 1,200 m ahead; a mine and a blip; both region outlines; the primary objectives
  // (one of three lines, one hidden); two message lines; the main camera at the cockpit, which
  // the target marker is projected through.
  void makeWorld() {
    CMech::LoadShared();  // the radar's contact symbols
    iconsLoaded_ = true;
    mech_->teamMask = 1u;
    mech_->allies = 2u;
    mech_->enemies = 4u;
    mech_->height = 8.0f;
    auto boxed = [&](const char* name, float x, float z, float half, Material* m) {
      Material* const faces[6] = {m, m, m, m, m, m};
      gw_node* n = gwObject3DNew();
      gwNodeSetDescription(n, name);
      gwObject3DSetTranslate(n, x, half, z);
      gwNodeSetModel(n, samplescene::box({half, half, half}, faces));
      gwListFlushUpdates();
      gwNodeAddChild(world_, n);
      return n;
    };
    {
      Material* grey = samplescene::flat(150, 150, 140);
      Material* const faces[6] = {grey, grey, grey, grey, grey, grey};
      gwNodeSetModel(mech_->GetNode(), samplescene::box({2, 2, 2}, faces));  // the own-mech view's subject
      gwListFlushUpdates();
    }
    const BodyMech::Wear battered{0.5f, {0.3f, 0.05f, 0.85f, 0.6f, 0.0f, 0.9f}, 0.0f, 0.99f, 0.45f, 1.0f};
    auto* enemy = new BodyMech(boxed("enemy", 60, -250, 3, samplescene::flat(110, 110, 120)), 4u, battered);
    enemy->teamMask = 4u;
    enemy->chassis = 3;  // a chassis of the library: its name on the target display
    auto* ally = new PictureVehicle(boxed("ally", -300, -200, 3, samplescene::flat(40, 80, 220)), 2u);
    ally->teamMask = 2u;
    auto* building = new CNamedEntity(boxed("depot", 250, 300, 10, samplescene::flat(200, 190, 160)));
    building->teamMask = 0u;
    others_ = {enemy, ally, building};
    for (CWorldEntity* e : others_) mech_->contacts.push_back(new SensorContact(mech_, e));
    mech_->currentTarget = mech_->contacts[0];
    // The main view from the cockpit, looking along -z.
    window3d_ = gwWindowNew();
    gwWindowSetResolution(window3d_, qVidGetDisplayWidth(), qVidGetDisplayHeight());
    camera_ = gwCameraNew();
    gwNodeAddChild(window3d_, camera_);
    gwCameraSetWorld(camera_, world_);
    gwCameraSetWindow(camera_, window3d_);
    gwCameraSetFOV(camera_, 1.2f, 0.9f);
    gwCameraSetNearFarClip(camera_, 1.0f, 2000.0f);
    gwCameraSetTranslate(camera_, 0, 8, 0);
    hud_->reticle.camera = camera_;
    OptionsSetWindowPos(0, 0);  // the 3-D window: the whole display (the marker clips to it)
    OptionsSetWindowSize(qVidGetDisplayWidth(), qVidGetDisplayHeight());
    hud_->target.SetTarget(&mech_->currentTarget);
    hud_->target.zoomTimer = 0.0f;  // the marker has shrunk onto the target
    // The target view's camera placed before its first frame, as the frames before did.
    ASSERT_TRUE(hud_->target.view.MakeNodes(world_));
    hud_->target.UpdateView(0.0f);
    // The nav point.
    waynet_ = new CWaynet(PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, -1), "w");
    waynet_->AppendMarker(
        new CNavMarker("Point", "alpha", {0, 0, -1200.0f}, nullptr, 0, false, true, false, false, false));
    waynet_->Activate();
    CWaynet::LoadHudIcons();
    // The region outlines: a square inside, a wider diamond outside.
    hud_->radar.outlines[0] = {{-300, 0, -300}, {300, 0, -300}, {300, 0, 300}, {-300, 0, 300}};
    hud_->radar.outlines[1] = {{0, 0, -700}, {700, 0, 0}, {0, 0, 700}, {-700, 0, 0}};
    // The objectives: one of three lines, one hidden, one done.
    ObjectiveSets& sets = Mission().objectives;
    sets.primary = new CObjectiveGroup;
    for (const auto& [text, done, visible] :
         {std::tuple{"Reach the ridge\nhold it\nand wait", false, true}, std::tuple{"secret", false, false},
          std::tuple{"Find the depot", true, true}}) {
      auto* o = new CObjective;
      o->text = text;
      o->hasText = true;
      o->completed = done;
      o->visible = visible;
      sets.primary->Append(o);
    }
    hud_->ToggleObjectives();
    // Two message lines, the window slid fully open.
    CreateHudMessages();
    messages_ = true;
    HudMessage(1e6f, "Enemy mech sighted");
    HudMessage(1e6f, "Nav point alpha set");
    for (int i = 0; i < 200; ++i) HudMessagesUpdate(1.0f / 60.0f);
    // A frame's readouts before the first picture: the panels stand where their contents put
    // them, as after any earlier frame.
    hud_->UpdateReadouts(0.0f);
  }
  // The zoom window open over the target (rectangular or round), its view drawn.
  void openZoom(bool round) {
    CHudZoomWindow& zoom = hud_->reticle.zoom;
    zoom.round = round;
    zoom.Show(-1.0f);
    zoom.open = 1.0f;
    zoom.SetCentre(qVidGetDisplayWidth() / 2, qVidGetDisplayHeight() / 2);
    zoom.Update(0.0f);
    CWorldEntity* enemy = others_[0];
    EXPECT_EQ(zoom.Render(camera_, *enemy->GetTargetWorldPosition(), 250.0f, enemy), 0);
  }
  void closeZoom() {
    hud_->reticle.zoom.Hide();
    hud_->reticle.zoom.open = 0.0f;
  }
  // A software frame: the world through the main camera on one render thread (the span
  // buffer opened on first use), the zoom window when asked, the displays' views, then the
  // instruments.
  void softwareFrame(int zoom) {
    if (!spans_) {
      qRndrSetGfxFlags(nullptr, -1);
      ASSERT_EQ(qRndrSpanBufferOpen(qVidGetDisplayHeight()), 0);
      qRndrSetRenderThreads(1);
      spans_ = true;
    }
    clear(twodtest::rgb(60, 90, 160));
    gwListFlushUpdates();
    ASSERT_EQ(gwCameraRender(camera_, 0, 1), 0);
    if (zoom) openZoom(zoom == 2);
    hud_->DrawPanels(0.0f);
    drawWorld();
    if (zoom) closeZoom();
  }
  // The side and target displays in the mode.
  void setModes(int mode) {
    hud_->side.SetMode(mode);
    hud_->target.SetMode(mode);
  }
  // The world's frame: the instruments, then the message window.
  void drawWorld() {
    drawInstruments();
    HudMessages()->Update(0.0f);
  }

  gw_node* world_ = nullptr;
  gw_node* window3d_ = nullptr;
  gw_node* camera_ = nullptr;
  CWaynet* waynet_ = nullptr;
  std::vector<CWorldEntity*> others_;
  bool iconsLoaded_ = false, messages_ = false, spans_ = false, catalogue_ = false;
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

// The HUD over the fixture world in software: the side and target displays in each of their
// modes (camera view, damage diagram, status), and the zoom window open over the target,
// rectangular and round.
TEST_F(HudPictureTest, TheHudOverTheFixtureWorldInSoftware) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  makeHud(nullptr, 3, true);
  makeWorld();
  const struct {
    int mode, zoom;  // zoom: 0 closed, 1 rectangular, 2 round
    const char* picture;
  } cases[] = {{1, 0, "hud_world_mode1.ppm"},
               {2, 0, "hud_world_mode2.ppm"},
               {3, 0, "hud_world_mode3.ppm"},
               {3, 1, "hud_world_zoom.ppm"},
               {3, 2, "hud_world_zoom_round.ppm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    setModes(c.mode);
    softwareFrame(c.zoom);
    // What the fixture holds is on the instruments.
    EXPECT_EQ(hud_->radar.drawnContacts, 3);
    EXPECT_EQ(hud_->radar.drawnMines, 1);
    EXPECT_EQ(hud_->radar.drawnBlips, 1);
    EXPECT_EQ(hud_->radar.drawnSegments, 8);
    EXPECT_TRUE(hud_->radar.navShown);
    EXPECT_EQ(hud_->target.GetMode(), c.mode);
    EXPECT_FALSE(hud_->target.marker.IsHidden());
    EXPECT_EQ(hud_->target.relation, CHudTargetDisplay::ENEMY);
    EXPECT_TRUE(hud_->ObjectivesShown());
    EXPECT_EQ(hud_->equipment.rowsShown, 3);
    if (c.mode == 2) {
      // The enemy's diagram: head, left, right and centre torso, arms, legs by what is left.
      const int colours[8] = {HUD_COLOUR_YELLOW, HUD_COLOUR_RED,   HUD_COLOUR_GREEN,  HUD_COLOUR_RED,
                              HUD_COLOUR_BLACK,  HUD_COLOUR_GREEN, HUD_COLOUR_YELLOW, HUD_COLOUR_BLUE};
      for (int i = 0; i < 8; ++i) EXPECT_EQ(hud_->target.diagram.locations[i].colour, colours[i]) << i;
    }
    EXPECT_EQ(picture(c.picture), "");
  }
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
  EXPECT_EQ(hud_->side.rect.left, 655);
  EXPECT_EQ(hud_->side.rect.top, 506);
  EXPECT_EQ(hud_->target.rect.left, 45);
  EXPECT_EQ(hud_->target.rect.top, 506);
  clear(twodtest::rgb(20, 24, 28));
  drawInstruments();
  EXPECT_EQ(picture("hud_whole_800.ppm"), "");
}

TEST_F(HudPicture800Test, TheHudOverTheFixtureWorldAt800x600) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  const std::string text = korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/hud.qrd");
  qRdrValue* layout = qRdrParseText(text.data(), text.size());
  ASSERT_NE(layout, nullptr);
  makeHud(layout, 6, true);
  qRdrFree(layout);
  makeWorld();
  setModes(3);
  softwareFrame(0);
  EXPECT_EQ(hud_->radar.drawnContacts, 3);
  EXPECT_TRUE(hud_->radar.navShown);
  EXPECT_FALSE(hud_->target.marker.IsHidden());
  EXPECT_EQ(picture("hud_world_800.ppm"), "");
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
    // The model pipeline again, now for the device (its graphics flags are the hardware's).
    gModShutdown();
    gModInit();
    gModCreateModelArray();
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
  // The pixels of a view's rectangle on the device other than its backdrop (the colour of its
  // top-left inner corner, where no subject stands).
  static int viewPixels(const qTwoDRect& r) {
    if (qVidLockRenderSurface() != 0) return -1;
    const auto* px = reinterpret_cast<const uint8_t*>(qVidGetRenderPixels());
    const int pitch = qVidGetRenderPitch();
    auto at = [&](int x, int y) { return reinterpret_cast<const uint16_t*>(px + size_t(y) * pitch)[x]; };
    const uint16_t backdrop = at(r.left + 2, r.top + 2);
    int n = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < r.right - 1; ++x) n += at(x, y) != backdrop;
    qVidUnlockRenderSurface();
    return n;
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

namespace {

// The fixture world's HUD on the GL device: the world through the main camera, both displays
// on their camera views (hardware mode's default), then the zoom window open over the target,
// rectangular and round, and the displays in their diagram and status modes.
TEST_F(HudPictureGlTest, TheHudOverTheFixtureWorldOnTheGlDevice) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  makeHud(nullptr, 3, true);
  makeWorld();
  EXPECT_EQ(hud_->side.GetMode(), 1);
  EXPECT_EQ(hud_->target.GetMode(), 1);
  const struct {
    const char* picture;
    int mode;
    bool zoomed, round;
  } cases[] = {{"hud_world_gl.ppm", 1, false, false},
               {"hud_world_zoom_gl.ppm", 1, true, false},
               {"hud_world_zoom_round_gl.ppm", 1, true, true},
               {"hud_world_mode2_gl.ppm", 2, false, false},
               {"hud_world_mode3_gl.ppm", 3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    setModes(c.mode);
    qVidSetClearColor(twodtest::rgb(60, 90, 160));
    qVidClearRenderSurface(nullptr);
    gwListFlushUpdates();
    ASSERT_EQ(gwCameraRenderHW(camera_, 0), 0);
    if (c.zoomed) openZoom(c.round);
    hud_->DrawPanels(0.0f);
    if (c.mode == 1 && !c.zoomed) {
      // Each view shows its subject over its backdrop: the own mech's box, the target's.
      EXPECT_GT(viewPixels(hud_->side.view.rect), 200);
      EXPECT_GT(viewPixels(hud_->target.view.rect), 200);
    }
    ASSERT_EQ(qVidLockRenderSurface(), 0);
    drawWorld();
    qVidUnlockRenderSurface();
    EXPECT_EQ(hud_->radar.drawnContacts, 3);
    EXPECT_FALSE(hud_->target.marker.IsHidden());
    EXPECT_EQ(hud_->target.GetMode(), c.mode);
    EXPECT_EQ(devicePicture(c.picture), "");
    if (c.zoomed) closeZoom();
  }
}

}  // namespace
