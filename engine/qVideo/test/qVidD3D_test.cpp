// The hardware renderer on the recording 3-D device: texture rules on injected device
// descriptions, where polygons go and in what order the queues draw them, the state caches,
// the light formula, bad input, and textures made on another thread while drawing.
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "gl/plGl.h"
#include "qImage.h"
#include "qModel.h"
#include "vidFixture.h"

namespace {

// The recording device is selected before the base fixture starts. On the way out the base is torn
// down first, then the caps return to a default plGlCaps and the selection to null, so a case's
// injected device description cannot reach the next test.
class D3DTest : public VidTest {
 protected:
  void SetUp() override {
    plGlSelect("record");
    VidTest::SetUp();
  }
  void TearDown() override {
    VidTest::TearDown();
    plGlSetRecordCaps(plGlCaps{});
    plGlSelect(nullptr);
  }
  // Opens device 0 as a full-screen hardware display. Both records are emptied afterwards, so the
  // calls and reports made by opening do not count in the test; a test that wants to see those
  // calls must open by itself.
  void openHW(int mode = 5) {
    ASSERT_EQ(qVidSelectDevice(0), 1);
    ASSERT_EQ(qVidOpen(window, 1, 1, mode), 0);
    ASSERT_EQ(qVidD3DIsOpen(), 1);
    plGlClearRecord();
    qErrClearRecords();
  }
  // n vertices of a polygon at depth z around (x, y).
  static void polygon(int n, float z, float x = 100, float y = 100) {
    // Fills the global vertex and light arrays that the next draw call reads, so it has to run
    // before each draw that needs another shape or depth. The points lie on a circle of radius 20:
    // with n = 4 the first is (120, 100) and the second (100, 120). Light and fog are reset too,
    // so set them after this call.
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * i / n;
      gModD3DVertices[i] = D3DTLVERTEX{x + 20 * std::cos(a), y + 20 * std::sin(a), z, 1, 0, 0, 0, 0};
      gModVertexLight[i] = VertexLight{};
    }
  }
  // Counts how often a state was sent since the record was last cleared, whatever the value, which
  // is what shows whether the cache held a repeated value back.
  static int stateCalls(plGlState s) {
    int k = 0;
    for (const plGlCall& c : plGlRecorded())
      if (c.kind == PLGL_CALL_STATE && c.state == s) ++k;
    return k;
  }
};

// An image of the test's own: width x height texels of one colour, optionally with alpha.
struct TestImage {
  // The image points into these two vectors without owning them, so a TestImage must outlive each
  // use of its image, and a change that reallocates a vector would leave the image with a stale
  // pointer.
  std::vector<uint16_t> pixels;
  std::vector<uint8_t> alpha;
  Image image{};
  TestImage(int w, int h, uint16_t colour = 0x07E0, bool withAlpha = false) {
    // An empty or negative size still gets one texel: data() then has something to point at, and a
    // width of -4 is not turned into a huge size_t count.
    pixels.assign(w > 0 && h > 0 ? static_cast<size_t>(w) * h : 1, colour);
    qImgSetSize(&image, w, h);
    image.flags = QIMG_TWO_BYTES;
    image.pixels = pixels.data();
    if (withAlpha) {
      // 200 / 16 is 12, so this alpha shows up as 0xC in the top four bits of a 4-4-4-4 texel.
      alpha.assign(pixels.size(), 200);
      image.alpha = alpha.data();
      image.flags |= QIMG_HAS_ALPHA;
    }
  }
};

