// The loading display's shared values: the fraction is atomic, the messages sit under a lock.
#include "common/briefingLoad.h"

#include <atomic>

#include "common/briefingLoadMessages.h"

std::mutex gBriefingLoadLock;
std::vector<std::string> gBriefingLoadMessages;

namespace {
std::atomic<float> gProgress{0.0f};
void (*gSink)(const char*) = nullptr;  // under gBriefingLoadLock
}  // namespace

void BriefingSetLoadProgress(float fraction) { gProgress.store(fraction, std::memory_order_relaxed); }
float BriefingGetLoadProgress() { return gProgress.load(std::memory_order_relaxed); }

void BriefingSetLoadMessage(const char* text) {
  std::lock_guard<std::mutex> hold(gBriefingLoadLock);
  gBriefingLoadMessages.emplace_back(text ? text : "");
  if (gSink) gSink(text ? text : "");
}

void BriefingSetMessageSink(void (*sink)(const char*)) {
  std::lock_guard<std::mutex> hold(gBriefingLoadLock);
  gSink = sink;
}

void BriefingClearLoadMessages() {
  std::lock_guard<std::mutex> hold(gBriefingLoadLock);
  gBriefingLoadMessages.clear();
}
