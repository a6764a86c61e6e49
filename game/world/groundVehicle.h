// Declared in entity/groundVehicle.h; this header keeps the old name working.
#pragma once

#include "entity/groundVehicle.h"
