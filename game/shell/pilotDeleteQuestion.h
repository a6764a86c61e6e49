// Who answers whether the named pilot is deleted (1: yes): null, the game's message box asks.
#pragma once

#include <functional>

extern std::function<int(const char* name)> gPilotDeleteQuestion;
