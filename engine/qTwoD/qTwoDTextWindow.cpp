// Text windows: text in an outline font rendered into an image of its own when the text or
// the style changes (colour, two-colour gradient, shadow, opaque background, word wrap), and
// blitted on every draw; the blinking label and the scrolling text built from labels.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qReader.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// One mutex serves all text windows. It must be recursive because locked methods call each other,
// as Draw calls RenderIfNeeded, which calls Render; a plain mutex would deadlock there.
std::recursive_mutex& textMutex() {
  static std::recursive_mutex m;
  return m;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// The stock fixed font every window starts with.
plFont* stockFont() {
  // The font is created on first use and shared. A window using it keeps gdiFont null, so
  // ReleaseFont does not free it.
  static plFont* font = [] {
    plFontDesc d;
    d.height = 12;
    d.pitchAndFamily = 0x31;  // fixed pitch, modern
    std::strcpy(d.face, "Terminal");
    return plTextCreateFont(d);
  }();
  return font;
}

int greenBits() {
  // Six stands if the video layer leaves the value alone, and any answer other than 5 is also
  // taken as 6.
  int g = 6;
  qVidGetChannelBits(nullptr, &g, nullptr);
  return g == 5 ? 5 : 6;
}

// The lowest byte of a colour is passed as red, the next as green and the third as blue, so
// 0x0000FF is red.
uint16_t pixelOf(uint32_t colour) {
  return static_cast<uint16_t>(qVidRGBToPixel(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
}

// The gradient's pass over one row of the rendered text: the white pixels the text was drawn
// in take the row's colour. Without coverage hooks when built with clang (the fuzz build): a
// hook per pixel, on pixel values, tells the fuzzer nothing. The address and
// undefined-behaviour checks stay.
#if defined(__clang__)
__attribute__((no_sanitize("coverage"), noinline))  // inlined, it would take its caller's hooks
#endif
void recolourRow(uint16_t* p, int count, uint16_t white, uint16_t blended) {
  for (int col = 0; col < count; ++col)
    if (p[col] == white) p[col] = blended;
}

// The lines of a text as drawn: LF breaks (CR dropped), and with a width limit breaks at
// spaces so that each line fits (a word wider than the limit stands alone).
void splitLines(plFont* font, std::string_view text, int limit, std::vector<std::string>* out) {
  out->clear();
  size_t start = 0;
  // The test includes the end position so that an empty text gives one empty line and "a\n" gives
  // "a" and an empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    for (size_t i = start; i < end; ++i)
      if (text[i] != '\r') line += text[i];
    // A negative limit turns wrapping off. Zero is a real limit, under which words with any width
    // stand one to a line.
    if (limit < 0) {
      out->push_back(std::move(line));
    } else {
      std::string current;
      size_t pos = 0;
      // This flag, not an empty current line, tells whether a word has been taken, since two
      // spaces in a row produce an empty word. "a  b" is split into "a", "" and "b", and joining
      // them again keeps both spaces.
      bool any = false;
      while (pos <= line.size()) {
        size_t space = line.find(' ', pos);
        if (space == std::string::npos) space = line.size();
        const std::string word = line.substr(pos, space - pos);
        const std::string candidate = any ? current + " " + word : word;
        int w = 0;
        plTextMeasure(font, candidate, &w, nullptr);
        // The whole candidate line is measured, not the sum of its words. When it is too wide, the
        // line so far is closed and the word opens the next one; a first word is accepted at any
        // width, so no empty line is put before it.
        if (any && w > limit) {
          out->push_back(current);
          current = word;
        } else {
          current = candidate;
        }
        any = true;
        pos = space + 1;
      }
      out->push_back(current);
    }
    start = end + 1;
  }
}

}  // namespace

// Calls must be paired on the same thread. The mutex counts nested locks, so a thread holding it
// here can still call the window methods.
void qTwoDLockText() { textMutex().lock(); }
void qTwoDUnlockText() { textMutex().unlock(); }

// With QTWOD_DT_CALCRECT the text is measured into the rectangle and the pixels are not touched;
// otherwise the lines are drawn from its left and top. Either way the result is the height of all
// lines, or 0 on failure. A negative length means the text ends at its zero; any other length is
// taken as given, so it must not run past the text.
int qTwoDDrawText(plFont* font, const char* text, int length, qTwoDRect* rect, int format, uint16_t* pixels, int width,
                  int height, int pitch, uint32_t colour, int opaque, uint32_t backColour) {
  if (!text || !rect) return 0;
  const std::string_view view(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
  plTextMetrics m{};
  if (!font || !plTextGetMetrics(font, &m)) {
    if (format & QTWOD_DT_CALCRECT) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  std::vector<std::string> lines;
  // The wrap limit is read from the incoming rectangle, so the split has to come before the
  // measuring branch overwrites its right edge.
  splitLines(font, view, (format & QTWOD_DT_WORDBREAK) ? rect->right - rect->left : -1, &lines);
  // External leading is added after every line, the last included: three lines of height 12 with
  // leading 2 take 42 rows.
  const int lineHeight = m.height + m.externalLeading;
  if (format & QTWOD_DT_CALCRECT) {
    int widest = 0;
    for (const std::string& l : lines) {
      int w = 0;
      plTextMeasure(font, l, &w, nullptr);
      widest = std::max(widest, w);
    }
    rect->right = rect->left + widest;
    rect->bottom = rect->top + lineHeight * static_cast<int>(lines.size());
    return lineHeight * static_cast<int>(lines.size());
  }
  if (!pixels) return 0;
  const plTextTarget target{pixels, width, height, pitch, greenBits()};
  int y = rect->top;
  for (const std::string& l : lines) {
    if (opaque) {
      int w = 0;
      plTextMeasure(font, l, &w, nullptr);
      const uint16_t back = pixelOf(backColour);
      // The fill covers the measured width of this line, not the whole rectangle, and is clipped
      // to the target on all four sides. The pitch is in bytes, hence the step through uint8_t.
      for (int row = std::max(y, 0); row < std::min(y + lineHeight, height); ++row) {
        auto* p = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(row) * pitch);
        for (int col = std::max(rect->left, 0); col < std::min(rect->left + w, width); ++col) p[col] = back;
      }
    }
    plTextDraw(font, target, rect->left, y, l, colour);
    y += lineHeight;
  }
  return y - rect->top;
}

// ---- text window --------------------------------------------------------------------------------

CQTwoDTextWindow::CQTwoDTextWindow(const char* initial, int px, int py) : CQTwoDText(nullptr, px, py, 0) {
  if (initial) {
    std::strncpy(text, initial, QTWOD_TEXT_SIZE - 1);
    // The comparison copy is filled too, so that setting the same text again counts as no change.
    std::strncpy(lastText, initial, QTWOD_TEXT_SIZE - 1);
  }
}

// The rendered image is not copied. The copy takes its own hold on the font and renders for
// itself, because each destructor releases its font and frees its image.
CQTwoDTextWindow::CQTwoDTextWindow(const CQTwoDTextWindow& o) : CQTwoDText(o) {
  colour = o.colour;
  colour2 = o.colour2;
  shadowColour = o.shadowColour;
  std::memcpy(lastText, o.lastText, sizeof(lastText));
  shadow = o.shadow;
  backgroundMode = o.backgroundMode;
  backgroundColour = o.backgroundColour;
  fixedLayout = o.fixedLayout;
  layoutRect = o.layoutRect;
  shadowDx = o.shadowDx;
  shadowDy = o.shadowDy;
  maxWidth = o.maxWidth;
  if (o.fontRecord) {
    // Fetching the record again by name gives the copy a reference of its own, matching the
    // release in its destructor.
    fontRecord = o.fontRecord->name ? qImgWinFontGet(o.fontRecord->name) : nullptr;
    gdiFont = fontRecord ? fontRecord->font : nullptr;
  } else if (o.ownFont) {
    // A font the window owns is rebuilt from its description; sharing the handle would free it
    // twice.
    SetFontFromHandle(o.gdiFont);
  }
  needsRender = 1;
}

CQTwoDTextWindow::~CQTwoDTextWindow() {
  ReleaseFont();
  qImgFree(rendered);
}

// A font reached through a record is given back by releasing the record, and one the window
// created is freed directly. A font taken from a record without a name is neither, and its pointer
// is just dropped. Clearing all three fields makes a second call do nothing.
void CQTwoDTextWindow::ReleaseFont() {
  if (fontRecord) qImgWinFontRelease(fontRecord);
  if (ownFont) plTextFreeFont(gdiFont);
  fontRecord = nullptr;
  ownFont = 0;
  gdiFont = nullptr;
}

plFont* CQTwoDTextWindow::GetFont() { return gdiFont ? gdiFont : stockFont(); }

int CQTwoDTextWindow::CreateFont(const char* face, int h, int weight, int w, int italic, int, int pitchAndFamily) {
  Lock lock(textMutex());
  // The old font goes first, so after a failed creation gdiFont is null and GetFont falls back to
  // the stock font. The render mark is set before the failure test for the same reason: the text
  // must be drawn anew in that font.
  ReleaseFont();
  plFontDesc d;
  // The height is passed on negated, 16 as -16. INT_MIN has no positive counterpart in an int, so
  // negating it would overflow; it becomes INT_MAX.
  d.height = h == INT_MIN ? INT_MAX : -h;
  d.width = w;
  d.weight = weight;
  d.italic = italic != 0;
  d.quality = 1;  // draft: whole pixels
  d.pitchAndFamily = pitchAndFamily;
  if (face) std::strncpy(d.face, face, sizeof(d.face) - 1);
  gdiFont = plTextCreateFont(d);
  needsRender = 1;
  if (!gdiFont) {
    Q_REPORT(QERR_FAILURE, "Cannot get requested font (WinErrCode: 0x%08X)", 0x0000057Fu);
    return 0;
  }
  ownFont = 1;
  return 1;
}

int CQTwoDTextWindow::SetFontFromHandle(plFont* font) {
  Lock lock(textMutex());
  plFontDesc d;
  // The description must be read before ReleaseFont, since the handle passed in may be the
  // window's own font.
  const bool known = plTextGetDesc(font, &d);
  ReleaseFont();
  needsRender = 1;
  gdiFont = known ? plTextCreateFont(d) : nullptr;
  if (!gdiFont) {
    Q_REPORT(QERR_FAILURE, "Cannot get requested font (WinErrCode: 0x%08X)", 0x0000057Fu);
    return 0;
  }
  ownFont = 1;
  return 1;
}

int CQTwoDTextWindow::SetWinFont(WinFont* record, int force) {
  Lock lock(textMutex());
  // The result 0 means nothing changed. Force applies the record again, which brings back its
  // colours, shadow and alignment after they were set by hand.
  if (!force && record == fontRecord) return 0;
  ReleaseFont();
  // A null record leaves colours, shadow and alignment as they are and returns the window to the
  // stock font.
  if (record) {
    fontRecord = record->name ? qImgWinFontGet(record->name) : nullptr;
    gdiFont = record->font;
    colour = record->color;
    colour2 = record->gradient;
    shadow = record->shadow;
    shadowDx = shadowDy = 1;
    alignment = record->align;
  }
  needsRender = 1;
  return 1;
}

void CQTwoDTextWindow::TextSize(int* w, int* h) {
  // The size is that of the text without its shadow, which UpdateRect and LayOut add themselves.
  // With a fixed layout its width is the wrap limit; the measured width can be smaller, or larger
  // for one long word.
  qTwoDRect r{0, 0, fixedLayout ? layoutRect.right - layoutRect.left : 0, 0};
  qTwoDDrawText(GetFont(), text, -1, &r, QTWOD_DT_CALCRECT | (fixedLayout ? QTWOD_DT_WORDBREAK : 0), nullptr, 0, 0, 0,
                0, 0, 0);
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

void CQTwoDTextWindow::ChangeText(const char* newText) {
  Lock lock(textMutex());
  // An unchanged text returns before anything is marked, so a caller may set it every frame
  // without a new render. The pointer must not be null; SetText and VPrintf turn null into an
  // empty string. They also cut the text to the buffer size first, so a too long text compares
  // equal when it is set again.
  if (std::strcmp(newText, lastText) == 0) return;
  std::strncpy(text, newText, QTWOD_TEXT_SIZE - 1);
  text[QTWOD_TEXT_SIZE - 1] = '\0';
  std::memcpy(lastText, text, sizeof(lastText));
  if (autoCentre) Recentre();
  Invalidate();
}

void CQTwoDTextWindow::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void CQTwoDTextWindow::VPrintf(const char* format, va_list args) {
  if (!format) {
    ChangeText("");
    return;
  }
  char buffer[QTWOD_TEXT_SIZE];
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  ChangeText(buffer);
}

void CQTwoDTextWindow::VPrint(int messageId, plMsgArgs args) {
  char buffer[QTWOD_TEXT_SIZE];
  buffer[0] = '\0';
  // A message that fails to format or comes out empty leaves the previous text standing.
  if (qLocFormatV(buffer, sizeof(buffer), messageId, args) <= 0) return;
  buffer[sizeof(buffer) - 1] = '\0';
  // The formatted message is the text: a '%' in a name it carries is shown as typed.
  if (buffer[0]) SetText(buffer);
}

void CQTwoDTextWindow::SetText(const char* newText) {
  if (!newText) {
    ChangeText("");
    return;
  }
  // Copying into a local buffer first lets a caller pass this window's own text, which strncpy in
  // ChangeText could not take as an overlapping source.
  char buffer[QTWOD_TEXT_SIZE];
  std::strncpy(buffer, newText, sizeof(buffer) - 1);
  buffer[sizeof(buffer) - 1] = '\0';
  ChangeText(buffer);
}

void CQTwoDTextWindow::SetTextId(int messageId) { SetText(qLocGetString(messageId)); }

void CQTwoDTextWindow::SetPosition(int px, int py) {
  // Moving needs no new render, as the image is drawn relative to its own origin and placed by
  // Draw.
  x = px;
  y = py;
}

void CQTwoDTextWindow::SetBackground(Image* image, const qTwoDRect* rect) {
  CQTwoDElement::SetBackground(image, rect);
  Invalidate();
}

void CQTwoDTextWindow::Invalidate() {
  Lock lock(textMutex());
  // The value 1 asks for both layout and pixels, and so also overrides the 2 that MeasureIfNeeded
  // leaves.
  needsRender = 1;
  CQTwoDElement::Invalidate();
}

void CQTwoDTextWindow::SetLayoutRect(const qTwoDRect* rect) {
  if (!rect) return;
  Lock lock(textMutex());
  // From here on the width of the rectangle is the wrap limit. Its height does not cut the text:
  // LayOut replaces it with the measured height.
  fixedLayout = 1;
  layoutRect = *rect;
  needsRender = 1;
}

void CQTwoDTextWindow::SetColors(uint32_t c1, uint32_t c2) {
  Lock lock(textMutex());
  // Equal colours return early to spare a render. Two different colours make Render draw a
  // gradient, two equal ones a plain text.
  if (colour == c1 && colour2 == c2) return;
  colour = c1;
  colour2 = c2;
  Invalidate();
}

void CQTwoDTextWindow::SetShadow(int on, int dx, int dy) {
  Lock lock(textMutex());
  shadow = on;
  shadowDx = dx;
  shadowDy = dy;
  needsRender = 1;
}

void CQTwoDTextWindow::SetBackgroundMode(int mode, uint32_t c) {
  Lock lock(textMutex());
  backgroundMode = mode;
  backgroundColour = c;
  needsRender = 1;
}

void CQTwoDTextWindow::SetMaxWidth(int w) {
  Lock lock(textMutex());
  // The limit cuts the laid out width in LayOut and does not wrap; zero or less means no limit.
  maxWidth = w;
  needsRender = 1;
}

void CQTwoDTextWindow::SetAlignment(int a) {
  Lock lock(textMutex());
  alignment = a;
  needsRender = 1;
}

void CQTwoDTextWindow::RenderIfNeeded() {
  Lock lock(textMutex());
  if (needsRender) Render();
}

void CQTwoDTextWindow::MeasureIfNeeded() {
  Lock lock(textMutex());
  // needsRender has three states: 1 asks for layout and pixels, 2 means the layout is current and
  // the pixels are still due, 0 means nothing is due. RenderIfNeeded acts on both 1 and 2, while
  // this method has work for 1 alone.
  if (needsRender != 1) return;
  plTextMetrics m{};
  qTwoDRect r{};
  int format = 0;
  // The pixels wait for the next draw: a list laid out several times draws once.
  needsRender = LayOut(&m, &r, &format) ? 2 : 0;
}

// Layout is shared by measuring and rendering. It sets textRect, width, height and
// externalLeading, and returns false when there is nothing to draw, so that neither caller goes on
// to pixels.
bool CQTwoDTextWindow::LayOut(plTextMetrics* m, qTwoDRect* out, int* format) {
  if (!text[0]) {
    textRect = {0, 0, 0, 0};
    width = height = 0;
    return false;
  }
  plFont* font = GetFont();
  plTextGetMetrics(font, m);
  externalLeading = m->externalLeading;
  *format = fixedLayout ? QTWOD_DT_WORDBREAK : 0;
  qTwoDRect r = fixedLayout ? qTwoDRect{0, 0, layoutRect.right - layoutRect.left, layoutRect.bottom - layoutRect.top}
                            : qTwoDRect{0, 0, 0, 0};
  qTwoDDrawText(font, text, -1, &r, *format | QTWOD_DT_CALCRECT, nullptr, 0, 0, 0, 0, 0, 0);
  // The shadow widens the area by the size of its offset in either direction: -3 and 3 both add
  // three columns.
  const int sdx = shadow ? std::abs(shadowDx) : 0, sdy = shadow ? std::abs(shadowDy) : 0;
  r.right += sdx;
  r.bottom += sdy;
  // The limit comes after the shadow is added: a text 120 wide with a shadow offset of 2 is 122,
  // and a limit of 100 leaves 100 for both together.
  if (maxWidth > 0 && maxWidth < r.right - r.left) r.right = r.left + maxWidth;
  textRect = r;
  width = r.right - r.left;
  height = r.bottom - r.top;
  *out = r;
  return width > 0 && height > 0;
}

void CQTwoDTextWindow::Render() {
  Lock lock(textMutex());
  plTextMetrics m{};
  qTwoDRect r{};
  int format = 0;
  if (!LayOut(&m, &r, &format)) {
    needsRender = 0;
    return;
  }
  // Text laid out wider or taller than the blitter draws would never show: it is not rendered.
  // (A damaged definition's font thousands of pixels high made a buffer of tens of megabytes
  // for every window that used it.)
  if (TooLargeToDraw()) {
    qImgFree(rendered);
    rendered = nullptr;
    needsRender = 0;
    return;
  }
  plFont* font = GetFont();
  // The image is kept while it is large enough and replaced when the layout outgrows it in either
  // direction. It can thus be larger than the text, which is why Draw passes textRect as the
  // source.
  if (!rendered || rendered->width < width || rendered->height < height) {
    qImgFree(rendered);
    rendered = qImgCreate();
    // The cast makes the product a size_t before multiplying, so it cannot overflow an int. LayOut
    // has already ensured that both sides are above zero.
    auto* pixels = rendered ? static_cast<uint16_t*>(std::calloc(static_cast<size_t>(width) * height, 2)) : nullptr;
    if (!pixels) {
      qImgFree(rendered);
      rendered = nullptr;
      // Without memory the mark is still cleared, so the allocation is tried again after the next
      // change and not on every frame.
      needsRender = 0;
      return;
    }
    qImgSetSize(rendered, width, height);
    qImgSetFlags(rendered, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS | QIMG_HAS_ALPHA);
    qImgSetPixels(rendered, pixels, nullptr);
  }
  const int iw = rendered->width, ih = rendered->height;
  // The whole image is cleared, not just the new layout, or a shorter text would leave the end of
  // a longer one beside it.
  std::memset(rendered->pixels, 0, static_cast<size_t>(iw) * ih * sizeof(uint16_t));

  // The device context: the video layer's text bitmap when it has one, else the image itself.
  VidTextBitmap* dc = nullptr;
  // Both hooks are required, because text drawn into the driver's bitmap is of use only if it can
  // be copied back. If any step fails, the text is drawn straight into the image.
  const bool viaDC = qVidDriver.GetTextDC && qVidDriver.CopyTextImage && qVidDriver.GetTextDC(rendered, &dc) == 0 && dc;
  uint16_t* pixels = viaDC ? dc->pixels : rendered->pixels;
  // The driver's bitmap may differ in size from the image, so drawing is limited to the smaller of
  // the two. The pitch is in bytes, two for each pixel of the image.
  const int pw = viaDC ? std::min(dc->width, iw) : iw, ph = viaDC ? std::min(dc->height, ih) : ih;
  const int pitch = viaDC ? dc->pitch : iw * 2;
  const bool gradient = colour2 != colour;
  const int opaque = backgroundMode == 2;
  qTwoDRect main{r.left, r.top, r.right, r.bottom};
  // The shadow is drawn first so that the text covers it. A positive offset moves the shadow and a
  // negative one moves the text the other way: with dx = 2 the shadow starts at column 2 and the
  // text at 0, with dx = -2 the shadow starts at 0 and the text at 2. Both stay inside the room
  // LayOut added.
  if (shadow) {
    qTwoDRect s = main;
    const int moveX = shadowDx > 0 ? shadowDx : 0, moveY = shadowDy > 0 ? shadowDy : 0;
    s.left += moveX;
    s.top += moveY;
    s.right += moveX;
    s.bottom += moveY;
    if (shadowDx <= 0) {
      main.left -= shadowDx;
      main.right -= shadowDx;
    }
    if (shadowDy <= 0) {
      main.top -= shadowDy;
      main.bottom -= shadowDy;
    }
    qTwoDDrawText(font, text, -1, &s, format, pixels, pw, ph, pitch, shadowColour, opaque, 0x200000);
  }
  // A gradient text is drawn in white first, as a marker that the pass below finds and recolours
  // row by row.
  qTwoDDrawText(font, text, -1, &main, format, pixels, pw, ph, pitch, gradient ? 0xFFFFFFu : colour, opaque,
                backgroundColour);
  // The copy has to come before the gradient, which works on the pixels of the image and not on
  // the driver's bitmap.
  if (viaDC) qVidDriver.CopyTextImage(rendered);

  if (gradient) {
    // White has all bits set in the current pixel format: 16 with six green bits, 15 with five. It
    // must match the drawn value exactly or recolourRow finds nothing.
    const uint16_t white = static_cast<uint16_t>(greenBits() == 6 ? 0xFFFF : 0x7FFF);
    const int lineHeight = m.height + m.externalLeading;
    const int span = m.ascent - m.internalLeading;
    for (int row = 0; row < ih && lineHeight > 0; ++row) {
      // The second modulo keeps the result from going negative, since % in C++ takes the sign of
      // the left side: a sum of -3 with a line height of 16 gives 13.
      const int inLine = (((row + (shadow ? shadowDy : 0)) % lineHeight) + lineHeight) % lineHeight;
      // The blend runs from the first row below the internal leading to the ascent. With leading 2
      // and ascent 12 the span is 10, so row 2 gives 0, row 7 gives 0.5 and row 12 gives 1. Rows
      // outside fall below 0 or above 1 and take a pure end colour in qTwoDBlendColor.
      const float f = span > 0 ? static_cast<float>(inLine - m.internalLeading) / static_cast<float>(span) : 0.0f;
      const uint16_t blended = pixelOf(qTwoDBlendColor(colour, colour2, f));
      recolourRow(rendered->pixels + static_cast<size_t>(row) * iw, iw, white, blended);
    }
  }
  needsRender = 0;
}

void CQTwoDTextWindow::Draw() {
  Lock lock(textMutex());
  // Changes made since the last frame are rendered here at once, however many setters were called.
  RenderIfNeeded();
  // Text too large to draw has no image: its background is drawn all the same.
  if (!rendered && !TooLargeToDraw()) {
    if (!text[0]) DrawBackground();
    return;
  }
  if (!text[0]) {
    DrawBackground();
    return;
  }
  // Here x is the centre or the right edge, so background and text are each shifted by their own
  // width. A background 200 wide and a text 80 wide, centred on x = 300, start at 200 and 260.
  if (alignment == 1 || alignment == 2) {
    const int bw = backgroundRect.right - backgroundRect.left;
    if (background) {
      const int bx = alignment == 1 ? x - bw / 2 : x - bw;
      qRndrDrawImage(background, bx, y, 0, &backgroundRect);
    }
    qRndrDrawImage(rendered, alignment == 1 ? x - width / 2 : x - width, y, 0, &textRect);
    return;
  }
  DrawBackground();
  qRndrDrawImage(rendered, x, y, 0, &textRect);
}

void CQTwoDTextWindow::Update(float dt) {
  Lock lock(textMutex());
  CQTwoDElement::Update(dt);
}

int CQTwoDTextWindow::HitTest(int px, int py) {
  if (flags & QTWOD_HIDDEN) return 0;
  Lock lock(textMutex());
  // Measuring is enough for a hit test and leaves the pixels to the next draw.
  MeasureIfNeeded();
  const int x0 = alignment == 1 ? x - width / 2 : alignment == 2 ? x - width : x;
  // The right and bottom edges are outside, and the leading below the last line does not count: a
  // height of 28 with leading 2 accepts 26 rows.
  return x0 <= px && px < x0 + width && y <= py && py < y + height - externalLeading;
}

void CQTwoDTextWindow::GetBounds(qTwoDRect* out) {
  if (!out) return;
  Lock lock(textMutex());
  MeasureIfNeeded();
  out->left = GetX();
  out->top = GetY();
  out->right = out->left + width;
  out->bottom = out->top + height - externalLeading;
}

const char* CQTwoDTextWindow::GetLastText() {
  // This does the full render if one is due, not just the layout.
  RenderIfNeeded();
  return lastText;
}

int CQTwoDTextWindow::GetTextHeight() {
  Lock lock(textMutex());
  MeasureIfNeeded();
  // The leading after the last line is left out here, while GetHeight includes it.
  return height - externalLeading;
}

int CQTwoDTextWindow::GetWidth() {
  Lock lock(textMutex());
  MeasureIfNeeded();
  return width;
}

int CQTwoDTextWindow::GetHeight() {
  Lock lock(textMutex());
  MeasureIfNeeded();
  return height;
}

int CQTwoDTextWindow::MeasurePrefix(int n, qTwoDRect* out) {
  if (!out) return 0;
  Lock lock(textMutex());
  plFont* font = GetFont();
  qTwoDRect r = fixedLayout ? qTwoDRect{0, 0, layoutRect.right - layoutRect.left, 0} : qTwoDRect{0, 0, 0, 0};
  const int format = QTWOD_DT_CALCRECT | (fixedLayout ? QTWOD_DT_WORDBREAK : 0);
  // An empty prefix still needs the height of a line, so a "W" is measured and its width then set
  // to zero.
  if (n < 1) {
    qTwoDDrawText(font, "W", 1, &r, format, nullptr, 0, 0, 0, 0, 0, 0);
    r.right = r.left;
  } else {
    // The count is cut to the text's length, as qTwoDDrawText would read past the end: 50 on "abc"
    // measures 3.
    const int length = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), std::strlen(text)));
    qTwoDDrawText(font, text, length, &r, format, nullptr, 0, 0, 0, 0, 0, 0);
  }
  *out = r;
  return 1;
}

