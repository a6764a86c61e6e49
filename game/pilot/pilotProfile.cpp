// Pilot profiles, the pilot file and the process-wide pilot list.
#include "pilot/pilotProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "common/eventLog.h"
#include "common/fileIo.h"
#include "common/hudCalls.h"
#include "common/msgBox.h"
#include "common/options.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/pilotCalls.h"
#include "mech/weaponSet.h"
#include "pilot/pilotQuestion.h"
#include "qEffect.h"
#include "qError.h"

namespace fs = std::filesystem;

// When set, this answers in place of the message box; SaveProgress takes a result of 1 as leave to
// replace a filed game.
std::function<int(int, int, int)> gPilotReplaceQuestion;

namespace {

// The list owns its profiles: PilotProfileDelete and PilotProfileFreeAll delete them. gCurrent
// merely points at one.
std::vector<CPilotProfile*> gPilots;
CPilotProfile* gCurrent = nullptr;

// Pilot names are file names taken exactly as written: "Pilot" and "pilot" are two pilots, so
// these paths never go through the case-folding lookup of the platform layer.
bool existsExactly(const std::string& path) {
  // The error_code forms used in these helpers turn a file system error into a plain false instead
  // of an exception.
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

bool removeExactly(const std::string& path) {
  std::error_code ec;
  return fs::remove(fs::path(path), ec);
}

bool renameExactly(const std::string& from, const std::string& to) {
  std::error_code ec;
  // A file already at the target is replaced, which is why setAside asks for a free name first.
  fs::rename(fs::path(from), fs::path(to), ec);
  return !ec;
}

// A free name beside path for a file kept aside: "<path>.damaged", else "<path>.damaged.2" ...
std::string asideName(const std::string& path) {
  // The ending is no longer ".kv3", so PilotProfileLoadAll passes over files kept aside. If
  // "A.kv3.damaged" is taken, the next name tried is "A.kv3.damaged.2".
  std::string aside = path + ".damaged";
  for (int i = 2; existsExactly(aside) && i < 1000; ++i) aside = path + ".damaged." + std::to_string(i);
  return aside;
}

// Messages wait here until PilotProfileTakeProblems hands them over.
std::vector<std::string> gProblems;

// A pilot file that cannot be read is renamed aside, so that nothing ever writes over it and
// the other pilots load; reported once, in the log and for the pilot screen.
void setAside(const std::string& path, const char* why) {
  const std::string aside = asideName(path);
  char text[1024];
  if (renameExactly(path, aside)) {
    std::snprintf(text, sizeof text, "The pilot file %s cannot be read (%s). It is kept aside as %s.", path.c_str(),
                  why, fs::path(aside).filename().c_str());
  } else {
    std::snprintf(text, sizeof text, "The pilot file %s cannot be read (%s) and could not be kept aside.", path.c_str(),
                  why);
  }
  // The text goes through "%s" because a path in it may hold a percent sign, which must not be
  // read as a format.
  Q_REPORT(QERR_FAILURE, "%s", text);
  EventLog("error", {{"file", path}, {"what", why}, {"aside", aside}});
  gProblems.push_back(text);
}

// Why the pilot file at path is not a pilot file; empty when its header is one.
std::string headerProblem(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(fs::path(path), ec);
  if (ec) return "it cannot be opened";
  if (size == 0) return "it is empty";
  // The header is three 32-bit words, so 12 bytes; the first two are checked below.
  if (size < 12) return "it is cut short in its header";
  std::ifstream in(path, std::ios::binary);
  unsigned char b[8] = {};
  if (!in.read(reinterpret_cast<char*>(b), 8)) return "it cannot be read";
  // The words are put together low byte first, whatever the machine's byte order: 47, 0, 0, 0
  // gives 47. The top byte is made unsigned before its shift, so that it cannot overflow a signed
  // int.
  const int32_t w0 = int32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
  const int32_t w1 = int32_t(b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24);
  // PilotProfileLoad tests for the same two values; both places must change together.
  if (w0 != 1 || w1 != 47) return "its header is not a pilot file's";
  return {};
}

int ask(int buttons, int caption, int text) {
  if (gPilotReplaceQuestion) return gPilotReplaceQuestion(buttons, caption, text);
  return GameMessageBox(buttons, caption, text);
}

}  // namespace

// ---- the record file -----------------------------------------------------------------------------

CRecordFile::~CRecordFile() { CloseFile(); }

void CRecordFile::CloseFile() {
  if (file != PL_INVALID_FILE) plFileClose(file);
  // Clearing the handle makes a second call harmless, and IsOpen-style checks elsewhere depend on
  // it.
  file = PL_INVALID_FILE;
}

uint64_t CRecordFile::BytesLeft() const { return file == PL_INVALID_FILE ? 0 : fileio::bytesLeft(file); }

bool CRecordFile::PutI32(int32_t v) {
  if (file != PL_INVALID_FILE && fileio::writeI32(file, v)) return true;
  // The failure sticks until the next OpenFile. Records can therefore write value after value
  // without checking each one, and CommitFile still refuses an incomplete file.
  writeFailed = true;
  return false;
}

bool CRecordFile::PutF32(float v) {
  if (file != PL_INVALID_FILE && fileio::writeF32(file, v)) return true;
  writeFailed = true;
  return false;
}

bool CRecordFile::PutU8(uint8_t v) {
  if (file != PL_INVALID_FILE && fileio::writeU8(file, v)) return true;
  writeFailed = true;
  return false;
}

bool CRecordFile::GetI32(int32_t* v, const char* section) {
  if (file != PL_INVALID_FILE && fileio::readI32(file, v)) return true;
  // A failed read marks the whole file damaged; the section name serves the report alone.
  Damaged(section);
  return false;
}

bool CRecordFile::GetF32(float* v, const char* section) {
  if (file != PL_INVALID_FILE && fileio::readF32(file, v)) return true;
  Damaged(section);
  return false;
}

bool CRecordFile::GetU8(uint8_t* v, const char* section) {
  if (file != PL_INVALID_FILE && fileio::readU8(file, v)) return true;
  Damaged(section);
  return false;
}

void CRecordFile::Damaged(const char* section) {
  // One report is enough: after the first failure the later reads of the same file usually fail
  // too. The flag also stops ReadRecords and makes OpenFile keep a copy before rewriting.
  if (damaged) return;
  damaged = true;
  Q_REPORT(QERR_WARNING, "Pilot file %s is short or damaged in its %s section; what it holds before is kept",
           reportName.c_str(), section ? section : "?");
}

// ---- paths ----------------------------------------------------------------------------------------

std::string PilotDirectory() { return plUserDataDir() + "pilots/"; }
std::string PilotGamesDirectory() { return PilotDirectory() + "games/"; }

std::string PilotSavedGamePath(const char* pilot, int operation, int mission) {
  char tail[32];
  // Operation 2, mission 3 of the pilot "Pilot" gives "Pilot0203.kv3" in the games directory.
  std::snprintf(tail, sizeof tail, "%02d%02d.kv3", operation, mission);
  return PilotGamesDirectory() + (pilot ? pilot : "") + tail;
}

// ---- the profile ----------------------------------------------------------------------------------

CPilotProfile::CPilotProfile(const char* n) {
  // Longer names are cut to kNameSize - 1 characters, which leaves the last byte for the
  // terminator.
  std::strncpy(name, n ? n : "", kNameSize - 1);
  reportName = FileName();
  // Entry 0 is the new game and never goes into the pilot file: ReadRecords appends the filed
  // games after it, WriteRecords starts at entry 1, and SaveProgress looks for filed games from
  // entry 1.
  campaigns.push_back(new CCampaignRecord(this, 1, 1));
  current = campaigns.front();
  lab = new CLabRecord(this);
  instantAction = new CInstantActionRecord(this);
  multiplayer = new CMultiplayerRecord(this);
  training = new CTrainingRecord(this);
}

CPilotProfile::CPilotProfile(NoPilot) {
  // With nothing marked unsaved, the destructor does not try to write a file for this profile.
  unsaved = 0;
  auto* game = new CCampaignRecord(this, 1, 2);
  game->mission = 1;
  campaigns.push_back(game);
  current = game;
  lab = new CLabRecord(this);
  instantAction = new CInstantActionRecord(this);
  instantAction->world = 0;
  instantAction->iaNumber = 1;
  multiplayer = new CMultiplayerRecord(this);
  training = new CTrainingRecord(this);
}

CPilotProfile::~CPilotProfile() {
  // A rewrite still open is not whole: it goes, and the pilot file stays as it was.
  if (!pendingFile_.empty()) {
    // The handle must be closed here, or OpenFile would refuse the save below because a file is
    // still open.
    CloseFile();
    plRemoveFile(pendingFile_.c_str());
    pendingFile_.clear();
  }
  // The save writes the records, so it has to come before they are deleted.
  if (unsaved) SaveFile();
  CloseFile();
  if (gCurrent == this) gCurrent = nullptr;
  for (CCampaignRecord* c : campaigns) delete c;
  campaigns.clear();
  delete lab;
  delete instantAction;
  delete multiplayer;
  delete training;
}

std::string CPilotProfile::FileName() const { return PilotDirectory() + name + ".kv3"; }

bool CPilotProfile::ReadRecords() {
  // The file has no tags to find a section by, so this order must stay the same as in
  // WriteRecords: training, multiplayer, instant action, lab, then the campaign count and the
  // campaigns.
  for (CPilotRecord* r : {static_cast<CPilotRecord*>(training), static_cast<CPilotRecord*>(multiplayer),
                          static_cast<CPilotRecord*>(instantAction), static_cast<CPilotRecord*>(lab)}) {
    // Damage is told through the flag, not the result, which is true on every path. What was read
    // before it stays in the profile.
    if (damaged) return true;
    r->ReadFile();
  }
  if (damaged) return true;
  int32_t n = 0;
  if (!GetI32(&n, "campaign count")) return true;
  // The count comes from the file, so it is held to what the remaining bytes could contain before
  // memory is reserved for it. With 1000 bytes left and sections of at least 100, a count of 5000
  // would be cut to 10.
  const uint64_t room = BytesLeft() / kCampaignSectionMinBytes;
  if (n < 0 || uint64_t(n) > room) {
    Damaged("campaign count");
    n = n < 0 ? 0 : int32_t(room);
  }
  campaigns.reserve(size_t(n) + 1);
  for (int32_t i = 0; i < n && !damaged; ++i) {
    auto* c = new CCampaignRecord(this);
    // A filed game whose saved game has gone is dropped.
    if (c->HasSavedGame()) {
      campaigns.push_back(c);
    } else {
      delete c;
    }
  }
  return true;
}

bool CPilotProfile::WriteRecords() {
  for (CPilotRecord* r : {static_cast<CPilotRecord*>(training), static_cast<CPilotRecord*>(multiplayer),
                          static_cast<CPilotRecord*>(instantAction), static_cast<CPilotRecord*>(lab)})
    r->WriteFile();
  // Entry 0 is left out of the count as well: three campaigns in the list are written as a count
  // of 2 and entries 1 and 2.
  const int32_t n = int32_t(campaigns.size()) - 1;
  PutI32(n);
  for (int32_t i = 1; i <= n; ++i) campaigns[size_t(i)]->WriteFile();
  return !writeFailed;
}

bool CPilotProfile::copyDamagedFile() {
  const std::string path = FileName();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The bytes are copied instead of the file being renamed, so the pilot file stays in its place
  // until the rewrite is committed.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return plWriteFileAtomic(asideName(path).c_str(), bytes, true);
}

bool CPilotProfile::OpenFile() {
  // Open already (a save or a load under way): it stays as it is. The profile of no pilot has
  // no file.
  if (IsOpen() || !name[0]) return false;
  const std::string path = FileName();
  // The damaged file is kept aside before its first rewrite.
  if (damaged && existsExactly(path)) {
    if (!copyDamagedFile()) {
      // The rewrite would destroy the one copy of the damaged bytes, so the save is given up.
      Q_REPORT(QERR_FAILURE, "Could not keep a copy of the damaged pilot file %s; it is not rewritten", path.c_str());
      return false;
    }
    // Cleared so that later saves do not make a further copy.
    damaged = false;
  }
  plMkdirs(PilotDirectory().c_str());
  // All writing goes to a temporary file beside the pilot file, which stays untouched until
  // CommitFile puts the new one over it.
  pendingFile_ = plCreateTempBeside(path.c_str());
  if (!pendingFile_.empty()) file = plFileCreate(pendingFile_.c_str());
  // This also starts the new file with a clear failure flag. Without a temporary name the handle
  // was never opened, so that case ends here too.
  writeFailed = file == PL_INVALID_FILE;
  if (writeFailed) {
    if (!pendingFile_.empty()) plRemoveFile(pendingFile_.c_str());
    pendingFile_.clear();
    Q_REPORT(QERR_FAILURE, "Could not save pilot file %s: %s", path.c_str(), plFileLastErrorText());
    return false;
  }
  return true;
}

bool CPilotProfile::WriteHeader() {
  if (!IsOpen()) return false;
  plFileSeek(file, 0, PL_SEEK_BEGIN);
  // The third word is always written as 0; PilotProfileLoad reads it but does not check it.
  header[2] = 0;
  for (int32_t w : header) PutI32(w);
  return !writeFailed;
}

bool CPilotProfile::CommitFile() {
  if (!IsOpen() || pendingFile_.empty()) return false;
  // The file is closed before it is renamed, so that everything written belongs to it by then.
  CloseFile();
  const std::string path = FileName();
  bool ok = !writeFailed;
  if (ok) {
    // Renamed over the exact name: a pilot of the same name in another letter case keeps its
    // file, and the target is never there empty.
    ok = plCommitFile(pendingFile_.c_str(), path.c_str(), true);
  } else {
    // After a failed write the temporary file is thrown away and the earlier pilot file remains.
    plRemoveFile(pendingFile_.c_str());
  }
  pendingFile_.clear();
  if (!ok) {
    Q_REPORT(QERR_FAILURE, "Could not save pilot file %s: %s", path.c_str(), plFileLastErrorText());
    return false;
  }
  return true;
}

bool CPilotProfile::SaveFile() {
  if (!OpenFile()) return false;
  // CommitFile runs even when the header could not be written: it closes and removes the temporary
  // file. Left open, that file would make OpenFile refuse every later save.
  if (WriteHeader()) WriteRecords();
  if (!CommitFile()) return false;
  // Cleared on success alone, so that after a failure the destructor tries once more.
  unsaved = 0;
  return true;
}

CPilotRecord* CPilotProfile::GetRecord(int kind) {
  // Asking for a record also makes it the current one. An unknown kind changes nothing and returns
  // the current record.
  switch (kind) {
    case PILOT_RECORD_LAB: current = lab; break;
    // The last entry is the game filed most recently, or the new game when none is filed.
    case PILOT_RECORD_CAMPAIGN: current = campaigns.back(); break;
    case PILOT_RECORD_INSTANT_ACTION: current = instantAction; break;
    case PILOT_RECORD_MULTIPLAYER: current = multiplayer; break;
    case PILOT_RECORD_TRAINING: current = training; break;
    default: break;
  }
  return current;
}

bool CPilotProfile::SelectCampaign(int index) {
  if (index < 0 || index >= int(campaigns.size())) return false;
  current = campaigns[size_t(index)];
  return true;
}

bool CPilotProfile::RestartCampaign(int index) {
  if (index < 0 || index >= int(campaigns.size())) return false;
  // A reference to the list's entry, so that the fresh game takes the same index.
  CCampaignRecord*& game = campaigns[size_t(index)];
  auto* fresh = new CCampaignRecord(this, 1, 1);
  // The current pointer moves over before the old game is deleted, or it would be left pointing at
  // freed memory.
  if (current == game) current = fresh;
  delete game;
  game = fresh;
  return true;
}

bool CPilotProfile::SaveProgress(bool success) {
  if (!current || current->GetKind() != PILOT_RECORD_CAMPAIGN) return false;
  auto* game = static_cast<CCampaignRecord*>(current);
  // The result may be null when nothing follows, the same record when the game stays where it is,
  // or a new record that must be filed or deleted here.
  CPilotRecord* nextRecord = game->CompleteMission(success);
  auto* next = static_cast<CCampaignRecord*>(nextRecord);
  if (next && next != game) {
    auto found = std::find_if(campaigns.begin() + 1, campaigns.end(), [&](CCampaignRecord* c) {
      return c->operation == next->operation && c->mission == next->mission;
    });
    if (found == campaigns.end()) {
      // The saved game is put in place once it is settled that the record is kept; doing so
      // earlier could touch the saved game of a filed one.
      next->PutSavedGameInPlace();
      campaigns.push_back(next);
      current = next;
    } else if (ask(1, 7, 4019) == 1) {
      // Both games have the same operation and mission, hence the same saved game path, so this
      // waits for the player's consent.
      next->PutSavedGameInPlace();
      delete *found;
      *found = next;
      current = next;
    } else {
      // The filed game stays whole: its record and its saved game.
      delete next;
      // Refusing makes the older filed game the current one.
      current = *found;
    }
  }
  SaveFile();
  // True means that no mission follows; it says nothing about whether the save worked.
  return next == nullptr;
}

CCampaignRecord* CPilotProfile::GetCampaignRecord() {
  // The typed getters answer null unless a record of their kind is the current one, so callers can
  // use them as a test.
  return current && current->GetKind() == PILOT_RECORD_CAMPAIGN ? static_cast<CCampaignRecord*>(current) : nullptr;
}

CInstantActionRecord* CPilotProfile::GetInstantActionRecord() {
  return current == instantAction ? instantAction : nullptr;
}

CMultiplayerRecord* CPilotProfile::GetMultiplayerRecord() { return current == multiplayer ? multiplayer : nullptr; }

CTrainingRecord* CPilotProfile::GetTrainingRecord() { return current == training ? training : nullptr; }

bool CPilotProfile::Rename(const char* newName) {
  const std::string wanted = PilotNameSanitize(newName);
  if (wanted.empty()) return false;
  if (wanted == name) return true;
  // Another pilot's name (loaded or on disk) is refused: its file would be overwritten.
  if (PilotProfileFind(wanted.c_str()) || existsExactly(PilotDirectory() + wanted + ".kv3")) return false;
  // Taken before the name changes, since FileName is built from the name.
  const std::string oldFile = FileName();
  // The saved games move while the old name is still in place, because both paths are needed for
  // each.
  for (CCampaignRecord* c : campaigns) {
    const std::string from = PilotSavedGamePath(name, c->operation, c->mission);
    if (existsExactly(from)) renameExactly(from, PilotSavedGamePath(wanted.c_str(), c->operation, c->mission));
  }
  std::memset(name, 0, sizeof name);
  std::strncpy(name, wanted.c_str(), kNameSize - 1);
  reportName = FileName();
  if (existsExactly(oldFile)) renameExactly(oldFile, FileName());
  SaveFile();
  return true;
}

bool CPilotProfile::DeleteFiles() {
  for (CCampaignRecord* c : campaigns) {
    c->DropPendingSavedGame();
    removeExactly(PilotSavedGamePath(name, c->operation, c->mission));
  }
  // Without this the destructor would write the deleted file again.
  unsaved = 0;
  return removeExactly(FileName());
}

void CPilotProfile::SetMech(CMech* m) {
  if (!m && mech) {
    // The fire mode is remembered as the mech is taken away, so PlaceMech can give it to the next
    // one. The old mech must therefore still exist when null is passed.
    if (const CWeaponSet* set = mech->weaponSet) savedFireMode = set->fireMode;
  }
  mech = m;
}

namespace {
// The mech starts shut down with its cockpit display to be shown at start-up; nothing holds
// the start-up back.
void SetStartUpFlags(CMech* m) {
  m->heatLock = 0;
  m->shutDown = 1;
  m->hudWasActive = 1;
}
}  // namespace

int CPilotProfile::PlaceMech(const qVec3* position, float heading) {
  if (!mech) return 1;
  mech->PlaceOnGround(position, heading);
  mech->invincible = OptionsGetInvincible() ? 1 : 0;
  // One step settles it on its feet, without its engine sounds.
  mech->detailFlags &= ~CMech::kDetailSounds;
  mech->Integrate(1.0f / 30.0f);
  mech->detailFlags |= CMech::kDetailSounds;
  // Set after the settling step, so that the flags hold at the start whatever that step did to
  // them.
  SetStartUpFlags(mech);
  if (mech->weaponSet) mech->weaponSet->SetFireMode(savedFireMode);
  return 1;
}

void CPilotProfile::RebuildMech(int chassisId) {
  if (!mech) return;
  // Read before the view is moved away below, so the same camera mode can be selected again at the
  // end.
  const int mode = GameCameraModeId();
  // Camera and cockpit display leave the mech while it changes.
  if (CWorldEntity* stealth = GetDebugVehicle()) {
    if (CVehicle* v = stealth->AsVehicle())
      v->BecomeViewTarget();
    else
      SetFollowedEntity(stealth);
  }
  const qVec3 position = mech->GetWorldPosition() ? *mech->GetWorldPosition() : qVec3{};
  qVec3 facing{0, 0, -1};
  // The default above points forward along -z. A facing of (-1, 0, 0) gives atan2(1, 0), a heading
  // of 90 degrees, and (0, 0, -1) gives 0.
  mech->GetForward(&facing);
  // The yaw PlaceOnGround takes: its rotation turns local -z (forward) to (-sin, 0, -cos).
  const float heading = std::atan2(-facing.x, -facing.z);
  // A configuration fits its own chassis alone, so it is carried over just when the chassis stays
  // the same.
  CMechConfig* keep = chassisId == mech->chassis ? mech->config : nullptr;
  // Read from the old mech, since ChangeChassis hands back the mech to be used from then on and
  // these are put on it afterwards.
  const uint32_t team = mech->teamMask, allies = mech->allies, enemies = mech->enemies;
  if (mech->weaponSet) savedFireMode = mech->weaponSet->fireMode;

  mech = mech->ChangeChassis(chassisId);
  mech->PlaceOnGround(&position, heading);
  mech->teamMask = team;
  mech->allies = allies;
  mech->enemies = enemies;
  InvalidatePriorityOrder();
  mech->BecomeViewTarget();
  if (keep) mech->ApplyConfig(keep);
  if (mode >= 0) GameCameraSelectMode(mode);
  mech->detailFlags = 0xFFFFFFFFu;
  if (GetFollowedEntity() == mech) HudResetValues(mech);
  SetStartUpFlags(mech);
  // PlaceMech leaves the mech shut down; here the start-up flags are set first and the mech is
  // then switched on again.
  mech->SetShutdown(false);
  if (mech->weaponSet) mech->weaponSet->SetFireMode(savedFireMode);
}

void CPilotProfile::TickMech() {
  if (mech) qEffAnimSetReferencePosition(mech->GetWorldPosition());
}

// ---- the pilot list ---------------------------------------------------------------------------------

std::string PilotNameSanitize(const char* n) {
  if (!n) return {};
  std::string s(n);
  if (s.size() > CPilotProfile::kNameSize - 1) s.resize(CPilotProfile::kNameSize - 1);
  static const char kRefused[] = ":|\\<>/?\"*\t";
  // The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, from counting as negative
  // and so as control characters. "a/b" becomes "a_b".
  for (char& ch : s)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F || std::strchr(kRefused, ch)) ch = '_';
  // A name of nothing but dots has a special meaning in paths, so ".." becomes "__".
  if (!s.empty() && s.find_first_not_of('.') == std::string::npos) std::replace(s.begin(), s.end(), '.', '_');
  return s;
}