// Each row injects a device description, opens the display on it and makes one texture. A refused
// image yields the shared default texture and one report instead of null, so callers get something
// to draw with. The aspect rule shows in the first two rows: 256x64 (4:1) passes and 256x16 (16:1)
// does not.
TEST_F(D3DTest, TexturesFollowTheRulesOfTheDevice) {
  struct Case {
    const char* what;
    bool pow2, square;
    int w, h;
    bool palette;
    int alphaMode;
    // True when the image is refused and CreateTexture answers the texture of qVidDefault().
    bool madeDefault;
    const char* message;
    // Looked at only when the image is accepted. The sizes are those of the Image after the call,
    // since resampling changes the caller's image itself.
    int finalW, finalH, alphaKind;
  } cases[] = {
      {"256x64 on a power-of-two device", true, false, 256, 64, false, 0, false, nullptr, 256, 64, 1},
      {"256x16: aspect", true, false, 256, 16, false, 0, true, "have bad aspect ratio", 0, 0, 0},
      {"1x1 is no power of two", true, false, 1, 1, false, 0, true, "are not power of 2", 0, 0, 0},
      {"square-only resamples", false, true, 256, 64, false, 0, false, nullptr, 128, 128, 1},
      {"a palette", false, false, 64, 64, true, 0, true, "Palettes not supported", 0, 0, 0},
      {"too large", false, false, 4096, 64, false, 0, true, "are too large", 0, 0, 0},
      {"one-bit alpha", false, false, 16, 16, false, 1, false, nullptr, 16, 16, 5},
      {"no pixels", false, false, 0, 0, false, 0, true, "has no pixels", 0, 0, 0},
      {"negative size", false, false, -4, 8, false, 0, true, "has no pixels", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plGlCaps caps;
    caps.maxTextureSize = 2048;
    caps.pow2Only = c.pow2;
    caps.squareOnly = c.square;
    // The description has to be in place before the open, and the close at the end of the round is
    // what lets the next round open with its own.
    plGlSetRecordCaps(caps);
    openHW();
    TestImage img(c.w, c.h);
    uint16_t palette[4] = {};
    if (c.palette) img.image.palette = palette, img.image.paletteSize = 4;
    VidTexture* t = qVidDriver.CreateTexture("tex", &img.image, c.alphaMode, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t == qVidDefault(), c.madeDefault);
    if (c.message) {
      EXPECT_EQ(qErrCount(c.message), 1);
    }
    if (!c.madeDefault) {
      // For the square-only device 256x64 becomes 128x128, the square with the same 16384 texels.
      EXPECT_EQ(img.image.width, c.finalW);
      EXPECT_EQ(img.image.height, c.finalH);
      EXPECT_EQ(t->alphaKind, c.alphaKind);
    }
    qVidDriver.FreeTexture(t);
    qImgFreeBuffers(&img.image);
    qVidClose();
  }
}

TEST_F(D3DTest, OneBitAlphaMakesBlackTransparent) {
  openHW();
  TestImage img(4, 1);
  // Four values for a 4 x 1 image: the vector keeps its size and its buffer, so image.pixels still
  // points at them.
  img.pixels = {0, 0x001F, 0, 0xF800};
  VidTexture* t = qVidDriver.CreateTexture("keyed", &img.image, 1, 1, 0);
  ASSERT_EQ(t->alphaKind, 5);
  // The two address modes come from the last two arguments: 1 gave 3 for U, 0 gave 1 for V.
  EXPECT_EQ(t->addressU, 3);
  EXPECT_EQ(t->addressV, 1);
  uint16_t* texels = nullptr;
  int pitch = 0;
  ASSERT_EQ(qVidDriver.LockTexture(t, &texels, &pitch), 1);
  // Only the alpha bit is checked for black, as the colour under a clear bit does not show.
  EXPECT_EQ(texels[0] & 0x8000, 0);
  EXPECT_EQ(texels[1], 0x8000 | 0x001F);
  EXPECT_EQ(texels[2] & 0x8000, 0);
  // Red moves from the 5-6-5 place 0xF800 to the 1-5-5-5 place 0x7C00; with the alpha bit the
  // texel is 0xFC00.
  EXPECT_EQ(texels[3], 0x8000 | 0x7C00);
  EXPECT_EQ(qVidDriver.UnlockTexture(t), 1);
  // An image with an alpha buffer on a device with 4-4-4-4: alphaKind 4, alpha / 16.
  TestImage withAlpha(2, 2, 0xFFFF, true);
  VidTexture* a = qVidDriver.CreateTexture("alpha", &withAlpha.image, 1, 0, 0);
  EXPECT_EQ(a->alphaKind, 4);
  ASSERT_EQ(qVidDriver.LockTexture(a, &texels, &pitch), 1);
  // 200 / 16 = 12 gives 0xC000, and white fills the three colour nibbles: 0xCFFF.
  EXPECT_EQ(texels[0], (200 / 16) << 12 | 0x0FFF);
  qVidDriver.FreeTexture(t);
  qVidDriver.FreeTexture(a);
}

// The polygon at 0.8 is queued before the one at 0.2, yet 0.2 is drawn first: a smaller z is
// farther away here. Nothing reaches the device until the flush, which sorts, draws with blending
// on and depth writes off, and leaves the queue empty.
TEST_F(D3DTest, TransparentPolygonsDrawFarthestFirst) {
  openHW();
  polygon(3, 0.8f);
  qVidDriver.DrawFlat(0xF800, 128, 3, 0);
  polygon(3, 0.2f);
  qVidDriver.DrawFlat(0x001F, 128, 3, 0);
  EXPECT_TRUE(plGlRecordedDraws().empty());
  qVidDriver.FlushTransparent();
  const auto draws = plGlRecordedDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_FLOAT_EQ(draws[0].vertices[0].z, 0.2f);
  EXPECT_FLOAT_EQ(draws[1].vertices[0].z, 0.8f);
  EXPECT_EQ(draws[0].states[PLGL_ALPHA_BLEND], 1u);
  EXPECT_EQ(draws[0].states[PLGL_DEPTH_WRITE], 0u);
  EXPECT_EQ(qVidD3DQueuedTransparent(nullptr), 0);
}

TEST_F(D3DTest, FullQueuesDropWithTheirMessages) {
  openHW();
  polygon(3, 0.5f);
  // 6000 triangles use 18000 vertices, below the 24000 the vertex store holds, so the polygon
  // limit is the one the next draw meets. That draw is dropped and the queue stays at its maximum.
  for (int i = 0; i < QVID_MAX_TRANSPARENT_POLYS; ++i) qVidDriver.DrawFlat(0xFFFF, 100, 3, 0);
  EXPECT_EQ(qErrCount(), 0);
  qVidDriver.DrawFlat(0xFFFF, 100, 3, 0);
  EXPECT_EQ(qErrCount("Not enough MAX_TRANSPARENT_POLYS: need 6001"), 1);
  EXPECT_EQ(qVidD3DQueuedTransparent(nullptr), QVID_MAX_TRANSPARENT_POLYS);
  qVidDriver.FlushTransparent();

  // 23995 vertices in use: 10 more do not fit, 5 do.
  polygon(5, 0.5f);
  // 4799 x 5 = 23995 vertices, with the polygon count still under 6000, so this time the vertex
  // limit is met first.
  for (int i = 0; i < 4799; ++i) qVidDriver.DrawFlat(0xFFFF, 100, 5, 0);
  int used = 0;
  qVidD3DQueuedTransparent(&used);
  ASSERT_EQ(used, 23995);
  polygon(10, 0.5f);
  qVidDriver.DrawFlat(0xFFFF, 100, 10, 0);
  EXPECT_EQ(qErrCount("Not enough MAX_TRANSPARENT_VERTICES: need 24005"), 1);
  polygon(5, 0.5f);
  // The refused polygon took no room: 23995 + 5 = 24000, which fills the store exactly and is
  // still accepted.
  qVidDriver.DrawFlat(0xFFFF, 100, 5, 0);
  qVidD3DQueuedTransparent(&used);
  EXPECT_EQ(used, 24000);
  qVidDriver.FlushTransparent();

  // The loop runs once more than the queue holds: 383 polygons fit and the 384th is reported.
  for (int i = 0; i <= QVID_MAX_OVERWRITE_POLYS; ++i) qVidDriver.DrawFlat(0xFFFF, 255, 5, 1);
  EXPECT_EQ(qErrCount("Not enough QVID_MAX_OVERWRITE_POLYS: needs 384"), 1);
  qVidDriver.FlushOverwrite();
}

// The last argument of each draw call is the switch. With it set, a polygon goes to the overwrite
// queue whether opaque or not. Without it, an alpha below full or a texture with alpha sends it to
// the transparent queue, and the rest is drawn at once.
TEST_F(D3DTest, PolygonsGoWhereTheirAlphaAndSwitchSay) {
  openHW();
  TestImage img(8, 8, 0xFFFF, true);
  VidTexture* alphaTex = qVidDriver.CreateTexture("a", &img.image, 1, 0, 0);
  TestImage plain(8, 8);
  VidTexture* opaqueTex = qVidDriver.CreateTexture("o", &plain.image, 0, 0, 0);
  const float base[3] = {100, 100, 100};
  struct Case {
    const char* what;
    std::function<void()> draw;
    // Expected counts before any flush: draws already on the device, then entries in the
    // transparent and the overwrite queue.
    int now, transparent, overwrite;
  } cases[] = {
      {"opaque flat", [] { qVidDriver.DrawFlat(0xFFFF, 255, 3, 0); }, 1, 0, 0},
      {"alpha texture at 1.0", [&] { qVidDriver.DrawTextured(3, alphaTex, 1.0f, 0); }, 0, 1, 0},
      {"opaque texture at 1.0", [&] { qVidDriver.DrawTextured(3, opaqueTex, 1.0f, 0); }, 1, 0, 0},
      {"opaque texture at 0.5", [&] { qVidDriver.DrawTextured(3, opaqueTex, 0.5f, 0); }, 0, 1, 0},
      {"lit at 128", [&] { qVidDriver.DrawLit(base, 0, 128, 3, 0); }, 0, 1, 0},
      {"opaque under the switch", [&] { qVidDriver.DrawLit(base, 0, 255, 3, 1); }, 0, 0, 1},
      {"translucent under the switch", [&] { qVidDriver.DrawLit(base, 0, 128, 3, 1); }, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plGlClearRecord();
    polygon(3, 0.5f);
    c.draw();
    EXPECT_EQ(static_cast<int>(plGlRecordedDraws().size()), c.now);
    EXPECT_EQ(qVidD3DQueuedTransparent(nullptr), c.transparent);
    EXPECT_EQ(qVidD3DQueuedOverwrite(), c.overwrite);
    // Both queues are emptied so that the next case counts from zero.
    qVidDriver.FlushTransparent();
    qVidDriver.FlushOverwrite();
  }
  qVidDriver.FreeTexture(alphaTex);
  qVidDriver.FreeTexture(opaqueTex);
}

TEST_F(D3DTest, OverwriteQueueDrawsOverEverythingAndKeepsStrips) {
  openHW();
  polygon(4, 0.1f);
  // The primitive type is a global read when the polygon is queued. It is set back to a fan before
  // the flush, so the strip survives only because the queue keeps the type with each polygon.
  qVidD3DPrimitiveType = QVID_PRIM_TRIANGLESTRIP;
  qVidDriver.DrawFlat(0xF800, 255, 4, 1);
  qVidD3DPrimitiveType = QVID_PRIM_TRIANGLEFAN;
  qVidDriver.DrawFlat(0x001F, 255, 4, 1);
  qVidDriver.FlushOverwrite();
  const auto draws = plGlRecordedDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitive, PLGL_TRIANGLESTRIP);  // queued as a strip, drawn as one
  EXPECT_EQ(draws[1].primitive, PLGL_TRIANGLEFAN);
  for (const auto& d : draws) EXPECT_EQ(d.states[PLGL_DEPTH_ALWAYS], 1u);
  plGlClearRecord();
  qVidDriver.DrawFlat(0x001F, 255, 4, 0);
  // The depth test switched off for the overwrite queue is back on for the next ordinary polygon.
  EXPECT_EQ(plGlRecordedDraws().at(0).states[PLGL_DEPTH_ALWAYS], 0u);
}

TEST_F(D3DTest, OverlayAndScreenPolygon) {
  openHW();
  qVidD3DSetOverlay(0xFFFF, nullptr, 0.5f);
  qVidDriver.FlushOverlay();
  auto draws = plGlRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  // This refers into draws and is dangling once draws is assigned again further down.
  const auto& v = draws[0].vertices;
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].x, 0);
  EXPECT_EQ(v[0].y, 0);
  EXPECT_EQ(v[2].x, 640);
  EXPECT_EQ(v[2].y, 480);
  // 0.5 x 255 = 127.5, cut down to 127 and not rounded up.
  EXPECT_EQ(v[0].color >> 24, 127u);
  EXPECT_FLOAT_EQ(v[0].z, 0.99f);
  EXPECT_EQ(draws[0].states[PLGL_DEPTH_ALWAYS], 1u);
  qVidDriver.FlushOverlay();  // no longer pending
  EXPECT_EQ(plGlRecordedDraws().size(), 1u);

  plGlClearRecord();
  // A strip over the lowest 80 rows. The points reach the device in reverse, so the first vertex
  // drawn is (0, 480).
  const VidPoint3 mask[4] = {{0, 400, 1}, {640, 400, 1}, {640, 480, 1}, {0, 480, 1}};
  ASSERT_EQ(qVidDriver.DrawScreenPolygon(mask, 4), 0);
  draws = plGlRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vertices[0].y, 480);  // the last point first
  EXPECT_EQ(draws[0].states[PLGL_ALPHA_BLEND], 1u);
  EXPECT_EQ(draws[0].states[PLGL_DEPTH_WRITE], 1u);
  EXPECT_EQ(draws[0].states[PLGL_ALPHA_OP], 1u);
  EXPECT_NE(draws[0].texture, 0u);  // the clear texture: colour unchanged, depth written
}

