// The loading display's shared values: the fraction is atomic, the messages sit under a lock.
#include "common/briefingLoad.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<float> gProgress{0.0f};
std::mutex gLock;
void (*gSink)(const char*) = nullptr;  // under gLock
std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}
}  // namespace

void BriefingSetLoadProgress(float fraction) { gProgress.store(fraction, std::memory_order_relaxed); }
float BriefingGetLoadProgress() { return gProgress.load(std::memory_order_relaxed); }

void BriefingSetLoadMessage(const char* text) {
  std::lock_guard<std::mutex> hold(gLock);
  messages().emplace_back(text ? text : "");
  if (gSink) gSink(text ? text : "");
}

void BriefingSetMessageSink(void (*sink)(const char*)) {
  std::lock_guard<std::mutex> hold(gLock);
  gSink = sink;
}

std::vector<std::string> BriefingLoadMessages() {
  std::lock_guard<std::mutex> hold(gLock);
  return messages();
}

void BriefingClearLoadMessages() {
  std::lock_guard<std::mutex> hold(gLock);
  messages().clear();
}
