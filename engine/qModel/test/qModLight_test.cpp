// Lights: the frame's table, the per-model selection and its weights, software lighting of
// textured and flat polygons, the hardware cache and dynamic lighting, subdivision.
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "modFixture.h"
#include "qClass.h"
#include "qRender.h"

namespace {

// A light record with its node, made without the node pool.
struct TestLight {
  gw_node node{};
  gw_light light{};
};

constexpr uint32_t kPoint = GW_LIGHT_POINT | GW_LIGHT_RANGE_LIMITED | GW_LIGHT_ENABLED;
constexpr uint32_t kSun = GW_LIGHT_DIRECTED | GW_LIGHT_ENABLED;

class LightTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    qImgInit(nullptr, 0);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    qRndrSetPixelFormat();
    std::memset(gModVertexLight, 0, sizeof gModVertexLight);
  }
  void TearDown() override {
    qRndrShutdown();
    qImgShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
    ModTest::TearDown();
  }
  // A light in camera space: position, direction toward it, diffuse, ambient, ranges.
  gw_light* add(uint32_t flags, qVec3 position, qVec3 toward = {0, 0, -1}, float diffuse = 0.5f, float ambient = 0.5f,
                float r1 = 16, float r2 = 64, qVec3 color = {1, 1, 1}) {
    TestLight& t = store.emplace_back();
    t.node.flags = GW_NODE_ACTIVE;
    gw_light& l = t.light;
    l.flags = flags;
    l.camera_position = position;
    l.camera_direction = toward;
    l.diffuse = diffuse;
    l.ambient = ambient;
    l.color = color;
    l.range1 = r1;
    l.range2 = r2;
    l.range1_sq = r1 * r1;
    l.range2_sq = r2 * r2;
    l.inv_range = 1.0f / (r2 - r1);
    return &l;
  }
  void collect() {
    nodes.clear();
    records.clear();
    for (TestLight& t : store) {
      nodes.push_back(&t.node);
      records.push_back(&t.light);
    }
    gModLightsCollect(nodes.data(), records.data(), static_cast<int>(nodes.size()));
  }
  // The working polygon's camera-space vertices.
  static int polygon(const std::vector<qVec3>& p) {
    for (size_t i = 0; i < p.size(); ++i) gModPolyCamera[i] = p[i];
    return static_cast<int>(p.size());
  }
  std::deque<TestLight> store;
  std::vector<gw_node*> nodes;
  std::vector<gw_light*> records;
};

// ---- collection -----------------------------------------------------------------------------------

TEST_F(LightTest, AtMost128LightsAreCollected) {
  add(kPoint, {0, 0, 0});
  store.back().node.flags = 0;  // inactive: not counted
  for (int i = 0; i < 129; ++i) add(kPoint, {static_cast<float>(i), 0, 0});
  collect();
  EXPECT_EQ(gModLights.count, MAX_LIGHTS);
  EXPECT_EQ(gModLights.any, 1);
  EXPECT_EQ(gModLights.entries[0].light, records[1]);
  EXPECT_EQ(gModLights.entries[127].light, records[128]);
  EXPECT_EQ(qErrCount("Not enough MAX_LIGHTS: 128; requesting more."), 1);
  gModLightsCollect(nullptr, nullptr, 0);
  EXPECT_EQ(gModLights.count, 0);
  EXPECT_EQ(gModLights.any, 0);
}

TEST_F(LightTest, TheLastDirectedSourceIsTheSunAndFillsTheShadeRecords) {
  add(kSun, {}, {0, 1, 0}, 1, 0.25f, 16, 64, {1, 0, 0});
  add(kPoint, {0, 0, 0});
  add(kSun, {}, {0, 1, 0}, 1, 0.25f, 16, 64, {0, 0.5f, 1});
  const float fog[3] = {0.2f, 0.3f, 0.4f};
  gModSetFogColor(fog);
  collect();
  EXPECT_EQ(gModLights.sun, 2);
  const ShadeRecord* sun = gModLightSunRecord();
  EXPECT_EQ(sun->colorA[1], 0.5f);
  EXPECT_EQ(sun->colorB[2], 0.4f);
  EXPECT_EQ(sun->weightA, 0.75f);
  EXPECT_EQ(sun->weightB, 1.0f);
  EXPECT_EQ(gModLightPlainRecord()->colorB[2], 1.0f);
  EXPECT_EQ(gModLightPlainRecord()->weightA, 0.0f);
  // Without a sun the records take the fog colour, and nothing.
  store.erase(store.begin());
  store.pop_back();
  collect();
  EXPECT_EQ(gModLights.sun, -1);
  EXPECT_EQ(gModLightSunRecord()->colorA[0], 0.2f);
  EXPECT_EQ(gModLightSunRecord()->colorB[0], 0.2f);
  EXPECT_EQ(gModLightPlainRecord()->colorA[0], 0.0f);
  EXPECT_EQ(gModLightPlainRecord()->weightB, 1.0f);
}

