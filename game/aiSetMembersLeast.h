// Least stand-ins for the zig-zag member (until the attack behaviour lands) and the start order:
// the member has its real casts and stops the vehicle; the start order records the start
// position and goes to the nearest node.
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

// The order a newly assigned net starts with.
CAiOrder* PilotStartOrder();
