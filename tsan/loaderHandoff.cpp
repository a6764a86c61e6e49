// The mission loader's hand-off under ThreadSanitizer: a loader thread builds a fixture world
// while reporting progress and messages to the briefing and taking the sound lookup lock,
// signals the event and ends; the main thread meanwhile polls the event without waiting,
// reads the progress and the last message, ticks "sound" under the lock, and reads the world
// only after the event. Runs several loads; any data race fails the program.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/briefingLoad.h"
#include "common/eventLog.h"
#include "core/plThread.h"

namespace {

// The load's messages so far, as the briefing's console receives them: the sink runs on the
// loader's thread, the main thread reads them under the test's own lock.
std::mutex gMessagesLock;
std::vector<std::string> gMessages;

void keepMessage(const char* text) {
  std::lock_guard<std::mutex> hold(gMessagesLock);
  gMessages.emplace_back(text);
}

std::vector<std::string> loadMessages() {
  std::lock_guard<std::mutex> hold(gMessagesLock);
  return gMessages;
}

std::mutex gSoundLock;
int gSoundTicks = 0;  // the sound module's state, touched by both threads under the lock

struct FixtureMission {
  plThread loader;
  plEvent loaded;
  std::vector<int> world;  // built by the loader, read by the main thread after the event

  bool Load() {
    for (int step = 1; step <= 10; ++step) {
      for (int i = 0; i < 1000; ++i) world.push_back(step * i);
      BriefingSetLoadMessage(("step " + std::to_string(step)).c_str());
      {
        std::lock_guard<std::mutex> hold(gSoundLock);
        ++gSoundTicks;
      }
      BriefingSetLoadProgress(step / 10.0f);
    }
    return true;
  }
  bool Start() {
    loaded.Reset();
    world.clear();
    // As the mission does: the progress starts again before the loader runs, so the main
    // thread never sees the last load's end after the new one has begun.
    BriefingSetLoadProgress(0.0f);
    return loader.Start([this] {
      const bool ok = Load();
      loaded.Set();
      return ok ? 0 : 1;
    });
  }
};

}  // namespace

// The game event log is not part of this program: the messages it would log go nowhere.
void EventLog(std::string_view, std::initializer_list<EventField>) {}

int main() {
  BriefingSetMessageSink(keepMessage);
  FixtureMission m;
  for (int round = 0; round < 20; ++round) {
    {
      std::lock_guard<std::mutex> hold(gMessagesLock);
      gMessages.clear();
    }
    if (!m.Start()) return 1;
    float last = 0.0f;
    std::string message;
    while (!m.loaded.IsSet()) {
      const float p = BriefingGetLoadProgress();
      if (p < last) {
        std::fprintf(stderr, "progress went back from %.2f to %.2f\n", last, p);
        return 1;
      }
      last = p;
      if (const std::vector<std::string> seen = loadMessages(); !seen.empty()) message = seen.back();
      std::lock_guard<std::mutex> hold(gSoundLock);
      ++gSoundTicks;
    }
    if (m.world.size() != 10000 || BriefingGetLoadProgress() != 1.0f || m.loader.Join() != 0) return 1;
    if (loadMessages().size() != 10) return 1;
  }
  std::printf("loaderHandoff: 20 loads handed over\n");
  return 0;
}
