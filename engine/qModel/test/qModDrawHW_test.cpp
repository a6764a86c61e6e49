// The hardware model drawing on the recording 3-D device: which drawing operation each polygon
// ends in, how strips are sent, how fog is chosen, and when static lighting is recomputed.
#include <bit>
#include <deque>
#include <functional>
#include <vector>

#include "gl/plGl.h"
#include "modFixture.h"
#include "qClass.h"
#include "video/plVideo.h"

namespace {

constexpr float kPi = 3.14159265f;

// Which textured slot the last polygon went to.
int gUniform = 0, gPerVertex = 0, gPlain = 0;
int countUniform(int, int, VidTexture*, float, int) { return ++gUniform, 0; }
int countPerVertex(int, int, VidTexture*, float, int) { return ++gPerVertex, 0; }
int countPlain(int, VidTexture*, float, int) { return ++gPlain, 0; }

class DrawHW : public ModTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    plTimeSetManual(true);
    plVidResetDeviceList();
    plGlSelect("record");
    window_ = plWindowCreate("DrawHW", "draw", plRect{0, 0, 640, 480}, proc, nullptr);
    testing::internal::CaptureStdout();
    qVidInit();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(qVidSelectDevice(0), 1);
    ASSERT_EQ(qVidOpen(window_, 1, 1, 5), 0);
    qErrSetEcho(0);
    gModInit();
    gModCreateModelArray();
    ASSERT_EQ(gModDrawModel, gModDrawModelHW);
    qMatStackReset();
    gClsInit();
    cam_ = gwCameraNew();
    gwCameraSetNearFarClip(cam_, 1, 1000);
    gwCameraSetFOV(cam_, kPi / 2, kPi / 2);
    gwCameraUpdateView(cam_);
    gModSetView(static_cast<gw_camera*>(cam_->class_data));
    gModSetFogEnabled(0);
    std::vector<uint16_t> texels(64, 0x07E0);
    image_.pixels = nullptr;
    texels_ = texels;
    qImgSetSize(&image_, 8, 8);
    image_.flags = QIMG_TWO_BYTES;
    image_.pixels = texels_.data();
    entry_.image = &image_;
    entry_.texture = qVidDriver.CreateTexture("t", &image_, 0, 0, 0);
    gModLightsCollect(nullptr, nullptr, 0);
  }
  void TearDown() override {
    gModLightsCollect(nullptr, nullptr, 0);
    gClsTerminate();
    qVidDriver.FreeTexture(entry_.texture);
    ModTest::TearDown();
    qVidClose();
    plWindowDestroy(window_);
    plCoreShutdown();
    plGlSelect(nullptr);
  }
  static intptr_t proc(void*, const plMsg&) { return 0; }

  // A node holding a model of one polygon with the given corners (world space: the camera
  // looks along -z from the origin); a strip when asked (corners in strip order).
  gw_node* model(std::vector<qVec3> corners, bool textured, bool strip = false) {
    Model3D* m = gModModelNew();
    std::vector<qVec2> uv(corners.size(), qVec2{0.5f, 0.5f});
    Material* mat = textured ? intern(255, 255, 255, &entry_) : intern(200, 40, 30);
    gModModelAddPolygon(m, static_cast<int>(corners.size()), corners.data(), nullptr, textured ? uv.data() : nullptr, 0,
                        nullptr, nullptr, mat, 0, 0, nullptr, nullptr);
    EXPECT_EQ(m->polygonCount, 1);
    if (strip) {
      // Fan order a, b, c, d becomes strip order a, b, d, c.
      ModelPolygon& p = m->polygons[0];
      std::swap(p.vertices[2], p.vertices[3]);
      if (p.texCoords) std::swap(p.texCoords[2], p.texCoords[3]);
      p.word |= QPOLY_STRIP;
    }
    gw_node* n = gwObject3DNew();
    gwNodeSetModel(n, m);
    return n;
  }
  void draw(gw_node* n, int clipFlags) {
    plGlClearRecord();
    qMat34 top;
    qMatPush(&top);
    qMatIdentity();
    gModDrawModelHW(n, clipFlags);
    qMatPop();
  }

  plWindow window_ = nullptr;
  gw_node* cam_ = nullptr;
  std::vector<uint16_t> texels_;
  Image image_{};
  TextureEntry entry_{};
};

// A square (fan order) at depth d, wound one way or the other.
std::vector<qVec3> stripAt(float d, bool facing = true) {
  std::vector<qVec3> q = {{-5, -5, -d}, {5, -5, -d}, {5, 5, -d}, {-5, 5, -d}};
  if (!facing) std::swap(q[1], q[3]);
  return q;
}

