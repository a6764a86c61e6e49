// Declared in entity/groundVehicle.h, a room below this one; this header keeps the old name working.
#pragma once

#include "entity/groundVehicle.h"
