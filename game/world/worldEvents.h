// Declared in entity/worldEvents.h, a room below this one; this header keeps the old name working.
#pragma once

#include "entity/worldEvents.h"
