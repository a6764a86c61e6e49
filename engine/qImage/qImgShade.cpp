// Shade palettes: every palette carries, after its 256 base entries, 32 levels per registered
// shade, so the software rasteriser shades paletted texels by indexing alone. Also the shared
// archive palettes and the references images hold on them.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qImgLocal.h"
#include "qVideo.h"

using namespace qimg;

namespace {

// Raised after every change to the shade table; never reset (see qImgShadeStamp).
std::atomic<uint32_t> shadeStamp{0};

size_t extendedEntries(size_t shades) { return QIMG_PALETTE_ENTRIES + shades * QIMG_SHADE_BYTES / 2; }

// Fills every level of every shade from the n base entries (the rest of each level is 0).
void fillLevels(uint16_t* palette, int n) {
  const std::vector<ShadeRecord>& shades = state().shades;
  for (size_t i = 0; i < shades.size(); ++i)
    for (int j = 0; j < QIMG_SHADE_LEVELS; ++j) {
      uint16_t* out = palette + QIMG_PALETTE_ENTRIES + (i * QIMG_SHADE_LEVELS + j) * QIMG_PALETTE_ENTRIES;
      std::fill(out + n, out + QIMG_PALETTE_ENTRIES, 0);
      qImgShadeLevel(&shades[i], palette, n, j, out);
    }
}

}  // namespace

// ---- shared palettes --------------------------------------------------------------------------

namespace qimg {

void paletteRetain(uint16_t* palette) {
  if (palette) ++state().paletteRefs[palette];
}

bool paletteRelease(uint16_t* palette) {
  auto& refs = state().paletteRefs;
  auto it = refs.find(palette);
  if (it == refs.end()) return false;
  if (--it->second <= 0) {
    std::free(palette);
    refs.erase(it);
  }
  return true;
}

int paletteListAdd(uint16_t* palette) {
  State& s = state();
  s.palettes.push_back(palette);
  paletteRetain(palette);
  return static_cast<int>(s.palettes.size()) - 1;
}

void paletteListClear() {
  State& s = state();
  for (uint16_t* p : s.palettes) paletteRelease(p);
  s.palettes.clear();
  s.shades.clear();
  shadeStamp.fetch_add(1, std::memory_order_release);
}

}  // namespace qimg

// ---- shades -----------------------------------------------------------------------------------

void qImgShadeLevel(const ShadeRecord* shade, const uint16_t* palette, int n, int level, uint16_t* out) {
  if (!shade || !palette || !out) return;
  const float t = static_cast<float>(level) / 31.0f, s = 1.0f - t;
  const bool f555 = screen555();
  const float* a = shade->colorA;
  const float* b = shade->colorB;
  for (int k = 0; k < n; ++k) {
    const uint16_t v = palette[k];
    float c[3];
    c[2] = static_cast<float>(v & 0x001F) / 31.0f;
    if (f555) {
      c[1] = static_cast<float>(v & 0x03E0) / 992.0f;
      c[0] = static_cast<float>(v & 0x7C00) / 31744.0f;
    } else {
      c[1] = static_cast<float>(v & 0x07E0) / 2016.0f;
      c[0] = static_cast<float>(v & 0xF800) / 63488.0f;
    }
    float result[3];
    for (int ch = 0; ch < 3; ++ch) {
      float r = (c[ch] + (a[ch] - c[ch]) * s * shade->weightA + (b[ch] - c[ch]) * t * shade->weightB) * 255.0f;
      result[ch] = std::clamp(r, 0.0f, 255.0f);  // weights above 1 must not wrap a channel
    }
    out[k] = static_cast<uint16_t>(qVidColorToPixel(result));
  }
}

