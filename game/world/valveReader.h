// The valves file of a mission ("valves.qrd"): per valve name its initial value, whether it
// combines other valves, and the actions that run when it changes. LoadValves reads the file
// and builds every definition onto the valves, in file order; the actions and combination
// sources built here belong to their valves and go with them at mission unload.
//
// valveReader.*: the valves file "valves.qrd" (CValveDefList, CValveDef, LoadValves, BuildValve),
// the actions (CValveSoundAction, CValveAnimAction, CValvePilotSwitchAction, CValveMissionAction,
// CValveDestroyAction, CValveShutdownAction, CValveSetTeamAction, CValveAttackStrategyAction,
// CValveTeleportAction, CValveMessageAction, CValveUpdateAction, CValveDelayUpdateAction with its CValveDelayTimer) and
// the combinations (CValveCombination and its four kinds). nodeHooks.*: NodeHookRegistry (a
// world-event listener), NodeHooksInstall, NodeHookBindEntity, NodeHookForgetEntity (called by
// ForgetEntityEverywhere), NodeHookDispatch.
//
// - Each action remembers whether its key was given and whether its arguments were complete and of
//   the right kind; a bad one is left out with its build message. sound_once and animation_once are
//   the sound and animation actions with a once flag.
//
// - Beyond the actions on the world, "message ( NAME trigger )" shows the message library's text
//   of NAME in the HUD message window when the valve reaches the trigger: the radio calls and
//   warnings of a mission's script. Its actions run after every other one of the definition.
//
// - A delay written as an integer is that many seconds; negative or non-finite delays are refused.
//   A combination that names itself (directly or through another) reads 0 for itself while
//   computing; its re-notification stops at the valves' 64-level guard (so does any update chain
//   more than 64 valves long).
//
// - CValveDefList is a reader record list (CQRdrRecordList, "valves"); mission load calls
//   LoadValves and NodeHooksInstall itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "entity/aivReader.h"
#include "world/valves.h"

struct qRdrValue;
struct QSndSound;
struct QEffAnimation;
class CAiPilot;

// One parsed definition. Every action remembers whether its key was given at all (given) and
// whether its arguments were complete and of the right kind (ok); a given action that is not
// ok is left out with its report.
struct CValveDef {
  struct Named {  // an action on a named thing at a trigger value
    bool given = false, ok = false;
    std::string name;
    int32_t trigger = 0;
  };
  struct Switch : Named {  // a pilot switch or shutdown: on or off
    bool on = false;
  };
  struct Numbered : Named {  // setteam, attack_strategy
    int32_t number = 0;
  };
  struct Mission {
    bool given = false, ok = false;
    int32_t trigger = 0;
  };
  struct Teleport : Named {
    float position[3] = {0, 0, 0};
    float yaw = 0;
  };
  enum Tag : uint8_t { ANY_NONZERO = 1, ANY_ZERO = 2, ALL_NONZERO = 4, ALL_ZERO = 8 };
  enum SwitchKind { SCAN_AIM, SCAN_HIT, SCAN_TIME, CANLEAVE, SWITCH_COUNT };

  bool hasValue = false;
  int32_t value = 0;
  Named sound;
  bool soundOnce = false;
  Named animation;
  bool animationOnce = false;
  Switch pilotSwitch[SWITCH_COUNT];
  Switch shutdown;
  Mission missionReset, missionAbort, missionComplete;
  Named destroy;
  Named update;  // name only
  Named delayUpdate;
  float delay = 0;  // seconds
  Numbered setTeam, attackStrategy;
  Teleport teleport;
  Named message;  // a message name of the message library
  std::vector<std::string> namelist;
  uint8_t tags = 0;

  // Fills the definition from a record's value (every field reset first).
  void Parse(const qRdrValue* definition);
};

// The records of the valves file ("valves.qrd"), a reader record list: names and
// definitions in file order, read by the first Acquire and freed by the last Release. Holds
// the working definition that every record is parsed into.
class CValveDefList : public CQRdrRecordList {
 public:
  CValveDefList() : CQRdrRecordList("valves", 128, 0, 1) {}
  // Reports record names that are not names and a name without a definition at the end.
  void OnLoaded() override;
  int32_t Free() override;
  const char* GetRecordName(int i) const;
  const qRdrValue* GetRecordValue(int i) const;
  // The working definition filled from a record's value; null for none.
  CValveDef* GetDefinition(const qRdrValue* value);

 private:
  CValveDef def_;
};

// Reads the valves file of the mission and builds every definition in file order.
void LoadValves();
// Applies one definition to the valve of that name; the valve, or null (reported) when the
// valve cannot be made or the definition's combination conflicts.
CValve* BuildValve(const char* name, const CValveDef& def);

// ---- actions --------------------------------------------------------------------------------

// A listener that acts when its valve's value equals its trigger.
class CValveTriggeredAction : public CValveListener {
 public:
  explicit CValveTriggeredAction(int32_t trigger) : trigger_(trigger) {}
  void OnValveChanged(CValve* valve) override {
    if (valve && valve->GetValue() == trigger_) Act();
  }
  virtual void Act() = 0;

 private:
  int32_t trigger_;
};

// Plays its sound (found by name when built; none: nothing) with no position at volume 1;
// once: only the first time.
class CValveSoundAction : public CValveTriggeredAction {
 public:
  CValveSoundAction(const char* name, int32_t trigger, bool once);
  void Act() override;

 private:
  QSndSound* sound_;
  bool once_;
};

