// The steps the frame renderers call: the game's own, and the ones in use now (what a renderer
// calls; the game's own unless replaced).
#pragma once

#include "shell/coreState.h"

extern const CoreFrameSteps kCoreGameSteps;
extern CoreFrameSteps gCoreFrameSteps;
