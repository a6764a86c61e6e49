// The valves file: its reader, the definition builder, the actions and the combinations.
#include "world/valveReader.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "common/hudCalls.h"
#include "common/worldState.h"
#include "entity/aiCalls.h"
#include "mech/mech.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qError.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/vehicles.h"

namespace {

// Turns a mission's valves file into live valves. LoadValves walks the records in file order; each
// is parsed into one reused CValveDef, and BuildValve applies that to the named valve: combination
// first, then starting value, then one listener per action key. Parsing never reports a bad
// action, it only marks it given but not ok, and building turns that mark into a warning. From
// then on everything is driven by valve changes: triggered actions compare the new value with
// their trigger, update actions pass the change on to other valves, and combinations recompute
// from their sources when read.
#define VALVE_REPORT(...) qErrReport(QERR_WARNING, "QRdrValve", 0, __VA_ARGS__)

// Depth-first: true when a string item equal to key appears anywhere in v (even last).
bool hasKey(const qRdrValue* v, const char* key, int depth = 0) {
  // The depth limit bounds the recursion, so an overly nested list reads as not containing the
  // key. Items count from 1 here and throughout the reader's lists.
  if (!v || v->type != Q_RDR_LIST || depth > Q_RDR_MAX_DEPTH) return false;
  const int n = qRdrItemCount(v);
  for (int i = 1; i <= n; ++i) {
    const qRdrValue& item = v->list[i];
    if (item.type == Q_RDR_STRING && item.s && std::strcmp(item.s, key) == 0) return true;
    if (item.type == Q_RDR_LIST && hasKey(&item, key, depth + 1)) return true;
  }
  return false;
}

// The arguments of a key: item i of its parenthesised list (1-based), or null.
// A value written without parentheses stands for a list of itself alone.
const qRdrValue* arg(const qRdrValue* args, int i) {
  // Lets "value 3" and "value ( 3 )" read the same: a bare item answers for index 1 and every
  // higher index is null.
  if (args && args->type != Q_RDR_LIST) return i == 1 ? args : nullptr;
  if (!args || i > qRdrItemCount(args)) return nullptr;
  return &args->list[i];
}
bool intArg(const qRdrValue* args, int i, int32_t* out) {
  const qRdrValue* a = arg(args, i);
  // On failure *out keeps what it held, so the defaults of a CValveDef survive a missing or
  // wrongly typed argument.
  if (!a || a->type != Q_RDR_INT) return false;
  *out = a->i;
  return true;
}
bool stringArg(const qRdrValue* args, int i, std::string* out) {
  const qRdrValue* a = arg(args, i);
  if (!a || a->type != Q_RDR_STRING || !a->s) return false;
  *out = a->s;
  return true;
}
// A finite number: a real, or an integer taken as that many units.
bool numberOf(const qRdrValue* a, float* out) {
  if (!a) return false;
  // The comma expression stores the number first and then returns true; a refused item leaves *out
  // untouched.
  if (a->type == Q_RDR_INT) return *out = static_cast<float>(a->i), true;
  if (a->type == Q_RDR_FLOAT && std::isfinite(a->f)) return *out = a->f, true;
  return false;
}

// Reads "key ( name trigger )".
void readNamed(const qRdrValue* d, const char* key, CValveDef::Named* out) {
  const qRdrValue* args = qRdrFind(d, key);
  // A key that is absent leaves *out alone, while a key present without arguments goes on and ends
  // up given but not ok, so that BuildValve reports it instead of dropping it silently.
  if (!args && !hasKey(d, key)) return;
  *out = CValveDef::Named{};
  out->given = true;
  // The name is read before the trigger, so a definition such as "sound ( horn )" is not ok but
  // still has its name for the warning.
  out->ok = stringArg(args, 1, &out->name) && intArg(args, 2, &out->trigger);
  if (!out->ok && args) stringArg(args, 1, &out->name);
}
// Reads "key ( name n trigger )"; n lands in *number.
bool readNamedNumber(const qRdrValue* d, const char* key, CValveDef::Named* out, int32_t* number) {
  const qRdrValue* args = qRdrFind(d, key);
  if (!args && !hasKey(d, key)) return false;
  // Unlike readNamed this does not reset *out first; it relies on Parse having just cleared the
  // whole definition.
  out->given = true;
  stringArg(args, 1, &out->name);
  out->ok = !out->name.empty() || (arg(args, 1) && arg(args, 1)->type == Q_RDR_STRING);
  // The number may be stored even when the trigger turns out to be missing, so callers must look
  // at ok before using it.
  out->ok = out->ok && intArg(args, 2, number) && intArg(args, 3, &out->trigger);
  return true;
}
void readMission(const qRdrValue* d, const char* key, CValveDef::Mission* out) {
  const qRdrValue* args = qRdrFind(d, key);
  if (!args && !hasKey(d, key)) return;
  out->given = true;
  out->ok = intArg(args, 1, &out->trigger);
}

const char* orEmpty(const std::string& s) { return s.c_str(); }

}  // namespace

