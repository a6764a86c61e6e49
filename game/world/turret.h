// Declared in entity/turret.h; this header keeps the old name working.
#pragma once

#include "entity/turret.h"
