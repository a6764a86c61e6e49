// The career record fields the mission reads, and the records of no pilot.
#include "pilot/pilotRecordView.h"

#include <cstring>
#include <memory>

#include "common/worldState.h"
#include "mech/pilotCalls.h"
#include "pilot/pilotProfile.h"

PilotRecordView& PilotRecord() {
  static PilotRecordView record;
  return record;
}

void PilotProfileSetMech(CWorldEntity* mech) { PilotRecord().mech = mech; }

int MissionKindIndex(const char* name) {
  static const char* const kKinds[] = {"c1", "c2", "c3", "c4", "c4b", "t1", "lab", "dev1", "dev2"};
  for (int i = 0; name && i < 9; ++i)
    if (std::strcmp(name, kKinds[i]) == 0) return i;
  return -1;
}

const PilotRecordView* PilotProfileMultiplayerRecord() {
  return IsPilotProfileCurrent() && GetPilotRecordKind() == 3 ? &PilotRecord() : nullptr;
}

const PilotRecordView* PilotProfileInstantActionRecord() {
  return IsPilotProfileCurrent() && GetPilotRecordKind() == 2 ? &PilotRecord() : nullptr;
}

PilotRecordView* GetCampaignRecord() { return GetPilotRecordKind() == 1 ? &PilotRecord() : nullptr; }

namespace {

std::unique_ptr<CCampaignRecord> gCampaign;
std::unique_ptr<CInstantActionRecord> gInstantAction;

}  // namespace

// The campaign game of no pilot stands past the first mission, so that it starts without the new
// game's stock (which would read the chassis library).
void ResetNoPilotRecords() {
  gCampaign = std::make_unique<CCampaignRecord>(nullptr, 1, 2);
  gInstantAction = std::make_unique<CInstantActionRecord>(nullptr);
}

CCampaignRecord& CampaignRecord() {
  if (CPilotProfile* p = GetCurrentPilot()) {
    if (CCampaignRecord* c = p->GetCampaignRecord()) return *c;
    return *p->Campaigns().back();
  }
  if (!gCampaign) ResetNoPilotRecords();
  return *gCampaign;
}

CInstantActionRecord& InstantActionRecord() {
  if (CPilotProfile* p = GetCurrentPilot()) return *p->InstantAction();
  if (!gInstantAction) ResetNoPilotRecords();
  return *gInstantAction;
}

// What the mech asks of the records (mech/pilotCalls.h).
bool CampaignRecordCurrent() { return GetCampaignRecord() != nullptr; }
CSalvageInventory* CampaignRecordSalvage() { return &CampaignRecord().missionSalvage; }
CSalvageInventory* CampaignStock() {
  PilotRecordView* campaign = GetCampaignRecord();
  return campaign ? &campaign->stock : nullptr;
}
void InstantActionAddKills(int player, int allied, int enemy) {
  CInstantActionRecord& r = InstantActionRecord();
  r.playerKills += player;
  r.alliedKills += allied;
  r.enemyKills += enemy;
}
