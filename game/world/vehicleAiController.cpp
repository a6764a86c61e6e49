// The patrol AI's state machine: patrol, pursue, wait, hold and turn, the attack check and the
// fire decision.
#include "world/vehicleAiController.h"

#include <algorithm>
#include <cmath>

#include "common/worldState.h"
#include "mech/weapon.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qReader.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "world/groundVehicle.h"
#include "world/vehicleDynamics.h"
#include "world/vehiclePathNet.h"

namespace {

// Defaults for what the net leaves at 0.
constexpr float kActivationSq = 102400.0f;
// These are squared distances, compared with squared lengths so that no root is needed: 1500 is a
// reach of about 38.7 units, 4624 is 68, 4900 is 70 and 62500 is 250. The two dwells are spans on
// the game clock.
constexpr float kAttackSq = 1500.0f;
constexpr float kAttackDwell = 10.0f;
constexpr float kInnerSq = 4624.0f;
constexpr float kOuterSq = 4900.0f;
constexpr float kNotPursuitDwell = 3.0f;
constexpr float kReturnSq = 62500.0f;

// Exactly 0 counts as "not set", so a net cannot ask for a radius or dwell of zero; it gets the
// fallback instead.
float orDefault(float value, float fallback) { return value != 0.0f ? value : fallback; }
float sq(float v) { return v * v; }

// Numbers of a key in the record: a number or a list of them; how many were read.
int recordNumbers(const qRdrValue* list, const char* key, float* out, int n) {
  const qRdrValue* v = list && list->type == Q_RDR_LIST ? qRdrFindKeyFrom(list, key, 1) : nullptr;
  if (!v) return 0;
  auto num = [](const qRdrValue* x, float* f) {
    if (x->type == Q_RDR_INT)
      *f = static_cast<float>(x->i);
    else if (x->type == Q_RDR_FLOAT)
      *f = x->f;
    else
      return false;
    return true;
  };
  if (v->type != Q_RDR_LIST) return num(v, out) ? 1 : 0;
  int got = 0;
  // Items count from 1, and reading stops at the first one that is not a number: a list of 60, a
  // word and 80 gives 1, with only out[0] written.
  for (int i = 1; i <= qRdrItemCount(v) && got < n; ++i)
    if (num(&v->list[i], &out[got]))
      ++got;
    else
      break;
  return got;
}

// Yaw 0 faces -z and a quarter turn of positive yaw faces -x. Bearing relies on this for the sign
// of its cross value.
qVec3 flatForward(float yaw) { return {-std::sin(yaw), 0.0f, -std::cos(yaw)}; }

}  // namespace

CVehicleAiController::CVehicleAiController(CVehicle* owner, int32_t number)
    : CController(owner), CVehicleController(owner) {
  netNumber = number;
  BindModel();
}

// Detour nodes carry negative numbers and are chained through links[0]. The loop ends at the first
// node numbered 0 or higher, which belongs to the net and must not be deleted here. The link is
// read before its node goes.
CVehicleAiController::~CVehicleAiController() {
  // The detour nodes are the vehicle's own.
  while (currentNode && currentNode->number < 0) {
    CVehiclePathNode* t = currentNode;
    currentNode = t->links[0];
    VehiclePathNodeDelete(t);
  }
}

CVehicleAiController* CVehicleAiController::Of(CVehicle* vehicle) {
  CController* c = vehicle ? vehicle->GetController() : nullptr;
  CVehicleController* k = c ? c->AsVehicleController() : nullptr;
  // AsAiController hands out a void pointer made from a CVehicleAiController, so it may only be
  // cast back to exactly that type.
  return k ? static_cast<CVehicleAiController*>(k->AsAiController()) : nullptr;
}

int CVehicleAiController::GetGoalNodeId() { return currentNode ? currentNode->number : -1; }

CGroundVehicle* CVehicleAiController::Ground() { return vehicle_ ? vehicle_->AsGroundVehicle() : nullptr; }

void CVehicleAiController::BindModel() {
  // The constructor also comes through here. Without a model node it leaves net null and activity
  // 0, which is neither kRunning nor kInert.
  if (!vehicle_ || !vehicle_->GetNode()) return;
  CVehicleController::BindModel();
  BindNet();
}

