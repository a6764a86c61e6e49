// Objectives, objective groups, the four sets and their reader.
#include "world/objective.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/hudCalls.h"
#include "common/soundCue.h"
#include "common/worldState.h"
#include "mech/mechSalvage.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qError.h"
#include "qUtil.h"
#include "world/aiWaynet.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/valves.h"

namespace {

// The localized text of a message name, or the name itself.
std::string localized(const char* name) {
  const char* text = qLocString(name);
  return text ? text : name;
}

std::string message(int id) {
  const char* text = qLocGetString(id);
  return text ? text : "";
}

// The first element of the value when it is a list, else the value.
const qRdrValue* firstOf(const qRdrValue* v) {
  // List elements count from 1, so n elements end at list[n]; an empty list gives null.
  if (v && v->type == Q_RDR_LIST) return qRdrItemCount(v) >= 1 ? &v->list[1] : nullptr;
  return v;
}

const char* stringOf(const qRdrValue* v) {
  v = firstOf(v);
  return v && v->type == Q_RDR_STRING ? v->s : nullptr;
}

// A set that was never created counts as empty.
int memberCount(const CObjectiveGroup* g) { return g ? static_cast<int>(g->members.size()) : 0; }

// These keys describe the set itself; ObjectiveSetRead skips their pairs so that they are not
// parsed as conditions.
bool isSetAttribute(const char* key) {
  return std::strcmp(key, "desc") == 0 || std::strcmp(key, "sound") == 0 || std::strcmp(key, "visible") == 0 ||
         std::strcmp(key, "silent") == 0;
}

}  // namespace

// Gives 1 or 0 for the known words, an integer unchanged, and -1 when the value is missing or not
// understood. So ( off ) gives 0, 2 gives 2 and "yes" gives -1; callers test for 1, or for >= 0 to
// keep a default.
int ObjectiveFlagValue(const qRdrValue* value) {
  value = firstOf(value);
  if (!value) return -1;
  if (value->type == Q_RDR_INT) return value->i;
  if (value->type == Q_RDR_STRING && value->s) {
    if (std::strcmp(value->s, "true") == 0 || std::strcmp(value->s, "on") == 0) return 1;
    if (std::strcmp(value->s, "false") == 0 || std::strcmp(value->s, "off") == 0) return 0;
  }
  return -1;
}

// ---- objectives ------------------------------------------------------------------------------

CObjective::~CObjective() {
  // The objective owns its inventories, and each conditional entry holds its own as a plain
  // pointer, so both kinds are released here.
  delete salvage;
  for (ObjCondSalvage& c : condSalvage) delete c.salvage;
}

namespace {
// Compares the node's active flag with the wanted state: an inactive node satisfies an entry with
// active false. An entry without a node never holds.
bool condHolds(const ObjCondSalvage& c) { return c.node && ((c.node->flags & GW_NODE_ACTIVE) != 0) == c.active; }
void showSalvage(const CSalvageInventory* inventory) {
  if (!inventory) return;
  for (const CSalvageItem* item : inventory->Items()) {
    char buffer[256];
    if (item && qLocFormat(buffer, sizeof buffer, 612, item->GetDisplayName()) > 0) HudPrint(buffer, 5.0f);
  }
}
}  // namespace

// Update methods call this with false on every failed test, which only stores the flag. The
// effects run on true and need a player mech; without one the flag is set and nothing else
// happens.
void CObjective::SetCompleted(bool done) {
  completed = done;
  if (!done || !GetPlayerMech()) return;
  if (!silent && sound) Mission().QueueObjectiveSound(sound, 1.0f);
  // A visible objective tells its lines (when it has a text) and then its salvage (with or
  // without one).
  if (visible) {
    // Without a text the stream is empty and the loop never runs. With "A\nB", A is wrapped in
    // message 611 and B is printed as it stands.
    std::istringstream lines(hasText ? text : std::string());
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
      if (first) {
        char buffer[256];
        if (qLocFormat(buffer, sizeof buffer, 611, line.c_str()) > 0)
          HudPrint(buffer, 5.0f);
        else
          HudPrint(line.c_str(), 5.0f);
        first = false;
      } else {
        HudPrint(line.c_str(), 5.0f);
      }
    }
    // Must come before the grant below, which deletes the inventories being listed.
    showSalvage(salvage);
    for (const ObjCondSalvage& c : condSalvage)
      if (condHolds(c)) showSalvage(c.salvage);
  }
  // The salvage is granted once.
  if (salvage) Mission().salvage.AddAll(*salvage);
  // Clearing the pointer is what makes a second completion grant nothing.
  delete salvage;
  salvage = nullptr;
  // The node states are read at this moment; entries that do not hold are dropped for good along
  // with the granted ones.
  for (ObjCondSalvage& c : condSalvage) {
    if (c.salvage && condHolds(c)) Mission().salvage.AddAll(*c.salvage);
    delete c.salvage;
  }
  condSalvage.clear();
  if (valve) valve->SetValue(valveValue);
  if (visible && GetFollowedEntity() == GetPlayerMech()) HudObjectivesPanelRefresh();
}

