// The body part classes live in mech_parts.h; this name stays for the code that includes it.
#pragma once

#include "mech/mechParts.h"