// ---- parsing ----------------------------------------------------------------------------------

void CValveDef::Parse(const qRdrValue* d) {
  *this = CValveDef{};
  // Only an integer sets hasValue; without it BuildValve leaves the valve's current value as it
  // is.
  if (const qRdrValue* args = qRdrFind(d, "value")) hasValue = intArg(args, 1, &value);
  readNamed(d, "sound", &sound);
  // Both spellings share one slot. When a definition has both, readNamed resets the slot and
  // sound_once replaces the plain sound, trigger included. The animation keys below work the same
  // way.
  if (hasKey(d, "sound_once")) {
    readNamed(d, "sound_once", &sound);
    soundOnce = true;
  }
  readNamed(d, "animation", &animation);
  if (hasKey(d, "animation_once")) {
    readNamed(d, "animation_once", &animation);
    animationOnce = true;
  }
  // The order must match SwitchKind, because the index k selects the slot here and later becomes
  // the kind of the action and the index of its message in BuildValve.
  static const char* const kSwitchKeys[SWITCH_COUNT] = {"scan_aim", "scan_hit", "scan_time", "canleave"};
  for (int k = 0; k < SWITCH_COUNT; ++k) {
    int32_t flag = 0;
    if (readNamedNumber(d, kSwitchKeys[k], &pilotSwitch[k], &flag)) pilotSwitch[k].on = flag != 0;
  }
  {
    int32_t flag = 0;
    if (readNamedNumber(d, "shutdown", &shutdown, &flag)) shutdown.on = flag != 0;
  }
  readMission(d, "missionreset", &missionReset);
  readMission(d, "missionabort", &missionAbort);
  readMission(d, "missioncomplete", &missionComplete);
  readNamed(d, "destroy", &destroy);
  readNamedNumber(d, "setteam", &setTeam, &setTeam.number);
  readNamedNumber(d, "attack_strategy", &attackStrategy, &attackStrategy.number);
  // The name is the only argument; an update has no trigger because it passes on every change.
  if (const qRdrValue* args = qRdrFind(d, "update"); args || hasKey(d, "update")) {
    update.given = true;
    update.ok = stringArg(args, 1, &update.name);
  }
  if (const qRdrValue* args = qRdrFind(d, "delayupdate"); args || hasKey(d, "delayupdate")) {
    delayUpdate.given = true;
    stringArg(args, 1, &delayUpdate.name);
    // An integer delay is that many seconds; a delay must be finite and not negative.
    delayUpdate.ok = !delayUpdate.name.empty() && numberOf(arg(args, 2), &delay) && delay >= 0.0f;
    // numberOf may already have stored a refused value, for example -2, so the delay is put back
    // to 0.
    if (!delayUpdate.ok) delay = 0;
  }
  // Each tag is its own bit, so BuildValve can detect conflicts by counting bits: all_zero with
  // any_zero gives 8 | 2 = 10, two bits, and is refused.
  if (hasKey(d, "all_nonzero")) tags |= ALL_NONZERO;
  if (hasKey(d, "all_zero")) tags |= ALL_ZERO;
  if (hasKey(d, "any_nonzero")) tags |= ANY_NONZERO;
  if (hasKey(d, "any_zero")) tags |= ANY_ZERO;
  // Items that are not strings are skipped without a report. If nothing is left, a tagged
  // definition is treated as having an empty namelist.
  if (const qRdrValue* args = qRdrFind(d, "namelist")) {
    const int n = qRdrItemCount(args);
    for (int i = 1; i <= n; ++i)
      if (args->list[i].type == Q_RDR_STRING && args->list[i].s) namelist.emplace_back(args->list[i].s);
  }
  // The form is "teleport ( name ( x y z ) yaw trigger )". The position must be a nested list of
  // at least three numbers, and the loop stops at the first item that is not a finite number.
  if (const qRdrValue* args = qRdrFind(d, "teleport"); args || hasKey(d, "teleport")) {
    teleport.given = true;
    const bool named = stringArg(args, 1, &teleport.name);
    const qRdrValue* p = arg(args, 2);
    bool place = p && p->type == Q_RDR_LIST && qRdrItemCount(p) >= 3;
    for (int i = 0; place && i < 3; ++i) place = numberOf(&p->list[i + 1], &teleport.position[i]);
    const bool yaw = numberOf(arg(args, 3), &teleport.yaw);
    teleport.ok = named && place && yaw && intArg(args, 4, &teleport.trigger);
  }
  readNamed(d, "message", &message);
}

