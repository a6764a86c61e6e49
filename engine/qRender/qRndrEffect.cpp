// The full-screen effects' target and buffers, the two waves and the two noise fills.
#pragma GCC optimize("O3")
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qMath.h"
#include "qRandom.h"
#include "qRndrBands.h"
#include "qRndrEffectLocal.h"
#include "qVideo.h"

namespace {

constexpr size_t kWorkStartPixels = 1024 * 768;  // 1,572,864 bytes
constexpr size_t kNoiseBytes = 25600;

}  // namespace

// ---- target and buffers ----------------------------------------------------------------------------

void qRndrSetEffectTarget(uint16_t* pixels, int width, int height, int pitch) {
  rndr::rndrSettle();
  EffectState& e = gRndr.effect;
  e.pixels = pixels;
  e.width = width;
  e.height = height;
  e.pitch = pitch;
}

uint16_t* qRndrGetEffectTarget(int* width, int* height, int* pitch) {
  rndr::rndrSettle();
  const EffectState& e = gRndr.effect;
  if (width) *width = e.width;
  if (height) *height = e.height;
  if (pitch) *pitch = e.pitch;
  return e.pixels;
}

void rndrEffectOpen() {
  EffectState& e = gRndr.effect;
  // The work buffer starts large enough for 1024 x 768 and for the target of the moment; it
  // grows with the target (modes go to 1600 x 1200).
  size_t want = kWorkStartPixels;
  if (e.width > 0 && e.height > 0) want = std::max(want, static_cast<size_t>(e.width) * static_cast<size_t>(e.height));
  e.work.assign(want, 0);
  // The table and the rows' starts come from a generator of the effects' own with a fixed start
  // (the engine generator's formula), not from the game's: opened again at a mode change,
  // wherever the game's numbers stand then, it is the same table in every run, and noise on the
  // screen (the HUD's static) never moves the numbers the game plays by.
  e.noiseState = 1;
  e.noise.resize(kNoiseBytes);
  for (uint8_t& b : e.noise) b = static_cast<uint8_t>(rndrNoiseRand(e) & 0xFF);
  e.pixels = nullptr;
  e.width = e.height = e.pitch = 0;
  e.rippleX = e.rippleY = 0;
  e.rippleBounds = {0, 0, 0, 0};
}

void rndrEffectFree() {
  EffectState& e = gRndr.effect;
  std::vector<uint16_t>().swap(e.work);
  std::vector<uint8_t>().swap(e.noise);
  e.pixels = nullptr;
  e.width = e.height = e.pitch = 0;
  e.rippleX = e.rippleY = 0;
  e.rippleBounds = {0, 0, 0, 0};
}

uint16_t* rndrWorkBuffer() {
  EffectState& e = gRndr.effect;
  if (e.width <= 0 || e.height <= 0) return e.work.empty() ? nullptr : e.work.data();
  const size_t need = static_cast<size_t>(e.width) * static_cast<size_t>(e.height);
  if (e.work.size() < need) e.work.resize(need, 0);
  return e.work.data();
}

uint16_t* qRndrGetWorkBuffer(int* pixels) {
  rndr::rndrSettle();
  EffectState& e = gRndr.effect;
  if (pixels) *pixels = static_cast<int>(e.work.size());
  return e.work.empty() ? nullptr : e.work.data();
}

uint8_t* qRndrGetNoiseTable(int* size) {
  EffectState& e = gRndr.effect;
  if (size) *size = static_cast<int>(e.noise.size());
  return e.noise.empty() ? nullptr : e.noise.data();
}

bool rndrGreen6() {
  int g = 0;
  qVidGetChannelBits(nullptr, &g, nullptr);
  return g != 5;
}

bool rndrEffectSurface(EffectSurface* s) {
  const EffectState& e = gRndr.effect;
  if (!e.pixels || e.width <= 0 || e.height <= 0 || e.pitch < e.width * 2 || (e.pitch & 1)) return false;
  s->pixels = e.pixels;
  s->width = e.width;
  s->height = e.height;
  s->stride = e.pitch / 2;
  return true;
}

qRndrRect rndrEffectRect(const EffectSurface& s, const qRndrRect* rect, int maxRight, int maxBottom) {
  qRndrRect r = rect ? *rect : qRndrRect{0, 0, s.width - 1, s.height - 1};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, maxRight);
  r.bottom = std::min(r.bottom, maxBottom);
  return r;
}

// ---- waves -------------------------------------------------------------------------------------------

