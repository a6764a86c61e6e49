// The palette file behind "SetPaletteName" and the clutter template list behind
// "AddClutterTemplates".
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "qError.h"
#include "qInterp.h"
#include "qVideo.h"

namespace {

enum : int { kEntries = 256, kFileBytes = kEntries * 3 };

struct PaletteState {
  std::string path;
  VidPaletteEntry table[kEntries] = {};
};
PaletteState gPalette;
std::vector<std::string> gClutter;

}  // namespace

// A null path reloads the stored one, which picks up a changed brightness. The path is stored
// before the open, so a failed load still replaces it.
int SetPaletteLoad(const char* path) {
  if (path) gPalette.path = path;
  FILE* file = plFopen(gPalette.path.c_str(), "rb");
  if (!file) {
    std::fprintf(stderr, "QVID: could not open palette %s\n", gPalette.path.c_str());
    return 2048;
  }
  uint8_t bytes[kFileBytes];
  const size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  // Only a short read fails; bytes past the first 768 are ignored.
  if (got != sizeof bytes) {
    Q_REPORT(QERR_FAILURE, "Palette %s holds %zu of its %d bytes; the palette is unchanged", gPalette.path.c_str(), got,
             kFileBytes);
    return 2049;
  }
  // Returning before the copy leaves the table as it was while video is closed.
  if (!qVidIsOpen) return 2050;
  // Each 3-byte file entry becomes one table entry; the flags byte stays 0.
  for (int i = 0; i < kEntries; ++i) gPalette.table[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2], 0};
  VidPaletteEntry work[kEntries];
  // Brightness 4 gives offset 0; 6 gives +16, so 250 clamps to 255 instead of wrapping.
  const int offset = static_cast<int>(qVidPaletteBrightness) * 8 - 32;
  auto adjust = [offset](uint8_t c) { return static_cast<uint8_t>(std::clamp(c + offset, 0, 255)); };
  for (int i = 0; i < kEntries; ++i) {
    const VidPaletteEntry& e = gPalette.table[i];
    work[i] = {adjust(e.red), adjust(e.green), adjust(e.blue), e.flags};
  }
  return qVidDriver.SetPalette ? qVidDriver.SetPalette(0, kEntries, work) : 2050;
}

// These are the file's colours, without the brightness offset sent to the driver.
const VidPaletteEntry* qInterpPaletteTable() { return gPalette.table; }

// Returns the new count, so the first template yields 1. Null is stored as an empty string, and
// duplicates are kept.
int ClutterTemplateAdd(const char* name) {
  gClutter.emplace_back(name ? name : "");
  return static_cast<int>(gClutter.size());
}

int qInterpClutterCount() { return static_cast<int>(gClutter.size()); }

// Swapping with an empty temporary releases the storage too, which clear() need not do.
void qInterpClutterFree() { std::vector<std::string>().swap(gClutter); }
