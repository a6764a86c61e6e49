// The heat sinks a mech carries, as the heat model reads them.
#pragma once

#include <cstdint>

struct CHeatSinkRecord {
  int32_t techBase = 2;
  int32_t count = 0;
  uint8_t doubleSinks = 0;

  // Dissipation factor: 0.1 per sink, 2.5 for double sinks, 1.25 for single ones.
  float GetFactor() const { return float(count) * 0.1f * (doubleSinks ? 2.5f : 1.25f); }
  // n sinks lost (never below 0). Always false: nothing is reported for a lost sink.
  bool Remove(int n) {
    count -= n;
    if (count < 0) count = 0;
    return false;
  }
};
