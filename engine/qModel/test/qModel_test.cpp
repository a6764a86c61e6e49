// Module start-up, the model array's life and the drawing settings.
#include "../qModLocal.h"
#include "modFixture.h"
#include "qSettings.h"

namespace {

// Checks what starting, stopping and restarting the model module does to its global state, and how
// its setters derive values from their arguments. The tests set the rendering mode first, because
// start-up reads it, then call gModInit themselves and inspect the gMod fields or getters. The
// model array is a separate, later step, and the draw routine is settled only there. Where the
// driver is involved, a counting function takes the place of its fog colour slot.
int fogColorCalls = 0;
void countFogColor() { ++fogColorCalls; }

// Each test starts the module itself, so the mode and the settings can be prepared beforehand.
// TearDown stops it again even when the test has already done so, which means gModShutdown must
// bear a second call.
class ModInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qVidHardwareMode = 0;
  }
  void TearDown() override {
    gModShutdown();
    qVidHardwareMode = 0;
  }
};

// The fog values are derived from near 500, far 700, low 200 and high 300: 700 squared is 490000,
// 1 / 200 is 0.005 and 1 / 100 is 0.01.
TEST_F(ModInitTest, DefaultsAfterStart) {
  ASSERT_EQ(gModInit(), 0);
  EXPECT_EQ(gModDrawModel, &gModDrawModelSW);
  EXPECT_EQ(gMod.opacity, 1.0f);
  EXPECT_EQ(gMod.overwrite, 0);
  EXPECT_EQ(gModGetDoShadows(), nullptr);
  EXPECT_EQ(gMod.tintOn, 0);
  EXPECT_EQ(gModGetFogEnabled(), 1);
  EXPECT_EQ(gMod.fogLinear, 1);
  EXPECT_EQ(gMod.fogColor[0], 1.0f);
  EXPECT_EQ(gMod.fogColor[1], 0.0f);
  EXPECT_EQ(gModGetFogNear(), 500.0f);
  EXPECT_EQ(gMod.fogFar2, 490000.0f);
  EXPECT_EQ(gMod.fogInvRange, 0.005f);
  EXPECT_EQ(gMod.fogInvAltRange, 0.01f);
  EXPECT_EQ(gMod.fogDensity, 2.0f);
  EXPECT_EQ(gMod.priorityDepthStep, 0.01f);
  EXPECT_EQ(gMod.texWorldScale[1], 0.2f);
  EXPECT_EQ(gModGetGfxFlags(), -1);  // no such setting
  EXPECT_EQ(gMod.zoneFilter.count, 0);
  EXPECT_EQ(gMod.zoneFilter.ids[0], 255);
  EXPECT_EQ(gModGetVertexWeldTolerance(), 0.001f);
  EXPECT_EQ(gMod.coplanarTolerance, 0.005);
  EXPECT_EQ(gMod.colinearTolerance, 0.001);
  // No table exists before a world is built.
  EXPECT_EQ(gModMatlGetCapacity(), 0);
  EXPECT_EQ(gModGetModel3DArraySize(), 0);
}

// After gModInit the software routine is set in both modes; only gModCreateModelArray picks the
// one for the mode. The depth step, by contrast, is already chosen at start-up.
TEST_F(ModInitTest, DrawRoutineAndPaletteShadingFollowTheRenderingMode) {
  const struct {
    int hardware;
    gModDrawRoutine routine;
    int palette;
    float depthStep;
  } cases[] = {{0, gModDrawModelSW, 1, 0.01f}, {1, gModDrawModelHW, 0, 0.02f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hardware);
    qVidHardwareMode = c.hardware;
    gModInit();
    EXPECT_EQ(gModDrawModel, &gModDrawModelSW);
    EXPECT_EQ(gMod.priorityDepthStep, c.depthStep);
    gModCreateModelArray();
    EXPECT_EQ(gModDrawModel, c.routine);
    EXPECT_EQ(gModGetPaletteShading(), c.palette);
    // Hardware mode ignores the palette-shading switch.
    EXPECT_EQ(SetPaletteShading(7), c.hardware);
    // The result of SetPaletteShading is a status, 0 for accepted and 1 for ignored, not the
    // previous value, which was 1 in software mode.
    EXPECT_EQ(gModGetPaletteShading(), c.hardware ? 0 : 7);
    gModShutdown();
  }
}

