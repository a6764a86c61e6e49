// CRC-32 over the polynomial 0x04C11DB7, most significant bit first, no built-in initial
// value or final inversion (callers choose them).
#include <cstdint>

#include "qUtil.h"

namespace {

struct CrcTable {
  uint32_t entry[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
      entry[i] = c;
    }
  }
};

// Built once, on first use, safely from any thread.
const CrcTable& table() {
  static const CrcTable t;
  return t;
}

}  // namespace

void qCrcBuildTable() { table(); }

unsigned qCrc32(unsigned* crc, const void* data, int length) {
  const uint32_t* t = table().entry;
  uint32_t c = *crc;
  const auto* p = static_cast<const uint8_t*>(data);
  for (int i = 0; i < length; ++i) c = (c << 8) ^ t[(c >> 24) ^ p[i]];
  *crc = c;
  return c;
}
