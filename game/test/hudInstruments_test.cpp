// The HUD's 3-D instruments: the compass tape, the zoom window's opening and box, the reticle's
// pick and lock cycle, the side and target displays and the damage diagram, the weapon list
// and the equipment panel.
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "common/options.h"
#include "hud/hud.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "standingVehicle.h"
#include "testSupport.h"
#include "world/aiNet.h"
#include "world/aiWaynet.h"
#include "world/mission.h"
#include "world/sensors.h"
#include "world/waynetHud.h"
#include "worldFakes.h"

namespace {

// A weapon whose bar, rounds and damage the test sets.
class FakeWeapon : public CWeapon {
 public:
  explicit FakeWeapon(int id, int ammo = -1) : rounds(ammo) { weaponId = id; }
  float GetReadyFraction() const override { return ready; }
  int GetRounds() const override { return rounds; }
  float ready = 1.0f;
  int rounds;
};

class PlayerMech : public StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
};

class HudInstruments : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    OptionsSetDisplaySize(640, 480);
    CHudSideDisplay::ResetRememberedModes();
  }
  void TearDown() override {
    hud_.reset();
    if (mech_) {
      delete mech_->currentTarget;
      mech_->currentTarget = nullptr;
      for (CWeapon* w : weapons_) delete w;
      if (mech_->weaponSet) mech_->weaponSet->count = 0;
      delete mech_->weaponSet;
      mech_->weaponSet = nullptr;
    }
    HudProcessReset();
    OptionsSetHalfResRender(0);
    WorldTest::TearDown();
  }
  // A mech with a weapon set of n weapons in the groups given (group of weapon i: groups[i]).
  CHud& hudWithWeapons(int n, const int* groups, int selected) {
    mech_ = new PlayerMech(place("player", 0, 0, 0), 1u);
    auto* set = mech_->weaponSet = new CWeaponSet(mech_);
    for (int i = 0; i < n; ++i) {
      auto* w = new FakeWeapon(i % 37, i == 0 ? -1 : 10);
      weapons_.push_back(w);
      set->weapons[set->count++] = w;
      set->GetGroup(groups[i])->Add(w);
    }
    set->selectedGroup = selected;
    hud_ = std::make_unique<CHud>(nullptr);
    hud_->LoadLayoutFrom(mech_, nullptr, 3);
    return *hud_;
  }
  std::unique_ptr<CHud> hud_;
  PlayerMech* mech_ = nullptr;
  std::vector<CWeapon*> weapons_;
};

TEST(HudCompass, TapeCentreByHeading) {
  struct Case {
    float heading;
    bool flipped;
    int centre;
  } cases[] = {
      {0.0f, false, 184},
      {float(M_PI), false, 834},                                                      // truncate(pi x 206.90143) = 650
      {-float(M_PI) / 2, false, 184 + int(float(1.5 * M_PI) * CHudCompass::kScale)},  // raised by 2 pi
      {float(M_PI), true, 184},  // a map with positive mpp turns the tape half round
      {NAN, false, 184},
      {7.0f, false, 1632},  // above one turn it is not wrapped: truncate(7 x 206.90143) = 1448
      {-7.0f, false, 184 + int(float(4.0 * M_PI - 7.0) * CHudCompass::kScale)},  // raised by two turns
  };
  for (const Case& c : cases) EXPECT_EQ(CHudCompass::TapeCentre(c.heading, c.flipped), c.centre) << c.heading;
  // A huge negative heading still lands on the tape's one turn; a huge positive one lies far
  // beyond the tape, with room left for the window's half width on either side.
  const int huge = CHudCompass::TapeCentre(-1e30f, false);
  EXPECT_GE(huge, 184);
  EXPECT_LE(huge, 184 + 1300);
  const int far = CHudCompass::TapeCentre(1e30f, false);
  EXPECT_GT(far, 184 + 1300);
  EXPECT_LT(far, INT_MAX / 2);
}

// Whether an occluder's span (nearer than any scene) covers the pixel.
bool masked(int x, int y) {
  for (const RasterSpan* sp = qRndrSpanRow(y); sp; sp = sp->next)
    if (x >= sp->x0 && x <= sp->x1 && sp->z0 > 100.0f) return true;
  return false;
}

TEST_F(HudInstruments, TheRoundLensMasksOnlyTheCornersOutsideItsCircleInSoftware) {
  ASSERT_EQ(qRndrSpanBufferOpen(480), 0);
  CHudZoomWindow zoom;
  zoom.rect = {100, 100, 190, 190};
  struct Point {
    int x, y;
    bool masked;
  } points[] = {
      {101, 101, true},  {188, 101, true},  {101, 188, true},  {188, 188, true},   // the corners
      {145, 145, false}, {145, 101, false}, {101, 145, false}, {188, 145, false},  // centre, rim
      {115, 115, false},  // inside the circle near the corner's diagonal
  };
  zoom.round = true;
  zoom.MaskLens(false);
  for (const Point& p : points) EXPECT_EQ(masked(p.x, p.y), p.masked) << p.x << "," << p.y;
  zoom.UnmaskLens(false);
  for (const Point& p : points) EXPECT_FALSE(masked(p.x, p.y)) << "unmasked " << p.x << "," << p.y;
  // A rectangular lens masks nothing: the box's spans are only cleared.
  zoom.round = false;
  zoom.MaskLens(false);
  for (const Point& p : points) EXPECT_FALSE(masked(p.x, p.y)) << "rectangular " << p.x << "," << p.y;
  qRndrSpanBufferClose();
}

