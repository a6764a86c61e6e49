// Least stand-in for the in-mission frame until the core state exists: the parts of one
// frame that need no display, in the core frame's order (the scene's action callbacks, the
// sound tick, the sensor pass, the mission update). Headless harnesses and benchmarks run it.
#pragma once

void MissionHeadlessFrame(float dt);