namespace {

// The move of line i of a wave: trunc(amplitude x sin(i / period + phase)); out of the int
// range (or NaN) it is larger than any line, so it moves nothing.
int64_t waveOffset(float amplitude, int i, int period, float phase) {
  const float v = amplitude * std::sin(static_cast<float>(i) / static_cast<float>(period) + phase);
  const int t = qFtoiTrunc(v);
  return t == static_cast<int>(0x80000000u) ? INT64_MAX / 4 : t;
}

// Above this many distinct moves the vertical wave takes each pixel by its own index instead.
constexpr int kBlendMoves = 8;

// A column's move as the select loop sees it: no move matches kNoMove, and a move whose source
// row lies outside the rectangle for this row is given kOffRow, which no column has.
constexpr int16_t kNoMove = INT16_MAX;
constexpr int16_t kOffRow = INT16_MIN;

// One row of a wave of K distinct moves: each pixel keeps its value unless its column's move is
// one of the K, in which case it takes that move's source row. One read of the row, the column
// moves and each source, one write: the selects stay in registers.
template <int K>
QRNDR_WIDE_LOOP void selectRow(uint16_t* __restrict d, const uint16_t* const* src, const int16_t* __restrict colMove,
                               const int16_t* rowMove, int n) {
  // Sixteen pixels at a time in GCC vector types (one AVX2 register, or two SSE2 ones).
  typedef int16_t Lanes __attribute__((vector_size(32)));
  constexpr int kLanes = 16;
  int x = 0;
  for (; x + kLanes <= n; x += kLanes) {
    Lanes v, c;
    std::memcpy(&v, d + x, sizeof v);
    std::memcpy(&c, colMove + x, sizeof c);
    for (int k = 0; k < K; ++k) {
      Lanes t;
      std::memcpy(&t, src[k] + x, sizeof t);
      const Lanes mask = c == rowMove[k];
      v = (t & mask) | (v & ~mask);
    }
    std::memcpy(d + x, &v, sizeof v);
  }
  for (; x < n; ++x) {
    uint16_t v = d[x];
    for (int k = 0; k < K; ++k) v = colMove[x] == rowMove[k] ? src[k][x] : v;
    d[x] = v;
  }
}

using SelectRowFn = void (*)(uint16_t*, const uint16_t* const*, const int16_t*, const int16_t*, int);
constexpr SelectRowFn kSelectRow[kBlendMoves + 1] = {
    nullptr,      selectRow<1>, selectRow<2>, selectRow<3>, selectRow<4>,
    selectRow<5>, selectRow<6>, selectRow<7>, selectRow<8>,
};

}  // namespace

void qRndrVerticalWave(float amplitude, int period, float phase, const qRndrRect* rect) {
  rndr::rndrSettle();
  EffectSurface s;
  if (period < 1 || !rndrEffectSurface(&s)) return;
  const qRndrRect r = rndrEffectRect(s, rect, s.width, s.height);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  uint16_t* work = rndrWorkBuffer();
  if (!work) return;
  // Offsets per column; pixels of a column with offset o take the pixel o rows below (above
  // for negative o) where that lies inside the rectangle, the rest keep their values. The
  // rectangle is copied first, so every pixel reads the picture as it was.
  std::vector<int64_t> off(static_cast<size_t>(w));
  int64_t reach = 0;
  for (int i = 0; i < w; ++i) {
    off[static_cast<size_t>(i)] =
        i < period ? waveOffset(amplitude, i, period, phase) : off[static_cast<size_t>(i - period)];
    reach = std::max(reach, std::abs(std::min(off[static_cast<size_t>(i)], static_cast<int64_t>(h))));
  }
  if (reach == 0) return;
  for (int y = 0; y < h; ++y) std::copy_n(s.row(r.top + y) + r.left, w, work + static_cast<size_t>(y) * w);
  // Few distinct moves (the usual gentle wave): each row selects, per column, the source row
  // of its column's move, all moves in one pass over the row.
  std::vector<int64_t> moves;
  bool fewMoves = h < kNoMove;
  for (int64_t o : off) {
    if (!fewMoves) break;
    if (o == 0 || std::abs(o) >= h || std::find(moves.begin(), moves.end(), o) != moves.end()) continue;
    if (static_cast<int>(moves.size()) == kBlendMoves)
      fewMoves = false;
    else
      moves.push_back(o);
  }
  if (fewMoves) {
    if (moves.empty()) return;
    std::vector<int16_t> colMove(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
      const int64_t o = off[static_cast<size_t>(x)];
      colMove[static_cast<size_t>(x)] = o == 0 || std::abs(o) >= h ? kNoMove : static_cast<int16_t>(o);
    }
    const SelectRowFn fn = kSelectRow[moves.size()];
    const uint16_t* src[kBlendMoves];
    int16_t rowMove[kBlendMoves];
    for (int y = 0; y < h; ++y) {
      for (size_t k = 0; k < moves.size(); ++k) {
        const int64_t from = y + moves[k];
        const bool inside = from >= 0 && from < h;
        src[k] = work + (inside ? from : 0) * w;
        rowMove[k] = inside ? static_cast<int16_t>(moves[k]) : kOffRow;
      }
      fn(s.row(r.top + y) + r.left, src, colMove.data(), rowMove, w);
    }
    return;
  }
  std::vector<int32_t> delta(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) {
    const int64_t o = off[static_cast<size_t>(i)];
    delta[static_cast<size_t>(i)] = std::abs(o) >= h ? 0 : static_cast<int32_t>(o) * w;
  }
  for (int y = 0; y < h; ++y) {
    uint16_t* d = s.row(r.top + y) + r.left;
    const uint16_t* src = work + static_cast<size_t>(y) * w;
    if (y >= reach && y < h - reach) {
      for (int x = 0; x < w; ++x) d[x] = src[x + delta[static_cast<size_t>(x)]];
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const int64_t o = off[static_cast<size_t>(x)];
      if (o == 0 || y + o < 0 || y + o >= h) continue;
      d[x] = src[static_cast<int64_t>(x) + o * w];
    }
  }
}

