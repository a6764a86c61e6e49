// Sound groups: named, scripted sounds that pick a member by weight, play its chain of steps
// with delays, repeat and end after a tail; found and played like sounds.
#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qRandom.h"
#include "qSndLocal.h"
#include "qUtil.h"

namespace {

constexpr int kSlotBits = 12;
constexpr int kSlots = 1 << kSlotBits;
constexpr int kMaxDepth = 4;  // groups started by groups, counting the outermost
// 2^32 addresses hold 12 bits of slot and 20 bits of generation, one address for each possible
// handle.
constexpr uint64_t kHandleSpace = 1ull << 32;

// Instances are owned by slots, where an instance's index is its slot number for life; running and
// free only refer to them. The groups list owns the definitions. At most one finished instance
// waits in recycle for qSndUpdateGroups to move it from running to free.
struct Groups {
  qList* groups = nullptr;
  qList* running = nullptr;
  qList* free = nullptr;
  QSndGroupPlay* recycle = nullptr;
  std::vector<QSndGroupPlay*> slots;
  const QSndGroupPlay* starter = nullptr;  // the instance whose step is starting a group
};

Groups gGroups;
// Generations outlive the module, so a handle from an earlier start never names a new instance.
uint32_t gGeneration[kSlots];
char* gHandleBase = nullptr;

// Reserves address space that can be neither read nor written, so no real voice can lie at a
// handle's address and a handle can be told from a pointer by range alone. If the reservation
// fails, no group starts and the next start tries again.
char* handleBase() {
  if (!gHandleBase) {
    void* p = ::mmap(nullptr, kHandleSpace, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) gHandleBase = static_cast<char*>(p);
  }
  return gHandleBase;
}

// Slot 5 in generation 3 gives offset 3 * 4096 + 5 = 12293. The handle is only a number in pointer
// form and must never be dereferenced. It goes stale once the slot's generation is raised.
QSndVoice* handleOf(const QSndGroupPlay* g) {
  const uint64_t off =
      (static_cast<uint64_t>(gGeneration[g->slot] & 0xFFFFF) << kSlotBits) | static_cast<uint64_t>(g->slot);
  return reinterpret_cast<QSndVoice*>(gHandleBase + off);
}

bool inRunning(const QSndGroupPlay* g) { return qListFind(gGroups.running, g) != nullptr; }

}  // namespace

int QSndGroupPlay::IsPlaying() const { return inRunning(this) ? 1 : 0; }