const std::vector<CPilotProfile*>& PilotProfileList() { return gPilots; }

CPilotProfile* PilotProfileFind(const char* n) {
  if (!n) return nullptr;
  // The key may be one character longer than any stored name, so an overlong name does not match a
  // pilot by its beginning.
  const std::string key(n, strnlen(n, CPilotProfile::kNameSize));
  for (CPilotProfile* p : gPilots)
    if (key == p->name) return p;
  return nullptr;
}

void PilotProfileLoadAll() {
  plMkdirs(PilotGamesDirectory().c_str());
  plSweepTempFiles(PilotDirectory().c_str());
  plSweepTempFiles(PilotGamesDirectory().c_str());
  std::vector<std::string> names = plListDir(PilotDirectory().c_str());
  // Sorting makes the order of the pilot list independent of the order the directory is read in.
  std::sort(names.begin(), names.end());
  for (const std::string& f : names) {
    // A file called just ".kv3" has no pilot name and is skipped.
    if (f.size() <= 4 || f.compare(f.size() - 4, 4, ".kv3") != 0) continue;
    const std::string name = f.substr(0, f.size() - 4);
    if (PilotProfileFind(name.c_str())) continue;
    CPilotProfile* p = PilotProfileLoad(name.c_str());
    const std::string path = PilotDirectory() + f;
    if (!p) {
      if (existsExactly(path)) {
        const std::string why = headerProblem(path);
        // An empty reason means the header is fine but loading still failed, so the opening is
        // named as the cause.
        setAside(path, why.empty() ? "it cannot be opened" : why.c_str());
      }
    } else if (p->damaged) {
      char text[1024];
      std::snprintf(text, sizeof text,
                    "The pilot file %s is short or damaged; what it holds was loaded, and the file will be kept as "
                    "%s.damaged before it is saved again.",
                    path.c_str(), path.c_str());
      gProblems.push_back(text);
    }
  }
}

