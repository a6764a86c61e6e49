// Placeholder for the hardware draw routine, installed in Direct3D mode until the hardware
// model drawing is built: it draws nothing.
#include "qModel.h"

int gModDrawModelHW(gw_node*, int) { return 0; }
