// What the mission reads of the career: the profile and the record it plays. With a current
// pilot they are its own (its current record); a mission started without the front end (the
// developer's direct start, tests) reads the profile of no pilot (NoPilotProfile), whose record
// of the current record kind (common/worldState.h, GetPilotRecordKind) stands in.
#pragma once

#include "common/worldState.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"

// The current pilot, else the profile of no pilot.
CPilotProfile& MissionPilot();
// The current pilot's current record; without a pilot, the no-pilot profile's record of the
// current record kind (its campaign game for the base record).
CPilotRecord& MissionRecord();
// That record's mission kind as the chassis library names it ("c1" ... "dev2"; "none" for a
// record of no kind) and its mission number.
const char* MissionKindName();
int MissionNumber();
// The mission-kind names of the chassis library: "c1" ... "dev2"; -1 for an unknown name.
int MissionKindIndex(const char* name);
// The mission's campaign record while the current record kind is the campaign's, its
// multiplayer record while it is the network game's; else null.
CCampaignRecord* GetCampaignRecord();
CMultiplayerRecord* GetMultiplayerRecord();

// The campaign, instant-action and training records the mission reads: the current pilot's
// (its current campaign game, else its newest) while one is current, else the no-pilot
// profile's.
CCampaignRecord& CampaignRecord();
CInstantActionRecord& InstantActionRecord();
CTrainingRecord& TrainingRecord();