void CVehicleAiController::BindNet() {
  net = nullptr;
  // A positive number with no net behind it makes the controller inert and skips the tuning below.
  // A number of 0 or less leaves activity and aiState alone, and the tuning then takes the
  // defaults.
  if (netNumber > 0) {
    net = VehiclePathNetFind(netNumber);
    activity = net ? kRunning : kInert;
    if (!net) return;
  }
  if (net) {
    switch (net->type) {
      case VPN_ST: aiState = VAI_PATROL; break;
      case VPN_HI: aiState = VAI_WAIT; break;
      case VPN_FI: aiState = VAI_HOLD; break;
      default: break;
    }
    const qVec3* at = vehicle_->GetWorldPosition();
    CQPathNode* nearest = net->FindNearestNode(at);
    CAiNode* a = nearest ? dynamic_cast<CAiNode*>(nearest) : nullptr;
    currentNode = a ? static_cast<CVehiclePathNode*>(a->AsVehiclePathNode()) : nullptr;
    // The shared null node becomes a plain nullptr, so the other methods need only one test for
    // "no node".
    if (currentNode == CVehiclePathNode::Null()) currentNode = nullptr;
    linkIndex = 0;
  }
  if (gw_node* healthy = gwNodeFindSubNode(vehicle_->GetNode(), "healthy")) {
    healthy->flags |= GW_NODE_INTERSECT_SURFACE | GW_NODE_INTERSECT_BBOX;
    gwNodeSetAltitudeSurface(healthy, 0);
  }
  // The net stores plain distances and they are squared here: an outerPursuit of 70 becomes 4900.
  // The dwells are taken as they are.
  activationRadiusSq = net ? orDefault(sq(net->activationRadius), kActivationSq) : kActivationSq;
  attackRadiusSq = net ? orDefault(sq(net->attackRadius), kAttackSq) : kAttackSq;
  attackDwell = net ? orDefault(net->attackDwell, kAttackDwell) : kAttackDwell;
  innerPursuitSq = net ? orDefault(sq(net->innerPursuit), kInnerSq) : kInnerSq;
  outerPursuitSq = net ? orDefault(sq(net->outerPursuit), kOuterSq) : kOuterSq;
  notPursuitDwell = net ? orDefault(net->notPursuitDwell, kNotPursuitDwell) : kNotPursuitDwell;
  returnRadiusSq = net ? orDefault(sq(net->returnRange), kReturnSq) : kReturnSq;
  nextCheckTime = 0.0f;
  // A ring of one: WaitStep follows groupLink until it is back at its own vehicle, so a vehicle
  // without a group ends that walk after itself.
  if (CGroundVehicle* g = Ground()) g->groupLink = g;
}

void CVehicleAiController::ReadParams(void* readerNode, const char* name, int number) {
  if (!vehicle_ || !vehicle_->GetNode()) return;
  netNumber = number;
  CVehicleController::ReadParams(readerNode, name, number);
  const qRdrValue* list = static_cast<const qRdrValue*>(readerNode);
  if (activity == kRunning && net) {
    float v[2];
    // The net's own figures win; the record is consulted only where the net holds 0. For the
    // pursuit range both net values must be 0, so a net that gives just one of them keeps the
    // default for the other.
    if (net->activationRadius == 0.0f && recordNumbers(list, "activation", v, 1) == 1) activationRadiusSq = sq(v[0]);
    if (net->innerPursuit == 0.0f && net->outerPursuit == 0.0f) {
      const int n = recordNumbers(list, "pursuit_range", v, 2);
      if (n >= 1) innerPursuitSq = sq(v[0]);
      if (n >= 2) outerPursuitSq = sq(v[1]);
    }
    if (net->notPursuitDwell == 0.0f && recordNumbers(list, "not_pursuit_dwell", v, 1) == 1) notPursuitDwell = v[0];
    if (net->returnRange == 0.0f && recordNumbers(list, "return_range", v, 1) == 1) returnRadiusSq = sq(v[0]);
  }
  // PursueStep needs inner <= outer. A record with the single range 90 sets inner to 8100 while
  // outer stays at the default 4900; the swap makes that 4900 and 8100.
  if (innerPursuitSq > outerPursuitSq) std::swap(innerPursuitSq, outerPursuitSq);
}

bool CVehicleAiController::AssignOrderNet(CAiNet* given) {
  if (!IsInert() || !vehicle_ || !vehicle_->GetNode() || !given || !given->AsVehiclePathNet()) return false;
  // BindNet looks the net up again by this number and does not use the pointer passed in.
  netNumber = given->GetId();
  // Only the net's part: the vehicle keeps its health, weapons and pose, and runs on.
  BindNet();
  return true;
}