uint16_t* qImgExtendPalette(uint16_t* palette, int n) {
  Guard g(lock());
  if (!palette || state().shades.empty()) return palette;
  n = std::clamp(n, 0, static_cast<int>(QIMG_PALETTE_ENTRIES));
  auto* grown = static_cast<uint16_t*>(std::realloc(palette, extendedEntries(state().shades.size()) * 2));
  if (!grown) return nullptr;
  fillLevels(grown, n);
  return grown;
}

namespace {

// qImgFindShade's search, for a caller that holds the lock already (taking it again costs as
// much as the search itself).
int findShadeLocked(const ShadeRecord& record) {
  const std::vector<ShadeRecord>& shades = qimg::state().shades;
  for (size_t i = 0; i < shades.size(); ++i)
    if (qImgSameShade(shades[i], record)) return static_cast<int>(i);
  return -1;
}

}  // namespace

int qImgFindShade(const ShadeRecord* record) {
  if (!record) return -1;
  Guard g(lock());
  return findShadeLocked(*record);
}

int qImgFindTintShade(const float* rgb) {
  if (!rgb) return -1;
  ShadeRecord r{{0, 0, 0}, {rgb[0], rgb[1], rgb[2]}, 0.0f, 1.0f};
  return qImgFindShade(&r);
}

bool qImgSameShade(const ShadeRecord& a, const ShadeRecord& b) {
  for (int i = 0; i < 3; ++i)
    if (a.colorA[i] != b.colorA[i] || a.colorB[i] != b.colorB[i]) return false;
  return a.weightA == b.weightA && a.weightB == b.weightB;
}

uint32_t qImgShadeStamp() { return shadeStamp.load(std::memory_order_acquire); }

int qImgShadeCount() {
  Guard g(lock());
  return static_cast<int>(state().shades.size());
}

int qImgExtendedPaletteBytes() {
  Guard g(lock());
  return static_cast<int>(extendedEntries(state().shades.size()) * 2);
}

int qImgAddShade(const ShadeRecord* record) {
  if (!record) return -1;
  Guard g(lock());
  if (int found = findShadeLocked(*record); found >= 0) return found;
  State& s = state();
  s.shades.push_back(*record);
  shadeStamp.fetch_add(1, std::memory_order_release);
  const size_t bytes = extendedEntries(s.shades.size()) * 2;
  TextureEntry* table = textureTable();
  // The loaded textures' own palettes grow where they are.
  for (int i = 0; i < s.textureCount; ++i) {
    Image* image = table[i].image;
    if (table[i].state != QIMG_TEX_LOADED || !image || !image->paletteSize || !image->palette ||
        (image->flags & QIMG_SHARED_PALETTE) || image == qImgGetDefaultImage())
      continue;
    auto* grown = static_cast<uint16_t*>(std::realloc(image->palette, bytes));
    if (!grown) {
      Q_REPORT(QERR_FAILURE, "qImgAddShade: out of memory");
      continue;
    }
    image->palette = grown;
    fillLevels(grown, std::min<int>(image->paletteSize, QIMG_PALETTE_ENTRIES));
  }
  // Archive palettes are replaced by grown copies; the loaded textures move to the copy and
  // images elsewhere keep the old one (its base entries) for as long as they live.
  for (uint16_t*& old : s.palettes) {
    auto* grown = static_cast<uint16_t*>(std::malloc(bytes));
    if (!grown) {
      Q_REPORT(QERR_FAILURE, "qImgAddShade: out of memory");
      continue;
    }
    std::memcpy(grown, old, QIMG_PALETTE_ENTRIES * 2);
    fillLevels(grown, QIMG_PALETTE_ENTRIES);
    paletteRetain(grown);
    for (int i = 0; i < s.textureCount; ++i) {
      Image* image = table[i].image;
      if (table[i].state == QIMG_TEX_LOADED && image && image->palette == old) {
        paletteRetain(grown);
        paletteRelease(old);
        image->palette = grown;
      }
    }
    uint16_t* previous = old;
    old = grown;
    paletteRelease(previous);
  }
  return static_cast<int>(s.shades.size()) - 1;
}