namespace {
constexpr int kMsgObjectiveNav = 512;  // the nav-point message, the label its insert
}  // namespace

// Joins the text and the nav label with two spaces. If message 512 cannot be formatted, "Reach
// base" with label "Alpha" becomes "Reach base  Nav Alpha"; with no text the nav line stands
// alone.
std::string CObjective::GetText(bool withNav) const {
  std::string t = hasText ? text : std::string();
  if (withNav && nav) {
    char line[512] = "";
    const char* label = nav->GetLabel() ? nav->GetLabel() : "";
    if (qLocFormat(line, sizeof line, kMsgObjectiveNav, label) <= 0) std::snprintf(line, sizeof line, "Nav %s", label);
    t = t.empty() ? std::string(line) : t + "  " + line;
  }
  // The cut applies to the joined string, so a long text can push the nav label out.
  if (t.size() > 63) t.resize(63);
  return t;
}

// Members are owned, so an objective may be appended to one group only.
CObjectiveGroup::~CObjectiveGroup() {
  for (CObjective* m : members) delete m;
}

// Updates every member, even after the goal is reached, and counts those that hold. A completed
// group stays completed and no longer updates its members.
bool CObjectiveGroup::Evaluate(bool announce) {
  if (completed) return true;
  int n = 0;
  for (CObjective* m : members)
    if (m->Update()) ++n;
  // bestCount is a high-water mark: the progress sound is queued only when more members hold than
  // ever before, so a count going 1, 0, 1 is announced once.
  if (n > bestCount) {
    bestCount = n;
    if (announce && !silent) Mission().QueueObjectiveSound(nullptr, 0.0f);
  }
  // With goalCount 2 and three members, any two suffice; with goalCount 0 all three must hold. An
  // empty group without a goal would complete at once (0 == 0), and the readers below discard such
  // groups.
  SetCompleted(goalCount > 0 ? n >= goalCount : n == static_cast<int>(members.size()));
  // Members latch once they hold, so a simultaneous group clears them after each update that falls
  // short. With one of two holding, both start again, and the goal must be met within a single
  // update.
  if (n > 0 && simultaneous && !completed)
    for (CObjective* m : members) m->SetCompleted(false);
  return completed;
}

// ---- sets ------------------------------------------------------------------------------------

namespace {
// The file being read, named in the reports (each thread reads one file at a time).
thread_local const char* gReadingFile = nullptr;
}  // namespace

const char* ObjectivesReadingFile() { return gReadingFile ? gReadingFile : "objectives.qrd"; }

// Reads one set as key and value pairs, creating the group or adding to the one already in *set.
// The description becomes the text only of a new group; an existing one keeps its own.
void ObjectiveSetRead(const char* key, const char* defaultText, const qRdrValue* entry, CObjectiveGroup** set) {
  const qRdrValue* list = qRdrFind(entry, key);
  if (!list || list->type != Q_RDR_LIST) return;
  const char* desc = stringOf(qRdrFindKeyFrom(list, "desc", 1));
  const char* soundName = stringOf(qRdrFindKeyFrom(list, "sound", 1));
  const qRdrValue* visible = qRdrFindKeyFrom(list, "visible", 1);
  const qRdrValue* silent = qRdrFindKeyFrom(list, "silent", 1);
  CObjectiveGroup* group = *set;
  if (!group) {
    group = new CObjectiveGroup;
    group->text = desc ? localized(desc) : std::string(defaultText ? defaultText : "");
    group->hasText = true;
  }
  const int n = qRdrItemCount(list);
  // Keys sit at odd indexes with their value right after; the bound drops a last key that has no
  // value.
  for (int i = 1; i + 1 <= n; i += 2) {
    const qRdrValue& k = list->list[i];
    if (k.type != Q_RDR_STRING || !k.s) continue;
    if (isSetAttribute(k.s)) continue;
    if (CObjective* o = ParseObjectiveCondition(k.s, &list->list[i + 1]))
      group->Append(o);
    else
      qErrReport(QERR_WARNING, "mech_objective", 0, "%s: %s: condition \"%s\" gives no objective",
                 ObjectivesReadingFile(), key, k.s);
  }
  // Conditions are only ever added, so an existing set arrives here empty only if it was empty
  // before; its pointer is then cleared as the group is deleted.
  if (group->members.empty()) {
    if (group != *set)
      delete group;
    else {
      delete group;
      *set = nullptr;
    }
    return;
  }
  *set = group;
  // Applied to new and existing sets alike, but only when the key is present. Anything other than
  // 1, including a word not understood, turns the flag off.
  if (visible) group->visible = ObjectiveFlagValue(visible) == 1;
  if (silent) group->silent = ObjectiveFlagValue(silent) == 1;
  if (soundName) group->sound = SoundFindLocked(soundName);
}

