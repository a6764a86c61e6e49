// Zone filter and matching, fog factors at the module's defaults, texture scrolling.
#include <cstring>
#include <vector>

#include "modFixture.h"

namespace {

// Exercises zone filtering, fog strength and texture scrolling, mostly through tables of cases.
// Zone sets come from a small helper whose unnamed ids stay at 255, the wildcard. The fog tests
// write camera-space points into the module's global arrays, call it, then read the factors back
// from other globals, so the inputs must be in place before each call. Scrolling depends on two
// more globals, the frame time and the frame number.
gw_zone_set zones(int count, int a = 255, int b = 255, int c = 255) {
  return gw_zone_set{static_cast<uint8_t>(count),
                     {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)}};
}

// The switching mode is a global that the cases overwrite, so it is set back to 1 after each test;
// otherwise a later test would run in whatever mode the last case chose.
class ZoneTest : public ModTest {
 protected:
  void TearDown() override {
    gModZoneSwitching = 1;
    ModTest::TearDown();
  }
};

// A zone is visible when switching is 0, when the filter is empty, when the zone itself is 255, or
// when one of the filter's first count ids equals it or is 255. Filter {3, 5} hides zone 7, and
// mode 2 filters just as mode 1 does.
TEST_F(ZoneTest, Visibility) {
  struct Case {
    gw_zone_set filter;
    int switching;
    int zone;
    int visible;
  };
  const Case cases[] = {
      {zones(2, 3, 7), 1, 7, 1},    {zones(2, 3, 5), 1, 7, 0}, {zones(1, 255), 1, 7, 1},
      {zones(2, 3, 5), 0, 7, 1},    {zones(2, 3, 5), 2, 7, 0}, {zones(2, 3, 5), 1, 255, 1},
      {zones(0, 3, 5), 1, 7, 1},    {zones(1, 3, 7), 1, 7, 0},  // only the first count ids count
      {zones(3, 1, 2, 7), 1, 7, 1},
  };
  for (const Case& k : cases) {
    gModSetZoneFilter(&k.filter);
    gModZoneSwitching = k.switching;
    EXPECT_EQ(gModZoneVisible(k.zone), k.visible)
        << "filter " << int(k.filter.count) << ":" << int(k.filter.ids[0]) << "," << int(k.filter.ids[1])
        << " switching " << k.switching << " zone " << k.zone;
  }
}

// The match is the first of a's ids that b also holds: {5, 4} against {4, 5} gives 5. An empty
// set, a wildcard or switching at 0 gives 255, and -1 means nothing in common. Overlap must
// therefore be tested against -1, since 255 counts as a match.
TEST_F(ZoneTest, MatchAndOverlap) {
  struct Case {
    gw_zone_set a, b;
    int switching;
    int match;
  };
  const Case cases[] = {
      {zones(1, 4), zones(2, 9, 4), 1, 4},        {zones(1, 4), zones(1, 9), 1, -1},
      {zones(0), zones(2, 9, 4), 1, 255},         {zones(2, 9, 4), zones(0), 1, 255},
      {zones(1, 4), zones(1, 9), 0, 255},         {zones(2, 5, 4), zones(2, 4, 5), 1, 5},  // a's order decides
      {zones(2, 4, 9), zones(2, 255, 9), 1, 255},  // a wildcard met before the common id
      {zones(2, 9, 4), zones(1, 4, 9), 1, 4},      // b's id beyond its count is not looked at
  };
  for (const Case& k : cases) {
    gModZoneSwitching = k.switching;
    EXPECT_EQ(gModZoneSetMatch(&k.a, &k.b), k.match);
    EXPECT_EQ(gModZoneSetsOverlap(&k.a, &k.b), k.match != -1 ? 1 : 0);
  }
}

