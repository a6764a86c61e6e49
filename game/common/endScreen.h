// What the mission's end asks of the shell: a switch through the fade state to the result
// screen or the training end. The shell defines it (shell/endScreen.cpp).
#pragma once

enum EndScreen : int { END_NONE = 0, END_RESULT = 1, END_TRAINING = 2 };
// A fade switch of the given seconds to the result screen or the training end.
void SwitchFadeToEndScreen(EndScreen screen, float seconds);