// ---- the record list -------------------------------------------------------------------------

void CValveDefList::OnLoaded() {
  // Names sit at the odd items and definitions at the even ones. With n = 5 the loop checks the
  // names at 1 and 3, and the odd count reports item 5, which has no definition after it.
  const qRdrValue* top = TopList();
  const int n = top ? qRdrItemCount(top) : 0;
  for (int i = 1; i + 1 <= n; i += 2)
    if (top->list[i].type != Q_RDR_STRING || !top->list[i].s)
      VALVE_REPORT("Expected a valve name at item %d of \"valves.qrd\"", i);
  if (n % 2) VALVE_REPORT("A valve name without a definition ends \"valves.qrd\"");
}

int32_t CValveDefList::Free() {
  // Empties the working definition too, so its strings and namelist do not outlast the records
  // they came from.
  def_ = CValveDef{};
  return CQRdrRecordList::Free();
}

const char* CValveDefList::GetRecordName(int i) const {
  // Stays null when Record supplies no name; LoadValves skips such a record.
  const char* name = nullptr;
  Record(i, &name);
  return name;
}
const qRdrValue* CValveDefList::GetRecordValue(int i) const { return Record(i, nullptr); }

CValveDef* CValveDefList::GetDefinition(const qRdrValue* value) {
  if (!value) return nullptr;
  if (value->type != Q_RDR_LIST) {
    VALVE_REPORT("A valve definition must be a list");
    return nullptr;
  }
  // The returned pointer is to the single working definition, so it holds only until the next
  // call. LoadValves finishes building each record before it asks for another.
  def_.Parse(value);
  return &def_;
}

void LoadValves() {
  // The records are needed only between Acquire and Release: the actions built here copy the names
  // they keep into their own strings or resolve them to pointers at once.
  static CValveDefList list;
  list.Acquire();
  for (int i = 0; i < list.RecordCount(); ++i) {
    const char* name = list.GetRecordName(i);
    CValveDef* def = list.GetDefinition(list.GetRecordValue(i));
    // A valve that could not be made is told once more here, after the cause BuildValve gave.
    if (name && def && !BuildValve(name, *def)) VALVE_REPORT("Failed to create valve \"%s\"", name);
  }
  list.Release();
}

// ---- building ---------------------------------------------------------------------------------

namespace {

CValveCombination* newCombination(uint8_t tag) {
  // Expects exactly one tag bit, which BuildValve has checked; the default case stands for
  // ALL_ZERO.
  switch (tag) {
    case CValveDef::ANY_NONZERO: return new CValveAnyNonzero;
    case CValveDef::ANY_ZERO: return new CValveAnyZero;
    case CValveDef::ALL_NONZERO: return new CValveAllNonzero;
    default: return new CValveAllZero;
  }
}

// Attaches the action (when there is one) to the valve; otherwise the report.
template <typename... A>
void attach(CValve* v, CValveListener* action, const char* format, A... args) {
  // Once AddListener accepts the action it belongs to the valve. A refused action is deleted here,
  // and a null one, which callers pass for a bad definition, goes straight to the report.
  if (action && v->AddListener(action)) return;
  delete action;
  VALVE_REPORT(format, args...);
}

}  // namespace

