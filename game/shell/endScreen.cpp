// The end-screen switches through the fade state: the result screen is the Win State, the
// training end the TR Dummy State. The last request and their count are kept for the tests.
#include "shell/endScreenRequests.h"

#include "shell/winState.h"
#include "ui/dialogState.h"

namespace {
EndScreen gLast = END_NONE;
int gCount = 0;
}  // namespace

void SwitchFadeToEndScreen(EndScreen screen, float seconds) {
  gLast = screen;
  ++gCount;
  if (screen == END_RESULT) SwitchFadeState(GameWinState(), 0, 1, 2, seconds, 0, 0, 0);
  if (screen == END_TRAINING) SwitchFadeState(GameTRDummyState(), 0, 1, 2, seconds, 0, 0, 0);
}
EndScreen LastEndScreenRequest() { return gLast; }
int EndScreenRequestCount() { return gCount; }
void EndScreenRequestsClear() {
  gLast = END_NONE;
  gCount = 0;
}
