/*
 * Holds the active waynet without owning it, and clears the field base's selection once that net
 * exists, counting each reset.
 */
#include "mech_waynetLeast.h"

#include "aiNet.h"

namespace {
CWaynet* gActive = nullptr;
}

CWaynet* FieldBaseWaynet() {
  COrderNet* net = MobileBaseWaynetIfMade();
  return net ? net->AsWaynet() : nullptr;
}

void ResetMobileBaseWaynet() {
  CWaynet* w = FieldBaseWaynet();
  if (!w) return;
  w->SelectIndex(-1);
  ++w->resets;
}

CWaynet* ActiveWaynet() { return gActive; }
void SetActiveWaynet(CWaynet* waynet) { gActive = waynet; }
