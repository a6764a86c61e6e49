// Least stand-in for the start order until lancemate starts (hold net, escorting the player's
// mech) are built: it records the start position and goes to the nearest node.
#pragma once

#include "aiOrders.h"

// The order a newly assigned net starts with.
CAiOrder* PilotStartOrder();