void CQTwoDTextWindow::UpdateRect() {
  Lock lock(textMutex());
  // A fixed layout takes its extent from the given rectangle at the current position, whatever the
  // text measures.
  if (fixedLayout) {
    backgroundRect = {x, y, x + layoutRect.right, y + layoutRect.bottom};
    return;
  }
  int w = 0, h = 0;
  TextSize(&w, &h);
  if (shadow) {
    w += std::abs(shadowDx);
    h += std::abs(shadowDy);
  }
  qTwoDRect& b = backgroundRect;
  // The edge the alignment holds on to stays put while the width changes. For a rectangle from 100
  // to 200 and a new width of 60, centring gives 120 to 180 and right alignment 140 to 200;
  // otherwise the left edge stays at 100.
  if (alignment == 1) {
    const int centre = (b.left + b.right) / 2;
    b.left = centre - w / 2;
  } else if (alignment == 2) {
    b.left = b.right - w;
  }
  b.right = b.left + w;
  b.bottom = b.top + h;
}

int CQTwoDTextWindow::Load(const qRdrValue* node, CQTwoDDialog* dialog) {
  if (!node) return 0;
  if (const char* name = qRdrGetString(node, "TEXT")) SetText(qLocString(name));
  // The defaults are negative so that a wrap setting counts only when both numbers were read and
  // are zero or more.
  int wrap[2] = {-1, -1};
  if (qRdrGetInt2(node, "WORDWRAP", wrap) && wrap[0] >= 0 && wrap[1] >= 0) {
    const qTwoDRect r{0, 0, wrap[0], wrap[1]};
    SetLayoutRect(&r);
  }
  const char* fontName = qRdrGetString(node, "font");
  if (!fontName) fontName = qRdrGetString(node, "FONT");
  if (fontName) {
    // An unknown font is reported if there is a dialog to report to, and the window keeps the font
    // it had.
    if (WinFont* record = qImgWinFontGet(fontName)) {
      SetFont(record);
      qImgWinFontRelease(record);  // SetFont holds its own reference
    } else if (dialog) {
      dialog->ReportMissing("font", fontName);
    }
  }
  return CQTwoDElement::Load(node, dialog);
}

