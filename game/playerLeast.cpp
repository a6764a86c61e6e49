// The player's definition and mech, least versions.
#include "playerLeast.h"

#include "QRdrAiv.h"
#include "mech.h"
#include "qClass.h"
#include "qEntity.h"
#include "standingVehicleBase.h"
#include "worldLeast.h"

namespace {
// The player's mech until the mech code exists: it stands where it is put.
class CPlayerMechLeast : public StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
};
}  // namespace

// When the definition fails to load, out is left as the caller had it.
bool PlayerDefinitionLoad(PlayerDefinition* out) {
  CAiVehicleDef d;
  if (!d.Load("player")) return false;
  out->teamCode = static_cast<uint32_t>(d.block.teamCode);
  out->position = {d.block.initialPosition[0], d.block.initialPosition[1], d.block.initialPosition[2]};
  out->yaw = d.block.initialYaw;
  out->shutDownOnStart = (d.block.flags & AIP_SHUT_DOWN_ON_START) != 0;
  return true;
}

// Null without a mission world, before any node is made. The node is placed and turned before the
// mech is built on it, and Update runs last, once position, yaw and name are set.
CMech* PlayerMechCreate(const PlayerDefinition& definition) {
  gw_node* world = GetMissionWorld();
  if (!world) return nullptr;
  gw_node* node = gwObject3DNew();
  gwNodeAddChild(world, node);
  gwObject3DSetTranslate(node, definition.position.x, definition.position.y, definition.position.z);
  gwObject3DSetRotate(node, 0.0f, definition.yaw, 0.0f);
  CMech* mech = new CPlayerMechLeast(node, definition.teamCode);
  mech->SetName("player");
  mech->Update();
  return mech;
}

// Accepts null. The pointer that PilotProfileSetMech stored in the pilot record is not cleared by
// this function.
void PlayerMechDelete(CMech* mech) {
  if (!mech) return;
  delete mech;
}

void PlayerControllerReset() {}
