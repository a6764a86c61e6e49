/*
 * Runs an AI pilot as a stack of layers, each with a binding to an order net and an action that
 * carries out one order. Think is the entry for a frame: it decides whether the pilot is active,
 * evaluates conditions, may push a scan or an engagement, and then updates the top layer, the
 * avoidance layer and the attack. A push suspends the action below and a pop resumes it. Bindings
 * can redirect the pilot's home point and restore it when they end, so layers have to go from the
 * top down.
 */
#include "ai/aiPilot.h"

#include <cstdlib>
#include <map>
#include <string>
#include <typeinfo>

#include <cxxabi.h>

#include "ai/aiPilotCount.h"
#include "ai/aiRoute.h"
#include "ai/aiSequenceOrders.h"
#include "common/eventLog.h"
#include "common/options.h"
#include "common/worldState.h"
#include "qPathNet.h"
#include "qRandom.h"
#include "world/entities.h"

// Goes up by one for each pilot that passes the activation test in Think, until the reset function
// clears it.
int gAiThinkingPilots = 0;

std::string AiTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler returns a malloc buffer, which is copied and then freed. If it fails, the raw
  // type name is used.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  std::free(name);
  // The log names the kind, not its namespace: "(anonymous namespace)::CFoo" reads "CFoo".
  const size_t colon = out.rfind("::");
  return colon == std::string::npos ? out : out.substr(colon + 2);
}

void AiResetThinkingPilotCount() { gAiThinkingPilots = 0; }

// ---- layers ----------------------------------------------------------------------------------

bool CAiPilotLayer::SetPilot(CAiPilot* p) {
  // The first pilot stays for good; a later call with another one changes nothing and returns
  // false.
  if (!pilot) pilot = p;
  return pilot == p;
}

void CAiPilotLayer::DestroyAction() {
  if (action) {
    // The instance lives in the layer's own storage, so its destructor is called directly instead
    // of delete. The pointer is cleared first so that code run by the destructor sees a layer
    // without an action.
    CAiOrderInstance* a = action;
    action = nullptr;
    a->~CAiOrderInstance();
  }
}

void CAiPilotLayer::DestroyBinding() {
  if (binding) {
    // As with the action, Net() already gives null while the binding is being destroyed.
    COrderNetBinding* b = binding;
    binding = nullptr;
    b->~COrderNetBinding();
  }
}

bool CAiPilotLayer::ResetLayer(COrderNet* net, CAiOrder* order) {
  // The old parts must be gone first, because the new ones are built in the same storage. The
  // binding precedes the action, so the new instance finds the layer's net in place.
  Clear();
  binding = (net ? net : IdleNet())->CreateBinding(bindingStorage, this);
  CAiOrder* chosen = order ? order : NearestNodeOrder();
  action = chosen->CreateInstance(actionStorage, this);
  return true;
}

// An action may call this on its own layer, which destroys it in the middle of its call; it must
// not touch its members afterwards. A null order leaves the layer without an action.
bool CAiPilotLayer::SetAction(CAiOrder* order) {
  DestroyAction();
  action = order ? order->CreateInstance(actionStorage, this) : nullptr;
  return true;
}

COrderNet* CAiPilotLayer::Net() const { return binding ? binding->GetNet() : nullptr; }

void CAiPushedLayer::Update(float dt) {
  // The binding goes first: one still waiting for a vehicle completes its snapshot here before the
  // action runs.
  if (binding) binding->Update(dt);
  if (action) action->Update(dt);
}

void CAiPushedLayer::Finish() {
  // Takes off whichever layer is on top, so this layer must be the top one. It no longer exists
  // when the call returns.
  if (pilot) pilot->PopLayer();
}

