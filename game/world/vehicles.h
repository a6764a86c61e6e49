// Declared in entity/vehicles.h, a room below this one; this header keeps the old name working.
#pragma once

#include "entity/vehicles.h"
