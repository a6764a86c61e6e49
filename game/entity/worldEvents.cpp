// The listener list: a holder made on the first registration and freed with the last entry.
// The pointer is constant-initialised, so listeners may register from any static constructor.
#include "entity/worldEvents.h"
#include "entity/worldEventListeners.h"

#include <algorithm>
#include <new>
#include <vector>

WorldEventListenerList* gWorldEventListeners = nullptr;

namespace {

template <class Event>
void broadcast(Event event) {
  if (!gWorldEventListeners) return;
  // By index: a listener may leave the list while it is told.
  for (size_t i = 0; gWorldEventListeners && i < gWorldEventListeners->entries.size(); ++i)
    (gWorldEventListeners->entries[i]->*event)();
}

}  // namespace

WorldEventListener::WorldEventListener() { RegisterWorldEvents(); }

void WorldEventListener::RegisterWorldEvents() {
  if (!gWorldEventListeners) gWorldEventListeners = new (std::nothrow) WorldEventListenerList();
  if (!gWorldEventListeners) return;  // stays unregistered
  gWorldEventListeners->entries.push_back(this);
}

WorldEventListener::~WorldEventListener() {
  if (!gWorldEventListeners) return;
  auto& e = gWorldEventListeners->entries;
  e.erase(std::remove(e.begin(), e.end(), this), e.end());
  if (e.empty()) {
    delete gWorldEventListeners;
    gWorldEventListeners = nullptr;
  }
}

void WorldEventsWorldLoaded() { broadcast(&WorldEventListener::OnWorldLoaded); }
void WorldEventsMissionLoaded() { broadcast(&WorldEventListener::OnMissionLoaded); }
void WorldEventsWorldUnloaded() { broadcast(&WorldEventListener::OnWorldUnloaded); }
void WorldEventsMissionUnloaded() { broadcast(&WorldEventListener::OnMissionUnloaded); }
