// Least stand-in for the network's weapon events: every event a vehicle would send about one of
// its weapons (code 22: fired, or a beam started, continued or stopped) is recorded. The network
// code replaces it.
//
// - The weapon events a vehicle would send about one of its weapons (code 22: fired, a beam
//   started, continued or stopped) are recorded as WeaponEventRecords.
#pragma once

#include <vector>

class CVehicle;

struct WeaponEventRecord {
  CVehicle* vehicle;
  int code;
  int weaponIndex;
  int firing;  // a beam's state after the event; 1 for shots
};

inline std::vector<WeaponEventRecord>& WeaponEventLog() {
  static std::vector<WeaponEventRecord> log;
  return log;
}
inline void SendWeaponEvent(CVehicle* vehicle, int weaponIndex, int firing) {
  WeaponEventLog().push_back({vehicle, 22, weaponIndex, firing});
}
