// The small orders with which a pilot strings its own sequences together: the order that ends
// a layer, and the three that bring a pilot back to its net after a fight. An engagement
// pushes, on one throw-away group, the group release, the leave-net disable and the return to
// the net, then the attack layer over them; they unwind in reverse as each finishes.
#pragma once

#include "world/aiOrderNets.h"

// The first action of every layer a new net starts: the vehicle stops; a lancemate then stands
// on HoldNet in a training mission or escorts the player's mech otherwise; any other pilot
// remembers where it started and pushes the order of the net's node nearest to it.
CAiOrder* PilotStartOrder();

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

// Takes an AI mech to the mobile field base for repairs: to a staging point 40 units out from
// the base's selected waypoint (at 0, 120 or 240 degrees, whichever is nearest the mech's
// side), then onto the waypoint, braking harder on the last stretch; there it waits for the
// service, shuts down while it is serviced and starts up again when it is done, after 30
// seconds, or once it has been moved more than 12 units off the point.
class CRepairOrder : public CAiOrder {
 public:
  // The field base's waynet exists, the layer's pilot has a mech, and the waynet's selected
  // marker has a position.
  static bool Accepts(CAiPilotLayer* layer);
  // Always an instance; one built where Accepts fails ends its layer at once.
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  void Release() override {}
};
CAiOrder* RepairOrder();
// Where a mech at the position waits before the last stretch to the base's waypoint: 40 units
// out from it, at 0, 120 or 240 degrees, whichever lies nearest the mech's side.
qVec3 RepairStagingPoint(const qVec3& vehicle, const qVec3& base);
