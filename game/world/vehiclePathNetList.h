// The mission's vehicle path nets, a list linked through CVehiclePathNet::next in load order:
// its head, null when none is loaded.
#pragma once

class CVehiclePathNet;

extern CVehiclePathNet* gVehiclePathNets;
