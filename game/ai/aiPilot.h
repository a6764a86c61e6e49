// The AI pilot: the controller of a vehicle no player steers. Its behaviour is a stack of
// layers; each layer runs one order net (through the net's binding) and one order instance,
// both built in place in the layer's own storage. The top layer alone runs; pushing suspends
// the one below, popping resumes it. The parameters are the pilot's first base.
//
// - Game files by role: world/aiNet.* (CAiNode, CAiNet: nearest node, the two preparation passes,
//   HasLineOfSight (the hit record whenever the segment query ran), MobileBaseWaynet), aiOrders.*
//   (templates CAiOrder, CAiLinkedOrder, CAiPlaceOrder; instances; the static orders),
//   aiOrderNets.* (COrderNet, bindings, COrderSet, COrderGroup, IdleNet, HoldNet), aiPilot.*
//   (CAiPilotLayer, CAiPilot: the stack, Think with activation, ammunition calls, hit and timer
//   scans, engagement and retreat rules, the avoidance layer), aiPilotCommands.cpp (the thirteen
//   commands, radio replies, reactions to hits and kills), aiRadio.* (CAiRadioSet: the sixteen
//   cues, "<tag>_<cue>" of any length), aiSequenceOrders.* (the start order of a new net: a
//   lancemate holds in training or escorts the player's mech, any other pilot pushes its nearest
//   node's order; FinishOrder and the three return orders an engagement pushes on a throw-away
//   group; CRepairOrder, which takes a mech to the field base's selected waypoint by a staging
//   point and waits there, shut down, for the service), aiSetMembers.* (escort, attack, circle,
//   random move and avoidance members of an order set, the zig-zag), aiAttack.* (target choice with
//   its search radius and friendly-fire skip, the line-of-fire cone; a contact 30 degrees or more
//   off the horizontal is never chosen, and heat above 1.5 counts as 1.5; CAiAimError, the aim
//   point wandering over a disc across the line of fire; CAiAim and CAiAttackState, held by value
//   in the pilot: acquire, close in, ready, burst, cool down, sustained fire, the alpha strike, the
//   friendly-fire reset), aiParams.* (CAiPilotParams, conditions), aiSteering.* (turn rates,
//   approach, SegmentTracker, CAiPathTravelInstance), aiRoute.* (route search).
//
// - Pilots and deleted entities: an entity's order set outlives it (the mission's nets own it) with
//   its owner cleared; a pilot told to forget the entity pops every layer from the lowest one on
//   its set (the bottom one is reset onto IdleNet) and empties an avoidance layer bound to it.
//   Releasing a net before a rebuild keeps the bottom layer, idle. The avoidance layer's set
//   binding leaves the pilot's home point alone (it lives beside the stack).
//
// - Every pilot embeds a CRouteFollowOrder (aiOrders.h): it hands over to the route's next order
//   after the pilot's route node, and stands without a route.
//
// - Layer storage: instances and bindings are built in place in the layer (ConstructAction,
//   ConstructBinding); the areas hold 17 and 9 pointer-sized words and every class built there
//   asserts at compile time that it fits.
#pragma once

#include "world/aiSwitch.h"

#include <cfloat>
#include <deque>
#include <memory>
#include <string>
#include <typeinfo>

#include "ai/aiAttack.h"
#include "ai/aiParams.h"
#include "ai/aiRadio.h"
#include "ai/aiSteering.h"
#include "entity/aiCalls.h"
#include "world/aiOrderNets.h"
#include "world/vehicles.h"

class CAiPilot;
class CRouteSearch;

// The route holder: owns one search, or nothing.
using RouteHolder = std::unique_ptr<CRouteSearch>;

class CAiPilotLayer {
 public:
  CAiPilotLayer() = default;
  // Copying makes an empty layer: no pilot, no binding, no action.
  CAiPilotLayer(const CAiPilotLayer&) : CAiPilotLayer() {}
  CAiPilotLayer& operator=(const CAiPilotLayer&) = delete;
  // The action, then the binding, destroyed in place.
  virtual ~CAiPilotLayer() { Clear(); }
  virtual void Update(float /*dt*/) {}
  virtual void Finish() {}

  // Keeps an existing pilot; true when the layer's pilot is that one.
  bool SetPilot(CAiPilot* p);
  // New binding of the net (IdleNet when none) and new action of the order (the nearest-node
  // order when none).
  bool ResetLayer(COrderNet* net, CAiOrder* order);
  // The action replaced by the order's instance; the binding kept.
  bool SetAction(CAiOrder* order);
  void DestroyAction();
  void DestroyBinding();
  void Clear() {
    DestroyAction();
    DestroyBinding();
  }
  COrderNet* Net() const;
  void* ActionStorage() { return actionStorage; }
  void* BindingStorage() { return bindingStorage; }