// ---- selection --------------------------------------------------------------------------------------

// A point light at the camera with ranges 16 and 64 (whose squares are powers of four, so the
// approximate root is exact there) and a sphere straight ahead.
TEST_F(LightTest, SelectionWeights) {
  struct Case {
    const char* what;
    float distance, radius, diffuse, ambient;
    int affects, full;
    float weight;
  };
  const Case cases[] = {
      {"nearest point exactly at r1", 16, 0, 0.5f, 0.5f, 1, 0, 1.0f},
      {"between the ranges", 32, 0, 0.5f, 0.5f, 1, 0, 32.0f / 48},
      {"nearest point exactly at r2", 64, 0, 0.5f, 0.5f, 0, 0, 0},
      {"reaching in past r2", 64, 16, 0.5f, 0.5f, 1, 0, 16.0f / 48},
      {"wholly within r1", 4, 4, 0.5f, 0.5f, 1, 1, 1.0f},
      {"capped at diffuse + ambient", 16, 0, 0.2f, 0.1f, 1, 0, 0.3f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    store.clear();
    add(kPoint, {0, 0, 0}, {0, 0, -1}, k.diffuse, k.ambient);
    collect();
    const qVec3 centre{0, 0, k.distance};
    EXPECT_EQ(gModLightsSelect(&centre, k.radius), k.affects);
    EXPECT_EQ(gModLights.entries[0].affects, k.affects);
    EXPECT_EQ(gModLights.entries[0].full, k.full);
    if (k.affects) {
      EXPECT_FLOAT_EQ(gModLights.weight[0], k.weight);
    }
  }
}

TEST_F(LightTest, SelectionRules) {
  gw_light* unlimited = add(GW_LIGHT_POINT | GW_LIGHT_ENABLED, {0, 0, 1000});
  gw_light* disabled = add(GW_LIGHT_POINT | GW_LIGHT_RANGE_LIMITED, {0, 0, 0});
  gw_light* point = add(kPoint, {0, 0, 0});
  gw_light* sun = add(kSun | GW_LIGHT_RANGE_LIMITED, {}, {0, 1, 0});
  (void)unlimited, (void)disabled, (void)point, (void)sun;
  collect();
  gModLights.sun = -1;
  // Software, palette shading on: the sphere straddles the sun's range, so the point lights
  // other than the sun are dropped.
  const qVec3 centre{0, 0, 40};
  EXPECT_EQ(gModLightsSelect(&centre, 30), 1);
  EXPECT_EQ(gModLights.sun, 3);
  EXPECT_EQ(gModLights.sunPartial, 1);
  EXPECT_EQ(gModLights.entries[3].affects, 1);
  EXPECT_EQ(gModLights.entries[0].affects, 0);
  EXPECT_EQ(gModLights.entries[1].affects, 0);
  // Without palette shading they stay: the unlimited one at full strength.
  SetPaletteShading(0);
  EXPECT_EQ(gModLightsSelect(&centre, 30), 3);
  EXPECT_EQ(gModLights.entries[0].full, 1);
  EXPECT_EQ(gModLights.weight[0], 1.0f);
  EXPECT_EQ(gModLights.entries[1].affects, 0);  // not enabled
  EXPECT_EQ(gModLights.entries[2].affects, 1);
  // In hardware mode the sun always reaches at full strength.
  qVidHardwareMode = 1;
  EXPECT_EQ(gModLightsSelect(&centre, 30), 3);
  EXPECT_EQ(gModLights.entries[3].full, 1);
  EXPECT_EQ(gModLights.sunPartial, 0);
}

// ---- software lighting ------------------------------------------------------------------------------

// Vertices at 16, 32 and 64 from a point light of intensity 1: weights 1, 2/3 and 0.
TEST_F(LightTest, TexturedPolygonLevelsFollowTheRangeWeight) {
  add(kPoint, {0, 0, 0}, {0, 0, -1}, 0.5f, 0.5f, 16, 64, {0, 1, 0});
  collect();
  const qVec3 centre{0, 0, 40};
  ASSERT_EQ(gModLightsSelect(&centre, 30), 1);
  const int n = polygon({{0, 0, 16}, {0, 32, 0}, {64, 0, 0}});
  const qVec3 normal{0, 0, -1};
  int inState = 0, state = 1;
  EXPECT_EQ(gModLightPolygonSW(&normal, n, &inState, &state, nullptr, QLIGHT_LIGHTS), 1);
  EXPECT_FLOAT_EQ(gModVertexLight[0].shade, 255);
  EXPECT_FLOAT_EQ(gModVertexLight[1].shade, 170);
  EXPECT_EQ(gModVertexLight[2].shade, 0);
  EXPECT_EQ(state, 1);  // the levels differ
  // One source: its colour becomes the light colour in use.
  const qRndrColorRecord* current = qRndrGetColor(QRNDR_COLOR_CURRENT);
  EXPECT_EQ(current->r, 0.0f);
  EXPECT_EQ(current->g, 1.0f);
  // Nothing in reach and no tint: nothing happens.
  polygon({{0, 0, 100}, {0, 100, 0}, {100, 0, 0}});
  gModVertexLight[0].shade = 0;
  EXPECT_EQ(gModLightPolygonSW(&normal, 3, &inState, &state, nullptr, QLIGHT_LIGHTS), 0);
  EXPECT_EQ(gModVertexLight[0].shade, 0);
  // The tint alone lights it.
  const float tint[3] = {1, 0, 0};
  gModSetColorTint(tint, 0.5f);
  EXPECT_EQ(gModLightPolygonSW(&normal, 3, &inState, &state, nullptr, QLIGHT_LIGHTS | QLIGHT_TINT), 1);
  EXPECT_FLOAT_EQ(gModVertexLight[0].shade, 127.5f);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(qRndrGetColor(QRNDR_COLOR_CURRENT)->r, 1.0f);
}

TEST_F(LightTest, TheSunAlwaysLightsALittle) {
  // A surface facing away from the sun (normal . direction = -1), sun of diffuse 1, no ambient.
  add(kSun, {}, {0, 0, 1}, 1.0f, 0.0f);
  collect();
  const qVec3 centre{0, 0, 10};
  ASSERT_EQ(gModLightsSelect(&centre, 1), 1);
  const int n = polygon({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}});
  const qVec3 normal{0, 0, -1};
  int inState = 0, state = 1;
  gModLightPolygonSW(&normal, n, &inState, &state, nullptr, QLIGHT_LIGHTS);
  for (int v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(gModVertexLight[v].directedShade, 1.0f - 0.004021569f) << v;
  // Ambient only under the sun: the diffuse is not used, and without ambient nothing is added.
  std::memset(gModVertexLight, 0, sizeof gModVertexLight);
  gModLightPolygonSW(&normal, n, &inState, &state, nullptr, QLIGHT_LIGHTS | QLIGHT_SUN_AMBIENT_ONLY);
  EXPECT_EQ(gModVertexLight[0].directedShade, 0.0f);
}

TEST_F(LightTest, TheFluctuationScalesTheSun) {
  // A surface facing a static sun of diffuse 1 and no ambient: shade 1 - F x 1.
  add(kSun | GW_LIGHT_STATIC_WHITE, {}, {0, 0, -1}, 1.0f, 0.0f);
  collect();
  const qVec3 centre{0, 0, 10};
  ASSERT_EQ(gModLightsSelect(&centre, 1), 1);
  const int n = polygon({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}});
  const qVec3 normal{0, 0, -1};
  struct Case {
    int on;
    int options;
    float shade;
  } cases[] = {{0, QLIGHT_LIGHTS, 0.0f}, {1, QLIGHT_LIGHTS, 0.5f}};
  DirectedLightFluctuateBaseAndAmp(0.5f, 0.0f);
  for (const Case& k : cases) {
    DirectedLightFluctuate(k.on);
    std::memset(gModVertexLight, 0, sizeof gModVertexLight);
    int inState = 0, state = 1;
    gModLightPolygonSW(&normal, n, &inState, &state, nullptr, k.options);
    EXPECT_FLOAT_EQ(gModVertexLight[0].directedShade, k.shade) << k.on;
  }
  // Hardware: the cached static value is scaled, unless the model takes the ambient only.
  qVidHardwareMode = 1;
  const float cached[3] = {0.8f, 0.8f, 0.8f};
  int state2 = 0, varies = 0;
  gModLightPolygonHW(cached, &normal, n, &state2, &varies, 0, 0);
  EXPECT_FLOAT_EQ(gModVertexLight[0].directedShade, 0.6f);
  varies = 4;
  gModLightPolygonHW(cached, &normal, n, &state2, &varies, 0, 0);
  EXPECT_FLOAT_EQ(gModVertexLight[0].directedShade, 1.0f - 0.8f);
  // Lit every frame (no cache), the sun is scaled alike: 1 - F x 1.
  varies = 0;
  gModLightPolygonHW(nullptr, &normal, n, &state2, &varies, 0, 0);
  EXPECT_FLOAT_EQ(gModVertexLight[0].directedShade, 0.5f);
  qVidHardwareMode = 0;
  gModFluctuateReset();
}

