// Valves, their registry, listener slots and sets, the pending timers and valve unions.
#include "world/valves.h"

#include <cstring>
#include <new>

#include "common/eventLog.h"
#include "common/worldState.h"
#include "qError.h"
#include "world/valveTimers.h"

CValveListener* gValveTimers = nullptr;

namespace {

constexpr int kMaxNesting = 64;
// Notifications in one cascade, however it branches: listeners that each notify again fan out,
// and 64 levels of two would never end.
constexpr int kMaxCascade = 4096;
// Delayed updates waiting at once: ones that schedule one another can double every period.
constexpr size_t kMaxTimers = 4096;

struct ValveRegistry {
  std::vector<CValve*> valves;
  int nesting = 0;
  int cascade = 0;              // notifications since the outermost one began
  bool reported = false;        // the runaway cascade under way was reported
  size_t polling = 0;           // timers being polled, out of the slot meanwhile
  bool inPoll = false;          // the timers fired by one poll make one cascade between them
  bool timersReported = false;  // the limit on waiting timers was reported
  ~ValveRegistry() { ValveClearAll(); }
};
ValveRegistry& registry() {
  static ValveRegistry r;
  return r;
}

}  // namespace

// ---- listener sets and slots ------------------------------------------------------------------

CValveListenerSet::~CValveListenerSet() {
  for (CValveListener* l : members) delete l;
}

bool CValveListenerSet::Poll(float now) {
  size_t kept = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    CValveListener* l = members[i];
    if (!l->Poll(now)) members[kept++] = members[i];
  }
  members.resize(kept);
  if (!members.empty()) return false;
  delete this;
  return true;
}

void CValveListenerSet::OnValveChanged(CValve* valve) {
  // By index: a listener may append to the set it stands in.
  for (size_t i = 0; i < members.size(); ++i) members[i]->OnValveChanged(valve);
}

bool ValveSlotAttach(CValveListener*& slot, CValveListener* listener) {
  if (!slot) {
    slot = listener;
  } else if (CValveListenerSet* set = slot->AsListenerSet()) {
    set->Append(listener);
  } else {
    auto* pair = new (std::nothrow) CValveListenerSet();
    if (!pair) return false;
    pair->Append(slot);
    pair->Append(listener);
    slot = pair;
  }
  return true;
}

// ---- valves -----------------------------------------------------------------------------------

CValve::CValve(std::string name) : name_(std::move(name)), source_(new CValveValue()) {}

CValve::~CValve() {
  delete listener_;
  delete source_;
}

void CValve::SetSource(CValveSource* source) {
  if (source == source_) return;
  delete source_;
  source_ = source;
}

int32_t CValve::SetValue(int32_t value) {
  const int32_t old = source_->Get();
  if (value != source_->Get()) {
    source_->Set(value);
    // What the mission's script did, for a scripted run to follow.
    if (EventLogOn()) EventLog("valve", {{"name", name_}, {"value", source_->Get()}, {"was", old}});
    Notify();
  }
  return old;
}

void CValve::Notify() {
  if (!listener_) return;
  ValveRegistry& r = registry();
  if (r.nesting == 0 && !r.inPoll) r.cascade = 0;
  if (r.nesting >= kMaxNesting || r.cascade >= kMaxCascade) {
    if (!r.reported) {
      if (r.nesting >= kMaxNesting)
        Q_REPORT(QERR_WARNING,
                 "Valve \"%s\": notifications nested %d deep (listeners setting valves in a cycle); stopped",
                 name_.c_str(), kMaxNesting);
      else
        Q_REPORT(QERR_WARNING,
                 "Valve \"%s\": %d notifications in one cascade (listeners setting valves in a cycle); stopped",
                 name_.c_str(), kMaxCascade);
    }
    r.reported = true;
    return;
  }
  ++r.cascade;
  ++r.nesting;
  listener_->OnValveChanged(this);
  if (--r.nesting == 0 && !r.inPoll) r.reported = false;
}

// ---- the registry -----------------------------------------------------------------------------

CValve* ValveFind(const char* name) {
  if (!name) return nullptr;
  for (CValve* v : registry().valves)
    if (std::strcmp(v->GetName(), name) == 0) return v;
  return nullptr;
}

CValve* ValveFindOrCreate(const char* name) {
  if (!name) return nullptr;
  if (CValve* v = ValveFind(name)) return v;
  auto* v = new (std::nothrow) CValve(name);
  if (v) registry().valves.push_back(v);
  return v;
}

int ValveCount() { return static_cast<int>(registry().valves.size()); }
CValve* ValveAt(int index) {
  auto& all = registry().valves;
  return index >= 0 && index < static_cast<int>(all.size()) ? all[index] : nullptr;
}

namespace {

size_t timerCount(CValveListener* slot) {
  if (!slot) return 0;
  if (CValveListenerSet* set = slot->AsListenerSet()) return set->members.size();
  return 1;
}

}  // namespace

bool ValveTimerRoom() {
  ValveRegistry& r = registry();
  if (timerCount(gValveTimers) + r.polling < kMaxTimers) return true;
  if (!r.timersReported)
    Q_REPORT(QERR_WARNING,
             "Valves: %d delayed updates are waiting (delayed updates scheduling each other); "
             "further ones are dropped",
             static_cast<int>(kMaxTimers));
  r.timersReported = true;
  return false;
}

bool ValveAddTimer(CValveListener* listener) {
  if (!ValveTimerRoom()) return false;
  return ValveSlotAttach(gValveTimers, listener);
}

void ValvePollTimers() {
  ValveRegistry& r = registry();
  CValveListener* held = gValveTimers;
  if (!held) return;
  gValveTimers = nullptr;  // timers attached while polling gather here
  r.polling = timerCount(held);
  // Every timer due starts a cascade of its own otherwise: 4096 waiting delayed updates that
  // set valves in a cycle would make 4096 times the cascade limit in notifications at once.
  const bool outer = !r.inPoll;
  if (outer) r.cascade = 0;
  r.inPoll = true;
  const bool finished = held->Poll(MissionElapsedTime());
  r.inPoll = !outer;
  if (outer) r.reported = false;
  r.polling = 0;
  if (!gValveTimers && finished) r.timersReported = false;
  if (finished) return;
  CValveListener* added = gValveTimers;
  gValveTimers = held;
  if (!added) return;
  // The ones attached meanwhile go after the ones that were waiting, in their order.
  if (CValveListenerSet* set = added->AsListenerSet()) {
    for (CValveListener* l : set->members) ValveSlotAttach(gValveTimers, l);
    set->members.clear();
    delete set;
  } else {
    ValveSlotAttach(gValveTimers, added);
  }
}

void ValveClearAll() {
  ValveRegistry& r = registry();
  delete gValveTimers;
  gValveTimers = nullptr;
  r.timersReported = false;
  for (CValve* v : r.valves) delete v;
  r.valves.clear();
}

// ---- unions -----------------------------------------------------------------------------------

bool CValveUnion::AnyMatch() const {
  for (const ValveValuePair& p : pairs)
    if (p.valve && p.valve->GetValue() == p.value) return true;
  return false;
}

bool CValveUnion::Equals(const CValveUnion& other) const {
  if (pairs.size() != other.pairs.size()) return false;
  for (size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].valve != other.pairs[i].valve || pairs[i].value != other.pairs[i].value) return false;
  return true;
}
