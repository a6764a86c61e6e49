// What the running game shares with every room: the player's mech, whether a pilot profile is
// current and the kind of its record, the entity the camera follows, the mission's free-flying
// debug vehicle, the mission's world node and gravity. The pilot profile, the mission and the
// camera set them; tests set them for their fixtures.
#pragma once

class CWorldEntity;
class CMultiplayerRecord;
class CInstantActionRecord;

CWorldEntity* GetPlayerMech();
void SetPlayerMech(CWorldEntity* mech);
// Whether a pilot profile is current, and the kind of its current record (0 lab, 1 campaign,
// 2 instant action, 3 multiplayer, 4 training, -1 the base record).
bool IsPilotProfileCurrent();
int GetPilotRecordKind();
void SetPilotRecord(bool current, int kind);
// The current profile's multiplayer (kind 3) and instant-action (kind 2) records: the record
// while it is the current one, else null (always null without a current profile).
const CMultiplayerRecord* PilotProfileMultiplayerRecord();
const CInstantActionRecord* PilotProfileInstantActionRecord();
CWorldEntity* GetFollowedEntity();
void SetFollowedEntity(CWorldEntity* entity);
CWorldEntity* GetDebugVehicle();
void SetDebugVehicle(CWorldEntity* vehicle);
struct gw_node;
// The mission's world node (the mission loader's).
gw_node* GetMissionWorld();
void SetMissionWorld(gw_node* world);
// The mission clock: seconds since the mission started (the mission update keeps it).
float MissionElapsedTime();
