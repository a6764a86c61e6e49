// What the running campaign mission hands its parts, checked inside the game while it plays (the
// menu, a new pilot and the briefing's L, then four seconds of the mission and the pause
// screen's QUIT back to the menu):
// - the HUD overlays (the overlay list, the debug panel) are on while the mission runs and off
//   once QUIT has unloaded it;
// - the player mech's target marker (the node others aim at) follows its torso once the mech
//   has run its update for more than a second;
// - the game camera's fog sets are the mission's world settings: the fog it sees above water and
//   the underwater values (their colour brought to 0..1).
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
#include "world/mission.h"

namespace {

struct Seen {
  int passes = 0;          // passes of the mission's Core state
  bool overlaysOn = true;  // the overlays were active in every one
  int menuPasses = 0;      // passes of the menu after the mission
  bool overlaysOffInMenu = true;
  bool markerOnTorso = false;  // the player mech's marker is its torso node, late in the mission
  CameraFogSet normal, under;  // the camera's sets, late in the mission
  WorldSettings settings;      // the mission's, then
};

void onLinksPass(uint64_t, void* ctx) {
  auto* seen = static_cast<Seen*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (name == "Main State" && seen->passes > 0 && !Mission().loaded) {
    ++seen->menuPasses;
    seen->overlaysOffInMenu = seen->overlaysOffInMenu && !OverlaysActive();
  }
  if (name != "Core State" || !Mission().loaded || !GetPlayerMech()) return;
  ++seen->passes;
  seen->overlaysOn = seen->overlaysOn && OverlaysActive();
  if (Mission().elapsed < 2.0f) return;
  CMech* player = GetPlayerMech()->AsMech();
  seen->markerOnTorso = player && player->torso && player->GetTarget() == player->torso->GetNode();
  seen->normal = CameraMission().normalFog;
  seen->under = CameraMission().underwaterFog;
  seen->settings = Mission().settings;
}

class MissionLinks : public integrationtest::RunTreeTest {};

TEST_F(MissionLinks, TheRunningMissionHandsOnItsOverlaysMarkerAndFog) {
  const std::string script = bin_ + "/links.keys";
  std::ofstream(script) << integrationtest::kIntoMission
                        << "160 key 0x01 down\n162 key 0x01 up\n163 state Pause State\n164 mouse move -2000 -2000\n"
                           "165 mouse move 292 271\n167 mouse button 0 down\n169 mouse button 0 up\n"
                           "170 state Main State\n180 quit\n";
  Seen seen;
  ASSERT_EQ(PlayHere(script, [&] { return gametest::run(onLinksPass, &seen); }), 0) << Log();
  ASSERT_GT(seen.passes, 60) << Log();
  EXPECT_TRUE(seen.overlaysOn) << "the launch switched the HUD overlays on";
  EXPECT_GT(seen.menuPasses, 0) << "QUIT led back to the menu";
  EXPECT_TRUE(seen.overlaysOffInMenu) << "the mission's unload switched them off";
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
