// The player's definition and mech, least versions.
#include "playerLeast.h"

#include "mechLeast.h"
#include "qClass.h"
#include "qEntity.h"
#include "qReader.h"
#include "standingVehicleBase.h"
#include "worldLeast.h"

namespace {
// The player's mech until the mech code exists: it stands where it is put.
class CPlayerMechLeast : public StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
};
}  // namespace

bool PlayerDefinitionLoad(PlayerDefinition* out) {
  qRdrValue* file = qRdrOpen("aiv.qrd", nullptr, 0);
  if (!file) return false;
  const qRdrValue* record = qRdrFind(file, "player");
  const bool found = record && record->type == Q_RDR_LIST;
  if (found) {
    int team = 0;
    if (qRdrGetInt(record, "team", &team)) out->teamCode = static_cast<uint32_t>(team);
    float p[3];
    if (qRdrGetVec3(record, "position", p)) out->position = {p[0], p[1], p[2]};
    int shut = 0;
    if (qRdrGetBool(record, "shutdown", &shut)) out->shutDownOnStart = shut != 0;
  }
  qRdrFree(file);
  return found;
}

CMech* PlayerMechCreate(const PlayerDefinition& definition) {
  gw_node* world = GetMissionWorld();
  if (!world) return nullptr;
  gw_node* node = gwObject3DNew();
  gwNodeAddChild(world, node);
  gwObject3DSetTranslate(node, definition.position.x, definition.position.y, definition.position.z);
  CMech* mech = new CPlayerMechLeast(node, definition.teamCode);
  mech->SetName("player");
  mech->Update();
  return mech;
}

void PlayerMechDelete(CMech* mech) {
  if (!mech) return;
  delete mech;
}

void PlayerControllerReset() {}