bool CVehicleAiController::ReleaseOrderNet(int id) {
  if (activity != kRunning || !net || net->GetId() != id) return false;
  // The old net's nodes go with it: nothing of the route may point into them.
  VehiclePathDropDetours(vehicle_);
  // Cleared only after the detours are dropped: their chain hangs from this pointer, and clearing
  // it first would lose them.
  currentNode = nullptr;
  activity = kInert;
  net = nullptr;
  return true;
}

void CVehicleAiController::OnOwnerDestroyed() {
  activity = kInert;
  aiState = VAI_TURN;
  CVehicleController::OnOwnerDestroyed();
}

CWeapon* CVehicleAiController::CurrentWeapon() {
  return vehicle_ && vehicle_->weaponSet ? vehicle_->weaponSet->GetSelectedWeapon() : nullptr;
}

// Height is ignored. u is the cosine of the angle off the nose, and c is positive on the side
// toward which yaw grows: at yaw 0 a point on the -x side gives u = 0, c = 1. On the very same
// spot both are 0.
void CVehicleAiController::Bearing(const qVec3& to, float* d2, float* u, float* c) {
  const qVec3* at = vehicle_->GetWorldPosition();
  float dx = to.x - at->x, dz = to.z - at->z;
  *d2 = dx * dx + dz * dz;
  const float l = std::sqrt(*d2);
  if (l > 0.0f) dx /= l, dz /= l;
  const qVec3 f = flatForward(dynamics.angles.y);
  *u = f.x * dx + f.z * dz;
  *c = dx * f.z - dz * f.x;
}

int CVehicleAiController::Update(float /*dt*/) {
  ++VehicleAiUpdateCount();
  if (IsInert() || !vehicle_) return 1;
  CWorldEntity* target = GetPlayerMech();
  switch (aiState) {
    case VAI_PATROL:
      PatrolStep();
      // Runs after the step so that a pursuit wins: PatrolStep may just have set VAI_TURN, and a
      // successful check overwrites it.
      AttackCheck();
      break;
    case VAI_PURSUE: PursueStep(target); break;
    case VAI_WAIT: WaitStep(target); break;
    case VAI_HOLD: HoldStep(target); break;
    case VAI_TURN:
      turn = 0.0f;
      // PatrolStep raises turnToHeading when the way is blocked; patrol resumes once it is back at
      // 0.
      if (!turnToHeading) aiState = VAI_PATROL;
      AttackCheck();
      break;
    default: break;
  }
  return 1;
}

void CVehicleAiController::PatrolStep() {
  // A pass repeats only when a node that was ahead has fallen behind. That clears wasAhead, so the
  // second pass cannot repeat again.
  for (int pass = 0; pass < 4; ++pass) {
    CVehiclePathNode* n = currentNode && linkIndex >= 0 && linkIndex < 3 ? currentNode->links[linkIndex] : nullptr;
    if (!n) {
      // A node without links: the vehicle stays where it is.
      throttle = turn = 0.0f;
      return;
    }
    const qVec3* at = vehicle_->GetWorldPosition();
    bool blocked = dynamics.entityContact || dynamics.wallContact;
    if (!blocked) {
      CGroundVehicle* g = Ground();
      // Probes from the vehicle to where its present velocity takes it in 0.7143 time units: at
      // speed 14, about 10 units ahead. The hits are read only when ProbeSegments returns false.
      const qVec3 ahead[2] = {*at,
                              {at->x + dynamics.worldVelocity.x * 0.7143f, at->y + dynamics.worldVelocity.y * 0.7143f,
                               at->z + dynamics.worldVelocity.z * 0.7143f}};
      ProbeHits hits;
      if (g && !ProbeSegments(g, ahead, 2, &hits)) blocked = hits.entity || hits.wall;
    }
    if (blocked) {
      VehiclePathAdvance(vehicle_);
      aiState = VAI_TURN;
      CVehiclePathNode* next = currentNode ? currentNode->links[linkIndex] : nullptr;
      if (next) {
        float dx = next->position.x - at->x, dz = next->position.z - at->z;
        const float l = std::sqrt(dx * dx + dz * dz);
        if (l > 0.0f) dx /= l, dz /= l;
        goalHeadingX = dx;
        goalHeadingZ = dz;
        turnToHeading = 1;
      }
      throttle = turn = 0.0f;
      return;
    }
    float d2, u, c;
    Bearing(n->position, &d2, &u, &c);
    // wasAhead tells a node just driven past, which is done with, from one that began behind the
    // vehicle. The latter is turned toward at full lock without throttle.
    if (u < 0.0f) {
      if (wasAhead) {
        VehiclePathAdvance(vehicle_);
        wasAhead = 0;
        continue;  // the step again, toward the new node
      }
      throttle = 0.0f;
      turn = c < 0.0f ? -1.0f : 1.0f;
    } else {
      turn = c;
      // Slows down in bends but keeps rolling: c = 0.6 gives 0.4, while c = 0.9 would give 0.1 and
      // is held at 0.25.
      throttle = std::max(1.0f - std::fabs(c), 0.25f);
      wasAhead = 1;
    }
    // Within 10 flat units the node counts as reached. wasAhead is reset because the next node may
    // start out behind.
    if (d2 < 100.0f) {
      VehiclePathAdvance(vehicle_);
      wasAhead = 0;
    }
    return;
  }
}

