// The presented picture widened and scaled into a window's memory (pictureScale.h).
#include "video/pictureScale.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plvideo {

namespace {

// Shifting alone would leave 31 at 248; the top three bits repeated below fill the gap, 248 | 7 =
// 255, while 0 stays 0.
inline uint32_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t widen6(uint32_t v) { return (v << 2) | (v >> 4); }

}  // namespace

void widenRow(uint32_t* d, const uint16_t* s, int n, bool rgb555) {
  int i = 0;
#if defined(__SSE2__)
  // Eight pixels at a time: each channel moved to the top of an 8-bit field and its high bits
  // repeated below, then interleaved as (green, blue) and (alpha, red) 16-bit pairs.
  const __m128i top5 = _mm_set1_epi16(static_cast<short>(0x00F8));
  const __m128i top6 = _mm_set1_epi16(static_cast<short>(0x00FC));
  const __m128i alpha = _mm_set1_epi16(static_cast<short>(0xFF00));
  // Stops while fewer than eight pixels are left, so no load or store passes the row's end; i
  // carries on into the plain loop below, which must give the same values.
  for (; i + 8 <= n; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i r, g;
    if (rgb555) {
      r = _mm_and_si128(_mm_srli_epi16(p, 7), top5);  // bits 10-14 to 3-7
      g = _mm_and_si128(_mm_srli_epi16(p, 2), top5);  // bits 5-9 to 3-7
      g = _mm_or_si128(g, _mm_srli_epi16(g, 5));
    } else {
      r = _mm_and_si128(_mm_srli_epi16(p, 8), top5);  // bits 11-15 to 3-7
      g = _mm_and_si128(_mm_srli_epi16(p, 3), top6);  // bits 5-10 to 2-7
      g = _mm_or_si128(g, _mm_srli_epi16(g, 6));
    }
    r = _mm_or_si128(r, _mm_srli_epi16(r, 5));
    __m128i b = _mm_and_si128(_mm_slli_epi16(p, 3), top5);  // bits 0-4 to 3-7
    b = _mm_or_si128(b, _mm_srli_epi16(b, 5));
    // In little-endian memory the low half of each pixel comes first, so interleaving gb before ar
    // yields 0xAARRGGBB: the low unpack makes pixels 0 to 3, the high one 4 to 7.
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
    const __m128i ar = _mm_or_si128(r, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi16(gb, ar));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), _mm_unpackhi_epi16(gb, ar));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t p = s[i];
    // In 5-5-5 the mask drops the unused bit 15; in 5-6-5 the shift by 11 leaves just five bits,
    // so none is needed.
    const uint32_t r = rgb555 ? widen5((p >> 10) & 31) : widen5(p >> 11);
    const uint32_t g = rgb555 ? widen5((p >> 5) & 31) : widen6((p >> 5) & 63);
    d[i] = 0xFF000000u | (r << 16) | (g << 8) | widen5(p & 31);
  }
}

void PictureScaler::draw(const Picture& p, uint8_t* out, int pitch, int w, int h, bool wide) {
  if (w <= 0 || h <= 0 || p.width <= 0 || p.height <= 0 || !p.pixels || !out) return;
  // The column table depends only on the two widths, so it is kept until one changes; rows are
  // worked out afresh below, and a new height needs no rebuild.
  if (cols_.size() != static_cast<size_t>(w) || srcW_ != p.width) {
    cols_.resize(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) cols_[static_cast<size_t>(x)] = sourceIndex(x, w, p.width);
    srcW_ = p.width;
  }
  row_.resize(static_cast<size_t>(p.width));
  const bool same = w == p.width;
  const size_t rowBytes = static_cast<size_t>(w) * (wide ? 4 : 2);
  // No source row is -1, so the first window row is always drawn and the copy from o - pitch never
  // reaches above out. Source rows never decrease, so repeats are adjacent: 2 rows into 4 gives 0,
  // 0, 1, 1.
  int last = -1;
  for (int y = 0; y < h; ++y) {
    uint8_t* o = out + static_cast<std::ptrdiff_t>(y) * pitch;
    const int sy = sourceIndex(y, h, p.height);
    if (sy == last) {
      // A picture row over several window rows: the one above again.
      std::memcpy(o, o - pitch, rowBytes);
      continue;
    }
    last = sy;
    const auto* in = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(p.pixels) +
                                                       static_cast<size_t>(sy) * p.pitch);
    // The pixels keep their own format here, so rgb555 plays no part.
    if (!wide) {
      auto* d = reinterpret_cast<uint16_t*>(o);
      if (same)
        std::memcpy(d, in, rowBytes);
      else
        for (int x = 0; x < w; ++x) d[x] = in[cols_[static_cast<size_t>(x)]];
    } else if (same) {
      widenRow(reinterpret_cast<uint32_t*>(o), in, w, p.rgb555);
    } else {
      // The whole source row is widened once, then picked from by column, so a pixel repeated
      // across the window is converted only once.
      widenRow(row_.data(), in, p.width, p.rgb555);
      auto* d = reinterpret_cast<uint32_t*>(o);
      for (int x = 0; x < w; ++x) d[x] = row_[static_cast<size_t>(cols_[static_cast<size_t>(x)])];
    }
  }
}

}  // namespace plvideo
