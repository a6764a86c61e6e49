// The scene graph's calls into the rasteriser, kept in one place: the light colour for
// shading and the window's clear polygons as occluders. The rasteriser does not have them
// yet (its shade tables and span buffer are being built), so for now they go nowhere.
#include "qClsLocal.h"

void gwRasterSetLightColor(const qVec3*) {}

void gwRasterAddOccluder(const qVec3*, int) {}
