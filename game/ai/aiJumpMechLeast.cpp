/*
 * Hands out the mech's own velocityReference by reference, so writes through it steer the mech
 * directly.
 */
#include "ai/aiJumpMechLeast.h"

#include "mech/mech.h"

qVec3& MechMotionVector(CMech* mech) { return mech->velocityReference; }
