// The loading display's shared values: the fraction is atomic, the sink sits under a lock.
#include "common/briefingLoad.h"

#include <atomic>
#include <mutex>

#include "common/eventLog.h"

namespace {
std::mutex gLock;
std::atomic<float> gProgress{0.0f};
void (*gSink)(const char*) = nullptr;  // under gLock
}  // namespace

void BriefingSetLoadProgress(float fraction) { gProgress.store(fraction, std::memory_order_relaxed); }
float BriefingGetLoadProgress() { return gProgress.load(std::memory_order_relaxed); }

void BriefingSetLoadMessage(const char* text) {
  const char* said = text ? text : "";
  EventLog("message", {{"where", "load"}, {"text", said}});
  std::lock_guard<std::mutex> hold(gLock);
  if (gSink) gSink(said);
}

void BriefingSetMessageSink(void (*sink)(const char*)) {
  std::lock_guard<std::mutex> hold(gLock);
  gSink = sink;
}
