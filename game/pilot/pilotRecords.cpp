// The record base, mech slots and campaign games of a pilot's career.
#include "pilot/pilotRecords.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/fileIo.h"
#include "core/plCore.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "pilot/campaignMissions.h"
#include "pilot/pilotProfile.h"
#include "qError.h"
#include "qSave.h"
#include "qUtil.h"

namespace {

// The longest configuration name a slot keeps (the configuration reader's own bound).
constexpr uint32_t kMaxConfigName = 4096;

// The name stored at the start of a configuration record, the position left as it was.
std::string peekConfigName(CRecordFile& f) {
  const int64_t at = plFileSeek(f.file, 0, PL_SEEK_CURRENT);
  uint32_t n = 0;
  std::string s;
  // The length comes from the file, so it is checked against both the fixed limit and the bytes
  // left before the string is sized by it. A length that fails leaves the name empty.
  if (fileio::readU32(f.file, &n) && n <= kMaxConfigName && n <= f.BytesLeft()) {
    s.assign(n, '\0');
    if (n && !fileio::readBytes(f.file, s.data(), n)) s.clear();
  }
  // A name ends at its first zero byte: "\0abc" is no name, as it is once written again.
  s.resize(std::strlen(s.c_str()));
  // The configuration reader starts at the length word again, so the position has to go back even
  // when the name could not be read.
  plFileSeek(f.file, at, PL_SEEK_BEGIN);
  return s;
}

// Turns a missing text into "", because building a std::string from null is undefined.
const char* message(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

}  // namespace

// ---- mech slots --------------------------------------------------------------------------------

CMechSlot::CMechSlot(int32_t chassis, CMechConfig* configuration, int32_t skinIndex)
    : chassisId(chassis), config(configuration), skin(skinIndex) {}

CMechSlot::~CMechSlot() { delete config; }

CMechSlot* CMechSlot::Clone() const {
  auto* s = new CMechSlot;
  s->CopyFrom(*this);
  return s;
}

// Makes this slot own a configuration of its own; the live mech stays with the source, so the copy
// has none.
void CMechSlot::CopyFrom(const CMechSlot& other) {
  // Copying a slot onto itself would delete the configuration it is about to copy.
  if (&other == this) return;
  chassisId = other.chassisId;
  skin = other.skin;
  vehicleIndex = other.vehicleIndex;
  mech = nullptr;
  delete config;
  config = other.config ? CMechConfig::CreateCopy(other.config->name.c_str(), other.config) : nullptr;
  if (config && other.config->freeSlots) {
    config->freeSlots = other.config->freeSlots;
    config->UpdateFreeSlots();
  }
}

// Puts a copy of the configuration in the slot; the caller keeps the one it passed. Null empties
// the slot, and a configuration for another chassis is refused with the slot unchanged.
bool CMechSlot::SetConfig(const CMechConfig* configuration, CSalvageInventory* stock, bool returnParts) {
  // The slot's own configuration is already in place; going on would book its parts through the
  // stock for nothing.
  if (configuration && configuration == config) return true;
  if (configuration && configuration->chassis != chassisId) return false;
  CMechConfig* next = nullptr;
  // The old configuration's parts enter the stock before the new copy is made against it, so parts
  // common to both are there to be used again. With no stock, an unlimited one or returnParts
  // false, the stock is not touched.
  if (stock && !stock->IsUnlimited() && returnParts) {
    if (config) stock->AddAllFrom(config);
    if (configuration) next = CMechConfig::CreateCopy(configuration->name.c_str(), configuration, stock, true);
  } else if (configuration) {
    next = CMechConfig::CreateCopy(configuration->name.c_str(), configuration);
  }
  delete config;
  config = next;
  return true;
}

bool CMechSlot::WriteFile(CRecordFile& f) const {
  bool ok = f.PutI32(chassisId) && f.PutI32(vehicleIndex) && f.PutI32(skin) && f.PutI32(config ? 1 : 0);
  // The configuration writes straight to the handle, past the Put calls that remember a failure,
  // so the failure is recorded here by hand.
  if (ok && config && !config->Write(f.file)) {
    f.writeFailed = true;
    ok = false;
  }
  return ok;
}

// Reads the fields in the order WriteFile puts them: chassis, vehicle index, skin, then a flag
// telling whether a configuration follows. These four words are the least a slot takes, 16 bytes.
bool CMechSlot::ReadFile(CRecordFile& f) {
  int32_t has = 0;
  if (!f.GetI32(&chassisId, "mech slot") || !f.GetI32(&vehicleIndex, "mech slot") || !f.GetI32(&skin, "mech slot") ||
      !f.GetI32(&has, "mech slot"))
    return false;
  delete config;
  config = nullptr;
  if (!has) return true;
  // The name is needed before the entry is read, so it is peeked first; an entry without one is
  // read as "temp".
  const std::string name = peekConfigName(f);
  config = CMechConfig::ReadEntry(name.empty() ? "temp" : name.c_str(), f.file, f.BytesLeft());
  if (!config) {
    f.Damaged("mech configuration");
    return false;
  }
  return true;
}

// ---- the record base ---------------------------------------------------------------------------

CPilotRecord::CPilotRecord(CPilotProfile* o, bool enabled)
    : owner(o), inventory(!enabled), playerSlot(3, nullptr, 0), inventoryEnabled(enabled) {}

CPilotRecord::~CPilotRecord() = default;

// The base record has no objectives: the output is emptied, so the caller doesn't keep old ones,
// and false is returned.
bool CPilotRecord::LoadObjectives(const char*, const char*, ObjectiveSets* out) {
  if (out) *out = ObjectiveSets{};
  return false;
}

bool CPilotRecord::WriteInventory(CRecordFile& f, const CSalvageInventory& inv, bool enabled) const {
  // A disabled or unlimited inventory still takes one zero word, which keeps the sections after it
  // at the place the reader expects.
  if (!enabled || inv.IsUnlimited()) return f.PutI32(0);
  if (!inv.WriteBlock(f.file)) {
    f.writeFailed = true;
    return false;
  }
  return true;
}

bool CPilotRecord::ReadInventory(CRecordFile& f, CSalvageInventory* inv, bool enabled, const char* section) {
  uint64_t left = f.BytesLeft();
  CSalvageInventory scratch;
  // The block is consumed even when the inventory is disabled, into a scratch one that is then
  // dropped; skipping it would leave the next section's read at the wrong position.
  const bool ok = (enabled ? inv : &scratch)->ReadBlockWithin(f.file, &left, f.reportName.c_str());
  if (!ok) f.Damaged(section);
  return ok;
}

bool CPilotRecord::WriteBase(CRecordFile& f) {
  return playerSlot.WriteFile(f) && WriteInventory(f, inventory, inventoryEnabled);
}

bool CPilotRecord::ReadBase(CRecordFile& f, const char* section) {
  if (!playerSlot.ReadFile(f)) {
    f.Damaged(section);
    return false;
  }
  return ReadInventory(f, &inventory, inventoryEnabled, section);
}

// The owning profile is itself the open record file, so a record without an owner can be neither
// written nor read.
bool CPilotRecord::WriteFile() { return owner && WriteBase(*owner); }
bool CPilotRecord::ReadFile() { return owner && ReadBase(*owner, "lab record"); }

// ---- campaign games ----------------------------------------------------------------------------

CSalvageInventory& CampaignMissionSalvage() {
  // One inventory for the whole process, not one per record; CompleteMission copies it into the
  // next game's missionSalvage.
  static CSalvageInventory salvage;
  return salvage;
}

CCampaignRecord::CCampaignRecord(CPilotProfile* o, int32_t op, int32_t m) : CPilotRecord(o) {
  operation = op;
  mission = m;
  // Only operation 1, mission 1 gets the starting stock; any other game starts empty and is filled
  // by CompleteMission.
  if (op == 1 && m == 1) {
    const char* stockName = message(3872);
    // Line breaks at the end of the text are stripped, "Name\r\n" becoming "Name", because it
    // serves as a configuration name.
    std::string name(stockName);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    inventory.AddMechByConfigName(3, name.c_str());
    inventory.AddMechByConfigName(3, name.c_str());
    inventory.RemoveChassis(3);
    inventory.AddAmmo(17, 750);
    inventory.AddAmmo(21, 4000);
    inventory.AddAmmo(2, 1000);
  }
}

// The read's result can't be returned from here; a failure shows in the owner's damaged flag.
CCampaignRecord::CCampaignRecord(CPilotProfile* o) : CPilotRecord(o) { ReadFile(); }

CCampaignRecord::~CCampaignRecord() {
  // A record deleted before its saved game was put in place takes the temporary file with it.
  DropPendingSavedGame();
  for (CMechSlot* s : lancemates) delete s;
}

const char* CCampaignRecord::GetDescription() {
  char buffer[512] = "";
  if (qLocFormat(buffer, sizeof buffer, 541, operation, mission) <= 0)
    std::snprintf(buffer, sizeof buffer, "%d-%d", operation, mission);
  // GetSavedGamePath fills the same string, so a pointer from either call holds only until the
  // next call of either on this record.
  text = buffer;
  return text.c_str();
}

const char* CCampaignRecord::GetSavedGamePath() {
  text = PilotSavedGamePath(owner ? owner->Name() : "", operation, mission);
  return text.c_str();
}

bool CCampaignRecord::WriteFile() {
  if (!owner) return false;
  CRecordFile& f = *owner;
  // ReadFile takes the fields in this same order, with no tags between them, so a change here must
  // be made there too. After the first failure nothing more is written.
  bool ok = WriteBase(f) && f.PutI32(operation) && f.PutI32(mission) && f.PutU8(reserved) &&
            f.PutI32(fieldBaseAllowance) && f.PutI32(checkpointAllowance) && f.PutI32(score);
  for (int32_t t : tallies) ok = ok && f.PutI32(t);
  for (const CSalvageInventory* inv : {&missionSalvage, &carryOver, &checkpoint, &held})
    ok = ok && WriteInventory(f, *inv, true);
  ok = ok && f.PutI32(static_cast<int32_t>(lancemates.size()));
  for (const CMechSlot* s : lancemates) ok = ok && s->WriteFile(f);
  return ok;
}

bool CCampaignRecord::ReadFile() {
  if (!owner) return false;
  CRecordFile& f = *owner;
  const char* section = "campaign game";
  bool ok = ReadBase(f, section) && f.GetI32(&operation, section) && f.GetI32(&mission, section) &&
            f.GetU8(&reserved, section) && f.GetI32(&fieldBaseAllowance, section) &&
            f.GetI32(&checkpointAllowance, section) && f.GetI32(&score, section);
  for (int32_t& t : tallies) ok = ok && f.GetI32(&t, section);
  for (CSalvageInventory* inv : {&missionSalvage, &carryOver, &checkpoint, &held})
    ok = ok && ReadInventory(f, inv, true, section);
  int32_t m = 0;
  ok = ok && f.GetI32(&m, "lancemates");
  // Each slot needs at least kMechSlotMinBytes, so the count is bounded by what the file can hold:
  // with 160 bytes left and 16 a slot, 11 lancemates are refused.
  if (ok && (m < 0 || uint64_t(m) > f.BytesLeft() / kMechSlotMinBytes)) {
    f.Damaged("lancemates");
    ok = false;
  }
  for (int32_t i = 0; ok && i < m; ++i) {
    auto* s = new CMechSlot;
    ok = s->ReadFile(f);
    if (!ok) f.Damaged("lancemates");
    // A slot that failed halfway is still added, so the record owns it and its destructor frees
    // it.
    lancemates.push_back(s);
  }
  // Runs after a failed read too, so whatever checkpoint and held goods were read return to the
  // stock.
  RollBack();
  return ok;
}

namespace {

// Saved games are named after the pilot exactly as written (see pilotProfile.cpp).
bool existsExactly(const char* path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool CCampaignRecord::HasSavedGame() { return existsExactly(GetSavedGamePath()); }

int CCampaignRecord::GetMissionKind() {
  switch (operation) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    // Operation 4 spans two kinds: mission 3 gives 3, mission 4 gives 4.
    case 4: return mission <= 3 ? 3 : 4;
    default: return -1;
  }
}

CMechSlot* CCampaignRecord::GetMechSlot(int i) {
  if (i == 0) return &playerSlot;
  if (i >= 1 && i <= LancemateCount()) return lancemates[size_t(i - 1)];
  return nullptr;
}

// Counts the player plus lancemates up to the limit: five lancemates with a limit of 3 give 4.
// GetMechSlot doesn't apply the limit and still returns the slots beyond it.
int CCampaignRecord::GetMechSlotCount() { return 1 + std::max(0, std::min(LancemateCount(), lancemateLimit)); }

// Takes ownership of the slot. An index equal to the count appends it; an existing index takes
// over only its vehicle index, and the passed slot is then deleted, as it is for an index out of
// range. The caller must not use it afterwards unless it was appended.
void CCampaignRecord::SetLancemate(int index, CMechSlot* slot) {
  if (!slot) return;
  if (index == LancemateCount()) {
    lancemates.push_back(slot);
    return;
  }
  if (index >= 0 && index < LancemateCount()) lancemates[size_t(index)]->vehicleIndex = slot->vehicleIndex;
  delete slot;
}

void CCampaignRecord::ClearLancemates(bool deleteThem) {
  if (deleteThem) {
    for (CMechSlot* s : lancemates) delete s;
    lancemates.clear();
  } else {
    for (CMechSlot* s : lancemates) s->vehicleIndex = 0;
  }
}

// Returns the game to its checkpoint: the goods set aside go back into the stock and the allowance
// is reset. Clearing the lists afterwards makes a second call add nothing.
void CCampaignRecord::RollBack() {
  inventory.AddAll(checkpoint);
  inventory.AddAll(held);
  fieldBaseAllowance = checkpointAllowance;
  checkpoint.Clear();
  carryOver.Clear();
  held.Clear();
}

// Returns null when the campaign is over, a new record for the next mission after a success, and
// this same record after a failure, so the caller must compare pointers before filing or deleting.
CPilotRecord* CCampaignRecord::CompleteMission(bool success) {
  int32_t op = operation, m = mission;
  if (success) {
    if (CampaignNextMission(&op, &m)) return nullptr;
    auto* next = new CCampaignRecord(owner, op, m);
    // Assign replaces whatever the constructor put in; the salvage carried over is then added on
    // top.
    next->inventory.Assign(inventory);
    next->inventory.AddAll(carryOver);
    std::copy(std::begin(tallies), std::end(tallies), next->tallies);
    next->missionSalvage.Assign(CampaignMissionSalvage());
    next->playerSlot.CopyFrom(playerSlot);
    // The allowance starts again at 3 on an operation's first mission and at operation 4, mission
    // 4; elsewhere the remainder carries on, so 1 left after mission 2 is 1 in mission 3.
    next->fieldBaseAllowance = (m == 1 || (op == 4 && m == 4)) ? 3 : fieldBaseAllowance;
    next->score = score;
    for (const CMechSlot* s : lancemates) next->lancemates.push_back(s->Clone());
    // The saved game waits under a temporary name until the profile keeps the new record: a
    // game of the same mission already filed keeps its own when the player declines.
    const std::string path = next->GetSavedGamePath();
    const std::string pending = path + ".pending";
    plMkdirs(PilotGamesDirectory().c_str());
    // A failed save leaves pendingSave empty, and PutSavedGameInPlace then returns false without
    // touching a filed game.
    if (qSaveGame(pending.c_str(), 2) == 1) next->pendingSave = pending;
    live = 0;
    next->live = 1;
    // This must follow the copying above: earlier, the checkpoint and held goods would enter this
    // stock and be handed to the next game as well.
    RollBack();
    return next;
  }
  // The checkpoint is rebuilt from the friendly slots, so the old one is cleared first; otherwise
  // each failed attempt would add the same mechs again.
  carryOver.Clear();
  checkpoint.Clear();
  for (int i = 0; i < GetFriendlySlotCount(); ++i) {
    const CMechSlot* s = GetMechSlot(i);
    // A chassis of -1 marks a slot with no mech to set aside.
    if (!s || s->chassisId == -1) continue;
    checkpoint.AddChassis(s->chassisId);
    if (s->config) checkpoint.AddAllFrom(s->config);
  }
  checkpointAllowance = fieldBaseAllowance;
  held.Clear();
  live = 0;
  return this;
}

bool CCampaignRecord::PutSavedGameInPlace() {
  if (pendingSave.empty()) return false;
  // The name is taken out of the record before the rename, so the destructor won't try to remove a
  // file that has moved. The rename replaces a saved game already at that path.
  const std::string pending = std::move(pendingSave);
  pendingSave.clear();
  std::error_code ec;
  std::filesystem::rename(pending, GetSavedGamePath(), ec);
  return !ec;
}

void CCampaignRecord::DropPendingSavedGame() {
  if (pendingSave.empty()) return;
  std::error_code ec;
  std::filesystem::remove(pendingSave, ec);
  pendingSave.clear();
}

bool CCampaignRecord::RestoreSavedGame() {
  // A live game isn't restored over itself, and the missions where the allowance starts again are
  // refused, even if a file exists for them.
  if (live || mission == 1 || (operation == 4 && mission == 4)) return false;
  const char* path = GetSavedGamePath();
  if (!existsExactly(path)) return false;
  return qLoadGame(path, 2) == 1;
}
