// A mech's explosion where its chassis has no death animation of its own.
#pragma once

class CMech;
struct gw_node;

// Three fireballs of the effect table's "explosion" around the torso node (the mech's position
// without one) and the large explosion's sound there. The fireballs of the mech the camera
// follows wait a moment, until its death has taken the view out of the cockpit.
void MechBlowUp(CMech* mech, gw_node* torsoNode);
// Bursts the waiting fireballs whose moment has come (per frame, with the dead mechs).
void MechUpdateExplosions(float dt);
// Drops the waiting fireballs (mission unload).
void MechClearExplosions();
