// The headless core backend: windows without a screen, message boxes on standard error,
// waits that only pass time. Deterministic, so tests and CI run everything above it.
#include "core/plCore.h"
#include "core/plCoreDriver.h"

namespace {

struct HeadlessWindow {
  plRect rect;
  bool shown = false;
  bool minimized = false;
};

bool available() { return true; }
bool init() { return true; }
void shutdown() {}

void* createWindow(plWindow, const char*, const plRect& rect) {
  auto* w = new HeadlessWindow;
  w->rect = rect;
  return w;
}
void destroyWindow(void* native) { delete static_cast<HeadlessWindow*>(native); }
void showWindow(void* native, bool show) {
  if (native) static_cast<HeadlessWindow*>(native)->shown = show;
}
void setTitle(void*, const char*) {}
bool clientRect(void* native, plRect* out) {
  if (!native) return false;
  *out = static_cast<HeadlessWindow*>(native)->rect;
  return true;
}
bool isMinimized(void* native) { return native && static_cast<HeadlessWindow*>(native)->minimized; }
void restore(void* native) {
  if (native) static_cast<HeadlessWindow*>(native)->minimized = false;
}
void minimize(void* native) {
  if (native) static_cast<HeadlessWindow*>(native)->minimized = true;
}
void poll() {}
// Nothing arrives from outside: waiting only lets the clock run.
void wait(uint32_t ms) { plSleepMs(ms); }
int messageBox(void*, const char* text, const char* caption, unsigned flags) {
  std::fprintf(stderr, "[message box] %s: %s\n", caption, text);
  std::fflush(stderr);
  if ((flags & 0xF) == PL_MB_YESNO) return PL_IDYES;
  return PL_IDOK;
}
void showCursor(bool) {}
// An invented desktop: 1024 x 768, all of it usable.
bool workArea(plRect* out) {
  *out = {0, 0, 1024, 768};
  return true;
}

const plCoreDriver kDriver = {
    "headless", available, init, shutdown,   createWindow, destroyWindow, showWindow, setTitle, clientRect, isMinimized,
    restore,    poll,      wait, messageBox, showCursor,   nullptr,       workArea,   nullptr,  nullptr,    minimize,
};

}  // namespace

const plCoreDriver* plCoreHeadlessDriver() { return &kDriver; }