TEST(HudLens, CornerFansRunAlongTheQuarterCircleToTheCorner) {
  const qTwoDRect box{100, 100, 190, 160};  // rx 45, ry 30, centre (145, 130)
  const struct {
    int k;
    float cornerX, cornerY, startX, endY;
  } cases[] = {{0, 190, 160, 190, 160}, {1, 100, 160, 100, 160}, {2, 190, 100, 190, 100}, {3, 100, 100, 100, 100}};
  for (const auto& c : cases) {
    float p[7][2];
    HudLensCorner(box, c.k, p);
    EXPECT_FLOAT_EQ(p[6][0], c.cornerX) << c.k;
    EXPECT_FLOAT_EQ(p[6][1], c.cornerY) << c.k;
    EXPECT_NEAR(p[0][0], c.startX, 1e-3f) << c.k;  // a = 0: on the side's middle
    EXPECT_NEAR(p[0][1], 130.0f, 1e-3f) << c.k;
    EXPECT_NEAR(p[5][0], 145.0f, 1e-3f) << c.k;  // a = pi / 2: on the top or bottom's middle
    EXPECT_NEAR(p[5][1], c.endY, 1e-3f) << c.k;
  }
}

TEST_F(HudInstruments, ZoomOpensClosesAndStaysOnScreen) {
  CHudZoomWindow zoom;
  zoom.Show(-1.0f);
  int frames = 0;
  while (zoom.open < 1.0f && frames < 100) {
    zoom.Update(0.01f);
    ++frames;
  }
  EXPECT_EQ(frames, 21);  // about 0.21 s
  zoom.Hide();
  frames = 0;
  while (!zoom.IsClosed() && frames < 100) {
    zoom.Update(0.01f);
    ++frames;
  }
  EXPECT_EQ(frames, 15);  // about 0.14 s
  // A box at the edge is pushed inside, never cut; size 0 is drawn 2 x 2.
  zoom.open = 1.0f;
  zoom.Show(-1.0f);
  zoom.Layout(600, 450, 90, 90);
  EXPECT_LE(zoom.rect.right, 638);
  EXPECT_LE(zoom.rect.bottom, 478);
  EXPECT_EQ(zoom.rect.right - zoom.rect.left, 90);
  EXPECT_EQ(zoom.rect.bottom - zoom.rect.top, 90);
  zoom.Layout(-40, -40, 90, 90);
  EXPECT_GE(zoom.rect.left, 2);
  EXPECT_EQ(zoom.rect.right - zoom.rect.left, 90);
  zoom.open = 0.0f;
  zoom.Layout(100, 100, 90, 90);
  EXPECT_EQ(zoom.rect.right - zoom.rect.left, 2);
  EXPECT_EQ(zoom.rect.bottom - zoom.rect.top, 2);
}