TEST_F(DrawHW, StripsGoWholeUnlessClippingSplitsThem) {
  int fronts = 0;
  for (bool facing : {true, false}) {
    SCOPED_TRACE(facing ? "one winding" : "the other");
    gw_node* whole = model(stripAt(20, facing), true, true);
    draw(whole, 0);
    auto draws = plGlRecordedDraws();
    // Sent whole, as a strip, without a back-face test.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitive, PLGL_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].vertices.size(), 4u);

    // Across the near plane: split into back-face-tested triangles drawn as fans.
    std::vector<qVec3> tilted = {{-5, -5, 0.5f}, {5, -5, 0.5f}, {5, 5, -9.5f}, {-5, 5, -9.5f}};
    if (!facing) std::swap(tilted[1], tilted[3]);
    // Whether this winding faces the camera: the same square as a plain polygon.
    gw_node* fan = model(tilted, true);
    draw(fan, QCLIP_NEAR);
    const bool front = !plGlRecordedDraws().empty();
    gw_node* crossing = model(tilted, true, true);
    draw(crossing, QCLIP_NEAR);
    draws = plGlRecordedDraws();
    EXPECT_EQ(draws.size(), front ? 2u : 0u);
    gwNodeDeleteTree(fan);
    for (const auto& d : draws) EXPECT_EQ(d.primitive, PLGL_TRIANGLEFAN);
    fronts += draws.empty() ? 0 : 1;
    gwNodeDeleteTree(whole);
    gwNodeDeleteTree(crossing);
  }
  EXPECT_EQ(fronts, 1);  // one winding faces the camera, the other is culled
}

TEST_F(DrawHW, UntexturedStripsAreNeverSplit) {
  gw_node* n = model(stripAt(20), false, true);
  draw(n, QCLIP_ALL);
  const auto draws = plGlRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitive, PLGL_TRIANGLESTRIP);
  EXPECT_EQ(draws[0].texture, 0u);
  gwNodeDeleteTree(n);
}

TEST_F(DrawHW, PointsModelsDrawThroughThePointOperation) {
  gw_node* n = model(stripAt(20), false);
  n->graphics_data->displayMode = 2;
  draw(n, 0);
  const auto draws = plGlRecordedDraws();
  ASSERT_EQ(draws.size(), 4u);  // one per vertex in view, opaque: at once
  for (const auto& d : draws) {
    EXPECT_EQ(d.primitive, PLGL_POINTLIST);
    EXPECT_EQ(d.vertices.size(), 1u);
    EXPECT_EQ(d.vertices[0].color >> 24, 255u);
  }
  gwNodeDeleteTree(n);
}

// A point light that asks for a sprite is queued as a lens-flare source carrying the flare's
// distances, which its record holds in the words after the sprite flag.
TEST_F(DrawHW, AFlaringPointLightQueuesItsSpriteWithTheFlaresDistances) {
  gw_node* n = model(stripAt(20), false);
  Model3D* m = n->graphics_data;
  m->lights = static_cast<ModelPointLight*>(std::calloc(1, sizeof(ModelPointLight)));
  m->lights[0].positions = static_cast<qVec3*>(std::calloc(1, sizeof(qVec3)));
  m->lightCount = 1;
  m->lights[0].positionCount = 1;
  m->lights[0].positions[0] = {0, 0, -30};
  m->lights[0].pixel = 0xFFFF;
  m->lights[0].sprite = 1;
  m->lights[0].params[0] = std::bit_cast<uint32_t>(100.0f);
  m->lights[0].params[1] = std::bit_cast<uint32_t>(250.0f);
  qRndrClearSprites();
  draw(n, 0);
  ASSERT_EQ(qRndrGatherFlares(0), 1);
  const qRndrSprite* s = qRndrGetFlare(0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->point, nullptr);
  EXPECT_NE(s->point->flare, 0);
  EXPECT_EQ(s->point->fullFlareDistance, 100.0f);
  EXPECT_EQ(s->point->noFlareDistance, 250.0f);
  qRndrClearSprites();
  gwNodeDeleteTree(n);
}

TEST_F(DrawHW, EightOverlappingCastersGiveSevenShadowLayers) {
  for (int i = 0; i < 8; ++i) {
    ShadowCaster* c = gModShadowCreate();
    ASSERT_NE(c, nullptr);
    c->view_light_dir = {0, 0, -1};  // towards the camera side of the square
    c->rect_min = {-100, 0, -100};
    c->rect_max = {100, 1e6f, 100};
    c->scale_u = c->scale_v = 0.01f;
    c->texture = entry_.texture;
    c->enabled = 1;
  }
  gModShadowCollect();
  gModShadowUseCollected();
  int source = 1;
  ModelDoShadows(&source);
  gw_node* n = model(stripAt(20), true);
  draw(n, 0);
  const auto draws = plGlRecordedDraws();
  ASSERT_EQ(draws.size(), 8u);  // the base pass and seven layers
  EXPECT_EQ(draws[0].states[PLGL_BLEND_MULTIPLY], 0u);
  for (size_t i = 1; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].states[PLGL_BLEND_MULTIPLY], 1u);
    EXPECT_EQ(draws[i].states[PLGL_ADDRESS_U], 3u);  // layers clamp
  }
  ModelDoShadows(nullptr);
  for (ShadowCaster* c = gModShadowHead(); c; c = gModShadowHead()) {
    c->texture = nullptr;  // the test's texture, not the caster's
    gModShadowFree(c);
  }
  gModShadowCollect();
  gwNodeDeleteTree(n);
}

