// Without SDL2 in the build the developer windows have only their own feed.
#include "devui/devuiFeed.h"

#ifndef KORV3_HAVE_SDL
bool devuiSdlAttach(void* window) { return window == nullptr; }
void* devuiSdlWindow() { return nullptr; }
void devuiSdlNewFrame() {}
void* devuiSdlCoreWindow() { return nullptr; }
#endif
