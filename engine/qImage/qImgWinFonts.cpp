// Windows fonts: named text styles of the font file, shared with a reference count; the
// outline font behind each is made by the platform's text service on first use.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/plText.h"
#include "qError.h"
#include "qImage.h"
#include "qImgLocal.h"
#include "qReader.h"

using namespace qimg;

namespace {

// Turns the font file's list into named styles and hands them out by name. buildWinFonts stores
// only the settings; qImgWinFontGet makes the outline font when a style is first asked for and
// counts its users. Releasing only lowers the count, and fonts stay until freeWinFonts drops the
// whole list. Get and release take the lock; building and freeing do not.
bool equalNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The first number lands in the lowest byte: 255, 128, 0 gives 0x0080FF. Only the low eight bits
// count, so 256 becomes 0.
uint32_t packColor(const int rgb[3]) {
  auto byte = [](int v) { return static_cast<uint32_t>(v) & 0xFF; };
  return byte(rgb[0]) | (byte(rgb[1]) << 8) | (byte(rgb[2]) << 16);
}

// A missing key leaves the value alone, so defaults set beforehand hold.
void readByte(const qRdrValue* keys, const char* key, uint8_t* out) {
  char c;
  if (qRdrGetChar(keys, key, &c)) *out = static_cast<uint8_t>(c);
}

// A WinFont from its name and key list; null (reported) without a face.
WinFont* parseFont(const char* name, const qRdrValue* keys) {
  const char* face = qRdrGetString(keys, "face");
  if (!face) {
    Q_REPORT(QERR_WARNING, "Windows font %s has no face", name);
    return nullptr;
  }
  auto* f = new WinFont{};
  f->name = strdup(name);
  qImgLogFont& lf = f->logFont;
  // The last byte is never written and stays zero from WinFont{}, which ends a long name.
  std::strncpy(lf.faceName, face, sizeof lf.faceName - 1);
  lf.outPrecision = 4;
  lf.quality = 1;
  qRdrGetInt(keys, "height", &lf.height);
  qRdrGetInt(keys, "width", &lf.width);
  qRdrGetInt(keys, "weight", &lf.weight);
  qRdrGetInt(keys, "escapement", &lf.escapement);
  qRdrGetInt(keys, "orientation", &lf.orientation);
  readByte(keys, "italic", &lf.italic);
  readByte(keys, "underline", &lf.underline);
  readByte(keys, "strikeout", &lf.strikeOut);
  readByte(keys, "charset", &lf.charSet);
  readByte(keys, "precision", &lf.outPrecision);
  readByte(keys, "clip", &lf.clipPrecision);
  readByte(keys, "quality", &lf.quality);
  readByte(keys, "pitchfamily", &lf.pitchAndFamily);
  int rgb[3];
  if (qRdrGetInt3(keys, "color", rgb)) f->color = packColor(rgb);
  // Has to follow the color key, since a style without a gradient takes its color.
  f->gradient = f->color;
  if (qRdrGetInt3(keys, "gradient", rgb)) f->gradient = packColor(rgb);
  char shadow = 0;
  if (qRdrGetFlag(keys, "shadow", &shadow)) f->shadow = shadow == 1 ? 1 : 0;
  if (const char* align = qRdrGetString(keys, "align")) {
    if (equalNoCase(align, "center"))
      f->align = 1;
    else if (equalNoCase(align, "right"))
      f->align = 2;
    else if (!equalNoCase(align, "left"))
      Q_REPORT(QERR_WARNING, "Windows font %s: unknown align %s (left is used)", name, align);
  }
  return f;
}

// On failure f->font stays null, so the next qImgWinFontGet tries again.
void createFont(WinFont* f) {
  const qImgLogFont& lf = f->logFont;
  plFontDesc d;
  d.height = lf.height;
  d.width = lf.width;
  d.weight = lf.weight;
  d.italic = lf.italic != 0;
  d.underline = lf.underline != 0;
  d.strikeOut = lf.strikeOut != 0;
  d.quality = lf.quality;
  d.pitchAndFamily = lf.pitchAndFamily;
  d.escapement = lf.escapement;
  d.orientation = lf.orientation;
  std::memcpy(d.face, lf.faceName, sizeof d.face);
  f->font = plTextCreateFont(d);
  if (!f->font) Q_REPORT(QERR_FAILURE, "failed to create desired font (%s)", f->name);
}

}  // namespace

namespace qimg {

void buildWinFonts(const qRdrValue* list) {
  State& s = state();
  s.winFonts = new std::vector<WinFont*>();
  const int n = qRdrItemCount(list);
  for (int i = 1; i <= n; ++i) {
    const qRdrValue& item = list->list[i];
    // Items count from 1 and come in pairs, a name and then its list. A string without a list
    // after it is skipped alone.
    if (item.type != Q_RDR_STRING || i + 1 > n || list->list[i + 1].type != Q_RDR_LIST) continue;
    if (WinFont* f = parseFont(item.s, &list->list[i + 1])) s.winFonts->push_back(f);
    ++i;
  }
}

// Ignores the reference counts: a WinFont pointer still held is invalid afterwards.
void freeWinFonts() {
  State& s = state();
  if (!s.winFonts) return;
  for (WinFont* f : *s.winFonts) {
    plTextFreeFont(f->font);
    std::free(f->name);
    delete f;
  }
  delete s.winFonts;
  s.winFonts = nullptr;
}

}  // namespace qimg

WinFont* qImgWinFontGet(const char* name) {
  Guard g(lock());
  State& s = state();
  if (!s.winFonts) return nullptr;
  for (WinFont* f : *s.winFonts) {
    // With a null name, the first style whose font has not been made is taken.
    if (name ? std::strcmp(f->name, name) != 0 : f->font != nullptr) continue;
    ++f->refCount;
    if (!f->font) createFont(f);
    return f;
  }
  return nullptr;
}

// The count stops at 0, and the font is kept for the next user.
void qImgWinFontRelease(WinFont* font) {
  Guard g(lock());
  if (state().winFonts && font && font->refCount > 0) --font->refCount;
}
