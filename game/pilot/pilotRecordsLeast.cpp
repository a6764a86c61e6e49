// The career record fields the mission reads, kept until the pilot profiles exist.
#include "pilot/pilotRecordsLeast.h"

#include <cstring>
#include <memory>

#include "common/worldState.h"
#include "mech/pilotCalls.h"
#include "pilot/pilotProfile.h"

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

const PilotRecordLeast* PilotProfileMultiplayerRecord() {
  return IsPilotProfileCurrent() && GetPilotRecordKind() == 3 ? &PilotRecord() : nullptr;
}

const PilotRecordLeast* PilotProfileInstantActionRecord() {
  return IsPilotProfileCurrent() && GetPilotRecordKind() == 2 ? &PilotRecord() : nullptr;
}

PilotRecordLeast* GetCampaignRecord() { return GetPilotRecordKind() == 1 ? &PilotRecord() : nullptr; }

namespace {

std::unique_ptr<CCampaignRecord> gCampaign;
std::unique_ptr<CInstantActionRecord> gInstantAction;

}  // namespace

// The stand-in campaign game stands past the first mission, so that it starts without the new
// game's stock (which would read the chassis library).
void ResetStandInRecords() {
  gCampaign = std::make_unique<CCampaignRecord>(nullptr, 1, 2);
  gInstantAction = std::make_unique<CInstantActionRecord>(nullptr);
}

CCampaignRecord& CampaignRecord() {
  if (CPilotProfile* p = GetCurrentPilot()) {
    if (CCampaignRecord* c = p->GetCampaignRecord()) return *c;
    return *p->Campaigns().back();
  }
  if (!gCampaign) ResetStandInRecords();
  return *gCampaign;
}

CInstantActionRecord& InstantActionRecord() {
  if (CPilotProfile* p = GetCurrentPilot()) return *p->InstantAction();
  if (!gInstantAction) ResetStandInRecords();
  return *gInstantAction;
}

// What the mech asks of the records (mech/pilotCalls.h).
bool CampaignRecordCurrent() { return GetCampaignRecord() != nullptr; }
CSalvageInventory* CampaignRecordSalvage() { return &CampaignRecord().missionSalvage; }
CSalvageInventory* CampaignStock() {
  PilotRecordLeast* campaign = GetCampaignRecord();
  return campaign ? &campaign->stock : nullptr;
}
void InstantActionAddKills(int player, int allied, int enemy) {
  CInstantActionRecord& r = InstantActionRecord();
  r.playerKills += player;
  r.alliedKills += allied;
  r.enemyKills += enemy;
}
