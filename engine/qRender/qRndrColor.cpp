// Colour records: the world fog, local fog, light and current colours in the inner loops'
// form, and the palette selectors of the paletted textured spans.
#include <cmath>

#include "qImage.h"
#include "qMath.h"
#include "qRndrLocal.h"
#include "qVideo.h"

namespace {

int roundChannel(float c) { return qFtoiTrunc(c * 255.0f + 0.5f); }

// Clamps a caller's colour in place: above 1 is 1; below 0, or not a number, is 0.
void clampColor(float* rgb) {
  for (int i = 0; i < 3; ++i) {
    if (rgb[i] > 1.0f) rgb[i] = 1.0f;
    if (!(rgb[i] >= 0.0f)) rgb[i] = 0.0f;
  }
}

bool within(const float* rgb, const qRndrColorRecord& r) {
  return std::fabs(rgb[0] - r.r) < 0.01f && std::fabs(rgb[1] - r.g) < 0.01f && std::fabs(rgb[2] - r.b) < 0.01f;
}

// Steps of every colour setter; false when the colour is within 0.01 of the record's.
bool setRecord(qRndrColorRecord& record, float* rgb) {
  clampColor(rgb);
  if (within(rgb, record)) return false;
  record.r = rgb[0];
  record.g = rgb[1];
  record.b = rgb[2];
  qRndrBuildColorRamp(&record);
  return true;
}

void select(const qRndrColorRecord& chosen) {
  qRndrColorRecord& current = gRndr.colors.current;
  const float rgb[3] = {chosen.r, chosen.g, chosen.b};
  if (!within(rgb, current)) current = chosen;
}

// The shade's index in the table, added when missing. An index is kept only when the table did
// not change during the call (a shade just added is looked up once more the next time).
int blockOf(const ShadeRecord* key) {
  if (!key) return -1;
  ColorState& c = gRndr.colors;
  const uint32_t stamp = qImgShadeStamp();
  if (c.lastShadeBlock >= 0 && c.lastShadeStamp == stamp && qImgSameShade(c.lastShade, *key)) return c.lastShadeBlock;
  const int block = qImgAddShade(key);
  if (block >= 0 && qImgShadeStamp() == stamp) {
    c.lastShade = *key;
    c.lastShadeStamp = stamp;
    c.lastShadeBlock = block;
  }
  return block;
}

}  // namespace

void rndrColorInit() {
  ColorState& c = gRndr.colors;
  c = ColorState{};
  float fog[3] = {0.04f, 0.04f, 0.04f};
  qRndrSetFogColor(fog);
  c.light = c.worldFog;
  c.current = c.worldFog;
}

void qRndrBuildColorRamp(qRndrColorRecord* record) {
  if (!record) return;
  const ScreenFormat& f = gRndr.format;
  auto shiftLeft = [](uint32_t v, int n) { return n >= 0 ? v << n : v >> -n; };
  const uint32_t red = shiftLeft(static_cast<uint32_t>(roundChannel(record->r)), f.redShift) & f.redMask;
  const uint32_t green = shiftLeft(static_cast<uint32_t>(roundChannel(record->g)), f.greenShift) & f.greenMask;
  // Masked as well, so that a colour set before the screen format is known stays 0.
  const uint32_t blue = (static_cast<uint32_t>(roundChannel(record->b)) >> f.blueRightShift) & f.blueMask;
  record->redPart = static_cast<int32_t>(red);
  record->greenPart = static_cast<int32_t>(green);
  record->bluePart = static_cast<int32_t>(blue);
  record->pixel = static_cast<uint16_t>(red | green | blue);
  record->doubledPixel = record->pixel * 0x10001u;
  const uint32_t step = ((red | blue) << 11) | (green >> 5);
  for (uint32_t k = 0; k < 32; ++k) record->ramp[k] = (31 - k) * step;
}

void qRndrSetFogColor(float* rgb) {
  if (!rgb) return;
  ColorState& c = gRndr.colors;
  clampColor(rgb);
  if (within(rgb, c.worldFog)) return;
  if (qVidHardwareMode) {
    bool differs = false;
    for (int i = 0; i < 3; ++i) {
      const float v = rgb[i] * 255.0f;
      if (v != c.deviceFog[i]) differs = true;
      c.deviceFog[i] = v;
    }
    if (differs && qVidDriver.ApplyFogColor) qVidDriver.ApplyFogColor();
  }
  setRecord(c.worldFog, rgb);
}

void qRndrSetMixedLightColor(float* rgb) {
  if (rgb) setRecord(gRndr.colors.localFog, rgb);
}

void qRndrSetLightColor(float* rgb) {
  if (rgb) setRecord(gRndr.colors.light, rgb);
}

void qRndrFogChanged() {}

void qRndrUseFogColor() { select(gRndr.colors.worldFog); }
void qRndrUseCombinedLightColor() { select(gRndr.colors.localFog); }
void qRndrUseLightColor() { select(gRndr.colors.light); }

void qRndrFogPixel(uint32_t* pixel, int factor) {
  if (!pixel) return;
  const ScreenFormat& f = gRndr.format;
  const qRndrColorRecord& c = gRndr.colors.current;
  const int32_t p = static_cast<int32_t>(*pixel);
  // Products wrap at 32 bits and shift with their sign, as the processor's would.
  auto part = [&](int32_t cPart, uint32_t mask) {
    const int32_t diff = cPart - static_cast<int32_t>(static_cast<uint32_t>(p) & mask);
    return static_cast<int32_t>(static_cast<int64_t>(factor) * diff) >> 8;
  };
  const int32_t red = part(c.redPart, f.redMask) & static_cast<int32_t>(f.redMask);
  const int32_t green = part(c.greenPart, f.greenMask) & static_cast<int32_t>(f.greenMask);
  const int32_t blue = part(c.bluePart, f.blueMask);
  *pixel = static_cast<uint32_t>(p) + static_cast<uint32_t>(red) + static_cast<uint32_t>(green) +
           static_cast<uint32_t>(blue);
}

int qRndrSelectShadeLevel(const ShadeRecord* record, float intensity) {
  ColorState& c = gRndr.colors;
  if (!record) return c.paletteChoice = -1;
  int level = qFtoiTrunc(intensity * 0.125f);
  if (level < 0) level = 0;
  if (level > 31) level = 31;
  const int block = blockOf(record);
  c.paletteChoice = block < 0 ? -1 : block * 32 + level;
  return level;
}

int qRndrGetPaletteChoice() { return gRndr.colors.paletteChoice; }

void qRndrSelectShadeRecord(const ShadeRecord* key) { gRndr.colors.fogBlock = blockOf(key); }

void qRndrSetFogBlockRGB(const float* rgb) {
  if (!rgb) {
    gRndr.colors.fogBlock = -1;
    return;
  }
  ShadeRecord key{{rgb[0], rgb[1], rgb[2]}, {rgb[0], rgb[1], rgb[2]}, 0.0f, 1.0f};
  gRndr.colors.fogBlock = blockOf(&key);
}

int qRndrGetFogBlock() { return gRndr.colors.fogBlock; }

const qRndrColorRecord* qRndrGetColor(int which) {
  const ColorState& c = gRndr.colors;
  switch (which) {
    case QRNDR_COLOR_WORLD_FOG: return &c.worldFog;
    case QRNDR_COLOR_LOCAL_FOG: return &c.localFog;
    case QRNDR_COLOR_LIGHT: return &c.light;
    case QRNDR_COLOR_CURRENT: return &c.current;
    default: return nullptr;
  }
}
