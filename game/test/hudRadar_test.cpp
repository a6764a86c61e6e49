// The cockpit radar: the placement animation, map view without a map, where points land on
// the scope, the mine range, the jitter and the navigation distance text.
#include <cmath>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "hud/hud.h"
#include "hud/hudRadar.h"
#include "mech/weaponDef.h"
#include "qRandom.h"
#include "world/landmine.h"
#include "world/mapBitmap.h"

namespace {

class HudRadarTest : public twodtest::LibraryScreenTest {};

TEST_F(HudRadarTest, PlacementAnimation) {
  CHudRadar radar(60.0f);
  ASSERT_EQ(radar.radius, 50);
  radar.SetLarge(true);
  EXPECT_EQ(radar.lastSound, 16);
  int frames = 0;
  while ((radar.radius != 180 || radar.x != 320 || radar.y != 240) && frames < 100) {
    const int r = radar.radius, x = radar.x, y = radar.y;
    radar.Animate();
    ++frames;
    EXPECT_LE(radar.radius, 180);  // never overshooting
    EXPECT_LE(radar.x, 320);
    EXPECT_LE(radar.y, 240);
    EXPECT_TRUE(radar.radius != r || radar.x != x || radar.y != y);
  }
  EXPECT_EQ(frames, 11);  // ten steps plus one for the remainder
  radar.SetLarge(false);
  EXPECT_EQ(radar.lastSound, 17);
  for (int i = 0; i < 11; ++i) radar.Animate();
  EXPECT_EQ(radar.radius, 50);
  EXPECT_EQ(radar.x, 55);
  // A placement less than 10 pixels away has step 0: nothing moves.
  radar.placements[1] = {55, 60, 59};
  radar.SetLarge(true);
  for (int i = 0; i < 20; ++i) radar.Animate();
  EXPECT_EQ(radar.radius, 50);
  EXPECT_EQ(radar.x, 55);
  EXPECT_EQ(radar.y, 55);
}

TEST_F(HudRadarTest, MapViewWithoutMapTurnsOff) {
  CHudRadar radar(60.0f);
  radar.ToggleMap();
  EXPECT_EQ(radar.mapView, 0);
  EXPECT_EQ(CurrentMap(), nullptr);
}

TEST_F(HudRadarTest, ScopePoints) {
  const qVec3 own{100, 0, 100}, north{0, 0, -1}, east{1, 0, 0};
  int sx, sy;
  struct Case {
    qVec3 forward, p;
    bool clamp;
    int sx, sy;
  } cases[] = {
      {north, {100, 0, 0}, true, 55, 50},     // 100 m ahead of 1000: 5 pixels up
      {north, {200, 0, 100}, true, 60, 55},   // to the right
      {north, {100, 0, -5000}, true, 55, 5},  // far: on the rim
      {north, {100, 0, -5000}, false, 55, -200}, {east, {200, 0, 100}, true, 55, 50},  // facing east, east is up
      {east, {100, 0, 0}, true, 50, 55},                                               // and north is left
  };
  for (const Case& c : cases) {
    CHudRadar::ScopePoint(own, c.forward, c.p, 1000.0f, 50, 55, 55, c.clamp, &sx, &sy);
    EXPECT_EQ(sx, c.sx) << c.p.x << " " << c.p.z;
    EXPECT_EQ(sy, c.sy) << c.p.x << " " << c.p.z;
  }
  EXPECT_TRUE(CHudRadar::MineInRange(own, {100, 0, 200}));
  EXPECT_FALSE(CHudRadar::MineInRange(own, {100, 0, 201}));
  EXPECT_FALSE(CHudRadar::MineInRange(own, {171.5f, 0, 171.5f}));
}

TEST_F(HudRadarTest, JitterAndNavigationText) {
  const qVec3 p{10, 5, -10};
  const qVec3 same = CHudRadar::Jittered(p, 0.0f);
  EXPECT_EQ(same.x, p.x);
  EXPECT_EQ(same.z, p.z);
  qSRand(3);
  bool moved = false;
  for (int i = 0; i < 200; ++i) {
    const qVec3 q = CHudRadar::Jittered(p, 0.5f * 100.0f);
    EXPECT_LE(std::fabs(q.x - p.x), 50.0f);
    EXPECT_LE(std::fabs(q.z - p.z), 50.0f);
    EXPECT_EQ(q.y, p.y);
    moved |= q.x != p.x;
  }
  EXPECT_TRUE(moved);
  bool km = true;
  EXPECT_EQ(CHudRadar::NavDistance(1000.0f, &km), "1000");
  EXPECT_FALSE(km);
  EXPECT_EQ(CHudRadar::NavDistance(999.2f, &km), "1000");
  EXPECT_EQ(CHudRadar::NavDistance(1200.0f, &km), "1.20");
  EXPECT_TRUE(km);
  CHudRadar radar(60.0f);
  radar.SetInterference(3.0f);
  EXPECT_EQ(radar.GetJitter(), 1.0f);
  radar.SetInterference(-1.0f);
  EXPECT_EQ(radar.GetJitter(), 0.0f);
}

// Region outlines keep every point of their nets, however many, and close themselves.
TEST_F(HudRadarTest, OutlinesOfAnySize) {
  qTwoDSetOptions(0, 640, 480);
  CHud hud(nullptr);
  hud.SetActive(1);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 40 + k * 5; ++i) {
      const float a = float(i) * 0.15f, r = 300.0f + 100.0f * float(k);
      hud.radar.outlines[k].push_back({r * std::cos(a), 0, r * std::sin(a)});
    }
  hud.radar.mines = {{{0, 0, 100}, 1}, {{0, 0, 101}, 1}};
  hud.radar.blips = {{{0, 0, -500}, 0}, {{0, 0, -5000}, 1}};  // the far one is outside the scope
  hud.radar.Update(0.016f);
  EXPECT_EQ(hud.radar.drawnSegments, 40 + 45);
  EXPECT_EQ(hud.radar.drawnMines, 1);
  EXPECT_EQ(hud.radar.drawnBlips, 1);
  // Three points or fewer draw no outline.
  hud.radar.outlines[0].resize(3);
  hud.radar.outlines[1].clear();
  hud.radar.Update(0.016f);
  EXPECT_EQ(hud.radar.drawnSegments, 0);
}

// The frame's mines are the field's armed points; nothing flying gives no blips.
TEST_F(HudRadarTest, ArmedMinesOfTheFieldComeOnTheRadar) {
  qTwoDSetOptions(0, 640, 480);
  CHud hud(nullptr);
  hud.radar.blips = {{{0, 0, -500}, 0}};
  CLandmineField& field = LandmineField();
  field.points = {{true, {1, 0, 2}}, {false, {3, 0, 4}}, {true, {5, 0, 6}}};
  hud.radar.CollectPoints();
  field.Clear();
  ASSERT_EQ(hud.radar.mines.size(), 2u);
  EXPECT_EQ(hud.radar.mines[1].position.x, 5.0f);
  EXPECT_EQ(hud.radar.mines[0].flag, 1);
  EXPECT_EQ(hud.radar.blips.size(), CMissileList::Entries().size());
}

}  // namespace
