// Little-endian fields over file handles, for the game's binary records. Every read reports
// whether all its bytes arrived; a short read leaves the destination untouched.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/plFile.h"

namespace fileio {

inline bool writeBytes(plFileHandle f, const void* p, uint32_t n) { return plFileWrite(f, p, n, nullptr); }
inline bool readBytes(plFileHandle f, void* p, uint32_t n) {
  uint32_t got = 0;
  return plFileRead(f, p, n, &got) && got == n;
}
inline bool writeU32(plFileHandle f, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return writeBytes(f, b, 4);
}
inline bool writeI32(plFileHandle f, int32_t v) { return writeU32(f, uint32_t(v)); }
inline bool writeF32(plFileHandle f, float v) { return writeU32(f, std::bit_cast<uint32_t>(v)); }
inline bool writeU8(plFileHandle f, uint8_t v) { return writeBytes(f, &v, 1); }
inline bool readU32(plFileHandle f, uint32_t* v) {
  uint8_t b[4];
  if (!readBytes(f, b, 4)) return false;
  *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}
inline bool readI32(plFileHandle f, int32_t* v) {
  uint32_t u;
  if (!readU32(f, &u)) return false;
  *v = int32_t(u);
  return true;
}
inline bool readF32(plFileHandle f, float* v) {
  uint32_t u;
  if (!readU32(f, &u)) return false;
  *v = std::bit_cast<float>(u);
  return true;
}
inline bool readU8(plFileHandle f, uint8_t* v) { return readBytes(f, v, 1); }
// Bytes from the position to the end of the file (0 when unknown).
inline uint64_t bytesLeft(plFileHandle f) {
  const int64_t pos = plFileSeek(f, 0, PL_SEEK_CURRENT);
  const int64_t size = plFileSize(f);
  return (pos < 0 || size < pos) ? 0 : uint64_t(size - pos);
}

}  // namespace fileio
