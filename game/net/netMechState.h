// Declared in mech/netMechState.h; this header keeps the old name working.
#pragma once

#include "mech/netMechState.h"
