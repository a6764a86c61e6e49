// Little-endian writing and bounded reading of the frames of platform/net.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "net/plLobby.h"

struct plNetWriter {
  std::vector<uint8_t> bytes;
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
  void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  // 7 bits a byte, low first, the top bit set on every byte but the last (1 to 5 bytes).
  void Var32(uint32_t v) {
    for (; v >= 0x80; v >>= 7) U8(static_cast<uint8_t>(v | 0x80));
    U8(static_cast<uint8_t>(v));
  }
  void Guid(const plGuid& g) {
    U32(g.data1), U16(g.data2), U16(g.data3);
    for (uint8_t b : g.data4) U8(b);
  }
  void Blob(std::span<const uint8_t> b) {
    U32(static_cast<uint32_t>(b.size()));
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  void Text(const std::string& t) { Blob({reinterpret_cast<const uint8_t*>(t.data()), t.size()}); }
};

// Every read is bounded by the bytes left; a short or over-long field marks the reader bad and
// answers zeros from then on.
struct plNetReader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool ok = true;
  bool Need(size_t n) {
    if (!ok || bytes.size() - at < n) ok = false;
    return ok;
  }
  uint8_t U8() { return Need(1) ? bytes[at++] : 0; }
  uint16_t U16() {
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (uint32_t(U16()) << 16);
  }
  // What Var32 wrote; more than 5 bytes, or bits beyond 32, mark the reader bad.
  uint32_t Var32() {
    uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const uint8_t b = U8();
      if (!ok || (shift == 28 && b > 0x0F)) break;
      v |= uint32_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    ok = false;
    return 0;
  }
  plGuid Guid() {
    plGuid g;
    g.data1 = U32(), g.data2 = U16(), g.data3 = U16();
    for (uint8_t& b : g.data4) b = U8();
    return g;
  }
  std::vector<uint8_t> Blob(uint32_t limit) {
    const uint32_t n = U32();
    if (n > limit || !Need(n)) {
      ok = false;
      return {};
    }
    std::vector<uint8_t> out(bytes.begin() + at, bytes.begin() + at + n);
    at += n;
    return out;
  }
  // Texts hold no NUL (they are handed on as C strings).
  std::string Text(uint32_t limit) {
    auto b = Blob(limit);
    if (!b.empty() && std::memchr(b.data(), 0, b.size())) ok = false;
    return ok ? std::string(b.begin(), b.end()) : std::string();
  }
  bool End() const { return ok && at == bytes.size(); }
};
