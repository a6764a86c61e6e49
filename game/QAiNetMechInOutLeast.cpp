#include "QAiNetMechInOutLeast.h"

bool InOutNetsClamp(CVehicle*, const qVec3*, qVec3*) { return false; }
