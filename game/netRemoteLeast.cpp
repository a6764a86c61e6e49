// LEAST VERSION of the AI vehicle definitions' loader as the spawn points need it: records
// named "remote_%d" that tests set. CAiVehicleDef::Load replaces it.
#include <map>
#include <string>

#include "netRemote.h"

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
  auto it = records().find(std::stoi(digits));
  if (it == records().end()) return false;
  if (out) *out = it->second;
  return true;
}

void MpSetSpawnRecordForTests(int number, const MpSpawnRecord* record) {
  if (record)
    records()[number] = *record;
  else
    records().erase(number);
}
