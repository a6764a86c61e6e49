// Declared in entity/aivName.h; this header keeps the old name working.
#pragma once

#include "entity/aivName.h"
