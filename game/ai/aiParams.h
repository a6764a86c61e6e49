// Declared in entity/aiParams.h; this header keeps the old name working.
#pragma once

#include "entity/aiParams.h"