void CAiAvoidanceLayer::Update(float dt) {
  // A running avoidance action is kept until it ends; a new contact is looked for only without
  // one.
  if (!action && pilot) {
    // The nearest vehicle inside the alert distance: its set's avoidance order, when it makes
    // an instance for this pilot.
    CVehicle* v = pilot->GetVehicle();
    SensorContact* c = v ? v->FirstContactOfKind(3) : nullptr;
    CWorldEntity* e = c ? c->GetEntity() : nullptr;
    CVehicle* other = e ? e->AsVehicle() : nullptr;
    // alertDistance is squared, like the other ranges of the block.
    if (other && c->squaredDistance < pilot->block.alertDistance) {
      COrderSet* set = other->GetOrderSet();
      DestroyBinding();
      binding = set ? set->CreateBinding(BindingStorage(), this) : nullptr;
      // The avoidance layer lives beside the stack, not on it: its binding must not move the
      // pilot's home point, or ending it after a stacked binding went would restore a pointer
      // into that binding's storage.
      if (COrderSetBinding* sb = binding ? binding->AsSetBinding() : nullptr; sb && sb->taken) {
        pilot->homePoint = sb->savedHome;
        sb->taken = false;
      }
      CAiOrder* avoid = set && binding ? set->GetAvoidanceOrder() : nullptr;
      action = avoid ? avoid->CreateInstance(ActionStorage(), this) : nullptr;
      // A binding without an action would have no use, so it goes and the next frame starts
      // afresh.
      if (!action) DestroyBinding();
    }
  }
  if (binding) binding->Update(dt);
  if (action) action->Update(dt);
}

// ---- the pilot -------------------------------------------------------------------------------

CAiPilot::CAiPilot(CAiNet* net, const CAiPilotParams& params) : CAiPilotParams(params) {
  COrderNet* orders = net ? net->AsOrderNet() : nullptr;
  if (!orders) {
    // The home net is looked up only when no net was passed. A net that was passed but holds no
    // orders leads straight to IdleNet.
    CQPathNet* home = net ? nullptr : PathNetFind(block.homeNetId);
    CAiNet* ai = home ? home->AsAiNet() : nullptr;
    orders = ai ? ai->AsOrderNet() : nullptr;
  }
  AssignOrderNet(orders ? orders : IdleNet());
  avoidance.SetPilot(this);
  attack.BindPilot(this);
  BuildRadioSet();
}

CAiPilot::~CAiPilot() {
  routeHolder.reset();
  secondHolder.reset();
  avoidance.Clear();
  // From the top down, without resuming anything.
  while (!layers.empty()) layers.pop_back();
}

bool CAiPilot::AssignOrderNet(CAiNet* net) {
  COrderNet* n = net ? net->AsOrderNet() : nullptr;
  // A net that is no order net leaves the running stack untouched.
  if (!n) return false;
  // Each layer that comes to the top is resumed before it is removed in its turn. The stack then
  // holds one layer, on the new net.
  while (!layers.empty()) {
    layers.pop_back();
    if (CAiPilotLayer* top = TopLayer())
      if (top->action) top->action->Resume();
  }
  CAiPilotLayer& l = layers.emplace_back();
  l.SetPilot(this);
  l.ResetLayer(n, PilotStartOrder());
  return true;
}

