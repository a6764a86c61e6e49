// Sound module start and stop, CD audio.
#include "qSound.h"

namespace {
bool gStarted = false;
}

int qSndInit(void*) {
  if (gStarted) return 0;
  gStarted = true;
  return 1;
}

void qSndShutdown() { gStarted = false; }

void qCdOnNotify(intptr_t, intptr_t) {}
void qCdStop() {}
