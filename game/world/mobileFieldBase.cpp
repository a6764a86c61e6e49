// The mobile field base: creation from the "mobilehq" scene node, its parts and door script,
// its action queue, its hits and what its loss costs a campaign.
#include "world/mobileFieldBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/eventLog.h"
#include "common/hudCalls.h"
#include "common/options.h"
#include "common/shellUtil.h"
#include "common/worldState.h"
#include "entity/aiCalls.h"
#include "entity/vehicleDynamics.h"
#include "mech/mechLib.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qEffect.h"
#include "qRandom.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "world/aiWaynet.h"
#include "world/nodeObjectRef.h"

// The order pairs things up: ReadParameters looks up both the scene node and the script track by
// the name at an index, and AnimateParts poses parts[i] from tracks[i].
const char* const kFieldBasePartNames[CMobileFieldBase::kPartCount] = {
    "arm01", "arm02", "arm03", "arm04", "cover_left", "cover_right", "cover_middle"};

namespace {

float distance(const qVec3& a, const qVec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A message of the catalogue for the seconds given, with its inserts.
void hudMessageFmt(float seconds, int id, const char* insert = nullptr) {
  char text[256];
  // A message without an insert is formatted with an empty one; a result of zero or less prints
  // nothing.
  const int n = insert ? qLocFormat(text, sizeof text, id, insert) : qLocFormat(text, sizeof text, id, "");
  if (n > 0) HudPrint(text, seconds);
}

}  // namespace

// ---- action queues -------------------------------------------------------------------------------

void CFieldBaseAction::Cancel() {
  ResetMobileBaseWaynet();
  done = true;
}

// Each call does one thing to the front entry: starts it, finishes it or steps it. An entry is
// therefore not stepped on the frame that starts it. The flag is cleared before Start runs, so a
// push made inside Start stays pending.
void FieldBaseRunQueue(std::deque<CFieldBaseAction*>* queue, bool* startPending, float dt) {
  if (queue->empty()) return;
  CFieldBaseAction* front = queue->front();
  if (*startPending) {
    *startPending = false;
    front->Start();
  } else if (front->IsFinished()) {
    front->Finish();
    // Finishing may have changed the queue (the reset state queues the idle state again).
    auto it = std::find(queue->begin(), queue->end(), front);
    if (it != queue->end()) queue->erase(it);
    // The next entry starts here directly, without going through startPending, so no frame is lost
    // between two actions.
    if (!queue->empty()) queue->front()->Start();
  } else if (front->Step(dt)) {
    // The entry is only marked here; its Finish and its removal come on the next call, through
    // IsFinished.
    front->done = true;
  }
}

// ---- door script -----------------------------------------------------------------------------------

CDoorScript::CDoorScript(const char* name) : CQSIScript(name) {
  SetLoopTime(1.0f);
  // Sampled at the opening only, never wrapping: time 1 is the open pose.
  looping = 0;
}

bool CDoorScript::Advance(float dt) {
  // The exact comparison works because SetTarget gives only 0 or 1 and the clamp below lands
  // exactly on them: from 0.99 a step of 0.02 is cut to 1.0.
  if (position == target) return false;
  position += 0.2f * dt * (target > position ? 1.0f : -1.0f);
  position = std::clamp(position, 0.0f, 1.0f);
  return true;
}

// ---- door actions ------------------------------------------------------------------------------------

void CDoorAction::Start() {
  // remaining_ is signed and runs toward zero from either side. Opening 30 from the centre gives
  // 15.4 - 30 = -14.6, which backing up raises; closing starts at the positive distance to the far
  // point, which driving forward lowers. Without a far point it is 0, so the drive counts as over
  // at the first Continue.
  if (base_) {
    const qVec3 p = *base_->GetWorldPosition();
    if (open_) {
      remaining_ = 15.4f - distance(base_->centre, p);
      direction_ = -1.0f;
    } else {
      remaining_ = base_->farPoint ? distance(p, *base_->farPoint) : 0.0f;
      direction_ = 1.0f;
    }
    if (base_->doorScript) base_->doorScript->SetTarget(open_);
    EventLog("ai", {{"pilot", base_->GetName()},
                    {"change", "doors"},
                    {"doors", open_ ? "opening" : "closing"},
                    {"drive", remaining_}});
  }
  arrived_ = false;
  done = false;
}

// Drives and watches the doors together; the action ends only when both are done, or when the base
// dies. The throttle is chosen anew on each step, so a base that would stop short gets throttle
// again.
bool CDoorAction::Step(float) {
  if (!base_) return IsFinished();
  const CDoorScript* s = base_->doorScript;
  // Equality is enough, since the script's position is clamped to exactly 0 or 1. A base without a
  // script counts its doors as done.
  const bool doorsDone = !s || s->position == (open_ ? 1.0f : 0.0f);
  CController* c = base_->GetController();
  if (c) {
    if (arrived_) {
      c->SetThrottle(0.0f);
    } else {
      // This is what would remain if the base braked now. Opening at -3 with a stopping distance
      // of 2.9 gives -3 + 2.9 = -0.1, past the -0.2 mark, so the throttle closes and the base
      // rolls in; closing at 3 gives 0.1, below 0.2, with the same effect.
      const float predicted = remaining_ - base_->GetStoppingDistance() * direction_;
      c->SetThrottle(WithinThreshold(predicted) ? 0.0f : direction_ * 0.25f);
    }
  }
  const bool finished = IsFinished() || (doorsDone && arrived_);
  if (finished && base_->alive)
    EventLog("ai", {{"pilot", base_->GetName()},
                    {"change", "doors"},
                    {"doors", open_ ? "open" : "closed"},
                    {"centre", distance(base_->centre, *base_->GetWorldPosition())}});
  return finished;
}

void CDoorAction::Continue(float dt) {
  if (!base_) return;
  // The local velocity's z is negative while driving forward.
  remaining_ += base_->localVelocity.z * dt;
  // The threshold is one-sided, so a base that overshoots still counts as arrived.
  arrived_ = WithinThreshold(remaining_);
}

// Takes the action out of its base's queue at once, instead of leaving it to be finished by the
// next run. The object itself is not deleted, since the queue does not own it.
void CDoorAction::Cancel() {
  Finish();
  if (!base_) return;
  auto& q = base_->actions;
  auto it = std::find(q.begin(), q.end(), this);
  if (it == q.end()) return;
  const bool front = it == q.begin();
  q.erase(it);
  // The entry behind has become the front and must get its Start before it is stepped. When a
  // later entry is cancelled, the running front is left alone.
  if (front) base_->startPending = true;
}

// The death of the base ends the action too, so the queue drops it instead of stepping it further.
bool CDoorAction::IsFinished() { return done || !base_ || !base_->alive; }

// ---- the vehicle ---------------------------------------------------------------------------------------

CMobileFieldBase* CMobileFieldBase::Create(CController* controller, const char* typeName, const char* vehicleName) {
  // Every failure returns before the controller is taken over, so the caller still owns it then.
  gw_node* type = typeName ? gwListFindNode(GW_LIST_ALL, typeName) : nullptr;
  gw_node* copy = type ? gwNodeCopyTree(type, 0, 0) : nullptr;
  if (!copy) return nullptr;
  if (vehicleName) gwNodeSetDescription(copy, vehicleName);
  if (gw_node* world = GetMissionWorld()) gwNodeAddChild(world, copy);
  CMobileFieldBase* b = new CMobileFieldBase(controller, copy);
  if (!b->controller_) b->controller_ = new CVehicleController(b);
  b->controller_->SetOwner(b);
  // Set again here because the constructor saw no controller when this one was made above.
  b->groundController_ = b->controller_->AsVehicleController();
  b->ownsController_ = true;
  return b;
}

CMobileFieldBase::CMobileFieldBase(CController* controller, gw_node* node)
    : CGroundVehicle(static_cast<gw_node*>(nullptr), 0u), controller_(controller) {
  // The ground family's motion model, dynamics and hits read the vehicle controller.
  groundController_ = controller ? controller->AsVehicleController() : nullptr;
  // A null node is allowed: the base still asks for a slot in the group, but it is not registered
  // as an entity and its radius is not set here.
  if (node) {
    Attach(node);
    qEntRegister(this);
    radius = kRadius;
  }
  FieldBaseRegister(this);
  if (node) gwNodeSetAltitudeSurface(node, 0);
}

CMobileFieldBase::~CMobileFieldBase() {
  StopEffects();
  // A voice of the engine sound this base holds is let go; its motion animation stops.
  if (engineSound.slot && engineSound.slot->owner == &engineSound) engineSound.Release();
  engineSound.Clear();
  StopMotionAnimation();
  // Hit callbacks and effect animations are cut loose from the node first, then the base lets go
  // of it and leaves the registry, then the node leaves its parents. The tree is deleted last
  // because all these steps still use the node.
  if (gw_node* node = GetNode()) {
    if (qWepHasOwnHitRecord(node)) qWepRemoveHitCallbacks(node);
    qWepForgetNode(node);
    qEffAnimStopForNode(node, 1, 1);
    Attach(nullptr);
    qEntUnregister(this);
    while (node->parent_count > 0 && node->parents) gwNodeRemoveChild(node->parents[0], node);
    gwNodeDeleteTree(node);
  }
  delete doorScript;
  doorScript = nullptr;
  actions.clear();
  if (ownsController_) delete controller_;
  controller_ = nullptr;
  groundController_ = nullptr;
  // A field base never outlives its slot in the group.
  FieldBaseForget(this);
}

CAiPilot* CMobileFieldBase::ReadParameters(const void* readerNode, const char* name, int kind) {
  if (readerNode) CGroundVehicle::ReadParameters(static_cast<const qRdrValue*>(readerNode), name, kind);
  if (gw_node* node = GetNode())
    for (int i = 0; i < kPartCount; ++i) parts[i] = gwNodeFindSubNode(node, kFieldBasePartNames[i]);
  CQSIScript::AddPaths("..\\data\\common\\mechs\\animations");
  // A repeated call replaces the script; the tracks belong to the old one, so they must all be
  // looked up again, as the loop below does.
  delete doorScript;
  doorScript = new CDoorScript("mobilehq");
  for (int i = 0; i < kPartCount; ++i) tracks[i] = doorScript->FindTrack(kFieldBasePartNames[i], true);
  enabled = 1;  // updated by the engine until the sensor pass says otherwise
  CAiPilot* pilot = controller_ ? controller_->GetAiPilot() : nullptr;
  if (pilot) AiPilotDriveFieldBase(pilot);
  return pilot;
}

// The action goes ahead of whatever is running. The interrupted one stays behind it and gets a
// fresh Start when it reaches the front again, so its progress is measured anew.
void CMobileFieldBase::PushAction(CFieldBaseAction* action) {
  if (!action) return;
  actions.push_front(action);
  startPending = true;
}

// The order matters: the queue sets the throttle, the controller and the dynamics act on it,
// Continue then tallies the distance from the resulting velocity, and the parts are posed last.
// Clearing alive for an inert controller makes a door action finish on the next frame.
void CMobileFieldBase::Update(float dt) {
  FieldBaseRunQueue(&actions, &startPending, dt);
  const int r = controller_ ? controller_->Update(dt) : 0;
  CVehicleController* vc = controller_ ? controller_->AsVehicleController() : nullptr;
  if (vc && vc->IsInert()) {
    alive = 0;
  } else if (r == 1) {
    // An idle field base never moves.
    if (!gFieldBaseServiceRequested) controller_->SetThrottle(0.0f);
    DynamicsStep(dt);
    UpdateIfAttached();
  }
  if (!actions.empty()) actions.front()->Continue(dt);
  AnimateParts(dt);
}

void CMobileFieldBase::AnimateParts(float dt) {
  // Poses are written only while the opening moves. Until the doors are first told to open, the
  // parts keep the pose they have in the scene.
  if (!doorScript || !doorScript->Advance(dt)) return;
  for (int i = 0; i < kPartCount; ++i) {
    if (!tracks[i] || !parts[i]) continue;
    qVec3 t{};
    qQuat q{1, 0, 0, 0};
    tracks[i]->GetTranslation(doorScript->position, &t);
    tracks[i]->GetRotation(doorScript->position, &q);
    qMat34* m = gwObject3DGetMatrix(parts[i]);
    if (!m) continue;
    qMat34 pose = *m;
    qQuatToMatrix(&q, &pose);
    pose.T = t;
    gwObject3DSetMatrix(parts[i], &pose);
  }
}

QEffAnimation* CMobileFieldBase::StartEffects() {
  QEffAnimation* def = FieldBaseEffects();
  // A second call while the effect runs returns the running one, so it is never started twice.
  if (!effects && def && GetNode()) effects = qEffAnimStartMoving(def, GetNode(), 0, 0, 0);
  return effects;
}

void CMobileFieldBase::StopEffects() {
  if (effects) qEffAnimStop(effects);
  effects = nullptr;
}

int CMobileFieldBase::BaseWeaponHit(const QWepType* type, const gw_di_hit* hit, float damage) {
  return CGroundVehicle::OnWeaponHit(type, hit, damage);
}

void CMobileFieldBase::DynamicsStep(float /*dt*/) {
  ::DynamicsStep(this);
  CVehicleController* k = groundController_;
  // The motion animation runs while the throttle is open and stops once it closes.
  const float now = qTimerGameTime;
  // stopTime is refreshed on every frame with open throttle, so the animation ends on the first
  // later frame with closed throttle whose game time has moved on.
  if (k && std::fabs(k->throttle) > 0.01f) {
    motionAnimation.stopTime = now;
    if (!motionAnimation.running && motionAnimation.definition && GetNode())
      motionAnimation.running = qEffAnimStartAtNode(motionAnimation.definition, nullptr, GetNode(), nullptr, nullptr);
  } else if (motionAnimation.running && now > motionAnimation.stopTime) {
    StopMotionAnimation();
  }
  KeepInCell();
}

int CMobileFieldBase::OnWeaponHit(const QWepType* type, const gw_di_hit* hit, float damage) {
  if (!alive) return 0;
  if (GetPilotRecordKind() != 3) {
    CWorldEntity* player = GetPlayerMech();
    // The test is on this base's own team, not the shooter's: a base allied with the player takes
    // scaled damage from whoever fires. A hit of 10 with a factor of 0.5 counts as 5.
    if (player && (teamMask & player->allies) != 0) damage *= OptionsGetIntensityBlock().factor[2];
  }
  const int result = BaseWeaponHit(type, hit, damage);
  if (!alive) {
    // This base's alive flag is already down, so the count covers the others that are left.
    if (FieldBaseCountAlive() > 0)
      FieldBasePlayCue(MCB_LOST_VEHICLE);
    else
      ResetMobileBaseWaynet();
  } else if (type) {
    CWorldEntity* shooter = CNodeObjectRef(qWepGetDamageSource()).GetEntity();
    if (shooter) {
      FieldBasePlayCue((shooter->teamMask & allies) != 0 ? MCB_FRIENDLY_FIRE : MCB_UNDER_ATTACK);
      if (controller_) controller_->OnHit(type, hit, damage, shooter);
    }
  }
  return result;
}

void CMobileFieldBase::Destroy() {
  CGroundVehicle::Destroy();
  alive = 0;
  CCampaignRecord* campaign = GetCampaignRecord();
  if (!campaign) return;
  // The allowance is lowered first, and what is left decides the loss: from 3 to 2 the share is
  // 0.7, from 2 to 1 it is 0.5, and with 3 or more left it is 1. At zero or below no stock is
  // taken.
  const int k = --campaign->fieldBaseAllowance;
  const float f = k == 2 ? 0.7f : k == 1 ? 0.5f : 1.0f;
  if (k <= 0) return;
  // What a lost field base takes is held apart: a mission played again gets it back.
  CSalvageInventory& stock = campaign->inventory;
  CSalvageInventory& lost = campaign->held;

  // Chassis: each entry one chassis, at most 64; a share of them is kept at random.
  std::vector<int> chassis;
  for (const CSalvageItem* i : stock.Items()) {
    if (i->GetKind() != SALVAGE_CHASSIS) continue;
    // A stack of three becomes three entries, so each chassis is drawn on its own.
    for (int c = 0; c < i->count && chassis.size() < 64; ++c) chassis.push_back(i->GetId());
    if (chassis.size() >= 64) break;
  }
  hudMessageFmt(3.0f, 3847);
  const int n = int(chassis.size());
  if (n >= k) {
    // With k = 2 and five chassis, ceil(3.5) = 4 and the cap is 4, so one is lost; with k = 1,
    // ceil(2.5) = 3 but the cap is 2, so three are lost. Fewer than k chassis are left untouched.
    const int keep = std::min(int(std::ceil(f * float(n))), 2 * k);
    std::vector<bool> kept(size_t(n), false);
    // Draws until enough different entries are marked. It ends because f is at most 1, so keep
    // never exceeds n; an index equal to n, from a draw of 32767, is drawn again.
    for (int chosen = 0; chosen < keep;) {
      const int index = int(std::floor(float(qRand()) / 32767.0f * float(n)));
      if (index >= n || kept[size_t(index)]) continue;
      kept[size_t(index)] = true;
      ++chosen;
    }
    for (int e = 0; e < n; ++e) {
      if (kept[size_t(e)]) continue;
      lost.AddChassis(chassis[size_t(e)]);
      stock.RemoveChassis(chassis[size_t(e)]);
      char name[64];
      std::snprintf(name, sizeof name, "%s  ", CMechLib::ChassisName(chassis[size_t(e)]));
      hudMessageFmt(3.0f, 3845, name);
    }
  }

  // Tonnage: items lost one at a time until the stock is within the limit or ten draws in a
  // row change nothing.
  auto tons = [&stock] {
    float t = 0.0f;
    for (const CSalvageItem* i : stock.Items()) t += i->GetTonnage(-1);
    return t;
  };
  // Measured after the chassis step, so the tonnage reported at the end counts only what the loop
  // below takes.
  const float start = tons();
  float total = start;
  // The tighter of two limits holds: for 100 tons, k = 2 and a factor of 30, the share allows 70
  // but the cap is 60.
  const float limit = std::min(total * f, SalvageTonnageFactor() * float(k));
  int attempts = 10;
  if (limit > 0.0f) {
    while (total > limit && attempts > 0) {
      const int m = int(stock.Items().size());
      if (m == 0) break;
      int index = int(std::floor(float(qRand()) / 32767.0f * float(m)));
      if (index >= m) index = m - 1;
      CSalvageItem* item = stock.Items()[size_t(index)];
      if (item->GetKind() == SALVAGE_CHASSIS) {
        // Only chassis left would draw forever: they weigh nothing, so the total cannot drop.
        bool onlyChassis = true;
        for (const CSalvageItem* i : stock.Items()) onlyChassis = onlyChassis && i->GetKind() == SALVAGE_CHASSIS;
        if (onlyChassis) break;
        // Something other than a chassis is still in stock, so drawing again costs no attempt.
        continue;
      }
      int amount = 1;
      if (item->GetKind() == SALVAGE_AMMO) {
        // One ton of rounds, or what there is.
        const float perRound = CMechLib::AmmoTonnagePerRound(item->GetId());
        // Rounds per ton, to the nearest whole: 0.15 tons a round gives 6.67, so 7. With only 3
        // rounds left, 3 are taken; a weightless kind goes as a whole stack.
        const int perTon = perRound > 0.0f ? int(std::floor(1.0f / perRound + 0.5f)) : item->count;
        amount = std::max(1, std::min(perTon, item->count));
      }
      // The item still points into the stock, so it is entered among the losses before it is
      // removed there.
      lost.AddItem(item, amount);
      stock.RemoveItem(item, amount);
      const float now = tons();
      // The count of fruitless draws starts at ten, but each draw that changes the total sets it
      // to six.
      if (now == total)
        --attempts;
      else
        attempts = 6;
      total = now;
    }
  }
  char lostText[32];
  std::snprintf(lostText, sizeof lostText, "%.2f", double(start - total));
  DecimalPointToComma(lostText);
  hudMessageFmt(3.0f, 3846, lostText);
}
