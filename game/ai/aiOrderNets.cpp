/*
 * Builds nets whose children are orders, and the bindings that tie such a net to a pilot layer. A
 * net releases its orders when it is destroyed, and CreateBinding constructs the matching binding
 * in storage the layer hands in. Set and group bindings point the pilot's home point at a position
 * saved inside themselves and put the earlier pointer back when they end, so stacked bindings must
 * end in reverse order of their creation.
 */
#include "world/aiOrderNets.h"

#include "ai/aiPilot.h"
#include "ai/aiSetMembers.h"
#include "world/entities.h"

// ---- order nets ------------------------------------------------------------------------------

COrderNet::COrderNet(int32_t id, CAiOrder** orders, int32_t count) : CAiNet(id) {
  ReserveChildren(count);
  // A null array gives an empty net that still has room for count orders.
  for (int32_t i = 0; orders && i < count; ++i) AppendChild(orders[i]);
}

COrderNet::COrderNet(CAiOrder** orders, int32_t count) : COrderNet(PathNetAllocId(300, 400, 300), orders, count) {}

COrderNet::COrderNet(int32_t id) : CAiNet(id) {}

COrderNet::~COrderNet() {
  for (int32_t i = 0; i < ChildCount(); ++i) {
    CAiOrder* o = NodeAsOrder(children_[i]);
    // The slot is emptied before Release, so that code run by it no longer finds the order through
    // this net. Shared orders such as StopOrder have an empty Release and survive this.
    children_[i] = nullptr;
    if (o) o->Release();
  }
}

// An index out of range gives the terminal order, but an empty slot within range gives null, so
// callers go through NodeAsOrder and test the result.
CQPathNode* COrderNet::ChildAt(int32_t i) {
  if (i >= 0 && i < ChildCount()) return children_[i];
  return TerminalOrder();
}

COrderNetBinding* COrderNet::CreateBinding(void* storage, CAiPilotLayer* layer) {
  return ConstructBinding<COrderPlainBinding>(storage, layer, this);
}

bool COrderNet::SetSearchLock(bool on) {
  // The result says whether the lock changed, so a caller can tell if it was the one that took it.
  if (IsSearchLocked() == on) return false;
  netFlags = static_cast<uint8_t>(on ? netFlags | 1 : netFlags & ~1);
  // An order net's children are orders; with no order marked anywhere there is nothing to clear.
  if (on && CAiOrder::MarkedCount() > 0)
    for (CQPathNode* c : children_)
      if (c) {
        CAiOrder* order = static_cast<CAiOrder*>(static_cast<CAiNode*>(c));
        if (order->IsMarked()) order->SetMark(false);  // unmarked orders stay untouched
      }
  return true;
}

// ---- home-point snapshots ----------------------------------------------------------------------

CHomeSnapshotBinding::~CHomeSnapshotBinding() {
  CAiPilot* p = layer ? layer->pilot : nullptr;
  // The home point refers to savedPosition in this object and would dangle if it were not put
  // back.
  if (taken && p) p->homePoint = savedHome;
}

// Freezes the vehicle's present position as home; later movement does not shift it. Without a
// vehicle nothing changes and taken stays as it was.
bool CHomeSnapshotBinding::TakeSnapshot() {
  CAiPilot* p = layer ? layer->pilot : nullptr;
  CVehicle* v = p ? p->GetVehicle() : nullptr;
  if (!v) return false;
  savedHome = p->homePoint;
  savedPosition = *v->GetWorldPosition();
  p->homePoint = &savedPosition;
  taken = true;
  return true;
}

// ---- order sets --------------------------------------------------------------------------------

COrderSet::COrderSet(CWorldEntity* owner) : COrderNet(PathNetAllocId(300, 400, 300)), owner(owner) {
  ReserveChildren(7);
  ResizeChildren(7);
  // The child index is the member number that Member and the getters rely on: 0 escort, 1 attack,
  // 5 avoidance, and 2, 3, 4 and 6 for the attack modes.
  for (int32_t i = 0; i < 7; ++i) SetChild(i, MakeSetMember(i));
}

const qVec3* COrderSet::GetPosition() { return owner ? owner->GetWorldPosition() : nullptr; }

COrderNetBinding* COrderSet::CreateBinding(void* storage, CAiPilotLayer* layer) {
  return ConstructBinding<COrderSetBinding>(storage, layer, this);
}

CAiOrder* COrderSet::Member(int32_t i) { return i >= 0 && i < ChildCount() ? NodeAsOrder(children_[i]) : nullptr; }

CAiOrder* COrderSet::GetEscortOrder() {
  CAiOrder* m = Member(0);
  return m ? m->AsSetMember() : nullptr;
}
CAiOrder* COrderSet::GetAttackOrder() {
  CAiOrder* m = Member(1);
  return m ? m->AsAttackOrder() : nullptr;
}
CAiOrder* COrderSet::GetAvoidanceOrder() {
  CAiOrder* m = Member(5);
  return m ? m->AsAvoidanceOrder() : nullptr;
}

// Modes 1, 2, 3 and 4 pick members 2, 3, 4 and 6; another mode, such as 0, gives null.
CAiOrder* SetMemberForAttackMode(COrderSet* set, int32_t mode) {
  if (!set) return nullptr;
  CAiOrder* m = nullptr;
  switch (mode) {
    case 1: m = set->Member(2); break;
    case 2: m = set->Member(3); break;
    case 3: return set->Member(4);  // the jump manoeuvre itself: it is no set member
    case 4: m = set->Member(6); break;
    default: return nullptr;
  }
  return m ? m->AsSetMember() : nullptr;
}

COrderSetBinding::COrderSetBinding(CAiPilotLayer* layer, COrderSet* set) : CHomeSnapshotBinding(layer), set(set) {
  CAiPilot* p = layer ? layer->pilot : nullptr;
  if (!p || !p->GetVehicle())
    pending = true;
  else
    Take();
}

// Both callers have checked the layer, the pilot and its vehicle, so none is tested again.
void COrderSetBinding::Take() {
  TakeSnapshot();
  CAiPilot* p = layer->pilot;
  member = SetMemberForAttackMode(set, p->block.attackMode);
}

void COrderSetBinding::Update(float) {
  CAiPilot* p = layer ? layer->pilot : nullptr;
  // A pilot that had no vehicle at construction is looked at on each update until it has one;
  // pending then drops, so the snapshot is taken once.
  if (pending && p && p->GetVehicle()) {
    pending = false;
    Take();
  }
}

// ---- groups ------------------------------------------------------------------------------------

COrderGroup::COrderGroup(int32_t capacity) : COrderNet(PathNetAllocId(300, 400, 300)) {
  ReserveChildren(capacity);
  AppendChild(StopOrder());
}

COrderNetBinding* COrderGroup::CreateBinding(void* storage, CAiPilotLayer* layer) {
  return ConstructBinding<COrderGroupBinding>(storage, layer, this);
}

COrderGroupBinding::COrderGroupBinding(CAiPilotLayer* layer, COrderGroup* group)
    : CHomeSnapshotBinding(layer), group(group) {
  TakeSnapshot();
}

COrderGroupBinding::~COrderGroupBinding() {
  CAiPilot* p = layer ? layer->pilot : nullptr;
  // This runs before the base destructor, while savedHome still tells whether a home point existed
  // earlier. If none did, this was the outermost snapshot, so the attack's time limit and health
  // floor are lifted.
  if (taken && p && !savedHome) {
    p->attackUntil = FLT_MAX;
    p->healthFloor = 0;
  }
}