  uint8_t layerFlags = 0;
  CAiPilot* pilot = nullptr;
  COrderNetBinding* binding = nullptr;
  CAiOrderInstance* action = nullptr;
  SteeringTarget steering;
  qVec3 point{0, 0, 0};

 private:
  alignas(kAiStorageAlign) unsigned char bindingStorage[kAiBindingStorageBytes];
  alignas(kAiStorageAlign) unsigned char actionStorage[kAiActionStorageBytes];
};

// Every layer of the stack: the binding's update, then the action's; finishing pops it.
class CAiPushedLayer : public CAiPilotLayer {
 public:
  using CAiPilotLayer::CAiPilotLayer;
  void Update(float dt) override;
  void Finish() override;
};

// The pilot's own collision-avoidance layer, outside the stack; finishing empties it.
class CAiAvoidanceLayer : public CAiPilotLayer {
 public:
  void Update(float dt) override;
  void Finish() override { Clear(); }
};

// A class's name as the event log writes it (demangled, without its namespaces).
std::string AiTypeName(const std::type_info& type);

class CAiPilot : public CAiPilotParams, public virtual CController {
 public:
  // The net given, else the order net of the parameters' home net, else IdleNet.
  CAiPilot(CAiNet* net, const CAiPilotParams& params);
  ~CAiPilot() override;

  // ---- the controller's side
  int Update(float dt) override { return Think(dt) ? 1 : 0; }
  bool AssignOrderNet(CAiNet* net) override;
  CAiPilot* GetAiPilot() override { return this; }
  // Layers running on the entity's order set are popped, and the avoidance layer bound to it
  // emptied: nothing of the pilot keeps pointing into a deleted entity's set.
  void ForgetEntity(CWorldEntity* entity) override;
  // When a layer runs the net of that id: every layer above the bottom one popped and the
  // bottom reset onto IdleNet (the caller assigns the rebuilt net before the next update).
  bool ReleaseOrderNet(int id) override;
  bool IsDriving() override { return true; }
  CAiPilotParams* GetAiParams() override { return this; }
  const CAiPilotParams* GetAiParams() const override { return this; }
  // The record's values become the pilot's parameters.
  CAiPilot* CopyParams(const CAiPilotParams* record) override;

  // ---- what the entity and vehicle code ask of a pilot
  virtual int GetLancemateState() const { return static_cast<int>(block.lancemate); }
  virtual const char* GetPilotName() const { return pilotName.c_str(); }
  virtual CAiPilotParams* GetPilotParams() { return this; }
  virtual void OnSensorReset() {}
  virtual bool IsPilotAlive() { return true; }
  virtual bool IsSensorActive() { return true; }

  // One frame: activation, ammunition calls, conditions, the hit scan, engagement, the timer
  // scan, the top layer (again while an order asks for a re-run), avoidance, AfterThink and
  // the attack behaviour. False only when the pilot was dormant.
  bool Think(float dt);
  virtual void AfterThink(float dt) = 0;
  virtual bool IsNotDisabled() { return block.disabled == 0; }
  virtual bool IsActivationInRange();
  void ClearScanFlag() { scanContactFlag = 0; }

  // ---- engagement and retreat
  // Restarts the top on its net and pushes, on a new group, the group release, the leave-net
  // disable and the return to the net. False (nothing pushed) when the group cannot be made.
  bool PrepareEngagement(COrderNet* net);
  bool ShouldEngage(CVehicle* vehicle, COrderNet* net, CAiOrderInstance* action);
  bool ShouldRetreat(CVehicle* vehicle);
  // Scan/jump choice 0 pushes the scan, 1 the jump; the timer scan disarmed.
  void StartScanOrJump();
  // The entity is going as a target (it died or left): the vehicle's target on it is cleared
  // and the attack starts again. False when it is a vehicle still driven by a pilot.
  bool OnTargetGone(CWorldEntity* entity) override;
  // The entity's order set pushed as a new layer, or the top layer running it popped.
  bool PushOrderNet(CWorldEntity* entity) override;
  bool PopOrderNet(CWorldEntity* entity) override;

  // ---- the attack behaviour
  virtual void ResetAttackState() { attack.Reset(); }
  virtual void UpdateAttack(float dt) { attack.Update(dt); }
  // A team-mate was hit by this pilot's vehicle.
  void OnFriendlyFire(CVehicle* victim) override { attack.OnFriendlyFire(victim); }
  // The attack chose a target outside the aim arc (the AI mech answers with a scan).
  bool OnTargetOutOfArc() override { return false; }

