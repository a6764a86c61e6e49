// The wrecks and the remains of destroyed parts that the mechs' damage code keeps between
// frames (CMech::UpdateDeadList, CMech::UpdateDebris).
#pragma once

#include <vector>

class CMech;
struct gw_node;

// Wrecks waiting to fade (instant action) or to respawn (network game).
extern std::vector<CMech*> gMechDead;

// A destroyed part's remains: they wait 290 s and fade over 10.
struct MechDebris {
  gw_node* node;
  float hidden;  // counts down from 1 while the node is solid
};
extern std::vector<MechDebris> gMechDebris;
