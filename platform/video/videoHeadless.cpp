// The headless video backend: no screen. The common layer keeps every presented frame for
// tests to read (plVidLastFrame), so presenting here has nothing more to do.
#include "video/plVideoDriver.h"

namespace {

bool setMode(plWindow, int, int, bool) { return true; }
void restoreMode() {}
void present(const uint16_t*, int, int, int, const plVidPixelFormat&) {}
void finish() {}

const plVideoDriver kDriver = {"headless", setMode, restoreMode, present, finish};

}  // namespace

const plVideoDriver* plVideoHeadlessDriver() { return &kDriver; }
