// Heat and freeze glow: the levels an application reports, the glow light it hangs under the
// target with the type's colour and reach, and the pool the lights come from and go back to.
#include <gtest/gtest.h>

#include <vector>

#include "qClass.h"
#include "wepFixture.h"

namespace {

class WepThermalTest : public WepTest {
 protected:
  void SetUp() override {
    WepTest::SetUp();
    ASSERT_EQ(loadTypes("fire (IMPACT (HEAT (6 12 0 1.0 0.5 0.1))) ice (IMPACT (FREEZE (5 9 0 0.3 0.6 1.0)))"), 0);
    heat = qWepFindType("fire");
    freeze = qWepFindType("ice");
    ASSERT_NE(heat, nullptr);
    ASSERT_NE(freeze, nullptr);
    target = gwObject3DNew();
    gwWorldAddChild(world, target);
  }
  QWepType* heat = nullptr;
  QWepType* freeze = nullptr;
  gw_node* target = nullptr;
};

TEST_F(WepThermalTest, LevelsMoveByTheAmountAndReportFrozenBelowAHalf) {
  struct Step {
    bool freezing;
    float amount;
    float level;
    int result;
  };
  const Step steps[] = {
      // Amounts that add up exactly in binary, so that the half is met exactly.
      {false, 0.5f, 0.5f, 0},    // hot
      {false, 0.75f, 1.0f, 0},   // clamped at 1
      {true, 1.25f, -0.25f, 1},  // a freeze lowers it
      {true, 0.25f, -0.5f, 1},   // a half is not yet frozen
      {true, 0.25f, -0.75f, 2},  // frozen
      {true, 5.0f, -1.0f, 2},    // clamped at -1
      {false, 0.0f, -1.0f, 2},   // nothing added: the level stays
  };
  QWepThermalState state{};
  state.parent = target;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.amount);
    EXPECT_EQ(qWepThermalApply(s.freezing ? freeze : heat, &state, s.amount), s.result);
    EXPECT_FLOAT_EQ(state.level, s.level);
    EXPECT_EQ(state.flags & 3u, 3u);
  }
  EXPECT_EQ(state.type, heat);
}

TEST_F(WepThermalTest, TheGlowHangsUnderTheTargetInTheWeaponsColourAndGoesBackToThePool) {
  EXPECT_EQ(qWepGlowLightsFree(), 0) << "no light is made before a hit asks for one";
  QWepThermalState state{};
  state.parent = target;
  qWepThermalApply(heat, &state, 0.5f);
  ASSERT_NE(state.light, nullptr);
  EXPECT_STREQ(state.light->description, "Thermal glow");
  EXPECT_EQ(qWepGlowLightsFree(), 0);
  bool child = false;
  for (int i = 0; i < target->child_count; ++i) child = child || target->children[i] == state.light;
  EXPECT_TRUE(child) << "the light follows the target";
  float colour[3] = {}, ranges[2] = {};
  gwLightGetColor(state.light, colour);
  gwLightGetRanges(state.light, ranges);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_FLOAT_EQ(colour[1], 0.5f);
  EXPECT_FLOAT_EQ(colour[2], 0.1f);
  EXPECT_FLOAT_EQ(ranges[0], 6.0f);
  EXPECT_FLOAT_EQ(ranges[1], 12.0f);
  gw_node* light = state.light;
  qWepThermalApply(heat, &state, 0.2f);
  EXPECT_EQ(state.light, light) << "a second hit keeps the one light";

  qWepThermalRemove(&state);
  EXPECT_EQ(state.light, nullptr);
  EXPECT_EQ(state.level, 0.0f);
  EXPECT_EQ(state.parent, target) << "the state stays bound to its target";
  EXPECT_EQ(target->child_count, 0);
  EXPECT_EQ(qWepGlowLightsFree(), 1) << "the light is back in the pool";
}

TEST_F(WepThermalTest, AnEmptyPoolStillMovesTheLevel) {
  std::vector<QWepThermalState> states(17);  // one more than the pool holds
  for (QWepThermalState& s : states) {
    s.parent = target;
    EXPECT_EQ(qWepThermalApply(freeze, &s, 0.8f), 2);
  }
  EXPECT_EQ(states.back().light, nullptr);
  EXPECT_FLOAT_EQ(states.back().level, -0.8f);
  for (QWepThermalState& s : states) qWepThermalReset(&s);
  EXPECT_EQ(target->child_count, 0);
  EXPECT_EQ(qWepGlowLightsFree(), 16);
}

}  // namespace
