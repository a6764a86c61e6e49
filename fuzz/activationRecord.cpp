// Fuzzes activation records from a peer: the input is one raw record of any size, checked,
// tested against the kept list, replayed (starting, linking or enabling an animation on the
// nodes its slots name) and reset, on a scene whose animations keep their own records.
#include "animScene.h"
#include "fuzzInput.h"

namespace {

animfuzz::Outcome run(const uint8_t* data, size_t size) {
  static const std::string dir = animfuzz::tempDir("records");
  animfuzz::Scene s = animfuzz::start(dir);
  qEffSetRecordActivations(1);
  qEffAnimStartMoving(qEffAnimFind("slide"), s.door, 0, 0, 0);
  auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  const auto n = static_cast<uint32_t>(size);
  const int had = qEffHasActivationRecord(copy, n);
  QEffAnimation* started = qEffProcessActivationRecord(copy, n);
  if (started && !qEffAnimValidate(started)) __builtin_trap();
  if (had && !qEffActivationRecordValid(copy, n)) __builtin_trap();
  animfuzz::frames(2);
  qEffResetActivationRecord(copy, n);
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
