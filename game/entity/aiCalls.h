// What the world and the HUD ask of the AI: the target and trap lists while a mission loads and
// unloads, the count of pilots that thought this frame, the lancemate orders forgetting an
// entity that goes, and the lancemate order menu the HUD's overlays draw. The AI defines them
// (ai/aiTarget.cpp, ai/aiPilot.cpp, ai/lancemateOrders.cpp); the rooms below the AI include this
// header and never the AI's own.
#pragma once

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