// ---- label --------------------------------------------------------------------------------------

void CQTwoDLabel::SetFlashRate(float rate) {
  Lock lock(textMutex());
  flashing = 1;
  // The rate is the length of a full cycle in the unit of dt, so 1.0 gives 0.5 for each half. Zero
  // or less keeps the previous half period. Phase 1 is the normal look, -1 the other one.
  if (rate > 0.0f) halfPeriod = rate / 2.0f;
  flashLeft = halfPeriod;
  phase = 1;
}

void CQTwoDLabel::StartBlink(float rate) {
  SetFlashRate(rate);
  // Mode 1 shows and hides the label, mode 2 swaps its colours; Update chooses by this value.
  flashMode = 1;
}

void CQTwoDLabel::StartColourFlash(uint32_t c, float rate) {
  Lock lock(textMutex());
  // A running colour flash is left alone. Starting over while the colours are swapped would
  // overwrite the original ones, which altColour and altColour2 hold at that moment.
  if (flashMode == 2) return;
  SetFlashRate(rate);
  flashMode = 2;
  altColour = altColour2 = c;
}

void CQTwoDLabel::StopFlash() {
  Lock lock(textMutex());
  if (flashMode == 0) return;
  // In phase -1 the colours are swapped, so they are swapped back before the flash ends; otherwise
  // the label would keep the flash colour.
  if (phase == -1 && flashMode >= 2) {
    std::swap(colour, altColour);
    std::swap(colour2, altColour2);
    needsRender = 1;
  }
  flashMode = 0;
  flashing = 0;
}

