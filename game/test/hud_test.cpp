// The HUD's building blocks: the panel's opacity and buffers, the bar's corners, the blink
// image's frames, the HUD text's font, and a picture of them.
#include <cmath>
#include "../../engine/qTwoD/test/twodFixture.h"
#include "hud/hudParts.h"

namespace {

using namespace twodtest;

class HudTest : public LibraryScreenTest {};

TEST_F(HudTest, PanelOpacityAndBuffers) {
  CHudPanel panel;
  EXPECT_EQ(panel.colour, DefaultPanelColour());
  EXPECT_EQ(panel.alpha, 255);  // software mode: opaque
  panel.SetSize(40, 10);
  ASSERT_NE(panel.image, nullptr);
  EXPECT_FALSE(panel.image->flags & QIMG_HAS_ALPHA);
  struct Case {
    float opacity;
    int alpha;
    bool blended;
  } cases[] = {{0.6f, 153, true},   {1.0f, 255, false}, {0.0f, 0, true},     {0.999f, 254, false},
               {1.01f, 255, false}, {-0.1f, 0, true},   {40.0f, 255, false}, {NAN, 0, true}};
  for (const Case& c : cases) {
    panel.SetOpacity(c.opacity);
    EXPECT_EQ(panel.alpha, c.alpha) << c.opacity;
    EXPECT_EQ((panel.image->flags & QIMG_HAS_ALPHA) != 0, c.blended) << c.opacity;
    EXPECT_EQ(panel.image->alpha != nullptr, c.blended) << c.opacity;
    if (c.blended) {
      // Index 399 is the last pixel of the 40 by 10 panel, so the whole buffer must have been
      // filled.
      EXPECT_EQ(panel.alphaBuffer[399], c.alpha);
    }
  }
  panel.SetAlpha(254);
  EXPECT_FALSE(panel.image->flags & QIMG_HAS_ALPHA);
  EXPECT_EQ(panel.image->alpha, nullptr);
  panel.SetAlpha(253);
  EXPECT_TRUE(panel.image->flags & QIMG_HAS_ALPHA);
  // The same pixel count in other proportions keeps the buffers.
  uint16_t* buffer = panel.colourBuffer;
  // 20 by 20 is 400 pixels, as many as 40 by 10, so only the image's proportions change.
  panel.SetSize(20, 20);
  EXPECT_EQ(panel.colourBuffer, buffer);
  EXPECT_EQ(panel.image->width, 20);
  EXPECT_EQ(panel.image->height, 20);
  panel.SetSize(30, 30);
  EXPECT_EQ(panel.image->pixelCount, 900);
  // Growing to 900 pixels must fill the new buffer with the panel's colour up to its last pixel.
  EXPECT_EQ(panel.colourBuffer[899], panel.colour);
  const qTwoDRect r{5, 6, 25, 16};
  panel.SetLayoutRect(&r);
  EXPECT_EQ(panel.GetRect()->right, 25);
  EXPECT_EQ(panel.GetRect()->bottom, 16);
  EXPECT_EQ(panel.corners[2].x, 25.0f);
  EXPECT_EQ(panel.corners[2].z, 0.9f);
}

TEST_F(HudTest, BlinkFramesAndBar) {
  const char* names[] = {"blink_1", "blink_2", "blink_3"};
  // With a frame time of 0 Update never picks a frame; current stays -1 until SetFrame does.
  CBlinkImage still(names, 3, 0.0f, 0, 0);
  for (int i = 0; i < 5; ++i) still.Update(1.0f);
  EXPECT_EQ(still.current, -1);
  still.SetFrame(1);
  EXPECT_EQ(still.image, still.frames[1]);
  still.SetFrame(7);  // no such frame
  EXPECT_EQ(still.current, 1);

  CBlinkImage cycling(names, 3, 0.1f, 0, 0);
  const int expected[] = {0, 1, 2, 0, 1};
  // Each k is the frame before the step, so the five updates show 1, 2, 0, 1, 2.
  for (int k : expected) {
    cycling.Update(0.1f);
    EXPECT_EQ(cycling.current, (k + 1) % 3);
  }

  CHudBar bar(0xFFFF);
  bar.SetRect(10, 20, 30, 40);
  EXPECT_EQ(bar.pointCount, 4);
  // The right edge lies one past x plus width, 10 + 30 + 1, while the bottom is plainly 20 + 40.
  EXPECT_EQ(bar.points[2].x, 41.0f);
  EXPECT_EQ(bar.points[2].y, 60.0f);
  EXPECT_EQ(bar.points[3].y, 20.0f);
  EXPECT_EQ(bar.height, 40);
}

TEST_F(HudTest, Picture) {
  clear(rgb(30, 30, 36));
  CHudPanel panel;
  const qTwoDRect r{10, 10, 150, 60};
  panel.SetLayoutRect(&r);
  CHudBar bar(rgb(240, 180, 40));
  bar.SetRect(170, 20, 20, 80);
  const char* names[] = {"blink_1", "blink_2", "blink_3"};
  CBlinkImage lamp(names, 3, 0.1f, 220, 20);
  CMechText text("SPEED 42 KPH", 16, 20);
  if (plTextAvailable()) {
    ASSERT_NE(text.fontRecord, nullptr);
    EXPECT_STREQ(text.fontRecord->name, "mech_string");
  }
  CQTwoDElementList list;
  CQTwoDElement* all[] = {&panel, &bar, &lamp, &text};
  for (CQTwoDElement* e : all) list.Add(e);
  list.SetActive(1);
  // 0.25 seconds at 0.1 a frame is two whole steps, from frame 0 to 2.
  list.Update(0.25f);  // the lamp's third frame
  EXPECT_EQ(lamp.current, 2);
  if (plTextAvailable()) {
    EXPECT_EQ(quarter("hud.ppm"), "");
  }
  // The elements are locals, so they leave the list before any of them is destroyed.
  for (CQTwoDElement* e : all) list.Remove(e);
}

}  // namespace