TEST_F(LightTest, PaletteShadingSelectsPerVertexSunShades) {
  // A sun whose shade differs over the polygon (the vertices straddle its range).
  add(kSun | GW_LIGHT_RANGE_LIMITED, {}, {0, 0, -1}, 1.0f, 0.0f, 16, 64);
  collect();
  const qVec3 centre{0, 0, 32};
  ASSERT_EQ(gModLightsSelect(&centre, 30), 1);
  const int n = polygon({{0, 0, 8}, {0, 0, 40}, {1, 0, 40}});
  const qVec3 normal{0, 0, -1};
  const uint16_t palette[256] = {};
  int inState = 0, state = 1;
  EXPECT_EQ(gModLightPolygonSW(&normal, n, &inState, &state, palette, QLIGHT_LIGHTS), 1);
  EXPECT_EQ(inState & 1, 1);
  EXPECT_EQ(gModVertexLight[0].shade, 0.0f);   // facing the sun in range: fully lit, no shade
  EXPECT_GT(gModVertexLight[1].shade, 50.0f);  // faded toward the dark beyond r1
  EXPECT_EQ(qRndrGetFogBlock(), qImgFindShade(gModLightPlainRecord()));
}

TEST_F(LightTest, FlatPolygonsBlendTowardTheLight) {
  add(kPoint, {0, 0, 0}, {0, 0, -1}, 0.5f, 0.5f, 16, 64, {1, 1, 1});
  collect();
  const qVec3 centre{0, 0, 10};
  ASSERT_EQ(gModLightsSelect(&centre, 2), 1);
  const int n = polygon({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}});
  const qVec3 normal{0, 0, -1};
  uint16_t colour = 0;
  EXPECT_EQ(gModLightPolygonFlatSW(&normal, n, &colour, 0.0f, 0, QLIGHT_LIGHTS), 1);
  EXPECT_GE(colour >> 11, 30);  // moved 254/256 of the way to white
  EXPECT_GE((colour >> 5) & 63, 61);
  // Unlit and no tint: unchanged.
  colour = 0x1234;
  EXPECT_EQ(gModLightPolygonFlatSW(&normal, n, &colour, 0.0f, 0, 0), 0);
  EXPECT_EQ(colour, 0x1234);
  // A caller's level above the lights' raises them to it, in the combined colour.
  float white[3] = {1, 1, 1};
  qRndrSetMixedLightColor(white);
  store.back().light.diffuse = 0;
  store.back().light.ambient = 0.1f;
  colour = 0;
  EXPECT_EQ(gModLightPolygonFlatSW(&normal, n, &colour, 1.0f, 0, QLIGHT_LIGHTS), 1);
  EXPECT_GE(colour >> 11, 30);
}

