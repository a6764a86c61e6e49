// What the world and the HUD ask of the AI: the target and trap lists while a mission loads and
// unloads, the count of pilots that thought this frame, the lancemate orders forgetting an
// entity that goes, the lancemate order menu the HUD's overlays draw, and what vehicles, entities
// and valves read of or set on a vehicle's AI pilot. The AI defines them (ai/aiTarget.cpp,
// ai/aiPilot.cpp, ai/lancemateOrders.cpp, ai/aiCalls.cpp); the rooms below the AI include this
// header and never the AI's own.
#pragma once

#include <cstdint>

class CAiPilot;
class CPocketCommander;
class CWorldEntity;

// Mission load: the marker images, then a target (trap) on every matching node of each record.
void LoadTargets();
void LoadTraps();
// Mission unload: the marker images go (the targets go with the named entities).
void UnloadTargetMarkers();
// The mission's per-frame count of pilots that thought (activated) this frame, back to 0.
void AiResetThinkingPilotCount();
// Drops every hold of the lancemate orders on the entity (it is being deleted).
void PocketForgetEntity(CWorldEntity* entity);

// ---- the lancemate order menu, which the HUD's overlays draw ----
// The commander of the open order menu, or null.
CPocketCommander* ActivePocketCommander();
// Once a frame from the overlays while a commander is active: the camera's view set up, the
// menu drawn; what was pressed on it has then been seen (activation 0).
void PocketMenuDraw(float dt);

// ---- a vehicle's AI pilot, as the world sees it (each takes a pilot that is not null) ----
// The pilot's name as the definitions give it (the priority order ranks lance leaders by it).
const char* AiPilotName(const CAiPilot* pilot);
// The name a player reads: the pilot parameters' name, or null when the pilot has none.
const char* AiPilotDisplayName(CAiPilot* pilot);
// The lancemate bits: 1 a lancemate, 2 a lancemate when allied to the player's mech.
int AiPilotLancemateState(const CAiPilot* pilot);
void AiPilotSensorReset(CAiPilot* pilot);
bool AiPilotAlive(CAiPilot* pilot);
bool AiPilotSensorActive(CAiPilot* pilot);

// The switches a valve throws on a pilot: the three scan rules, and the pilot itself (which
// then stays as set: no timed re-enabling).
enum class AiPilotSwitch { ScanOnAim, ScanOnHit, ScanOnTime, Active };
void AiPilotSetSwitch(CAiPilot* pilot, AiPilotSwitch which, bool on);
void AiPilotSetAttackMode(CAiPilot* pilot, int32_t mode);
// After the vehicle was moved: the pilot takes its top layer's order net again from the start.
void AiPilotRestartOrders(CAiPilot* pilot);
// The field base's driver: off until the service calls on it, never timing out, avoiding
// collisions, always active and never scanning.
void AiPilotDriveFieldBase(CAiPilot* pilot);
