// The career record fields the mission reads, kept until the pilot profiles exist.
#include "pilotRecordsLeast.h"

#include <cstring>

#include "worldLeast.h"

// Built on the first call and shared by every caller, so a change made through the returned
// reference is seen by the next one.
PilotRecordLeast& PilotRecord() {
  static PilotRecordLeast record;
  return record;
}

void PilotProfileSetMech(CWorldEntity* mech) { PilotRecord().mech = mech; }

int MissionKindIndex(const char* name) {
  static const char* const kKinds[] = {"c1", "c2", "c3", "c4", "c4b", "t1", "lab", "dev1", "dev2"};
  // A null name fails the condition at once and gives -1. The bound of 9 must follow the table's
  // length.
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

void CCampaignRecord::SetLancemate(int32_t index, CMechSlot* slot) {
  // The slot is owned from the call on, so a refused index must still free it.
  if (index < 0) {
    delete slot;
    return;
  }
  while (static_cast<int32_t>(slots.size()) <= index) slots.emplace_back(new CMechSlot);
  // Frees the slot held there before. Index 2 in an empty list first makes three empty slots, then
  // replaces the third.
  slots[index].reset(slot);
}

bool CInstantActionRecord::AddSlot(const CMechSlot& slot) {
  // SlotCount leaves out slot 0, so the vector itself may reach eleven entries.
  if (SlotCount() >= kMaxSlots) return false;
  slots.push_back(slot);
  return true;
}

void CInstantActionRecord::RemoveEnemies() {
  std::vector<CMechSlot> kept;
  for (size_t i = 0; i < slots.size(); ++i)
    if (i == 0 || slots[i].side == 1) kept.push_back(slots[i]);
  slots.swap(kept);
}

CCampaignRecord& CampaignRecord() {
  static CCampaignRecord record;
  return record;
}

CInstantActionRecord& InstantActionRecord() {
  static CInstantActionRecord record;
  return record;
}
