// The instant-action, multiplayer and training records of a pilot (the lab record is the
// record base alone).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mech/mechConfig.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qReader.h"
#include "qUtil.h"

namespace {

// Gives three kinds of pilot record their screen texts, their section of the pilot file and their
// play state. Each WriteFile puts the base block first and then the mode's fields in a fixed order
// that the matching ReadFile repeats, so the two change together. In instant action, extra slots
// and side flags are parallel arrays bounded by one count. In multiplayer, a change to a count
// goes through UpdateScores, which refreshes the scores and sort keys that FillScoreRows then
// prints and sorts. In training, LoadObjectives fills a sequence of objective sets and
// NextObjectives steps through it.
const char* message(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

// The first width characters of a formatted column.
std::string column(const std::string& s, int width) {
  // This only cuts; the padding comes from the trailing spaces in the callers' formats. "12"
  // followed by spaces, at width 5, becomes "12" and three spaces. A width of zero or less gives
  // an empty column.
  return width <= 0 ? std::string() : s.substr(0, size_t(std::min<size_t>(size_t(width), s.size())));
}

}  // namespace

// ---- instant action ------------------------------------------------------------------------------

// Every part is free in instant action: the stock holds each one, unlimited, so the chassis
// chosen on the set-up screen stays on the player's slot and the lab finds it.
CInstantActionRecord::CInstantActionRecord(CPilotProfile* o) : CPilotRecord(o, false) { inventory.FillAll(); }
CInstantActionRecord::~CInstantActionRecord() = default;

const char* CInstantActionRecord::GetModeName() { return message(268); }

// Position 0 is the player, so position i maps to extraSlots[i - 1]. Slots past extraSlotCount
// still exist in the array but answer null here.
CMechSlot* CInstantActionRecord::GetMechSlot(int i) {
  if (i == 0) return &playerSlot;
  if (i >= 1 && i <= extraSlotCount) return &extraSlots[size_t(i - 1)];
  return nullptr;
}

// Counts the leading run of friendly positions, not all of them: player, friend, enemy, friend
// gives 2. Friends must therefore be added before enemies to be counted.
int CInstantActionRecord::GetFriendlySlotCount() {
  const int n = GetMechSlotCount();
  for (int p = 1; p < n; ++p)
    if (!IsFriendly(p)) return p;
  return n;
}

// Only the count moves; slots and side flags keep what they held. The result includes the player,
// so asking for 12 gives 10 extra slots and returns 11.
int CInstantActionRecord::SetExtraSlotCount(int n) {
  extraSlotCount = std::clamp(n, 0, int(kMaxExtraSlots));
  return GetMechSlotCount();
}

CMechSlot* CInstantActionRecord::AddMech(int32_t chassis, bool friendly, const CMechConfig* configuration,
                                         int32_t skinIndex) {
  if (extraSlotCount >= kMaxExtraSlots) return nullptr;
  const int i = extraSlotCount++;
  sideFlags[i] = friendly ? 1 : 0;
  CMechSlot& s = extraSlots[size_t(i)];
  s.mech = nullptr;
  s.chassisId = chassis;
  s.vehicleIndex = 0;
  // A slot beyond the count can still own a configuration from earlier use, for example one
  // RemoveEnemies left there, so it is freed before the slot is filled again.
  delete s.config;
  s.config = nullptr;
  // chassisId has to be set before this, because SetConfig refuses a configuration of another
  // chassis. On a mismatch the configuration stays null, which means the chassis default.
  if (configuration && configuration->chassis == chassis) s.SetConfig(configuration);
  s.skin = skinIndex;
  return &s;
}

// Tests against the array size, not extraSlotCount, so it also answers for slots not in use.
bool CInstantActionRecord::IsFriendly(int position) const {
  if (position == 0) return true;
  if (position >= 1 && position <= kMaxExtraSlots) return sideFlags[position - 1] != 0;
  return false;
}

// Closes the gaps in place and keeps the friends in order. With side flags 1, 0, 1 the third slot
// moves to the second and the count becomes 2.
void CInstantActionRecord::RemoveEnemies() {
  int kept = 0;
  for (int i = 0; i < extraSlotCount; ++i) {
    if (!sideFlags[i]) continue;
    if (kept != i) {
      CMechSlot& to = extraSlots[size_t(kept)];
      CMechSlot& from = extraSlots[size_t(i)];
      // Swapping instead of copying leaves each owned configuration with exactly one slot. The
      // enemy's fields end up in the later slot, outside the new count.
      std::swap(to.chassisId, from.chassisId);
      std::swap(to.config, from.config);
      std::swap(to.mech, from.mech);
      std::swap(to.skin, from.skin);
      std::swap(to.vehicleIndex, from.vehicleIndex);
      sideFlags[kept] = 1;
    }
    ++kept;
  }
  // Clears the flags of moved friends as well as those of removed enemies, since the loop above
  // sets only the destination flag.
  for (int i = kept; i < kMaxExtraSlots; ++i) sideFlags[i] = 0;
  extraSlotCount = kept;
}

bool CInstantActionRecord::WriteFile() {
  if (!owner) return false;
  CRecordFile& f = *owner;
  bool ok = WriteBase(f);
  // Once a write fails, ok stops every later one, so the section ends at the failure. The extra
  // slots, their side flags and the texts are not part of the section.
  for (int32_t v : {playerKills, alliedKills, enemyKills, type3Wins, type3Losses, type4Wins, type4Losses, highestWave})
    ok = ok && f.PutI32(v);
  ok = ok && f.PutI32(selections.world) && f.PutI32(selections.scenario) && f.PutI32(selections.wave);
  for (int32_t a : selections.allies) ok = ok && f.PutI32(a);
  for (auto& e : selections.enemies) ok = ok && f.PutI32(e[0]) && f.PutI32(e[1]);
  return ok;
}

// Fields after the first failed read keep the values they had before the call.
bool CInstantActionRecord::ReadFile() {
  if (!owner) return false;
  CRecordFile& f = *owner;
  const char* section = "instant action";
  bool ok = ReadBase(f, section);
  for (int32_t* v :
       {&playerKills, &alliedKills, &enemyKills, &type3Wins, &type3Losses, &type4Wins, &type4Losses, &highestWave})
    ok = ok && f.GetI32(v, section);
  ok = ok && f.GetI32(&selections.world, section) && f.GetI32(&selections.scenario, section) &&
       f.GetI32(&selections.wave, section);
  for (int32_t& a : selections.allies) ok = ok && f.GetI32(&a, section);
  for (auto& e : selections.enemies) ok = ok && f.GetI32(&e[0], section) && f.GetI32(&e[1], section);
  return ok;
}

// ---- multiplayer -----------------------------------------------------------------------------------

CMultiplayerRecord::CMultiplayerRecord(CPilotProfile* o) : CPilotRecord(o, false) {}

const char* CMultiplayerRecord::GetModeName() { return message(269); }

bool CMultiplayerRecord::WriteFile() {
  if (!owner) return false;
  CRecordFile& f = *owner;
  // The stock byte stands apart from the other four switches, after the map number. Moving it
  // would shift every later field for files already written.
  return WriteBase(f) && f.PutI32(careerKills) && f.PutI32(careerSelfKills) && f.PutI32(killLimit) &&
         f.PutF32(timeLimit) && f.PutU8(regen) && f.PutU8(ammo) && f.PutU8(select) && f.PutU8(mobile) &&
         f.PutI32(world) && f.PutI32(mapNumber) && f.PutU8(stock) && f.PutI32(weightLimit);
}

bool CMultiplayerRecord::ReadFile() {
  if (!owner) return false;
  CRecordFile& f = *owner;
  const char* s = "multiplayer";
  return ReadBase(f, s) && f.GetI32(&careerKills, s) && f.GetI32(&careerSelfKills, s) && f.GetI32(&killLimit, s) &&
         f.GetF32(&timeLimit, s) && f.GetU8(&regen, s) && f.GetU8(&ammo, s) && f.GetU8(&select, s) &&
         f.GetU8(&mobile, s) && f.GetI32(&world, s) && f.GetI32(&mapNumber, s) && f.GetU8(&stock, s) &&
         f.GetI32(&weightLimit, s);
}

// In team play the answer is the team's colour, not its id; otherwise it is the player's slot. An
// unknown player or team gives 0.
int CMultiplayerRecord::GetPlayerTeam(int32_t id) const {
  const MultiplayerPlayer* p = players.Find(id);
  if (!p) return 0;
  if (teamPlay) {
    const MultiplayerTeam* t = teams.FindTeam(players.GetValue(id));
    return t ? t->colour : 0;
  }
  return p->slot;
}

int CMultiplayerRecord::GetPlayerColour(int32_t id) const {
  if (!teamPlay) return players.GetColour(id);
  const MultiplayerTeam* t = players.Find(id) ? teams.FindTeam(players.GetValue(id)) : nullptr;
  return t ? t->colour : 0;
}

// Returns the new total, or -1 for an unknown player. A negative n lowers the count.
int CMultiplayerRecord::AddKills(int32_t id, int n) {
  MultiplayerPlayer* p = players.Find(id);
  if (!p) return -1;
  p->kills += n;
  UpdateScores();
  return p->kills;
}

int CMultiplayerRecord::AddSelfKills(int32_t id, int n) {
  MultiplayerPlayer* p = players.Find(id);
  if (!p) return -1;
  p->selfKills += n;
  UpdateScores();
  return p->selfKills;
}

int CMultiplayerRecord::SetKills(int32_t id, int n) {
  MultiplayerPlayer* p = players.Find(id);
  if (!p) return -1;
  p->kills = n;
  UpdateScores();
  return n;
}

int CMultiplayerRecord::SetSelfKills(int32_t id, int n) {
  MultiplayerPlayer* p = players.Find(id);
  if (!p) return -1;
  p->selfKills = n;
  UpdateScores();
  return n;
}

int CMultiplayerRecord::GetKills(int32_t id) const {
  const MultiplayerPlayer* p = players.Find(id);
  return p ? p->kills : -1;
}

int CMultiplayerRecord::GetSelfKills(int32_t id) const {
  const MultiplayerPlayer* p = players.Find(id);
  return p ? p->selfKills : -1;
}

// Without teams this is the plain difference and can be negative: 1 kill and 3 self kills give -2,
// while the row score is held at 0. In team play it is the whole team's score, recomputed first.
int CMultiplayerRecord::GetScore(int32_t id) {
  const MultiplayerPlayer* p = players.Find(id);
  if (!p) return -1;
  if (!teamPlay) return p->kills - p->selfKills;
  UpdateScores();
  const MultiplayerTeam* t = teams.FindTeam(p->team);
  return t ? t->row.score : -1;
}

void CMultiplayerRecord::UpdateScores() {
  // Keys sort teams by score, each team's row (low bit 1) before its players; ties fall to the
  // colour bits.
  if (teamPlay) {
    for (MultiplayerTeam& t : teams) {
      t.row.score = 0;
      t.killTotal = 0;
      for (const MultiplayerPlayer& p : players)
        if (p.team == t.id) {
          t.killTotal += p.kills;
          // The floor applies to each player before adding, so a poor player never lowers the
          // team: 4 kills with 1 self kill and 1 with 3 give 3 + 0 = 3.
          t.row.score += std::max(0, p.kills - p.selfKills);
        }
      const uint32_t v = uint32_t(t.row.score) & 0xFFF, c = uint32_t(t.colour) & 7;
      // From the top: team score, score again, three colour bits, row bit. Score 5 and colour 2
      // give (20485 * 8 + 2) * 2 + 1 = 327765. That is 28 bits at most, so the key stays positive;
      // only the low 12 bits of a score enter it.
      t.row.key = int32_t(((v + (v << 12)) * 8 + c) * 2 + 1);
      for (MultiplayerPlayer& p : players) {
        if (p.team != t.id) continue;
        const int32_t s = std::max(0, p.kills - p.selfKills);
        p.row.score = s;
        // The team's score fills the upper part and the player's own the lower. A player with all
        // 5 points of that team gets 327764, one below the team row.
        p.row.key = int32_t((((uint32_t(s) & 0xFFF) + (v << 12)) * 8 + c) * 2);
      }
    }
    return;
  }
  for (MultiplayerPlayer& p : players) {
    const int32_t s = std::max(0, p.kills - p.selfKills);
    p.row.score = s;
    // Without teams the key is score, then colour: score 3 and colour 2 give (3 * 8 + 2) * 2 = 52.
    p.row.key = int32_t(((uint32_t(s) & 0xFFF) * 8 + (p.colour & 7)) * 2);
  }
}

// Prints the scores as they stand without recomputing them. The rows point into the player and
// team entries, so refill them after either list changes and before using ScoreRows.
void CMultiplayerRecord::FillScoreRows(int nameWidth, int numberWidth) {
  char buf[256];
  auto numbers = [&](const MultiplayerPlayer& p) {
    std::string s;
    std::snprintf(buf, sizeof buf, "%d             ", p.row.score);
    s += column(buf, numberWidth);
    std::snprintf(buf, sizeof buf, "%d             ", p.kills);
    s += column(buf, numberWidth);
    // The last column is neither padded nor cut.
    std::snprintf(buf, sizeof buf, "%d", p.selfKills);
    return s + buf;
  };
  rows.clear();
  if (teamPlay) {
    for (MultiplayerTeam& t : teams) {
      std::snprintf(buf, sizeof buf, "%s ( %d )", t.name.c_str(), t.row.score);
      t.row.text = buf;
      rows.push_back(&t.row);
      for (MultiplayerPlayer& p : players) {
        if (p.team != t.id) continue;
        std::snprintf(buf, sizeof buf, "  %s                  ", p.name.c_str());
        // The two-space indent counts towards nameWidth, so a width of 10 leaves 8 characters for
        // the name.
        const std::string name = column(buf, nameWidth);
        p.row.text = name + " " + numbers(p);
        rows.push_back(&p.row);
      }
    }
  } else {
    for (MultiplayerPlayer& p : players) {
      std::snprintf(buf, sizeof buf, "%s                        ", p.name.c_str());
      const std::string name = column(buf, nameWidth);
      p.row.text = name + " " + numbers(p);
      rows.push_back(&p.row);
    }
  }
  // Highest key first; rows with equal keys keep the order in which they were added.
  std::stable_sort(rows.begin(), rows.end(), [](const ScoreRow* a, const ScoreRow* b) { return a->key > b->key; });
}

// The separator also follows the last name: A and B give "A\nB\n". The returned text lives in the
// record, is what GetDetails shows, and lasts until the next call.
const char* CMultiplayerRecord::JoinNames(const std::vector<std::string>& names) {
  namesText.clear();
  for (const std::string& n : names) namesText += n + kNameSeparator;
  return namesText.c_str();
}

const char* CMultiplayerRecord::GetMapName() {
  if (world < 0 || world > 3) return message(3445);
  // Each world has two consecutive texts, the first for map 1 and the second for any other number:
  // world 2 with map 3 gives 800 + 4 + 1 = 805.
  return message(800 + 2 * world + (mapNumber == 1 ? 0 : 1));
}

// ---- training ------------------------------------------------------------------------------------

CTrainingRecord::CTrainingRecord(CPilotProfile* o) : CPilotRecord(o) {}

const char* CTrainingRecord::GetModeName() { return message(267); }

const char* CTrainingRecord::GetDescription() {
  static const int kNames[4] = {542, 546, 548, 550};
  // The scenario number is read from the file unchecked, so the clamp keeps the index inside the
  // table: 7 uses the fourth entry.
  return message(kNames[std::clamp(scenario, 1, 4) - 1]);
}

const char* CTrainingRecord::GetDetails() {
  static const int kDetails[4] = {543, 547, 549, 551};
  return message(kDetails[std::clamp(scenario, 1, 4) - 1]);
}

void CTrainingRecord::MarkPassed(int s) {
  if (s >= 1 && s <= 4) passed[s - 1] = 1;
}

bool CTrainingRecord::Passed(int s) const { return s >= 1 && s <= 4 && passed[s - 1]; }

bool CTrainingRecord::WriteFile() {
  if (!owner) return false;
  CRecordFile& f = *owner;
  bool ok = WriteBase(f) && f.PutI32(scenario);
  for (uint8_t p : passed) ok = ok && f.PutU8(p);
  return ok;
}

bool CTrainingRecord::ReadFile() {
  if (!owner) return false;
  CRecordFile& f = *owner;
  bool ok = ReadBase(f, "training") && f.GetI32(&scenario, "training");
  for (uint8_t& p : passed) ok = ok && f.GetU8(&p, "training");
  return ok;
}

bool CTrainingRecord::NextObjectives(ObjectiveSets* out) {
  ObjectiveSets scratch;
  // The scratch set lets a caller pass null and still move the sequence on.
  if (objectives.Next(out ? out : &scratch) < 0) {
    if (out) *out = ObjectiveSets{};
    return false;
  }
  return true;
}

bool CTrainingRecord::LoadObjectives(const char* file, const char* list, ObjectiveSets* out) {
  ObjectiveSets sets;
  // Cleared before anything can fail, so a false result leaves the caller with empty sets.
  if (out) *out = ObjectiveSets{};
  qRdrValue* root = file && list ? qRdrOpen(file, nullptr, 0) : nullptr;
  if (!root) return false;
  bool found = false;
  // One set under the name itself: the results only, the record's sets untouched.
  if (const qRdrValue* v = qRdrFind(root, list); v && ObjectivesRead(v, &sets)) {
    if (out)
      *out = sets;
    else
      ObjectiveSetsDestroy(&sets);
    qRdrFree(root);
    return true;
  }
  ObjectiveSetsDestroy(&sets);
  int added = 0;
  const std::string setName = std::string(list) + "_set";
  if (const qRdrValue* v = qRdrFind(root, setName.c_str()); v && v->type == Q_RDR_LIST) {
    // Items are counted from 1, so the loop includes the item count itself and passes over
    // list[0].
    for (int i = 1; i <= qRdrItemCount(v); ++i) {
      const qRdrValue* e = &v->list[i];
      if (e->type != Q_RDR_LIST) continue;
      ObjectiveSets s;
      if (ObjectivesRead(e, &s)) {
        objectives.AddSet(s);
        ++added;
      } else {
        // Only a set that failed to read is released here; one handed to AddSet is not.
        ObjectiveSetsDestroy(&s);
      }
    }
  }
  // Otherwise numbered sets "<list>1", "<list>2" ... up to the first missing one.
  for (int k = 1; k == 1 ? added == 0 : true; ++k) {
    // Runs only if the "_set" list added nothing. An unreadable set ends the search just as a
    // missing one does.
    const std::string name = std::string(list) + std::to_string(k);
    const qRdrValue* v = qRdrFind(root, name.c_str());
    ObjectiveSets s;
    if (!v || !ObjectivesRead(v, &s)) {
      ObjectiveSetsDestroy(&s);
      break;
    }
    objectives.AddSet(s);
    ++added;
  }
  if (added > 0) {
    // The sequence is not emptied in this method; ResetObjectives does that. Selecting entry 0
    // makes NextObjectives carry on from the start.
    objectives.Select(0);
    ObjectiveSets first;
    objectives.GetCurrent(out ? out : &first);
    found = true;
  }
  qRdrFree(root);
  return found;
}
