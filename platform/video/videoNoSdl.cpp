// Without SDL2 in the build there is no sdl video backend.
#include "video/plVideoDriver.h"

#ifndef KORV3_HAVE_SDL
const plVideoDriver* plVideoSdlDriver() { return nullptr; }
#endif