// Returns false only for a pilot that is out of activation range and not within the player's
// sensor range; each other path returns true.
bool CAiPilot::Think(float dt) {
  if (!AiEnabled()) {
    StopAll();
    AfterThink(dt);
    return true;
  }
  CVehicle* v = GetVehicle();
  const bool shutDown = v && v->IsShutDown() == 1;
  // The tracker comes before the shutdown test, so it keeps up to date while the vehicle is shut
  // down.
  if (v) tracker.Update(dt, v);
  if (shutDown && !activeWhileShutDown) {
    StopAll();
    AfterThink(dt);
    return true;
  }
  const bool healthRule = (block.flags & AIP_HEALTH_RETREAT) != 0;
  // 2 means the health rule is on but not yet judged in this frame. ShouldRetreat turns it into 1
  // or 0, and the end of Think writes that answer to the flag; a 2 that is still there leaves the
  // flag alone.
  healthRetreatState = healthRule ? 2 : 0;
  if (block.timeoutRule && MissionElapsedTime() > reEnableTime) {
    block.enabled = 1;
    // FLT_MAX disarms the timer, so the pilot is switched on once per timeout.
    reEnableTime = FLT_MAX;
  }

  // Activation: by the player's contact or the nearest enemy's.
  NearestEnemyCache nearest;
  bool active = true;
  if (!block.alwaysActive && v) {
    SensorContact* ref = block.rangeToPlayer ? v->playerContact : nearest.Get(v);
    // With no contact to measure, the pilot stays active. The range is squared and its edge is
    // outside: at a range of 300, stored as 90000, a squared distance of 90000 is inactive.
    if (ref && !(ref->squaredDistance < block.activationRange)) active = false;
  }
  bool result = true;
  if (!active) {
    SensorContact* pc = v ? v->playerContact : nullptr;
    CWorldEntity* pe = pc ? pc->GetEntity() : nullptr;
    CVehicle* player = pe ? pe->AsVehicle() : nullptr;
    // sensorRange is a plain distance and is squared here: 500 gives 250000.
    if (player && pc->squaredDistance < player->sensorRange * player->sensorRange) {
      // The player can see this vehicle: it stands still.
      StopAll();
      AfterThink(dt);
      return true;
    }
    // Out of the player's sight the orders are not updated at all, and neither StopAll nor
    // AfterThink runs.
    result = false;
  } else {
    ++gAiThinkingPilots;
    if (HasRadioSet() && v && v->weaponSet) {
      const float f = GetAmmoMassFactor(v);
      // A factor of 0.05 plays only the first cue; exactly 0.25 plays none.
      if (f < 0.1f)
        PlayCue("out_of_ammo");
      else if (f < 0.25f)
        PlayCue("low_ammo");
    }
    // Conditions come before the orders, so a valve they set is seen by the orders in the same
    // frame.
    UpdateConditions();

    const float now = MissionElapsedTime();
    CAiPilotLayer* top = TopLayer();
    if (scanCount == 0 && block.scanOnHit && now > nextHitScan && WasHitRecently() && top && top->action &&
        top->action->CanScan()) {
      // Spaces the scans out: under constant fire a new one starts only after the interval has
      // passed.
      nextHitScan = now + block.hitScanInterval;
      ResetAttackState();
      OnAttacked(GetHitRecord().attacker);
      StartScanOrJump();
    }

    bool engaged = false;
    // The scan above may have pushed a layer, so the top is fetched again and the new action
    // decides whether an engagement may start.
    top = TopLayer();
    COrderNet* net = top ? top->Net() : nullptr;
    if (v && ShouldEngage(v, net, top ? top->action : nullptr)) {
      SensorContact* c = v->currentTarget ? v->currentTarget : nearest.Get(v);
      CWorldEntity* e = c ? c->GetEntity() : nullptr;
      CVehicle* target = e ? e->AsVehicle() : nullptr;
      // FLT_MAX stands for no target and fails the range test below, which is why target can be
      // used there without a null check.
      const float d2 = target ? c->squaredDistance : FLT_MAX;
      if (d2 < block.leaveNetRange) {
        // Set even if no attack layer can be pushed; it then still holds back the timed scan.
        engaged = true;
        COrderSet* set = target->GetOrderSet();
        CAiOrder* attack = set ? set->GetAttackOrder() : nullptr;
        // The return orders must be on the stack before the attack, so that they are uncovered
        // when the attack layer goes.
        if (set && attack && PrepareEngagement(net)) {
          // Health of 0.8 and a healthChange of 0.25 give a floor of 0.55. With a retreatTime of
          // 20 and a factor of 1.5 the attack may last 30.
          healthFloor = v->GetHealthFraction() - block.healthChange;
          attackUntil = now + block.retreatTime * OptionsGetIntensityBlock().factor[0];
          PushLayer(set, attack);
        }
      }
    }

    if (engaged) {
      nextTimerScan = FLT_MAX;
    } else if (scanCount == 0 && block.scanOnTime) {
      top = TopLayer();
      if (top && top->action && top->action->CanScan()) {
        // FLT_MAX means that no scan is planned: this pass draws a time and a later one starts the
        // scan. The draw runs from 0 to 32767, so both limits can occur; delays of 5 to 15 and a
        // draw of 16384 give about 10.
        if (nextTimerScan == FLT_MAX) {
          const float r = static_cast<float>(qRand() % 32768);
          nextTimerScan = now + block.scanMinDelay + (block.scanMaxDelay - block.scanMinDelay) * r / 32767.0f;
        } else if (now > nextTimerScan) {
          StartScanOrJump();
          nextTimerScan = FLT_MAX;
        }
      }
    }

    // The top is looked up on every pass: an order that pushed or popped takes effect at once.
    do {
      // Cleared before each pass, so an order that wants another pass must ask again. The loop
      // ends at the first update that does not.
      rerun = 0;
      if (CAiPilotLayer* t = TopLayer()) t->Update(dt);
    } while (rerun);
    LogOrderChange();
    if (!shutDown && block.collisionAvoidance == 1) avoidance.Update(dt);
    AfterThink(dt);
    if (!shutDown) UpdateAttack(dt);
  }
  if (healthRetreatState != 2) {
    if (healthRetreatState == 1)
      block.flags |= AIP_HEALTH_RETREAT;
    else
      block.flags &= ~AIP_HEALTH_RETREAT;
  }
  return result;
}

