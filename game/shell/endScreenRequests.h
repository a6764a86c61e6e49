// The mission's end asks for a switch through the fade state: to the result screen (the Win
// State, winState.h) or the training end (the TR Dummy State); both recorded for tests.
#pragma once

#include "common/endScreen.h"

EndScreen LastEndScreenRequest();
int EndScreenRequestCount();
void EndScreenRequestsClear();