// A square facing the camera (-z) at depth z, of the given soil.
gw_node* facing(gw_node* world, float z, float h, int soil, const char* name) {
  Material t{};
  MatlNew(&t);
  t.soil = soil;
  Model3D* m = gModModelNew();
  qVec3 p[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
  gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwObject3DSetTranslate(n, 0, 0, z);
  gwNodeSetModel(n, m);
  gwListFlushUpdates();
  gwNodeAddChild(world, n);
  return n;
}

TEST_F(HudInstruments, PickTakesTheNearestSolidHit) {
  GameWorldCreate(world_);
  const int water = gModSoilIndex(TerrainMaterialName(TM_WATER));
  const int solid = gModSoilIndex("seafloor");  // built in; not water on the terrain map
  ASSERT_GT(solid, 0);
  gw_node* window = gwWindowNew();
  gw_node* camera = gwCameraNew();
  gwWindowSetResolution(window, 640, 480);
  gwNodeAddChild(window, camera);
  gwCameraSetWorld(camera, world_);
  gwCameraSetWindow(camera, window);
  gwCameraSetFOV(camera, 1.5707964f, 1.2f);
  gwCameraSetNearFarClip(camera, 1.0f, 800.0f);
  gw_node* far = facing(world_, -120, 3, solid, "far");
  gw_node* near = facing(world_, -60, 3, solid, "near");
  CHudReticle reticle("ret_on", "ret_off");
  reticle.Pick(camera, world_, 320, 240);
  EXPECT_EQ(reticle.hit.node, near);
  float d = 0;
  reticle.GetTarget(&d);
  EXPECT_NEAR(d, 59.0f, 0.5f);  // from the near plane
  // Water in front lets the aim through.
  ASSERT_EQ(TerrainMaterialOfSoil(water), TM_WATER);
  facing(world_, -30, 20, water, "water");
  reticle.Pick(camera, world_, 320, 240);
  EXPECT_EQ(reticle.hit.node, near);
  // The cage of the HUD's mech never takes the aim.
  auto* mech = new PlayerMech(place("player", 0, 0, 0), 1u);
  mech->hudCage = facing(world_, -10, 20, solid, "cage");
  CHud hud(nullptr);
  hud.LoadLayoutFrom(mech, nullptr, 3);
  hud.reticle.Pick(camera, world_, 320, 240);
  EXPECT_EQ(hud.reticle.hit.node, near);
  EXPECT_NE(gwNodeSetActive(mech->hudCage, 1), 5);
  // The sky: the far point at the far distance, and "cannot" beyond the weapon's range.
  hud.reticle.Pick(camera, world_, 5, 5);
  EXPECT_EQ(hud.reticle.hit.node, nullptr);
  EXPECT_FLOAT_EQ(hud.reticle.aimDistance, 800.0f);
  EXPECT_LT(hud.reticle.aimPoint.x, -100.0f);  // up and to the left, far away
  EXPECT_GT(hud.reticle.aimPoint.y, 100.0f);
  hud.reticle.ChooseImage(false, false);
  EXPECT_EQ(hud.reticle.index, CHudReticle::CANT);
  (void)far;
  gwNodeDeleteTree(window);
  GameWorldDelete();
}

TEST_F(HudInstruments, LockCycle) {
  CHudReticle r("ret_on", "ret_off");
  const float dt = 0.125f;
  // One update of the cycle, then the frame's timer.
  auto step = [&](bool f, bool inRange = true, bool ecm = false) {
    const bool locked = r.Step(f, inRange, ecm);
    r.lockTimer = std::max(0.0f, r.lockTimer - dt);
    return locked;
  };
  struct Case {
    bool ecm;
    int framesToLock;
  } cases[] = {{false, 5}, {true, 10}};  // locked in the 6th (11th) frame: more than 0.6 s (1.2 s)
  for (const Case& c : cases) {
    r.ResetLock();
    int frames = 0;
    while (!step(true, true, c.ecm) && frames < 50) ++frames;
    EXPECT_EQ(frames, c.framesToLock) << c.ecm;
  }
  // Held 3.5 s after the conditions fail.
  int held = 0;
  while (step(false) && held < 100) ++held;
  EXPECT_EQ(held, 27);  // with the frame that locked: 28 x 0.125 = 3.5 s
  EXPECT_EQ(r.lock, CHudReticle::CANCELLED);
  // Losing f while locking: cancelled, then idle.
  r.ResetLock();
  step(true);
  step(true);
  EXPECT_EQ(r.lock, CHudReticle::LOCKING);
  step(false);
  EXPECT_EQ(r.lock, CHudReticle::CANCELLED);
  step(false);
  EXPECT_EQ(r.lock, CHudReticle::IDLE);
  // Out of range, not locked: cancelled.
  step(true, false);
  EXPECT_EQ(r.lock, CHudReticle::CANCELLED);
}

TEST_F(HudInstruments, ReticleHiddenUnderTheZoomAndChassisSevenNeverLocks) {
  const int groups[] = {0};
  CHud& hud = hudWithWeapons(1, groups, 0);
  auto* enemy = new PlayerMech(place("enemy", 0, 0, -50), 2u);
  enemy->chassis = 7;
  mech_->currentTarget = new SensorContact(mech_, enemy);
  hud.target.SetTarget(&mech_->currentTarget);
  for (int i = 0; i < 20; ++i) {
    hud.reticle.UpdateLock(true);
    hud.reticle.Update(0.1f);
  }
  EXPECT_NE(hud.reticle.lock, CHudReticle::LOCKED);
  EXPECT_EQ(hud.reticle.index == CHudReticle::ON, false);
  hud.reticle.zoom.Show(-1.0f);
  EXPECT_FALSE(hud.reticle.zoom.IsHidden());
}

// The rows' font is an outline font whose line (ascent, descent and leading) is taller than
// the 10 pixels rows stand apart by default: the weapon rows then stand a line apart, the
// bracket spans them, the backdrop holds the last row's whole line, and the equipment panel
// below keeps its rows a line apart inside its own backdrop (without the font they keep their
// 10 pixels: BracketAndEquipmentPlace).
TEST_F(HudInstruments, RowsOfATallFontStandALineApartInsideTheirBackdrops) {
  qRdrInit(nullptr);
  qImgInit(nullptr, 0);
  korv3test::writeFile("tallFonts.qrd",
                       "WINDOWS_FONTS (\"wepstring_green\" (face \"Arial\" height -16 color (60 240 90)))\n");
  qImgLoadFonts("tallFonts.qrd");
  int line = 0;
  {
    CMechText probe;
    if (WinFont* f = qImgWinFontGet("wepstring_green")) {
      probe.SetWinFont(f, 1);
      probe.SetText("Mg");
      qTwoDRect r{0, 0, 0, 0};
      probe.GetBounds(&r);
      line = r.bottom - r.top;
      qImgWinFontRelease(f);
    }
  }
  if (line > 10) {
    const int groups[] = {1, 1, 0};
    CHud& hud = hudWithWeapons(3, groups, 1);
    mech_->equipmentCounts[8] = 1;   // ecm
    mech_->equipmentCounts[14] = 1;  // tc
    EXPECT_TRUE(hud.equipment.Layout(&hud, nullptr));
    hud.weapons.Rebuild();
    hud.equipment.Refresh();
    CHudWeaponList& list = hud.weapons;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.rows[i].GetY(), list.y + i * line) << "row " << i;
    EXPECT_EQ(list.bracket.points[2].y - list.bracket.points[1].y, 2 * line) << "the two weapons of group 1";
    EXPECT_GE(list.backdrop.rect.bottom, list.rows[2].GetY() + line) << "the last row's line inside the backdrop";
    EXPECT_GE(hud.equipment.y, list.backdrop.rect.bottom) << "the equipment panel below the list";
    ASSERT_EQ(hud.equipment.rowsShown, 2);
    EXPECT_EQ(hud.equipment.rows[1].GetY() - hud.equipment.rows[0].GetY(), line);
    EXPECT_GE(hud.equipment.rect.bottom, hud.equipment.rows[1].GetY() + line);
    hud_.reset();
  } else {
    std::printf("no outline font: the tall rows are not tried\n");
  }
  HudProcessReset();
  qImgShutdown();
  qRdrTerm();
}

