// The image archive writer, for the tools that make archives (the program only reads them):
// header, directory, palettes, then one record per image, all little-endian.
#include <cstring>

#include "core/plFile.h"
#include "qImage.h"

namespace {

// Builds an archive in memory and writes it to disk in one go. qImgArchiveItem16 and
// qImgArchiveItem8 turn raw pixels into items, and qImgArchiveEncode lays the items out with the
// shared palettes. Record offsets are unknown while the directory is written, so it gets zeros
// first and set32 patches each one when its record begins. The byte layout must stay in step with
// readDirectory and qImgReadImage, which read the same fields at fixed positions.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v));
  put16(out, static_cast<uint16_t>(v >> 16));
}

// Overwrites in place, so the four bytes from at onward must already exist in out.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

qImgArchiveItem qImgArchiveItem16(const std::string& name, int width, int height, const uint16_t* pixels,
                                  const uint8_t* alpha) {
  qImgArchiveItem item;
  item.name = name;
  item.width = static_cast<int16_t>(width);
  item.height = static_cast<int16_t>(height);
  item.flags = QIMG_TWO_BYTES;
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i) {
    item.data.push_back(static_cast<uint8_t>(pixels[i]));
    item.data.push_back(static_cast<uint8_t>(pixels[i] >> 8));
  }
  if (alpha) {
    item.flags |= QIMG_HAS_ALPHA | QIMG_ALPHA_PLANE;
    item.alpha.assign(alpha, alpha + count);
  }
  return item;
}

// A paletteIndex of 0 or more selects a shared palette, and ownPalette and ownCount are then
// ignored; a negative one copies ownCount colours from ownPalette. The indices, and alpha if
// given, must hold width * height bytes.
qImgArchiveItem qImgArchiveItem8(const std::string& name, int width, int height, const uint8_t* indices,
                                 int paletteIndex, const uint16_t* ownPalette, int ownCount, const uint8_t* alpha) {
  qImgArchiveItem item;
  item.name = name;
  item.width = static_cast<int16_t>(width);
  item.height = static_cast<int16_t>(height);
  item.flags = QIMG_TWO_BYTES;  // palette entries are two bytes
  const size_t count = static_cast<size_t>(width) * height;
  item.data.assign(indices, indices + count);
  if (paletteIndex >= 0) {
    item.paletteIndex = paletteIndex;
    item.paletteSize = QIMG_PALETTE_ENTRIES;
    item.flags |= QIMG_SHARED_PALETTE;
  } else {
    item.paletteSize = static_cast<int16_t>(ownCount);
    item.ownPalette.assign(ownPalette, ownPalette + ownCount);
  }
  if (alpha) {
    item.flags |= QIMG_HAS_ALPHA | QIMG_ALPHA_PLANE;
    item.alpha.assign(alpha, alpha + count);
  }
  return item;
}

std::vector<uint8_t> qImgArchiveEncode(const qImgArchiveContents& c) {
  std::vector<uint8_t> out;
  put32(out, 0);  // not read
  put32(out, c.version);
  put32(out, static_cast<uint32_t>(c.palettes.size()));
  put32(out, static_cast<uint32_t>(c.images.size()));
  put32(out, 0);
  put32(out, 0);
  const size_t directory = out.size();
  for (const qImgArchiveItem& item : c.images) {
    char name[QIMG_ARCHIVE_NAME_SIZE] = {};
    // Copying one byte less than the zeroed field keeps a terminator, so longer names are cut.
    std::strncpy(name, item.name.c_str(), sizeof name - 1);
    out.insert(out.end(), name, name + sizeof name);
    put32(out, 0);  // the record's offset, filled below
    put32(out, static_cast<uint32_t>(item.paletteIndex));
  }
  for (const std::vector<uint16_t>& palette : c.palettes)
    for (int k = 0; k < QIMG_PALETTE_ENTRIES; ++k) put16(out, k < static_cast<int>(palette.size()) ? palette[k] : 0);
  for (size_t i = 0; i < c.images.size(); ++i) {
    const qImgArchiveItem& item = c.images[i];
    // Offsets count from the start of the file, because out holds it from its first byte. The 32
    // skips the name field within the entry.
    set32(out, directory + i * QIMG_ARCHIVE_ENTRY_SIZE + 32, static_cast<uint32_t>(out.size()));
    out.push_back(item.flags);
    out.insert(out.end(), 3, 0);
    put16(out, static_cast<uint16_t>(item.width));
    put16(out, static_cast<uint16_t>(item.height));
    out.push_back(item.type);
    out.insert(out.end(), 3, 0);
    put16(out, static_cast<uint16_t>(item.paletteSize));
    put16(out, item.addressFlags);
    out.insert(out.end(), item.data.begin(), item.data.end());
    if (item.flags & QIMG_ALPHA_PLANE) out.insert(out.end(), item.alpha.begin(), item.alpha.end());
    if (item.paletteSize && !(item.flags & QIMG_SHARED_PALETTE)) {
      const bool two = item.flags & QIMG_TWO_BYTES;
      for (int k = 0; k < item.paletteSize; ++k) {
        // The reader takes exactly paletteSize entries, so missing ones are written as 0: a size
        // of 16 with 10 colours given adds 6 zeros.
        const uint16_t v = k < static_cast<int>(item.ownPalette.size()) ? item.ownPalette[k] : 0;
        if (two)
          put16(out, v);
        else
          out.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  return out;
}

int qImgArchiveWrite(const char* path, const qImgArchiveContents& contents) {
  if (!path) return 0;
  const std::vector<uint8_t> bytes = qImgArchiveEncode(contents);
  plFileHandle f = plFileCreate(path);
  if (f == PL_INVALID_FILE) return 0;
  const bool ok = plFileWrite(f, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
  // The close comes first in the condition, so the file is closed even when the write failed; 1
  // needs both to succeed.
  return plFileClose(f) && ok ? 1 : 0;
}