void CAiPilot::LogOrderChange() {
  if (!EventLogOn()) return;
  CAiPilotLayer* top = TopLayer();
  const std::type_info* order = top && top->action ? &typeid(*top->action) : nullptr;
  // Compares the type of the action and the depth of the stack, so a change between two actions of
  // one type at the same depth is not logged.
  if (order == loggedOrder && layers.size() == loggedLayers) return;
  loggedOrder = order;
  loggedLayers = layers.size();
  CVehicle* v = GetVehicle();
  EventLog("ai", {{"pilot", v ? ShownName(v) : ""},
                  {"change", "order"},
                  {"order", order ? AiTypeName(*order) : std::string("none")},
                  {"layers", static_cast<int>(loggedLayers)}});
}

bool CAiPilot::IsActivationInRange() {
  if (block.alwaysActive == 1) return true;
  CVehicle* v = GetVehicle();
  if (!v) return false;
  // Unlike the test in Think, a missing contact counts as out of range here.
  SensorContact* ref = block.rangeToPlayer ? v->playerContact : v->closeContact;
  return ref && ref->squaredDistance < block.activationRange;
}

bool CAiPilot::PrepareEngagement(COrderNet* net) {
  // Sends the layer below back to the nearest node of its net, so it rejoins the net from wherever
  // the fight ends.
  ResetTop(net);
  COrderGroup* group = new (std::nothrow) COrderGroup(1);
  if (!group) return false;
  // These three orders end with this function, so their instances must not keep pointers to them.
  CGroupReleaseOrder release(group);
  CLeaveNetDisableOrder disable;
  CReturnToNetOrder back(net);
  // Pushed in reverse of the order in which they run: return to the net, then the disable order,
  // then the release of the group.
  PushLayer(group, &release);
  PushLayer(group, &disable);
  PushLayer(group, &back);
  return true;
}

bool CAiPilot::ShouldEngage(CVehicle* vehicle, COrderNet* net, CAiOrderInstance* action) {
  if (!block.enabled) return false;
  // The cheap refusals come first; ShouldRetreat is last because it also settles
  // healthRetreatState for the frame.
  if (net && !net->IsInterruptible()) return false;
  if (action && !action->CanEngage()) return false;
  return !ShouldRetreat(vehicle);
}