// A name wider than its room loses its last letters to "..." (trailing blanks go too), never
// all of them; one that fits, or a room of 0, keeps the whole name.
TEST(HudWeaponRow, ANameWiderThanItsRoomEndsInDots) {
  qRdrInit(nullptr);
  qImgInit(nullptr, 0);
  korv3test::writeFile("rowFonts.qrd",
                       "WINDOWS_FONTS (\"wepstring_green\" (face \"Arial\" height -10 color (60 240 90)))\n");
  qImgLoadFonts("rowFonts.qrd");
  {
    CMechText text;
    WinFont* f = qImgWinFontGet("wepstring_green");
    if (f) text.SetWinFont(f, 1);
    const std::string whole = "Extended Particle Cannon";
    text.SetText(whole.c_str());
    const int full = text.GetWidth();
    text.SetText("Extended Particle...");
    const int cut = text.GetWidth();
    text.SetText("E...");
    const int least = text.GetWidth();
    if (full > 0) {
      struct Case {
        int room;
        std::string shown;
      } cases[] = {
          {full, whole}, {full + 40, whole}, {0, whole}, {cut, "Extended Particle..."}, {1, "E..."}, {least, "E..."},
      };
      for (const Case& c : cases) {
        EXPECT_EQ(FitText(text, whole, c.room), c.shown) << c.room;
        EXPECT_STREQ(text.GetLastText(), c.shown.c_str()) << c.room;
        if (c.room >= least) {
          EXPECT_LE(text.GetWidth(), c.room) << c.room;
        }
      }
    } else {
      std::printf("no outline font: names are not measured\n");
    }
    if (f) qImgWinFontRelease(f);
  }
  qImgShutdown();
  qRdrTerm();
}

TEST(HudDamage, LocationColours) {
  struct Case {
    float f;
    int colour;
  } cases[] = {{1.0f, HUD_COLOUR_BLUE}, {0.99f, HUD_COLOUR_GREEN}, {0.71f, HUD_COLOUR_GREEN}, {0.7f, HUD_COLOUR_YELLOW},
               {0.05f, HUD_COLOUR_RED}, {0.0f, HUD_COLOUR_BLACK},  {-3.0f, HUD_COLOUR_BLACK}, {NAN, HUD_COLOUR_BLACK}};
  for (const Case& c : cases) EXPECT_EQ(CHudDamageLocation::ColourFor(c.f), c.colour) << c.f;
}

TEST(HudTargetText, DistanceAndArrows) {
  EXPECT_EQ(CHudTargetDisplay::FormatDistance(999.5f), " (1000m)");
  EXPECT_EQ(CHudTargetDisplay::FormatDistance(1000.0f), " (1000m)");
  EXPECT_EQ(CHudTargetDisplay::FormatDistance(1000.5f), "1.00km");
  EXPECT_EQ(CHudTargetDisplay::FormatDistance(0.0f), " (0m)");
  struct Case {
    uint32_t flags;
    int arrow;
  } cases[] = {{0, -1}, {1, 0}, {2, 1}, {4, 2}, {8, 3}, {1 | 4, -1}, {2 | 8, -1}};
  for (const Case& c : cases) EXPECT_EQ(CHudTargetDisplay::ArrowFor(c.flags), c.arrow) << c.flags;
}

