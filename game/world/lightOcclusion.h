// Declared in entity/lightOcclusion.h; this header keeps the old name working.
#pragma once

#include "entity/lightOcclusion.h"