// Update also draws the label, so a frame calls it once. A hidden label returns before its timers
// run and resumes where it stopped.
void CQTwoDLabel::Update(float dt) {
  Lock lock(textMutex());
  if (flags & QTWOD_HIDDEN) return;
  if (flags & QTWOD_TIMED) {
    timer -= dt;
    if (timer <= 0.0f) {
      Hide();
      if (flags & QTWOD_HIDDEN) return;
    }
  }
  if (!flashing) {
    Draw();
    return;
  }
  flashLeft -= dt;
  if (flashMode == 1) {
    if (flashLeft < 0.0f) {
      // Adding the half period carries the overshoot over, so the blink keeps its pace: at -0.1
      // with a half period of 0.5 the next phase lasts 0.4. One call flips the phase at most once.
      flashLeft += halfPeriod;
      phase = -phase;
      needsRender = 1;
    }
    if (phase == 1) Draw();
  } else if (flashMode >= 2) {
    if (flashLeft < 0.0f) {
      // The colour flash restarts with a full half period instead of carrying the overshoot.
      flashLeft = halfPeriod;
      phase = -phase;
      std::swap(colour, altColour);
      std::swap(colour2, altColour2);
      // The colours are part of the rendered image, so a swap shows only after a new render.
      needsRender = 1;
    }
    Draw();
  } else {
    Draw();
  }
}

