// The free-flying debug vehicle in a world with the game camera at the origin: the reticle
// follows the mouse (the centre while the device is lost, keys then unread), opposite keys
// held together, a pick into the sky, the HUD toggle and the queries that never find it.
#include <gtest/gtest.h>

#include <cmath>

#include "common/worldState.h"
#include "core/plCore.h"
#include "devWorldFixture.h"
#include "hud/hudOverlays.h"
#include "input/plInput.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qInput.h"
#include "qModel.h"
#include "qSettings.h"
#include "softwareFrame.h"
#include "world/debugVehicle.h"
#include "world/entities.h"
#include "world/missionServices.h"
#include "world/player.h"

namespace {

enum : int { K_UP = 0xC8, K_DOWN = 0xD0, K_LEFT = 0xCB, K_RIGHT = 0xCD };

class DebugVehicleTest : public DevWorldTest {
 protected:
  void SetUp() override {
    OpenWorld("stealth");
    if (HasFatalFailure()) return;
    ASSERT_NE(qInCmdMapInit(167, nullptr), nullptr);
    qInCmdDefine(24, nullptr, K_UP, 0, 0, 0);
    qInCmdDefine(25, nullptr, K_DOWN, 0, 0, 0);
    qInCmdDefine(2, nullptr, K_LEFT, 0, 0, 0);
    qInCmdDefine(3, nullptr, K_RIGHT, 0, 0, 0);
    ASSERT_NE(DebugVehicleCreate(world), nullptr);
    v = DebugVehicleGet();
    ASSERT_NE(v, nullptr);
  }
  void TearDown() override {
    DebugVehicleDelete();
    CloseWorld();
  }
  // One frame: keys held as given, the mouse at (x, y).
  void frame(std::initializer_list<int> keys, int x, int y) {
    for (int k : {K_UP, K_DOWN, K_LEFT, K_RIGHT}) plInScriptKey(k, false);
    for (int k : keys) plInScriptKey(k, true);
    qInPoll(0);
    qInPoll(0);  // a key let go this frame reads as up
    qInMouseSetScreenPos(x, y);
    v->Integrate(0.0f);
  }
  CStealthVehicle* v = nullptr;
};

TEST_F(DebugVehicleTest, OppositeKeysTogetherGiveTheFirstDirection) {
  struct Case {
    std::initializer_list<int> keys;
    float throttle, turn;
  } cases[] = {{{K_UP, K_DOWN}, 1, 0}, {{K_LEFT, K_RIGHT}, 0, 1}, {{K_DOWN}, -1, 0}, {{K_RIGHT}, 0, -1}, {{}, 0, 0}};
  for (const Case& c : cases) {
    frame(c.keys, 320, 240);
    EXPECT_FLOAT_EQ(v->Controller()->GetThrottle(), c.throttle);
    EXPECT_FLOAT_EQ(v->Controller()->GetTurn(), c.turn);
  }
}

TEST_F(DebugVehicleTest, ReticleFollowsTheMouseAndCentresWhenTheDeviceIsLost) {
  frame({K_UP}, 480, 120);
  EXPECT_EQ(v->hud->reticle.x, 480);
  EXPECT_EQ(v->hud->reticle.y, 120);
  EXPECT_FLOAT_EQ(v->Controller()->GetThrottle(), 1);
  // The focus goes: the mouse is lost, the keys are not read.
  plInScriptFocus(false);
  frame({K_DOWN}, 480, 120);
  qMouseState m{};
  ASSERT_EQ(qInMouseCopyState(&m), PL_IN_ERR_INPUTLOST);
  EXPECT_EQ(v->hud->reticle.x, 320);
  EXPECT_EQ(v->hud->reticle.y, 240);
  EXPECT_FLOAT_EQ(v->Controller()->GetThrottle(), 1);
  plInScriptFocus(true);
}

TEST_F(DebugVehicleTest, APickIntoTheSkyGivesTheFarPoint) {
  frame({}, 320, 240);
  qVec3 aim{};
  ASSERT_EQ(v->GetHudAimPoint(&aim), &aim);
  EXPECT_NEAR(aim.x, 0, 1e-3f);
  EXPECT_NEAR(aim.y, 0, 1e-3f);
  EXPECT_NEAR(aim.z, -1000, 0.1f);
  EXPECT_EQ(v->GetHudAimPoint(nullptr), &v->hud->reticle.picked);
}

TEST_F(DebugVehicleTest, HudToggleClearsTheLinesAndShowsThemAgain) {
  v->ShowStatus(0);
  EXPECT_EQ(HudDebugPanel().texts[1].rfind("STEALTH:  Stealth using BASIC dynamics", 0), 0u)
      << HudDebugPanel().texts[1];
  EXPECT_EQ(HudDebugPanel().texts[2], "POS 0 0 0 YAW 0.00");
  v->OnCommand(107);
  EXPECT_EQ(v->hud->shown, 0);
  EXPECT_EQ(HudDebugPanel().texts[1], "");
  EXPECT_EQ(HudDebugPanel().texts[2], "");
  v->ShowStatus(0);
  EXPECT_EQ(HudDebugPanel().texts[1], "");
  v->OnCommand(107);
  v->ShowStatus(0);
  EXPECT_NE(HudDebugPanel().texts[1], "");
  // The camera leaving hides it.
  v->OnCameraDetach();
  EXPECT_EQ(v->hud->shown, 0);
}

TEST_F(DebugVehicleTest, NoQueryFindsItAndOnlyTheWorldTickMovesIt) {
  gw_node* node = v->GetNode();
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->description, "Stealth");
  EXPECT_EQ(node->flags & (GW_NODE_INTERSECT_SURFACE | GW_NODE_ALTITUDE_SURFACE | GW_NODE_PROXIMITY), 0u);
  EXPECT_EQ(v->enabled, 0);
  EXPECT_EQ(GetDebugVehicle(), v);
  // The ground vehicles' radar icons are its own.
  EXPECT_NE(v->RadarIcon(0), nullptr);
  EXPECT_NE(v->RadarIcon(2), nullptr);
  EXPECT_TRUE(v->Controller()->IgnoresCollisions());
  EXPECT_FALSE(v->Controller()->IsInert());
  // It is a registered entity: a mission names its node "stealth" and look-ups by that name
  // find it. A mission's unload sweeps the entity registry; the debug vehicle lives on with the
  // world, still registered (the world unload deletes it once, in TearDown).
  gwNodeSetDescription(node, "stealth");
  EXPECT_EQ(CNamedEntity::FindByName("stealth"), static_cast<CWorldEntity*>(v));
  UnloadMissionVehicles();
  EXPECT_EQ(DebugVehicleGet(), v);
  EXPECT_STREQ(v->GetNode()->description, "stealth");
  EXPECT_EQ(CNamedEntity::FindByName("stealth"), static_cast<CWorldEntity*>(v));
}

}  // namespace