std::vector<std::string> PilotProfileTakeProblems() {
  std::vector<std::string> taken;
  // The swap empties the list, so each problem is handed out once.
  taken.swap(gProblems);
  return taken;
}

CPilotProfile* PilotProfileLoad(const char* n) {
  if (!n || !*n) return nullptr;
  if (CPilotProfile* p = PilotProfileFind(n)) return p;
  auto* p = new CPilotProfile(n);
  p->unsaved = 0;  // a profile that is not loaded never writes its file
  const std::string path = p->FileName();
  bool valid = false;
  if (existsExactly(path)) p->file = plFileOpenRead(path.c_str());
  if (p->IsOpen()) {
    // All three words are read, although two are checked, so that the file stands at the first
    // record for ReadRecords.
    int32_t words[3];
    valid = fileio::readI32(p->file, &words[0]) && fileio::readI32(p->file, &words[1]) &&
            fileio::readI32(p->file, &words[2]) && words[0] == 1 && words[1] == 47;
    if (valid) p->ReadRecords();
  }
  p->CloseFile();
  if (!valid) {
    delete p;
    return nullptr;
  }
  // A profile damaged after its header still joins the list with what could be read.
  gPilots.push_back(p);
  return p;
}

CPilotProfile* PilotProfileCreate(const char* n) {
  const std::string s = PilotNameSanitize(n);
  if (s.empty()) return nullptr;
  if (CPilotProfile* p = PilotProfileFind(s.c_str())) return p;
  // A pilot saved before under this name is that pilot: loaded, never written over. A file
  // that is no pilot file is kept aside first.
  const std::string path = PilotDirectory() + s + ".kv3";
  if (existsExactly(path)) {
    if (CPilotProfile* p = PilotProfileLoad(s.c_str())) return p;
    // Still there although it did not load, so it is moved aside to free the name for the new
    // pilot.
    if (existsExactly(path)) {
      const std::string why = headerProblem(path);
      setAside(path, why.empty() ? "it cannot be opened" : why.c_str());
    }
  }
  auto* p = new CPilotProfile(s.c_str());
  p->SaveFile();  // a failure is reported and leaves it unsaved: the next save tries again
  gPilots.push_back(p);
  return p;
}