// ---- scrolling text -----------------------------------------------------------------------------

CQTwoDScrollText::CQTwoDScrollText(int lineCount) : CQTwoDTextWindow("W", 0, 0) {
  // A negative count is taken as no lines. The lines start hidden, which AdvanceLine reads as
  // unused.
  lines.resize(static_cast<size_t>(std::max(lineCount, 0)));
  for (CQTwoDLabel& l : lines) l.Hide();
}

int CQTwoDScrollText::LinePitch() {
  plTextMetrics m{};
  if (!plTextGetMetrics(GetFont(), &m)) return 0;
  return m.height - m.externalLeading;
}

void CQTwoDScrollText::SetPosition(int px, int py) {
  Lock lock(textMutex());
  x = px;
  y = py;
  const int pitch = LinePitch(), n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    const int slot = newestFirst ? ((currentLine - i) % n + n) % n : i;
    lines[static_cast<size_t>(i)].SetPosition(px, py + slot * pitch);
  }
  relayout = 0;
}

void CQTwoDScrollText::Update(float dt) {
  Lock lock(textMutex());
  if (flags & QTWOD_HIDDEN) return;
  if (flags & QTWOD_TIMED) {
    timer -= dt;
    if (timer <= 0.0f) {
      // The flag is cleared before hiding so that the expired timer is not counted down again.
      flags &= ~QTWOD_TIMED;
      Hide();
      return;
    }
  }
  // Pending placement is done before the lines update, as each line draws itself in its own
  // Update.
  if (relayout) SetPosition(x, y);
  for (CQTwoDLabel& l : lines) l.Update(dt);
}

