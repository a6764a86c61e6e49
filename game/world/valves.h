// Valves: the named integer signals of mission scripting. A valve is made the first time any
// loader names it and shared by all; setting it to a new value tells its listeners, in the
// order they were attached, each reading the value when it runs. Delayed updates wait in the
// pending-timer slot until the mission update polls them. Main thread once loaded; no locks.
//
// - Valve notifications nested more than 64 deep (listeners setting valves in a cycle) stop with
//   one report naming the valve, and so do more than 4096 in one cascade; the delayed updates one
//   ValvePollTimers fires count as one cascade between them; the world-event list is a
//   constant-initialised pointer made on the first registration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CValve;
class CValveListenerSet;

// A valve's value: stored, or computed from other valves.
class CValveSource {
 public:
  virtual ~CValveSource() = default;
  virtual int32_t Get() { return 0; }
  virtual void Set(int32_t /*value*/) {}
  virtual bool IsPlain() { return false; }
};

class CValveValue : public CValveSource {
 public:
  int32_t Get() override { return value; }
  void Set(int32_t v) override { value = v; }
  bool IsPlain() override { return true; }
  int32_t value = 0;
};

class CValveListener {
 public:
  virtual ~CValveListener() = default;
  // Pending timers only: true when finished, and a finished timer has destroyed itself.
  virtual bool Poll(float /*now*/) { return true; }
  virtual void OnValveChanged(CValve* /*valve*/) {}
  virtual CValveListenerSet* AsListenerSet() { return nullptr; }
};

// An ordered list of owned listeners.
class CValveListenerSet : public CValveListener {
 public:
  ~CValveListenerSet() override;
  // Every member polled in order (also those appended meanwhile); finished ones leave the
  // list. Empty: the set destroys itself and answers finished.
  bool Poll(float now) override;
  // Every member told in list order.
  void OnValveChanged(CValve* valve) override;
  CValveListenerSet* AsListenerSet() override { return this; }
  void Append(CValveListener* listener) { members.push_back(listener); }

  std::vector<CValveListener*> members;
};

// Attaches a listener to a slot: the slot holds one listener alone, or a set of them.
bool ValveSlotAttach(CValveListener*& slot, CValveListener* listener);

class CValve {
 public:
  explicit CValve(std::string name);
  ~CValve();
  CValve(const CValve&) = delete;
  CValve& operator=(const CValve&) = delete;

  int32_t GetValue() { return source_->Get(); }
  // Sets and, when the value changes, notifies; the previous value.
  int32_t SetValue(int32_t value);
  // Tells the listeners, changed or not. Notifications nested more than 64 deep (listeners
  // that set each other's valves in a cycle) stop there, with one report naming the valve.
  void Notify();
  // The valve owns the listener from then on; false (the listener stays the caller's) when
  // no listener set could be made.
  bool AddListener(CValveListener* listener) { return ValveSlotAttach(listener_, listener); }
  // The valve owns the source; the old one is destroyed.
  void SetSource(CValveSource* source);
  CValveSource* GetSource() { return source_; }
  const char* GetName() const { return name_.c_str(); }

 private:
  std::string name_;
  CValveSource* source_ = nullptr;
  CValveListener* listener_ = nullptr;
};

// The valve of exactly that name (byte for byte), made when there is none; null for null.
CValve* ValveFindOrCreate(const char* name);
CValve* ValveFind(const char* name);
int ValveCount();
// The valve at a registry position (creation order); null outside.
CValve* ValveAt(int index);
// A delayed update waits here until it fires; false (the caller keeps it) when the limit on
// waiting timers is reached.
bool ValveAddTimer(CValveListener* listener);
// Whether a timer added now would be taken; the limit is reported once, as on adding. Lets a
// listener that would make one skip making it during a runaway of delayed updates.
bool ValveTimerRoom();
// Polls the pending timers with the mission clock; those attached meanwhile wait for later
// polls.
void ValvePollTimers();
// Mission unload: pending timers dropped without firing, every valve destroyed.
void ValveClearAll();

struct ValveValuePair {
  CValve* valve;
  int32_t value;
};

// A gate over valves: open when some valve holds its paired value.
class CValveUnion {
 public:
  explicit CValveUnion(int capacity = 0) { pairs.reserve(capacity > 0 ? capacity : 0); }
  void Add(CValve* valve, int32_t value) { pairs.push_back({valve, value}); }
  void Clear() { std::vector<ValveValuePair>().swap(pairs); }
  bool AnyMatch() const;
  bool Equals(const CValveUnion& other) const;
  std::vector<ValveValuePair> pairs;  // the valves are not owned
};
