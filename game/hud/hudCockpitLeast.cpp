// The reticle's target and the speed gauge, worked out from the player's vehicle.
#include "hud/hudCockpitLeast.h"

#include <cmath>

#include "entities.h"
#include "qClass.h"
#include "vehicles.h"
#include "weaponSet.h"
#include "worldLeast.h"

namespace {

// Whether the node is the root or lies below it along single parents.
bool isUnder(gw_node* node, gw_node* root) {
  // Each node is compared before climbing on, so the root counts as lying under itself. A node
  // with no parent or with several ends the climb, since there is no single way up.
  for (gw_node* n = node; n; n = n->parent_count == 1 ? n->parents[0] : nullptr)
    if (n == root) return true;
  return false;
}

}  // namespace

CHudAimLeast& CHudAimLeast::Get() {
  static CHudAimLeast reticle;
  return reticle;
}

// While held, GetTarget returns this record without looking at the world; Release also clears the
// looked flag, so the next call searches afresh.
void CHudAimLeast::Hold(gw_node* node, const qVec3& point) {
  record_.node = node;
  record_.point = point;
  held_ = true;
}

const HudAimRecord* CHudAimLeast::GetTarget(int* kind) {
  CWorldEntity* player = GetPlayerMech();
  gw_node* world = GetMissionWorld();
  // Repeated calls within one mission update reuse the record, so the segment query runs once. A
  // change of player or world forces a new look even with the clock standing still.
  if (!held_ && (!looked_ || stamp_ != MissionElapsedTime() || lookedFrom_ != player || lookedIn_ != world)) {
    looked_ = true;
    stamp_ = MissionElapsedTime();
    lookedFrom_ = player;
    lookedIn_ = world;
    record_ = HudAimRecord{};
    if (player && world) {
      const qVec3 from = *player->GetTargetWorldPosition();
      qVec3 dir{};
      const CVehicle* v = player->AsVehicle();
      const qVec3* aim = v && v->weaponSet ? v->weaponSet->GetAimPoint() : nullptr;
      if (aim) dir = {aim->x - from.x, aim->y - from.y, aim->z - from.z};
      float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
      // Covers a missing aim point and one that coincides with the start; the negated test also
      // catches NaN.
      if (!(len > 0)) {
        player->GetForwardXZ(&dir);
        len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
      }
      if (len > 0) {
        // Stretches the direction to exactly the range: (3, 0, 4) has length 5, so at 1000 the
        // factor is 200 and the segment ends 600 and 800 away.
        const float s = range / len;
        gw_di_result hits{};
        if (gwDISegment(world, &hits, from.x, from.y, from.z, from.x + dir.x * s, from.y + dir.y * s,
                        from.z + dir.z * s) == 0) {
          float best = 0;
          for (int i = 0; i < hits.count; ++i) {
            const gw_di_hit& h = hits.hits[i];
            if (!h.node || isUnder(h.node, player->GetNode())) continue;
            const float dx = h.point.x - from.x, dy = h.point.y - from.y, dz = h.point.z - from.z;
            const float d = dx * dx + dy * dy + dz * dz;
            // Squared distances order the hits just as well without a root. The first accepted hit
            // always goes in, and on a tie the earlier one stays.
            if (!record_.node || d < best) {
              best = d;
              record_.node = h.node;
              record_.point = h.point;
            }
          }
        }
      }
    }
  }
  if (kind) *kind = record_.node ? 1 : 0;
  // The caller gets a pointer to the one shared record, which a later look overwrites; copy it to
  // keep it.
  return &record_;
}

float HudShownSpeed(CWorldEntity* vehicle) {
  if (!vehicle) return 0.0f;
  const qVec3* v = vehicle->VelocityPtr();
  // All three axes count, so falling or climbing shows as speed: a velocity of (3, 0, 4) reads 18.
  return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z) * 3.6f;
}