// Starts its animation (found by name when built); once: only the first time.
class CValveAnimAction : public CValveTriggeredAction {
 public:
  CValveAnimAction(const char* name, int32_t trigger, bool once);
  void Act() override;

 private:
  QEffAnimation* animation_;
  bool once_;
};

// Switches one parameter of an AI pilot on or off: scan on aim, on hit, on time, or enabled
// (which also drops a pending re-enable).
class CValvePilotSwitchAction : public CValveTriggeredAction {
 public:
  CValvePilotSwitchAction(CAiPilot* pilot, int kind, bool on, int32_t trigger)
      : CValveTriggeredAction(trigger), pilot_(pilot), kind_(kind), on_(on) {}
  // The AI pilot of the named vehicle now; null when it is no vehicle or has no pilot.
  static CAiPilot* Resolve(const char* vehicleName);
  void Act() override;

 private:
  CAiPilot* pilot_;
  int kind_;
  bool on_;
};

// Fails the mission (abort) or asks for its completion.
class CValveMissionAction : public CValveTriggeredAction {
 public:
  CValveMissionAction(bool abort, int32_t trigger) : CValveTriggeredAction(trigger), abort_(abort) {}
  void Act() override;

 private:
  bool abort_;
};

// The actions on a named entity look it up when they run; none by then: nothing happens.
class CValveDestroyAction : public CValveTriggeredAction {
 public:
  CValveDestroyAction(const char* name, int32_t trigger) : CValveTriggeredAction(trigger), name_(name) {}
  void Act() override;

 private:
  std::string name_;
};

class CValveShutdownAction : public CValveTriggeredAction {
 public:
  CValveShutdownAction(const char* name, bool on, int32_t trigger)
      : CValveTriggeredAction(trigger), name_(name), on_(on) {}
  void Act() override;

 private:
  std::string name_;
  bool on_;
};

class CValveSetTeamAction : public CValveTriggeredAction {
 public:
  CValveSetTeamAction(const char* name, uint32_t team, int32_t trigger)
      : CValveTriggeredAction(trigger), name_(name), team_(team) {}
  void Act() override;

 private:
  std::string name_;
  uint32_t team_;
};

// The team mask of a packed team value: one team number per five bits.
uint32_t ValveTeamMask(uint32_t team);

class CValveAttackStrategyAction : public CValveTriggeredAction {
 public:
  CValveAttackStrategyAction(const char* name, int32_t strategy, int32_t trigger)
      : CValveTriggeredAction(trigger), name_(name), strategy_(strategy) {}
  void Act() override;

 private:
  std::string name_;
  int32_t strategy_;
};

// Places the named vehicle and restarts its AI pilot on the net of its top layer.
class CValveTeleportAction : public CValveTriggeredAction {
 public:
  CValveTeleportAction(const char* name, const float position[3], float yaw, int32_t trigger);
  void Act() override;

 private:
  std::string name_;
  float position_[3];
  float yaw_;
};

// Shows a line of the message library (a radio call, a warning) in the HUD message window,
// the window held open for a few seconds; a name the library lacks shows as written.
class CValveMessageAction : public CValveTriggeredAction {
 public:
  CValveMessageAction(const char* name, int32_t trigger) : CValveTriggeredAction(trigger), name_(name) {}
  void Act() override;
  // How long the window stays open for the line.
  static constexpr float kSeconds = 6.0f;

 private:
  std::string name_;
};

// On every change: the target's listeners are told again.
class CValveUpdateAction : public CValveListener {
 public:
  explicit CValveUpdateAction(CValve* target) : target_(target) {}
  void OnValveChanged(CValve* valve) override;

 private:
  CValve* target_;
};

// On every change: a timer that copies the value to the target after the delay.
class CValveDelayUpdateAction : public CValveListener {
 public:
  CValveDelayUpdateAction(CValve* target, float delay) : target_(target), delay_(delay) {}
  void OnValveChanged(CValve* valve) override;

 private:
  CValve* target_;
  float delay_;
};

// Waits in the pending-timer slot; once the mission clock is past its due time it sets the
// target and destroys itself.
class CValveDelayTimer : public CValveListener {
 public:
  CValveDelayTimer(CValve* target, float due, int32_t value) : target_(target), due_(due), value_(value) {}
  bool Poll(float now) override;

 private:
  CValve* target_;
  float due_;
  int32_t value_;
};

// ---- combinations ---------------------------------------------------------------------------

// A valve whose value is computed from other valves, scanned in order; each source re-notifies
// the combined valve on every change.
class CValveCombination : public CValveSource {
 public:
  explicit CValveCombination(uint8_t tag) : tag_(tag) {}
  // The sources by name, each given an update action towards the combined valve.
  void Build(CValve* combined, const std::vector<std::string>& names);
  int32_t Get() override;
  bool IsPlain() override { return false; }
  std::vector<CValve*> sources;

 private:
  int32_t Compute();
  uint8_t tag_;
  bool busy_ = false;
};

class CValveAnyNonzero : public CValveCombination {
 public:
  CValveAnyNonzero() : CValveCombination(CValveDef::ANY_NONZERO) {}
};
class CValveAnyZero : public CValveCombination {
 public:
  CValveAnyZero() : CValveCombination(CValveDef::ANY_ZERO) {}
};
class CValveAllNonzero : public CValveCombination {
 public:
  CValveAllNonzero() : CValveCombination(CValveDef::ALL_NONZERO) {}
};
class CValveAllZero : public CValveCombination {
 public:
  CValveAllZero() : CValveCombination(CValveDef::ALL_ZERO) {}
};