// ---- hardware lighting -------------------------------------------------------------------------------

class HardwareLightTest : public LightTest {
 protected:
  void SetUp() override {
    LightTest::SetUp();
    qVidHardwareMode = 1;
  }
};

TEST_F(HardwareLightTest, StaticCache) {
  Model3D* model = gModModelNew();
  qVec3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  ASSERT_EQ(gModModelAddPolygon(model, 3, p, nullptr, nullptr, 0, nullptr, nullptr, intern(1), 0, 0, nullptr, nullptr),
            0);
  const ModelPolygon& poly = model->polygons[0];
  // The polygon's vertices in camera space at 16, 32 and 64 from the light, facing it.
  const qVec3 at[3] = {{0, 0, 16}, {0, 32, 0}, {64, 0, 0}};
  for (int i = 0; i < 3; ++i) gModCameraVertices[poly.vertices[i]] = at[i];
  add(kPoint | GW_LIGHT_STATIC_WHITE, {0, 0, 0});
  add(kPoint, {0, 0, 0});  // not static: left to the dynamic lighting
  collect();
  const qVec3 centre{0, 0, 40};
  ASSERT_EQ(gModLightsSelect(&centre, 30), 2);
  gModLightModelStatic(model);
  EXPECT_FLOAT_EQ(poly.lightCache[0], 2.0f);
  EXPECT_FLOAT_EQ(poly.lightCache[1], 1.0f + 2.0f / 3);
  EXPECT_FLOAT_EQ(poly.lightCache[2], 1.0f);
  // A static sun adds its intensity and takes the 1 away again.
  add(kSun | GW_LIGHT_STATIC_WHITE, {}, {0, 0, 1}, 0.5f, 0.25f);
  collect();
  ASSERT_EQ(gModLightsSelect(&centre, 30), 3);
  gModLightModelStatic(model);
  // Facing: the polygon's normal from the camera-space corners.
  EXPECT_GT(poly.lightCache[2], 0.24f);
  EXPECT_LE(poly.lightCache[2], 0.76f);
  EXPECT_FLOAT_EQ(poly.lightCache[0] - poly.lightCache[2], 1.0f);
}

