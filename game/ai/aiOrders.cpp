/*
 * Implements the orders, the links between them, the instances that carry them out and the shared
 * static orders and nets. An order is a template: CreateInstance builds an instance in a layer's
 * storage, and the instance's Update does the work. AddLink chooses a slot and passes the request
 * to the target order, while SetLink is what stores the pointer. The terminal order stands for an
 * absent link, so its address is compared throughout and must stay the same for the whole run.
 */
#include "world/aiOrders.h"

#include <cstdlib>
#include <cstring>

#include "ai/aiManoeuvres.h"
#include "ai/aiPilot.h"
#include "ai/aiSequenceOrders.h"
#include "ai/aiSteering.h"
#include "world/aiOrderNets.h"

// ---- templates -------------------------------------------------------------------------------

CQPathNode* CAiOrder::Link(int32_t) { return TerminalOrder(); }
CQPathNode* CAiOrder::NullNode() { return TerminalOrder(); }

CAiOrderInstance* CAiOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CAiOrderInstance>(storage, layer);
}

// The start of the steering target is the place of the node come from, or that node's default
// position if it has no place of its own.
float CAiOrder::SteerTo(CAiPilot* pilot, CQPathNode* from) {
  SteeringTarget t;
  const qVec3* p = from ? from->OwnPosition() : nullptr;
  StartSteeringTarget(&t, p ? p : (from ? from->DefaultPosition() : nullptr));
  return ComputeSteering(pilot, from, &t);
}

// An order without a place ends the target at its own start, and the vehicle's forward direction
// serves as the fallback. The result is the constant 1048575, whatever the target.
float CAiOrder::ComputeSteering(CAiPilot* pilot, CQPathNode*, SteeringTarget* target) {
  if (target) {
    qVec3 fallback{0, 0, 0};
    CVehicle* v = pilot ? pilot->GetVehicle() : nullptr;
    if (v) v->GetForwardXZ(&fallback);
    const qVec3* end = OwnPosition();
    CompleteSteeringTarget(target, end ? end : &target->start, &fallback, 0);
  }
  return static_cast<float>((1 << 20) - 1);
}

namespace {
int32_t gMarkedOrders = 0;
}  // namespace

// A marked order must leave the count when it dies, or SetSearchLock would go on walking nets for
// marks that no longer exist.
CAiOrder::~CAiOrder() {
  if (IsMarked()) --gMarkedOrders;
}

bool CAiOrder::SetMark(bool on) {
  // The count moves only on a real change, so marking twice counts once. It has to come before the
  // flag is written, while IsMarked still gives the old state.
  if (on != IsMarked()) gMarkedOrders += on ? 1 : -1;
  flags = static_cast<uint8_t>(on ? flags | 1 : flags & ~1);
  return on;
}

int32_t CAiOrder::MarkedCount() { return gMarkedOrders; }

// Resolves the node first and then asks it for its order. A null node, a failed resolve and a node
// that is no order all end as null.
CAiOrder* NodeAsOrder(CQPathNode* node) {
  CQPathNode* r = node ? node->Resolve() : nullptr;
  return r ? static_cast<CAiNode*>(r)->AsOrder() : nullptr;
}

// ---- linked orders ---------------------------------------------------------------------------

CAiLinkedOrder::CAiLinkedOrder() : next(TerminalOrder()) {}

int32_t CAiLinkedOrder::LinkCount() { return next != TerminalOrder() ? 1 : 0; }

// SetLink stores null when it is given a node that is no order, hence the test of next as well as
// of the index.
CQPathNode* CAiLinkedOrder::Link(int32_t i) { return i == 0 && next ? next : TerminalOrder(); }

int32_t CAiLinkedOrder::AddLink(CQPathNode* n) {
  // There is room for one link, so a second is refused until the first is removed.
  if (next != TerminalOrder()) return 0;
  CAiOrder* o = NodeAsOrder(n);
  return o ? o->RequestSetLink(this, 0) : 0;
}

// The linked order is asked to carry out the removal. A node that is not the present link gives 0
// and changes nothing.
int32_t CAiLinkedOrder::RemoveLinkTo(CQPathNode* n) { return n && n == next ? next->RequestRemoveLink(this, 0) : 0; }

int32_t CAiLinkedOrder::RebindLinkTo(CQPathNode* n) { return n && n == next ? next->RequestRebind(this, 0) : 0; }

