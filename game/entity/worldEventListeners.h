// The world-event listener list: a holder made on the first registration and freed with the
// last entry (null while nobody listens).
#pragma once

#include <vector>

class WorldEventListener;

struct WorldEventListenerList {
  std::vector<WorldEventListener*> entries;
};
extern WorldEventListenerList* gWorldEventListeners;
