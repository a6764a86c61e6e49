// The career record fields the mission reads, kept until the pilot profiles exist.
#include "pilotRecordsLeast.h"

#include <cstring>

PilotRecordLeast& PilotRecord() {
  static PilotRecordLeast record;
  return record;
}

void PilotProfileSetMech(CWorldEntity* mech) { PilotRecord().mech = mech; }

int MissionKindIndex(const char* name) {
  static const char* const kKinds[] = {"c1", "c2", "c3", "c4", "c4b", "t1", "lab", "dev1", "dev2"};
  for (int i = 0; name && i < 9; ++i)
    if (std::strcmp(name, kKinds[i]) == 0) return i;
  return -1;
}
