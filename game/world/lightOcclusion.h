// Declared in entity/lightOcclusion.h, a room below this one; this header keeps the old name working.
#pragma once

#include "entity/lightOcclusion.h"
