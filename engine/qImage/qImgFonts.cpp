// Bitmap fonts: sheets of the printable characters side by side, each glyph followed by at
// least one transparent column; and the font file that lists them and the Windows fonts.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qImgLocal.h"
#include "qReader.h"

using namespace qimg;

namespace {

// A column is empty when all its pixels equal the transparent colour; columns at or beyond
// the sheet's width are not empty.
bool columnEmpty(const Image* sheet, int x, uint16_t transparent) {
  if (x >= sheet->width) return false;
  // A paletted sheet is compared by its one-byte indices even when QIMG_TWO_BYTES is set, as that
  // flag then describes the palette entries.
  const bool wide = !sheet->paletteSize && (sheet->flags & QIMG_TWO_BYTES);
  const auto* bytes = reinterpret_cast<const uint8_t*>(sheet->pixels);
  for (int y = 0; y < sheet->height; ++y) {
    const size_t at = static_cast<size_t>(y) * sheet->stride + x;
    const uint16_t v = wide ? sheet->pixels[at] : bytes[at];
    if (v != transparent) return false;
  }
  return true;
}

BitmapFont* fontWithSheet(int id) {
  BitmapFont* f = state().fonts[id];
  return f && f->sheet ? f : nullptr;
}

void loadSheets(const qRdrValue* list) {
  State& s = state();
  SetTextureDirectory("..\\data\\common\\fonts");
  const int n = qRdrItemCount(list);
  for (int i = 1; i <= n; ++i) {
    const qRdrValue& item = list->list[i];
    if (item.type != Q_RDR_STRING) continue;
    int slot = 0;
    while (slot < QIMG_MAX_FONTS && s.fonts[slot]) ++slot;
    if (slot == QIMG_MAX_FONTS) {
      Q_REPORT(QERR_WARNING, "Too many fonts: %s is not loaded (at most %d)", item.s, QIMG_MAX_FONTS);
      continue;
    }
    // The slot is taken even when the sheet is missing, so each font keeps its FontID.
    auto* font = static_cast<BitmapFont*>(std::calloc(1, sizeof(BitmapFont)));
    if (!font) return;
    s.fonts[slot] = font;
    font->sheet = qImgFindImage(item.s);
    if (!font->sheet) {
      Q_REPORT(QERR_WARNING, "Font sheet %s not found (FontID %d)", item.s, slot);
      continue;
    }
    font->sheet->flags |= QIMG_HAS_ALPHA;  // black is transparent when blitted
    const int found = qImgScanFontGlyphs(font);
    // The scan's result includes one for the space, which has no glyph on the sheet, hence found -
    // 1 in the message.
    if (found != QIMG_FONT_GLYPHS) Q_REPORT(QERR_WARNING, "Only found %d characters in font %s", found - 1, item.s);
  }
}

}  // namespace

// Cuts the sheet into glyphs from left to right, filling glyphs[0] for '!' and onward in character
// order. Returns the glyphs found plus one for the space, or 0 without a usable sheet. Glyphs that
// are not reached keep their former values.
int qImgScanFontGlyphs(BitmapFont* font) {
  if (!font || !font->sheet || !font->sheet->pixels) return 0;
  Guard g(lock());
  const Image* sheet = font->sheet;
  const uint16_t transparent = state().fontTransparent;
  const int width = sheet->width;
  font->spaceWidth = width / QIMG_FONT_GLYPHS - 1;
  int found = 0;
  int i = 0;
  for (int k = 0; k < QIMG_FONT_GLYPHS - 1 && i < width; ++k) {
    while (i < width && columnEmpty(sheet, i, transparent)) ++i;
    if (i >= width) break;
    const int left = i;
    int a = left + 1;
    while (a < width && !columnEmpty(sheet, a, transparent)) ++a;
    if (a >= width) break;  // a glyph needs an empty column after it
    int c = a + 1;
    while (c < width && columnEmpty(sheet, c, transparent)) ++c;
    font->glyphs[k] = {left, 0, a + 1, sheet->height - 1};
    ++found;
    // Continues from the middle of the gap. With ink in columns 10 to 14 and the next glyph at 19,
    // left is 10, a is 15 and c is 19: the glyph spans 10 to 16 and the scan resumes at 17, still
    // on an empty column.
    i = c - (c - a) / 2;
  }
  return found + 1;
}

void qImgLoadFonts(const char* fileName) {
  if (!fileName) return;
  Guard g(lock());
  qRdrValue* root = qRdrOpen(fileName, nullptr, 0);
  if (!root) {
    Q_REPORT(QERR_FAILURE, "Failed to read %s", fileName);
    return;
  }
  const qRdrValue* sheets = qRdrFind(root, "FONTS");
  if (sheets && sheets->type == Q_RDR_LIST && qRdrItemCount(sheets) >= 1) loadSheets(sheets);
  const qRdrValue* winFonts = qRdrFind(root, "WINDOWS_FONTS");
  // Font sheets go into free slots on every call, but the Windows fonts are built only while none
  // exist.
  if (winFonts && winFonts->type == Q_RDR_LIST && !state().winFonts) buildWinFonts(winFonts);
  qRdrFree(root);
}

void qImgFreeFonts() {
  Guard g(lock());
  State& s = state();
  for (BitmapFont*& f : s.fonts) {
    if (f) qImgFree(f->sheet);
    std::free(f);
    f = nullptr;
  }
  freeWinFonts();
}

// An id out of range gives null at once. An id in range without a sheet falls back to font 0,
// which may itself be null.
BitmapFont* qImgFontGet(int fontId) {
  if (fontId < 0 || fontId >= QIMG_MAX_FONTS) {
    Q_REPORT(QERR_WARNING, "FontID out of range (%d)", fontId);
    return nullptr;
  }
  Guard g(lock());
  if (BitmapFont* f = fontWithSheet(fontId)) return f;
  Q_REPORT(QERR_WARNING, "FontID (%d) not found, trying default ", fontId);
  return fontWithSheet(0);
}

// Leaves width and height untouched when the id is out of range or has no sheet. Null text
// measures as one empty line. With a spaceWidth of 5 and glyphs 6 wide, "A B\nC" gives a width of
// 17 and twice the sheet's height.
void qImgFontTextSize(const char* text, int fontId, int* width, int* height) {
  if (fontId < 0 || fontId >= QIMG_MAX_FONTS) return;
  Guard g(lock());
  const BitmapFont* f = fontWithSheet(fontId);
  if (!f) return;
  int widest = 0, line = 0, lines = 1;
  for (const char* p = text ? text : ""; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\r') continue;
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
    } else if (c == ' ' || c > '~') {
      line += f->spaceWidth;
    } else {
      // Control characters below the space, other than the line breaks handled above, are measured
      // as glyph 0, which keeps the index from going negative.
      const qImgGlyph& glyph = f->glyphs[c < '!' ? 0 : c - '!'];
      line += glyph.right - glyph.left;
    }
  }
  widest = std::max(widest, line);
  if (width) *width = widest;
  if (height) *height = f->sheet->height * lines;
}