namespace {

bool anyVoicePlays(const QSndGroupPlay* g) {
  for (QSndVoice* v : g->voices)
    if (qSndIsPlaying(v) == 1) return true;
  return false;
}

// The next step is held back while something still sounds if either the step just played or the
// one about to play is solo.
bool isWaitingSolo(const QSndGroupPlay* g) {
  return (g->waitingSolo || (g->current && g->current->playSolo)) && anyVoicePlays(g);
}

// Picks among members with plays left, where -1 means no limit, and returns null when all are
// spent. With weights 50, 30 and 20, a draw of 20000 gives r of about 61; the running totals are
// 50 and 80, so the second is picked.
QSndGroupMember* pickMember(QSndGroup* group) {
  if (group->memberCount == 1) return group->members[0].remaining != 0 ? &group->members[0] : nullptr;
  float sum = 0;
  for (int i = 0; i < group->memberCount; ++i)
    if (group->members[i].remaining != 0) sum += group->members[i].weight;
  const float r = static_cast<float>(qRand()) / 32767.0f * sum;
  float total = 0;
  QSndGroupMember* pick = nullptr;
  for (int i = 0; i < group->memberCount; ++i) {
    QSndGroupMember* m = &group->members[i];
    if (m->remaining == 0) continue;
    total += m->weight;
    // The slack of a thousandth of the sum makes up for rounding in the running total, so that the
    // highest draw still finds a member.
    if (total + 0.001f * sum >= r) {
      pick = m;
      break;
    }
  }
  if (pick && group->dynamicWeights) {
    // The picked member becomes less likely next time, and the eligible weights are then scaled to
    // add up to 100. With factor 0.5, two weights of 50 become 25 and 50, then about 33.3 and
    // 66.7. The weights live in the definition, so all instances of the group share the change.
    pick->weight *= group->weightFactor;
    float all = 0;
    for (int i = 0; i < group->memberCount; ++i) {
      QSndGroupMember* m = &group->members[i];
      if (m->remaining == 0) continue;
      // Scaling alone can never lift a weight from zero, so this floor lets a member picked under
      // factor 0 come back.
      if (m != pick && m->weight < 0.001f) m->weight = 0.001f;
      all += m->weight;
    }
    // The sum is zero when factor 0 has just been applied to the only eligible member; dividing by
    // it must be avoided.
    if (all > 0)
      for (int i = 0; i < group->memberCount; ++i)
        if (group->members[i].remaining != 0) group->members[i].weight *= 100.0f / all;
  }
  return pick;
}

// Enters state 1 with the picked member as the head of its chain, or state 4 when nothing can be
// picked. The timer is left alone, so it has to be zero on entry for the first delay to count in
// full.
void startPick(QSndGroupPlay* g) {
  QSndGroupMember* m = g->group->memberCount > 0 ? pickMember(g->group) : nullptr;
  if (m) {
    g->current = m;
    g->waitingSolo = m->playSolo;
    g->state = 1;
  } else {
    g->state = 4;
  }
}

// Whether starting group `target` from instance g would close a loop or nest too deep.
bool refusedNesting(const QSndGroupPlay* g, const QSndGroup* target) {
  // Depth counts from 0, so the target would be level depth + 2. An instance at depth 2 may still
  // start a fourth level; one at depth 3 may not.
  if (target == g->group || g->depth + 2 > kMaxDepth) return true;
  for (int i = 0; i < g->depth; ++i)
    if (g->chain[i] == target) return true;
  return false;
}

// Plays one step and uses up one of its plays, even when the step is silent, its sound is not
// found or the start is refused.
void playStep(QSndGroupPlay* g, QSndGroupMember* step) {
  if (step->remaining == 0) return;
  // The sound is looked up at first use and kept in the step until qSndStopGroups clears it. The
  // name NULL marks a deliberately silent step.
  if (!step->sound && step->soundName && std::strcmp(step->soundName, "NULL") != 0)
    step->sound = qSndFind(step->soundName);
  QSndSound* s = step->sound;
  if (s && s->kind == 1 && refusedNesting(g, reinterpret_cast<QSndGroup*>(s))) {
    // The flag limits the warning to one per step, as a repeating group would otherwise report it
    // on every round.
    if (!step->reportedLoop) {
      Q_REPORT(QERR_WARNING,
               "group %s: step %s would start a group already playing it (or nest past %d levels); silent",
               g->group->name ? g->group->name : "?", step->soundName, kMaxDepth);
      step->reportedLoop = 1;
    }
    s = nullptr;
  }
  if (s) {
    // Set only around the call, so that a group started inside it takes this instance as its
    // parent and one started from elsewhere has none.
    gGroups.starter = g;
    QSndVoice* v = g->positioned ? qSndPlay3D(s, &g->position, g->volume, &g->velocity) : qSndPlay(s, g->volume);
    gGroups.starter = nullptr;
    if (v) g->voices.push_back(v);
  }
  if (step->remaining > 0) --step->remaining;
}

// Advances one instance by a frame. State 1 plays the chain, 2 waits before a repeat, 3 waits out
// the tail and 4 waits for the last voice to end and for recycling.
void tick(QSndGroupPlay* g) {
  std::erase_if(g->voices, [](QSndVoice* v) { return qSndIsPlaying(v) != 1; });
  const float dt = qTimerFrameTime;
  switch (g->state) {
    case 1: {
      // The timer stands still during a solo wait, so the step's delay is counted from the end of
      // the sound that held it up.
      if (isWaitingSolo(g)) break;
      g->timer += dt;
      // Steps without a delay all start in the same frame, since the zeroed timer already
      // satisfies them. A step with a positive delay ends the loop until a later frame.
      while (g->current && g->timer >= g->current->delayPlay) {
        QSndGroupMember* step = g->current;
        playStep(g, step);
        g->timer = 0;
        g->waitingSolo = step->playSolo;
        g->current = step->next;
        if (g->current && isWaitingSolo(g)) break;
      }
      if (!g->current) {
        // The repeat value counts extra rounds: 2 gives three plays, as the counter goes from 0 to
        // 1 to 2 and then matches. With -1 the counter stays at 0 and never matches, so the group
        // goes on until it is stopped or no member has plays left.
        if (g->repeatCounter != g->group->repeat) {
          if (g->group->repeat != -1) ++g->repeatCounter;
          g->state = 2;
        } else if (g->group->delayTermination > 0) {
          g->timer = 0;
          g->state = 3;
        } else {
          g->state = 4;
        }
      }
      break;
    }
    case 2:
      g->timer += dt;
      if (g->timer >= g->group->delayRepeat) {
        g->timer = 0;
        startPick(g);
      }
      break;
    case 3:
      g->timer += dt;
      if (g->timer >= g->group->delayTermination) {
        g->timer = 0;
        g->state = 4;
      }
      break;
    case 4:
      // Only one instance can wait in recycle, so when several finish in the same frame the others
      // stay in state 4 and try again on later updates.
      if (!anyVoicePlays(g) && !gGroups.recycle) {
        g->voices.clear();
        gGroups.recycle = g;
      }
      break;
    default: break;
  }
}

}  // namespace

