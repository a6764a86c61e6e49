// The decimal comma is the shell's (shellUtil.h); this name stays for the files that include it.
#pragma once

#include "shellUtil.h"
