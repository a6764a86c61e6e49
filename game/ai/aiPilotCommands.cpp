// The pilot's commands (the lancemate menu's), its radio replies and its reactions to hits,
// kills and the loss of its vehicle.
#include <cstring>

#include "ai/aiPilot.h"
#include "ai/aiSequenceOrders.h"
#include "ai/unitGroup.h"
#include "common/worldState.h"
#include "world/aiOrderNets.h"
#include "world/aiWaynet.h"
#include "world/entities.h"
#include "world/sensors.h"

namespace {
// The pilot's vehicle counts the entity among its allies.
bool IsAllyOf(CVehicle* vehicle, CWorldEntity* entity) {
  // Bit masks overlap, so one shared team bit is enough. A null vehicle or entity gives false,
  // which AttackIfHostileA and OnHit then read as "not an ally".
  return vehicle && entity && (vehicle->allies & entity->teamMask);
}
}  // namespace

int32_t CAiPilot::FollowA(SensorContact* contact) {
  CWorldEntity* e = contact ? contact->GetEntity() : nullptr;
  COrderSet* set = e ? e->GetOrderSet() : nullptr;
  // Refused before Disengage, so a contact without an order set leaves the stack as it was.
  if (!set) return 0;
  // The current top goes first, so a repeated follow command replaces the previous layer instead
  // of piling up on it.
  Disengage();
  PushLayer(set, set->GetEscortOrder());
  return 1;
}

int32_t CAiPilot::Hold(SensorContact*) {
  Disengage();
  // The old top is already popped here, so a 0 from a failed push does not mean the stack is
  // unchanged.
  return PushNet(HoldNet()) ? 1 : 0;
}

int32_t CAiPilot::AttackIfHostileA(SensorContact* contact) {
  CWorldEntity* e = contact ? contact->GetEntity() : nullptr;
  return e && !IsAllyOf(GetVehicle(), e) ? FollowA(contact) : 0;
}

int32_t CAiPilot::EscortIfFriendlyA(SensorContact* contact) {
  CWorldEntity* e = contact ? contact->GetEntity() : nullptr;
  return e && IsAllyOf(GetVehicle(), e) ? FollowA(contact) : 0;
}

// Only with a living field base whose waynet takes this mech as its requester, and a selected
// waypoint the repair order can drive to.
int32_t CAiPilot::Repair(SensorContact*) {
  CWaynet* w = FieldBaseWaynet();
  CMobileBaseWaynet* base = w ? w->AsMobileBaseWaynet() : nullptr;
  // The null test on base must precede AcceptsRepair. Nothing is popped on this path, so the layer
  // given to Accepts is still the top when the order is pushed.
  if (FieldBaseGroup().CountAlive() < 1 || !base || !base->AcceptsRepair(GetVehicle()) ||
      !CRepairOrder::Accepts(TopLayer()))
    return 0;
  PushAction(RepairOrder());
  return 1;
}

int32_t CAiPilot::Disengage(SensorContact*) {
  // Passing the top itself removes exactly one layer, or none when only the bottom is left; the
  // result is 1 either way.
  PopDownTo(TopLayer());
  return 1;
}

int32_t CAiPilot::RadioCommand(int entry, SensorContact* contact) {
  int32_t result = 0;
  // Stays -1 for an unknown entry, whose result 0 makes RadioReply play the refusal.
  int cue = -1;
  switch (entry) {
    case 3: result = FollowA(contact), cue = RADIO_FOLLOW; break;
    case 4: result = FollowB(contact), cue = RADIO_FOLLOW; break;
    case 5: result = Hold(contact), cue = RADIO_STOP; break;
    case 6: result = AttackIfHostileA(contact), cue = RADIO_CONFIRM_ORDER; break;
    case 7: result = EscortIfFriendlyA(contact), cue = RADIO_CONFIRM_ORDER; break;
    case 8: result = FollowC(contact), cue = RADIO_CONFIRM_ORDER; break;
    case 9: result = Unavailable(contact), cue = RADIO_CONFIRM_ORDER; break;
    case 10: result = Repair(contact), cue = RADIO_CONFIRM_REFIT; break;
    case 11: result = Disengage(contact), cue = RADIO_DISENGAGES_ORDER; break;
    case 12: result = AttackIfHostileB(contact), cue = RADIO_CONFIRM_ORDER; break;
    case 13: result = EscortIfFriendlyB(contact), cue = RADIO_CONFIRM_ORDER; break;
    default: break;
  }
  RadioReply(result, cue);
  return result;
}

void CAiPilot::RadioReply(int32_t result, int cue) {
  if (!HasRadioSet()) return;
  if (result == 0)
    PlayCue(AiRadioCueName(RADIO_DISREGARD_ORDER));
  else if (result == 1 && cue >= 0)
    PlayCue(AiRadioCueName(cue));
}

void CAiPilot::BuildRadioSet() {
  // Dropped first, so each early return below leaves the pilot without a set.
  radio.reset();
  const char* tag = soundTag.Get();
  if (!tag || !*tag) return;
  const uint32_t team = TeamMasksFromCode(static_cast<uint32_t>(block.teamCode)).team;
  CWorldEntity* player = GetPlayerMech();
  CVehicle* pv = player ? player->AsVehicle() : nullptr;
  // Without a player vehicle this test is skipped and the set is built for any team.
  if (pv && !(team & pv->allies)) return;
  radio = std::make_unique<CAiRadioSet>(tag);
}

void CAiPilot::PlayCue(const char* cue) {
  if (radio) radio->Play(AiRadioCueIndex(cue));
}

void CAiPilot::OnHit(const QWepType* type, const gw_di_hit* hit, float damage, CWorldEntity* attacker) {
  CController::OnHit(type, hit, damage, attacker);
  CVehicle* v = GetVehicle();
  if (!attacker || attacker == v) return;
  if (!IsAllyOf(v, attacker)) {
    // The distance is squared: 500 means the player must be more than about 22.4 units away before
    // the pilot calls for help.
    SensorContact* pc = v ? v->playerContact : nullptr;
    if (pc && pc->squaredDistance > 500.0f && HasRadioSet()) PlayCue(AiRadioCueName(RADIO_CALL_HELP));
    return;
  }
  if (attacker == GetPlayerMech()) {
    if (HasRadioSet()) PlayCue(AiRadioCueName(RADIO_FRIENDLY_FIRE));
    // Each hit by an allied player plays the cue, but the lancemates turn only once the run of
    // hits exceeds 3. Other allied attackers get no reaction here.
    if (HitRunDuration() > 3.0f) TurnLancematesHostile();
  }
}

void CAiPilot::OnOwnerDestroyed() {
  UpdateConditions();
  if (HasRadioSet()) PlayCue(AiRadioCueName(RADIO_EJECTING));
}

void CAiPilot::OnKill(CWorldEntity* victim) {
  if (HasRadioSet() && victim && !IsAllyOf(GetVehicle(), victim)) PlayCue(AiRadioCueName(RADIO_LAST_SHOT));
}