void CQTwoDScrollText::AdvanceLine() {
  Lock lock(textMutex());
  const int n = static_cast<int>(lines.size());
  if (n == 0) return;
  if (!lines[static_cast<size_t>(currentLine)].IsHidden()) {
    ++currentLine;
    if (currentLine >= n) {
      // When all lines are used the texts move up by one and the last line is reused: A, B, C
      // becomes B, C, C, and the caller then overwrites the last C. Going upwards reads each text
      // before it is replaced.
      for (int i = 0; i + 1 < n; ++i) lines[static_cast<size_t>(i)].SetText(lines[static_cast<size_t>(i) + 1].text);
      currentLine = n - 1;
    }
    if (newestFirst) relayout = 1;
  }
  Invalidate();
}

// The hook does nothing here. It is called with 1 after a printed line and with 0 from NewLine.
void CQTwoDScrollText::OnLine(int) {}

void CQTwoDScrollText::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void CQTwoDScrollText::VPrintf(const char* format, va_list args) {
  Lock lock(textMutex());
  if (lines.empty()) return;
  // Advancing comes first because it may change currentLine and judges the old line by whether it
  // is hidden. Showing the line afterwards marks it as used for the next call.
  AdvanceLine();
  CQTwoDLabel& l = lines[static_cast<size_t>(currentLine)];
  l.VPrintf(format, args);
  l.Show(-1.0f);
  OnLine(1);
}

