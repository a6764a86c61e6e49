// State shared by the rasteriser's files.
#pragma once

#include <cstdint>
#include <cstring>

#include "qRender.h"

struct RenderTarget {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  int pitch = 0;
  int bytesPerPixel = 1;
  qRndrRect rect{0, 0, 0, 0};
};

// The screen format as copied by qRndrSetPixelFormat.
struct ScreenFormat {
  int redBits = 0, greenBits = 0, blueBits = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  int redShift = 0, greenShift = 0, blueRightShift = 0;
};

struct ColorState {
  qRndrColorRecord worldFog{};
  qRndrColorRecord localFog{};
  qRndrColorRecord light{};
  qRndrColorRecord current{};
  float deviceFog[3] = {0, 0, 0};  // the fog colour last handed to the 3-D device (x 255)
  int paletteChoice = -1;
  int fogBlock = -1;
};

// The screen tint kept for the software frame.
struct ScreenTint {
  bool pending = false;
  qRndrRect rect{0, 0, 0, 0};  // right inclusive, bottom exclusive
  uint32_t colour = 0;
  double strength = 0.0;
};

struct RenderState {
  RenderTarget target;
  ScreenFormat format;
  ColorState colors;
  qRndrPerspectiveState perspective{};
  ScreenTint tint;
};
extern RenderState gRndr;

// Starts and stops the colour records (qRndrInit / qRndrShutdown).
void rndrColorInit();
// The span buffer's start (qRndrInit) and full stop (qRndrShutdown).
void rndrSpanBufferInit();
// Rows the span buffer serves (0 when closed).
int rndrSpanBufferHeight();
// Tests: with the row index off every span walk starts at its row's head.
void rndrSpanIndexEnable(bool on);
// Empty the polygon queues, and the sprite and flare lists (qRndrInit).
void rndrQueueInit();
void rndrSpriteInit();

// 32-bit loads and stores of pixel pairs.
inline uint32_t rndrLoad32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void rndrStore32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
