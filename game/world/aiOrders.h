// AI orders. A template (CAiOrder) is a node of an order net, shared by every pilot that runs
// it, holding only parameters and links; an instance (CAiOrderInstance) is one pilot's running
// state of it, built in place inside a layer of that pilot and never on the heap.
//
// An instance may, from its Update: steer through its pilot's controller; hand over with
// SetAction on its layer (which destroys the caller in place: it must not touch its fields
// afterwards), setting the pilot's re-run flag to run the successor in the same frame; finish
// its layer (a pushed layer pops, destroying the caller); push further layers.
//
// - The static orders and both global nets are one record built on first use (terminal, stop,
//   nearest-node, jump and scan orders, then IdleNet and HoldNet, whose registration builds the
//   registry first), so they exist before any pilot whatever the static construction order and go
//   in reverse at exit.
//
// - The nearest-node order never hands over to itself (a pilot whose net is missing stands still on
//   IdleNet). An empty COrderNet answers ChildAt with the terminal order. Attack mode 3 takes the
//   set's jump manoeuvre as its member.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "world/aiNet.h"

class CAiPilot;
class CAiPilotLayer;
class CAiOrderInstance;
class CAiPlaceOrder;
class CController;
class CVehicle;
struct SteeringTarget;

// ---- layer storage ---------------------------------------------------------------------------
// The action area held 17 words and the binding area 9 when words were 32 bits; every field of
// an instance or binding is at most pointer-sized, so each word here is sized for a pointer.
// Every class built in an area asserts that it fits.
constexpr size_t kAiStorageAlign = alignof(std::max_align_t);
constexpr size_t kAiActionStorageBytes = 17 * sizeof(void*);
constexpr size_t kAiBindingStorageBytes = 9 * sizeof(void*);

template <class T, class... A>
T* ConstructAction(void* storage, A&&... args) {
  static_assert(sizeof(T) <= kAiActionStorageBytes, "instance does not fit a layer's action storage");
  static_assert(alignof(T) <= kAiStorageAlign, "instance alignment beyond a layer's storage");
  return storage ? new (storage) T(std::forward<A>(args)...) : nullptr;
}
template <class T, class... A>
T* ConstructBinding(void* storage, A&&... args) {
  static_assert(sizeof(T) <= kAiBindingStorageBytes, "binding does not fit a layer's binding storage");
  static_assert(alignof(T) <= kAiStorageAlign, "binding alignment beyond a layer's storage");
  return storage ? new (storage) T(std::forward<A>(args)...) : nullptr;
}

// ---- templates -------------------------------------------------------------------------------

class CAiOrder : public CAiNode {
 public:
  CAiOrder() = default;
  ~CAiOrder() override;

  int32_t LinkCount() override { return 0; }
  CQPathNode* Link(int32_t i) override;
  CQPathNode* NullNode() override;
  bool IsPlace() override { return false; }
  qVec3* OwnPosition() override { return nullptr; }
  CAiOrder* AsOrder() override { return this; }

  // Builds the instance in the storage and binds it to the layer; null storage gives null.
  virtual CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer);
  virtual CAiOrder* AsSetMember() { return nullptr; }
  virtual CAiOrder* AsAttackOrder() { return nullptr; }
  virtual CAiOrder* AsAvoidanceOrder() { return nullptr; }
  virtual CAiPlaceOrder* AsPlaceOrder() { return nullptr; }
  // Destroys and frees a heap template (its net is going); static orders ignore it.
  virtual void Release() { delete this; }
  // The weight toward this order from the node, steering from the node's own position.
  float SteerTo(CAiPilot* pilot, CQPathNode* from);
  // Weight of the link toward this order from the node: > 0 selectable.
  virtual float ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target);
  // Whether the pilot may continue through this order coming from the node.
  virtual bool CanPass(CAiPilot* /*pilot*/, CQPathNode* /*from*/) { return true; }
  // The mark bit of flags; set and cleared only here, so that the orders marked are counted.
  bool SetMark(bool on);
  bool IsMarked() const { return (flags & 1) != 0; }
  // How many orders are marked now (0 lets a net's search lock skip its sweep).
  static int32_t MarkedCount();

  uint8_t flags = 0;
  // Scratch of the route search: the search stamp that last met the order and its index there.
  uint32_t searchStamp = 0;
  int32_t searchIndex = -1;
};

