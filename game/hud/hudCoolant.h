// The coolant level the gauges show, shared by every HUD of the process: it follows the mech's
// level a tenth of the way each frame and starts at 1 (HudSmoothedCoolantReset).
#pragma once

extern float gHudSmoothedCoolant;
