// Bitmap-font text: drawing and typing text glyph by glyph from a font sheet, and the text
// element that uses it.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/plCore.h"
#include "qImage.h"
#include "qTwoD.h"

namespace {

// The font of the id, or font 0; null when neither has a sheet.
BitmapFont* fontOf(int id) {
  BitmapFont* f = (id >= 0 && id < QIMG_MAX_FONTS) ? qImgFontGet(id) : nullptr;
  if (!f && id != 0) f = qImgFontGet(0);
  // Callers test the result for null and then use the sheet and its height directly, so both are
  // settled here.
  return f && f->sheet && f->sheet->height > 0 ? f : nullptr;
}

// The glyph of a character; characters outside the sheet's glyphs take the glyph of '!'.
const qImgGlyph& glyphOf(const BitmapFont* f, unsigned char c) {
  // The glyph table starts at '!', so 'A' (65) takes entry 65 - 33 = 32. The comparison is on an
  // unsigned char, which keeps bytes above 127 from turning into negative indices.
  const int k = (c < '!' || c > '~') ? 0 : c - '!';
  const qImgGlyph& g = f->glyphs[k];
  // A glyph with empty or reversed columns, or with columns outside the sheet, is replaced by
  // entry 0. Entry 0 is returned without this test, which is why glyphWidth and drawGlyph look for
  // an empty glyph again.
  if (g.right > g.left && g.left >= 0 && g.right <= f->sheet->width) return g;
  return f->glyphs[0];
}

int glyphWidth(const BitmapFont* f, unsigned char c) {
  const qImgGlyph& g = glyphOf(f, c);
  return g.right > g.left ? g.right - g.left : 0;
}

void drawGlyph(BitmapFont* f, unsigned char c, int x, int y) {
  const qImgGlyph& g = glyphOf(f, c);
  if (g.right <= g.left) return;
  const qRndrRect source{g.left, 0, g.right, f->sheet->height};
  qRndrDrawImage(f->sheet, x, y, 0, &source);
}

}  // namespace

void qTwoDFontDrawText(const char* text, int x, int y, int fontId) {
  BitmapFont* f = fontOf(fontId);
  if (!f || !text) return;
  const int h = f->sheet->height;
  int targetHeight = 0;
  qRndrGetTarget(nullptr, &targetHeight, nullptr, nullptr);
  // Nothing is drawn when the first line would reach the target's last row: with a target 480 high
  // and a sheet 16 high, y = 463 is drawn and y = 464 is not.
  if (y + h >= targetHeight) return;
  int px = x;
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      px += f->spaceWidth;
    } else if (c == '\r') {
    } else if (c == '\n') {
      y += h;
      px = x;
    } else {
      drawGlyph(f, c, px, y);
      px += glyphWidth(f, c);
    }
  }
}

void qTwoDFontTypeText(const char* text, const qTwoDRect* rect, int fontId, float delay) {
  BitmapFont* f = fontOf(fontId);
  if (!f || !text || !rect) return;
  const int h = f->sheet->height;
  int px = rect->left, py = rect->top;
  for (const char* p = text; *p && py < rect->bottom; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Line breaks in the text are skipped without a delay; lines come from the width of the
    // rectangle alone.
    if (c == '\n' || c == '\r') continue;
    if (c == ' ') {
      int run = 0;
      // The look-ahead measures the letters and digits after the space, so that a word moves down
      // whole. With the right edge at 100, px 80, a space of 5 and a run of 20, 105 exceeds 100
      // and the word starts the next line; the space itself is dropped.
      for (const char* q = p + 1; *q && std::isalnum(static_cast<unsigned char>(*q)); ++q)
        run += glyphWidth(f, static_cast<unsigned char>(*q));
      if (px + f->spaceWidth + run > rect->right) {
        px = rect->left;
        py += h;
      } else if (px != rect->left) {
        px += f->spaceWidth;
      }
    } else {
      const int w = glyphWidth(f, c);
      // A run wider than the rectangle is broken between glyphs. The test against the left edge
      // lets a glyph wider than the whole rectangle be drawn there instead of moving down again.
      if (px + w > rect->right && px != rect->left) {
        px = rect->left;
        py += h;
      }
      if (py >= rect->bottom) break;
      drawGlyph(f, c, px, py);
      px += w;
    }
    // The delay is in seconds and blocks the calling thread after each glyph or space: 0.5 sleeps
    // 500 ms.
    if (delay != 0.0f) plSleepMs(static_cast<uint32_t>(delay * 1000.0f));
  }
}

