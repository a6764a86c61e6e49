// The cockpit HUD object: its layout by video mode, the interference values and their decay,
// the damage cap and the mission timer's text.
#include <cmath>
#include <string>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "hud/hud.h"
#include "qError.h"
#include "qRandom.h"
#include "qReader.h"
#include "testSupport.h"

namespace {

// How many HUDs exist now, counted through the walk the program runs over them.
int liveHuds() {
  int n = 0;
  HudForEach([&n](CHud*) { ++n; });
  return n;
}

class HudObjectTest : public twodtest::LibraryScreenTest {
 protected:
  void TearDown() override {
    // Every process-wide piece of the HUD, the weapon list's lamps and fonts among them: they
    // were taken from this test's image library, which goes now.
    HudProcessReset();
    LibraryScreenTest::TearDown();
  }
  static qRdrValue* Parse(const std::string& text) { return qRdrParseText(text.data(), text.size()); }
  static bool Reported(const std::string& part) {
    for (const qErrRecord& r : qErrRecords())
      if (r.message.find(part) != std::string::npos) return true;
    return false;
  }
};

const char* const kLayout =
    "V640x480 (\n"
    "  MFD (size (80 90) position (500 360))\n"
    "  TARGET (size (70 60))\n"
    "  TIMER (position (570 12))\n"
    "  GAUGES (speed_frame (560 250) heat_bar (1 2 3))\n"
    "  WEAPONS (width \"wide\" position (400 20))\n"
    "  EQUIPMENT (width 150 position (480 160))\n"
    ")\n"
    "V800x600 (TIMER (position (740 15)) MFD (position (690 490)))\n";

TEST_F(HudObjectTest, LayoutByVideoMode) {
  qRdrValue* file = Parse(kLayout);
  ASSERT_NE(file, nullptr);
  struct Case {
    int mode;
    int timerX, sideLeft, targetLeft, speedFrameX, equipmentRight, weaponLeft;
  } cases[] = {
      {3, 570, 500, 10, 560, 630, 400},                                     // MFD moved, TARGET without position kept
      {5, 570, 500, 10, 560, 630, 400},  {6, 740, 530, 10, 575, 640, 530},  // MFD position without size: kept
      {4, 580, 530, 10, 575, 640, 530},  // mode 4 reads no section although the file has them
      {11, 580, 530, 10, 575, 640, 530},
  };
  for (const Case& c : cases) {
    qErrClearRecords();
    CHud hud(nullptr);
    hud.LoadLayoutFrom(nullptr, file, c.mode);
    EXPECT_EQ(hud.timer.GetX(), c.timerX) << c.mode;
    EXPECT_EQ(hud.side.rect.left, c.sideLeft) << c.mode;
    EXPECT_EQ(hud.target.rect.left, c.targetLeft) << c.mode;
    EXPECT_EQ(hud.gauges.speedFrame.GetX(), c.speedFrameX) << c.mode;
    EXPECT_EQ(hud.equipment.rect.right, c.equipmentRight) << c.mode;
    EXPECT_EQ(hud.weapons.x, c.weaponLeft) << c.mode;
    EXPECT_FALSE(hud.active);  // no owner: inactive
    const bool read = c.mode == 3 || c.mode == 5;
    EXPECT_EQ(Reported("hud.qrd: V640x480: GAUGES \"heat_bar\" is not two ints"), read) << c.mode;
    EXPECT_EQ(Reported("hud.qrd: V640x480: WEAPONS \"width\" is not an int"), read) << c.mode;
  }
  EXPECT_EQ(std::string(CHud::SectionForVideoMode(10)), "V1600x1200");
  qRdrFree(file);
  // Without a file every instrument keeps its built-in place.
  CHud hud(nullptr);
  hud.LoadLayoutFrom(nullptr, nullptr, 3);
  EXPECT_EQ(hud.side.rect.left, 530);
  EXPECT_EQ(hud.side.rect.bottom, 470);
  EXPECT_EQ(hud.target.rect.right, 85);
}

// Layout values are screen pixels: one far off any screen is clamped with a report, so the
// displays' edges, panel areas and list rows built from it stay inside an int.
TEST_F(HudObjectTest, LayoutValuesOffEveryScreenAreClamped) {
  qRdrValue* file = Parse(
      "V640x480 (\n"
      "  MFD (size (2147483647 2147483647) position (2147483647 -2147483647))\n"
      "  TIMER (position (-2147483647 2147483647))\n"
      "  GAUGES (speed_frame (2147483647 2147483647))\n"
      "  WEAPONS (width 2147483647 position (2147483647 2147483647))\n"
      "  EQUIPMENT (width 2147483647 position (2147483647 2147483647))\n"
      ")\n");
  ASSERT_NE(file, nullptr);
  qErrClearRecords();
  CHud hud(nullptr);
  hud.LoadLayoutFrom(nullptr, file, 3);
  hud.FrameUpdate(0.05f);
  EXPECT_EQ(hud.side.rect.left, 4096);
  EXPECT_EQ(hud.side.rect.top, -4096);
  EXPECT_EQ(hud.side.rect.right, 8192);
  EXPECT_EQ(hud.timer.GetX(), -4096);
  EXPECT_EQ(hud.weapons.x, 4096);
  EXPECT_TRUE(Reported("hud.qrd: V640x480: MFD \"size\" value 2147483647 is outside -4096..4096; clamped"));
  EXPECT_TRUE(Reported("hud.qrd: V640x480: TIMER \"position\" value -2147483647 is outside"));
  qRdrFree(file);
}

TEST_F(HudObjectTest, InterferenceKinds) {
  CHud hud(nullptr);
  hud.AddValue(0.3f, HUD_KIND_ALL, 1.0f);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(hud.Value(k), 0.3f);
    EXPECT_FLOAT_EQ(hud.HoldTime(k), 1.0f);
  }
  hud.ResetValues();
  qSRand(7);
  hud.AddValue(0.5f, HUD_KIND_RANDOM, 0.0f);
  int changed = 0;
  for (int k = 0; k < 4; ++k) changed += hud.Value(k) != 0.0f;
  EXPECT_EQ(changed, 1);
  hud.ResetValues();
  hud.AddValue(0.5f, 6, 1.0f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(hud.Value(k), 0.0f);
  // Raise keeps the larger value and hold; the capped add stops at the cap but raises the hold.
  hud.RaiseValue(0.4f, HUD_KIND_SIDE, 0.5f);
  hud.RaiseValue(0.2f, HUD_KIND_SIDE, 2.0f);
  EXPECT_FLOAT_EQ(hud.Value(HUD_KIND_SIDE), 0.4f);
  EXPECT_FLOAT_EQ(hud.HoldTime(HUD_KIND_SIDE), 2.0f);
  hud.AddValueCapped(0.3f, HUD_KIND_TARGET, 0.1f, 0.25f);
  EXPECT_FLOAT_EQ(hud.Value(HUD_KIND_TARGET), 0.25f);
  hud.AddValueCapped(0.3f, HUD_KIND_TARGET, 3.0f, 0.25f);
  EXPECT_FLOAT_EQ(hud.Value(HUD_KIND_TARGET), 0.25f);
  EXPECT_FLOAT_EQ(hud.HoldTime(HUD_KIND_TARGET), 3.0f);
}

TEST_F(HudObjectTest, FlickerAndDecay) {
  CHud hud(nullptr);
  hud.SetActive(1);
  hud.target.mode = 1;
  hud.AddValue(0.95f, HUD_KIND_TARGET, 0.5f);
  hud.FrameUpdate(0.1f);
  EXPECT_FLOAT_EQ(hud.drawn[HUD_KIND_TARGET], 0.9f);
  EXPECT_EQ(hud.drawn[HUD_KIND_SIDE], 0.0f);
  EXPECT_FLOAT_EQ(hud.Value(HUD_KIND_TARGET), 0.95f);  // held
  for (int i = 0; i < 4; ++i) hud.FrameUpdate(0.1f);
  EXPECT_NEAR(hud.HoldTime(HUD_KIND_TARGET), 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(hud.Value(HUD_KIND_TARGET), 0.95f);
  hud.FrameUpdate(0.1f);  // the hold is spent: 0.3 a second from now on
  EXPECT_NEAR(hud.Value(HUD_KIND_TARGET), 0.92f, 1e-5f);
  for (int i = 0; i < 10; ++i) hud.FrameUpdate(0.1f);
  EXPECT_NEAR(hud.Value(HUD_KIND_TARGET), 0.62f, 1e-4f);
  for (int i = 0; i < 40; ++i) hud.FrameUpdate(0.1f);
  EXPECT_EQ(hud.Value(HUD_KIND_TARGET), 0.0f);  // never below 0
  // A mode-0 target display and a hidden HUD draw nothing.
  hud.target.mode = 0;
  hud.AddValue(0.5f, HUD_KIND_TARGET, 0.0f);
  hud.FrameUpdate(0.01f);
  EXPECT_EQ(hud.drawn[HUD_KIND_TARGET], 0.0f);
  hud.AddValue(0.5f, HUD_KIND_SIDE, 0.0f);
  hud.Hide();
  hud.FrameUpdate(0.01f);
  EXPECT_EQ(hud.drawn[HUD_KIND_SIDE], 0.0f);
}

TEST_F(HudObjectTest, DamageCapAndTimer) {
  struct Cap {
    float g, cap;
  } caps[] = {{0.4f, -1.0f}, {0.5f, -1.0f}, {0.39999f, 0.0f}, {0.3f, 0.125f}, {0.2f, 0.25f}, {0.0f, 1.25f}};
  for (const Cap& c : caps)
    if (c.cap < 0.0f)
      EXPECT_LT(CHud::DamageCap(c.g), 0.0f) << c.g;
    else
      EXPECT_NEAR(CHud::DamageCap(c.g), c.cap, 1e-4f) << c.g;
  struct Time {
    float t;
    const char* text;
  } times[] = {{3700.0f, "01:01:40"}, {-3700.0f, "-1:01:40"}, {0.0f, "00:00:00"},
               {59.99f, "00:00:59"},  {-0.5f, "00:00:00"},    {360000.0f, "100:00:00"}};
  for (const Time& t : times) EXPECT_EQ(CHud::FormatTimer(t.t), t.text) << t.t;
}

TEST_F(HudObjectTest, ObjectivesToggleAndLiveCount) {
  const int before = liveHuds();
  {
    CHud hud(nullptr);
    EXPECT_EQ(liveHuds(), before + 1);
    EXPECT_FALSE(hud.ObjectivesShown());
    hud.ToggleObjectives();
    EXPECT_TRUE(hud.ObjectivesShown());
    hud.ToggleObjectives();
    EXPECT_FALSE(hud.ObjectivesShown());
    EXPECT_EQ(hud.DrawPanels(0.1f), 0);  // no owner
  }
  EXPECT_EQ(liveHuds(), before);
}

TEST_F(HudObjectTest, Commands) {
  CHud hud(nullptr);
  struct Case {
    int command;
    bool handled;
  } cases[] = {{67, true},  {104, true}, {116, true}, {117, true}, {165, true},
               {107, true}, {21, true},  {20, true},  {999, false}};
  for (const Case& c : cases) EXPECT_EQ(HudCommand(&hud, c.command), c.handled) << c.command;
  EXPECT_TRUE(hud.ObjectivesShown());
  EXPECT_EQ(hud.radar.large, 1);
  EXPECT_EQ(hud.side.mode, 1);
  EXPECT_EQ(hud.target.mode, 3);    // without a target the target display keeps its mode
  EXPECT_EQ(hud.radar.mapView, 0);  // no map: map view turns itself off
  EXPECT_TRUE(hud.active);          // no owner to refuse
  EXPECT_FALSE(hud.reticle.zoom.IsHidden());
  EXPECT_TRUE(HudCommand(nullptr, 166));
  EXPECT_FALSE(HudCommand(nullptr, 67));
}

}  // namespace