// Several rounds show that a restart works after a full stop, with no models, used materials or
// changed opacity carried over.
TEST_F(ModInitTest, StartAndStopLeaveNoTrace) {
  for (int round = 0; round < 3; ++round) {
    gModInit();
    gModCreateModelArray();
    Model3D* m = gModModelNew();
    Material t{};
    MatlNew(&t);
    qVec3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    gModModelAddPolygon(m, 3, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 0, nullptr, nullptr);
    gModModelAddRef(m);  // still referenced at shutdown: freed with the array
    gModSetOpacity(0.5f);
    gModShutdown();
    EXPECT_EQ(gMod.opacity, 1.0f);
    EXPECT_EQ(gModModelCount(), 0);
    EXPECT_EQ(gModMatlGetUsedCount(), 0);
  }
}

// Creating the array again without a shutdown drops the old models, so numbering begins at index 0
// once more.
TEST_F(ModInitTest, SecondWorldWithoutResetStartsAfresh) {
  gModInit();
  gModCreateModelArray();
  gModModelNew();
  gModCreateModelArray();
  EXPECT_EQ(gModModelCount(), 0);
  EXPECT_EQ(gModModelToIndex(gModModelNew()), 0);
}

// Each setter recomputes the inverse range, except when both limits are equal, as that would
// divide by zero. With near at 100 and far set to 100, the inverse stays at 1 / 600 while the
// squared far distance still becomes 10000.
TEST_F(ModInitTest, FogRanges) {
  gModInit();
  gModSetFogNear(100);
  EXPECT_FLOAT_EQ(gMod.fogInvRange, 1.0f / 600.0f);
  gModSetFogFar(100);  // equal: the inverse range stays
  EXPECT_FLOAT_EQ(gMod.fogInvRange, 1.0f / 600.0f);
  EXPECT_EQ(gMod.fogFar2, 10000.0f);
  gModSetFogFar(300);
  EXPECT_FLOAT_EQ(gMod.fogInvRange, 1.0f / 200.0f);
  gModSetFogAltitudeLow(300);  // equal to high
  EXPECT_FLOAT_EQ(gMod.fogInvAltRange, 0.01f);
  gModSetFogAltitudeHigh(350);
  EXPECT_FLOAT_EQ(gMod.fogInvAltRange, 1.0f / 50.0f);
}

// An amount of exactly 1 / 255 leaves the tint off, while 0.01, about 2.5 levels, turns it on. The
// colour is stored either way, and a null colour keeps the stored one.
TEST_F(ModInitTest, TintNeedsMoreThanOneLevel) {
  gModInit();
  const float red[3] = {1, 0, 0};
  gModSetColorTint(red, 1.0f / 255.0f);
  EXPECT_EQ(gMod.tintOn, 0);
  EXPECT_EQ(gMod.tintColor[0], 1.0f);
  gModSetColorTint(nullptr, 0.01f);
  EXPECT_EQ(gMod.tintOn, 1);
  EXPECT_EQ(gMod.tintColor[0], 1.0f);
}

TEST_F(ModInitTest, FogColourReachesDirect3DOncePerChange) {
  qVidHardwareMode = 1;
  gModInit();
  auto saved = qVidDriver.ApplyFogColor;
  qVidDriver.ApplyFogColor = countFogColor;
  fogColorCalls = 0;
  const float grey[3] = {0.5f, 0.5f, 0.5f}, blue[3] = {0, 0, 1};
  gModSetFogColor(grey);
  gModSetFogColor(grey);
  EXPECT_EQ(fogColorCalls, 1);
  EXPECT_EQ(gModFogColorTarget[0], 127.5f);
  gModSetFogColor(blue);
  EXPECT_EQ(fogColorCalls, 2);
  qVidHardwareMode = 0;
  // Grey differs from the blue set before, so the missing call is due to software mode and not to
  // an unchanged colour. The module still stores the new value.
  gModSetFogColor(grey);
  EXPECT_EQ(fogColorCalls, 2);
  EXPECT_EQ(gMod.fogColor[0], 0.5f);
  qVidDriver.ApplyFogColor = saved;
}