void CQTwoDScrollText::VPrint(int messageId, plMsgArgs args) {
  Lock lock(textMutex());
  if (lines.empty()) return;
  AdvanceLine();
  CQTwoDLabel& l = lines[static_cast<size_t>(currentLine)];
  l.VPrint(messageId, args);
  l.Show(-1.0f);
  OnLine(1);
}

void CQTwoDScrollText::NewLine() {
  // If the current line is hidden, AdvanceLine stays on it, so a repeated call there opens no
  // further line.
  AdvanceLine();
  OnLine(0);
}

void CQTwoDScrollText::SetCurrentLine(const char* t) {
  Lock lock(textMutex());
  if (lines.empty()) return;
  // The text replaces that of the current line without advancing. Showing the line makes the next
  // print move on to another one.
  CQTwoDLabel& l = lines[static_cast<size_t>(currentLine)];
  l.Show(-1.0f);
  l.SetText(t);
}

const char* CQTwoDScrollText::GetCurrentLine() {
  Lock lock(textMutex());
  // The pointer leads into the label itself, so it holds until the lines are changed or resized.
  return lines.empty() ? "" : lines[static_cast<size_t>(currentLine)].text;
}

void CQTwoDScrollText::Clear() { ClearRange(0, static_cast<int>(lines.size())); }

