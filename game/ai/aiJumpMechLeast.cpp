#include "aiJumpMechLeast.h"

#include "mech.h"

qVec3& MechMotionVector(CMech* mech) { return mech->velocityReference; }
