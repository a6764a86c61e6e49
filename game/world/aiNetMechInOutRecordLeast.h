// Least stand-in for what the boundary nets read of the current career record until the pilot
// careers land: the campaign's operation and mission numbers. The record kind itself comes from
// GetPilotRecordKind (worldState.h).
//
// - aiNetMechInOutRecordLeast.* (the campaign's operation and mission numbers from the least pilot
//   record).
#pragma once

struct InOutCampaignPlace {
  int operation = 0;  // 1..4, 0 when the record is no campaign's
  int mission = 0;    // 1-based
};
// From the least pilot record: its mission kind "c1" .. "c4" ("c4b" the fourth) and number.
InOutCampaignPlace InOutCurrentCampaignPlace();
