// A force-feedback effect project as loaded for one device: its effects by name, and the
// device effect arrays created from it and not yet released.
#pragma once

#include <vector>

#include "common/forceFeedback.h"

struct ForceProject {
  const plFfDriver* driver = nullptr;
  void* device = nullptr;
  std::vector<ForceProjectEffect> effects;
  std::vector<ForceDeviceEffect**> created;  // arrays handed out, with their counts
  std::vector<int> createdCounts;
};
