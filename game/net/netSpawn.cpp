// The spawn points of a network mission: the AI vehicle definitions "remote_%d" of the
// mission's "aiv.qrd" (start position and yaw), after the records set in their place.
#include <map>
#include <string>

#include "ai/aivReader.h"
#include "ai/missionPerturbation.h"
#include "net/netRemote.h"
#include "net/netSpawnRecords.h"

std::map<int, MpSpawnRecord> gMpSpawnRecords;

bool MpLoadSpawnRecord(const char* name, MpSpawnRecord* out) {
  if (!name || std::string(name).rfind("remote_", 0) != 0) return false;
  const std::string digits = std::string(name).substr(7);
  if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (auto it = gMpSpawnRecords.find(std::stoi(digits)); it != gMpSpawnRecords.end()) {
    if (out) *out = it->second;
    return true;
  }
  CAiVehicleDef d;
  if (!d.Load(name)) return false;
  if (out) {
    out->position = {d.block.initialPosition[0], d.block.initialPosition[1], d.block.initialPosition[2]};
    // A play scenario's perturbation: the spawn points moved on this machine.
    if (const float shift = PerturbMetresFromEnvironment("KORV3_SPAWN_SHIFT"); shift > 0) {
      const qVec3 by = PerturbEnemyShift(std::stoi(digits), shift);
      out->position.x += by.x;
      out->position.z += by.z;
    }
    out->yaw = d.block.initialYaw;
  }
  return true;
}
