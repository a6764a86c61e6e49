// qModel: model records, materials, lighting and the per-model draw pipeline.
#pragma once

#include <cstdint>

#include "qRender.h"

// ---- module -----------------------------------------------------------------------------------

// Starts the model module (settings, draw routine); 0 on success.
int gModInit();
// Stops it and frees the model and material tables.
void gModShutdown();

// ---- light points ----------------------------------------------------------------------------

// What the rasteriser reads of a light point handed over with its point sprite: the lens-flare
// fields and the distance fade. Valid until the sprite queue is flushed.
struct gModLightPoint {
  int32_t flare;            // nonzero: a lens-flare source
  float fullFlareDistance;  // the flare is at full size up to this view distance
  float noFlareDistance;    // no flare at or beyond it
  qRndrSpriteFade fade;     // far distance 0: no fade
};
