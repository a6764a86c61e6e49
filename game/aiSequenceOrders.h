// The small orders with which a pilot strings its own sequences together: the order that ends
// a layer, and the three that bring a pilot back to its net after a fight. An engagement
// pushes, on one throw-away group, the group release, the leave-net disable and the return to
// the net, then the attack layer over them; they unwind in reverse as each finishes.
#pragma once

#include "aiOrderNets.h"

// Ends its layer: on its first update (asking for a re-run, so the layer below runs in the
// same frame) or when resumed.
CAiOrder* FinishOrder();

// Holds the group; when resumed it finishes its layer and deletes the group.
class CGroupReleaseOrder : public CAiOrder {
 public:
  explicit CGroupReleaseOrder(COrderGroup* group) : group(group) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  void Release() override {}
  COrderGroup* group;
};

// When resumed: finishes its layer, then applies the pilot's leave-net rules (forever: disabled
// for good; timeout, which wins: disabled until the leave-net timeout has passed).
class CLeaveNetDisableOrder : public CAiOrder {
 public:
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  void Release() override {}
};

// Steers back to the net's node nearest to the vehicle (looked up when resumed); finishes
// inside the approach range.
class CReturnToNetOrder : public CAiOrder {
 public:
  explicit CReturnToNetOrder(COrderNet* net) : net(net) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  void Release() override {}
  COrderNet* net;
};
