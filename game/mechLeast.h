// The mech moved to mech.h; this name stays for the files that include it.
#pragma once

#include "mech.h"
