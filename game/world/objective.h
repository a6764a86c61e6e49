// Declared in entity/objective.h; this header keeps the old name working.
#pragma once

#include "entity/objective.h"
