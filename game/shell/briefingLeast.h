// Declared in common/briefingLeast.h; this header keeps the old name working.
#pragma once

#include "common/briefingLeast.h"