uint32_t qTwoDBlendColor(uint32_t a, uint32_t b, float t) {
  // Factors at or beyond the ends return an input unchanged, top byte included; callers may
  // therefore pass values below 0 or above 1. A mixed colour has a top byte of zero.
  if (t < 0.001f) return a;
  if (t > 0.999f) return b;
  uint32_t out = 0;
  // Each of the three low bytes is mixed by itself and truncated: 0 and 200 at t = 0.5 give 100.
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    out |= (static_cast<uint32_t>((1.0f - t) * ca + t * cb) & 0xFF) << shift;
  }
  return out;
}

// ---- text element -------------------------------------------------------------------------------

CQTwoDText::CQTwoDText(const char* initial, int px, int py, int font_) : CQTwoDElement(px, py), font(font_) {
  if (initial) {
    std::strncpy(text, initial, QTWOD_TEXT_SIZE - 1);
    text[QTWOD_TEXT_SIZE - 1] = '\0';
  }
}

// The width is that of the widest line. Counting starts at one line, so an empty text still has
// the height of one, and "a\nb" has two.
void CQTwoDText::TextSize(int* w, int* h) {
  *w = *h = 0;
  const BitmapFont* f = fontOf(font);
  if (!f) return;
  int line = 0, lines = 1;
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\r') continue;
    if (c == '\n') {
      if (line > *w) *w = line;
      line = 0;
      ++lines;
    } else {
      line += c == ' ' ? f->spaceWidth : glyphWidth(f, c);
    }
  }
  if (line > *w) *w = line;
  *h = f->sheet->height * lines;
}

void CQTwoDText::Printf(const char* format, ...) {
  if (!format) {
    text[0] = '\0';
  } else {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, QTWOD_TEXT_SIZE, format, args);
    va_end(args);
  }
  if (autoCentre) Recentre();
  Invalidate();
}

void CQTwoDText::UpdateRect() {
  int w = 0, h = 0;
  TextSize(&w, &h);
  backgroundRect.right = backgroundRect.left + w;
  backgroundRect.bottom = backgroundRect.top + h;
}

void CQTwoDText::SetAutoCentre(int left, int right) {
  autoCentre = 1;
  spanLeft = left;
  spanRight = right;
  Recentre();
}

void CQTwoDText::Recentre() {
  int w = 0, h = 0;
  TextSize(&w, &h);
  // The text is centred in the span: from 100 to 300 with a text 50 wide, x = 100 + (200 - 50) / 2
  // = 175.
  x = spanLeft + (spanRight - spanLeft - w) / 2;
  if (background) {
    const int bw = backgroundRect.right - backgroundRect.left, bh = backgroundRect.bottom - backgroundRect.top;
    backgroundRect = {x, y, x + bw, y + bh};
  }
  UpdateRect();
}

void CQTwoDText::Draw() {
  DrawBackground();
  if (!text[0]) return;
  int w = 0, h = 0;
  if (alignment != 0) TextSize(&w, &h);
  // For alignment 1 x is the centre of the text and for 2 its right edge: with x = 200 and a width
  // of 50 drawing starts at 175 or 150. HitTest repeats this sum and must stay in step.
  const int px = alignment == 2 ? x - w : alignment == 1 ? x - w / 2 : x;
  qTwoDFontDrawText(text, px, y, font);
}

int CQTwoDText::HitTest(int px, int py) {
  if (flags & QTWOD_HIDDEN) return 0;
  int w = 0, h = 0;
  TextSize(&w, &h);
  const int x0 = alignment == 2 ? x - w : alignment == 1 ? x - w / 2 : x;
  return x0 <= px && px <= x0 + w && y <= py && py <= y + h;
}
