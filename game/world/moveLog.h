// The event log's record of how far every live vehicle moves: once a second of mission time one
// `move` event a vehicle, with the straight distance from where it stood a second before.
#pragma once

// Called with the mission's elapsed time every frame; writes the second's events when a whole
// second has passed since the last ones. Does nothing without an open event log.
void MoveLogStep(float missionTime);
// Forgets every vehicle and the second (mission start and unload).
void MoveLogReset();
