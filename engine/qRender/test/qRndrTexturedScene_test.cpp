// A textured cube over a mip-mapped floor at 640 x 480 in 5-6-5, compared with a reference
// picture kept beside this test: the floor opaque with its levels, the cube's top keyed, its
// right face translucent, its left face and a floating sign fogged through fog palettes.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rndrFixture.h"
#include "testSupport.h"
#include "texFixture.h"

namespace {

// The threads that draw the picture.
class TexturedScene : public RndrTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    RndrTest::TearDown();
    qRndrSetRenderThreads(0);
  }
};

uint16_t rgb16(int r, int g, int b) {
  return static_cast<uint16_t>(
      qVidRGBToPixel(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)));
}

// A view-space polygon projected; its vertices in the order the default winding draws when it
// faces the viewer (false when it faces away).
struct Projected {
  std::vector<qRndrVertex> screen;
  std::vector<qVec3> view;
};
// The camera looks down by 0.55 radians: world points to view space.
qVec3 toView(const qVec3& p) {
  const float c = std::cos(0.55f), s = std::sin(0.55f);
  return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}
bool project(std::vector<qVec3> world, Projected& out) {
  std::vector<qVec3> view;
  for (const qVec3& w : world) view.push_back(toView(w));
  std::vector<qVec3> s(view.size());
  qViewProject(view.data(), s.data(), static_cast<int>(view.size()));
  float area = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const qVec3& a = s[i];
    const qVec3& b = s[(i + 1) % s.size()];
    area += a.x * b.y - b.x * a.y;
  }
  if (area > 0) return false;  // clockwise on screen: the back
  out.screen.clear();
  for (const qVec3& p : s) out.screen.push_back({p.x, p.y, p.z});
  out.view = view;
  return true;
}

