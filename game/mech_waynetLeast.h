// Least stand-in for the waypoint nets until they land: the mobile field base's waypoint net
// is an empty order net named "mcbwaynet" that answers as a waypoint net and has no icons.
#pragma once

#include "aiOrderNets.h"

class CWaynet : public COrderNet {
 public:
  CWaynet(int32_t id, const char* name) : COrderNet(id), name_(name) {}
  CWaynet* AsWaynet() override { return this; }
  const char* GetName() override { return name_; }
  // The HUD icons of the net's markers.
  void LoadHudIcons() {}

 private:
  const char* name_;
};