bool CAiPilot::ShouldRetreat(CVehicle* vehicle) {
  if (!block.enabled) return true;
  const float health = vehicle ? vehicle->GetHealthFraction() : 1.0f;
  // The health rule is judged at most once per frame, and later calls reuse the stored answer.
  // Without a vehicle health counts as 1.0.
  if (healthRetreatState == 2)
    healthRetreatState = (block.flags & AIP_HEALTH_RETREAT) && health < block.retreatHealth ? 1 : 0;
  bool retreat = false;
  if ((block.flags & AIP_NET_DISTANCE_RETREAT) && homePoint && vehicle) {
    const qVec3* p = vehicle->GetWorldPosition();
    const float dx = p->x - homePoint->x, dy = p->y - homePoint->y, dz = p->z - homePoint->z;
    // The squared distance, height included, is set against the squared returnRange; the home
    // point may be a snapshot taken by a binding.
    retreat = dx * dx + dy * dy + dz * dz > block.returnRange;
  }
  retreat = retreat || healthRetreatState == 1;
  retreat = retreat || ((block.flags & AIP_TIME_RETREAT) && attackUntil <= MissionElapsedTime());
  retreat = retreat || ((block.flags & AIP_HEALTH_CHANGE_RETREAT) && health < healthFloor);
  return retreat;
}

void CAiPilot::StartScanOrJump() {
  if (block.scanOrJump == 0)
    PushAction(ScanOrder());
  else if (block.scanOrJump == 1)
    PushAction(JumpOrder());
  else
    return;
  // Drops the planned time, so the next timed scan is drawn anew. A scanOrJump other than 0 or 1
  // returns earlier and keeps it.
  nextTimerScan = FLT_MAX;
}

bool CAiPilot::OnTargetGone(CWorldEntity* entity) {
  CVehicle* ev = entity ? entity->AsVehicle() : nullptr;
  CController* ec = ev ? ev->GetController() : nullptr;
  // True when nothing drives the entity any more. Being this pilot's current target makes it true
  // as well, further down.
  bool result = !(ec && ec->IsDriving());
  CVehicle* v = GetVehicle();
  if (v && entity && v->currentTarget && v->currentTarget->GetEntity() == entity) {
    v->SetTarget(nullptr, false);
    ResetAttackState();
    result = true;
    if (EventLogOn())
      EventLog("ai", {{"pilot", ShownName(v)}, {"change", "target gone"}, {"target", ShownName(entity)}});
  }
  return result;
}

bool CAiPilot::PushOrderNet(CWorldEntity* entity) {
  CAiNet* net = entity ? entity->GetOrderSet() : nullptr;
  COrderNet* n = net ? net->AsOrderNet() : nullptr;
  return n ? PushNet(n) : false;
}

bool CAiPilot::PopOrderNet(CWorldEntity* entity) {
  CAiNet* net = entity ? entity->GetOrderSet() : nullptr;
  return PopLayerOfNet(net ? net->AsOrderNet() : nullptr);
}

void CAiPilot::ForgetEntity(CWorldEntity* entity) {
  // The attack must drop the entity even when the entity has no order set, so this precedes the
  // early return.
  attack.ForgetEntity(entity);
  COrderSet* set = entity ? entity->orderSet : nullptr;
  if (!set) return;
  if (avoidance.Net() == set) avoidance.Clear();
  // The lowest layer on the set and everything above it go, without resuming the layers in
  // between (they may be on the set too); the bottom layer is reset onto IdleNet instead.
  size_t lowest = layers.size();
  // With the set on layers 2 and 4 of 0 to 4, lowest is 2: layers 4 and 3 go silently, then
  // PopLayer removes 2 and resumes 1.
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].Net() == set) {
      lowest = i;
      break;
    }
  if (lowest == layers.size()) return;
  while (layers.size() > lowest + 1) layers.pop_back();
  if (lowest == 0) {
    // The stack must not become empty, so a bottom layer on the set changes its net in place.
    layers.back().ResetLayer(IdleNet(), PilotStartOrder());
    return;
  }
  PopLayer();
}