void CQTwoDScrollText::ClearRange(int from, int to) {
  Lock lock(textMutex());
  to = std::clamp(to, 0, static_cast<int>(lines.size()));
  from = std::clamp(from, 0, to);
  for (int i = from; i < to; ++i) {
    lines[static_cast<size_t>(i)].SetText("");
    lines[static_cast<size_t>(i)].Hide();
  }
  // The next message goes to the first cleared line. The index is kept inside the list: a start of
  // 5 with five lines gives 4, and an empty list gives 0.
  currentLine = std::min(from, std::max(static_cast<int>(lines.size()) - 1, 0));
}

void CQTwoDScrollText::SetLineCount(int n) {
  if (n < 0) return;
  Lock lock(textMutex());
  const int old = static_cast<int>(lines.size());
  // Setting the count already in use clears the lines, while another count keeps the contents of
  // those that remain. Added lines are hidden so that they count as unused, and currentLine is
  // pulled back into range because other methods index with it unchecked.
  if (n == old) {
    Clear();
  } else {
    lines.resize(static_cast<size_t>(n));
    for (int i = old; i < n; ++i) lines[static_cast<size_t>(i)].Hide();
    if (currentLine >= n) currentLine = std::max(n - 1, 0);
  }
  relayout = 1;
}

int CQTwoDScrollText::CreateFont(const char* face, int h, int weight, int w, int italic, int charSet,
                                 int pitchAndFamily) {
  Lock lock(textMutex());
  // Each label holds a font of its own, and the window needs the same one because LinePitch
  // measures with it. A new font changes the pitch, hence the new placement.
  for (CQTwoDLabel& l : lines) l.CreateFont(face, h, weight, w, italic, charSet, pitchAndFamily);
  relayout = 1;
  return CQTwoDTextWindow::CreateFont(face, h, weight, w, italic, charSet, pitchAndFamily);
}

int CQTwoDScrollText::SetWinFont(WinFont* record, int force) {
  Lock lock(textMutex());
  for (CQTwoDLabel& l : lines) l.SetWinFont(record, force);
  relayout = 1;
  return CQTwoDTextWindow::SetWinFont(record, force);
}

void CQTwoDScrollText::SetColor(uint32_t c) {
  Lock lock(textMutex());
  // Passing the colour twice makes both ends equal, so no gradient is drawn.
  for (CQTwoDLabel& l : lines) l.SetColors(c, c);
  colour = colour2 = c;
  relayout = 1;
}

// Hidden lines count too, so the height depends on the font and the number of lines and not on the
// text.
int CQTwoDScrollText::GetTotalHeight() { return LinePitch() * static_cast<int>(lines.size()); }

int CQTwoDScrollText::GetMaxWidth() {
  int widest = 0;
  // GetWidth lays out a changed line without drawing it. Hidden lines are skipped, and the result
  // is 0 when none is visible.
  for (CQTwoDLabel& l : lines)
    if (!l.IsHidden()) widest = std::max(widest, l.GetWidth());
  return widest;
}
