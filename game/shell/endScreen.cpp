// The end-screen switches through the fade state: the result screen is the Win State, the
// training end the TR Dummy State. The last request and their count are kept.
#include "shell/endScreenRequests.h"

#include "shell/winState.h"
#include "ui/dialogState.h"

EndScreenRequests gEndScreenRequests;

void SwitchFadeToEndScreen(EndScreen screen, float seconds) {
  gEndScreenRequests.last = screen;
  ++gEndScreenRequests.count;
  if (screen == END_RESULT) SwitchFadeState(GameWinState(), 0, 1, 2, seconds, 0, 0, 0);
  if (screen == END_TRAINING) SwitchFadeState(GameTRDummyState(), 0, 1, 2, seconds, 0, 0, 0);
}
