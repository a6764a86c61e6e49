// CRC-32 over the polynomial 0x04C11DB7, most significant bit first, no built-in initial
// value or final inversion (callers choose them).
#include <cstdint>

#include "qUtil.h"

namespace {
uint32_t gTable[256];
bool gBuilt = false;
}  // namespace

void qCrcBuildTable() {
  if (gBuilt) return;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    gTable[i] = c;
  }
  gBuilt = true;
}

unsigned qCrc32(unsigned* crc, const void* data, int length) {
  qCrcBuildTable();
  uint32_t c = *crc;
  const auto* p = static_cast<const uint8_t*>(data);
  for (int i = 0; i < length; ++i) c = (c << 8) ^ gTable[(c >> 24) ^ p[i]];
  *crc = c;
  return c;
}
