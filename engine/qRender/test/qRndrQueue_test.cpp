// The transparent and overwrite polygon queues.
#include <algorithm>
#include <vector>

#include "qRandom.h"
#include "rndrFixture.h"
#include "texFixture.h"

namespace {

using Queue = RndrTest;

// An axis-aligned rectangle of constant depth, in the order the default winding draws.
std::vector<qRndrVertex> rect(float x0, float y0, float x1, float y1, float w) {
  return {{x0, y0, w}, {x0, y1, w}, {x1, y1, w}, {x1, y0, w}};
}

void addFlat(const std::vector<qRndrVertex>& v, uint16_t colour, int alpha, int overwrite = 0) {
  qRndrQueueFlat(v.data(), v.data(), colour, alpha, static_cast<int>(v.size()), overwrite);
}

const qVec2 kUv[3] = {{0, 0}, {0, 1}, {1, 1}};

TEST_F(Queue, OpaqueIsDrawnAtOnceTranslucentIsQueued) {
  start();
  addFlat(rect(0, 0, 10, 10, 1), 0xF800, 255);
  EXPECT_EQ(at(5, 5), 0xF800);
  EXPECT_EQ(qRndrTransparentCount(), 0);
  addFlat(rect(20, 0, 30, 10, 1), 0x001F, 254);
  EXPECT_EQ(qRndrTransparentCount(), 1);
  EXPECT_EQ(at(25, 5), 0);
  qRndrFlushTransparent();
  EXPECT_EQ(qRndrTransparentCount(), 0);
  EXPECT_NE(at(25, 5), 0);
  // An opaque fogged flat polygon is drawn at once even when overwrite is asked.
  const std::vector<qRndrVertex> v = rect(40, 0, 50, 10, 1);
  const float fog[4] = {0, 0, 0, 0};
  qRndrQueueFlatShaded(v.data(), v.data(), 0x07E0, 255, fog, 4, 1);
  EXPECT_EQ(at(45, 5), 0x07E0);
  EXPECT_EQ(qRndrOverwriteCount(), 0);
  // Below full alpha it goes to the queues as a flat polygon.
  qRndrQueueFlatShaded(v.data(), v.data(), 0x07E0, 100, fog, 4, 1);
  EXPECT_EQ(qRndrOverwriteCount(), 1);
}

TEST_F(Queue, TexturedPolygonsByOpacityAndAlphaFlag) {
  start();
  TestTexture plain(8, 8, [](int, int) { return uint16_t{0x7FFF}; });
  TestTexture flagged(
      8, 8, [](int, int) { return uint16_t{0x7FFF}; }, {}, QIMG_HAS_ALPHA);
  const std::vector<qRndrVertex> v = rect(0, 0, 16, 16, 1);
  qRndrQueueTextured(v.data(), nullptr, v.data(), kUv, 4, &plain, 1.0f, 0);
  EXPECT_EQ(at(8, 8), 0x7FFF);
  EXPECT_EQ(qRndrTransparentCount(), 0);
  qRndrQueueTextured(v.data(), nullptr, v.data(), kUv, 4, &flagged, 1.0f, 0);
  qRndrQueueTextured(v.data(), nullptr, v.data(), kUv, 4, &plain, 0.5f, 0);
  qRndrQueueTextured(v.data(), nullptr, v.data(), kUv, 4, &flagged, 0.25f, 0);
  ASSERT_EQ(qRndrTransparentCount(), 3);
  EXPECT_EQ(qRndrGetTransparent(0)->opacity, 1.0f);
  EXPECT_EQ(qRndrGetTransparent(1)->alpha, 127);
  EXPECT_EQ(qRndrGetTransparent(2)->opacity, 0.25f);
  // A texture is required.
  qRndrQueueTextured(v.data(), nullptr, v.data(), kUv, 4, nullptr, 0.5f, 0);
  EXPECT_EQ(qRndrTransparentCount(), 3);
}

TEST_F(Queue, TransparentEntriesAreDrawnFarthestFirst) {
  start();
  qSRand(3);
  std::vector<float> keys;
  for (int i = 0; i < 200; ++i) {
    // All distinct keys, in no order, some polygons very thin.
    const float w = 0.01f + static_cast<float>(i) * 0.004f + static_cast<float>(qRand() % 1000) * 1e-7f;
    keys.push_back(w);
  }
  std::vector<float> shuffled = keys;
  for (size_t i = shuffled.size() - 1; i > 0; --i)
    std::swap(shuffled[i], shuffled[static_cast<size_t>(qRand()) % (i + 1)]);
  for (float w : shuffled) addFlat(rect(1, 1, 3, 3, w), 0x0001, 10);
  qRndrFlushTransparent();
  const int32_t* order = qRndrTransparentOrder();
  std::vector<float> drawn;
  for (int i = 0; i < 200; ++i) drawn.push_back(shuffled[static_cast<size_t>(order[i])]);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(drawn, keys);

  // Overlapping translucent polygons blend in that order: the nearest one on top.
  clear();
  addFlat(rect(10, 10, 20, 20, 0.3f), 0x001F, 128);  // near, blue
  addFlat(rect(10, 10, 20, 20, 0.1f), 0xF800, 128);  // far, red
  qRndrFlushTransparent();
  uint16_t expected = 0;
  for (uint32_t c : {0xF800u, 0x001Fu}) {
    qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(&expected);
    qRndrAlphaSpan565(c, 128, 1);
  }
  EXPECT_EQ(at(15, 15), expected);
}

TEST_F(Queue, The351stTransparentPolygonIsDropped) {
  start(64, 48);
  for (int i = 0; i < QRNDR_MAX_TRANSPARENT_POLYS + 1; ++i) {
    const float x = static_cast<float>(i % 32) * 2.0f, y = static_cast<float>(i / 32) * 2.0f;
    addFlat(rect(x, y, x + 1, y + 1, 1), 0xFFFF, 200);
  }
  EXPECT_EQ(qRndrTransparentCount(), QRNDR_MAX_TRANSPARENT_POLYS);
  EXPECT_EQ(qErrCount("Not enough MAX_TRANSPARENT_POLYS: need 350"), 1);
  qRndrFlushTransparent();
  for (int i = 0; i < QRNDR_MAX_TRANSPARENT_POLYS + 1; ++i) {
    const int x = (i % 32) * 2, y = (i / 32) * 2;
    EXPECT_EQ(at(x, y) != 0, i < QRNDR_MAX_TRANSPARENT_POLYS) << i;
  }
  // A full transparent queue drops textured polygons without a report.
  TestTexture t(8, 8, [](int, int) { return uint16_t{1}; });
  for (int i = 0; i < QRNDR_MAX_TRANSPARENT_POLYS + 1; ++i) {
    const std::vector<qRndrVertex> v = rect(0, 0, 4, 4, 1);
    qRndrQueueTextured(v.data(), nullptr, v.data(), kUv, 4, &t, 0.5f, 0);
  }
  EXPECT_EQ(qRndrTransparentCount(), QRNDR_MAX_TRANSPARENT_POLYS);
  EXPECT_EQ(qErrCount("MAX_TRANSPARENT_POLYS"), 1);
  // The overwrite queue reports too.
  for (int i = 0; i < QRNDR_MAX_OVERWRITE_POLYS + 2; ++i) addFlat(rect(0, 0, 4, 4, 1), 0xFFFF, 255, 1);
  EXPECT_EQ(qRndrOverwriteCount(), QRNDR_MAX_OVERWRITE_POLYS);
  EXPECT_EQ(qErrCount("Not enough MAX_OVERWRITE_POLYS: need 350"), 2);
}

TEST_F(Queue, OverwritePolygonsCoverTheScene) {
  start();
  addFlat(rect(0, 0, 40, 40, 0.9f), 0x1111, 255);        // the scene, near
  addFlat(rect(10, 10, 30, 30, 0.1f), 0xF800, 255, 1);   // far, but overwrite
  addFlat(rect(20, 20, 35, 35, 0.05f), 0x07E0, 255, 1);  // queued later: on top
  EXPECT_EQ(at(15, 15), 0x1111);
  qRndrFlushOverwrite();
  EXPECT_EQ(qRndrOverwriteCount(), 0);
  EXPECT_EQ(at(15, 15), 0xF800);
  EXPECT_EQ(at(25, 25), 0x07E0);
  EXPECT_EQ(at(5, 5), 0x1111);
  // The span operations are back: a transparent polygon queued after the flush is hidden where
  // an opaque overwrite polygon covers it, however near it is.
  EXPECT_EQ(qRndrRasterTable.slot[QRNDR_SLOT_SPAN_INSERT].spanOp, &qRndrSpanInsert);
  EXPECT_EQ(qRndrRasterTable.slot[QRNDR_SLOT_SPAN_TEST].spanOp, &qRndrSpanClip);
  addFlat(rect(12, 0, 18, 40, 50.0f), 0x001F, 200);
  qRndrFlushTransparent();
  EXPECT_EQ(at(15, 15), 0xF800);
  EXPECT_NE(at(15, 5), 0x1111);
}

TEST_F(Queue, EntriesKeepTheSetupOfTheirTime) {
  start();
  qRndrWinding = 0;
  qRndrDepthOffset = 0.5f;
  qRndrDepthScale = 2.0f;
  // Reversed order: drawn with winding 0 only.
  std::vector<qRndrVertex> v = rect(0, 0, 10, 10, 1);
  std::reverse(v.begin(), v.end());
  addFlat(v, 0x7FFF, 100);
  addFlat(v, 0x7FFF, 255, 1);
  qRndrWinding = 1;
  qRndrDepthOffset = 0.0f;
  qRndrDepthScale = 1.0f;
  EXPECT_EQ(qRndrGetTransparent(0)->depthBias, 0.5f);
  qRndrFlushOverwrite();
  EXPECT_EQ(at(5, 5), 0x7FFF);
  EXPECT_EQ(qRndrWinding, 0);
  EXPECT_EQ(qRndrDepthScale, 2.0f);
  // The stored depth is (1 x 2 + 0.5): nearest for the rest of the frame.
  const RasterSpan* s = qRndrSpanRow(5);
  ASSERT_NE(s, nullptr);
  EXPECT_GT(s->z0, 1e30f);
}

TEST_F(Queue, FoggedTexturedPolygonsTakeTheFogPalettes) {
  start();
  // A paletted texture whose palette carries the levels of the tint shade of the current
  // colour: without a palette choice the polygon takes block x 32 + fog of vertex 0 / 8.
  float grey[3] = {0.5f, 0.5f, 0.5f};
  qRndrSetFogColor(grey);
  qRndrUseFogColor();
  const ShadeRecord tint{0, 0, 0, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f};
  const int block = qImgAddShade(&tint);
  std::vector<uint16_t> pal(256 + 32 * 256 * static_cast<size_t>(qImgShadeCount()), 0x1234);
  TestTexture t(
      8, 8, [](int, int) { return uint16_t{1}; }, pal, QIMG_HAS_ALPHA);
  const std::vector<qRndrVertex> v = rect(0, 0, 16, 16, 1);
  const float fog[4] = {100, 0, 0, 0};
  qRndrQueueTexturedShaded(v.data(), nullptr, v.data(), kUv, fog, 255, 4, &t, 0, 0);
  ASSERT_EQ(qRndrTransparentCount(), 1);  // alpha-flagged: queued at full opacity
  EXPECT_EQ(qRndrGetTransparent(0)->paletteChoice, block * 32 + 12);
  EXPECT_EQ(qRndrGetTransparent(0)->opacity, 1.0f);
  qRndrQueueTexturedShaded(v.data(), nullptr, v.data(), kUv, fog, 255, 4, &t, 1, 1);
  EXPECT_EQ(qRndrOverwriteCount(), 1);  // keep palette: no choice made
  qRndrFlushTransparent();
  qRndrFlushOverwrite();
}

}  // namespace
