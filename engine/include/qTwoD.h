// qTwoD: the 2-D interface framework (dialogs, widgets, text windows).
#pragma once

#include <cstdint>

// ---- draw target ------------------------------------------------------------------------------

// Sets the buffer the 2-D widgets draw into (rows pitch bytes apart).
void qTwoDSetDrawTarget(uint16_t* pixels, int width, int height, int pitch);
// The widgets' buffer, with its width, height and pitch (any out may be null).
uint16_t* qTwoDGetDrawTarget(int* width, int* height, int* pitch);

// ---- screen overlay -----------------------------------------------------------------------------

// Updates and draws the 2-D manager's global screen overlay by the frame time (seconds).
void qTwoDOverlayUpdate(float frameTime);