namespace {

// The field-base loss group of a campaign: one destroy condition per field base alive.
void addFieldBaseLoss(ObjectiveSets* sets) {
  auto* group = new CObjectiveGroup;
  group->text = localized("MSG_OBJ_0xA23");
  group->hasText = true;
  for (int n = 1; n <= 3; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "mobilehq_0%d", n);
    CWorldEntity* e = CNamedEntity::FindByName(name);
    // Bases that are absent or already dead get no condition; a missing entity would otherwise
    // count as destroyed at the first update.
    if (!e || !e->IsAlive()) continue;
    std::string text = localized("MSG_OBJ_MFB_DESTROYED");
    if (const char* display = e->GetDisplayName()) text = display;
    group->Append(MakeDestroyCondition(e, text.c_str()));
  }
  if (group->members.empty()) {
    delete group;
    return;
  }
  if (!sets->fail) {
    sets->fail = new CObjectiveGroup;
    sets->fail->text = message(3844);
    sets->fail->hasText = true;
  }
  // Added as one member, so the loss of the bases counts as a single failure among the set's
  // conditions.
  sets->fail->Append(group);
}

}  // namespace

// Fills the four sets and tells whether at least one of them has a member. Sets that already exist
// are extended, not replaced.
bool ObjectivesRead(const qRdrValue* entry, ObjectiveSets* sets) {
  const qRdrValue* d = qRdrFindKeyFrom(entry, "desc", 1);
  // Here the description must be a list; a bare string is ignored.
  if (const char* desc = d && d->type == Q_RDR_LIST ? stringOf(d) : nullptr) {
    sets->description = localized(desc);
    sets->hasDescription = true;
  }
  const std::string t365 = message(365), t366 = message(366), t3843 = message(3843), t3844 = message(3844);
  ObjectiveSetRead("primary", t365.c_str(), entry, &sets->primary);
  ObjectiveSetRead("secondary", t366.c_str(), entry, &sets->secondary);
  ObjectiveSetRead("final", t3843.c_str(), entry, &sets->final);
  ObjectiveSetRead("fail", t3844.c_str(), entry, &sets->fail);
  if (GetPilotRecordKind() == 1) addFieldBaseLoss(sets);
  // One failed condition is enough to fail. This must follow addFieldBaseLoss, which may be what
  // creates the set.
  if (sets->fail) sets->fail->goalCount = 1;
  return memberCount(sets->primary) + memberCount(sets->secondary) + memberCount(sets->final) +
             memberCount(sets->fail) >
         0;
}

// True means that the entry was found, not that it produced objectives: the result of
// ObjectivesRead is not passed on.
bool ObjectivesLoad(const char* fileName, const char* entryName, ObjectiveSets* sets) {
  qRdrValue* file = qRdrOpen(fileName, nullptr, 0);
  if (!file) return false;
  const qRdrValue* entry = qRdrFind(file, entryName);
  bool ok = false;
  if (entry && entry->type == Q_RDR_LIST) {
    // The previous name is restored afterwards, so an outer read keeps reporting its own file.
    const char* outer = gReadingFile;
    gReadingFile = fileName;
    ObjectivesRead(entry, sets);
    gReadingFile = outer;
    ok = true;
  }
  // The value tree ends here, so nothing kept in the sets may point into it.
  qRdrFree(file);
  return ok;
}

