// Choosing the force-feedback backend.
#include "core/plCore.h"
#include "ff/plForce.h"

namespace {
// Hands out the backend set with plFfSetDriver, else SDL's when the core starts with a display,
// else the headless one.
const plFfDriver* gChosen = nullptr;
}

const plFfDriver* plFfDriverInUse() {
  if (gChosen) return gChosen;
  if (plCoreInit() && !plCoreIsHeadless())
    if (const plFfDriver* sdl = plFfSdlDriver()) return sdl;
  return plFfHeadlessDriver();
}

void plFfSetDriver(const plFfDriver* driver) { gChosen = driver; }