CValve* BuildValve(const char* name, const CValveDef& def) {
  // Valves are found or made by name, so a definition may refer to a valve whose own definition
  // comes later in the file; that later definition then finds the same valve.
  CValve* v = ValveFindOrCreate(name);
  if (!v) {
    VALVE_REPORT("Failed to create valve \"%s\"", name ? name : "");
    return nullptr;
  }
  // Three cases are told apart: no tag is an ordinary valve, one tag a combination, several a
  // conflict. Only conflicts return null, before any action is attached. A tag without names, or
  // names without a tag, is reported and the valve stays uncombined while its value and actions
  // still apply.
  const int tagCount = std::popcount(static_cast<unsigned>(def.tags));
  if (tagCount == 0 && !def.namelist.empty()) {
    VALVE_REPORT("Expected no namelist for valve \"%s\"", name);
  } else if (tagCount > 1) {
    VALVE_REPORT("Conflicting tags for valve \"%s\"", name);
    VALVE_REPORT("Failed to create valve \"%s\"", name);
    return nullptr;
  } else if (tagCount == 1 && def.namelist.empty()) {
    VALVE_REPORT("Expected non empty namelist for valve \"%s\"", name);
  } else if (tagCount == 1) {
    // Only a plain source may be replaced, so a valve that is already a combination keeps its
    // first one and a second combining definition is refused.
    if (!v->GetSource() || !v->GetSource()->IsPlain()) {
      VALVE_REPORT("Conflicting definition for valve \"%s\"", name);
      VALVE_REPORT("Failed to create valve \"%s\"", name);
      return nullptr;
    }
    CValveCombination* c = newCombination(def.tags);
    v->SetSource(c);
    c->Build(v, def.namelist);
  }
  // Done before the actions below are attached, so setting the starting value cannot run the
  // actions of this same definition.
  if (def.hasValue && v->GetSource()) v->GetSource()->Set(def.value);

  // From here each given key either attaches its action or is reported on its own; one bad action
  // does not stop the others, and the valve is still returned.
  auto bad = [](const CValveDef::Named& a) { return !a.ok; };
  if (def.sound.given)
    attach(v,
           bad(def.sound) ? nullptr : new CValveSoundAction(def.sound.name.c_str(), def.sound.trigger, def.soundOnce),
           "Failed to get sound \"%s\" for valve \"%s\"", orEmpty(def.sound.name), name);
  if (def.animation.given)
    attach(v,
           bad(def.animation)
               ? nullptr
               : new CValveAnimAction(def.animation.name.c_str(), def.animation.trigger, def.animationOnce),
           "Failed to get animation \"%s\" for valve \"%s\"", orEmpty(def.animation.name), name);
  static const char* const kSwitchMessages[CValveDef::SWITCH_COUNT] = {
      "Failed to create scan aim on vehicle \"%s\" for valve \"%s\"",
      "Failed to create scan hit on vehicle \"%s\" for valve \"%s\"",
      "Failed to create scan time on vehicle \"%s\" for valve \"%s\"",
      "Failed to create canleave on vehicle \"%s\" for valve \"%s\""};
  for (int k = 0; k < CValveDef::SWITCH_COUNT; ++k) {
    const CValveDef::Switch& s = def.pilotSwitch[k];
    if (!s.given) continue;
    // The pilot is looked up now and kept as a pointer, unlike the actions that keep a name and
    // search when they run. The vehicle must therefore already exist with an AI pilot, or the
    // switch is reported and left out.
    CAiPilot* pilot = s.ok ? CValvePilotSwitchAction::Resolve(s.name.c_str()) : nullptr;
    attach(v, pilot ? new CValvePilotSwitchAction(pilot, k, s.on, s.trigger) : nullptr, kSwitchMessages[k],
           orEmpty(s.name), name);
  }
  if (def.shutdown.given)
    attach(v,
           bad(def.shutdown)
               ? nullptr
               : new CValveShutdownAction(def.shutdown.name.c_str(), def.shutdown.on, def.shutdown.trigger),
           "Failed to create shutdown on vehicle \"%s\" for valve \"%s\"", orEmpty(def.shutdown.name), name);
  if (def.destroy.given)
    attach(v, bad(def.destroy) ? nullptr : new CValveDestroyAction(def.destroy.name.c_str(), def.destroy.trigger),
           "Failed to create destroy on entity \"%s\" for valve \"%s\"", orEmpty(def.destroy.name), name);
  // The team number becomes unsigned here, which ValveTeamMask needs for its shifts to end.
  if (def.setTeam.given)
    attach(v,
           bad(def.setTeam) ? nullptr
                            : new CValveSetTeamAction(def.setTeam.name.c_str(),
                                                      static_cast<uint32_t>(def.setTeam.number), def.setTeam.trigger),
           "Failed to create setteam on entity \"%s\" for valve \"%s\"", orEmpty(def.setTeam.name), name);
  if (def.attackStrategy.given)
    attach(
        v,
        bad(def.attackStrategy) ? nullptr
                                : new CValveAttackStrategyAction(def.attackStrategy.name.c_str(),
                                                                 def.attackStrategy.number, def.attackStrategy.trigger),
        "Failed to create attack_strategy on entity \"%s\" for valve \"%s\"", orEmpty(def.attackStrategy.name), name);
  if (def.teleport.given)
    attach(v,
           bad(def.teleport) ? nullptr
                             : new CValveTeleportAction(def.teleport.name.c_str(), def.teleport.position,
                                                        def.teleport.yaw, def.teleport.trigger),
           "Failed to create teleport on entity \"%s\" for valve \"%s\"", orEmpty(def.teleport.name), name);
  if (def.missionReset.given) VALVE_REPORT("Failed to create mission reset for valve \"%s\"", name);
  if (def.missionAbort.given)
    attach(v, def.missionAbort.ok ? new CValveMissionAction(true, def.missionAbort.trigger) : nullptr,
           "Failed to create mission abort for valve \"%s\"", name);
  if (def.missionComplete.given)
    attach(v, def.missionComplete.ok ? new CValveMissionAction(false, def.missionComplete.trigger) : nullptr,
           "Failed to create mission complete for valve \"%s\"", name);
  if (def.update.given) {
    // The target is created if it does not exist yet. The action sits on this valve and points at
    // the target, so changes flow from this valve to the one named.
    CValve* target = def.update.ok ? ValveFindOrCreate(def.update.name.c_str()) : nullptr;
    attach(v, target ? new CValveUpdateAction(target) : nullptr,
           "Failed to create update on valve \"%s\" for valve \"%s\"", orEmpty(def.update.name), name);
  }
  if (def.delayUpdate.given) {
    CValve* target = def.delayUpdate.ok ? ValveFindOrCreate(def.delayUpdate.name.c_str()) : nullptr;
    attach(v, target ? new CValveDelayUpdateAction(target, def.delay) : nullptr,
           "Failed to create delayed update on valve \"%s\" for valve \"%s\"", orEmpty(def.delayUpdate.name), name);
  }
  if (def.message.given)
    attach(v, bad(def.message) ? nullptr : new CValveMessageAction(def.message.name.c_str(), def.message.trigger),
           "Failed to create message \"%s\" for valve \"%s\"", orEmpty(def.message.name), name);
  return v;
}

