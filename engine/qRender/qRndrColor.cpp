// Colour records: the world fog, local fog, light and current colours in the inner loops'
// form, and the palette selectors of the paletted textured spans.
#include <cmath>

#include "qImage.h"
#include "qMath.h"
#include "qRndrBands.h"
#include "qRndrLocal.h"
#include "qVideo.h"

__thread ColorState* tColors = &gRndr.colors;

using rndr::tShare;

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
  qRndrColorRecord& current = rndrColors().current;
  if (rndr::ShareRun* s = tShare) {
    if (!s->wroteCurrent) {
      s->chose = true;
      s->firstChoice = chosen;
    }
    s->wroteCurrent = true;
  }
  const float rgb[3] = {chosen.r, chosen.g, chosen.b};
  if (!within(rgb, current)) current = chosen;
}

// The light colour set to rgb (clamped in place).
void setLight(float* rgb) {
  ColorState& c = rndrColors();
  if (rndr::ShareRun* s = tShare) {
    clampColor(rgb);
    if (!s->wroteLight) {
      s->setLight = true;
      for (int i = 0; i < 3; ++i) s->firstLight[i] = rgb[i];
    }
    s->wroteLight = true;
  }
  setRecord(c.light, rgb);
}

// The shade's index in the table, added when missing. An index is kept only when the table did
// not change during the call (a shade just added is looked up once more the next time). A share
// of work only looks it up: one it does not find is added by its caller, which runs it again.
int blockOf(const ShadeRecord* key) {
  if (!key) return -1;
  ColorState& c = rndrColors();
  const uint32_t stamp = qImgShadeStamp();
  if (c.lastShadeBlock >= 0 && c.lastShadeStamp == stamp && qImgSameShade(c.lastShade, *key)) return c.lastShadeBlock;
  const int block = tShare ? qImgFindShade(key) : qImgAddShade(key);
  if (block < 0 && tShare) {
    rndr::rndrShareFails();
    return -1;
  }
  if (block >= 0 && qImgShadeStamp() == stamp) {
    c.lastShade = *key;
    c.lastShadeStamp = stamp;
    c.lastShadeBlock = block;
  }
  return block;
}

}  // namespace

namespace {

bool sameRecord(const qRndrColorRecord& a, const qRndrColorRecord& b) {
  if (a.r != b.r || a.g != b.g || a.b != b.b || a.redPart != b.redPart || a.greenPart != b.greenPart ||
      a.bluePart != b.bluePart || a.pixel != b.pixel || a.doubledPixel != b.doubledPixel)
    return false;
  for (int k = 0; k < 32; ++k)
    if (a.ramp[k] != b.ramp[k]) return false;
  return true;
}

// The current colour after choosing `chosen` with `current` held (select).
const qRndrColorRecord& afterChoice(const qRndrColorRecord& current, const qRndrColorRecord& chosen) {
  const float rgb[3] = {chosen.r, chosen.g, chosen.b};
  return within(rgb, current) ? current : chosen;
}

}  // namespace

bool rndr::rndrShareStands(const ShareRun& r, const ColorState& start, const ColorState& now) {
  if (r.readCurrent && !sameRecord(start.current, now.current)) return false;
  if (r.readLight && !sameRecord(start.light, now.light)) return false;
  if (r.chose && !sameRecord(afterChoice(start.current, r.firstChoice), afterChoice(now.current, r.firstChoice)))
    return false;
  if (r.setLight) {
    // Set over a colour within 0.01 the light keeps that colour; otherwise it becomes the one set.
    const bool keptStart = within(r.firstLight, start.light), keptNow = within(r.firstLight, now.light);
    if (keptStart != keptNow || (keptStart && !sameRecord(start.light, now.light))) return false;
  }
  return true;
}

void rndr::rndrShareKeepColours(const ShareRun& r, ColorState& now) {
  if (r.wroteCurrent) now.current = r.colors.current;
  if (r.wroteLight) now.light = r.colors.light;
  if (r.wrotePalette) now.paletteChoice = r.colors.paletteChoice;
  if (r.wroteFogBlock) now.fogBlock = r.colors.fogBlock;
}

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
  if (!rgb || rndr::rndrShareFails()) return;
  ColorState& c = rndrColors();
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
  if (rgb && !rndr::rndrShareFails()) setRecord(rndrColors().localFog, rgb);
}

void qRndrSetLightColor(float* rgb) {
  if (rgb) setLight(rgb);
}

void qRndrFogChanged() {}

void qRndrUseFogColor() { select(rndrColors().worldFog); }
void qRndrUseCombinedLightColor() { select(rndrColors().localFog); }
void qRndrUseLightColor() {
  if (rndr::ShareRun* s = tShare; s && !s->wroteLight) s->readLight = true;
  select(rndrColors().light);
}

void qRndrFogPixel(uint32_t* pixel, int factor) {
  if (!pixel) return;
  const ScreenFormat& f = gRndr.format;
  const qRndrColorRecord& c = rndr::rndrCurrentColour();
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
  ColorState& c = rndrColors();
  if (tShare) tShare->wrotePalette = true;
  if (!record) return c.paletteChoice = -1;
  int level = qFtoiTrunc(intensity * 0.125f);
  if (level < 0) level = 0;
  if (level > 31) level = 31;
  const int block = blockOf(record);
  c.paletteChoice = block < 0 ? -1 : block * 32 + level;
  return level;
}

int qRndrGetPaletteChoice() {
  if (rndr::ShareRun* s = tShare; s && !s->wrotePalette) rndr::rndrShareFails();
  return rndrColors().paletteChoice;
}

void qRndrSelectShadeRecord(const ShadeRecord* key) {
  if (tShare) tShare->wroteFogBlock = true;
  rndrColors().fogBlock = blockOf(key);
}

void qRndrSetFogBlockRGB(const float* rgb) {
  if (tShare) tShare->wroteFogBlock = true;
  if (!rgb) {
    rndrColors().fogBlock = -1;
    return;
  }
  ShadeRecord key{{rgb[0], rgb[1], rgb[2]}, {rgb[0], rgb[1], rgb[2]}, 0.0f, 1.0f};
  rndrColors().fogBlock = blockOf(&key);
}

int qRndrGetFogBlock() {
  if (rndr::ShareRun* s = tShare; s && !s->wroteFogBlock) rndr::rndrShareFails();
  return rndrColors().fogBlock;
}

const qRndrColorRecord* qRndrGetColor(int which) {
  const ColorState& c = rndrColors();
  if (rndr::ShareRun* s = tShare) {
    if (which == QRNDR_COLOR_CURRENT && !s->wroteCurrent) s->readCurrent = true;
    if (which == QRNDR_COLOR_LIGHT && !s->wroteLight) s->readLight = true;
  }
  switch (which) {
    case QRNDR_COLOR_WORLD_FOG: return &c.worldFog;
    case QRNDR_COLOR_LOCAL_FOG: return &c.localFog;
    case QRNDR_COLOR_LIGHT: return &c.light;
    case QRNDR_COLOR_CURRENT: return &c.current;
    default: return nullptr;
  }
}