TEST(HudTargetMarker, EdgesClipToTheBoxAndTheZoomHidesWhatLiesBehindIt) {
  const qTwoDRect box{100, 100, 190, 190};
  const struct {
    float a[2], b[2];
    bool inside;
    float ca[2], cb[2];
  } segments[] = {
      {{120, 120}, {150, 150}, true, {120, 120}, {150, 150}},  // wholly inside
      {{50, 145}, {250, 145}, true, {100, 145}, {190, 145}},   // across
      {{145, 50}, {145, 120}, true, {145, 100}, {145, 120}},   // from above
      {{10, 10}, {60, 90}, false, {}, {}},                     // outside
      {{200, 50}, {200, 300}, false, {}, {}},                  // beside, parallel
  };
  for (const auto& sg : segments) {
    float a[2] = {sg.a[0], sg.a[1]}, b[2] = {sg.b[0], sg.b[1]};
    ASSERT_EQ(ClipLineToRect(a, b, box), sg.inside) << sg.a[0] << "," << sg.a[1];
    if (!sg.inside) continue;
    EXPECT_NEAR(a[0], sg.ca[0], 1e-3f);
    EXPECT_NEAR(a[1], sg.ca[1], 1e-3f);
    EXPECT_NEAR(b[0], sg.cb[0], 1e-3f);
    EXPECT_NEAR(b[1], sg.cb[1], 1e-3f);
  }
  // The zoom view clamped the target to its left edge at x 100: a main position at or right
  // of it is behind the zoom window; left of it, the marker shows.
  const struct {
    float x, y;
    uint32_t flags;
    bool hidden;
  } cases[] = {{150, 140, 1, true},     {90, 140, 1, false},  {150, 140, 1 | 4, true},
               {150, 90, 1 | 4, false}, {150, 140, 2, false}, {95, 90, 2 | 8, true}};
  const qVec3 zoomed{100, 100, 0};
  for (const auto& c : cases)
    EXPECT_EQ(HudHiddenByZoom({c.x, c.y, 0}, zoomed, c.flags), c.hidden) << c.x << "," << c.y << " " << c.flags;
}

TEST_F(HudInstruments, TheTargetMarkerStandsInTheZoomViewWhileItShowsTheTarget) {
  const int groups[] = {0};
  CHud& hud = hudWithWeapons(1, groups, 0);
  auto* tower = new CNamedEntity(place("tower", 0, 0, -80));
  mech_->currentTarget = new SensorContact(mech_, tower);
  hud.target.SetTarget(&mech_->currentTarget);
  hud.target.zoomTimer = 0.0f;
  const qVec3 centre = *tower->GetTargetWorldPosition();
  gw_node* window = gwWindowNew();
  gwWindowSetResolution(window, 640, 480);
  gw_node* main = gwCameraNew();
  gwCameraSetWindow(main, window);
  gwCameraSetWorld(main, world_);
  gwCameraSetTranslate(main, centre.x, centre.y, 20);
  hud.reticle.camera = main;
  CHudZoomWindow& zoom = hud.reticle.zoom;
  zoom.Show(-1.0f);
  zoom.open = 1.0f;
  zoom.centre[0] = 320;
  zoom.centre[1] = 240;
  zoom.Update(0.0f);
  zoom.Render(main, centre, 100.0f, nullptr);  // the zoom camera looks at the tower
  ASSERT_NE(zoom.camera, nullptr);
  hud.target.UpdateView(0.0f);
  ASSERT_FALSE(hud.target.marker.IsHidden());
  EXPECT_NEAR(hud.target.marker.GetX(), 320, 2);
  EXPECT_NEAR(hud.target.marker.GetY(), 240, 2);
  for (const CQTwoDLine& e : hud.target.edges) {
    if (e.IsHidden()) continue;
    ASSERT_NE(e.clipRect, nullptr);
    EXPECT_EQ(e.clipRect->left, zoom.rect.left);
    EXPECT_EQ(e.clipRect->bottom, zoom.rect.bottom);
  }
  // The zoom window gone, the marker is the main view's again.
  zoom.Hide();
  hud.target.UpdateView(0.0f);
  ASSERT_FALSE(hud.target.marker.IsHidden());
  for (const CQTwoDLine& e : hud.target.edges)
    if (!e.IsHidden() && e.clipRect) {
      EXPECT_NE(e.clipRect->left, zoom.rect.left);
    }
  hud.reticle.camera = nullptr;
  gwNodeDeleteTree(main);
  gwNodeDeleteTree(window);
}

// The own-mech view's camera is drawn from where it was put: 13 m behind the mech and 1.25
// cockpit heights up (not from the world's origin).
TEST_F(HudInstruments, TheOwnMechViewLooksFromBehindTheMech) {
  const int groups[] = {0};
  CHud& hud = hudWithWeapons(1, groups, 0);
  mech_->height = 8.0f;
  ASSERT_TRUE(hud.side.view.MakeNodes(world_));
  EXPECT_EQ(hud.side.view.RenderOwnMech(mech_), 0);
  const qVec3 at = *mech_->GetTargetWorldPosition();
  qVec3 eye{};
  ASSERT_EQ(gwNodeGetWorldPosition(hud.side.view.camera, &eye), 0);
  EXPECT_NEAR(eye.x, at.x, 1e-3f);
  EXPECT_NEAR(eye.y, at.y + 10.0f, 1e-3f);
  EXPECT_NEAR(eye.z, at.z + 13.0f, 1e-3f);
}

