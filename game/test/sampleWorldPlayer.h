// The player's mech in the sample world the tests' viewer state shows: the sample chassis built in the
// middle of the world, driven by the player controller with the default key map and followed
// by the game camera. At the end the distance walked goes to the log.
//
// - The viewer's world (sampleWorldState.cpp with sampleWorldPlayer.*): when the run tree holds the sample chassis,
//   the player's mech is built beside the walker, driven by the player's controller and followed by
//   the game camera; at the end "Player mech: walked D m, state S" goes to korv3.out.
#pragma once

#include <cstdint>

#include "qMath.h"

class CGameCamera;
class CMech;
struct gw_node;

class CBootPlayer {
 public:
  CBootPlayer() = default;
  ~CBootPlayer() { Finish(); }
  CBootPlayer(const CBootPlayer&) = delete;
  CBootPlayer& operator=(const CBootPlayer&) = delete;

  // Loads the weapons, motions and mech library, builds the mech at the position and puts the
  // game camera on the camera node; false (nothing kept) when the mech cannot be built.
  bool Load(gw_node* world, gw_node* camera, const qVec3& position, float yaw);
  // One frame: the mech (controller first) and the camera.
  void Frame(float dt);
  // Writes "Player mech: walked D m, state S" once, then lets the mech and camera go.
  void Finish();

  CMech* Mech() const { return mech_; }
  CGameCamera* Camera() const { return camera_; }
  double Walked() const { return walked_; }

 private:
  CMech* mech_ = nullptr;
  CGameCamera* camera_ = nullptr;
  gw_node* world_ = nullptr;
  bool weaponsLoaded_ = false;
  qVec3 last_{};
  double walked_ = 0;
};
