// Declared in entity/arcLimit.h, a room below this one; this header keeps the old name working.
#pragma once

#include "entity/arcLimit.h"