TEST_F(HudInstruments, DisplayModes) {
  const int groups[] = {0};
  CHud& hud = hudWithWeapons(1, groups, 0);
  // Software: the default mode is 3; cycling 3 -> 1 -> 2 -> 3, remembered process-wide.
  EXPECT_EQ(hud.side.GetMode(), 3);
  hud.CycleSideDisplayMode();
  EXPECT_EQ(hud.side.GetMode(), 1);
  hud.CycleSideDisplayMode();
  EXPECT_EQ(hud.side.GetMode(), 2);
  // The mode chosen is remembered: a side display made now starts in it.
  CHudSideDisplay another(0, 0, 75, 100);
  EXPECT_EQ(another.GetMode(), 2);
  // Its title is red: the text windows take red in the low byte.
  EXPECT_EQ(another.title.colour, 0x0000FFu);
  // Half resolution always lands in mode 3.
  OptionsSetHalfResRender(1);
  hud.CycleSideDisplayMode();
  EXPECT_EQ(hud.side.GetMode(), 3);
  hud.CycleSideDisplayMode();
  EXPECT_EQ(hud.side.GetMode(), 3);
  OptionsSetHalfResRender(0);
  // No target: mode 0. A building shows the camera view in modes 2 and 3.
  EXPECT_EQ(hud.target.GetMode(), 0);
  auto* tower = new CNamedEntity(place("tower", 0, 0, -80));
  mech_->currentTarget = new SensorContact(mech_, tower);
  hud.target.SetTarget(&mech_->currentTarget);
  for (int m : {2, 3}) {
    hud.target.SetMode(m);
    EXPECT_EQ(hud.target.GetMode(), 1) << m;
  }
  EXPECT_FALSE(hud.target.IsHidden());
  EXPECT_FLOAT_EQ(hud.target.zoomTimer, 0.3f);
  // The view camera stands 1.2 radii short of the target on the line from the player.
  ASSERT_TRUE(hud.target.view.MakeNodes(world_));
  hud.target.UpdateView(0.1f);
  float cx = 0, cy = 0, cz = 0;
  gwCameraGetTranslate(hud.target.view.camera, &cx, &cy, &cz);
  const float r = mech_->currentTarget->GetTargetRadius() * 1.2f;
  const qVec3 centre = *tower->GetTargetWorldPosition();
  EXPECT_NEAR(cx, centre.x, 1e-3f);
  EXPECT_NEAR(cz, centre.z + r, 0.05f);
  hud.target.SetTarget(nullptr);
  EXPECT_TRUE(hud.target.IsHidden());
  EXPECT_EQ(hud.target.GetMode(), 0);
}

TEST_F(HudInstruments, WeaponRows) {
  const int groups[] = {0, 0, 1};
  CHud& hud = hudWithWeapons(3, groups, 0);
  CWeaponSet* set = mech_->weaponSet;
  hud.weapons.Refresh();
  auto* none = static_cast<FakeWeapon*>(weapons_[0]);
  auto* gun = static_cast<FakeWeapon*>(weapons_[1]);
  auto* other = static_cast<FakeWeapon*>(weapons_[2]);
  CHudWeaponEntry* row = hud.weapons.rows;
  EXPECT_EQ(hud.weapons.rowsUsed, 3);
  EXPECT_EQ(row[0].shownAmmo, -1);  // counts no rounds: no number
  EXPECT_EQ(row[1].shownAmmo, 10);
  EXPECT_EQ(row[1].state, CHudWeaponEntry::READY);
  EXPECT_TRUE(row[3].IsHidden());
  // Rounds 0: neither state; damage 0.81: red lamp but usable; 1.0: grey.
  gun->rounds = 0;
  other->damageState = 0.81f;
  hud.weapons.UpdateRows();
  EXPECT_EQ(row[1].state, CHudWeaponEntry::NEITHER);
  EXPECT_EQ(row[2].lampColour, HUD_LAMP_RED);
  EXPECT_EQ(row[2].state, CHudWeaponEntry::READY);
  other->damageState = 1.0f;
  hud.weapons.UpdateRows();
  EXPECT_EQ(row[2].state, CHudWeaponEntry::DESTROYED);
  // Markers by fire mode: chain marks the group, single only the selected weapon.
  set->fireMode = CWeaponSet::CHAIN;
  hud.weapons.UpdateRows();
  EXPECT_EQ(row[0].marker.image, hud.weapons.selectImage);
  EXPECT_EQ(row[1].marker.image, hud.weapons.chainImage);
  EXPECT_EQ(row[2].marker.image, nullptr);
  set->fireMode = CWeaponSet::SINGLE;
  hud.weapons.UpdateRows();
  EXPECT_EQ(row[1].marker.image, nullptr);
  // A bar leaving 1.0 answers "just fired" for that type until the next refresh.
  none->ready = 0.4f;
  hud.weapons.UpdateRows();
  EXPECT_TRUE(hud.weapons.WeaponJustFired(none->GetWeaponId()));
  EXPECT_FALSE(hud.weapons.WeaponJustFired(gun->GetWeaponId()));
  EXPECT_TRUE(hud.weapons.dirty);  // recharging keeps the list refreshing
  hud.weapons.UpdateRows();
  EXPECT_FALSE(hud.weapons.WeaponJustFired(none->GetWeaponId()));
  // A change told by the weapon code rebuilds at the next update.
  const int before = CHudWeaponList::changeCount();
  CHudWeaponList::WeaponSetChanged(set);
  EXPECT_GT(CHudWeaponList::changeCount(), before);
  EXPECT_TRUE(hud.weapons.rebuildPending);
}

