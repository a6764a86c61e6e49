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

// ---- textures ---------------------------------------------------------------------------------

struct Image;

// Fills the image's texture values for its width and height (powers of two): log2 sizes,
// level scale 1, shift 20 - log2 width, u mask width - 1, v mask (height << 20) - (1 << 20).
Image* qRndrSetupTexture(Image* image);

// ---- image blitter ----------------------------------------------------------------------------

// Puts an image into the render target at (x, y), from the source rectangle (null: the whole
// image) cut to the image. An image with a video surface drawn on the display surface is blitted
// by the video layer (key as its colour key); any other by qRndrBlitImage. Null draws nothing.
void qRndrDrawImage(Image* image, int x, int y, int key, const qRndrRect* source);
// The software blitter into a 16-bit target: an alpha map blends (drawn from alpha 4 on 5-6-5,
// 8 on 5-5-5; written from 252 on); otherwise a straight copy, skipping source values equal to
// key when the image is colour-keyed (QIMG_HAS_ALPHA; indexed images compare the index).
// Images wider or taller than 2048, or off the target, draw nothing.
void qRndrBlitImage(Image* image, int x, int y, int key, const qRndrRect* source);
// Copies an image of 8-bit pixels into an 8-bit target; with transparent set zero bytes are
// skipped. Positions outside the target (negative ones included) draw nothing.
void qRndrBlitImage8(Image* image, int x, int y, int transparent);
