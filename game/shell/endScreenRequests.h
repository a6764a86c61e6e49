// The mission's end asks for a switch through the fade state: to the result screen (the Win
// State, winState.h) or the training end (the TR Dummy State); the last request and their
// count are kept.
#pragma once

#include "common/endScreen.h"

struct EndScreenRequests {
  EndScreen last = END_NONE;
  int count = 0;
};
extern EndScreenRequests gEndScreenRequests;
