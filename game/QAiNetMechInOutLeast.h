// Least stand-in for the inside/outside boundary nets until they land: no boundary ever
// clamps a point.
#pragma once

#include "qMath.h"

class CVehicle;
struct QEffAnimation;

// True (and the clamped point in out) when the boundaries keep the vehicle from the point.
bool InOutNetsClamp(CVehicle* vehicle, const qVec3* point, qVec3* out);
// An animation's node event of codes 57 to 60 for the nets: nothing happens yet; counted.
void InOutNetsNodeEvent(QEffAnimation* animation, int code);
int InOutNetsNodeEventCount();
