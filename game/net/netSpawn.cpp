// The spawn points of a network mission: the AI vehicle definitions "remote_%d" of the
// mission's "aiv.qrd" (start position and yaw). Tests may set records of their own, which
// come first.
#include <map>
#include <string>

#include "ai/aivReader.h"
#include "net/netRemote.h"

namespace {
std::map<int, MpSpawnRecord>& records() {
  static std::map<int, MpSpawnRecord> r;
  return r;
}
}  // namespace

bool MpLoadSpawnRecord(const char* name, MpSpawnRecord* out) {
  if (!name || std::string(name).rfind("remote_", 0) != 0) return false;
  const std::string digits = std::string(name).substr(7);
  if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (auto it = records().find(std::stoi(digits)); it != records().end()) {
    if (out) *out = it->second;
    return true;
  }
  CAiVehicleDef d;
  if (!d.Load(name)) return false;
  if (out) {
    out->position = {d.block.initialPosition[0], d.block.initialPosition[1], d.block.initialPosition[2]};
    out->yaw = d.block.initialYaw;
  }
  return true;
}

void MpSetSpawnRecordForTests(int number, const MpSpawnRecord* record) {
  if (record)
    records()[number] = *record;
  else
    records().erase(number);
}
