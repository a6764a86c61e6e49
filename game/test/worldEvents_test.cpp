// World-event listeners: registration order, double registration, the list's life, and a
// broadcast without listeners.
#include <gtest/gtest.h>

#include <string>

#include "entity/worldEventListeners.h"
#include "world/worldEvents.h"

namespace {

// Entries in the listener list (0 when there is none).
int listenerCount() { return gWorldEventListeners ? int(gWorldEventListeners->entries.size()) : 0; }

std::string gEventLog;

class Recorder : public WorldEventListener {
 public:
  explicit Recorder(char id, bool twice = false) : id_(id) {
    if (twice) RegisterWorldEvents();
  }
  bool OnWorldLoaded() override { return note('W'); }
  bool OnMissionLoaded() override { return note('M'); }
  bool OnWorldUnloaded() override { return note('w'); }
  bool OnMissionUnloaded() override { return note('m'); }

 private:
  bool note(char event) {
    gEventLog += event;
    gEventLog += id_;
    return true;
  }
  char id_;
};

// Answers every event with the base.
class Quiet : public WorldEventListener {};

TEST(WorldEvents, ListenersHearEveryEventInRegistrationOrder) {
  const int before = listenerCount();
  gEventLog.clear();
  {
    Recorder a('a');
    Quiet q;
    Recorder b('b', true);  // stands twice in the list
    EXPECT_EQ(listenerCount(), before + 4);
    WorldEventsWorldLoaded();
    WorldEventsMissionLoaded();
    WorldEventsMissionUnloaded();
    WorldEventsWorldUnloaded();
    EXPECT_EQ(gEventLog, "WaWbWbMaMbMbmambmbwawbwb");
  }
  EXPECT_EQ(listenerCount(), before);
}

TEST(WorldEvents, TheListIsFreedWithTheLastListenerAndMadeAgain) {
  if (listenerCount() != 0) GTEST_SKIP() << "static listeners are linked in";
  gEventLog.clear();
  WorldEventsWorldLoaded();  // no list: nothing
  EXPECT_EQ(gEventLog, "");
  {
    auto* first = new Recorder('x', true);
    EXPECT_EQ(listenerCount(), 2);
    delete first;  // both entries removed, the list freed
    EXPECT_EQ(listenerCount(), 0);
  }
  Recorder again('y');
  EXPECT_EQ(listenerCount(), 1);
  WorldEventsMissionLoaded();
  EXPECT_EQ(gEventLog, "My");
}

}  // namespace