// Sets up an instance and returns its handle. No sound starts here: the first step plays from tick
// in qSndUpdateGroups. The result is null when the handle range is missing, a solo group is
// already running or all slots are taken.
QSndVoice* qSndStartGroupInstance(QSndGroup* group, int positioned, float volume, const qVec3* position,
                                  const qVec3* velocity) {
  if (!group || !handleBase()) return nullptr;
  if (!gGroups.running) gGroups.running = qListCreate();
  if (!gGroups.free) gGroups.free = qListCreate();
  // An instance in state 4 is still in the running list, so a solo group cannot start again until
  // the earlier one has been recycled.
  if (group->playSolo) {
    for (int i = 0; i < qListCount(gGroups.running); ++i)
      if (static_cast<QSndGroupPlay*>(qListGetAt(gGroups.running, i))->group == group) return nullptr;
  }
  auto* g = static_cast<QSndGroupPlay*>(qListPopFront(gGroups.free));
  if (!g) {
    if (static_cast<int>(gGroups.slots.size()) >= kSlots) {
      Q_REPORT(QERR_WARNING, "group %s: %d group instances run already; not started", group->name, kSlots);
      return nullptr;
    }
    g = new QSndGroupPlay;
    g->slot = static_cast<int>(gGroups.slots.size());
    gGroups.slots.push_back(g);
  }
  // The slot number must survive the reset, because the handle and the place in slots both depend
  // on it.
  const int slot = g->slot;
  *g = QSndGroupPlay{};
  g->slot = slot;
  qListPrepend(gGroups.running, g);
  g->volume = volume;
  g->group = group;
  if (positioned && position) {
    g->positioned = 1;
    g->position = *position;
    g->velocity = velocity ? *velocity : qVec3{0, 0, 0};
  }
  // The chain lists the ancestors from the outermost down. A parent playing B at depth 1 with
  // chain A gives its child depth 2 and chain A, B, which refusedNesting later searches.
  if (const QSndGroupPlay* parent = gGroups.starter) {
    g->depth = parent->depth + 1;
    for (int i = 0; i < parent->depth; ++i) g->chain[i] = parent->chain[i];
    g->chain[parent->depth] = parent->group;
  }
  startPick(g);
  return handleOf(g);
}

