// The deformable-terrain client of the weapons engine (craters and quicksand).
#pragma once

struct gw_node;

// ---- the features' world ------------------------------------------------------------------

// Sets the world node whose direct children the terrain cuts consider besides a cell's nodes
// (null for none).
void qDecSetWorld(gw_node* node);
// The node set last; null before any.
gw_node* qDecGetWorld();
