// The mission's per-frame count of AI pilots that thought (activated) this frame; the world
// tick starts it afresh (AiResetThinkingPilotCount).
#pragma once

extern int gAiThinkingPilots;