// The second argument is used whenever no setting can be bound, be the name null or unknown.
TEST_F(ModInitTest, GraphicsFlagsFallBackToAPrivateValue) {
  gModInit();
  gModBindGfxFlags(nullptr, 5);
  EXPECT_EQ(gModGetGfxFlags(), 5);
  gModBindGfxFlags("NoSuchSetting", 9);
  EXPECT_EQ(gModGetGfxFlags(), 9);
}

TEST_F(ModInitTest, GraphicsFlagsFollowTheSettingOfTheRenderingMode) {
  // The settings must exist before gModInit, which looks them up by name according to the
  // rendering mode.
  qSettingsAdd("GfxFlags_SW", Q_SETTING_INT, 4, Q_SCOPE_MEMORY)->value.i = 11;
  qSettingsAdd("GfxFlags_HW", Q_SETTING_INT, 4, Q_SCOPE_MEMORY)->value.i = 24;
  qSettingsAdd("GfxText", Q_SETTING_TEXT, 16, Q_SCOPE_MEMORY);
  gModInit();
  EXPECT_EQ(gModGetGfxFlags(), 11);
  // The module reads the setting itself, so a change shows at once.
  qSettingsFind("GfxFlags_SW")->value.i = 3;
  EXPECT_EQ(gModGetGfxFlags(), 3);
  qVidHardwareMode = 1;
  gModInit();
  EXPECT_EQ(gModGetGfxFlags(), 24);
  // An explicit name wins over the mode: hardware mode is on, yet the software setting's 3 is read
  // and the fallback 7 goes unused.
  gModBindGfxFlags("GfxFlags_SW", 7);
  EXPECT_EQ(gModGetGfxFlags(), 3);
  gModBindGfxFlags("GfxText", 7);  // not an integer setting
  EXPECT_EQ(gModGetGfxFlags(), 7);
  // The module reads the bound setting directly, so it is stopped before the settings are taken
  // down. The fixture does not remove them, hence the call here.
  gModShutdown();
  qSettingsTerm();
}

TEST_F(ModInitTest, SmallSetters) {
  gModInit();
  int source = 0;
  // The address itself is kept, not the number behind it, so the variable must outlive its use by
  // the module.
  ModelDoShadows(&source);
  EXPECT_EQ(gModGetDoShadows(), &source);
  SetVertexShading(3);
  EXPECT_EQ(gMod.vertexShading, 3);
  gModSetOverwrite(1);
  EXPECT_EQ(gMod.overwrite, 1);
  gModSetTextureWorldScale(1, 2);
  gModSetTextureWorldBase(3, 4);
  EXPECT_EQ(gMod.texWorldScale[1], 2.0f);
  EXPECT_EQ(gMod.texWorldBase[0], 3.0f);
  SetCoplanarTolerance(0.25f);
  SetColinearTolerance(0.5f);
  EXPECT_EQ(gMod.coplanarTolerance, 0.25);
  EXPECT_EQ(gMod.colinearTolerance, 0.5);
  gModSetFogEnabled(0);
  gModSetFogLinear(0);
  gModSetFogDensity(0);
  EXPECT_EQ(gModGetFogEnabled(), 0);
  // A new start sets the drawing state back but keeps the tolerances.
  gModInit();
  EXPECT_EQ(gModGetFogEnabled(), 1);
  EXPECT_EQ(gModGetDoShadows(), nullptr);
  EXPECT_EQ(gMod.colinearTolerance, 0.5);
}

}  // namespace
