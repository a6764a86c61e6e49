// Sound module start and stop, CD audio.
#include "qSound.h"

void qSndResetListener();

namespace {
bool gStarted = false;
}

int qSndInit(void*) {
  if (gStarted) return 0;
  gStarted = true;
  return 1;
}

void qSndShutdown() {
  gStarted = false;
  qSndResetListener();
}

void qCdOnNotify(intptr_t, intptr_t) {}
void qCdStop() {}