bool CVehicleAiController::AttackCheck() {
  CWeapon* w = CurrentWeapon();
  CWorldEntity* target = GetPlayerMech();
  if (!w || !target || !target->GetNode() || qTimerGameTime <= nextCheckTime) return false;
  const qVec3 t = *target->GetWorldPosition();
  const qVec3 me = *vehicle_->GetWorldPosition();
  // Height counts here, unlike in Bearing, so a player far above is out of reach even when the
  // flat distance is small.
  const float d2 = (t.x - me.x) * (t.x - me.x) + (t.y - me.y) * (t.y - me.y) + (t.z - me.z) * (t.z - me.z);
  if (!(d2 < attackRadiusSq)) return false;
  if (!vehicle_->HasLineOfSightTo(target)) {
    dynamics.stateWords[0] = 0;
    return false;
  }
  aiState = VAI_PURSUE;
  nextFireTime = qTimerGameTime;
  CVehiclePathNode* end = currentNode && linkIndex >= 0 && linkIndex < 3 ? currentNode->links[linkIndex] : nullptr;
  if (end) {
    VehiclePathInsertDetour(vehicle_, end);
    // Home is the node being driven to, not the spot where the player was noticed; PursueStep
    // measures straying from it.
    home = end->position;
  } else {
    home = me;
  }
  dynamics.stateWords[0] = 1;
  // From here on nextCheckTime is the end of the pursuit, no longer the earliest next check. A
  // pursuit begun at 100 with dwell 10 may last until 110; on giving up, a dwell of 3 bars new
  // checks until about 113.
  nextCheckTime = qTimerGameTime + attackDwell;
  return true;
}

void CVehicleAiController::PursueStep(CWorldEntity* target) {
  const float now = qTimerGameTime;
  if (now >= detourTime) VehiclePathInsertDetour(vehicle_, currentNode);
  if (!target || !target->GetNode()) {
    VehiclePathRestart(vehicle_);
    nextCheckTime = now + notPursuitDwell;
    return;
  }
  float d2, u, c;
  Bearing(*target->GetWorldPosition(), &d2, &u, &c);
  if (u > 0.0f) {
    turn = c;
    // With the defaults the vehicle closes in beyond 70 units, coasts between 68 and 70 and
    // reverses when nearer. The gap keeps it from flipping between forward and reverse at one
    // distance.
    throttle = d2 > outerPursuitSq ? 1.0f : d2 >= innerPursuitSq ? 0.0f : -1.0f;
  } else {
    throttle = 0.0f;
    turn = c >= 0.0f ? 1.0f : -1.0f;
  }
  aimPoint = *target->GetTargetWorldPosition();
  if (vehicle_->weaponSet) vehicle_->weaponSet->SetAimPoint(&aimPoint);
  FireDecision(target, d2, u);

  const qVec3* at = vehicle_->GetWorldPosition();
  const float hx = at->x - home.x, hy = at->y - home.y, hz = at->z - home.z;
  // Pursuit goes on only while all four hold: time left, target alive, near enough to home, and at
  // least 80 percent health. With a maximum of 50, anything below 40 ends it.
  const bool goOn = now <= nextCheckTime && target->IsAlive() && hx * hx + hy * hy + hz * hz <= returnRadiusSq &&
                    health >= 0.8f * maxHealth;
  if (!goOn) {
    VehiclePathRestart(vehicle_);
    nextCheckTime = now + notPursuitDwell;
  }
}

