// Declared in entity/cameraMissionLeast.h, a room below this one; this header keeps the old name working.
#pragma once

#include "entity/cameraMissionLeast.h"
