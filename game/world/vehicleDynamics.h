// Declared in entity/vehicleDynamics.h; this header keeps the old name working.
#pragma once

#include "entity/vehicleDynamics.h"
