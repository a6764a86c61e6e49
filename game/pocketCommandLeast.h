// Least stand-in for the lance's orders until the AI pilots take them: an order of a type
// given through a controller, which answers the controller to use from then on (the same one
// here). The orders given are kept (tests).
#pragma once

#include <utility>
#include <vector>

class CController;

CController* PocketCommand(CController* controller, int type);
std::vector<std::pair<CController*, int>>& PocketCommandsLeast();
