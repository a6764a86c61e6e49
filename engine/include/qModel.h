// qModel: model records, materials, lighting and the per-model draw pipeline.
#pragma once

// ---- module -----------------------------------------------------------------------------------

// Starts the model module (settings, draw routine); 0 on success.
int gModInit();
// Stops it and frees the model and material tables.
void gModShutdown();
