// The career records the mission reads, and the profile of no pilot.
#include "pilot/pilotRecordView.h"

#include <cstring>

#include "common/worldState.h"
#include "mech/mechLib.h"
#include "mech/pilotCalls.h"

// This never returns null, so the accessors below need no pilot check; they dereference its
// records directly.
CPilotProfile& MissionPilot() {
  if (CPilotProfile* p = GetCurrentPilot()) return *p;
  return NoPilotProfile();
}

CPilotRecord& MissionRecord() {
  if (CPilotProfile* p = GetCurrentPilot())
    if (CPilotRecord* r = p->CurrentRecord()) return *r;
  // The record of no pilot is picked without making it current: the loader's thread reads it
  // too.
  CPilotProfile& none = NoPilotProfile();
  switch (GetPilotRecordKind()) {
    case PILOT_RECORD_LAB: return *none.Lab();
    case PILOT_RECORD_INSTANT_ACTION: return *none.InstantAction();
    case PILOT_RECORD_MULTIPLAYER: return *none.Multiplayer();
    case PILOT_RECORD_TRAINING: return *none.Training();
    default: return *none.Campaigns().back();
  }
}

const char* MissionKindName() { return CMechLib::MissionKindName(MissionRecord().GetMissionKind()); }
int MissionNumber() { return MissionRecord().GetMission(); }

int MissionKindIndex(const char* name) {
  // The position in this table is the result: "c1" gives 0, "c4b" gives 4, "dev2" gives 8. The
  // first five positions match what CCampaignRecord::GetMissionKind returns, so entries can't be
  // reordered alone. A null name ends the loop before the first comparison and gives -1.
  static const char* const kKinds[] = {"c1", "c2", "c3", "c4", "c4b", "t1", "lab", "dev1", "dev2"};
  for (int i = 0; name && i < 9; ++i)
    if (std::strcmp(name, kKinds[i]) == 0) return i;
  return -1;
}

CCampaignRecord* GetCampaignRecord() {
  return GetPilotRecordKind() == PILOT_RECORD_CAMPAIGN ? &CampaignRecord() : nullptr;
}

CMultiplayerRecord* GetMultiplayerRecord() {
  if (GetPilotRecordKind() != PILOT_RECORD_MULTIPLAYER) return nullptr;
  return MissionPilot().Multiplayer();
}

const CMultiplayerRecord* PilotProfileMultiplayerRecord() {
  // Stricter than GetMultiplayerRecord, which tests the record kind alone.
  return IsPilotProfileCurrent() && GetPilotRecordKind() == PILOT_RECORD_MULTIPLAYER ? MissionPilot().Multiplayer()
                                                                                     : nullptr;
}

const CInstantActionRecord* PilotProfileInstantActionRecord() {
  if (!IsPilotProfileCurrent() || GetPilotRecordKind() != PILOT_RECORD_INSTANT_ACTION) return nullptr;
  // The pilot's current record, or the instant-action record of no pilot.
  if (const CInstantActionRecord* r = MissionPilot().GetInstantActionRecord()) return r;
  return &InstantActionRecord();
}

// Unlike GetCampaignRecord this ignores the record kind and never gives null: when the profile's
// own lookup finds no campaign record, the last game in its list answers.
CCampaignRecord& CampaignRecord() {
  CPilotProfile& p = MissionPilot();
  if (CCampaignRecord* c = p.GetCampaignRecord()) return *c;
  return *p.Campaigns().back();
}

CInstantActionRecord& InstantActionRecord() { return *MissionPilot().InstantAction(); }
CTrainingRecord& TrainingRecord() { return *MissionPilot().Training(); }

// What the mech asks of the records (mech/pilotCalls.h).
bool CampaignRecordCurrent() { return GetCampaignRecord() != nullptr; }
CSalvageInventory* CampaignRecordSalvage() { return &CampaignRecord().missionSalvage; }
// Null outside a campaign, whereas CampaignRecordSalvage gives the campaign's salvage whatever the
// record kind.
CSalvageInventory* CampaignStock() {
  CCampaignRecord* campaign = GetCampaignRecord();
  return campaign ? &campaign->inventory : nullptr;
}
// The arguments are increments added to the running totals, so reporting the same kills twice
// counts them twice.
void InstantActionAddKills(int player, int allied, int enemy) {
  CInstantActionRecord& r = InstantActionRecord();
  r.playerKills += player;
  r.alliedKills += allied;
  r.enemyKills += enemy;
}
