// Without SDL2 in the build there is no sdl force-feedback backend.
#include "ff/plForce.h"

#ifndef KORV3_HAVE_SDL
const plFfDriver* plFfSdlDriver() { return nullptr; }
#endif
