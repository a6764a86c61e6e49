// qClass: the scene graph: pooled nodes of eleven classes, lists, passes and queries.
#pragma once

// ---- module -----------------------------------------------------------------------------------

// Light stamp 1, freeze off; 0.
int gClsInit();
// Frees the scene; 0.
int gClsTerminate();