TEST_F(HudInstruments, BracketAndEquipmentPlace) {
  // Six weapons of group 2, group 2 selected: the bracket spans 60 pixels.
  const int six[] = {2, 2, 2, 2, 2, 2};
  CHud& hud = hudWithWeapons(6, six, 2);
  hud.weapons.Refresh();
  EXPECT_FALSE(hud.weapons.bracket.IsHidden());
  EXPECT_EQ(hud.weapons.bracket.points[2].y - hud.weapons.bracket.points[1].y, 60);
  EXPECT_EQ(hud.weapons.bracket.points[1].x, hud.weapons.x - 11);
  // 6 weapons and 3 items: below the list, 11 pixels a row.
  mech_->equipmentCounts[8] = 1;   // ecm
  mech_->equipmentCounts[14] = 1;  // tc
  mech_->equipmentCounts[12] = 1;  // masc
  EXPECT_TRUE(hud.equipment.Layout(&hud, nullptr));
  hud.weapons.Rebuild();
  hud.equipment.Refresh();
  EXPECT_EQ(hud.equipment.x, hud.weapons.x);
  EXPECT_EQ(hud.equipment.y, hud.weapons.y + 66);
  EXPECT_EQ(hud.equipment.rowsShown, 3);
  EXPECT_EQ(hud.equipment.rect.bottom - hud.equipment.rect.top, 33);
  // In the type order: masc before ecm before tc; masc off is yellow.
  EXPECT_EQ(hud.equipment.rows[0].type, 12);
  EXPECT_EQ(hud.equipment.rows[0].lampColour, HUD_LAMP_YELLOW);
  EXPECT_EQ(hud.equipment.rows[1].type, 8);
  EXPECT_EQ(hud.equipment.rows[2].type, 14);
  EXPECT_TRUE(hud.equipment.rows[3].IsHidden());
}

TEST_F(HudInstruments, CrowdedListPutsTheEquipmentLeftAndKeepsSixteenRows) {
  int groups[12];
  for (int& g : groups) g = 0;
  CHud& hud = hudWithWeapons(12, groups, 0);
  // 12 weapons and 5 items (17 > 16): the panel stands left of the list.
  mech_->equipmentCounts[0] = 2;
  mech_->equipmentCounts[3] = 3;
  EXPECT_FALSE(hud.equipment.Layout(&hud, nullptr));
  hud.weapons.Rebuild();
  EXPECT_EQ(hud.equipment.x, hud.weapons.x - (hud.equipment.width + 15));
  EXPECT_EQ(hud.equipment.y, hud.weapons.y);
  // 17 items: the first 16 in the type order, nothing past the rows.
  mech_->equipmentCounts[0] = 0;
  mech_->equipmentCounts[3] = 0;
  mech_->equipmentCounts[4] = 10;  // bap, last in the order
  mech_->equipmentCounts[8] = 7;   // ecm
  hud.equipment.Refresh();
  EXPECT_EQ(hud.equipment.rowsShown, 16);
  EXPECT_EQ(hud.equipment.rows[0].type, 8);
  EXPECT_EQ(hud.equipment.rows[6].type, 8);
  EXPECT_EQ(hud.equipment.rows[7].type, 4);
  EXPECT_EQ(hud.equipment.rows[15].type, 4);
  // An anti-missile system without rounds: yellow, its count shown.
  mech_->equipmentCounts[0] = 1;
  mech_->antiMissileRounds = 0;
  hud.equipment.Refresh();
  EXPECT_EQ(hud.equipment.rows[0].type, 0);
  EXPECT_EQ(hud.equipment.rows[0].lampColour, HUD_LAMP_YELLOW);
  EXPECT_TRUE(hud.equipment.rows[0].countShown);
}

}  // namespace

namespace {

TEST_F(HudInstruments, RenderingANodePutsBackTheFogItFound) {
  CHudCameraWindow view(10, 10, 75, 100);
  ASSERT_TRUE(view.MakeNodes(world_));
  gw_node* thing = place("thing", 0, 0, -20);
  for (uint32_t fog : {0u, 1u}) {
    gwWorldSetFogState(world_, fog);
    view.RenderNode(thing);
    uint32_t after = 99;
    gwWorldGetFogState(world_, &after);
    EXPECT_EQ(after, fog);
  }
  EXPECT_EQ(view.RenderNode(nullptr), 1);
}

}  // namespace

