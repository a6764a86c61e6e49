// The names a player reads for vehicles that drive without an AI pilot (a tank on a path net):
// the pilot name of the mission's vehicle definition, kept beside the vehicle until it goes.
#pragma once

class CVehicle;

// Gives the vehicle the name (null or "" takes it away).
void SetVehicleDisplayName(const CVehicle* vehicle, const char* name);
// The vehicle's name, null when it has none.
const char* VehicleDisplayName(const CVehicle* vehicle);
