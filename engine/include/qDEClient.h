// The deformable-terrain client of the weapons engine (craters and quicksand).
#pragma once

#include <cstdint>

struct gw_node;
struct Material;

// ---- requests ---------------------------------------------------------------------------------
// The requests are stored whole in feature records, saved games and network messages; their
// file layouts are 40 (crater) and 44 (quicksand) bytes, field by field in this order.

// Flags bit 0x8 or 0x1000: textured.
struct QDecCraterRequest {
  uint32_t flags;
  int32_t points;      // rim point count
  uint32_t groundKey;  // material key of the ground hit (0: the default texture entry)
  float slope;
  float depth;
  float radius;
  float position[3];  // centre on the ground
  uint32_t unused;
};
struct QDecQuicksandRequest {
  uint32_t flags;
  int32_t points;
  Material* surface;  // null: the configured surface (and bank) materials
  Material* bank;
  float slope;
  float depth;
  float radius;
  float position[3];
  uint32_t unused;
};
// The request a weapon type keeps: crater or quicksand, by the type's flags.
union QDecRequest {
  QDecCraterRequest crater;
  QDecQuicksandRequest quicksand;
};

// Fill a request with the configured defaults (the caller then sets position, radius, depth or
// key); 0.
int qDecCraterDefaults(QDecCraterRequest* request);
int qDecQuicksandDefaults(QDecQuicksandRequest* request);

// ---- the features' world ------------------------------------------------------------------

// Sets the world node whose direct children the terrain cuts consider besides a cell's nodes
// (null for none).
void qDecSetWorld(gw_node* node);
// The node set last; null before any.
gw_node* qDecGetWorld();
