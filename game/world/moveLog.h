// The event log's "move" events: every second of mission time, the distance each live vehicle
// covered in that second.
#pragma once

// Called once per mission update with the mission's elapsed time; a time that goes back (a new
// mission) starts the tally afresh.
void LogVehicleMoves(float elapsed);