// Builds one group with a destroy condition for each living enemy that is not a turret, titled by
// the scenario type.
void ObjectivesAddDestroyEnemies(ObjectiveSets* sets) {
  const int gameType = InstantActionRecord().scenarioType;
  char buffer[256] = {};
  switch (gameType) {
    case 1: qLocFormat(buffer, sizeof buffer, 609, MissionNumber()); break;
    case 2: qLocFormat(buffer, sizeof buffer, 3505, MissionNumber()); break;
    case 4: std::snprintf(buffer, sizeof buffer, "%s", message(3513).c_str()); break;
    default: std::snprintf(buffer, sizeof buffer, "%s", message(610).c_str()); break;
  }
  auto* group = new CObjectiveGroup;
  group->text = buffer;
  group->hasText = true;
  CWorldEntity* player = GetPlayerMech();
  // Without a player no one can be judged an enemy, so the loop does not run and the empty group
  // is discarded below.
  for (int i = 0; player && i < qEntCount(); ++i) {
    CQMovingEntity* m = qEntAt(i);
    CWorldEntity* e = m ? m->AsWorldEntity() : nullptr;
    if (!e || !e->IsAlive() || !player->IsEnemy(e) || e->AsTurret()) continue;
    char text[256] = {};
    qLocFormat(text, sizeof text, 3552, e->GetDisplayName() ? e->GetDisplayName() : e->GetName());
    group->Append(MakeDestroyCondition(e, text));
  }
  if (group->members.empty()) {
    delete group;
    return;
  }
  // The reference lets a missing set be created in place. Scenario type 3 puts the group among the
  // secondary objectives, the others among the primary.
  CObjectiveGroup*& target = gameType == 3 ? sets->secondary : sets->primary;
  if (!target) target = new CObjectiveGroup;
  target->Append(group);
}

// Resets the pointers too, so a second call deletes nothing.
void ObjectiveSetsDestroy(ObjectiveSets* sets) {
  delete sets->primary;
  delete sets->secondary;
  delete sets->final;
  delete sets->fail;
  sets->primary = sets->secondary = sets->final = sets->fail = nullptr;
  sets->description.clear();
  sets->hasDescription = false;
}

// For record kind 4 only the caller's pointers are dropped and the groups live on.
void ObjectiveSetsClear(ObjectiveSets* sets) {
  // The training record owns its sets (its sequence destroys them).
  if (GetPilotRecordKind() != 4) ObjectiveSetsDestroy(sets);
  sets->primary = sets->secondary = sets->final = sets->fail = nullptr;
  sets->description.clear();
  sets->hasDescription = false;
}

// One completed but hidden set among the three is enough to hold back the notice; absent sets do
// not count.
bool ObjectiveSetsAllowNotice(CObjectiveGroup* primary, CObjectiveGroup* final, CObjectiveGroup* fail) {
  for (CObjectiveGroup* g : {primary, final, fail})
    if (g && g->completed && !g->visible) return false;
  return true;
}

// ---- the training sequence -------------------------------------------------------------------------

int CObjectiveSetList::AddSet(const ObjectiveSets& sets) {
  // The count before the push is the index of the new set. The group pointers are copied as they
  // are, and ClearSets later deletes them, so the caller must not.
  const int previous = Count();
  tuples_.push_back(sets);
  return previous;
}

void CObjectiveSetList::ClearSets() {
  for (ObjectiveSets& t : tuples_) ObjectiveSetsDestroy(&t);
  tuples_.clear();
  index_ = -1;
}

// An index out of range leaves the selection as it was; the return value tells which set is
// selected.
int CObjectiveSetList::Select(int index) {
  if (index >= 0 && index < Count()) index_ = index;
  return index_;
}

// The groups handed out still belong to the list. With nothing selected (index -1) the output is
// emptied.
int CObjectiveSetList::GetCurrent(ObjectiveSets* out) const {
  if (index_ >= 0 && index_ < Count()) {
    *out = tuples_[index_];
  } else {
    *out = ObjectiveSets{};
  }
  return index_;
}

// From -1 the first call selects set 0. With two sets the calls return 0, 1, -1 and then 0 again,
// since running off the end resets the index.
int CObjectiveSetList::Next(ObjectiveSets* out) {
  ++index_;
  if (index_ >= Count()) {
    index_ = -1;
    *out = ObjectiveSets{};
    return -1;
  }
  *out = tuples_[index_];
  return index_;
}
