// Put at the top of a fuzz entry point: when the input ends, by any return, what it left in
// the process-wide report log is cleared. Anything one input leaves for the next makes the
// fuzzer count more allocations than frees and scan the whole heap for leaks after that run,
// which costs more than the run itself.
#pragma once

#include "qError.h"

struct FuzzInputScope {
  FuzzInputScope() = default;
  FuzzInputScope(const FuzzInputScope&) = delete;
  FuzzInputScope& operator=(const FuzzInputScope&) = delete;
  ~FuzzInputScope() { qErrClearRecords(); }
};