  // ---- commands: 1 done, 0 refused
  virtual int32_t SetCommandValue(int32_t /*value*/) { return 0; }
  // Told the last attacker by the hit scan.
  virtual int32_t OnAttacked(CWorldEntity* /*attacker*/) { return 0; }
  // Disengages, then escorts the contact's entity through its order set.
  virtual int32_t FollowA(SensorContact* contact);
  virtual int32_t FollowB(SensorContact* contact) { return FollowA(contact); }
  // Disengages, then stands on HoldNet.
  virtual int32_t Hold(SensorContact* contact);
  // FollowA for a contact that is no ally of the vehicle / that is one.
  virtual int32_t AttackIfHostileA(SensorContact* contact);
  virtual int32_t EscortIfFriendlyA(SensorContact* contact);
  virtual int32_t FollowC(SensorContact* contact) { return FollowA(contact); }
  virtual int32_t Unavailable(SensorContact* /*contact*/) { return 0; }
  virtual int32_t Repair(SensorContact* contact);
  // The top layer popped unless it is the only one; 1.
  virtual int32_t Disengage(SensorContact* contact = nullptr);
  virtual int32_t AttackIfHostileB(SensorContact* contact) { return AttackIfHostileA(contact); }
  virtual int32_t EscortIfFriendlyB(SensorContact* contact) { return EscortIfFriendlyA(contact); }
  // Command entries 3 to 13 as the lancemate menu gives them: the command, then its reply on
  // the radio. Other entries refuse (and are answered "disregard_order").
  int32_t RadioCommand(int entry, SensorContact* contact);
  // No set: nothing; 0 "disregard_order"; 1 the cue; anything else nothing.
  void RadioReply(int32_t result, int cue);

  // ---- the radio
  // A set only with a sound tag, and only for the player's side while a player vehicle exists.
  void BuildRadioSet();
  virtual bool HasRadioSet() { return radio != nullptr; }
  // Whether the vehicle's fire trigger is held (the vehicle halves answer).
  virtual bool IsTriggerPulled() { return false; }
  virtual void PlayCue(const char* cue);

  // ---- reactions
  void OnHit(const QWepType* type, const gw_di_hit* hit, float damage, CWorldEntity* attacker) override;
  void OnOwnerDestroyed() override;
  void OnKill(CWorldEntity* victim) override;
  // The conditional valve settings evaluated with this pilot and its vehicle.
  void UpdateConditions() override;

  // ---- the stack
  bool PushLayer(COrderNet* net, CAiOrder* order);
  void PushAction(CAiOrder* order);
  bool PushNet(COrderNet* net);
  void ResetTop(COrderNet* net);
  void PopLayer();
  // The top layer popped when it runs the net; false otherwise.
  bool PopLayerOfNet(COrderNet* net);
  // Pops down to and including the layer; the bottom layer stays.
  void PopDownTo(CAiPilotLayer* layer);
  CAiPilotLayer* TopLayer() { return layers.empty() ? nullptr : &layers.back(); }
  int LayerCount() const { return static_cast<int>(layers.size()); }

  float reEnableTime = FLT_MAX;
  qVec3* homePoint = nullptr;
  float attackUntil = FLT_MAX;
  float speedFactor = 1.0f;
  int32_t scanCount = 0;
  float nextTimerScan = FLT_MAX;
  uint8_t scanContactFlag = 0;
  float nextAimScan = 0;
  float nextHitScan = 0;
  uint8_t rerun = 0;
  std::deque<CAiPushedLayer> layers;  // the back is the top
  CAiAvoidanceLayer avoidance;
  uint8_t healthRetreatState = 2;
  float healthFloor = 0;
  RouteHolder routeHolder;
  RouteHolder secondHolder;
  CAiOrder* routeNode = nullptr;
  CRouteFollowOrder routeFollow;
  SegmentTracker tracker;
  qVec3 startPosition{0, 0, 0};
  uint8_t activeWhileShutDown = 0;
  std::unique_ptr<CAiRadioSet> radio;
  CAiAttackState attack;
  // What the event log last heard of this pilot: its top order and layer count.
  const std::type_info* loggedOrder = nullptr;
  size_t loggedLayers = 0;

 private:
  // An `ai` event when the top layer's order or the depth of the stack changed this frame.
  void LogOrderChange();
};

// Switches of the pilot's parameters, as (pilot) callbacks for the node orders: the three
// scan triggers on and off, and enabling or disabling the pilot (either clears a pending
// re-enable time).
using PilotCallback = void (*)(CAiPilot* pilot);
void PilotScanOnAimOn(CAiPilot* pilot);
void PilotScanOnAimOff(CAiPilot* pilot);
void PilotScanOnHitOn(CAiPilot* pilot);
void PilotScanOnHitOff(CAiPilot* pilot);
void PilotScanOnTimeOn(CAiPilot* pilot);
void PilotScanOnTimeOff(CAiPilot* pilot);
void PilotEnable(CAiPilot* pilot);
void PilotDisable(CAiPilot* pilot);
