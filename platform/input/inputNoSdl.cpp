// Without SDL2 in the build there is no sdl input backend.
#include "input/plInputDriver.h"

#ifndef KORV3_HAVE_SDL
const plInputDriver* plInputSdlDriver() { return nullptr; }
#endif
