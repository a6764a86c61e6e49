// Declared in entity/aivReader.h; this header keeps the old name working.
#pragma once

#include "entity/aivReader.h"
