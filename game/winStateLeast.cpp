// The end-screen switches, recorded.
#include "winStateLeast.h"

namespace {
// Records end-screen requests as the latest screen and a running count, both kept until cleared;
// the fade time is ignored.
EndScreen gLast = END_NONE;
int gCount = 0;
}  // namespace

void SwitchFadeToEndScreen(EndScreen screen, float /*seconds*/) {
  gLast = screen;
  ++gCount;
}
EndScreen LastEndScreenRequest() { return gLast; }
int EndScreenRequestCount() { return gCount; }
void EndScreenRequestsClear() {
  gLast = END_NONE;
  gCount = 0;
}