int32_t CAiLinkedOrder::SetLink(CQPathNode* from, int32_t) {
  next = NodeAsOrder(from);
  return 1;
}

int32_t CAiLinkedOrder::RemoveLinkAt(CQPathNode*, int32_t) {
  next = TerminalOrder();
  return 1;
}

// Turns the child index noted in pendingNext into a pointer, so the net's children must be in
// place first. An index the net does not have ends as the terminal order: index 3 in an order net
// of 3 children, for example. The index is used up in each case, and a negative one leaves next
// alone.
void CAiLinkedOrder::ResolveLinks(CAiNet* net) {
  if (pendingNext < 0 || !net) {
    pendingNext = -1;
    return;
  }
  CAiOrder* o = NodeAsOrder(net->ChildAt(pendingNext));
  next = o && o != TerminalOrder() ? o : TerminalOrder();
  pendingNext = -1;
}

// Takes no part in the route itself and passes the unchanged target on to the next order.
float CAiLinkedOrder::ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) {
  return next ? next->ComputeSteering(pilot, from, target) : 0.0f;
}

// ---- place orders ----------------------------------------------------------------------------

CAiPlaceOrder::~CAiPlaceOrder() { std::free(name); }

void CAiPlaceOrder::SetName(const char* text) {
  std::free(name);
  name = text ? strdup(text) : nullptr;
}

int32_t CAiPlaceOrder::SetPosition(const qVec3* v) {
  if (v) position = *v;
  return 1;
}

CQPathNode* CAiPlaceOrder::Link(int32_t i) {
  return i >= 0 && i < LinkCount() && links[i] ? links[i] : TerminalOrder();
}

// The node is resolved before the search, because links holds resolved orders.
int32_t CAiPlaceOrder::IndexOfLink(CQPathNode* n) {
  CAiOrder* o = NodeAsOrder(n);
  if (!o) return -1;
  for (size_t i = 0; i < links.size(); ++i)
    if (links[i] == o) return static_cast<int32_t>(i);
  return -1;
}

// Refuses duplicates and fills the first free slot before growing the list: adding C to {A,
// terminal, B} uses slot 1. The slot must exist before the request is made, since SetLink ignores
// an index out of range.
int32_t CAiPlaceOrder::AddLink(CQPathNode* n) {
  CAiOrder* o = NodeAsOrder(n);
  if (!o || IndexOfLink(o) >= 0) return 0;
  int32_t slot = -1;
  for (size_t i = 0; i < links.size() && slot < 0; ++i)
    if (links[i] == TerminalOrder()) slot = static_cast<int32_t>(i);
  if (slot < 0) {
    links.push_back(TerminalOrder());
    slot = static_cast<int32_t>(links.size()) - 1;
  }
  return o->RequestSetLink(this, slot);
}

int32_t CAiPlaceOrder::SetLink(CQPathNode* from, int32_t i) {
  if (i >= 0 && i < LinkCount()) links[i] = NodeAsOrder(from);
  return 1;
}

int32_t CAiPlaceOrder::RemoveLinkTo(CQPathNode* n) {
  const int32_t i = IndexOfLink(n);
  return i >= 0 ? links[i]->RequestRemoveLink(this, i) : 0;
}

int32_t CAiPlaceOrder::RemoveLinkAt(CQPathNode*, int32_t i) {
  // The slot is blanked and not erased, so the indices of the other links stay valid.
  if (i >= 0 && i < LinkCount()) links[i] = TerminalOrder();
  return 1;
}

int32_t CAiPlaceOrder::RebindLinkTo(CQPathNode* n) {
  const int32_t i = IndexOfLink(n);
  return i >= 0 ? links[i]->RequestRebind(this, i) : 0;
}

// Replaces the links with the orders behind the pending child indices. Those that lead to no order
// or to the terminal one are dropped, so later links move up: {0, 9, 2} in an order net of 3
// orders gives two links. With a null net the indices stay pending.
void CAiPlaceOrder::ResolveLinks(CAiNet* net) {
  if (!net) return;
  links.clear();
  for (int32_t index : pendingLinks) {
    CAiOrder* o = NodeAsOrder(net->ChildAt(index));
    if (o && o != TerminalOrder()) links.push_back(o);
  }
  pendingLinks.clear();
}

// ---- instances -------------------------------------------------------------------------------