// ---- actions ----------------------------------------------------------------------------------

CValveSoundAction::CValveSoundAction(const char* name, int32_t trigger, bool once)
    : CValveTriggeredAction(trigger), sound_(qSndFind(name)), once_(once) {}

void CValveSoundAction::Act() {
  // The pointer doubles as the once flag's memory: clearing it after the first play makes every
  // later trigger return here.
  if (!sound_) return;
  qSndPlay3D(sound_, nullptr, 1.0f, nullptr);
  if (once_) sound_ = nullptr;
}

CValveAnimAction::CValveAnimAction(const char* name, int32_t trigger, bool once)
    : CValveTriggeredAction(trigger), animation_(qEffAnimFind(name)), once_(once) {}

void CValveAnimAction::Act() {
  // Works like the sound action: a null animation means either none was found when built or a once
  // action has already run.
  if (!animation_) return;
  qEffAnimStartMoving(animation_, nullptr, 0, 0, 0);
  if (once_) animation_ = nullptr;
}

CAiPilot* CValvePilotSwitchAction::Resolve(const char* vehicleName) {
  // Each step may come back null, for an unknown name, an entity that is no vehicle, or a vehicle
  // without a controller, and the null carries through to the result.
  CWorldEntity* e = CNamedEntity::FindByName(vehicleName);
  CVehicle* v = e ? e->AsVehicle() : nullptr;
  CController* c = v ? v->GetController() : nullptr;
  return c ? c->GetAiPilot() : nullptr;
}

