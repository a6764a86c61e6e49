// State shared by the rasteriser's files.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "qImage.h"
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
  // The shade last looked up in the image module's table and its index, kept while the table's
  // stamp stays the same (models ask for the same shade polygon after polygon).
  ShadeRecord lastShade{};
  uint32_t lastShadeStamp = 0;
  int lastShadeBlock = -1;  // -1: none kept
};

// The screen tint kept for the software frame.
struct ScreenTint {
  bool pending = false;
  qRndrRect rect{0, 0, 0, 0};  // right inclusive, bottom exclusive
  uint32_t colour = 0;
  double strength = 0.0;
};

// The full-screen effects' target and shared buffers.
struct EffectState {
  uint16_t* pixels = nullptr;
  int width = 0, height = 0;
  int pitch = 0;               // bytes
  std::vector<uint16_t> work;  // rows of the target's width
  std::vector<uint8_t> noise;  // random bytes, filled at qRndrOpen
  uint32_t noiseState = 1;     // the noise's own generator (the engine generator's formula)
  // The last ripple: centre and bounds (left <= x < right, top <= y < bottom).
  int rippleX = 0, rippleY = 0;
  qRndrRect rippleBounds{0, 0, 0, 0};
};

// The noise's next number, 0 .. 0x7FFF, as the engine's generator gives them.
inline int rndrNoiseRand(EffectState& e) {
  e.noiseState = e.noiseState * 214013u + 2531011u;
  return static_cast<int>((e.noiseState >> 16) & 0x7FFF);
}

struct RenderState {
  RenderTarget target;
  ScreenFormat format;
  ColorState colors;
  qRndrPerspectiveState perspective{};
  ScreenTint tint;
  EffectState effect;
};
extern RenderState gRndr;

// The colour state of the calling thread: the module's, or that of the share of work the thread
// runs (qRndrShare), which starts as a copy of the caller's.
extern __thread ColorState* tColors;
inline ColorState& rndrColors() { return *tColors; }

// Starts and stops the colour records (qRndrInit / qRndrShutdown).
void rndrColorInit();
// The span buffer's start (qRndrInit) and full stop (qRndrShutdown).
void rndrSpanBufferInit();
// Rows the span buffer serves (0 when closed).
int rndrSpanBufferHeight();
// The node pools of count bands of at most rows rows each (made before the bands are drawn).
void rndrSpanBandPools(int count, int rows);
// The calling thread takes span nodes from band's pool from now on (-1: the main pool).
void rndrSpanSelectBand(int band);
// Empties rows [first, end) of the span buffer and, for a band (not -1), rewinds its node pool:
// the band's drawer does it when a view leaves its rows to it.
void rndrSpanClearRows(int first, int end, int band);
// A row of a polygon about to go to the span buffer: the row and its first column.
struct RowStart {
  int row, x0;
};
// Starts fetching the stored spans that span operations on these rows (at most
// kRowsAhead) will walk first, so that their cache misses overlap instead of following one
// another; reads and changes nothing else.
enum { kRowsAhead = 16 };
void rndrSpanPrefetch(const RowStart* rows, int count);
// Tests: with the row index off every span walk starts at its row's head.
void rndrSpanIndexEnable(bool on);
// Tests: with the batches off every run of one pixel is a routine call of its own.
void rndrPointsEnable(bool on);
// The effect buffers: made for the current target (qRndrOpen), freed (qRndrInit, qRndrShutdown).
void rndrEffectOpen();
void rndrEffectFree();
// The work buffer holding at least width x height pixels of the effect target (grown when
// the target grew); null when it cannot be had.
uint16_t* rndrWorkBuffer();
// 1 when the screen's green field has 6 bits (5-6-5), else 0 (5-5-5).
bool rndrGreen6();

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
