/*
 * Refuses every clamp without writing the out point, and tallies node events process-wide.
 */
#include "QAiNetMechInOutLeast.h"

bool InOutNetsClamp(CVehicle*, const qVec3*, qVec3*) { return false; }

namespace {
int gNodeEvents = 0;
}
void InOutNetsNodeEvent(QEffAnimation*, int) { ++gNodeEvents; }
int InOutNetsNodeEventCount() { return gNodeEvents; }
