// Least stand-ins for the order-set members, the jump and scan manoeuvres and the start order
// until the pilot sequences land: each has its real casts; the members, jump and scan stop the
// vehicle; the start order records the start position and goes to the nearest node.
#pragma once

#include "aiOrders.h"

// A member of an entity's order set; kind picks its casts: 0 escort, 1 attack, 2 zig-zag,
// 3 circling with reversal, 5 avoidance, 6 plain circling (all set members).
class CLeastSetMember : public CAiOrder {
 public:
  explicit CLeastSetMember(int kind) : kind(kind) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  CAiOrder* AsSetMember() override { return this; }
  CAiOrder* AsAttackOrder() override { return kind == 1 ? this : nullptr; }
  CAiOrder* AsAvoidanceOrder() override { return kind == 5 ? this : nullptr; }
  int kind;
};

// The jump manoeuvre: no member cast. Static instances ignore Release.
class CLeastJumpOrder : public CAiOrder {
 public:
  explicit CLeastJumpOrder(bool isStatic = true) : isStatic(isStatic) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  void Release() override {
    if (!isStatic) delete this;
  }
  bool isStatic;
};

class CLeastScanOrder : public CAiOrder {
 public:
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  void Release() override {}
};

// The order a newly assigned net starts with.
CAiOrder* PilotStartOrder();