TEST_F(DrawHW, FogChoosesTheUniformOrThePerVertexOperation) {
  gModSetFogEnabled(1);
  gModSetFogAltitudeHigh(1e6f);
  gModSetFogAltitudeLow(1e5f);
  gModSetFogNear(0.001f);
  gModSetFogFar(100);
  struct Case {
    const char* what;
    std::vector<qVec3> corners;
    bool fogged, varying;
  } cases[] = {
      {"0.2, 0.2, 0.2", {{0, 0, -20}, {0, -5, -20}, {3, 0, -19.7737f}}, true, false},
      {"0.2, 0.2, 0.21", {{0, 0, -20}, {0, -5, -20}, {3, 0, -20.7846f}}, true, true},
  };
  const VidDriverTable saved = qVidDriver;
  qVidDriver.DrawTexturedShaded = countUniform;
  qVidDriver.DrawTexturedShadedPerVertex = countPerVertex;
  qVidDriver.DrawTextured = countPlain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool swapped : {false, true}) {  // either winding: one of them faces the camera
      std::vector<qVec3> corners = c.corners;
      if (swapped) std::swap(corners[1], corners[2]);
      gw_node* n = model(corners, true);
      draw(n, 0);
      gwNodeDeleteTree(n);
    }
    EXPECT_EQ(gUniform, c.varying ? 0 : 1);
    EXPECT_EQ(gPerVertex, c.varying ? 1 : 0);
    EXPECT_EQ(gPlain, 0);
    gUniform = gPerVertex = gPlain = 0;
  }
  qVidDriver = saved;
  // Nearer than the fog start: the model loses its fog and draws unshaded.
  gModSetFogNear(50);
  gModSetFogFar(100);
  gw_node* near = model(stripAt(20), true);
  draw(near, 0);
  const auto draws = plGlRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vertices[0].specular, 0xFF000000u);
  EXPECT_EQ(draws[0].vertices[0].color, 0xFFFFFFFFu);  // DrawTextured: white
  gwNodeDeleteTree(near);
}

TEST_F(DrawHW, StaticLightingIsRecomputedOnceAfterTheLightsChange) {
  // A static white sun.
  gw_node lightNode{};
  lightNode.flags = GW_NODE_ACTIVE;
  gw_light sun{};
  sun.flags = GW_LIGHT_DIRECTED | GW_LIGHT_ENABLED | GW_LIGHT_STATIC_WHITE;
  sun.camera_direction = {0, 0, -1};
  sun.diffuse = 0.5f;
  sun.ambient = 0.5f;
  sun.color = {1, 1, 1};
  gw_node* nodes[1] = {&lightNode};
  gw_light* lights[1] = {&sun};
  gModLightsCollect(nodes, lights, 1);
  gw_node* n = model(stripAt(20), true);
  Model3D* m = n->graphics_data;
  ASSERT_NE(m->polygons[0].lightCache, nullptr);
  gwLightsChanged();
  n->lit_stamp = 0;
  n->moved_until = 0;
  auto mark = [&] { m->polygons[0].lightCache[0] = -7.0f; };
  // The light stamp is the frame after the one the lights changed in.
  auto lightsChange = [] {
    qVidPresent(nullptr, nullptr, 0, 0);
    gwLightsChanged();
  };
  auto relit = [&] { return m->polygons[0].lightCache[0] != -7.0f; };

  mark();
  draw(n, 0);
  EXPECT_TRUE(relit());  // never lit before
  EXPECT_EQ(n->lit_stamp, gwLightStamp());
  mark();
  draw(n, 0);
  EXPECT_FALSE(relit());  // nothing changed
  lightsChange();
  mark();
  draw(n, 0);
  EXPECT_TRUE(relit());  // once after the change
  mark();
  draw(n, 0);
  EXPECT_FALSE(relit());
  // A model still moving is lit every frame instead, its cache left alone.
  lightsChange();
  n->moved_until = qVidFrameNumber + 5;
  mark();
  draw(n, 0);
  EXPECT_FALSE(relit());
  gwNodeDeleteTree(n);
}

}  // namespace