TEST_F(ZoneTest, ClearAndModelZones) {
  // Three ids are given but count is 2, so the checks show that clearing resets the slot beyond
  // the count as well.
  gw_zone_set s = zones(2, 3, 4, 5);
  gModZoneSetClear(&s);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.ids[0], 255);
  EXPECT_EQ(s.ids[2], 255);
  gModZoneSetClear(nullptr);

  Model3D* model = gModModelNew();
  Material* m = intern(100);
  qVec3 a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  qVec3 b[3] = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  const gw_zone_set own = zones(1, 9);
  ASSERT_EQ(gModModelAddPolygon(model, 3, a, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(gModModelAddPolygon(model, 3, b, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 0, &own, nullptr), 0);
  // The model-wide zone goes only to the polygon that was added without a set of its own; the
  // second polygon keeps its 9.
  gModModelSetZones(model, 6);
  EXPECT_EQ(model->polygons[0].zone.count, 1);
  EXPECT_EQ(model->polygons[0].zone.ids[0], 6);
  EXPECT_EQ(model->polygons[0].zone.ids[1], 255);
  EXPECT_EQ(model->polygons[1].zone.ids[0], 9);
}

// ---- fog ------------------------------------------------------------------------------------------

// Defaults: near 500, far 700, high 300, low 200. The camera sits at the world origin looking
// along world -Z, so a camera-space y of -h is the altitude h.
class FogTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    qMatStackReset();
    const qMat34 cameraToWorld{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    qMatSetView(&cameraToWorld);
    // Shades are global and survive from earlier tests, and a vertex without fog keeps its old
    // shade, so they must start from zero.
    std::memset(gModVertexLight, 0, sizeof gModVertexLight);
  }
};

