// Point sprites and lens flares.
#include <cmath>
#include <vector>

#include "qModel.h"
#include "rndrFixture.h"
#include "texFixture.h"

namespace {

using Sprite = RndrTest;

// The view's clip bounds and its right and bottom ends.
void setView(float left, float top, float right, float bottom) {
  gModView.clip.min_x = left;
  gModView.clip.min_y = top;
  gModView.clip.limit_x = right;
  gModView.clip.limit_y = bottom;
  gModView.clip.near = 1.0f;
  gModView.last_x = right;
  gModView.last_y = bottom;
}

void add(float x, float y, float w, const gModLightPoint* point = nullptr, int32_t colour = 0xFFFF) {
  const float position[3] = {x, y, 0};
  float screen[3] = {x, y, w};
  qRndrAddSprite(position, screen, colour, point);
}

TEST_F(Sprite, QueueLimitDepthAndFlush) {
  start();
  qRndrDepthScale = 2.0f;
  qRndrDepthOffset = 0.25f;
  const float position[3] = {1, 2, 3};
  float screen[3] = {5, 6, 0.5f};
  qRndrAddSprite(position, screen, 0x1234, nullptr);
  EXPECT_EQ(screen[2], 1.25f);  // in the caller's vector too
  EXPECT_EQ(qRndrGetSprite(0)->w, 1.25f);
  qRndrDepthScale = 1.0f;
  qRndrDepthOffset = 0.0f;
  for (int i = 0; i < QRNDR_MAX_SPRITES + 5; ++i) add(static_cast<float>(i % 60), 1, 1);
  EXPECT_EQ(qRndrSpriteCount(), QRNDR_MAX_SPRITES);
  qRndrSetScreenTint(0, nullptr, 0.0);
  qRndrFlushSprites(0, 1.0f);
  EXPECT_EQ(qRndrSpriteCount(), 0);
  EXPECT_EQ(at(5, 6), 0x1234);
  EXPECT_EQ(at(59, 1), 0xFFFF);
  EXPECT_EQ(qRndrGetScreenTint(nullptr, nullptr), 0);  // the flush clears the tint
  add(30, 30, 1);
  qRndrClearSprites();
  EXPECT_EQ(qRndrSpriteCount(), 0);
  qRndrFlushSprites(0, 1.0f);
  EXPECT_EQ(at(30, 30), 0);
}

TEST_F(Sprite, SpritesHiddenByTheSpanBufferAreCulled) {
  start();
  const qRndrVertex wall[4] = {{10, 10, 0.5f}, {10, 30, 0.5f}, {30, 30, 0.5f}, {30, 10, 0.5f}};
  qRndrDrawFlatPolygon(wall, wall, 4, 0x0101);
  add(40, 40, 0.1f);  // 0: kept (queued before the scene: not culled)
  const int first = qRndrSpriteCount();
  add(15, 15, 0.2f, nullptr, 1);   // 1: hidden
  add(16, 16, 0.9f, nullptr, 2);   // 2: in front
  add(17, 17, 0.3f, nullptr, 3);   // 3: hidden
  add(45, 20, 0.01f, nullptr, 4);  // 4: beside the wall
  add(18, 18, 0.1f, nullptr, 5);   // 5: hidden, and the last one
  qRndrCullSprites(first);
  // 1 took the last (5, hidden too), then 4; 3 took 4's place... the survivors in order:
  std::vector<int32_t> left;
  for (int i = 0; i < qRndrSpriteCount(); ++i) left.push_back(qRndrGetSprite(i)->colour);
  EXPECT_EQ(left, (std::vector<int32_t>{0xFFFF, 4, 2}));
  qRndrScaleSprites(2.0f);
  EXPECT_EQ(qRndrGetSprite(1)->x, 90.0f);
}

TEST_F(Sprite, FlareSources) {
  start();
  gModLightPoint flare{1, 10.0f, 20.0f, {0, 0, 0}};
  gModLightPoint plain{0, 10.0f, 20.0f, {0, 0, 0}};
  add(1, 1, 0.1f, &flare);
  add(2, 2, 0.1f, &plain);
  add(3, 3, 0.1f, nullptr);
  add(4, 4, 0.0f, &flare);  // w 0: never a flare
  add(5, 5, 0.1f, &flare);
  qRndrCollectFlares(0);
  EXPECT_EQ(qRndrFlareCount(), 2);
  qRndrCollectFlares(0);  // not emptied first
  EXPECT_EQ(qRndrFlareCount(), 4);
  EXPECT_EQ(qRndrGatherFlares(1), 1);
  EXPECT_EQ(qRndrGetFlare(0)->x, 5.0f);
  EXPECT_EQ(qRndrGetFlare(1), nullptr);
  for (int i = 0; i < 100; ++i) add(6, 6, 0.1f, &flare);
  qRndrCollectFlares(0);
  EXPECT_EQ(qRndrFlareCount(), QRNDR_MAX_FLARES);
  // Gathering takes only sprites below index 64: 0, 4 and 5 to 63.
  EXPECT_EQ(qRndrGatherFlares(0), 61);
  // Drawing with flares off leaves the list.
  EXPECT_EQ(qRndrDrawFlares(), 0);
  EXPECT_EQ(qRndrFlareCount(), 61);
}

TEST_F(Sprite, FlareImagesAndSquares) {
  start(640, 480);
  TestTexture images[4] = {
      TestTexture(8, 8, [](int, int) { return uint16_t{0x1111}; }),
      TestTexture(8, 8, [](int, int) { return uint16_t{0x2222}; }),
      TestTexture(8, 8, [](int, int) { return uint16_t{0x3333}; }),
      TestTexture(8, 8, [](int, int) { return uint16_t{0x4444}; }),
  };
  for (int i = 0; i < 3; ++i) qRndrSetFlareImage(i, &images[i]);
  EXPECT_EQ(qRndrFlaresOn(), 0);
  qRndrSetFlareImage(4, &images[3]);  // stores nothing
  EXPECT_EQ(qRndrFlaresOn(), 0);
  qRndrSetFlareImage(3, &images[3]);
  EXPECT_EQ(qRndrFlaresOn(), 1);
  setView(0, 0, 640, 480);

  // The light at (400, 300) at distances 10 (full), 15 (halfway) and 20 (none).
  gModLightPoint lp{1, 10.0f, 20.0f, {0, 0, 0}};
  struct Case {
    float distance;
    int squares;
    float half;  // of the first square: 640 x fade / 16
  };
  for (const Case c : {Case{5.0f, 4, 40.0f}, Case{10.0f, 4, 40.0f}, Case{15.0f, 4, 20.0f}, Case{20.0f, 0, 0.0f}}) {
    qRndrClearSprites();
    add(400, 300, 1.0f / c.distance, &lp);
    qRndrDepthOffset = 3.0f;
    qRndrDepthScale = 4.0f;
    EXPECT_EQ(qRndrGatherFlares(0), 1);
    qRndrDrawFlare(0);
    ASSERT_EQ(qRndrTransparentCount(), c.squares) << c.distance;
    if (!c.squares) continue;
    EXPECT_EQ(qRndrDepthOffset, 0.0f);
    EXPECT_EQ(qRndrDepthScale, 1.0f);
    // Centres: the light, halfway to the view's centre (320, 240), a tenth of the way, and the
    // light mirrored across the vertical line through the centre; half sizes s, s, s/2, 1.5 s.
    const float cx[4] = {400, 360, 328, 240}, cy[4] = {300, 270, 246, 300};
    const float half[4] = {c.half, c.half, c.half / 2, c.half * 1.5f};
    for (int i = 0; i < 4; ++i) {
      const qRndrTransparentEntry* e = qRndrGetTransparent(i);
      EXPECT_EQ(e->texture, &images[i].entry);
      EXPECT_EQ(e->alpha, 127);  // opacity 0.5
      EXPECT_FLOAT_EQ(e->vertices[0].x, cx[i] + half[i]);
      EXPECT_FLOAT_EQ(e->vertices[0].y, cy[i] + half[i]);
      EXPECT_FLOAT_EQ(e->vertices[2].x, cx[i] - half[i]);
      EXPECT_FLOAT_EQ(e->vertices[2].y, cy[i] - half[i]);
      EXPECT_EQ(e->vertices[0].w, 10.0f);
      EXPECT_EQ(e->uv[0].x, 1.0f);
      EXPECT_EQ(e->uv[0].y, 0.0f);
      EXPECT_EQ(e->uv[2].x, 0.0f);
      EXPECT_EQ(e->uv[2].y, 1.0f);
    }
    qRndrFlushTransparent();
  }
  EXPECT_NE(at(400, 300), 0);
}

TEST_F(Sprite, ScreenQuadsAreCutWithTheirTexture) {
  start(640, 480);
  TestTexture t(8, 8, [](int, int) { return uint16_t{0x5555}; });
  setView(100, 50, 500, 400);
  // Half size 20 around (90, 60): cut at the left by 30 and at the top by 10 (k = 1/40).
  const qRndrVertex c{90, 60, 10};
  qRndrDrawScreenQuad(&c, &t.entry, 20.0f, 0.5f, 0);
  ASSERT_EQ(qRndrTransparentCount(), 1);
  const qRndrTransparentEntry* e = qRndrGetTransparent(0);
  EXPECT_EQ(e->vertices[2].x, 100.0f);
  EXPECT_EQ(e->vertices[2].y, 50.0f);
  EXPECT_EQ(e->vertices[0].x, 110.0f);
  EXPECT_EQ(e->vertices[0].y, 80.0f);
  EXPECT_FLOAT_EQ(e->uv[2].x, 0.75f);  // u at the left
  EXPECT_FLOAT_EQ(e->uv[2].y, 0.75f);  // v at the top
  EXPECT_FLOAT_EQ(e->uv[0].x, 1.0f);
  EXPECT_FLOAT_EQ(e->uv[0].y, 0.0f);
  // Below one pixel, or wholly outside, nothing.
  qRndrDrawScreenQuad(&c, &t.entry, 0.9f, 0.5f, 0);
  const qRndrVertex out{600, 60, 10};
  qRndrDrawScreenQuad(&out, &t.entry, 20.0f, 0.5f, 0);
  EXPECT_EQ(qRndrTransparentCount(), 1);
  // At full opacity a square is drawn at once.
  const qRndrVertex mid{300, 200, 10};
  qRndrDrawScreenQuad(&mid, &t.entry, 4.0f, 1.0f, 0);
  EXPECT_EQ(at(300, 200), 0x5555);
  EXPECT_EQ(qRndrGetPaletteChoice(), -1);
  EXPECT_EQ(qRndrGetFogBlock(), -1);
}

}  // namespace
