// Planar shadow casters: projection, image render, blur and ramp, lists and selection, the
// texture through a recording driver table; the directed-light fluctuation.
#include <cmath>
#include <string>
#include <vector>

#include "../qModLocal.h"
#include "modFixture.h"
#include "qClass.h"
#include "qRender.h"

namespace {

// The level must be in 0 to 255, as the cast keeps only the low eight bits. The result is a packed
// pixel in the current format, so two levels that pack to the same value compare equal in the
// tests.
uint16_t grey(int level) {
  const auto l = static_cast<uint8_t>(level);
  return static_cast<uint16_t>(qVidRGBToPixel(l, l, l));
}

// Fixture that gives each test a small 16-bit target for the rasteriser and helpers to build nodes
// with a known box, casters for them, and a count of the darkened pixels.
class ShadowTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    qMatStackReset();
    gClsInit();
    qImgInit(nullptr, 0);
    // The 5-6-5 format has to be in place before any pixel is packed, because grey() and the
    // expected image values depend on it.
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    qRndrSetGfxFlags(nullptr, -1);
    qRndrRect rect{0, 0, 8, 8};
    qRndrSetTarget(screen_, &rect, 16, 16);
    qRndrOpen();
  }
  void TearDown() override {
    // Casters go first, while the class, rasteriser and image modules that their nodes and images
    // came from are still running.
    gModShadowFreeAll();
    gClsTerminate();
    qRndrShutdown();
    qImgShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
    ModTest::TearDown();
  }

  // An object3d whose model holds the given polygons, with its box set to box.
  gw_node* object(const std::vector<std::vector<qVec3>>& polygons, const qBox& box) {
    Model3D* model = gModModelNew();
    // Each polygon is taken by copy, so data() yields a writable array and the caller's constant
    // list stays untouched.
    for (auto poly : polygons)
      EXPECT_EQ(gModModelAddPolygon(model, static_cast<int>(poly.size()), poly.data(), nullptr, nullptr, 0, nullptr,
                                    nullptr, intern(1), 0, 0, nullptr, nullptr),
                0);
    gw_node* node = gwObject3DNew();
    gwNodeSetModel(node, model);
    setBox(node, box);
    return node;
  }
  static void setBox(gw_node* node, const qBox& box) {
    // Pending node updates are flushed before the box is written by hand, so that they cannot
    // replace it afterwards. The valid flag then marks the box as current.
    gwListFlushUpdates();
    node->bounds = box;
    node->flags |= GW_NODE_BOUNDS_VALID;
  }
  // A square of side 1 at height y around (x, z), wound as given.
  static std::vector<qVec3> square(float x, float y, float z, bool reversed = false) {
    std::vector<qVec3> s{{x, y, z}, {x + 1, y, z}, {x + 1, y, z + 1}, {x, y, z + 1}};
    // Swapping corners 1 and 3 reverses the winding and keeps the same starting corner and the
    // same area.
    if (reversed) std::swap(s[1], s[3]);
    return s;
  }
  // The default size gives 16 x 16 = 256 pixels, the number that the image comparison in
  // OneWindingAndModelsOutsideTheImage relies on.
  ShadowCaster* caster(gw_node* node, int size = 16) {
    ShadowCaster* c = gModShadowCreate();
    EXPECT_EQ(gModShadowSetImageSize(c, size, size), 0);
    gModShadowSetNode(c, node);
    gModShadowSetEnabled(c, 1);
    return c;
  }
  // Counts the pixels that are not white. After a render this includes pixels darkened only by the
  // blur, so it tells whether something was drawn, not the exact area of the model. The caster
  // must have an image.
  static int covered(const ShadowCaster* c) {
    int n = 0;
    for (int i = 0; i < c->image->pixelCount; ++i) n += c->image->pixels[i] != grey(255);
    return n;
  }

  // Backing store for the 8 x 8 target set in SetUp; ProjectionAlongTheLight also compares its
  // address to see that a render restores the target.
  uint16_t screen_[64] = {};
};

