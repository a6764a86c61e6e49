// The valley's morning sun as a player meets it in the campaign's first mission
// (play/valleySun.keys): turned towards the low sun in the east-south-east, on the software
// rasteriser and on the 3-D device, the mech sees its disc and its flare laid across the middle
// of the view from it; turned away, no flare.
#include <algorithm>
#include <cmath>
#include <string>

#include "playScenario.h"

// A namespace of its own: the scenarios are compiled together, one unity file for several.
namespace valleysuntest {

// The flare's violet hexagon and pale blue ring over the day's sky and land: blue strong, red
// as strong as green (the sky's blues are greener than red, the clouds near white).
bool FlareViolet(const uint8_t* p) { return p[2] >= 200 && p[0] + 8 >= p[1] && p[2] >= p[0] + 25 && p[0] >= 150; }

// The sun's disc under the flare's star: white to pale yellow.
bool SunBright(const uint8_t* p) { return p[0] >= 240 && p[1] >= 220 && p[2] >= 170; }

struct Seen {
  int flarePixels = 0;
  double flareX = 0, flareY = 0;
};

// Counted over the 3-D view between the radar and the weapon list, above the dashboard.
Seen Look(const playcheck::Picture& p) {
  Seen s;
  for (int y = p.height * 8 / 100; y < p.height * 60 / 100; ++y)
    for (int x = p.width * 15 / 100; x < p.width * 85 / 100; ++x) {
      if (!FlareViolet(p.At(x, y))) continue;
      ++s.flarePixels;
      s.flareX += x;
      s.flareY += y;
    }
  if (s.flarePixels) s.flareX /= s.flarePixels, s.flareY /= s.flarePixels;
  return s;
}

class ValleySun : public integrationtest::PlayScenario, public ::testing::WithParamInterface<bool> {};

TEST_P(ValleySun, TheMorningSunFlaresWhenTheMechTurnsToIt) {
  UseHardware(GetParam());
  ASSERT_EQ(PlayScenarioScript("valleySun.keys", {}, 3000), 0) << Log();
  const playcheck::Picture sun = Shot("sun.ppm"), away = Shot("away.ppm");
  ASSERT_FALSE(sun.Empty());
  ASSERT_FALSE(away.Empty());
  const Seen facing = Look(sun);
  EXPECT_GT(facing.flarePixels, 1500) << "no flare facing the sun";
  // The hexagon is the sun's mirror image across the vertical line through the middle of the
  // view, level with it: where the sun's disc shines.
  const int sunX = sun.width - static_cast<int>(facing.flareX), sunY = static_cast<int>(facing.flareY);
  EXPECT_GT(std::abs(sunX - sun.width / 2), sun.width / 10) << "the sun stands off the middle of the view";
  int bright = 0;
  for (int y = std::max(0, sunY - 20); y <= std::min(sun.height - 1, sunY + 20); ++y)
    for (int x = std::max(0, sunX - 20); x <= std::min(sun.width - 1, sunX + 20); ++x)
      bright += SunBright(sun.At(x, y));
  EXPECT_GT(bright, 20) << "no sun at (" << sunX << ", " << sunY << "), across the middle from the flare's hexagon";
  EXPECT_LT(Look(away).flarePixels, 50) << "a flare with the sun behind the mech";
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ValleySun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Device" : "Software"; });

}  // namespace valleysuntest
