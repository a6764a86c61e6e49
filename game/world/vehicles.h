// Declared in entity/vehicles.h; this header keeps the old name working.
#pragma once

#include "entity/vehicles.h"
