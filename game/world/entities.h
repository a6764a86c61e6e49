// Declared in entity/entities.h, a room below this one; this header keeps the old name working.
#pragma once

#include "entity/entities.h"
