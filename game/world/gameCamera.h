// Declared in entity/gameCamera.h; this header keeps the old name working.
#pragma once

#include "entity/gameCamera.h"