// An order followed by exactly one next order.
class CAiLinkedOrder : public CAiOrder {
 public:
  CAiLinkedOrder();
  int32_t LinkCount() override;
  CQPathNode* Link(int32_t i) override;
  int32_t IndexOfLink(CQPathNode* n) override { return n && n == next ? 0 : -1; }
  const qVec3* Position() override { return next ? next->Position() : DefaultPosition(); }
  int32_t AddLink(CQPathNode* n) override;
  int32_t RemoveLinkTo(CQPathNode* n) override;
  int32_t RebindLinkTo(CQPathNode* n) override;
  int32_t SetLink(CQPathNode* from, int32_t i) override;
  int32_t RemoveLinkAt(CQPathNode* from, int32_t i) override;
  int32_t Rebind(CQPathNode*, int32_t) override { return 1; }
  void ResolveLinks(CAiNet* net) override;
  float ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) override;
  // Net building: the next order as a child index of the net (resolved by ResolveLinks).
  void SetNextIndex(int32_t index) { pendingNext = index; }

  CAiOrder* next;
  int32_t pendingNext = -1;
};

// An order with its own place, a name and any number of links.
class CAiPlaceOrder : public CAiOrder {
 public:
  CAiPlaceOrder() = default;
  ~CAiPlaceOrder() override;
  bool IsPlace() override { return true; }
  qVec3* OwnPosition() override { return &position; }
  const char* GetName() override { return name; }
  void SetName(const char* text);
  int32_t SetPosition(const qVec3* v) override;
  int32_t LinkCount() override { return static_cast<int32_t>(links.size()); }
  CQPathNode* Link(int32_t i) override;
  int32_t IndexOfLink(CQPathNode* n) override;
  int32_t AddLink(CQPathNode* n) override;
  int32_t SetLink(CQPathNode* from, int32_t i) override;
  int32_t RemoveLinkTo(CQPathNode* n) override;
  int32_t RemoveLinkAt(CQPathNode* from, int32_t i) override;
  int32_t RebindLinkTo(CQPathNode* n) override;
  int32_t Rebind(CQPathNode*, int32_t) override { return 1; }
  void ResolveLinks(CAiNet* net) override;
  CAiPlaceOrder* AsPlaceOrder() override { return this; }
  // Net building: the links as child indexes of the net (resolved by ResolveLinks).
  void SetLinkIndexes(std::vector<int32_t> indexes) { pendingLinks = std::move(indexes); }

  char* name = nullptr;
  qVec3 position{};
  std::vector<CAiOrder*> links;
  std::vector<int32_t> pendingLinks;
};

// The order a node resolves to; null for none.
CAiOrder* NodeAsOrder(CQPathNode* node);

// ---- instances -------------------------------------------------------------------------------

class CAiOrderInstance {
 public:
  explicit CAiOrderInstance(CAiPilotLayer* layer) : layer(layer) {}
  CAiOrderInstance(const CAiOrderInstance&) = delete;
  CAiOrderInstance& operator=(const CAiOrderInstance&) = delete;
  virtual ~CAiOrderInstance() = default;
  // Whether the pilot may leave this order to engage a target.
  virtual bool CanEngage() { return true; }
  // Whether the hit and timer scan triggers may interrupt this order.
  virtual bool CanScan() { return true; }
  // A layer is about to be pushed over this one / the layer above was popped.
  virtual void Suspend() {}
  virtual void Resume() {}
  // One frame: the base stops the vehicle.
  virtual void Update(float dt);
  virtual CAiOrder* CurrentOrder() { return nullptr; }

  CAiPilot* Pilot() const;
  CController* Controller() const;
  CVehicle* Vehicle() const;
  // StopAll, then the fire command off.
  void StopVehicle() const;

  CAiPilotLayer* layer;
};

// The base of the set members' instances: two pointers and a flag byte; never interrupted.
class CAiCombatInstance : public CAiOrderInstance {
 public:
  using CAiOrderInstance::CAiOrderInstance;
  bool CanEngage() override { return false; }
  bool CanScan() override { return false; }
  void* first = nullptr;
  void* second = nullptr;
  uint8_t combatFlags = 0;
};

// The order every pilot holds to follow its route: it takes the route's next order after the
// pilot's route node, and stands while there is none. It belongs to no net and no order hands
// over to it (aiNodeOrders.cpp).
class CRouteFollowOrder : public CAiOrder {
 public:
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  void Release() override {}
};

// ---- the static orders -------------------------------------------------------------------------
// Built before any pilot (the registry of nets, then the terminal and stop orders, the
// nearest-node, jump and scan orders, then IdleNet and HoldNet) on first use, whatever the
// order of static construction, and destroyed in reverse at exit.
CAiOrder* TerminalOrder();
CAiOrder* StopOrder();
CAiOrder* NearestNodeOrder();
CAiOrder* JumpOrder();
CAiOrder* ScanOrder();
COrderNet* IdleNet();
COrderNet* HoldNet();
