// Declared in entity/arcLimit.h; this header keeps the old name working.
#pragma once

#include "entity/arcLimit.h"