namespace {

// The head itself lies inside the group's members array and is freed with it; only the chained
// steps are allocations of their own.
void freeMemberSteps(QSndGroupMember* m) {
  QSndGroupMember* s = m->next;
  while (s) {
    QSndGroupMember* n = s->next;
    std::free(s);
    s = n;
  }
  m->next = nullptr;
}

// ---- reading -----------------------------------------------------------------------------------

const qRdrValue* item(const qRdrValue* list, int i) {
  return (list && list->type == Q_RDR_LIST && i >= 1 && i < list->list[0].i) ? &list->list[i] : nullptr;
}

bool number(const qRdrValue* v, float* out) {
  if (!v) return false;
  if (v->type == Q_RDR_FLOAT) return *out = v->f, true;
  if (v->type == Q_RDR_INT) return *out = static_cast<float>(v->i), true;
  return false;
}

const char* configFile() { return gSnd.configName.empty() ? "sounds.qrd" : gSnd.configName.c_str(); }

// This must name every key that readGroup and readStep understand. A key left out would be
// swallowed as a wrong value when it follows a key whose own value is missing.
bool isKeyName(const char* s) {
  static const char* const kKeys[] = {"DELAY_REPEAT", "DELAY_TERMINATION", "DYNAMIC_WEIGHTS", "PLAY_SOLO", "REPEAT",
                                      "EXTRA",        "DELAY_PLAY",        "PLAY_COUNT",      "WEIGHT"};
  for (const char* k : kKeys)
    if (std::strcmp(s, k) == 0) return true;
  return false;
}

// A key's value that is not a number: a plain word (not a key, not a list) is the key's
// value written wrong, skipped with a report, so that it neither names the group or step
// nor is read as a sound. Returns 1 when it was skipped.
int skipWrongValue(const qRdrValue* value, const char* key, const char* where) {
  if (!value || value->type == Q_RDR_LIST || value->type == Q_RDR_INT || value->type == Q_RDR_FLOAT) return 0;
  // In DELAY_REPEAT PLAY_SOLO the first key lacks its value. Returning 0 leaves PLAY_SOLO to be
  // read as a key of its own.
  if (value->type == Q_RDR_STRING && value->s && isKeyName(value->s)) {
    Q_REPORT(QERR_WARNING, "%s: %s: %s has no value", configFile(), where, key);
    return 0;
  }
  Q_REPORT(QERR_WARNING, "%s: %s: %s takes a number; \"%s\" skipped", configFile(), where, key,
           value->type == Q_RDR_STRING && value->s ? value->s : "?");
  return 1;
}

int16_t clamp16(double v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Fills a step from a list and appends the lists inside it as further steps: ( a ( b ) ( c ) )
// becomes the chain a, b, c. Words after an inner list apply to the newest step, except when that
// list came first. Lists nested more than 16 deep are not read.
void readStep(const qRdrValue* list, QSndGroupMember* step, int depth) {
  QSndGroupMember* cur = step;
  const int n = qRdrItemCount(list);
  for (int i = 1; i <= n; ++i) {
    const qRdrValue* v = item(list, i);
    if (v->type == Q_RDR_LIST) {
      // A list in first place describes this same step, so no new one is chained.
      if (i == 1) {
        if (depth < 16) readStep(v, cur, depth + 1);
      } else {
        while (cur->next) cur = cur->next;  // a list read into a step may have chained steps
        auto* next = static_cast<QSndGroupMember*>(std::calloc(1, sizeof(QSndGroupMember)));
        // Zeroed memory would mean no plays left, so a step without PLAY_COUNT is set to -1,
        // unlimited.
        next->remaining = next->playCount = -1;
        cur->next = next;
        cur = next;
        if (depth < 16) readStep(v, cur, depth + 1);
      }
      continue;
    }
    if (v->type != Q_RDR_STRING || !v->s) continue;
    float f;
    const qRdrValue* next = item(list, i + 1);
    const char* where = cur->soundName ? cur->soundName : "a group step";
    if (std::strcmp(v->s, "DELAY_PLAY") == 0) {
      if (number(next, &f))
        cur->delayPlay = f, ++i;
      else
        i += skipWrongValue(next, v->s, where);
    } else if (std::strcmp(v->s, "PLAY_COUNT") == 0) {
      if (next && next->type == Q_RDR_INT) {
        cur->playCount = cur->remaining = clamp16(next->i), ++i;
      } else if (next && next->type == Q_RDR_FLOAT) {
        // A fractional count is rounded to the nearest whole number, halves upward: 2.5 becomes 3.
        cur->playCount = cur->remaining = clamp16(std::floor(static_cast<double>(next->f) + 0.5)), ++i;
      } else {
        i += skipWrongValue(next, v->s, where);
      }
    } else if (std::strcmp(v->s, "PLAY_SOLO") == 0) {
      cur->playSolo = 1;
    } else if (std::strcmp(v->s, "WEIGHT") == 0) {
      if (number(next, &f))
        cur->weight = f, ++i;
      else
        i += skipWrongValue(next, v->s, where);
    } else {
      // Any other word is the sound's name, and the last one wins. The pointer refers to the
      // configuration data, which must therefore outlive the group.
      cur->soundName = v->s;
    }
  }
}

QSndGroup* readGroup(const qRdrValue* def, QSndConfigFn callback) {
  // Allocated at the size of a QSndSound because groups are passed around as sounds, told apart by
  // kind 1.
  auto* g = static_cast<QSndGroup*>(std::calloc(1, sizeof(QSndSound)));
  g->kind = 1;
  std::vector<const qRdrValue*> members;
  const qRdrValue* extra = nullptr;
  const int n = qRdrItemCount(def);
  for (int i = 1; i <= n; ++i) {
    const qRdrValue* v = item(def, i);
    if (v->type == Q_RDR_LIST) {
      members.push_back(v);
      continue;
    }
    if (v->type != Q_RDR_STRING || !v->s) continue;
    float f;
    const qRdrValue* next = item(def, i + 1);
    const char* where = g->name ? g->name : "a sound group";
    if (std::strcmp(v->s, "DELAY_REPEAT") == 0) {
      if (number(next, &f))
        g->delayRepeat = f, ++i;
      else
        i += skipWrongValue(next, v->s, where);
    } else if (std::strcmp(v->s, "DELAY_TERMINATION") == 0) {
      if (number(next, &f))
        g->delayTermination = f, ++i;
      else
        i += skipWrongValue(next, v->s, where);
    } else if (std::strcmp(v->s, "DYNAMIC_WEIGHTS") == 0) {
      g->dynamicWeights = 1;
      if (number(next, &f)) {
        // The factor is kept within 0..1, and NaN becomes 0. Without a number it stays at the 0 of
        // the zeroed memory.
        g->weightFactor = !(f > 0.0f) ? 0.0f : (f > 1.0f ? 1.0f : f);
        ++i;
      } else {
        i += skipWrongValue(next, v->s, where);
      }
    } else if (std::strcmp(v->s, "PLAY_SOLO") == 0) {
      g->playSolo = 1;
    } else if (std::strcmp(v->s, "REPEAT") == 0) {
      if (number(next, &f))
        g->repeat = clamp16(std::trunc(static_cast<double>(f))), ++i;
      else
        i += skipWrongValue(next, v->s, where);
    } else if (std::strcmp(v->s, "EXTRA") == 0) {
      // EXTRA takes whatever follows it, even a list, which is then not read as a member.
      if (next) extra = next, ++i;
    } else {
      g->name = v->s;
    }
  }
  g->memberCount = static_cast<int>(members.size());
  if (g->memberCount) {
    g->members = static_cast<QSndGroupMember*>(std::calloc(members.size(), sizeof(QSndGroupMember)));
    bool light = false;
    for (int i = 0; i < g->memberCount; ++i) {
      g->members[i].remaining = g->members[i].playCount = -1;
      readStep(members[i], &g->members[i], 0);
      // One member without a usable weight makes the whole group even, discarding the weights the
      // others were given: four members get 25 each.
      if (!(g->members[i].weight > 0.0001f)) light = true;
    }
    if (light)
      for (int i = 0; i < g->memberCount; ++i) g->members[i].weight = 100.0f / static_cast<float>(g->memberCount);
  }
  // The callback runs last so that it sees the finished group. A nonzero result is also what makes
  // qSndFreeGroups call the close callback for it.
  if (extra && callback) g->userData = callback(g, extra);
  return g;
}

}  // namespace

// ---- handles -------------------------------------------------------------------------------------

bool qSndIsGroupHandle(const void* handle) {
  const char* p = static_cast<const char*>(handle);
  return gHandleBase && p >= gHandleBase && p < gHandleBase + kHandleSpace;
}

// Splits the offset back into slot and generation and gives the instance only if both still match
// and it is in the running list. Handles of recycled instances, and of those taken by
// qSndTakeRunningGroups, give null.
QSndGroupPlay* qSndGroupFromHandle(const void* handle) {
  if (!qSndIsGroupHandle(handle)) return nullptr;
  const uint64_t off = static_cast<uint64_t>(static_cast<const char*>(handle) - gHandleBase);
  const int slot = static_cast<int>(off & (kSlots - 1));
  const uint32_t gen = static_cast<uint32_t>(off >> kSlotBits);
  if (slot >= static_cast<int>(gGroups.slots.size()) || (gGeneration[slot] & 0xFFFFF) != gen) return nullptr;
  QSndGroupPlay* g = gGroups.slots[slot];
  return inRunning(g) ? g : nullptr;
}

// Silences the voices and moves the instance to state 4. It stays in the running list, and its
// handle stays valid, until qSndUpdateGroups recycles it.
int qSndGroupStopHandle(const void* handle) {
  QSndGroupPlay* g = qSndGroupFromHandle(handle);
  if (!g) return 0;
  for (QSndVoice* v : g->voices)
    if (qSndIsPlaying(v) == 1) qSndStop(v);
  g->state = 4;
  return 1;
}

int qSndGroupIsRunningHandle(const void* handle) {
  const QSndGroupPlay* g = qSndGroupFromHandle(handle);
  return g ? g->IsPlaying() : 0;
}

// Drops every voice of the sound so that no instance keeps a pointer to it. The handle test has to
// come first, because reading through a group handle would fault.
void qSndGroupsForgetSound(const QSndSound* sound) {
  for (QSndGroupPlay* g : gGroups.slots)
    std::erase_if(g->voices, [&](QSndVoice* v) { return !qSndIsGroupHandle(v) && v->sound == sound; });
}

void qSndStopAllGroups() {
  for (int i = 0; i < qListCount(gGroups.running); ++i) {
    auto* g = static_cast<QSndGroupPlay*>(qListGetAt(gGroups.running, i));
    qSndGroupStopHandle(handleOf(g));
  }
}

// ---- interface ---------------------------------------------------------------------------------

int qSndLoadGroups(const qRdrValue* groups, const qRdrValue* demoGroups, QSndConfigFn callback) {
  if (!groups || groups->type != Q_RDR_LIST) return 0;
  if (!gGroups.groups) gGroups.groups = qListCreate();
  for (int i = 1; i <= qRdrItemCount(groups); ++i) {
    const qRdrValue* def = item(groups, i);
    if (def->type != Q_RDR_LIST) continue;
    // With a demo list, only groups whose first item is a name on that list are loaded; a group
    // that starts with a key or a member list is left out.
    if (demoGroups && demoGroups->type == Q_RDR_LIST) {
      const qRdrValue* first = item(def, 1);
      bool listed = false;
      for (int k = 1; first && first->type == Q_RDR_STRING && k <= qRdrItemCount(demoGroups); ++k) {
        const qRdrValue* d = item(demoGroups, k);
        if (d->type == Q_RDR_STRING && std::strcmp(d->s, first->s) == 0) listed = true;
      }
      if (!listed) continue;
    }
    // Definitions go to the front, so of two groups with the same name qSndFindGroup returns the
    // later one.
    qListPrepend(gGroups.groups, readGroup(def, callback));
  }
  return 1;
}

QSndGroup* qSndFindGroup(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < qListCount(gGroups.groups); ++i) {
    auto* g = static_cast<QSndGroup*>(qListGetAt(gGroups.groups, i));
    if (g->name && std::strcmp(g->name, name) == 0) return g;
  }
  return nullptr;
}

