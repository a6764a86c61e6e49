// Declared in entity/worldEvents.h; this header keeps the old name working.
#pragma once

#include "entity/worldEvents.h"
