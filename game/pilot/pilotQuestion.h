// Who answers when SaveProgress asks whether a filed game of the same mission is replaced
// (message 4019; the buttons, caption and text ids): null, the game's message box asks.
#pragma once

#include <functional>

extern std::function<int(int buttons, int caption, int text)> gPilotReplaceQuestion;
