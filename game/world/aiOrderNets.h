// Order nets: path nets whose children are order templates. Every layer of a pilot runs one,
// through a binding the net builds inside the layer. Five shapes: the plain net the builders
// fill, an entity's order set (how other pilots act toward that entity), the throw-away group
// of an engagement, and the two global nets, IdleNet and HoldNet.
#pragma once

#include "qMath.h"
#include "world/aiOrders.h"

class CWorldEntity;
class COrderSet;
class COrderSetBinding;

class COrderNet : public CAiNet {
 public:
  // Room for count children; the orders (when given) appended in order.
  COrderNet(int32_t id, CAiOrder** orders, int32_t count);
  // The same with the first free id of 300..399.
  COrderNet(CAiOrder** orders, int32_t count);
  explicit COrderNet(int32_t id);
  // Every child released (static orders ignore it).
  ~COrderNet() override;

  // Out of range, and for an empty net, the terminal order.
  CQPathNode* ChildAt(int32_t i) override;
  void PrepareNodes() override {}
  void FinalizeNodes() override {}
  COrderNet* AsOrderNet() override { return this; }

  // May a command cancel the pilot's layers down to a layer of this net.
  virtual bool CanCancel() { return false; }
  // May the pilot push another layer over a layer of this net.
  virtual bool IsInterruptible() { return true; }
  virtual COrderSet* AsOrderSet() { return nullptr; }
  // The net's binding built in the layer's storage; null storage gives null.
  virtual class COrderNetBinding* CreateBinding(void* storage, CAiPilotLayer* layer);

  // Taking the lock (on) clears every child's mark. True when the lock changed.
  bool SetSearchLock(bool on);
  bool IsSearchLocked() const { return (netFlags & 1) != 0; }
  void Append(CAiOrder* order) { AppendChild(order); }

  uint8_t netFlags = 0;
};

// The running part of an order net inside one pilot layer; destroyed in place by the layer.
class COrderNetBinding {
 public:
  explicit COrderNetBinding(CAiPilotLayer* layer) : layer(layer) {}
  COrderNetBinding(const COrderNetBinding&) = delete;
  COrderNetBinding& operator=(const COrderNetBinding&) = delete;
  virtual ~COrderNetBinding() = default;
  // Before the layer's order instance each frame.
  virtual void Update(float /*dt*/) {}
  virtual COrderNet* GetNet() { return nullptr; }
  virtual COrderSetBinding* AsSetBinding() { return nullptr; }

  CAiPilotLayer* layer;
};

class COrderPlainBinding : public COrderNetBinding {
 public:
  COrderPlainBinding(CAiPilotLayer* layer, COrderNet* net) : COrderNetBinding(layer), net(net) {}
  COrderNet* GetNet() override { return net; }
  COrderNet* net;
};

// The home-point snapshot shared by the set and group bindings: the pilot's home point is
// pointed at a copy of the vehicle's position while the binding lives; the old pointer is put
// back when it goes, so stacked bindings restore in reverse.
class CHomeSnapshotBinding : public COrderNetBinding {
 public:
  using COrderNetBinding::COrderNetBinding;
  ~CHomeSnapshotBinding() override;
  // False (nothing taken) when the pilot has no vehicle.
  bool TakeSnapshot();

  qVec3 savedPosition{};
  qVec3* savedHome = nullptr;
  bool taken = false;
};

class COrderSet : public COrderNet {
 public:
  // The seven members, made on the heap and owned by the set.
  explicit COrderSet(CWorldEntity* owner);
  // The owner's world position.
  const qVec3* GetPosition() override;
  bool CanCancel() override { return true; }
  bool IsInterruptible() override { return false; }
  COrderSet* AsOrderSet() override { return this; }
  COrderNetBinding* CreateBinding(void* storage, CAiPilotLayer* layer) override;

  CAiOrder* Member(int32_t i);
  CAiOrder* GetEscortOrder();
  CAiOrder* GetAttackOrder();
  CAiOrder* GetAvoidanceOrder();

  CWorldEntity* owner;
};

class COrderSetBinding : public CHomeSnapshotBinding {
 public:
  // Snapshot and member at once, or pending until the pilot has a vehicle.
  COrderSetBinding(CAiPilotLayer* layer, COrderSet* set);
  void Update(float dt) override;
  COrderNet* GetNet() override { return set; }
  COrderSetBinding* AsSetBinding() override { return this; }

  COrderSet* set;
  CAiOrder* member = nullptr;
  bool pending = false;

 private:
  void Take();
};

// The member order a pilot's attack mode picks from a set: 1 the zig-zag, 2 the circling with
// reversal, 3 the jump manoeuvre, 4 plain circling; none for other modes.
CAiOrder* SetMemberForAttackMode(COrderSet* set, int32_t mode);

class COrderGroup : public COrderNet {
 public:
  // The first free id of 300..399; the stop order as its child.
  explicit COrderGroup(int32_t capacity);
  bool CanCancel() override { return true; }
  bool IsInterruptible() override { return false; }
  COrderNetBinding* CreateBinding(void* storage, CAiPilotLayer* layer) override;
};

class COrderGroupBinding : public CHomeSnapshotBinding {
 public:
  COrderGroupBinding(CAiPilotLayer* layer, COrderGroup* group);
  // Without an earlier home point the pilot's attack-until time and health floor are reset.
  ~COrderGroupBinding() override;
  COrderNet* GetNet() override { return group; }
  COrderGroup* group;
};

class CIdleNet : public COrderNet {
 public:
  using COrderNet::COrderNet;
};

class CHoldNet : public COrderNet {
 public:
  using COrderNet::COrderNet;
  bool CanCancel() override { return true; }
};
