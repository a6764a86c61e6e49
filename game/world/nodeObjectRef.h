// Declared in entity/nodeObjectRef.h; this header keeps the old name working.
#pragma once

#include "entity/nodeObjectRef.h"
