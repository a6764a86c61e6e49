// Least route choice until the net-travel orders land: the first link whose weight is above 0.
#include "aiSteering.h"

std::vector<float>& RouteChoiceScratch() {
  static std::vector<float> weights;
  return weights;
}

CAiOrder* ChooseNextLink(CAiPilot* pilot, CAiOrder* at, float, float) {
  if (!at) return nullptr;
  for (int32_t i = 0; i < at->LinkCount(); ++i) {
    CAiOrder* o = NodeAsOrder(at->Link(i));
    if (o && o != TerminalOrder() && o->SteerTo(pilot, at) > 0.0f) return o;
  }
  return nullptr;
}
