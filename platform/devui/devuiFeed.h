// The developer windows' SDL2 feed: ImGui's SDL2 backend on an SDL window, fed the raw events
// the core reads. Private to platform/devui; built only with SDL2 (devuiNoSdl.cpp otherwise).
#pragma once

// Sets the backend up on the window (SDL_Window*) in the current ImGui context and takes the
// core's raw events for it; null takes it down. false when it cannot be set up.
bool devuiSdlAttach(void* window);
// The window the backend is set up on, or null.
void* devuiSdlWindow();
// The backend's frame start: the keys, typed text, wheel, buttons and cursor it was fed.
void devuiSdlNewFrame();
// The native window of the core's first window when the core runs on sdl, else null.
void* devuiSdlCoreWindow();
