// The rasteriser's module state: start and stop, the render target, the graphics flags, the
// raster table, texture values and the perspective settings.
#include <cstring>

#include "qImage.h"
#include "qRndrBands.h"
#include "qRndrLocal.h"
#include "qSettings.h"
#include "qVideo.h"

// Holds the state the span drawers work from and fills the table of functions they are called
// through. qRndrInit resets everything, and qRndrSetPixelFormat later reads the channel layout
// from the video module and picks matching spans. It fills the span slots only for a target of two
// bytes per pixel, so the target has to be set before it, or before qRndrOpen, which calls it. The
// graphics flags are reached through a pointer, either into the settings store or to the table's
// own value, so changes to a setting are seen at once.
RenderState gRndr;
RasterTable qRndrRasterTable;
// Each render worker draws with its own copies, set from the polygon it draws.
__thread SpanParams qRndrSpanParams;
__thread float qRndrDepthScale = 1.0f;
__thread float qRndrDepthOffset = 0.0f;
__thread int qRndrWinding = 1;
int qRndrPerspectiveTexture = 1;
qRndrTolerance qRndrSpanTolerance{0.0001f, 1.0001f, 0.9999f};

namespace {

// The settings store's integer of that name, or null (the flags then fall back to the
// table's own value, slot 51). The entry lives until the store stops, after the renderer.
int32_t* findSettingValue(const char* name) {
  // A setting of another type counts as missing. The pointer aims into the entry itself, so writes
  // through it change the setting.
  qSetting* s = qSettingsFind(name);
  return (s && s->type == Q_SETTING_INT) ? &s->value.i : nullptr;
}

void updateSpanBytes() {
  qRndrPerspectiveState& p = gRndr.perspective;
  // Derived value, to be refreshed whenever the span length or pixel size changes: 32 pixels of 2
  // bytes give 64.
  p.spanBytes = p.spanLength * gRndr.target.bytesPerPixel;
}

// Returns a reference, so a caller that modifies the flags modifies whichever store is in force. A
// null pointer is first aimed at the table's own value.
int32_t& flagsInForce() {
  RasterTable& t = qRndrRasterTable;
  if (!t.slot[QRNDR_SLOT_FLAGS].flags) t.slot[QRNDR_SLOT_FLAGS].flags = &t.slot[QRNDR_SLOT_FLAGS_VALUE].flagsValue;
  return *t.slot[QRNDR_SLOT_FLAGS].flags;
}

}  // namespace

// ---- module --------------------------------------------------------------------------------------

int qRndrInit() {
  rndrSpanBufferInit();
  qRndrSpanTolerance = {0.0001f, 1.0001f, 0.9999f};
  qRndrPerspectiveState& p = gRndr.perspective;
  p = {};
  p.requestedLength = 32;
  // Length, logarithm and float copy must agree: 32 is 1 << 5.
  p.spanLength = 32;
  p.spanLog2 = 5;
  p.spanLengthF = 32.0f;
  p.inverseFarZ = 0.00333f;
  p.adaptiveMin = 0;
  // The depth, winding and span parameters are per thread, so only the calling thread's copies are
  // reset here.
  qRndrDepthOffset = 0.0f;
  qRndrDepthScale = 1.0f;
  qRndrWinding = 1;
  qRndrPerspectiveTexture = 1;
  qRndrSpanParams = {};
  rndrQueueInit();
  rndrSpriteInit();
  gRndr.tint = {};
  qClipCurrent = {};

  gRndr.format = {};
  rndrColorInit();

  gRndr.target = {};
  rndrEffectFree();
  // Wipes every slot, so the defaults below have to come after it.
  std::memset(&qRndrRasterTable, 0, sizeof qRndrRasterTable);
  RasterTable& t = qRndrRasterTable;
  t.slot[2].value = 1;
  t.slot[QRNDR_SLOT_MIPMAP].value = 1;
  t.slot[QRNDR_SLOT_BLIT].blit = qRndrBlitImage;
  // All bits set: without a setting, every flag starts on.
  t.slot[QRNDR_SLOT_FLAGS_VALUE].flagsValue = -1;
  // The mode is read once here; a later change of mode does not switch to the other setting.
  int32_t* setting = findSettingValue(qVidHardwareMode ? "GfxFlags_HW" : "GfxFlags_SW");
  t.slot[QRNDR_SLOT_FLAGS].flags = setting;
  if (!setting) flagsInForce();
  updateSpanBytes();
  return 0;
}

// The raster table and perspective values stay as they are until the next qRndrInit resets them.
int qRndrShutdown() {
  qRndrSpanBufferClose();
  qRndrOccluderClear();
  rndrEffectFree();
  return 0;
}

int qRndrOpen() {
  qRndrSetPixelFormat();
  rndrEffectOpen();
  return 0;
}

// ---- render target ---------------------------------------------------------------------------------

