// Least view of the mech's motion vector for the jump order until the mech's jump interface
// lands: the local velocity reference the jump steers by (x side, y up, z back).
#pragma once

#include "qMath.h"

class CMech;

qVec3& MechMotionVector(CMech* mech);
