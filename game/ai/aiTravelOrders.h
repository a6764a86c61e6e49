// Net-travel orders: one per node of an order net. Each stands at its node, carries the node's
// links (to the first order of each link's chain of node orders, or straight to the
// neighbour), brings the pilot there and picks the link to take next: plain travel, backing up
// to the node, waiting for the field base's signal, or deploying the field base at the node.
//
// - aiTravelOrders.*: CTravelOrder (the path-travel instance), CBackupOrder (turns its rear along
//   the segment, backs up, turns its front back along it), CMcbWaitOrder, CDeployOrder (travel,
//   creep, settle, face away from the target, slide into place, the "mcbdeploy" hand-shake, leave;
//   without a resolved target it keeps its heading), the weighted ChooseNextLink (one shared array
//   of running sums, a private one when nested) and the deployment listener that re-arms
//   "mcbdeploy" and clears the service flags at every mission load.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/aiSteering.h"
#include "world/aiOrders.h"

class CValve;

class CTravelOrder : public CAiPlaceOrder {
 public:
  // The links as child indexes of the net, trailing -1 entries dropped.
  CTravelOrder(const qVec3& position, const int32_t* links, int32_t count);
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
};

class CBackupOrder : public CTravelOrder {
 public:
  using CTravelOrder::CTravelOrder;
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
};

class CMcbWaitOrder : public CTravelOrder {
 public:
  CMcbWaitOrder(const qVec3& position, const int32_t* links, int32_t count, const char* name, CValve* valve,
                uint8_t value, float time);
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  CValve* valve;  // not owned
  uint8_t value;
  float time;
};

class CDeployOrder : public CTravelOrder {
 public:
  CDeployOrder(const qVec3& position, const int32_t* links, int32_t count, const char* name, CValve* valve1,
               uint8_t value1, CValve* valve2, uint8_t value2, int32_t target);
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  void ResolveLinks(CAiNet* net) override;
  CValve* valve1;  // not owned
  uint8_t value1;
  CValve* valve2;  // not owned
  uint8_t value2;
  int32_t pendingTarget;
  CAiOrder* target = nullptr;  // the travel order faced; null when the id did not resolve
};

// The link the pilot takes after arriving at the order with the horizontal heading: the
// route's next order when the pilot follows one, else a draw weighted by each link's steering
// weight and how straight ahead it leads; null when no link is selectable.
CAiOrder* ChooseNextLink(CAiPilot* pilot, CAiOrder* at, float headingX, float headingZ);

// The deploy switch ("mcbdeploy", valid once a mission has loaded).
struct DeploySwitch {
  CValve* valve = nullptr;
  uint8_t valid = 0;
};
DeploySwitch& DeploymentSwitch();
