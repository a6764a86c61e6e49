// Without SDL2 in the build there is no sdl core backend.
#include "core/plCoreDriver.h"

#ifndef KORV3_HAVE_SDL
const plCoreDriver* plCoreSdlDriver() { return nullptr; }
#endif
