// A small scene of flat, fogged and translucent polygons at 640 x 480, compared with
// reference pictures kept beside this test.
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "rndrFixture.h"
#include "testSupport.h"

namespace {

// The picture's format (green bits) and the threads that draw it.
class Scene : public RndrTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  void TearDown() override {
    RndrTest::TearDown();
    qRndrSetRenderThreads(0);
  }
};

uint32_t rgb(int r, int g, int b) {
  return qVidRGBToPixel(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

// A regular polygon around (cx, cy), in the order the default winding draws.
std::vector<qRndrVertex> ngon(float cx, float cy, float r, int n, float turn, float w0, float dwdx) {
  std::vector<qRndrVertex> v;
  for (int i = 0; i < n; ++i) {
    const float a = turn + static_cast<float>(i) * 6.2831853f / static_cast<float>(n);
    const float x = cx + r * std::cos(a), y = cy - r * std::sin(a);
    v.push_back({x, y, w0 + (x - cx) * dwdx});
  }
  return v;
}

void flat(const std::vector<qRndrVertex>& v, uint32_t colour) {
  qRndrDrawFlatPolygon(v.data(), v.data(), static_cast<int>(v.size()), colour);
}

TEST_P(Scene, MatchesTheReference) {
  const int green = std::get<0>(GetParam());
  qRndrSetRenderThreads(std::get<1>(GetParam()));
  start(640, 480, green);
  // A window in the middle of the picture is an occluder: nothing behind it is drawn.
  const qRndrVertex hole[4] = {{280, 200, 50}, {270, 260, 50}, {330, 270, 50}, {340, 210, 50}};
  qRndrOccluderAdd(hole, 4);
  qRndrSpanBufferReset();

  // Two slanted walls that pass through each other, the near one drawn first.
  const std::vector<qRndrVertex> wallA = {{40, 60, 0.02f}, {60, 420, 0.02f}, {600, 400, 0.08f}, {560, 80, 0.08f}};
  const std::vector<qRndrVertex> wallB = {{30, 300, 0.07f}, {200, 470, 0.07f}, {620, 150, 0.03f}, {400, 20, 0.03f}};
  flat(wallB, rgb(200, 120, 40));
  flat(wallA, rgb(40, 110, 190));
  // A floor far behind everything, drawn last: it only shows where nothing nearer is.
  flat({{0, 0, 0.005f}, {0, 480, 0.005f}, {640, 480, 0.005f}, {640, 0, 0.005f}}, rgb(24, 24, 32));
  // Shapes in front.
  flat(ngon(150, 150, 70, 6, 0.3f, 0.2f, 0.0004f), rgb(90, 200, 90));
  flat(ngon(500, 360, 90, 5, 1.0f, 0.15f, -0.0003f), rgb(220, 220, 60));

  // A fogged fan: fog rising toward its right, toward a grey-blue fog colour.
  float fogColour[3] = {0.55f, 0.6f, 0.7f};
  qRndrSetFogColor(fogColour);
  qRndrUseFogColor();
  const std::vector<qRndrVertex> fan = ngon(470, 120, 95, 7, 0.5f, 0.3f, 0.0f);
  std::vector<float> fog;
  for (const qRndrVertex& p : fan) fog.push_back(std::fmax(0.0f, (p.x - 380.0f) * 1.4f));
  for (int i = 0; i + 2 < static_cast<int>(fan.size()); ++i) {
    const qRndrVertex tri[3] = {fan[0], fan[i + 1], fan[i + 2]};
    const float f[3] = {fog[0], fog[i + 1], fog[i + 2]};
    qRndrDrawFoggedTriangle(tri, fan.data(), f, 3, rgb(230, 40, 40), i);
  }

  // Translucent panes over the scene, one partly behind the green hexagon.
  const std::vector<qRndrVertex> pane1 = {{100, 200, 0.1f}, {120, 330, 0.1f}, {380, 320, 0.1f}, {350, 190, 0.1f}};
  const std::vector<qRndrVertex> pane2 = {{300, 280, 0.5f}, {310, 460, 0.5f}, {470, 440, 0.5f}, {450, 300, 0.5f}};
  const std::vector<qRndrVertex> pane3 = {{60, 40, 0.1f}, {90, 180, 0.1f}, {260, 170, 0.1f}, {230, 60, 0.1f}};
  qRndrDrawTranslucentFlatPolygon(pane1.data(), pane1.data(), 4, 96, rgb(255, 255, 255));
  qRndrDrawTranslucentFlatPolygon(pane2.data(), pane2.data(), 4, 160, rgb(20, 220, 220));
  qRndrDrawTranslucentFlatPolygon(pane3.data(), pane3.data(), 4, 200, rgb(160, 0, 200));
  // A polygon filled straight in, over everything (a shadow of the 2-D layer).
  const std::vector<qRndrVertex> badge = ngon(590, 440, 30, 3, 1.57f, 1, 0);
  qRndrFillPolygon(badge.data(), 3, rgb(255, 255, 255));

  const std::string ref = korv3test::testDir() + (green == 6 ? "/scene565.ppm" : "/scene555.ppm");
  EXPECT_EQ(korv3test::comparePicture16(ref, pixels(), w, h, pitch(), green), "");
  EXPECT_EQ(guardsTouched(), 0);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndThreads, Scene,
                         ::testing::Combine(::testing::Values(6, 5), ::testing::Values(1, 2, 3, 8)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                           return std::string(std::get<0>(i.param) == 6 ? "565" : "555") + "_threads" +
                                  std::to_string(std::get<1>(i.param));
                         });

}  // namespace