CAiPilot* CAiOrderInstance::Pilot() const { return layer ? layer->pilot : nullptr; }
CController* CAiOrderInstance::Controller() const { return Pilot(); }
CVehicle* CAiOrderInstance::Vehicle() const {
  CAiPilot* p = Pilot();
  return p ? p->GetVehicle() : nullptr;
}

// Does nothing when the layer has no pilot yet.
void CAiOrderInstance::StopVehicle() const {
  if (CController* c = Controller()) {
    c->StopAll();
    c->SetCommandFlag(0);
  }
}

void CAiOrderInstance::Update(float) { StopVehicle(); }

// ---- the static orders -------------------------------------------------------------------------

namespace {

// An order that stops the vehicle every frame and names itself as the current order.
class CStandingOrder : public CAiOrder {
 public:
  class Instance : public CAiOrderInstance {
   public:
    // The instance keeps a pointer to its order, so the order must outlive it. The orders of this
    // class used here are static.
    Instance(CAiPilotLayer* layer, CAiOrder* order) : CAiOrderInstance(layer), order(order) {}
    CAiOrder* CurrentOrder() override { return order; }
    CAiOrder* order;
  };
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override {
    return ConstructAction<Instance>(storage, layer, this);
  }
  // The order is part of the static record and shared between nets, so a net that releases its
  // children must not destroy it.
  void Release() override {}
};

// Hands over to the nearest node of the layer's net, in the same frame. A net whose nearest
// node is this order itself (IdleNet) would hand over to itself without end: the layer then
// stands still.
class CNearestNodeOrder : public CAiOrder {
 public:
  class Instance : public CAiOrderInstance {
   public:
    Instance(CAiPilotLayer* layer, CAiOrder* order) : CAiOrderInstance(layer), order(order) {}
    // This instance only picks the next order, so neither an engagement nor a scan may start from
    // it.
    bool CanEngage() override { return false; }
    bool CanScan() override { return false; }
    CAiOrder* CurrentOrder() override { return order; }
    void Update(float) override {
      StopVehicle();
      CAiPilot* pilot = Pilot();
      CVehicle* v = Vehicle();
      COrderNet* net = layer ? layer->Net() : nullptr;
      // Without a vehicle or a net the instance stays in place and tries again on the next update.
      if (!v || !net) return;
      CAiOrder* next = NodeAsOrder(net->FindNearestNode(v->GetWorldPosition()));
      if (!next || next == order) return;
      // SetAction ends this object and its members with it, so the layer and the pilot are held in
      // locals for the lines that follow.
      CAiPilotLayer* l = layer;
      l->SetAction(next);  // destroys this instance
      // Makes the pilot's Think update the top layer once more in this frame, so the new order
      // starts without a frame of delay.
      pilot->rerun = 1;
    }
    CAiOrder* order;
  };
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override {
    return ConstructAction<Instance>(storage, layer, this);
  }
  void Release() override {}
};

struct AiStatics {
  AiStatics()
      : idle(PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, PathNetPersistentIdBase)),
        hold(PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, PathNetPersistentIdBase)) {
    // The idle net leads to the nearest-node order, which stands still there, and the hold net
    // leads to the stop order.
    idle.Append(&nearest);
    hold.Append(&stop);
  }
  // Members are built in this order and destroyed in reverse; the registry of nets is built by
  // IdleNet's registration, before this record is complete, so it outlives both nets.
  CStandingOrder terminal;
  CStandingOrder stop;
  CNearestNodeOrder nearest;
  CJumpManoeuvreOrder jump;
  CScanManoeuvreOrder scan;
  // The nets come after the orders they hold: they are destroyed first and their destructor still
  // calls Release on those orders.
  CIdleNet idle;
  CHoldNet hold;
};

// The first accessor called builds the whole record, so the shared orders can be used from other
// static initialisers too.
AiStatics& statics() {
  static AiStatics s;
  return s;
}

}  // namespace

CAiOrder* TerminalOrder() { return &statics().terminal; }
CAiOrder* StopOrder() { return &statics().stop; }
CAiOrder* NearestNodeOrder() { return &statics().nearest; }
CAiOrder* JumpOrder() { return &statics().jump; }
CAiOrder* ScanOrder() { return &statics().scan; }
COrderNet* IdleNet() { return &statics().idle; }
COrderNet* HoldNet() { return &statics().hold; }
