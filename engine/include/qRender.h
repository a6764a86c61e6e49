// qRender: the software rasteriser.
#pragma once

// ---- module -----------------------------------------------------------------------------------

// Starts the software renderer (span defaults, shade tables, queues, target); 0.
int qRndrInit();
// Frees the renderer's work buffers; 0.
int qRndrShutdown();