void CValvePilotSwitchAction::Act() {
  switch (kind_) {
    case CValveDef::SCAN_AIM: AiPilotSetSwitch(pilot_, AiPilotSwitch::ScanOnAim, on_); break;
    case CValveDef::SCAN_HIT: AiPilotSetSwitch(pilot_, AiPilotSwitch::ScanOnHit, on_); break;
    case CValveDef::SCAN_TIME: AiPilotSetSwitch(pilot_, AiPilotSwitch::ScanOnTime, on_); break;
    // CANLEAVE lands here and drives the pilot's Active switch.
    default: AiPilotSetSwitch(pilot_, AiPilotSwitch::Active, on_); break;
  }
}

void CValveMissionAction::Act() {
  if (abort_)
    Mission().OnFailed();
  else
    Mission().RequestComplete();
}

void CValveDestroyAction::Act() {
  // Searched by name at each run, so the entity may appear or go after the valves are built. A
  // mech loses part 1 instead of being destroyed as a whole entity.
  CWorldEntity* e = CNamedEntity::FindByName(name_.c_str());
  if (!e) return;
  if (CMech* m = e->AsMech())
    m->DestroyPart(1);
  else
    e->Destroy();
}

void CValveShutdownAction::Act() {
  CWorldEntity* e = CNamedEntity::FindByName(name_.c_str());
  // Only mechs respond; a missing entity or one of another kind is passed over silently.
  if (CMech* m = e ? e->AsMech() : nullptr) m->SetShutdown(on_);
}

uint32_t ValveTeamMask(uint32_t team) {
  // The lowest five bits always give one team, even 0. For 162, which is 2 + 5 * 32, the first
  // team is 2 and the mask starts as 4; the shift leaves 5, which adds 32, and the result is 36.
  uint32_t mask = 1u << (team % 32);
  // Runs while higher bits remain, so a zero group below a nonzero one still adds team 0, while
  // zero groups at the top add nothing. Because the value is unsigned the shifts reach 0 after at
  // most six rounds; a negative signed value would never get there.
  while (team >> 5) {
    team >>= 5;
    mask |= 1u << (team % 32);
  }
  return mask;
}

void CValveSetTeamAction::Act() {
  CWorldEntity* e = CNamedEntity::FindByName(name_.c_str());
  if (!e) return;
  // The order matters, as each mask is derived from the one before. Bit 0 is cleared from both
  // relations, so team 0 is neither ally nor enemy. A mask of 36 gives allies 36 and enemies
  // 0xFFFFFFDA, every bit but 0, 2 and 5.
  e->teamMask = ValveTeamMask(team_);
  e->allies = e->teamMask & ~1u;
  e->enemies = ~e->allies & ~1u;
  InvalidatePriorityOrder();
}

void CValveAttackStrategyAction::Act() {
  CWorldEntity* e = CNamedEntity::FindByName(name_.c_str());
  CVehicle* v = e ? e->AsVehicle() : nullptr;
  CController* c = v ? v->GetController() : nullptr;
  // Takes effect only on a vehicle that has an AI pilot at this moment; otherwise nothing happens.
  if (CAiPilot* p = c ? c->GetAiPilot() : nullptr) AiPilotSetAttackMode(p, strategy_);
}

CValveTeleportAction::CValveTeleportAction(const char* name, const float position[3], float yaw, int32_t trigger)
    : CValveTriggeredAction(trigger), name_(name), position_{position[0], position[1], position[2]}, yaw_(yaw) {}