void qRndrHorizontalWave(float amplitude, int period, float phase, const qRndrRect* rect) {
  rndr::rndrSettle();
  EffectSurface s;
  if (period < 1 || !rndrEffectSurface(&s)) return;
  const qRndrRect r = rndrEffectRect(s, rect, s.width, s.height);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  for (int i = 0; i < period && i < h; ++i) {
    const int64_t o = waveOffset(amplitude, i, period, phase);
    if (o == 0 || std::abs(o) >= w) continue;
    const int n = w - static_cast<int>(std::abs(o));
    for (int y = i; y < h; y += period) {
      uint16_t* p = s.row(r.top + y) + r.left;
      // Negative: each pixel takes the one |o| to its right; positive: the one o to its left.
      if (o < 0)
        std::copy(p - o, p - o + n, p);
      else
        std::copy_backward(p, p + n, p + w);
    }
  }
}

// ---- noise ------------------------------------------------------------------------------------------

namespace {

// One row of noise: pixel x reads byte b[x] (grey) or b[x] and b[x + 1] (colour); written
// without branches, so the random bytes cost no mispredictions.
QRNDR_WIDE_LOOP void greyRow(uint16_t* d, const uint8_t* b, int n, int threshold, int greenShift) {
  for (int x = 0; x < n; ++x) {
    const uint16_t v = b[x] & 31;
    const uint16_t grey = static_cast<uint16_t>(v << (5 + greenShift) | v << (greenShift == 6 ? 6 : 5) | v);
    d[x] = b[x] < threshold ? grey : d[x];
  }
}

QRNDR_WIDE_LOOP void colourRow(uint16_t* d, const uint8_t* b, int n, int threshold, uint16_t c1, uint16_t c2,
                               uint16_t c3) {
  for (int x = 0; x < n; ++x) {
    const uint16_t c = b[x] <= 84 ? c1 : (b[x] > 170 ? c3 : c2);
    d[x] = b[x + 1] < threshold ? c : d[x];
  }
}

// The walk of both noise fills: rows top..bottom - 1, columns left..right - 1, each row from a
// random start into the table; a pixel reads extra bytes beyond its own, so the start leaves
// room for them. row(dest, bytes, count, threshold) does one row.
template <class Row>
void noiseWalk(const qRndrRect* rect, float density, int extra, Row&& row) {
  EffectSurface s;
  const EffectState& e = gRndr.effect;
  if (!(density >= 1.0f / 256.0f) || e.noise.empty() || !rndrEffectSurface(&s)) return;
  const int threshold = density >= 1.0f ? 256 : qFtoiTrunc(density * 256.0f);
  const qRndrRect r = rndrEffectRect(s, rect, s.width, s.height);
  const int n = r.right - r.left;
  if (n <= 0 || r.bottom <= r.top) return;
  const int size = static_cast<int>(e.noise.size());
  const uint8_t* table = e.noise.data();
  const int room = size - n - extra;  // starts 0..room keep the run inside the table
  std::vector<uint8_t> wrapped;
  for (int y = r.top; y < r.bottom; ++y) {
    uint16_t* d = s.row(y) + r.left;
    const int rnd = rndrNoiseRand(gRndr.effect);
    if (room >= 0) {
      row(d, table + static_cast<int64_t>(rnd) * room / QRAND_MAX, n, threshold);
    } else {
      // A row longer than the table reads it round and round.
      wrapped.resize(static_cast<size_t>(n) + 1);
      for (int x = 0; x <= n; ++x) wrapped[static_cast<size_t>(x)] = table[(rnd + x) % size];
      row(d, wrapped.data(), n, threshold);
    }
  }
}

}  // namespace

void qRndrGreyNoise(const qRndrRect* rect, float density) {
  rndr::rndrSettle();
  const int greenShift = rndrGreen6() ? 6 : 5;
  noiseWalk(rect, density, 0,
            [&](uint16_t* d, const uint8_t* b, int n, int threshold) { greyRow(d, b, n, threshold, greenShift); });
}

void qRndrColourNoise(const qRndrRect* rect, uint32_t colour1, float density, uint32_t colour2, uint32_t colour3) {
  rndr::rndrSettle();
  const auto c1 = static_cast<uint16_t>(colour1), c2 = static_cast<uint16_t>(colour2),
             c3 = static_cast<uint16_t>(colour3);
  noiseWalk(rect, density, 1,
            [&](uint16_t* d, const uint8_t* b, int n, int threshold) { colourRow(d, b, n, threshold, c1, c2, c3); });
}