bool PilotProfileDelete(const char* n) {
  CPilotProfile* p = PilotProfileFind(n);
  // A name that is not loaded counts as deleted.
  if (!p) return true;
  // Taken out of the list before it is deleted, so that no lookup can find a freed profile.
  gPilots.erase(std::remove(gPilots.begin(), gPilots.end(), p), gPilots.end());
  p->DeleteFiles();
  if (gCurrent == p) gCurrent = nullptr;
  delete p;
  return true;
}

void PilotProfileFreeAll() {
  std::vector<CPilotProfile*> list;
  // The list is emptied first and the current pilot, if it was in it, is put back as the one
  // entry; the others are deleted, and those with unsaved changes save themselves on the way.
  list.swap(gPilots);
  for (CPilotProfile* p : list) {
    if (p == gCurrent) {
      if (std::find(gPilots.begin(), gPilots.end(), p) == gPilots.end()) gPilots.push_back(p);
      continue;
    }
    delete p;
  }
}

CPilotProfile* GetCurrentPilot() { return gCurrent; }
// This neither adds the profile to the list nor takes ownership of it.
void SetCurrentPilot(CPilotProfile* pilot) { gCurrent = pilot; }

namespace {
std::unique_ptr<CPilotProfile> gNoPilot;
}  // namespace

CPilotProfile& NoPilotProfile() {
  // Made at the first use, which may be the loader's thread.
  static std::once_flag made;
  std::call_once(made, [] {
    // ResetNoPilotRecords may have run before the first use; the profile it made is then kept.
    if (!gNoPilot) ResetNoPilotRecords();
  });
  return *gNoPilot;
}

// The former profile is deleted, so references from NoPilotProfile must not be held across this
// call.
void ResetNoPilotRecords() { gNoPilot.reset(new CPilotProfile(CPilotProfile::NoPilot{})); }

CMechSlot* GetCurrentMechSlot() {
  // Null without a current pilot, and the slot is taken from whichever record was selected last.
  CPilotRecord* r = gCurrent ? gCurrent->CurrentRecord() : nullptr;
  return r ? r->GetMechSlot(0) : nullptr;
}

// What the mech asks of the current pilot (mech/pilotCalls.h).
bool CurrentPilotTeamPlay() {
  CPilotProfile* p = GetCurrentPilot();
  CMultiplayerRecord* r = p ? p->Multiplayer() : nullptr;
  return r && r->teamPlay;
}
const char* CurrentPilotName() {
  const CPilotProfile* p = GetCurrentPilot();
  return p ? p->Name() : nullptr;
}