TEST_F(ShadowTest, ProjectionAlongTheLight) {
  // The square is given in both windings because only one of them is filled, so the coverage check
  // does not depend on which.
  ShadowCaster* c = caster(object({square(0, 0, 0), square(0, 0, 0, true)}, {{0, 0, 0}, {1, 10, 1}}));
  const qVec3 light{0.5f, -1.0f, 0.25f};
  ASSERT_EQ(gModShadowRender(c, &light, 0.0f), 0);
  // The slope is the light's x and z divided by its y: 0.5 / -1 = -0.5 and 0.25 / -1 = -0.25. The
  // extent is the length of that pair.
  EXPECT_FLOAT_EQ(c->slope.x, -0.5f);
  EXPECT_FLOAT_EQ(c->slope.y, -0.25f);
  EXPECT_FLOAT_EQ(c->extent, std::sqrt(0.25f + 0.0625f));
  // The top corners (height 10 over ground 0) move by (+5, +2.5).
  EXPECT_FLOAT_EQ(c->rect_min.x, 0.0f);
  // The box's far x corner is at 1 and its top moves by 5, giving 6; in z, 1 + 2.5 = 3.5. The u
  // scale is one over the x width.
  EXPECT_FLOAT_EQ(c->rect_max.x, 6.0f);
  EXPECT_FLOAT_EQ(c->rect_min.z, 0.0f);
  EXPECT_FLOAT_EQ(c->rect_max.z, 3.5f);
  EXPECT_FLOAT_EQ(c->rect_max.y, 12.0f);
  EXPECT_FLOAT_EQ(c->scale_u, 1.0f / 6.0f);
  EXPECT_FLOAT_EQ(c->ground_y, 0.0f);
  EXPECT_GT(covered(c), 0);
  EXPECT_EQ(qMatStackDepth(), 0);
  // The rasteriser's target is given back.
  int w = 0;
  EXPECT_EQ(qRndrGetTarget(&w, nullptr, nullptr, nullptr), screen_);
  EXPECT_EQ(w, 8);
}

TEST_F(ShadowTest, SkippedRendersLeaveTheImage) {
  gw_node* node = object({square(0, 0, 0)}, {{0, 0, 0}, {1, 1, 1}});
  ShadowCaster* c = caster(node);
  // The fill value is not a grey, so it stands out from anything the blur and ramp write and shows
  // that a skipped render left the pixels alone.
  for (int i = 0; i < c->image->pixelCount; ++i) c->image->pixels[i] = 0x1234;
  const qVec3 down{0, -1, 0};
  struct Case {
    const char* what;
    qVec3 light;
    qBox box;
    int enabled;
  } cases[] = {
      {"level light", {1, 0, 0}, {{0, 0, 0}, {1, 1, 1}}, 1},
      {"upward light", {0, 1, 0}, {{0, 0, 0}, {1, 1, 1}}, 1},
      {"light not a number", {0, NAN, 0}, {{0, 0, 0}, {1, 1, 1}}, 1},
      {"disabled", down, {{0, 0, 0}, {1, 1, 1}}, 0},
      {"box flat in x", down, {{0, 0, 0}, {0, 1, 1}}, 1},
      {"box flat in z", down, {{0, 0, 0}, {1, 1, 0}}, 1},
  };
  for (const Case& k : cases) {
    setBox(node, k.box);
    gModShadowSetEnabled(c, k.enabled);
    EXPECT_EQ(gModShadowRender(c, &k.light, 0.0f), 1) << k.what;
    EXPECT_EQ(c->image->pixels[0], 0x1234) << k.what;
    EXPECT_EQ(c->image->pixels[c->image->pixelCount - 1], 0x1234) << k.what;
    // With the light straight down a flat box projects to a rectangle of zero width or depth,
    // where one over the size would be infinite. The skip must come before such a scale is stored.
    EXPECT_TRUE(std::isfinite(c->scale_u) && std::isfinite(c->scale_v)) << k.what;
  }
  ShadowCaster* bare = gModShadowCreate();
  gModShadowSetNode(bare, node);
  gModShadowSetEnabled(bare, 1);
  EXPECT_EQ(gModShadowRender(bare, &down, 0.0f), 1);  // no image
}

