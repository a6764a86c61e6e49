// Light points and the lens flare as a player sees them, on the software rasteriser and on the
// 3-D device (play/lightPoints.keys): at dusk over the lake basin, facing the setting sun, the
// sun's flare lays its squares along the line from the light through the middle of the view
// (its large violet hexagon on the far side, level with the sun) and the relay mast's steady red
// lights show as points; facing away, neither shows.
#include <algorithm>
#include <string>

#include "playScenario.h"

// A namespace of its own: the scenarios are compiled together, one unity file for several.
namespace lightpointstest {

// A texel of the flare's hexagon or ring laid over the dusk's land and sky: its blue is strong
// and at least its green and near its red; the dusk's own colours stay short of that blue.
bool FlareBlue(const uint8_t* p) { return p[2] >= 140 && p[2] + 16 >= p[0] && p[2] >= p[1] + 8; }

// The beacons' red (255, 16, 8): full red, a little green and blue. The HUD's reds have no
// green; the mast's red paint, lit and hazed, is darker.
bool BeaconRed(const uint8_t* p) { return p[0] >= 240 && p[1] >= 8 && p[1] <= 28 && p[2] <= 20; }

// The sun's disc under the flare's star: white to pale yellow.
bool SunBright(const uint8_t* p) { return p[0] >= 240 && p[1] >= 200 && p[2] >= 140; }

struct Seen {
  int flarePixels = 0;
  double flareX = 0, flareY = 0;  // the centre of the flare's blue pixels
  int beacons = 0;
};

// Counted over the 3-D view between the radar and the weapon list, above the dashboard.
Seen Look(const playcheck::Picture& p) {
  Seen s;
  for (int y = p.height * 8 / 100; y < p.height * 60 / 100; ++y)
    for (int x = p.width * 15 / 100; x < p.width * 75 / 100; ++x) {
      const uint8_t* c = p.At(x, y);
      if (BeaconRed(c)) ++s.beacons;
      if (!FlareBlue(c)) continue;
      ++s.flarePixels;
      s.flareX += x;
      s.flareY += y;
    }
  if (s.flarePixels) s.flareX /= s.flarePixels, s.flareY /= s.flarePixels;
  return s;
}

class LightPoints : public integrationtest::PlayScenario, public ::testing::WithParamInterface<bool> {};

TEST_P(LightPoints, TheSettingSunFlaresAndTheMastsBeaconsShowOnlyWhenFacingThem) {
  UseHardware(GetParam());
  ASSERT_EQ(PlayScenarioScript("lightPoints.keys", {}, 3000), 0) << Log();
  const playcheck::Picture sun = Shot("sun.ppm"), away = Shot("away.ppm");
  ASSERT_FALSE(sun.Empty());
  ASSERT_FALSE(away.Empty());

  const Seen facing = Look(sun);
  // The hexagon alone is some 100 pixels across.
  EXPECT_GT(facing.flarePixels, 3000) << "no flare facing the sun";
  // It is the light's mirror image across the vertical line through the middle of the view,
  // level with it: where the sun itself shines.
  const int sunX = sun.width - static_cast<int>(facing.flareX), sunY = static_cast<int>(facing.flareY);
  EXPECT_GT(std::abs(sunX - sun.width / 2), sun.width / 10) << "the sun stands off the middle of the view";
  int bright = 0;
  for (int y = std::max(0, sunY - 15); y <= std::min(sun.height - 1, sunY + 15); ++y)
    for (int x = std::max(0, sunX - 15); x <= std::min(sun.width - 1, sunX + 15); ++x)
      bright += SunBright(sun.At(x, y));
  EXPECT_GT(bright, 20) << "no sun at (" << sunX << ", " << sunY << "), across the middle from the flare's hexagon";
  EXPECT_GE(facing.beacons, 1) << "the relay mast's red lights";

  const Seen behind = Look(away);
  EXPECT_LT(behind.flarePixels, 50) << "a flare with the sun behind the mech";
  EXPECT_EQ(behind.beacons, 0);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, LightPoints, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Device" : "Software"; });

}  // namespace lightpointstest
