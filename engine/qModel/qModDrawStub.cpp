// Placeholder draw routines, installed until the software and hardware model drawing is
// built: they draw nothing.
#include "qModel.h"

int gModDrawModelSW(gw_node*, int) { return 0; }
int gModDrawModelHW(gw_node*, int) { return 0; }
