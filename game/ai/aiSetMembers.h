// The members of an entity's order set: how other pilots act toward that entity. Escorting it,
// attacking it (approaching, then handing over to the attack mode's pattern), circling it,
// moving around it, and keeping clear of it. Each runs in a layer whose net is the set, and
// ends its layer when it is done (its owner gone or dead, or, attacking, the pilot retreating).
#pragma once

#include "world/aiOrderNets.h"

// The member of index i of a new order set: 0 escort, 1 attack, 2 zig-zag, 3 circle, 4 the jump
// manoeuvre, 5 avoidance, 6 random move.
CAiOrder* MakeSetMember(int32_t index);

// The set member templates: no parameters of their own.
class CSetMemberOrder : public CAiOrder {
 public:
  explicit CSetMemberOrder(int32_t kind) : kind(kind) {}
  CAiOrder* AsSetMember() override { return this; }
  CAiOrder* AsAttackOrder() override { return kind == 1 ? this : nullptr; }
  CAiOrder* AsAvoidanceOrder() override { return kind == 5 ? this : nullptr; }
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  int32_t kind;
};

// The members by kind. The zig-zag drives sideways across the line through the set's owner,
// short of it by the pattern distance, turning back the zig-zag length past it.
class CEscortOrder : public CSetMemberOrder {
 public:
  CEscortOrder() : CSetMemberOrder(0) {}
};
class CAttackOrder : public CSetMemberOrder {
 public:
  CAttackOrder() : CSetMemberOrder(1) {}
};
class CZigZagOrder : public CSetMemberOrder {
 public:
  CZigZagOrder() : CSetMemberOrder(2) {}
  // A zig-zag instance in the storage; null without storage.
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
};
class CCircleOrder : public CSetMemberOrder {
 public:
  CCircleOrder() : CSetMemberOrder(3) {}
};
class CAvoidanceOrder : public CSetMemberOrder {
 public:
  CAvoidanceOrder() : CSetMemberOrder(5) {}
};
class CRandomMoveOrder : public CSetMemberOrder {
 public:
  CRandomMoveOrder() : CSetMemberOrder(6) {}
};

// The avoidance distances of a pilot: inner 0.9 x the avoidance distance, outer 1.1 x the
// alert distance.
float AvoidanceInnerDistance(const CAiPilot* pilot);
float AvoidanceOuterDistance(const CAiPilot* pilot);
