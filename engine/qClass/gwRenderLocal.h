// The camera render traversal's frame state, shared by the traversal (gwRender.cpp) and the
// cell renderer (gwRenderCells.cpp). One copy for the whole program: every camera uses it.
#pragma once

#include "qClsLocal.h"

struct gw_lod_ref {
  qVec3 point;
  float distance;  // squared, scaled by the camera's inverse LOD multiplier squared
};

struct gw_tint_entry {
  float rgb[3];
  float amount;
};

// Capacities of the traversal's stacks. A subtree deeper than these is not drawn below the
// level that would overflow one (reported).
enum : int {
  GW_RENDER_CLIP_DEPTH = 64,
  GW_RENDER_LOD_DEPTH = 16,
  GW_RENDER_STACK_DEPTH = 64,
};

struct RenderState {
  gw_camera* camera = nullptr;
  int clip[GW_RENDER_CLIP_DEPTH] = {};
  int clipTop = 0;
  int refresh = 0;
  gw_lod_ref lod[GW_RENDER_LOD_DEPTH] = {};
  int lodDepth = 0;
  int morphOn = 0;
  float morph = 0;
  float opacity[GW_RENDER_STACK_DEPTH] = {};
  int opacityTop = -1;
  gw_tint_entry tint[GW_RENDER_STACK_DEPTH] = {};
  int tintTop = -1;
  int overwrite = 0;
  int scaled = 0;  // LOD scale levels enclosing the node being drawn
  // Dynamic level of detail.
  int dynamicLOD = 0;
  float targetFrameTime = 0.04f;
  float lodMultiplier = 1.0f;
  float lodStep = 0.05f;
  float lodMinimum = 0.6f;
  int ring = 0;  // ring of the cell being drawn; 50 after a world's cells
  uint8_t frameZone[4] = {0, 255, 255, 255};
};

extern RenderState gRnd;

// The clip-flag stack: the top holds the planes the enclosing sphere still crosses.
inline int gwRenderClipTop() { return gRnd.clip[gRnd.clipTop]; }
inline void gwRenderSetClipTop(int clip) { gRnd.clip[gRnd.clipTop] = clip; }

// The opacity stack: pushes make the value the model module's opacity, pops restore the
// previous one (1.0 when empty). 0 when the stack is full (nothing pushed).
int gwRenderPushOpacity(float opacity);
void gwRenderPopOpacity();

// Rings and cells of the footprint tiler.
enum : int { GW_TILER_RINGS = 50, GW_TILER_CELLS = 30 };
struct gw_tiler_cell {
  int32_t column, row;
  uint32_t wrapped;
  float offset_x, offset_z;
  uint32_t clip;
};
struct gw_tiler_ring {
  gw_tiler_cell cells[GW_TILER_CELLS];
  int32_t count;
};
extern gw_tiler_ring gwTilerRings[GW_TILER_RINGS];
