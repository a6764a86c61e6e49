// Declared in mech/netMechState.h, a room below this one; this header keeps the old name working.
#pragma once

#include "mech/netMechState.h"
