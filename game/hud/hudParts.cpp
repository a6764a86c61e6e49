// The HUD's building blocks.
#include "hud/hudParts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qImage.h"
#include "qVideo.h"

namespace {

// A panel's buffers filled with one colour. Without coverage hooks when built with clang (the
// fuzz build): a hook per pixel of every panel (the lab's list rows each own a panel of a few
// thousand pixels) tells the fuzzer nothing. The address and undefined-behaviour checks stay.
#if defined(__clang__)
__attribute__((no_sanitize("coverage"), noinline))  // inlined, it would take its caller's hooks
#endif
void fillPixels(uint16_t* pixels, int count, uint16_t colour) {
  for (int i = 0; i < count; ++i) pixels[i] = colour;
}

void fillAlpha(uint8_t* alpha, int count, uint8_t a) {
  // A negative count would turn into a huge size in the cast, so it is stopped here along with 0.
  if (count > 0) std::memset(alpha, a, static_cast<size_t>(count));
}

}  // namespace

uint16_t DefaultPanelColour() { return static_cast<uint16_t>(qVidRGBToPixel(0, 64, 0)); }
float PanelOpacity() { return qVidHardwareMode ? 0.6f : 1.0f; }

// floor(opacity x 255), held to 0..255: an opacity a little above 1 is opaque and one below 0
// is clear, where taking the value modulo 256 would turn 1.01 nearly clear and -0.1 nearly
// opaque. A NaN opacity is clear.
uint8_t PanelAlpha(float opacity) {
  const float a = std::floor(opacity * 255.0f);
  // Written as a negated test because each comparison with a NaN is false, which sends it to 0 as
  // well. The cast below then sees only values from 1 to below 255; an opacity of 0.5 gives 127.
  if (!(a > 0.0f)) return 0;
  return a >= 255.0f ? 255 : static_cast<uint8_t>(a);
}

// ---- panel --------------------------------------------------------------------------------------

CHudPanel::CHudPanel() : CQTwoDImage(0), colour(DefaultPanelColour()), alpha(PanelAlpha(PanelOpacity())) {}

CHudPanel::~CHudPanel() {
  // The image lies over the panel's buffers: free the record, then the buffers.
  if (image) {
    // The buffers are detached first so that qImgFree finds none to free; they belong to the panel
    // and are released once, below.
    image->pixels = nullptr;
    image->alpha = nullptr;
    qImgFree(image);
    image = nullptr;
  }
  std::free(colourBuffer);
  std::free(alphaBuffer);
}

// The corners run from the top left to the top right, bottom right and bottom left, all at depth
// 0.9. They are a copy of rect, so every change to rect must be followed by this call.
void CHudPanel::SetCorners() {
  const float l = static_cast<float>(rect.left), t = static_cast<float>(rect.top);
  const float r = static_cast<float>(rect.right), b = static_cast<float>(rect.bottom);
  corners[0] = {l, t, 0.9f};
  corners[1] = {r, t, 0.9f};
  corners[2] = {r, b, 0.9f};
  corners[3] = {l, b, 0.9f};
}

void CHudPanel::SetPosition(int px, int py) {
  CQTwoDImage::SetPosition(px, py);
  rect = {x, y, x + Width(), y + Height()};
  SetCorners();
}

void CHudPanel::Fill() {
  if (colourBuffer) fillPixels(colourBuffer, bufferPixels_, colour);
  if (alphaBuffer) fillAlpha(alphaBuffer, bufferPixels_, alpha);
}

void CHudPanel::SetSize(int w, int h) {
  if (w < 0 || h < 0) return;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  SetCorners();
  const int count = w * h;
  // The buffers hold a single colour and alpha, so only the pixel count matters: going from 320 x
  // 100 to 200 x 160 keeps 32000 pixels and needs no new memory or fill.
  if (image && count == bufferPixels_) {
    qImgSetSize(image, w, h);
    Invalidate();
    return;
  }
  // At least one pixel is requested, since malloc may return null for a size of 0 and that would
  // pass for a failure below. Each pixel takes two bytes.
  auto* pixels = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(std::max(count, 1)) * 2));
  auto* alphas = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max(count, 1))));
  if (!pixels || !alphas) {
    std::free(pixels);
    std::free(alphas);
    return;
  }
  // The old buffers are freed only once both new ones exist, so a failed allocation leaves the
  // panel with those it had.
  std::free(colourBuffer);
  std::free(alphaBuffer);
  colourBuffer = pixels;
  alphaBuffer = alphas;
  bufferPixels_ = count;
  if (!image) {
    Image* img = qImgCreate();
    if (!img) return;
    SetImage(img);
    qImgSetFlags(image, QIMG_TWO_BYTES);  // opaque until an alpha below 254 is set
  }
  qImgSetSize(image, w, h);
  // An image kept from an earlier size still points at the freed buffers until these two lines.
  // The alpha buffer is attached only if the image has its alpha flag, but Fill writes it either
  // way.
  image->pixels = colourBuffer;
  image->alpha = (image->flags & QIMG_HAS_ALPHA) ? alphaBuffer : nullptr;
  Fill();
  Invalidate();
}