// A polygon needs 3 to 64 finite vertices, and eight shadow layers are too many. Each breach drops
// the whole polygon with exactly one report and no device call.
TEST_F(D3DTest, BadPolygonsAreDroppedWithAReport) {
  openHW();
  struct Case {
    const char* what;
    int n;
    bool nan;
    int layers;
  } cases[] = {
      {"2 vertices", 2, false, 0},
      {"65 vertices", 65, false, 0},
      {"a vertex not finite", 4, true, 0},
      {"8 layers", 4, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qErrClearRecords();
    plGlClearRecord();
    // For the 65-vertex case only the count handed to DrawFlat is too large; the arrays are filled
    // with 64 at most.
    polygon(c.n > 64 ? 64 : c.n, 0.5f);
    if (c.nan) gModD3DVertices[1].sx = std::nanf("");
    gModShadowLayers.count = c.layers;
    if (c.layers)
      qVidDriver.DrawLayered(c.n, nullptr);
    else
      qVidDriver.DrawFlat(0xFFFF, 255, c.n, 0);
    EXPECT_TRUE(plGlRecordedDraws().empty());
    EXPECT_EQ(qErrCount(), 1);
  }
  // The layer count is global, so the bad value of the last case must not stay behind.
  gModShadowLayers.count = 0;
}

TEST_F(D3DTest, StatesReachTheDeviceOnceAndANewDeviceStartsAfresh) {
  openHW();
  qVidDriver.SetFogStart(100);
  qVidDriver.SetFogStart(100);
  EXPECT_EQ(stateCalls(PLGL_FOG_START), 1);
  qVidDriver.SetFogStart(120);
  EXPECT_EQ(stateCalls(PLGL_FOG_START), 2);
  // A mode change makes a new device: every fixed state is sent to it again.
  ASSERT_EQ(qVidSetMode(6), 0);
  EXPECT_EQ(plGlRecorded().front().kind, PLGL_CALL_STATE);
  plGlClearRecord();
  // 120 is the value the old device had last. It is sent again because the cache does not carry
  // over to a new device.
  qVidDriver.SetFogStart(120);
  EXPECT_EQ(stateCalls(PLGL_FOG_START), 1);
}

// The fog colour in force survives a new device: a mode change and a close and reopen send
// it to the new device; the first device starts with the engine's start colour.
TEST_F(D3DTest, ANewDeviceStartsWithTheFogColourInForce) {
  // The last colour sent wins. The start value has bits above the 24 used by a colour, so it
  // cannot be mistaken for one when nothing was sent.
  auto lastFogColour = [] {
    uint32_t v = 0xFFFFFFFFu;
    for (const plGlCall& c : plGlRecorded())
      if (c.kind == PLGL_CALL_STATE && c.state == PLGL_FOG_COLOR) v = c.value;
    return v;
  };
  ASSERT_EQ(qVidSelectDevice(0), 1);
  // openHW is not used here because it clears the record after opening, and the colour sent during
  // the open is what is checked.
  plGlClearRecord();
  ASSERT_EQ(qVidOpen(window, 1, 1, 5), 0);
  EXPECT_EQ(lastFogColour(), 76u << 16 | 51u << 8 | 26u) << "the start colour, rounded half to even";
  const float fog[3] = {0.2f, 0.4f, 0.6f};
  qVidSetFogColor(fog);
  qVidApplyFogColor();
  // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, packed as red, green, blue.
  const uint32_t inForce = 51u << 16 | 102u << 8 | 153u;
  EXPECT_EQ(lastFogColour(), inForce);
  struct Step {
    const char* what;
    std::function<void()> run;
  } steps[] = {
      {"a mode change", [] { ASSERT_EQ(qVidSetMode(6), 0); }},
      {"close and reopen",
       [this] {
         qVidClose();
         ASSERT_EQ(qVidSelectDevice(0), 1);
         ASSERT_EQ(qVidOpen(window, 1, 1, 5), 0);
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Without this the colour sent to the previous device would be found and the check would pass
    // by itself.
    plGlClearRecord();
    s.run();
    EXPECT_EQ(lastFogColour(), inForce);
    EXPECT_NEAR(gModFogColorTarget[0], 51.0f, 0.01f) << "the model pipeline sees the same colour";
  }
}

TEST_F(D3DTest, LitColoursNeverWrapPastFullBrightness) {
  openHW();
  const float light[3] = {1.0f, 0.9f, 0.0f};
  qVidSetLightColor(light);
  const float green[3] = {0, 255, 0};
  polygon(3, 0.5f);
  // Set after polygon(), which resets the lights.
  for (int i = 0; i < 3; ++i) gModVertexLight[i].shade = 1.0f;
  qVidDriver.DrawLit(green, 4, 255, 3, 0);
  const auto draws = plGlRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  const uint32_t c = draws[0].vertices[0].color;
  // With full shade, green is 255 + 0.9 x 255 = 484.5 and red is 1.0 x 255 = 255. All channels are
  // scaled by 255 / 484.5, which keeps the hue where clamping or wrapping would change it.
  EXPECT_EQ((c >> 8) & 0xFF, 255u);   // green: the largest channel, scaled to 255
  EXPECT_EQ((c >> 16) & 0xFF, 134u);  // red: 255 x 255 / 484.5
  EXPECT_EQ(draws[0].states[PLGL_SHADE_FLAT], 0u);
  // Fog rides in the specular alpha.
  for (int i = 0; i < 3; ++i) gModVertexLight[i].fog = 0.2f;
  qVidDriver.DrawLit(green, 1, 255, 3, 0);
  // (1 - 0.2) x 255 = 204: the stored value falls as the fog grows. The record was not cleared,
  // hence the last draw.
  EXPECT_EQ(plGlRecordedDraws().back().vertices[0].specular >> 24, 204u);
}

TEST_F(D3DTest, TexturesMadeOnAnotherThreadAreLoadedOnTheDevicesThread) {
  openHW();
  TestImage plain(16, 16);
  VidTexture* own = qVidDriver.CreateTexture("own", &plain.image, 0, 0, 0);
  // Filled by the loader alone and read here after its join, so it needs no lock.
  std::vector<VidTexture*> made;
  std::thread loader([&] {
    for (int i = 0; i < 40; ++i) {
      // This image dies at the end of each round, while its texture is drawn much later, so the
      // texels must be taken over within the two calls below.
      TestImage img(16, 16, static_cast<uint16_t>(i));
      VidTexture* t = qVidDriver.CreateTexture("loaded", &img.image, 0, 0, 0);
      qVidDriver.UpdateTexture(t, &img.image);
      made.push_back(t);
    }
  });
  // The main thread keeps drawing meanwhile.
  for (int frame = 0; frame < 40; ++frame) {
    qVidBeginScene();
    polygon(3, 0.5f);
    qVidDriver.DrawTextured(3, own, 1.0f, 0);
    qVidEndScene();
  }
  loader.join();
  // With the loader finished, drawing each texture makes this thread load whatever is still
  // waiting.
  qVidBeginScene();
  for (VidTexture* t : made) {
    polygon(3, 0.5f);
    qVidDriver.DrawTextured(3, t, 1.0f, 0);
  }
  qVidEndScene();
  int loads = 0;
  for (const plGlCall& c : plGlRecorded()) {
    EXPECT_TRUE(c.deviceThread);
    if (c.kind == PLGL_CALL_LOAD) ++loads;
  }
  // 40 textures of the loader and own make 41 loads; the updates may add more, depending on how
  // the threads interleave, so there is no exact count.
  EXPECT_GE(loads, 41);
  for (const auto& d : plGlRecordedDraws()) EXPECT_NE(d.texture, 0u);
  // Freeing from a thread that is not the device's must work as well.
  std::thread freer([&] {
    for (VidTexture* t : made) qVidDriver.FreeTexture(t);
  });
  freer.join();
  qVidDriver.FreeTexture(own);
}

}  // namespace