QSndVoice* qSndPlayGroup(QSndGroup* group, float volume) {
  return qSndStartGroupInstance(group, 0, volume, nullptr, nullptr);
}

QSndVoice* qSndPlayGroup3D(QSndGroup* group, const qVec3* position, float volume, const qVec3* velocity) {
  return qSndStartGroupInstance(group, 1, volume, position, velocity);
}

void qSndUpdateGroups() {
  if (!gGroups.running) return;
  // Works on a copy, because a step may start another group and so change the running list during
  // the walk. Groups started this way get their first tick on the next update.
  std::vector<QSndGroupPlay*> now;
  for (int i = 0; i < qListCount(gGroups.running); ++i)
    now.push_back(static_cast<QSndGroupPlay*>(qListGetAt(gGroups.running, i)));
  for (QSndGroupPlay* g : now)
    if (inRunning(g)) tick(g);
  if (QSndGroupPlay* g = gGroups.recycle) {
    qListRemove(gGroups.running, g);
    // Raising the generation makes the old handle stale before the slot can be given to a new
    // instance.
    ++gGeneration[g->slot];
    qListPrepend(gGroups.free, g);
    gGroups.recycle = nullptr;
  }
}

// Besides stopping the instances, this restores each step's play count and drops its cached sound,
// so the next play looks it up again by name. Weights changed by dynamic weighting stay as they
// are.
int qSndStopGroups() {
  if (!gSnd.open) return 0;
  qSndFlushQueue(0);
  qSndStopAllGroups();
  for (int i = 0; i < qListCount(gGroups.groups); ++i) {
    auto* g = static_cast<QSndGroup*>(qListGetAt(gGroups.groups, i));
    for (int m = 0; m < g->memberCount; ++m)
      for (QSndGroupMember* s = &g->members[m]; s; s = s->next) {
        s->sound = nullptr;
        s->remaining = s->playCount;
      }
  }
  return 1;
}

