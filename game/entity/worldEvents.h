// World-event listeners: static objects that keep state belonging to the loaded world or
// mission register themselves when constructed; the mission loader broadcasts the four events
// to them in registration order.
#pragma once

class WorldEventListener {
 public:
  // Registered at the end of the list (made on first use, whatever the order of static
  // construction).
  WorldEventListener();
  // Every entry of this listener removed; the list freed with the last one.
  virtual ~WorldEventListener();
  WorldEventListener(const WorldEventListener&) = delete;
  WorldEventListener& operator=(const WorldEventListener&) = delete;

  virtual bool OnWorldLoaded() { return true; }
  virtual bool OnMissionLoaded() { return true; }
  virtual bool OnWorldUnloaded() { return true; }
  virtual bool OnMissionUnloaded() { return true; }

 protected:
  // Appends the listener once more (a listener registered twice gets every event twice).
  void RegisterWorldEvents();
};

// Each event to every listener in list order; nothing without listeners.
void WorldEventsWorldLoaded();
void WorldEventsMissionLoaded();
void WorldEventsWorldUnloaded();
void WorldEventsMissionUnloaded();