// The factor is the distance part times the altitude part. Distance 512 gives (512 - 500) / 200 =
// 0.06, altitude 250 gives (300 - 250) / 100 = 0.5, and both together give 0.03. The fast root is
// inexact: 607.5625 instead of 600 makes 107.5625 / 200 = 0.5378125.
TEST_F(FogTest, VertexFactorsAtTheDefaults) {
  struct Case {
    const char* what;
    qVec3 p;
    float factor;
  };
  const Case cases[] = {
      {"nearer than near", {0, -100, 400}, 0},
      {"distance 512 (a power of four squared)", {0, -100, 512}, 0.06f},
      {"squared distance 360000 uses the fast root 607.5625", {0, -100, 600}, 0.5378125f},
      {"beyond far", {0, -100, 1024}, 1},
      {"beyond far at altitude 300", {0, -300, 1024}, 0},
      {"beyond far at altitude 250", {0, -250, 1024}, 0.5f},
      {"beyond far at altitude 200", {0, -200, 1024}, 1},
      {"distance 512 at altitude 250", {0, -250, 512}, 0.03f},
      {"the vertical axis is not distance", {0, 2000, 400}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A triangle of three equal vertices: fogged or not as a whole.
    for (int i = 0; i < 3; ++i) gModPolyCamera[i] = k.p, gModVertexLight[i].shade = 0;
    // 7 is a value the function does not write itself, so an untouched flag can be told from one
    // set to 0 or 1.
    int varies = 7;
    const int fogged = gModFogVerticesSW(3, &varies);
    EXPECT_EQ(fogged, k.factor > Q_FOG_MIN ? 1 : 0);
    EXPECT_FLOAT_EQ(gModVertexLight[0].shade, 255 * k.factor);
    // Equal factors leave the flag as it was; nothing fogged clears it (or leaves it when no
    // vertex reached the distance test).
    const bool reached = k.p.z * k.p.z >= 250000.0f;
    EXPECT_EQ(varies, fogged ? 7 : (reached ? 0 : 7));
  }
}

// Differing factors set the flag to 1, which tells the caller that the shade changes across the
// polygon. One fogged vertex is enough for a result of 1, and the vertex at distance 100 is left
// alone.
TEST_F(FogTest, VertexFactorsThatDiffer) {
  gModPolyCamera[0] = {0, -100, 512};   // 0.06
  gModPolyCamera[1] = {0, -100, 1024};  // 1
  gModPolyCamera[2] = {0, -100, 100};   // 0: keeps its shade
  gModVertexLight[2].shade = 42;
  int varies = 0;
  EXPECT_EQ(gModFogVerticesSW(3, &varies), 1);
  EXPECT_EQ(varies, 1);
  EXPECT_FLOAT_EQ(gModVertexLight[0].shade, 255 * 0.06f);
  EXPECT_FLOAT_EQ(gModVertexLight[1].shade, 255);
  EXPECT_EQ(gModVertexLight[2].shade, 42);
}

// A sphere gets the factor of its farthest distance combined with its lowest altitude, even though
// no single point need have both. In the last case the far point is 256 + 256 = 512, giving 0.06,
// and the lowest point is 506 - 256 = 250, giving 0.5, so the result is 0.03.
TEST_F(FogTest, SphereFactors) {
  struct Case {
    const char* what;
    qVec3 c;
    float r;
    float factor;
  };
  const Case cases[] = {
      {"wholly nearer than near", {0, -100, 256}, 200, 0},
      {"wholly above high", {0, -600, 1024}, 250, 0},
      {"beyond far and below low", {0, -100, 1024}, 50, 1},
      {"beyond far reaching down to 250", {0, -300, 1024}, 50, 0.5f},
      {"between, far point 512", {0, -100, 256}, 256, 0.06f},
      {"between, far point clamped at far", {0, -100, 1024}, 512, 1},
      {"between, lowest point at 250", {0, -506, 256}, 256, 0.03f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_FLOAT_EQ(gModFogPoint(&k.c, k.r), k.factor);
  }
}

int fogApplied = 0;
void countFogApply() { ++fogApplied; }

TEST_F(FogTest, HardwareFactorsAndTheColourHandOver) {
  qVidHardwareMode = 1;
  auto saved = qVidDriver.ApplyFogColor;
  // The driver slot is shared by the whole program, so it is replaced only for this test and put
  // back at the end. The checks in between are EXPECTs, which do not leave the test early.
  qVidDriver.ApplyFogColor = countFogApply;
  fogApplied = 0;
  gModCameraVertices[0] = {0, -100, 400};   // nearer than near: 0
  gModCameraVertices[1] = {0, -100, 512};   // 0.06
  gModCameraVertices[2] = {0, -250, 1024};  // 0.5
  gModCameraVertices[3] = {0, -300, 1024};  // at high: 0
  EXPECT_EQ(gModFogVerticesHW(4), 1);
  EXPECT_EQ(gModVertexFog[0], 0);
  EXPECT_FLOAT_EQ(gModVertexFog[1], 0.06f);
  EXPECT_FLOAT_EQ(gModVertexFog[2], 0.5f);
  EXPECT_EQ(gModVertexFog[3], 0);
  EXPECT_EQ(fogApplied, 1);
  // The default fog colour has red at 1.0, handed over on a 0 to 255 scale.
  EXPECT_EQ(gModFogColorTarget[0], 255.0f);
  EXPECT_EQ(gModFogColorTarget[1], 0.0f);
  // The same colour again is not handed over; an unfogged model hands nothing.
  EXPECT_EQ(gModFogVerticesHW(4), 1);
  // With a count of 1 only the first vertex is looked at, and it is nearer than near, so the model
  // counts as unfogged.
  EXPECT_EQ(gModFogVerticesHW(1), 0);
  EXPECT_EQ(fogApplied, 1);
  qVidDriver.ApplyFogColor = saved;
}

// ---- texture scrolling ----------------------------------------------------------------------------

TEST_F(ModTest, ScrollingKeepsTheCentreNearZero) {
  Model3D* model = gModModelNew();
  TextureEntry* texture = qImgGetDefaultTexture();
  Material* textured = intern(100, 0, 0, texture);
  qVec3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The centre in u is 2.5, midway between 2.3 and 2.7; the whole-number part of centre plus step
  // is what scrolling takes off.
  qVec2 uv[3] = {{2.3f, 5.0f}, {2.7f, 5.0f}, {2.5f, 5.5f}};
  ASSERT_EQ(gModModelAddPolygon(model, 3, p, nullptr, uv, 0, nullptr, nullptr, textured, 0, 0, nullptr, nullptr), 0);
  // Construction snaps coordinates near 0: put the case's coordinates back.
  for (int i = 0; i < 3; ++i) model->polygons[0].texCoords[i] = uv[i];
  gModModelSetScroll(model, 1, 1.0f, 0.0f);
  qTimerFrameTime = 0.1f;
  qVidFrameNumber = 10;
  EXPECT_EQ(gModModelScrollUVs(model), 0);
  // Scrolling edits the coordinates in place, so this pointer shows the later steps too.
  const qVec2* moved = model->polygons[0].texCoords;
  EXPECT_FLOAT_EQ(moved[0].x, 0.4f);  // shift 0.1 - trunc(0.1 + 2.5) = -1.9
  EXPECT_FLOAT_EQ(moved[1].x, 0.8f);
  EXPECT_EQ(moved[0].y, 5.0f);  // no v speed: v untouched
  // Once per frame.
  EXPECT_EQ(gModModelScrollUVs(model), 0);
  EXPECT_FLOAT_EQ(moved[0].x, 0.4f);
  // A new frame number is what allows the next step; the frame time alone does not.
  qVidFrameNumber = 11;
  EXPECT_EQ(gModModelScrollUVs(model), 0);
  EXPECT_FLOAT_EQ(moved[0].x, 0.5f);  // 0.1 - trunc(0.1 + 0.6) = 0.1
  EXPECT_EQ(gModModelScrollUVs(nullptr), -1);
}

}  // namespace
