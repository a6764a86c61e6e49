/*
 * Runs an AI pilot as a stack of layers, each pairing an order-net binding with a current action.
 * Think updates just the top layer; pushing suspends the action below and popping resumes it.
 * Assigning a net replaces the whole stack with one fresh layer. One switch shared by all pilots
 * turns thinking on or off.
 */
#include "aiPilot.h"

#include "aiRoute.h"
#include "aiSetMembersLeast.h"
#include "qPathNet.h"

namespace {
bool gAiOn = false;
}

void AiEnable() { gAiOn = true; }
void AiDisable() { gAiOn = false; }
bool AiEnabled() { return gAiOn; }

// ---- layers ----------------------------------------------------------------------------------

bool CAiPilotLayer::SetPilot(CAiPilot* p) {
  if (!pilot) pilot = p;
  return pilot == p;
}

void CAiPilotLayer::DestroyAction() {
  if (action) {
    // The member is cleared before the destructor runs, so a nested call finds no action to
    // destroy twice. The object lives in actionStorage, hence the explicit destructor instead of
    // delete.
    CAiOrderInstance* a = action;
    action = nullptr;
    a->~CAiOrderInstance();
  }
}

void CAiPilotLayer::DestroyBinding() {
  if (binding) {
    COrderNetBinding* b = binding;
    binding = nullptr;
    b->~COrderNetBinding();
  }
}

bool CAiPilotLayer::ResetLayer(COrderNet* net, CAiOrder* order) {
  // Clearing comes first because the new binding and action are built in the same storage as the
  // old ones.
  Clear();
  binding = (net ? net : IdleNet())->CreateBinding(bindingStorage, this);
  action = (order ? order : NearestNodeOrder())->CreateInstance(actionStorage, this);
  return true;
}

bool CAiPilotLayer::SetAction(CAiOrder* order) {
  DestroyAction();
  // Unlike ResetLayer, a null order here leaves the layer without an action.
  action = order ? order->CreateInstance(actionStorage, this) : nullptr;
  return true;
}

COrderNet* CAiPilotLayer::Net() const { return binding ? binding->GetNet() : nullptr; }

void CAiPushedLayer::Update(float dt) {
  if (binding) binding->Update(dt);
  if (action) action->Update(dt);
}

void CAiPushedLayer::Finish() {
  if (pilot) pilot->PopLayer();
}

void CAiAvoidanceLayer::Update(float dt) {
  if (binding) binding->Update(dt);
  if (action) action->Update(dt);
}

// ---- the pilot -------------------------------------------------------------------------------

CAiPilot::CAiPilot(CAiNet* net, const CAiPilotParams& params) : CAiPilotParams(params) {
  COrderNet* orders = net ? net->AsOrderNet() : nullptr;
  if (!orders) {
    // The home net is looked up only when no net was given; a given net without orders leads
    // straight to the idle net.
    CQPathNet* home = net ? nullptr : PathNetFind(block.homeNetId);
    CAiNet* ai = home ? home->AsAiNet() : nullptr;
    orders = ai ? ai->AsOrderNet() : nullptr;
  }
  AssignOrderNet(orders ? orders : IdleNet());
  avoidance.SetPilot(this);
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
  // Refused before the stack is touched, so a false result leaves the running layers as they were.
  if (!n) return false;
  while (!layers.empty()) {
    layers.pop_back();
    // Each uncovered action is resumed before the next pass removes it, so a suspended action is
    // not destroyed while still suspended.
    if (CAiPilotLayer* top = TopLayer())
      if (top->action) top->action->Resume();
  }
  CAiPilotLayer& l = layers.emplace_back();
  l.SetPilot(this);
  l.ResetLayer(n, PilotStartOrder());
  return true;
}

bool CAiPilot::Think(float dt) {
  if (!gAiOn) {
    StopAll();
    AfterThink(dt);
    return true;
  }
  if (CVehicle* v = GetVehicle()) tracker.Update(dt, v);
  // The top is looked up on every pass: an order that pushed or popped takes effect at once.
  do {
    // Cleared before the update so that an order can set it to get another pass in the same frame,
    // with the same dt. The loop ends on the first pass that leaves it at 0.
    rerun = 0;
    if (CAiPilotLayer* top = TopLayer()) top->Update(dt);
  } while (rerun);
  AfterThink(dt);
  return true;
}

void CAiPilot::UpdateConditions() {
  if (!conditions) return;
  // The cache lives for this one evaluation, so no nearest enemy is carried over to the next.
  NearestEnemyCache nearest;
  conditions->Evaluate(this, GetVehicle(), &nearest);
}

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
  // The new layer keeps the current top's net; with an empty stack the null net becomes the idle
  // net in ResetLayer.
  PushLayer(top ? top->Net() : nullptr, order);
}

bool CAiPilot::PushNet(COrderNet* net) { return PushLayer(net, nullptr); }

void CAiPilot::ResetTop(COrderNet* net) {
  // Replaces the top layer's contents in place, so the layer below is neither suspended nor
  // resumed.
  if (CAiPilotLayer* top = TopLayer()) top->ResetLayer(net, nullptr);
}

void CAiPilot::PopLayer() {
  if (layers.empty()) return;
  layers.pop_back();
  if (CAiPilotLayer* top = TopLayer())
    if (top->action) top->action->Resume();
}

bool CAiPilot::PopLayerOfNet(COrderNet* net) {
  CAiPilotLayer* top = TopLayer();
  if (!net || !top || top->Net() != net) return false;
  PopLayer();
  return true;
}

void CAiPilot::PopDownTo(CAiPilotLayer* layer) {
  while (layers.size() > 1 && TopLayer() != layer) PopLayer();
  // The named layer goes too, but the bottom one always stays: with A, B, C, naming B leaves A,
  // and naming A also leaves A. A layer not in the stack unwinds it to the bottom.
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
void PilotScanOnTimeOff(CAiPilot* p) {
  if (p) p->block.scanOnTime = 0;
}
void PilotEnable(CAiPilot* p) {
  if (!p) return;
  p->block.enabled = 1;
  // Both switches overwrite reEnableTime, so a time set earlier does not outlast either call.
  p->reEnableTime = FLT_MAX;
}
void PilotDisable(CAiPilot* p) {
  if (!p) return;
  p->block.enabled = 0;
  p->reEnableTime = FLT_MAX;
}
