// qEffect: animation definitions, the effect table and terrain features.
#pragma once

// ---- module -----------------------------------------------------------------------------------

// Starts the animation system and the effect table; 0 on success.
int qEffInit();
// Unloads the animation definitions and the effect table.
void qEffTerminate();
