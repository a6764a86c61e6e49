// Least stand-in for the waypoint nets until they land: a waypoint net is an empty order net
// with a name that answers as a waypoint net and has no icons (the mobile field base's is
// "mcbwaynet"). The mission switches its net on and off and ticks it every frame; the stand-in
// counts the ticks.
#pragma once

#include <string>
#include <utility>

#include "aiOrderNets.h"

class CWorldEntity;

class CWaynet : public COrderNet {
 public:
  CWaynet(int32_t id, std::string name) : COrderNet(id), name_(std::move(name)) {}
  CWaynet* AsWaynet() override { return this; }
  const char* GetName() override { return name_.c_str(); }
  // The HUD icons of the net's markers.
  void LoadHudIcons() {}
  void Activate() { active = true; }
  void Deactivate() { active = false; }
  void Update(float /*dt*/, CWorldEntity* /*player*/) { ++updates; }

  bool active = false;
  int updates = 0;

 private:
  std::string name_;
};
