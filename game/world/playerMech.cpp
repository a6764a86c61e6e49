// The player's definition and mech.
#include "world/playerMech.h"

#include <cstdio>
#include <cstdlib>

#include "common/options.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "entity/aivReader.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/playerController.h"
#include "mech/standingVehicleBase.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qClass.h"
#include "qEntity.h"

namespace {
constexpr int kSampleChassis = 3;

// KORV3_PLAYER_CHASSIS names a chassis ("quenlet") the player's mech is built of, in its stock
// fitting, whatever the pilot's mech slot holds: a play scenario shows that its script plays
// as well with another mech. An unknown name is reported and left aside; -1 without one.
int chassisFromEnvironment() {
  const char* name = std::getenv("KORV3_PLAYER_CHASSIS");
  if (!name || !*name) return -1;
  const int id = CMechLib::FindChassis(name);
  if (id < 0) std::fprintf(stderr, "KORV3_PLAYER_CHASSIS: no chassis \"%s\"; the pilot's own is used\n", name);
  return id;
}

// The player's mech in a world without chassis models (the sample-world viewer, fixtures): a box
// that stands where it is put.
class CBoxPlayerMech : public StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
};
}  // namespace

bool PlayerDefinitionLoad(PlayerDefinition* out) {
  CAiVehicleDef d;
  if (!d.Load("player")) return false;
  out->teamCode = static_cast<uint32_t>(d.block.teamCode);
  out->position = {d.block.initialPosition[0], d.block.initialPosition[1], d.block.initialPosition[2]};
  out->yaw = d.block.initialYaw;
  out->shutDownOnStart = (d.block.flags & AIP_SHUT_DOWN_ON_START) != 0;
  return true;
}

CMech* PlayerMechCreate(const PlayerDefinition& definition) {
  gw_node* world = GetMissionWorld();
  if (!world) return nullptr;
  // With the chassis models loaded the player's mech is built from its chassis (the current
  // mech slot's, else the sample chassis) and driven by the player's controller.
  if (CMechLib::ModelLibraryOpen()) {
    const CMechSlot* slot = GetCurrentMechSlot();
    const int forced = chassisFromEnvironment();
    const int chassis = forced >= 0 ? forced : slot && slot->chassisId >= 0 ? slot->chassisId : kSampleChassis;
    if (forced >= 0) std::printf("Player chassis: %s (KORV3_PLAYER_CHASSIS)\n", CMechLib::ChassisName(forced));
    const uint32_t flags = OptionsGetUseJoystick() == 1 ? 6u : 3u;
    CPlayerMechController* controller = CPlayerMechController::Get(flags);
    controller->throttleSpringsBack = WorldLinksGet().throttleReturn ? 1 : 0;
    if (CMech* mech = CMech::Create(chassis, controller, 0, "player")) {
      // The slot's own fitting and paint (the lab's choices), when they are of this chassis;
      // the configuration stays the slot's and outlives the mission.
      if (slot && slot->chassisId == chassis) {
        if (slot->config) mech->ApplyConfig(slot->config);
        if (slot->skin > 0) mech->SetSkin(slot->skin);
      }
      mech->isPlayer = 1;
      mech->SetTeamCode(definition.teamCode);
      mech->PlaceOnGround(&definition.position, definition.yaw);
      return mech;
    }
  }
  gw_node* node = gwObject3DNew();
  gwNodeAddChild(world, node);
  gwObject3DSetTranslate(node, definition.position.x, definition.position.y, definition.position.z);
  gwObject3DSetRotate(node, 0.0f, definition.yaw, 0.0f);
  CMech* mech = new CBoxPlayerMech(node, definition.teamCode);
  mech->SetName("player");
  mech->Update();
  return mech;
}

void PlayerMechDelete(CMech* mech) {
  if (!mech) return;
  // The player's controller is the run's: the mech does not take it along.
  if (CPlayerMechController* c = CPlayerMechController::Existing(); c && mech->controller == c) {
    mech->controller = nullptr;
    c->SetOwner(nullptr);
  }
  delete mech;
}

void PlayerControllerReset() {
  if (CPlayerMechController* c = CPlayerMechController::Existing()) c->EndMission();
}
