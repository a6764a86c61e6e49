// Fuzzes the animation save clients' loaders: an input is a loader choice (first byte: 0
// "AnimActivation", 1 "RunningAnim", 2 "Anim"), an item name length n (second byte, at most
// 31) and n name bytes, then the item's bytes. The loader is handed the item on a scene whose
// animations run; damaged items must be refused without reading outside them, and whatever is
// restored must run, reset and stop cleanly.
#include <cstring>

#include "animScene.h"
#include "fuzzInput.h"

namespace {

animfuzz::Outcome run(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  const int which = data[0] % 3;
  const size_t nameLength = data[1] & 31u;
  if (size < 2 + nameLength) return {};
  char item[32] = {};
  std::memcpy(item, data + 2, nameLength);
  const std::vector<uint8_t> bytes(data + 2 + nameLength, data + size);

  static const std::string dir = animfuzz::tempDir("saveitems");
  animfuzz::Scene s = animfuzz::start(dir);
  qEffSetRecordActivations(1);
  qEffAnimStartMoving(qEffAnimFind("slide"), s.door, 0, 0, 0);
  qEffAnimStartMoving(qEffAnimFind("lift"), nullptr, 0, 0, 0);
  animfuzz::frames(2);
  // An exact copy, so that a read past the item is caught by the sanitizer.
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  const auto n = static_cast<uint32_t>(bytes.size());
  if (which == 0)
    _AnimActivationLoader(nullptr, item, copy, n, nullptr);
  else if (which == 1)
    _RunningAnimLoader(nullptr, item, copy, n, nullptr);
  else
    _AnimLoader(nullptr, item, copy, n, nullptr);
  std::free(copy);
  const animfuzz::Outcome out = animfuzz::finish(s);
  qEffSetRecordActivations(0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  animfuzz::runChecked([&] { return run(data, size); });
  return 0;
}
