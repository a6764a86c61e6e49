// qRender: the software rasteriser.
#pragma once

#include <cstdint>

// ---- module -----------------------------------------------------------------------------------

// Starts the software renderer (span defaults, shade tables, queues, target); 0.
int qRndrInit();
// Frees the renderer's work buffers; 0.
int qRndrShutdown();

// ---- render target ----------------------------------------------------------------------------

// A rectangle of the target: left, top, right, bottom (width = right - left).
struct qRndrRect {
  int32_t left, top, right, bottom;
};

// Makes a buffer the rasteriser's target: stores pixels; with a rectangle, the rectangle and
// the width and height it gives; with a nonzero bits per pixel, bytes per pixel = bits / 8;
// stores the pitch in bytes. Returns the perspective span length in bytes.
int qRndrSetTarget(void* pixels, const qRndrRect* rect, int bitsPerPixel, int pitch);
// The target's pixels, with its width, height, bits per pixel and pitch (any out may be null).
void* qRndrGetTarget(int* width, int* height, int* bitsPerPixel, int* pitch);

// ---- effect target ----------------------------------------------------------------------------

// The 16-bit buffer the full-screen 2-D effects work on.
void qRndrSetEffectTarget(uint16_t* pixels, int width, int height, int pitch);
// The effect target's pixels, with its width, height and pitch in bytes (any out may be null).
uint16_t* qRndrGetEffectTarget(int* width, int* height, int* pitch);
