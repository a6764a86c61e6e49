// What the weapons put on the cockpit's view: the arm pods, which the torso carries, stay where
// the pilot sees them while the torso twists, and an enemy's beam reads as a beam, never as a
// red wedge over the view.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "playScenario.h"

namespace {

using playcheck::Picture;

class WeaponsOnScreen : public integrationtest::PlayScenario {
 protected:
  // Pixels of the rectangle that pass the test.
  template <class Test>
  static int Count(const Picture& p, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += test(p.At(x, y));
    return n;
  }
  // The beam's red: strong red, little green and blue.
  static bool Red(const uint8_t* c) { return c[0] > 170 && c[1] < 90 && c[2] < 90; }
};

// The sample mission in the cockpit (enemyFireAndTwist.keys): the torso twists left and back
// right, a picture every few frames; then the enemy lance comes and fires on the player: a
// picture every tenth of a second from the first laser hit on the player's mech, then one a
// second. In each picture of the twist the arm pods fill part of the lower corners
// (a twentieth at least) and hardly any of the view's middle third. No picture of the fight is
// more than 5% beam red (two of the lance's red mechs close by make 2%): a beam that ends on
// the player's mech is a line, not a wedge across the view.
TEST_F(WeaponsOnScreen, TheArmsStayInPlaceAsTheTorsoTwistsAndABeamReadsAsABeam) {
  ASSERT_EQ(PlayScenarioScript("enemyFireAndTwist.keys"), 0) << Log();
  const Picture still = Shot("twist0.ppm");
  ASSERT_FALSE(still.Empty());
  const int w = still.width, h = still.height;
  // The arm pods' khaki camouflage (red and green alike, blue well below: neither the meadow's
  // green nor the road's and the buildings' grey) fills the lower corners of the view, beside the
  // console, and stays out of its middle third however the torso turns.
  const auto pod = [](const uint8_t* c) {
    return c[0] > 90 && c[1] > 90 && c[2] + 25 < c[0] && std::abs(c[0] - c[1]) < 25;
  };
  const int top = h * 55 / 100, bottom = h * 80 / 100;
  for (int i = 0; i <= 11; ++i) {
    const std::string name = "twist" + std::to_string(i) + ".ppm";
    const Picture p = Shot(name);
    ASSERT_FALSE(p.Empty()) << name;
    const int left = Count(p, 0, top, w / 4, bottom, pod), right = Count(p, w * 3 / 4, top, w, bottom, pod);
    const int middle = Count(p, w / 3, top, w * 2 / 3, bottom, pod);
    EXPECT_GT(left, (bottom - top) * w / 4 / 20) << name << ": no arm pod at the left";
    EXPECT_GT(right, (bottom - top) * w / 4 / 20) << name << ": no arm pod at the right";
    EXPECT_LT(middle, (bottom - top) * w / 3 / 100) << name << ": an arm pod in the middle of the view";
  }
  int most = 0;
  std::string where;
  for (int i = 0; i < 36; ++i) {
    const std::string name = "fire" + std::to_string(i) + ".ppm";
    const Picture p = Shot(name);
    ASSERT_FALSE(p.Empty()) << name;
    const int red = Count(p, 0, 0, p.width, p.height * 3 / 4, Red);
    if (red > most) most = red, where = name;
  }
  EXPECT_LE(most, w * h / 20) << where << ": a red wedge over the view";
}

}  // namespace