TEST_P(TexturedScene, CubeOverAMipMappedFloor) {
  qRndrSetRenderThreads(GetParam());
  start(640, 480, 6);
  clear(rgb16(40, 48, 72));
  qViewSetProjection(0, 0, 320, 240, 1.2f, 1.2f, 0.5f, 100.0f);
  float fogColour[3] = {0.62f, 0.66f, 0.74f};
  qRndrSetFogColor(fogColour);
  qRndrUseFogColor();
  qRndrSetFogBlockRGB(fogColour);
  const int block = qRndrGetFogBlock();
  ASSERT_GE(block, 0);

  // The floor: a checker whose levels are tinted apart, 128 down to 8 texels wide.
  const uint16_t tints[5][2] = {{rgb16(200, 200, 190), rgb16(90, 90, 80)},
                                {rgb16(200, 150, 150), rgb16(90, 60, 60)},
                                {rgb16(150, 200, 150), rgb16(60, 90, 60)},
                                {rgb16(150, 150, 210), rgb16(60, 60, 100)},
                                {rgb16(210, 200, 120), rgb16(100, 90, 40)}};
  std::vector<TestTexture> floor;
  floor.reserve(5);
  for (int i = 0; i < 5; ++i) {
    const int size = 128 >> i, square = 16 >> i;
    floor.emplace_back(size, size,
                       [&, i, square](int x, int y) { return tints[i][((x / square) + (y / square)) & 1]; });
  }
  for (int i = 0; i < 4; ++i) floor[i].entry.next = &floor[i + 1].entry;
  for (int i = 1; i < 5; ++i) floor[i].image.levelScale = static_cast<float>(1 << i);
  // In strips from near to far, each strip's level chosen by its nearest vertex.
  Projected p;
  qRndrSelectShadeLevel(nullptr, 0);
  const float strips[] = {1.0f, 2.5f, 4.5f, 8.0f, 14.0f, 24.0f, 45.0f};
  for (int i = 0; i + 1 < 7; ++i) {
    const float z0 = strips[i], z1 = strips[i + 1];
    ASSERT_TRUE(project({{-9, 3.0f, z1}, {-9, 3.0f, z0}, {9, 3.0f, z0}, {9, 3.0f, z1}}, p));
    const qVec2 uv[3] = {{0, z1 / 2}, {0, z0 / 2}, {9, z0 / 2}};
    qRndrQueueTextured(p.screen.data(), p.view.data(), p.screen.data(), uv, 4, &floor[0].entry, 1.0f, 0);
  }

  // The cube: 1.6 units wide on the floor around (-0.4, 5), turned 35 degrees.
  const float c = std::cos(0.61f), s = std::sin(0.61f);
  auto corner = [&](float x, float y, float z) {
    return qVec3{-0.4f + 0.8f * (x * c - z * s), y, 5.0f + 0.8f * (x * s + z * c)};
  };
  const qVec3 k[8] = {corner(-1, 1.4f, -1), corner(1, 1.4f, -1), corner(1, 1.4f, 1), corner(-1, 1.4f, 1),
                      corner(-1, 3.0f, -1), corner(1, 3.0f, -1), corner(1, 3.0f, 1), corner(-1, 3.0f, 1)};
  const qVec2 faceUv[3] = {{0, 0}, {0, 1}, {1, 1}};
  // Top: keyed bars with holes (texel 0).
  TestTexture keyed(
      64, 64, [&](int x, int y) { return ((x / 8) + (y / 8)) % 3 == 0 ? uint16_t{0} : rgb16(230, 120, 30 + x * 3); },
      {}, QIMG_HAS_ALPHA);
  // Right: translucent glass stripes.
  TestTexture glass(64, 64, [&](int x, int y) { return rgb16(60 + x * 2, 160, 220 - y); });
  // Left and the sign: a paletted texture extended by the fog block's 32 levels.
  std::vector<uint16_t> base(256);
  for (int i = 0; i < 256; ++i) base[i] = rgb16(i, 255 - i, (i * 7) & 255);
  std::vector<uint16_t> pal(256 + static_cast<size_t>(qImgShadeCount()) * 32 * 256);
  std::copy(base.begin(), base.end(), pal.begin());
  ShadeRecord shade{fogColour[0], fogColour[1], fogColour[2], fogColour[0], fogColour[1], fogColour[2], 0.0f, 1.0f};
  for (int level = 0; level < 32; ++level)
    qImgShadeLevel(&shade, base.data(), 256, level, pal.data() + 256 + (block * 32 + level) * 256);
  TestTexture painted(
      32, 32, [](int x, int y) { return static_cast<uint16_t>((x * 8 + y * 3) & 255); }, pal);

  const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 1, 0}, {5, 6, 2, 1}, {6, 7, 3, 2}, {7, 4, 0, 3}, {4, 7, 6, 5}};
  int drawn = 0;
  for (const auto& f : faces) {
    if (!project({k[f[0]], k[f[1]], k[f[2]], k[f[3]]}, p)) continue;
    ++drawn;
    const float cx = (p.screen[0].x + p.screen[2].x) / 2;
    if (f[0] == 0 && f[1] == 1) {
      qRndrQueueTextured(p.screen.data(), nullptr, p.screen.data(), faceUv, 4, &keyed.entry, 1.0f, 0);
    } else if (cx > 260) {
      qRndrQueueTextured(p.screen.data(), p.view.data(), p.screen.data(), faceUv, 4, &glass.entry, 0.55f, 0);
    } else {
      const float fog[4] = {0, 255, 120, 40};
      qRndrQueueTexturedShaded(p.screen.data(), p.view.data(), p.screen.data(), faceUv, fog, 255, 4, &painted.entry, 1,
                               0);
    }
  }
  EXPECT_EQ(drawn, 3);
  // A floating hexagonal sign, fogged from its left (none) to its right (full).
  std::vector<qVec3> hex;
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * 1.0471976f;
    hex.push_back({2.6f + 1.0f * std::cos(a), 1.0f - 1.0f * std::sin(a), 6.0f + 0.7f * std::cos(a)});
  }
  if (!project(hex, p)) {
    std::reverse(hex.begin(), hex.end());
    ASSERT_TRUE(project(hex, p));
  }
  std::vector<float> fog;
  float left = 1e9f, right = -1e9f;
  for (const qRndrVertex& v : p.screen) {
    left = std::min(left, v.x);
    right = std::max(right, v.x);
  }
  for (const qRndrVertex& v : p.screen) fog.push_back(255.0f * (v.x - left) / (right - left));
  const qVec2 hexUv[3] = {{0, 0}, {0.3f, 1}, {1, 1}};
  qRndrQueueTexturedShaded(p.screen.data(), p.view.data(), p.screen.data(), hexUv, fog.data(), 255, 6, &painted.entry,
                           1, 0);

  EXPECT_EQ(qRndrTransparentCount(), 2);
  qRndrFlushTransparent();
  const std::string ref = korv3test::testDir() + "/texturedScene565.ppm";
  EXPECT_EQ(korv3test::comparePicture16(ref, pixels(), w, h, pitch(), 6), "");
  EXPECT_EQ(guardsTouched(), 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, TexturedScene, ::testing::Values(1, 2, 3, 8));

}  // namespace
