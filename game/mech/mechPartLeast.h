// The body part classes live in mechParts.h; this name stays for the code that includes it.
#pragma once

#include "mech/mechParts.h"