int qRndrSetTarget(void* pixels, const qRndrRect* rect, int bitsPerPixel, int pitch) {
  rndr::rndrSettle();
  RenderTarget& t = gRndr.target;
  t.pixels = static_cast<uint8_t*>(pixels);
  // A null rectangle keeps the former size, and zero bits keep the former pixel size. Right and
  // bottom are exclusive here: 0 to 640 is 640 wide.
  if (rect) {
    t.rect = *rect;
    t.width = rect->right - rect->left;
    t.height = rect->bottom - rect->top;
  }
  // The division rounds down, so 16 gives 2 but 15 would give 1. The raster table is not refilled
  // here; a new depth needs qRndrSetPixelFormat afterwards.
  if (bitsPerPixel) t.bytesPerPixel = bitsPerPixel / 8;
  t.pitch = pitch;
  updateSpanBytes();
  return gRndr.perspective.spanBytes;
}

void qRndrSetTargetRect(const qRndrRect* rect) {
  rndr::rndrSettle();
  if (!rect) return;
  gRndr.target.width = rect->right - rect->left;
  gRndr.target.height = rect->bottom - rect->top;
}

void* qRndrGetTarget(int* width, int* height, int* bitsPerPixel, int* pitch) {
  rndr::rndrSettle();
  const RenderTarget& t = gRndr.target;
  if (width) *width = t.width;
  if (height) *height = t.height;
  if (bitsPerPixel) *bitsPerPixel = t.bytesPerPixel * 8;
  if (pitch) *pitch = t.pitch;
  return t.pixels;
}

// ---- flags and the raster table ----------------------------------------------------------------------

void qRndrSetGfxFlags(const char* name, int32_t value) {
  RasterTable& t = qRndrRasterTable;
  int32_t* setting = name ? findSettingValue(name) : nullptr;
  // When the named setting exists its own value rules and the value argument is ignored.
  if (setting) {
    t.slot[QRNDR_SLOT_FLAGS].flags = setting;
    return;
  }
  t.slot[QRNDR_SLOT_FLAGS_VALUE].flagsValue = value;
  t.slot[QRNDR_SLOT_FLAGS].flags = nullptr;
  flagsInForce();
}

int32_t qRndrGetGfxFlags() { return flagsInForce(); }

void qRndrGetChannelBits(int* red, int* green, int* blue) {
  if (red) *red = gRndr.format.redBits;
  if (green) *green = gRndr.format.greenBits;
  if (blue) *blue = gRndr.format.blueBits;
}

void qRndrSetPixelFormat() {
  rndr::rndrSettle();
  ScreenFormat& f = gRndr.format;
  qVidGetChannelBits(&f.redBits, &f.greenBits, &f.blueBits);
  qVidGetChannelMasks(&f.redMask, &f.greenMask, &f.blueMask);
  qVidGetChannelShifts(&f.redShift, &f.greenShift, &f.blueRightShift);

  int32_t& flags = flagsInForce();
  // Clears the bit in the settings entry itself when the flags come from there.
  flags &= ~QRNDR_GFX_MMX;
  qRndrPerspectiveState& p = gRndr.perspective;
  // These limits replace any given to SetPerspectiveAdaptiveCorrection, so that call has to come
  // later to last.
  if (flags & QRNDR_GFX_PERSPECTIVE) {
    p.adaptiveMin = 16;
    p.adaptiveMax = 64;
  } else {
    p.adaptiveMin = 64;
    p.adaptiveMax = 512;
  }
  p.adaptiveFactor = 0.1f;
  // For other pixel sizes the span slots keep what they held.
  if (gRndr.target.bytesPerPixel != 2) return;

  RasterSlot* s = qRndrRasterTable.slot;
  s[QRNDR_SLOT_LINE].line = qRndrLine16;
  s[QRNDR_SLOT_DASHED_LINE].dashedLine = qRndrDashedLine16;
  s[QRNDR_SLOT_CLIPPED_LINE].clippedLine = qRndrClippedLine16;
  s[QRNDR_SLOT_FILL].fill = qRndrFillSpan;
  s[QRNDR_SLOT_WORK].spanB = qRndrSpanKeyed;
  for (int i = 0; i < 8; ++i) {
    s[QRNDR_SLOT_AFFINE + i].spanA = qRndrSpanAffine[i];
    s[QRNDR_SLOT_AFFINE_PAL + i].spanA = qRndrSpanAffinePal[i];
    s[QRNDR_SLOT_AFFINE_FOGGED + i].spanA = qRndrSpanAffineFogged[i];
  }
  const bool is565 = f.greenBits != 5;
  s[QRNDR_SLOT_ALPHA_FILL].alphaFill = is565 ? qRndrAlphaSpan565 : qRndrAlphaSpan555;
  s[QRNDR_SLOT_FOG].fog = is565 ? qRndrSpanFog565 : qRndrSpanFog555;
  s[50].value = 0;
  // The flag is tested only while filling the table, so changing it later has no effect on these
  // slots until the format is set again.
  if (flags & QRNDR_GFX_TRANSPARENCY) {
    // Only a 6-bit green takes the 5-6-5 blends (the fills above take 5-5-5 only for 5 bits).
    const bool blend565 = f.greenBits == 6;
    s[36].spanB = blend565 ? qRndrSpanAlphaMap565 : qRndrSpanAlphaMap555;
    s[38].spanB = blend565 ? qRndrSpanAlphaMapPal565 : qRndrSpanAlphaMapPal555;
    s[40].spanB = blend565 ? qRndrSpanOpacity565 : qRndrSpanOpacity555;
    s[41].spanB = blend565 ? qRndrSpanOpacityPal565 : qRndrSpanOpacityPal555;
    s[42].spanB = blend565 ? qRndrSpanAlphaMapOpacity565 : qRndrSpanAlphaMapOpacity555;
    s[43].spanB = blend565 ? qRndrSpanAlphaMapOpacityPal565 : qRndrSpanAlphaMapOpacityPal555;
    s[44].spanB = blend565 ? qRndrSpanKeyedOpacity565 : qRndrSpanKeyedOpacity555;
    s[45].spanB = blend565 ? qRndrSpanKeyedOpacityPal565 : qRndrSpanKeyedOpacityPal555;
  } else {
    // Keyed spans stand in for the blends, divided between the Pal slots and the others in the
    // same way, so none of these slots is left null.
    s[36].spanB = s[40].spanB = s[42].spanB = s[44].spanB = qRndrSpanKeyed;
    s[38].spanB = s[41].spanB = s[43].spanB = s[45].spanB = qRndrSpanKeyedPal;
  }
  s[37].spanB = qRndrSpanKeyed;
  s[39].spanB = qRndrSpanKeyedPal;
}

