// What the world asks of the AI while a mission loads, runs and unloads: the target and trap
// lists, the count of pilots that thought this frame, and the lancemate orders forgetting an
// entity that goes. The AI defines them (ai/aiTarget.cpp, ai/aiPilot.cpp, ai/lancemateOrders.cpp);
// the world includes this header and never the AI's own.
#pragma once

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