// One layer on the net is enough to bring the whole stack down, layers on other nets included.
// Without a match nothing changes.
bool CAiPilot::ReleaseOrderNet(int id) {
  bool found = false;
  for (CAiPushedLayer& l : layers)
    if (COrderNet* n = l.Net(); n && n->GetId() == id) found = true;
  if (!found) return false;
  while (layers.size() > 1) PopLayer();
  // The bottom layer stays, idle, so that the pilot never thinks with an empty stack.
  if (!layers.empty()) layers.back().ResetLayer(IdleNet(), nullptr);
  return true;
}

CAiPilot* CAiPilot::CopyParams(const CAiPilotParams* record) {
  // Replaces the parameters only; the stack goes on with the net and orders it has.
  if (record) Assign(*record);
  return this;
}

void CAiPilot::UpdateConditions() {
  if (!conditions) return;
  NearestEnemyCache nearest;
  conditions->Evaluate(this, GetVehicle(), &nearest);
}

// The action below is suspended before the new layer is built. A null net becomes IdleNet and a
// null order the nearest-node order, both in ResetLayer.
bool CAiPilot::PushLayer(COrderNet* net, CAiOrder* order) {
  if (CAiPilotLayer* top = TopLayer())
    if (top->action) top->action->Suspend();
  CAiPilotLayer& l = layers.emplace_back();
  l.SetPilot(this);
  l.ResetLayer(net, order);
  return true;
}

void CAiPilot::PushAction(CAiOrder* order) {
  CAiPilotLayer* top = TopLayer();
  // The new layer gets a binding of its own to the net the top layer is on.
  PushLayer(top ? top->Net() : nullptr, order);
}

bool CAiPilot::PushNet(COrderNet* net) { return PushLayer(net, nullptr); }

void CAiPilot::ResetTop(COrderNet* net) {
  // Replaces the layer's contents in place, without suspending or resuming the layers below.
  if (CAiPilotLayer* top = TopLayer()) top->ResetLayer(net, nullptr);
}

void CAiPilot::PopLayer() {
  if (layers.empty()) return;
  // An action that calls this from the top layer is destroyed here and must not use its members
  // afterwards.
  layers.pop_back();
  if (CAiPilotLayer* top = TopLayer())
    if (top->action) top->action->Resume();
}

bool CAiPilot::PopLayerOfNet(COrderNet* net) {
  CAiPilotLayer* top = TopLayer();
  // Looks at the top layer only; a net further down stays where it is and the result is false.
  if (!net || !top || top->Net() != net) return false;
  PopLayer();
  return true;
}

// Removes the given layer and those above it, but never the bottom one. On a stack A, B, C, D,
// passing B leaves A; a layer that is not in the stack also leaves just A.
void CAiPilot::PopDownTo(CAiPilotLayer* layer) {
  while (layers.size() > 1 && TopLayer() != layer) PopLayer();
  if (layers.size() > 1 && TopLayer() == layer) PopLayer();
}

// ---- parameter switches ------------------------------------------------------------------------

void PilotScanOnAimOn(CAiPilot* p) {
  if (p) p->block.scanOnAim = 1;
}
void PilotScanOnAimOff(CAiPilot* p) {
  if (p) p->block.scanOnAim = 0;
}
void PilotScanOnHitOn(CAiPilot* p) {
  if (p) p->block.scanOnHit = 1;
}
void PilotScanOnHitOff(CAiPilot* p) {
  if (p) p->block.scanOnHit = 0;
}
void PilotScanOnTimeOn(CAiPilot* p) {
  if (p) p->block.scanOnTime = 1;
}
// A planned scan time is kept, so after switching on again a time already past can start a scan at
// once.
void PilotScanOnTimeOff(CAiPilot* p) {
  if (p) p->block.scanOnTime = 0;
}
void PilotEnable(CAiPilot* p) {
  if (!p) return;
  p->block.enabled = 1;
  // Cancels a timed switch-on that is no longer needed.
  p->reEnableTime = FLT_MAX;
}
void PilotDisable(CAiPilot* p) {
  if (!p) return;
  p->block.enabled = 0;
  // Without this, a time set earlier could make Think enable the pilot again under the timeout
  // rule.
  p->reEnableTime = FLT_MAX;
}
