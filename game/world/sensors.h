// Declared in entity/sensors.h; this header keeps the old name working.
#pragma once

#include "entity/sensors.h"