namespace {

TEST(HudRadarLamp, WarningsChooseTheFrame) {
  struct Case {
    bool lockWarning;
    float beacon;
    int frame;
  } cases[] = {{false, -1.0f, 0}, {false, 0.0f, 0}, {false, 12.0f, 1}, {true, 12.0f, 2}, {true, -1.0f, 2}};
  for (const Case& c : cases) EXPECT_EQ(CHudRadar::LampFrame(c.lockWarning, c.beacon), c.frame);
}

TEST_F(HudInstruments, RadarShowsTheNavPointAndTheArrowPointsAtIt) {
  const int groups[] = {0};
  CHud& hud = hudWithWeapons(1, groups, 0);
  auto* net = new CWaynet(PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, -1), "w");
  net->AppendMarker(new CNavMarker("Point", "alpha", {0, 0, -1200.0f}, nullptr, 0, false, true, false, false, false));
  net->AppendMarker(new CNavMarker("Point", "beta", {0, 0, 1200.0f}, nullptr, 0, false, true, false, false, false));
  net->Activate();
  CWaynet::LoadHudIcons();
  ASSERT_NE(CWaynet::HudIcon(false), nullptr);
  hud.radar.Update(0.0f);
  EXPECT_TRUE(hud.radar.navShown);
  // 1,200 m ahead of a 1,000 m scope: on the rim straight up.
  EXPECT_EQ(hud.radar.navX, hud.radar.x);
  EXPECT_EQ(hud.radar.navY, hud.radar.y - hud.radar.radius);
  // The edge arrow: none while the marker is in view; behind the camera it is off screen;
  // hidden when the HUD is off.
  gw_node* window = gwWindowNew();
  gw_node* camera = gwCameraNew();
  gwWindowSetResolution(window, 640, 480);
  gwNodeAddChild(window, camera);
  gwCameraSetWorld(camera, world_);
  gwCameraSetWindow(camera, window);
  gwCameraSetFOV(camera, 1.5707964f, 1.2f);
  qMat34 level;
  qMatPush(&level);
  gwCameraUpdateView(camera);
  gModSetView(static_cast<gw_camera*>(camera->class_data));
  net->UpdateNavArrow(true);
  EXPECT_TRUE(CWaynet::NavArrow().IsHidden()) << "in view: no arrow";
  net->SelectIndex(1);  // behind the camera (it looks along -z)
  net->UpdateNavArrow(true);
  qMatPop();
  EXPECT_FALSE(CWaynet::NavArrow().IsHidden());
  net->UpdateNavArrow(false);
  EXPECT_TRUE(CWaynet::NavArrow().IsHidden());
  if (CWaynet* active = ActiveWaynet()) active->Deactivate();
  delete net;  // gives up its hold
  CWaynet::ReleaseHudIcons();
  EXPECT_EQ(gWaynetHud.holders, 0);
  EXPECT_EQ(CWaynet::HudIcon(false), nullptr);
  gwNodeDeleteTree(window);
}

}  // namespace

namespace {

TEST_F(HudInstruments, AMechGoingAwayLeavesNoPointerInTheHud) {
  const int groups[] = {0, 1};
  CHud& hud = hudWithWeapons(2, groups, 0);
  hud.weapons.Refresh();
  ASSERT_EQ(hud.GetMech(), mech_);
  CWeaponSet* set = mech_->weaponSet;
  for (CWeapon* w : weapons_) delete w;
  weapons_.clear();
  set->count = 0;
  delete set;
  mech_->weaponSet = nullptr;
  delete mech_;
  mech_ = nullptr;
  EXPECT_EQ(hud.GetMech(), nullptr);
  EXPECT_EQ(hud.weapons.GetWeaponSet(), nullptr);
  EXPECT_FALSE(hud.active);
  CHudWeaponList::WeaponSetChanged(set);  // the old set's address: nothing to rebuild
  EXPECT_FALSE(hud.weapons.rebuildPending);
  hud.Update(0.1f);
  hud.UpdateReadouts(0.1f);
}

}  // namespace

namespace {

TEST_F(HudInstruments, TheZoomViewLooksFromTheMainCameraAndPutsBackTheFogRange) {
  gw_node* window = gwWindowNew();
  gw_node* main = gwCameraNew();
  gwNodeAddChild(window, main);
  gwCameraSetWorld(main, world_);
  gwCameraSetTranslate(main, 5, 10, 20);
  gwCameraSetNearFarClip(main, 2.0f, 900.0f);
  gwWorldSetFogRange(world_, 100.0f, 300.0f);
  CHudZoomWindow zoom;
  EXPECT_EQ(zoom.Render(main, {5, 10, -80}, 100.0f, nullptr), 0);  // closed: nothing
  EXPECT_EQ(zoom.camera, nullptr);
  zoom.Show(-1.0f);
  zoom.Update(0.1f);
  zoom.Render(main, {5, 10, -80}, 100.0f, nullptr);
  ASSERT_NE(zoom.camera, nullptr);
  float x = 0, y = 0, z = 0, n = 0, f = 0;
  gwCameraGetTranslate(zoom.camera, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 5.0f);
  EXPECT_FLOAT_EQ(z, 20.0f);
  gwCameraGetNearFarClip(zoom.camera, &n, &f);
  EXPECT_FLOAT_EQ(n, 2.0f);
  EXPECT_FLOAT_EQ(f, 900.0f);
  gwWorldGetFogRange(world_, &n, &f);
  EXPECT_FLOAT_EQ(n, 100.0f);
  EXPECT_FLOAT_EQ(f, 300.0f);
  gwNodeDeleteTree(window);
}

}  // namespace
