// What the game camera takes from the mission: the normal and the underwater fog sets, whether
// the current network game forces the cockpit view, and the mission's sky-dependent overlay (the
// weather, a 2-D element shown under an open sky and hidden under a roof).
#pragma once

struct CameraFogSet {
  float range[2] = {100.0f, 1000.0f};
  float color[3] = {0.5f, 0.6f, 0.7f};
  float altitude[2] = {0.0f, 0.0f};
};

class CQTwoDElement;

struct CameraMissionSets {
  CameraFogSet normalFog;
  CameraFogSet underwaterFog{{1.0f, 60.0f}, {0.05f, 0.15f, 0.25f}, {0.0f, 0.0f}};
  CQTwoDElement* overlay = nullptr;  // borrowed (the mission's weather); null: the mission has none
};

inline CameraMissionSets& CameraMission() {
  static CameraMissionSets sets;
  return sets;
}

// Whether the current multiplayer game forces the cockpit view.
inline bool& CameraForceCockpit() {
  static bool force = false;
  return force;
}