TEST_F(HardwareLightTest, DynamicLightingAndSaturation) {
  add(kPoint | GW_LIGHT_SATURATED, {0, 0, 0}, {0, 0, -1}, 0.5f, 0.5f, 16, 64, {1, 0.5f, 0});
  add(kPoint | GW_LIGHT_STATIC_WHITE, {0, 0, 0});
  collect();
  const qVec3 centre{0, 0, 40};
  ASSERT_EQ(gModLightsSelect(&centre, 30), 2);
  const int n = polygon({{0, 0, 16}, {0, 32, 0}, {64, 0, 0}});
  const qVec3 normal{0, 0, -1};
  const float cached[3] = {1.0f, 1.0f, 1.0f};
  int state2 = 0, varies = 0;
  EXPECT_EQ(gModLightPolygonHW(cached, &normal, n, &state2, &varies, 0, QLIGHT_LIGHTS), 1);
  EXPECT_EQ(state2, 1 | 8);  // saturated; the static light is in the cache, so no intensity
  EXPECT_EQ(varies, 2);
  EXPECT_FLOAT_EQ(gModVertexLight[0].saturated, 1.0f);
  EXPECT_FLOAT_EQ(gModVertexLight[1].saturated, 2.0f / 3);
  EXPECT_EQ(gModVertexLight[0].directedShade, 0.0f);
  EXPECT_EQ(gModSaturationColor[0], 255.0f);
  EXPECT_EQ(gModSaturationColor[1], 127.5f);
  const uint32_t changes = gModSaturationColorChanges;
  // Without a cache the static light counts as an ordinary one; saturated lights skipped on
  // request.
  state2 = 1;
  varies = 0;
  EXPECT_EQ(gModLightPolygonHW(nullptr, &normal, n, &state2, &varies, 0, QLIGHT_LIGHTS), 1);
  EXPECT_EQ(state2, 1 | 4);
  EXPECT_EQ(varies, 1);
  EXPECT_FLOAT_EQ(gModVertexLight[1].shade, 2.0f / 3);
  EXPECT_EQ(gModVertexLight[0].saturated, 0.0f);
  EXPECT_EQ(gModSaturationColorChanges, changes);
}

