// Declared in entity/cameraMissionLeast.h; this header keeps the old name working.
#pragma once

#include "entity/cameraMissionLeast.h"
