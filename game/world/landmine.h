// Landmine fields: invisible trigger points of a mission that explode once when a mech comes
// within the field's radius. "landmines.qrd" names the mines' weapon type and radius and holds
// a list of points per mission kind.
#pragma once

#include <vector>

#include "qMath.h"

struct QWepType;

class CLandmineField {
 public:
  struct TriggerPoint {
    bool armed = true;
    qVec3 position{};
  };

  // Appends the points of the section of the file; true without a file (no mines), false when
  // the weapon is missing or unknown (nothing added).
  bool Load(const char* fileName, const char* section);
  // Sets off every armed point closer than the radius to the position; whether any went off.
  bool Check(const qVec3& position);
  // The point explodes at the ground under it and disarms.
  void Detonate(TriggerPoint& point);
  // Mission unload: the points go (weapon type and radius stay).
  void Clear() { points.clear(); }

  std::vector<TriggerPoint> points;
  QWepType* weapon = nullptr;
  float radius = 20.0f;
  float radiusSquared = 400.0f;
};

// The game's one field.
CLandmineField& LandmineField();
