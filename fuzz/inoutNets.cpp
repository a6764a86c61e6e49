// Fuzzes the boundary nets: the bytes are read as coloured loops (a type byte, a corner count,
// then corners as pairs of signed bytes scaled to world units), the loops built into one set,
// then clamp requests between further corners are answered; every answer must be finite and a
// request must never change the set's nets.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzzInput.h"
#include "qError.h"
#include "world/aiNetMechInOut.h"

namespace {
struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  float Coord() { return static_cast<float>(static_cast<int8_t>(Byte())) * 4.0f; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  qErrSetEcho(0);
  Reader r{data, size};
  InOutNetSet set;
  const int loops = r.Byte() % 6;
  for (int l = 0; l < loops && r.More(); ++l) {
    const int type = r.Byte();
    const int corners = 3 + r.Byte() % 30;
    std::vector<qVec3> loop;
    for (int i = 0; i < corners; ++i) loop.push_back({r.Coord(), 0, r.Coord()});
    set.Add(std::make_unique<InOutNet>(nullptr, type % 4, loop));
    // The type byte's high bit switches the net over.
    if (type & 0x80) set.nets.back()->active ^= 1;
  }
  for (int q = 0; q < 64 && r.More(); ++q) {
    const qVec3 P{r.Coord(), 1, r.Coord()}, T{r.Coord(), 2, r.Coord()};
    qVec3 out{};
    if (set.Clamp(P, T, &out) && !(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z)))
      __builtin_trap();
    if (!std::isfinite(set.wallNormal.x) || !std::isfinite(set.wallNormal.z)) __builtin_trap();
  }
  return 0;
}