// ---- subdivision ------------------------------------------------------------------------------------

int gTriangles = 0;
double gArea = 0;
int countTriangle(const float (*)[3], int, int n, VidTexture*, float, int) {
  ++gTriangles;
  if (n == 3) {
    const D3DTLVERTEX* v = gModD3DVertices;
    gArea += 0.5 * std::fabs((v[1].sx - v[0].sx) * (v[2].sy - v[0].sy) - (v[2].sx - v[0].sx) * (v[1].sy - v[0].sy));
  }
  return 0;
}

class SubdivTest : public HardwareLightTest {
 protected:
  void SetUp() override {
    HardwareLightTest::SetUp();
    qMatStackReset();
    qViewSetProjection(0, 0, 320, 240, 1, 1, 1, 1000);
    saved = qVidDriver.DrawColorLit;
    qVidDriver.DrawColorLit = countTriangle;
    gTriangles = 0;
    gArea = 0;
  }
  void TearDown() override {
    qVidDriver.DrawColorLit = saved;
    HardwareLightTest::TearDown();
  }
  decltype(qVidDriver.DrawColorLit) saved = nullptr;
};

TEST_F(SubdivTest, PolygonsNearASubdividingLightAreCutAndDrawn) {
  add(kPoint | GW_LIGHT_SUBDIVIDE, {0, 0, 90}, {0, 0, -1}, 0.5f, 0.5f, 10, 40);
  collect();
  const qVec3 centre{0, 0, 100};
  ASSERT_EQ(gModLightsSelect(&centre, 150), 1);
  // A square of 200 x 200 at depth 100: on screen 640 x 480 (projected area 307200).
  const int n = polygon({{-100, -100, 100}, {-100, 100, 100}, {100, 100, 100}, {100, -100, 100}});
  EXPECT_EQ(gModLightNeedsSubdiv(n), 1);
  EXPECT_EQ(gModLightSubdividePolygon(n, 0, 0, nullptr, 0), 1);
  EXPECT_GT(gTriangles, 4);
  EXPECT_LT(gTriangles, Q_SUBDIV_TRIANGLES);
  // The triangles tile the polygon (the outline pushed out by a pixel adds a little).
  EXPECT_NEAR(gArea, 307200.0, 307200.0 * 0.01);
  EXPECT_EQ(qErrCount("Subdivision mesh full"), 0);
  // A light out of reach: nothing to do.
  store.back().light.camera_position = {0, 0, -1000};
  EXPECT_EQ(gModLightNeedsSubdiv(n), 0);
  EXPECT_EQ(gModLightSubdividePolygon(n, 0, 0, nullptr, 0), 0);
}

// A large polygon of many vertices under a light whose band covers it all would split beyond
// the mesh's 2048 triangles within the six passes: the splitting stops there.
TEST_F(SubdivTest, TheMeshStopsWhenFull) {
  add(kPoint | GW_LIGHT_SUBDIVIDE, {0, 0, 490}, {0, 0, -1}, 0.5f, 0.5f, 0, 5000);
  collect();
  const qVec3 centre{0, 0, 500};
  ASSERT_EQ(gModLightsSelect(&centre, 1000), 1);
  std::vector<qVec3> ring;
  for (int i = 0; i < Q_POLY_SLOTS; ++i) {
    const double a = 2 * M_PI * i / static_cast<double>(Q_POLY_SLOTS);
    ring.push_back({static_cast<float>(1000 * std::cos(a)), static_cast<float>(1000 * std::sin(a)), 500});
  }
  const int n = polygon(ring);
  EXPECT_EQ(gModLightSubdividePolygon(n, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(qErrCount("Subdivision mesh full"), 1);
  EXPECT_LE(gTriangles, Q_SUBDIV_TRIANGLES);
  EXPECT_GT(gTriangles, Q_SUBDIV_TRIANGLES - 2);
}

}  // namespace
