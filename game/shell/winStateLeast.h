// The mission's end asks for a switch through the fade state: to the result screen (the Win
// State, winState.h) or the training end (the TR Dummy State); both recorded for tests.
#pragma once

enum EndScreen : int { END_NONE = 0, END_RESULT = 1, END_TRAINING = 2 };
// A fade switch of the given seconds to the result screen or the training end.
void SwitchFadeToEndScreen(EndScreen screen, float seconds);
EndScreen LastEndScreenRequest();
int EndScreenRequestCount();
void EndScreenRequestsClear();