void CHudPanel::SetAlpha(uint8_t a) {
  alpha = a;
  // Before the first SetSize there is no image, and the value is only stored; DrawQuad reads it
  // from the member.
  if (!image) return;
  // Both 254 and 255 make the image opaque by dropping its alpha plane; 253 and below attach the
  // plane and refill it.
  if (a > 253) {
    image->alpha = nullptr;
    image->flags &= static_cast<uint8_t>(~QIMG_HAS_ALPHA);
  } else {
    image->alpha = alphaBuffer;
    image->flags |= QIMG_HAS_ALPHA;
    if (alphaBuffer) fillAlpha(alphaBuffer, bufferPixels_, a);
  }
  Invalidate();
}

void CHudPanel::SetOpacity(float opacity) { SetAlpha(PanelAlpha(opacity)); }

void CHudPanel::SetColour(uint16_t pixel) {
  colour = pixel;
  if (colourBuffer) fillPixels(colourBuffer, bufferPixels_, colour);
  Invalidate();
}

void CHudPanel::SetColourRGB(uint8_t r, uint8_t g, uint8_t b) {
  SetColour(static_cast<uint16_t>(qVidRGBToPixel(r, g, b)));
}

void CHudPanel::SetLayoutRect(const qTwoDRect* r) {
  if (!r) return;
  // The position goes first because SetSize works out the right and bottom edges from rect's left
  // and top.
  SetPosition(r->left, r->top);
  SetSize(r->right - r->left, r->bottom - r->top);
}

void CHudPanel::Update(float dt) {
  if (!qVidHardwareMode || alpha == 255) CQTwoDImage::Update(dt);
}

void CHudPanel::DrawQuad() {
  if (!qVidHardwareMode || alpha == 255) {
    Draw();
    return;
  }
  // Both driver calls are optional, and the quad needs the two together: the first passes the
  // corners, the second draws them in the flat colour and alpha.
  if (!qVidDriver.DrawScreenPolygon || !qVidDriver.DrawFlat) return;
  const VidPoint3 quad[4] = {{corners[0].x, corners[0].y, corners[0].z},
                             {corners[1].x, corners[1].y, corners[1].z},
                             {corners[2].x, corners[2].y, corners[2].z},
                             {corners[3].x, corners[3].y, corners[3].z}};
  qVidDriver.DrawScreenPolygon(quad, 4);
  qVidDriver.DrawFlat(colour, alpha, 4, 0);
}

void CHudPanel::DrawTranslucent(float) {
  if ((flags & QTWOD_HIDDEN) || !qVidHardwareMode || alpha == 255) return;
  const VidRect r{rect.left, rect.top, rect.right, rect.bottom};
  // Depth is cleared over the panel's area so that what was drawn there before cannot hide the
  // quad.
  qVidClearZBuffer(&r);
  qVidBeginScene();
  DrawQuad();
  // Flushed before the scene ends, so that translucent polygons the driver has queued are drawn
  // within it.
  if (qVidDriver.FlushTransparent) qVidDriver.FlushTransparent();
  qVidEndScene();
}

// ---- blink image --------------------------------------------------------------------------------

CBlinkImage::CBlinkImage(const char* const* names, int count, float period_, int px, int py)
    : CQTwoDImage(static_cast<Image*>(nullptr), px, py, 0), period(period_) {
  if (names && count > 0) {
    frames = new Image*[static_cast<size_t>(count)]();
    frameCount = count;
    // A null name keeps its place as a null frame, so frame numbers go on matching the order of
    // the names.
    for (int i = 0; i < count; ++i) frames[i] = names[i] ? qImgLibraryGet(names[i]) : nullptr;
  }
}

CBlinkImage::~CBlinkImage() {
  image = nullptr;  // a borrowed frame
  for (int i = 0; i < frameCount; ++i) qImgLibraryRelease(frames[i]);
  delete[] frames;
}

void CBlinkImage::SetFrame(int index) {
  if (index < 0 || index >= frameCount) return;
  current = index;
  SetImage(frames[index]);
}

void CBlinkImage::Update(float dt) {
  if (period != 0.0f && frameCount > 0) {
    elapsed += dt;
    // With a period of 0.5 and 3 frames, 1.7 seconds elapsed is step 3, which wraps to frame 0. As
    // current starts at -1, the first update always sets a frame. A frame chosen through SetFrame
    // lasts only until the next update unless the period is 0.
    const int index = static_cast<int>(std::fmod(std::floor(elapsed / period), static_cast<float>(frameCount)));
    if (index != current) SetFrame(index);
  }
  CQTwoDImage::Update(dt);
}

// ---- HUD text -----------------------------------------------------------------------------------

CMechText::CMechText(const char* text, int px, int py) : CQTwoDTextWindow(text, px, py) {
  if (WinFont* record = qImgWinFontGet("mech_string")) {
    SetFont(record);
    qImgWinFontRelease(record);  // the window holds its own reference
  }
}

// ---- bar ----------------------------------------------------------------------------------------

CHudBar::CHudBar(uint16_t fillColour) { colour = fillColour; }

// Points 0 and 3 form the top edge, 1 and 2 the bottom. For (10, 20) with width 50 and height 8, x
// runs from 10 to 61 and y from 20 to 28; the stored width stays 50, without the extra pixel.
void CHudBar::SetRect(int px, int py, int w, int h) {
  SetPoint(0, static_cast<float>(px), static_cast<float>(py));
  SetPoint(1, static_cast<float>(px), static_cast<float>(py + h));
  SetPoint(2, static_cast<float>(px + w + 1), static_cast<float>(py + h));
  SetPoint(3, static_cast<float>(px + w + 1), static_cast<float>(py));
  height = h;
  width = w;
}
