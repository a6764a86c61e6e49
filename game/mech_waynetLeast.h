// Least stand-in for the waypoint nets until they land: a waypoint net is an empty order net
// with a name that answers as a waypoint net and has no icons (the mobile field base's is
// "mcbwaynet"). The mission switches its net on and off and ticks it every frame; the stand-in
// counts the ticks.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aiOrderNets.h"

class CWorldEntity;

// A nav point of a waynet: where it is and its label (for the field base's points, the name of
// the deployment valve and of the multiplayer deployment animation).
class CNavMarker {
 public:
  CNavMarker(const qVec3& where, std::string text) : position(where), label(std::move(text)) {}
  const qVec3* GetPosition() const { return &position; }
  const char* GetLabel() const { return label.empty() ? nullptr : label.c_str(); }

  qVec3 position;
  std::string label;
};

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
  // The nav markers in order; the selected one is at the current index (-1: none).
  CNavMarker* AddMarker(const qVec3& where, const char* label) {
    markers.push_back(std::make_unique<CNavMarker>(where, label ? label : ""));
    return markers.back().get();
  }
  void SelectIndex(int index) { currentIndex = index; }
  CNavMarker* SelectedMarker() const {
    return currentIndex >= 0 && currentIndex < int(markers.size()) ? markers[size_t(currentIndex)].get() : nullptr;
  }
  // The marker nearest the position; null when there is none.
  CNavMarker* NearestMarker(const qVec3& p) const {
    CNavMarker* best = nullptr;
    float bestD2 = 0;
    for (const auto& m : markers) {
      const float dx = m->position.x - p.x, dy = m->position.y - p.y, dz = m->position.z - p.z;
      const float d2 = dx * dx + dy * dy + dz * dz;
      if (!best || d2 < bestD2) best = m.get(), bestD2 = d2;
    }
    return best;
  }

  bool active = false;
  int updates = 0;
  int currentIndex = 0;
  int resets = 0;
  std::vector<std::unique_ptr<CNavMarker>> markers;

 private:
  std::string name_;
};

// The field base's waynet (null until the net builder makes it) and its reset after a service
// ends or is cancelled: no point selected any more.
CWaynet* FieldBaseWaynet();
void ResetMobileBaseWaynet();
// The waynet the player is stepping through (the field base's while a point is being chosen);
// null when none.
CWaynet* ActiveWaynet();
void SetActiveWaynet(CWaynet* waynet);