// Hands the running list to the caller. Until it is restored, its instances are not ticked and
// their handles find nothing. They still belong to slots, so the list must not be used after
// qSndFreeGroups.
qList* qSndTakeRunningGroups() {
  qList* list = gGroups.running;
  gGroups.running = nullptr;
  return list;
}

int qSndRestoreRunningGroups(qList* list) {
  if (!list) return 1;
  if (gGroups.running && qListCount(gGroups.running) > 0) {
    // Going from the back keeps the order: restoring A, B into a list holding C gives A, B, C.
    for (int i = qListCount(list) - 1; i >= 0; --i) qListPrepend(gGroups.running, qListGetAt(list, i));
    qListDestroy(list);
  } else {
    qListDestroy(gGroups.running);
    gGroups.running = list;
  }
  return 1;
}

void qSndFreeGroups(QSndCloseFn callback) {
  for (QSndGroupPlay* g : gGroups.slots) {
    // Slot numbers start again from 0 after this, so only the raised generation keeps old handles
    // from matching new instances.
    ++gGeneration[g->slot];
    delete g;
  }
  gGroups.slots.clear();
  gGroups.running = qListDestroy(gGroups.running);
  gGroups.free = qListDestroy(gGroups.free);
  gGroups.recycle = nullptr;
  while (auto* g = static_cast<QSndGroup*>(qListPopFront(gGroups.groups))) {
    // Called before anything of the group is freed, so the callback can still read its members and
    // user data.
    if (g->userData && callback) callback(g);
    for (int m = 0; m < g->memberCount; ++m) freeMemberSteps(&g->members[m]);
    std::free(g->members);
    std::free(g);
  }
  gGroups.groups = qListDestroy(gGroups.groups);
}
