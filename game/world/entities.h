// Declared in entity/entities.h; this header keeps the old name working.
#pragma once

#include "entity/entities.h"