// ---- textures ----------------------------------------------------------------------------------------

Image* qRndrSetupTexture(Image* image) {
  if (!image) return image;
  int lw = 0, lh = 0;
  // Rounds down to a power of two: 256 gives 8, and 100 gives 6.
  for (int w = image->width; w > 1; w >>= 1) ++lw;
  for (int h = image->height; h > 1; h >>= 1) ++lh;
  image->log2Width = static_cast<uint8_t>(lw);
  image->log2Height = static_cast<uint8_t>(lh);
  image->levelScale = 1.0f;
  // For a width of 256 the shift is 12: row 3 held as 3 << 20 becomes 768, which is 3 x 256, the
  // row's offset in texels.
  image->textureShift = 20 - lw;
  image->uMask = static_cast<int32_t>((1u << lw) - 1u);
  // Covers the row bits from bit 20 up: a height of 64 gives 63 << 20. At 4096 the unsigned shift
  // wraps to 0 and the subtraction still leaves the right mask, 0xFFF00000.
  image->vMask = static_cast<int32_t>((1u << lh << 20) - (1u << 20));
  return image;
}

void qRndrGetShadeRange(float* out) {
  if (out) *out = 255.0f;
}

void qRndrSetMipMapping(int on) { qRndrRasterTable.slot[QRNDR_SLOT_MIPMAP].value = on; }

int qRndrToggleMipMapping() {
  intptr_t& v = qRndrRasterTable.slot[QRNDR_SLOT_MIPMAP].value;
  // Any non-zero value counts as on and goes to 0.
  v = v == 0 ? 1 : 0;
  return static_cast<int>(v);
}

// ---- perspective ---------------------------------------------------------------------------------------

void SetPerspectiveTextureDeltaX(int n) {
  qRndrPerspectiveState& p = gRndr.perspective;
  // Stored before clamping and rounding, so qRndrGetPerspectiveDeltaX reports what was asked for:
  // after 50 it returns 50, while spans are 32 long.
  p.requestedLength = n;
  if (n < 8) n = 8;
  int log2 = 0;
  while ((2 << log2) <= n && log2 < 30) ++log2;
  p.spanLog2 = log2;
  p.spanLength = 1 << log2;
  p.spanLengthF = static_cast<float>(p.spanLength);
  updateSpanBytes();
}

int qRndrGetPerspectiveDeltaX() { return gRndr.perspective.requestedLength; }

void SetPerspectiveAdaptiveCorrection(int minimum, int maximum, float factor) {
  qRndrPerspectiveState& p = gRndr.perspective;
  p.adaptiveMin = minimum;
  p.adaptiveMax = maximum;
  p.adaptiveFactor = factor;
}

void SetPerspectiveTextureFarZ(float z) {
  // Zero is ignored and the former value stays. A z of 300 gives about the 0.00333 set at start.
  if (z != 0.0f) gRndr.perspective.inverseFarZ = 1.0f / z;
}

void SetPerspectiveInverseZTolerance(float t) {
  rndr::rndrSettle();
  qRndrSpanTolerance.t = t;
  qRndrSpanTolerance.up = 1.0f + t;
  // The reciprocal of up, so 0.0001 gives about 0.9999; a t of -1 makes up zero, and down is then
  // 0 instead of a division by zero.
  qRndrSpanTolerance.down = qRndrSpanTolerance.up == 0.0f ? 0.0f : 1.0f / qRndrSpanTolerance.up;
}

const qRndrPerspectiveState* qRndrGetPerspective() { return &gRndr.perspective; }
