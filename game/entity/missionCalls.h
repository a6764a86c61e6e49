// What the mech asks of the mission: that it fails (the player's mech is lost), and the
// player's nav-point and field-base commands on the mission's waynets. The mission defines them
// (world/mission.cpp, world/aiWaynet.cpp).
#pragma once

class CVehicle;

// The mission fails: the player's mech was destroyed or cannot go on.
void MissionFailed();
// The player's nav-point commands (54 next, 55 previous, 56 nearest to the vehicle) on the
// mission's active waynet and the field-base command (115) on the field base's waynet; false
// for other commands. The mech's command handler passes them here.
bool WaynetCommand(int command, CVehicle* vehicle);
