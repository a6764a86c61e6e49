// What the options apply in the rooms above them: the view commands' key handler, the light
// occlusion option, and what the application keeps of them (the network switch, the intensity
// presets). Defined by the developer tools (devtools/devDialogs.cpp), the light occlusion
// (entity/lightOcclusion.cpp) and the application (shell/app.cpp).
#pragma once

struct IntensityBlock;

// The view commands' key handler: 97 the camera's view kind, 108 the video mode fitted to
// memory, 112 the HUD message window; others nothing.
void ViewCommand(int command);
// The game option; applied at once while a mission runs (its clock above 0).
void LightOcclusionSetOption(bool on);
// Whether the application's network is on (false without an application).
bool AppNetworkOn();
// The application's copy of the intensity presets (nothing without an application).
void AppSetIntensity(const IntensityBlock& block);
