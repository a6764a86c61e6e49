// The back-face test's tolerance of the software draw routine (the interpreter's
// "SetBFETolerance" and "GetBFETolerance").
#include "qModel.h"

namespace {
float gTolerance = 0.005f;
}

void SetBFETolerance(float t) { gTolerance = t; }
float GetBFETolerance() { return gTolerance; }
