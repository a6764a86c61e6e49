// The listener list: a holder made on the first registration and freed with the last entry.
// The pointer is constant-initialised, so listeners may register from any static constructor.
#include "entity/worldEvents.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

struct ListenerHolder {
  std::vector<WorldEventListener*> entries;
};
ListenerHolder* gListeners = nullptr;

template <class Event>
void broadcast(Event event) {
  if (!gListeners) return;
  // By index: a listener may leave the list while it is told.
  for (size_t i = 0; gListeners && i < gListeners->entries.size(); ++i) (gListeners->entries[i]->*event)();
}

}  // namespace

WorldEventListener::WorldEventListener() { RegisterWorldEvents(); }

void WorldEventListener::RegisterWorldEvents() {
  if (!gListeners) gListeners = new (std::nothrow) ListenerHolder();
  if (!gListeners) return;  // stays unregistered
  gListeners->entries.push_back(this);
}

WorldEventListener::~WorldEventListener() {
  if (!gListeners) return;
  auto& e = gListeners->entries;
  e.erase(std::remove(e.begin(), e.end(), this), e.end());
  if (e.empty()) {
    delete gListeners;
    gListeners = nullptr;
  }
}

void WorldEventsWorldLoaded() { broadcast(&WorldEventListener::OnWorldLoaded); }
void WorldEventsMissionLoaded() { broadcast(&WorldEventListener::OnMissionLoaded); }
void WorldEventsWorldUnloaded() { broadcast(&WorldEventListener::OnWorldUnloaded); }
void WorldEventsMissionUnloaded() { broadcast(&WorldEventListener::OnMissionUnloaded); }
int WorldEventListenerCount() { return gListeners ? static_cast<int>(gListeners->entries.size()) : 0; }