void CValveTeleportAction::Act() {
  CQMovingEntity* m = qEntFindByName(name_.c_str());
  CWorldEntity* e = m ? m->AsWorldEntity() : nullptr;
  CVehicle* v = e ? e->AsVehicle() : nullptr;
  if (!v) return;
  const qVec3 p{position_[0], position_[1], position_[2]};
  // The vehicle is moved first, so the pilot restarts its orders with the vehicle already in its
  // new place. One without an AI pilot is simply moved.
  v->PlaceAt(&p, yaw_);
  CController* c = v->GetController();
  CAiPilot* pilot = c ? c->GetAiPilot() : nullptr;
  if (pilot) AiPilotRestartOrders(pilot);
}

// The text is looked up when the message is shown, not when the valve is built.
void CValveMessageAction::Act() { HudPrint(qLocString(name_.c_str()), kSeconds); }

void CValveUpdateAction::OnValveChanged(CValve* /*valve*/) {
  // Sets no value on the target. This is how a combination follows its sources: its listeners are
  // told, and reading the valve computes the new value.
  if (target_) target_->Notify();
}

void CValveDelayUpdateAction::OnValveChanged(CValve* valve) {
  // Room is checked before a timer is allocated; with none left, this change is not passed on at
  // all.
  if (!target_ || !valve || !ValveTimerRoom()) return;
  // The value is captured now, so the target later receives what the valve held at this change,
  // whatever it holds by then. A change at 12 s with a delay of 2.5 is due at 14.5.
  auto* timer = new CValveDelayTimer(target_, MissionElapsedTime() + delay_, valve->GetValue());
  if (!ValveAddTimer(timer)) delete timer;
}

bool CValveDelayTimer::Poll(float now) {
  // The comparison is strict: a timer due at 14.5 is still waiting at exactly 14.5 and fires on
  // the first poll after it.
  if (!(now > due_)) return false;
  // Target and value are copied out because the timer deletes itself before SetValue, whose
  // listeners may start new timers. After a true result the caller must not touch this object
  // again.
  CValve* target = target_;
  const int32_t value = value_;
  delete this;
  if (target) target->SetValue(value);
  return true;
}

// ---- combinations -----------------------------------------------------------------------------

void CValveCombination::Build(CValve* combined, const std::vector<std::string>& names) {
  // Names that yield no valve are left out and reported once together; the combination still works
  // on the rest.
  bool missing = false;
  for (const std::string& n : names) {
    if (CValve* s = ValveFindOrCreate(n.c_str()))
      sources.push_back(s);
    else
      missing = true;
  }
  if (missing) VALVE_REPORT("Could not locate all valves in namelist for valve \"%s\"", combined->GetName());
  // Each source gets its own update action towards the combined valve, and a name listed twice
  // gets two. If a source refuses the listener it still counts in the computed value, but its
  // changes no longer announce themselves.
  for (CValve* s : sources) {
    auto* u = new CValveUpdateAction(combined);
    if (!s->AddListener(u)) {
      delete u;
      VALVE_REPORT("Failed to create update on valve \"%s\" for valve \"%s\"", combined->GetName(), s->GetName());
    }
  }
}

int32_t CValveCombination::Get() {
  // A combination that names itself, directly or through others, reads 0 for itself while it
  // is being computed.
  if (busy_) return 0;
  // Set only around Compute, which may come back here through a source's GetValue. A valve that is
  // any_zero of itself alone sees 0 inside and so reads 1.
  busy_ = true;
  const int32_t value = Compute();
  busy_ = false;
  return value;
}

// The result is 0 or 1, computed afresh on each read, and the scan stops at the first source that
// decides it. For sources 0 and 3 both "any" kinds give 1 and both "all" kinds give 0. With no
// sources the "any" kinds give 0 and the "all" kinds 1.
int32_t CValveCombination::Compute() {
  switch (tag_) {
    case CValveDef::ANY_NONZERO:
      for (CValve* s : sources)
        if (s->GetValue() != 0) return 1;
      return 0;
    case CValveDef::ANY_ZERO:
      for (CValve* s : sources)
        if (s->GetValue() == 0) return 1;
      return 0;
    case CValveDef::ALL_NONZERO:
      for (CValve* s : sources)
        if (s->GetValue() == 0) return 0;
      return 1;
    default:
      for (CValve* s : sources)
        if (s->GetValue() != 0) return 0;
      return 1;
  }
}
