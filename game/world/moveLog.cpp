/*
 * Once per second of mission time, writes one "move" event for each live vehicle, with its
 * position, state and the straight-line distance since the last sample. MoveLogStep compares the
 * current positions with those kept in gMoves and then replaces them. The first step after a reset
 * only records positions, since there is nothing yet to measure from.
 */
#include "world/moveLog.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "common/eventLog.h"
#include "common/worldState.h"
#include "qEntity.h"
#include "world/entities.h"
#include "world/vehicles.h"

namespace {

struct Sample {
  qVec3 at;
  std::string name;  // an entity freed and another made at its address is a new vehicle
};

struct MoveLog {
  bool seeded = false;  // the first frame only notes where every vehicle stands
  float nextSecond = 1.0f;
  // The pointers serve as keys only and are never followed, as the entity may be gone by the next
  // sample.
  std::unordered_map<const CWorldEntity*, Sample> last;
} gMoves;

// The throttle its controller holds (the player's: what the throttle gauge shows).
float throttleOf(CWorldEntity* e) {
  CController* c = e->AsVehicle()->GetController();
  return c ? c->GetThrottle() : 0.0f;
}

}  // namespace

// Needed before mission time starts again from zero: nextSecond would otherwise hold back samples
// until the old time was reached.
void MoveLogReset() { gMoves = MoveLog{}; }

void MoveLogStep(float missionTime) {
  if (!EventLogOn()) return;
  const bool first = !gMoves.seeded;
  if (first) {
    gMoves.seeded = true;
    gMoves.nextSecond = std::floor(missionTime) + 1.0f;
  } else if (missionTime < gMoves.nextSecond) {
    return;
  } else {
    // A long frame is not made up for: a step at 6.7 sets 7.0, and its distance covers the whole
    // gap.
    gMoves.nextSecond = std::floor(missionTime) + 1.0f;
  }
  CWorldEntity* player = GetPlayerMech();
  std::unordered_map<const CWorldEntity*, Sample> now;
  for (int i = 0; i < qEntCount(); ++i) {
    auto* e = dynamic_cast<CWorldEntity*>(qEntAt(i));
    // The debug vehicle is the developer's camera, not a vehicle of the mission.
    if (!e || !e->AsVehicle() || !e->IsAlive() || e == GetDebugVehicle()) continue;
    const qVec3* p = e->GetWorldPosition();
    if (!p) continue;
    Sample s{*p, e->GetName() ? e->GetName() : ""};
    auto it = gMoves.last.find(e);
    if (!first) {
      // A vehicle without a matching earlier sample reports zero.
      float d = 0;
      if (it != gMoves.last.end() && it->second.name == s.name) {
        const float dx = p->x - it->second.at.x, dy = p->y - it->second.at.y, dz = p->z - it->second.at.z;
        d = std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      const char* side = e == player                    ? "player"
                         : player && player->IsEnemy(e) ? "enemy"
                         : player && player->IsAlly(e)  ? "ally"
                                                        : "other";
      EventLog("move", {{"vehicle", ShownName(e)},
                        {"side", side},
                        {"player", e == player},
                        {"mech", e->AsMech() != nullptr},
                        {"distance", d},
                        {"x", p->x},
                        {"y", p->y},
                        {"z", p->z},
                        {"health", e->GetHealthFraction()},
                        {"heat", e->GetHeatLevel()},
                        {"throttle", throttleOf(e)}});
    }
    now.emplace(e, std::move(s));
  }
  // Replacing the whole map also drops vehicles that died or left.
  gMoves.last = std::move(now);
}