void CVehicleAiController::WaitStep(CWorldEntity* target) {
  throttle = 0.0f;
  if (!target || !target->GetNode()) return;
  float d2, u, c;
  Bearing(*target->GetWorldPosition(), &d2, &u, &c);
  // A target straight behind has c = 0, which proportional steering would leave there; the >=
  // picks a side so that the turn begins.
  turn = u > 0.0f ? c : (c >= 0.0f ? 1.0f : -1.0f);
  aimPoint = *target->GetTargetWorldPosition();
  if (!AttackCheck()) return;
  // The whole group wakes: every waiting vehicle of the ring pursues.
  CGroundVehicle* self = Ground();
  CGroundVehicle* g = self;
  // The others wake without a distance or sight test of their own. The count bounds the walk
  // should the links never lead back to this vehicle.
  for (int guard = 0; g && guard < 1024; ++guard) {
    CVehicleAiController* k = CVehicleAiController::Of(g);
    if (k && k != this && k->aiState == VAI_WAIT) {
      k->aiState = VAI_PURSUE;
      CVehiclePathNode* end =
          k->currentNode && k->linkIndex >= 0 && k->linkIndex < 3 ? k->currentNode->links[k->linkIndex] : nullptr;
      if (end) VehiclePathInsertDetour(g, end);
      k->nextCheckTime = qTimerGameTime + k->attackDwell;
    }
    g = g->groupLink;
    if (g == self) break;
  }
}

// Leaves throttle alone and never runs AttackCheck, so a holding vehicle aims and fires without
// going into pursuit.
void CVehicleAiController::HoldStep(CWorldEntity* target) {
  if (!target || !target->GetNode()) return;
  float d2, u, c;
  Bearing(*target->GetWorldPosition(), &d2, &u, &c);
  turn = u > 0.0f ? c : (c >= 0.0f ? 1.0f : -1.0f);
  aimPoint = *target->GetTargetWorldPosition();
  if (vehicle_->weaponSet) vehicle_->weaponSet->SetAimPoint(&aimPoint);
  FireDecision(target, d2, u);
}

void CVehicleAiController::FireDecision(CWorldEntity* target, float d2, float u) {
  CWeapon* w = CurrentWeapon();
  if (!w) return;
  const float now = qTimerGameTime;
  const CWeaponDef* def = w->GetDef();
  const float interval = def ? (def->refireGap > 0.0f ? def->refireGap : def->fireTime) : 1.0f;
  const float maxSq = w->GetRangeSquared(), minSq = w->GetMinRangeSquared();
  const bool alive = target && target->IsAlive();
  if (!weapons.beamFiring) {
    // Both range limits are exclusive, and u > 0.75 means within about 41 degrees of the nose.
    // alive also covers a null target, so the target may be used freely below.
    if (!alive || !(now > nextFireTime) || !(u > 0.75f) || !(d2 < maxSq) || !(d2 > minSq)) return;
    fireTrigger = 1;
    nextFireTime = now + interval;
    const uint32_t flags = qWepTypeFlags(w->GetType());
    if (w->IsBeam()) {
      weapons.beamFiring = 1;
      w->StartFire();
    } else if (flags & (QWEP_LOCK_ON | QWEP_LOCK_ON_LEAD)) {
      guided = 1;
      guidedPoint = *target->GetTargetWorldPosition();
      guidedVelocity = target->velocity;
      if (vehicle_->weaponSet) vehicle_->weaponSet->lockOnEnabled = 1;
      w->LockOn(target, nullptr);
    } else {
      guided = 0;
      guidedPoint = guidedVelocity = {};
      w->ClearLock();
    }
    return;
  }
  // For a beam nextFireTime first marks the end of the burst, then the end of the pause. With an
  // interval of 2, a beam started at 10 burns until just past 12 and may restart after about 14.
  // Losing aim, range or target ends it sooner; minimum range is not tested while it burns.
  if (now <= nextFireTime && u >= 0.75f && d2 <= maxSq && alive) return;
  fireTrigger = 0;
  nextFireTime = now + interval;
  // The beam stops with the trigger; it may fire again.
  w->StopFire();
  weapons.beamFiring = 0;
}
