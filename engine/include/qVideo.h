// qVideo: display devices, video modes, surfaces and presentation.
#pragma once

#include <cstdint>

// ---- module state --------------------------------------------------------------------------

extern int qVidHardwareMode;       // 0 software rasteriser, 1 Direct3D, 2 further hardware mode
extern uint32_t qVidFrameNumber;   // frames presented: the engine's frame stamp

// ---- module start and the display -------------------------------------------------------------

// Module start, run once when the engine's frame window is built.
void qVidInit();
// Closes the display; 0, or 0x51560000 when it was not open.
int qVidClose();
// Re-reads the main window's client rectangle in screen coordinates; 0.
int qVidUpdateClientRect();
// When the display is open, full screen and the window minimised, restores the window.
int qVidOnActivate();
// The number of usable Direct3D drivers found (none until the device enumeration exists).
int qVidGetDriverCount();
