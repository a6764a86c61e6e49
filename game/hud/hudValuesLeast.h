// Declared in mech/hudValuesLeast.h; this header keeps the old name working.
#pragma once

#include "mech/hudValuesLeast.h"
