// The scene graph's calls into the rasteriser, kept in one place: the light colour for
// shading and the window's clear polygons as occluders.
#include "qClsLocal.h"
#include "qRender.h"
#include "qVideo.h"

void gwRasterSetLightColor(const qVec3* rgb) {
  // The rasteriser clamps the colour it is given in place: it gets a copy.
  float color[3] = {rgb->x, rgb->y, rgb->z};
  qRndrSetLightColor(color);
  // The hardware renderer's lit slots scale by the same colour.
  const float device[3] = {rgb->x, rgb->y, rgb->z};
  qVidSetLightColor(device);
}

void gwRasterAddOccluder(const qVec3* vertices, int count) {
  qRndrVertex v[4];
  if (count > 4) count = 4;
  for (int i = 0; i < count; ++i) v[i] = {vertices[i].x, vertices[i].y, vertices[i].z};
  qRndrOccluderAdd(v, count);
}