TEST_F(ShadowTest, BlurAndRamp) {
  // The expected greys fit 255 - 8 x floor(31n / 9), where n is the number of covered pixels in
  // the 3 x 3 around a pixel. For n = 1 that is 255 - 24 = 231, for n = 9 it is 255 - 248 = 7, and
  // pixel 6, a corner of the block, has n = 4 and gives 255 - 104. A blue field of 31 removes the
  // darkening altogether.
  struct Case {
    const char* what;
    std::vector<int> coveredAt;  // pixel indices of a 5 x 5 image
    uint32_t colour;
    int centre, corner, neighbour;
  } cases[] = {
      {"one covered pixel", {12}, 0, grey(231), grey(255), grey(231)},
      {"covered 3 x 3 block", {6, 7, 8, 11, 12, 13, 16, 17, 18}, 0, grey(7), grey(255), grey(255 - 8 * 13)},
      {"blue field 31", {6, 7, 8, 11, 12, 13, 16, 17, 18}, 31, grey(255), grey(255), grey(255)},
  };
  for (const Case& k : cases) {
    // The input is a mask, 0 for uncovered and 1 for covered; the call overwrites it in place with
    // packed greys.
    uint16_t px[25] = {};
    for (int i : k.coveredAt) px[i] = 1;
    modShadowBlurRamp(px, 5, 5, k.colour);
    EXPECT_EQ(px[12], k.centre) << k.what;
    EXPECT_EQ(px[0], k.corner) << k.what;
    EXPECT_EQ(px[6], k.neighbour) << k.what;
    // The top row stays white even where it touches covered pixels, as pixel 1 does above the 3 x
    // 3 block.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(px[i], grey(255)) << k.what << " border " << i;
  }
  // One covered pixel: it and its eight neighbours ramp(1), all else white.
  uint16_t px[49] = {};
  // Index 24 is row 3, column 3, the centre of the 7 x 7 image.
  px[24] = 1;
  modShadowBlurRamp(px, 7, 7, 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(px[y * 7 + x], std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 ? grey(231) : grey(255)) << x << "," << y;
}

TEST_F(ShadowTest, OneWindingAndModelsOutsideTheImage) {
  const qVec3 down{0, -1, 0};
  const qBox box{{0, 0, 0}, {4, 1, 4}};
  // Of the two windings only one is filled.
  ShadowCaster* a = caster(object({square(1, 0, 1)}, box));
  ShadowCaster* b = caster(object({square(1, 0, 1, true)}, box));
  ASSERT_EQ(gModShadowRender(a, &down, 0.0f), 0);
  ASSERT_EQ(gModShadowRender(b, &down, 0.0f), 0);
  // Exactly one of the two may have coverage. The winding that was filled is then used for the
  // rest of the test, so no facing convention is written in here.
  EXPECT_NE(covered(a) > 0, covered(b) > 0);
  const bool reversed = covered(b) > 0;

  // A child model with one vertex beyond the caster's box is left out; its sibling is drawn.
  gw_node* parent = object({}, box);
  gw_node* inside = object({square(1, 0, 1, reversed)}, box);
  auto outside = square(2, 0, 2, reversed);
  // Moves one corner to x = 9, past the box's maximum of 4, while the other three stay inside.
  outside[2].x = 9;
  gw_node* out = object({outside}, box);
  gwNodeAddChild(parent, inside);
  gwNodeAddChild(parent, out);
  // The box is written again after the children are linked, so the render sees the intended bounds
  // whatever linking did to them.
  setBox(parent, box);
  ShadowCaster* both = caster(parent);
  ShadowCaster* alone = caster(object({square(1, 0, 1, reversed)}, box));
  ASSERT_EQ(gModShadowRender(both, &down, 0.0f), 0);
  ASSERT_EQ(gModShadowRender(alone, &down, 0.0f), 0);
  // Without this check two blank images would compare equal below and prove nothing.
  EXPECT_GT(covered(both), 0);
  EXPECT_EQ(std::vector<uint16_t>(both->image->pixels, both->image->pixels + 256),
            std::vector<uint16_t>(alone->image->pixels, alone->image->pixels + 256));
}

TEST_F(ShadowTest, ListOrderCollectionAndSelection) {
  ShadowCaster* A = gModShadowCreate();
  ShadowCaster* B = gModShadowCreate();
  ShadowCaster* C = gModShadowCreate();
  // A new caster is linked right after the head, and the head itself stays: A, then A B, then A C
  // B.
  ASSERT_EQ(gModShadowHead(), A);
  EXPECT_EQ(A->next, C);
  EXPECT_EQ(C->next, B);
  EXPECT_EQ(B->next, nullptr);
  EXPECT_EQ(B->prev, C);
  gModShadowFree(C);
  EXPECT_EQ(A->next, B);
  EXPECT_EQ(B->prev, A);
  gModShadowFree(A);
  EXPECT_EQ(gModShadowHead(), B);
  EXPECT_EQ(B->prev, nullptr);
  gModShadowFree(B);
  EXPECT_EQ(gModShadowHead(), nullptr);

  std::vector<ShadowCaster*> all;
  // One more than the 200 that the active list holds. The list runs 0, 200, 199 and so on down to
  // 1, so entry i from 1 on is all[201 - i], and all[1] finds no room.
  for (int i = 0; i < 201; ++i) {
    all.push_back(gModShadowCreate());
    gModShadowSetEnabled(all.back(), 1);
  }
  gModShadowCollect();
  gModShadowUseCollected();
  ASSERT_EQ(gModShadowActiveCount(), 200);
  // List order: the first, then the later ones newest first; the oldest after the first is left.
  EXPECT_EQ(gModShadowActiveList()[0], all[0]);
  EXPECT_EQ(gModShadowActiveList()[1], all[200]);
  EXPECT_EQ(gModShadowActiveList()[199], all[2]);
  // Disabling one caster frees a place, so all[1] moves into the last entry. The collected list is
  // already the active one, and collecting again is enough to see the change.
  gModShadowSetEnabled(all[200], 0);
  gModShadowCollect();
  EXPECT_EQ(gModShadowActiveCount(), 200);
  EXPECT_EQ(gModShadowActiveList()[199], all[1]);
  gModShadowFreeAll();
  EXPECT_EQ(gModShadowActiveCount(), 0);

  // Selection: the rectangle must overlap the box strictly in x and z.
  ShadowCaster* c = gModShadowCreate();
  gModShadowSetEnabled(c, 1);
  // The rectangle is written directly, so selection is tested without a render.
  c->rect_min = {10, 0, 20};
  c->rect_max = {12, 0, 22};
  gModShadowCollect();
  // The box is min x, y, z and then max x, y, z. Touching edges do not count: a box starting at x
  // 12 misses a rectangle ending at 12. The case from 11.9 to 10.1 is inverted yet selected, since
  // 11.9 < 12 and 10.1 > 10; the corners are compared as given, not sorted.
  struct Case {
    float box[6];
    int selected;
  } cases[] = {
      {{0, 0, 0, 100, 0, 100}, 1},     {{12, 0, 0, 100, 0, 100}, 0}, {{0, 0, 22, 100, 0, 100}, 0},
      {{0, 0, 0, 10, 0, 100}, 0},      {{0, 0, 0, 100, 0, 20}, 0},   {{11.9f, 0, 21.9f, 10.1f, 0, 20.1f}, 1},
      {{0, -50, 0, 100, -40, 100}, 1},  // height does not matter
  };
  for (const Case& k : cases) {
    gModShadowSelectBox(k.box[0], k.box[1], k.box[2], k.box[3], k.box[4], k.box[5]);
    // Makes the selected list the active one. It stays so for the later selections, which read the
    // count without calling this again.
    gModShadowUseSelected();
    EXPECT_EQ(gModShadowActiveCount(), k.selected) << k.box[0] << " " << k.box[2] << " " << k.box[3];
  }
  // The eye offset of a wrapped cell moves the box back: (5, -3) selects a box from x 15.
  gw_node* cam = gwCameraNew();
  gw_node* world = gwWorldNew();
  gwCameraSetWorld(cam, world);
  const qVec3 eye{5, 0, -3};
  gwCameraUpdateViewOffset(cam, &eye);
  ASSERT_EQ(gwCameraEyeOffset()->x, 5.0f);
  // Less the offset of 5, min x 15 becomes 10, below the rectangle's 12, so it is selected. In the
  // next call 17 becomes 12, which only touches.
  gModShadowSelectBox(15, 0, 0, 100, 0, 100);
  EXPECT_EQ(gModShadowActiveCount(), 1);
  gModShadowSelectBox(17, 0, 0, 100, 0, 100);
  EXPECT_EQ(gModShadowActiveCount(), 0);
  gModShadowSelectBox(0, 0, 0, 100, 0, 17);
  EXPECT_EQ(gModShadowActiveCount(), 0);  // max z 17 - (-3) = 20 is not beyond min z 20
  // Switching back shows that selecting nothing left the collected list intact.
  gModShadowUseCollected();
  EXPECT_EQ(gModShadowActiveCount(), 1);
  // Freeing a caster takes it out of the lists.
  gModShadowFree(c);
  EXPECT_EQ(gModShadowActiveCount(), 0);
}

TEST_F(ShadowTest, ImageSizesAndSoftwareModeStayOff) {
  ShadowCaster* c = gModShadowCreate();
  // Each bad size is tried as width and as height beside a valid 16. A refusal must report an
  // error and leave the caster without an image.
  for (int size : {0, -4, 2, Q_SHADOW_IMAGE_MAX + 1, 1 << 20}) {
    qErrClearRecords();
    EXPECT_EQ(gModShadowSetImageSize(c, size, 16), 1) << size;
    EXPECT_EQ(gModShadowSetImageSize(c, 16, size), 1) << size;
    EXPECT_EQ(c->image, nullptr);
    EXPECT_GT(qErrCount(), 0);
  }
  EXPECT_EQ(gModShadowSetImageSize(c, 64, 64), 0);
  Image* first = c->image;
  // Asking for the size already in use keeps the same image, so the pointer does not change.
  EXPECT_EQ(gModShadowSetImageSize(c, 64, 64), 0);
  EXPECT_EQ(c->image, first);
  EXPECT_EQ(c->image->flags & QIMG_TWO_BYTES, QIMG_TWO_BYTES);
  EXPECT_EQ(gModShadowSetImageSize(c, 32, 32), 0);
  EXPECT_EQ(c->image->width, 32);

  qVidHardwareMode = 0;
  // With hardware mode 0 the init call installs nothing, and gModGetDoShadows still returns null.
  gModShadowInit();
  EXPECT_EQ(gModGetDoShadows(), nullptr);
}

// The texture through a recording driver table.
struct Recorder {
  std::vector<std::string> calls;
  VidTexture texture{};
};
// The driver table holds plain function pointers, and a lambda with captures cannot convert to
// one, so the recorder is reached through this global.
Recorder* gRec = nullptr;

TEST_F(ShadowTest, TextureThroughTheDriver) {
  Recorder rec;
  gRec = &rec;
  const VidDriverTable saved = qVidDriver;
  qVidDriver.CreateTexture = [](const char* name, Image*, int a, int u, int v) -> VidTexture* {
    // The three integers are joined without separators, so 0, 1 and 1 are recorded as "011".
    gRec->calls.push_back(std::string("create ") + name + " " + std::to_string(a) + std::to_string(u) +
                          std::to_string(v));
    return &gRec->texture;
  };
  qVidDriver.UpdateTexture = [](VidTexture*, Image* image) {
    gRec->calls.push_back("update " + std::to_string(image->width));
  };
  qVidDriver.FreeTexture = [](VidTexture*) { gRec->calls.push_back("free"); };
  ShadowCaster* c = gModShadowCreate();
  gModShadowSetImageSize(c, 64, 64);
  gModShadowUploadTexture(c);
  // The first upload creates the texture and the second updates it. Releasing clears the pointer,
  // so a second release records no call, and the next upload creates again.
  gModShadowUploadTexture(c);
  EXPECT_EQ(c->texture, &rec.texture);
  gModShadowReleaseTexture(c);
  EXPECT_EQ(c->texture, nullptr);
  gModShadowReleaseTexture(c);
  gModShadowUploadTexture(c);
  // Freeing a caster that still has a texture frees the texture too. This has to happen before the
  // saved table is put back, or the call would not reach the recorder.
  gModShadowFree(c);
  EXPECT_EQ(rec.calls,
            (std::vector<std::string>{"create gModShadow 011", "update 64", "free", "create gModShadow 011", "free"}));
  qVidDriver = saved;
  gRec = nullptr;
}

// ---- fluctuation ----------------------------------------------------------------------------------

TEST_F(ModTest, FluctuationSettingsAndFactor) {
  // The base is held to 0 to 1, and the size of the amplitude is cut so that base plus or minus
  // amplitude stays in that range. For 0.9 and 0.3 only 0.1 is left above; for 0.2 and -0.5 the
  // size 0.5 is cut to the 0.2 below.
  struct Case {
    float base, amp, wantBase, wantAmp;
  } cases[] = {{0.9f, 0.3f, 0.9f, 0.1f}, {0.2f, -0.5f, 0.2f, 0.2f}, {1.5f, 0.1f, 1.0f, 0.0f}, {-1, 0.5f, 0, 0}};
  for (const Case& k : cases) {
    DirectedLightFluctuateBaseAndAmp(k.base, k.amp);
    float b = -1, a = -1;
    gModFluctuateGetBaseAndAmp(&b, &a);
    EXPECT_NEAR(b, k.wantBase, 1e-6f) << k.base << " " << k.amp;
    EXPECT_NEAR(a, k.wantAmp, 1e-6f) << k.base << " " << k.amp;
  }

  DirectedLightFluctuate(0);
  for (float x : {0.0f, 13.5f, -400.0f, 1e20f}) EXPECT_EQ(gModFluctuateFactor(x, x * 0.5f), 1.0f);

  DirectedLightFluctuate(1);
  DirectedLightFluctuateBaseAndAmp(0.8f, 0.2f);
  // Both sines are 0 at the origin, which leaves the base alone.
  EXPECT_FLOAT_EQ(gModFluctuateFactor(0, 0), 0.8f);
  // The starting values lie outside the possible range, so the first sample replaces both. The
  // sweep covers almost six wavelengths of 170 each way and must come close to 0.8 - 0.2 and 0.8 +
  // 0.2 without passing them.
  float lo = 2, hi = -1;
  for (float x = -500; x <= 500; x += 7.3f)
    for (float z = -500; z <= 500; z += 11.1f) {
      const float f = gModFluctuateFactor(x, z);
      lo = std::fmin(lo, f), hi = std::fmax(hi, f);
    }
  EXPECT_GE(lo, 0.6f - 1e-6f);
  EXPECT_LE(hi, 1.0f + 1e-6f);
  EXPECT_LT(lo, 0.65f);
  EXPECT_GT(hi, 0.95f);
  // Huge and non-finite coordinates go through the out-of-range helper.
  for (float x : {3e38f, -3e38f, INFINITY, NAN}) {
    const float f = gModFluctuateFactor(x, 1e30f);
    // Comparisons with NaN are false, so these two bounds also prove that the result is a number.
    EXPECT_GE(f, 0.6f - 1e-6f);
    EXPECT_LE(f, 1.0f + 1e-6f);
  }

  // Period and wavelength at or below 0 are refused: the pattern keeps moving as before.
  const float east[2] = {1, 0};
  gModFluctuateReset();
  DirectedLightFluctuate(1);
  gModFluctuateAdvance(east, 1.25f);  // a quarter of the 5 s period
  // A quarter of the 170 wavelength in z, together with the quarter period advanced along x, puts
  // both sines at their peak.
  const float moved = gModFluctuateFactor(0, 170.0f / 4);
  for (float bad : {0.0f, -5.0f, NAN}) {
    // Records are cleared for each value, so that every bad value has to be reported afresh.
    qErrClearRecords();
    gModFluctuateReset();
    DirectedLightFluctuate(1);
    DirectedLightFluctuatePeriod(bad);
    DirectedLightFluctuateWavelength(bad);
    EXPECT_GE(qErrCount(), 2) << bad;
    gModFluctuateAdvance(east, 1.25f);
    // Exact equality is meant: the same steps with unchanged settings must give the very same
    // number.
    EXPECT_EQ(gModFluctuateFactor(0, 170.0f / 4), moved) << bad;
  }
  EXPECT_NEAR(moved, 1.0f, 1e-6f);  // sin(pi/2) x sin(pi/2) at the crest
  gModFluctuateReset();
}

}  // namespace
