// Setters of other modules that the keyword table calls and whose modules do not declare them
// in their public headers: the hardware renderer's wire-frame and dither states (qVidD3D.cpp
// applies them with the next frame).
#pragma once

#include "qEffect.h"
#include "qMath.h"
#include "qModel.h"

struct TextureEntry;

// The Direct3D renderer's pending states (qVideo).
void VideoSetWireFrame(int value);
void VideoSetDither(int value);
