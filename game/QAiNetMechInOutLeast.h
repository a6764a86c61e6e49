// Least stand-in for the inside/outside boundary nets until they land: no boundary ever
// clamps a point.
#pragma once

#include "qMath.h"

class CVehicle;

// True (and the clamped point in out) when the boundaries keep the vehicle from the point.
bool InOutNetsClamp(CVehicle* vehicle, const qVec3* point, qVec3* out);
