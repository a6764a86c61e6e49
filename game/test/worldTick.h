// The world tick's own work, without the entities it would update: every registered entity is
// switched off for one tick and back on after it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qEntity.h"
#include "world/vehicleDynamics.h"

inline void TickWithoutEntityUpdates() {
  std::vector<std::pair<CQMovingEntity*, uint8_t>> was;
  for (int i = 0; i < qEntCount(); ++i) {
    CQMovingEntity* e = qEntAt(i);
    was.emplace_back(e, e->enabled);
    e->enabled = 0;
  }
  GameTimeTick(nullptr);
  for (auto& [e, on] : was) e->enabled = on;
}
