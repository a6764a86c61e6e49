// Least stand-ins for what the mission's conditions read of the cockpit display until the HUD
// keeps it itself: the reticle's target record and the speed the speed gauge shows, both
// worked out from the player's vehicle when asked.
#pragma once

#include "qMath.h"

struct gw_node;
class CWorldEntity;

// What the reticle aims at: the node (null when nothing) and the point on it.
struct HudAimRecord {
  gw_node* node = nullptr;
  qVec3 point{};
};

class CHudAimLeast {
 public:
  // The reticle of the player's cockpit display.
  static CHudAimLeast& Get();
  // The record of what the player aims at now; kind 1 when it holds a node, else 0. Unless a
  // record is held, the line from the vehicle's target point toward its weapons' aim point (or
  // straight ahead) is followed up to the range, and the nearest node it meets that is not
  // the vehicle's own is taken: once per mission update (the mission clock moved on, or the
  // player's vehicle or the world changed), as the HUD does once per frame.
  const HudAimRecord* GetTarget(int* kind);
  // Keeps this record (a null node: aimed at nothing) until Release.
  void Hold(gw_node* node, const qVec3& point);
  void Release() { held_ = looked_ = false; }

  float range = 1000.0f;

 private:
  HudAimRecord record_;
  bool held_ = false;
  bool looked_ = false;
  float stamp_ = 0;
  CWorldEntity* lookedFrom_ = nullptr;
  gw_node* lookedIn_ = nullptr;
};

// The speed gauge's value: the vehicle's world speed x 3.6; 0 without a vehicle.
float HudShownSpeed(CWorldEntity* vehicle);
