// plText: text drawn with outline fonts into 16-bit pixel buffers, in place of the desktop's
// font and text calls. Fonts are described as the desktop describes them (height, weight,
// italic, face name ...) and mapped onto the DejaVu family that the system's font package
// installs: faces named like serif fonts get DejaVu Serif, fixed-pitch faces DejaVu Sans Mono,
// every other face DejaVu Sans; weights from 600 up take the bold cut, italic is slanted.
// Without FreeType (or without the font files) no font can be created.
//
// The service may be used from any thread; calls are serialised.
#pragma once

#include <cstdint>
#include <string_view>

struct plFont;

// A font description; the fields and their meaning follow the desktop's LOGFONT.
struct plFontDesc {
  int height = 0;  // < 0: character height in pixels; > 0: cell height (ascent + descent); 0: 16
  int width = 0;   // average character width in pixels; 0: the face's own proportions
  int weight = 0;  // 0 normal, 100..900 (700 bold)
  bool italic = false, underline = false, strikeOut = false;
  int quality = 0;         // 4 (antialiased) and 5 (cleartype) blend edges; others are sharp
  int pitchAndFamily = 0;  // low bits 1 fixed pitch; family 0x10 roman, 0x30 modern (fixed)
  // Angles in tenths of a degree, counter-clockwise from the x axis: escapement turns the line
  // the characters follow, orientation turns each character.
  int escapement = 0, orientation = 0;
  char face[32] = {};
};

// Line measures of a font, in pixels.
struct plTextMetrics {
  int height;  // ascent + descent: the height of a line
  int ascent;
  int descent;
  int internalLeading = 0;  // height less the em size: room for accents inside the line
  int externalLeading = 0;  // extra room the face asks for between lines (0 here)
};

// A 16-bit target: rows pitch bytes apart, 5-6-5 when greenBits is 6, else 5-5-5.
struct plTextTarget {
  uint16_t* pixels;
  int width, height, pitch;
  int greenBits;
};

// ---- fonts -----------------------------------------------------------------------------------

// True when outline fonts can be created (FreeType and the font files are there).
bool plTextAvailable();
// The largest height and width a font is made at, in pixels: larger ones are held to it.
inline constexpr int kMaxFontPixels = 256;
// A font for the description, or null when none can be made.
plFont* plTextCreateFont(const plFontDesc& desc);
void plTextFreeFont(plFont* font);
// The description the font was made from (as held: sizes within kMaxFontPixels); false for null.
bool plTextGetDesc(const plFont* font, plFontDesc* out);
// The font file the description was mapped onto ("" for null).
const char* plTextFontFile(const plFont* font);
bool plTextGetMetrics(const plFont* font, plTextMetrics* out);

// ---- text ------------------------------------------------------------------------------------

// The size of a line of text (advances summed; height = the line height), measured along the
// line whatever its angle. Characters are Latin-1 bytes; line breaks are not interpreted.
void plTextMeasure(plFont* font, std::string_view text, int* width, int* height);
// Draws a line of text with its top-left corner at (x, y), clipped to the target, in the
// colour r | g << 8 | b << 16. Sharp fonts write whole pixels; blended fonts mix with what is
// there. Returns the line's width. A font with an escapement draws the line turned about
// (x, y): its top-left corner stays there and the line runs at the escapement's angle; the
// width returned is measured along the line.
int plTextDraw(plFont* font, const plTextTarget& target, int x, int y, std::string_view text, uint32_t color);
