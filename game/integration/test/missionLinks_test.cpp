// What the running campaign mission hands its parts, checked inside the game while it plays (the
// menu, a new pilot and the briefing's L, then two seconds and more of the mission):
// - the HUD overlays (the overlay list, the debug panel) are switched on by the launch;
// - the player mech's target marker (the node others aim at) follows its torso once the mech
//   has run its update for more than a second;
// - the game camera's fog sets are the mission's world settings: the fog it sees above water and
//   the underwater values (their colour brought to 0..1);
// - once the mission's load is done, the interpreter refers to no node of the scene.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../../test/gameRun.h"
#include "common/worldState.h"
#include "entity/cameraMission.h"
#include "hud/hudOverlays.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "runTreeFixture.h"
#include "world/gameInterp.h"
#include "world/mission.h"

namespace {

struct Seen {
  int passes = 0;              // passes of the mission's Core state
  bool overlaysOn = true;      // the overlays were active in every one
  bool markerOnTorso = false;  // the player mech's marker is its torso node, late in the mission
  bool interpNodeAtLaunch = false;
  CameraFogSet normal, under;  // the camera's sets, late in the mission
  WorldSettings settings;      // the mission's, then
};

void onPass(uint64_t, void* ctx) {
  auto* seen = static_cast<Seen*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (name != "Core State" || !Mission().loaded || !GetPlayerMech()) return;
  if (seen->passes++ == 0) seen->interpNodeAtLaunch = GameInterp()->CurrentNode() != nullptr;
  seen->overlaysOn = seen->overlaysOn && OverlaysActive();
  if (Mission().elapsed < 2.0f) return;
  CMech* player = GetPlayerMech()->AsMech();
  seen->markerOnTorso = player && player->torso && player->GetTarget() == player->torso->GetNode();
  seen->normal = CameraMission().normalFog;
  seen->under = CameraMission().underwaterFog;
  seen->settings = Mission().settings;
}

class MissionLinks : public integrationtest::RunTreeTest {};

TEST_F(MissionLinks, TheRunningMissionHandsItsOverlaysMarkersFogAndScriptsOn) {
  const std::string script = bin_ + "/links.keys";
  std::ofstream(script) << integrationtest::kIntoMission << "140 quit\n";
  Seen seen;
  ASSERT_EQ(PlayHere(script, [&] { return gametest::run(onPass, &seen); }), 0) << Log();
  ASSERT_GT(seen.passes, 60) << Log();
  EXPECT_TRUE(seen.overlaysOn) << "the launch switched the HUD overlays on";
  EXPECT_FALSE(seen.interpNodeAtLaunch) << "the load's end let go of the script's current node";
  EXPECT_TRUE(seen.markerOnTorso) << "the player mech's marker follows its torso";
  // The camera's fog sets are the mission's (the sample world has fog: its far range is set).
  EXPECT_GT(seen.settings.fogRange[1], 0.0f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(seen.normal.range[i], seen.settings.fogRange[i]);
    EXPECT_FLOAT_EQ(seen.normal.altitude[i], seen.settings.fogAltitude[i]);
    EXPECT_FLOAT_EQ(seen.under.range[i], seen.settings.waterRange[i]);
    EXPECT_FLOAT_EQ(seen.under.altitude[i], seen.settings.waterAltitude[i]);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(seen.normal.color[i], seen.settings.fogColor[i]) << "the sample's fog colour runs 0..1";
    EXPECT_NEAR(seen.under.color[i], seen.settings.waterColor[i] / 255.0f, 1e-6f) << "underwater 50, 50, 80";
  }
}

}  // namespace
