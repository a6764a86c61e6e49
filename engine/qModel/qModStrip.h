// Strip building, the steps behind gModBuildStrips (shared with the tests).
//
// An edge key is (smaller vertex index, larger vertex index) as unsigned numbers, packed as
// smaller << 32 | larger so that keys order by smaller index, then larger. A polygon's
// direction along an edge from p to q is 1 when q < p: two polygons that run through a shared
// edge in opposite directions face the same way.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "qModel.h"

// One open edge of a polygon: the polygon's index and its direction along the edge.
struct StripEntry {
  int polygon;
  int direction;
};
// The edge map of one merging run: every edge key met, with the polygons for which it is open,
// in the order they were added.
using StripMap = std::map<uint64_t, std::vector<StripEntry>>;

// The key of the edge p -> q; *direction := 1 when q < p (may be null).
uint64_t gModEdgeKey(int32_t p, int32_t q, int* direction);
// 1 when the key is an open edge of the polygon (*direction := its direction along it).
int gModStripEdgeOpen(const ModelPolygon* polygon, uint64_t key, int* direction);
// The end and parity test of joining a (the earlier entry) and b over the key: 1 or 0.
int gModStripEndsFit(const ModelPolygon* a, const ModelPolygon* b, uint64_t key);
// The whole join test of entries a and b of the key's list; on success b's texture coordinates
// are shifted to meet a's. 1 or 0.
int gModStripCanJoin(Model3D* model, StripEntry a, StripEntry b, uint64_t key, int lengthLimit);
// Turns a and b into strips oriented for their join and appends the joined strip; its index.
int gModStripOrient(Model3D* model, int a, int b, uint64_t key);
// Appends the strip of first's corners followed by second's from the third on; its index.
int gModStripJoin(Model3D* model, int first, int second);
// 1 when corner ca of a and corner cb of b have the same normal index and equal colours.
int gModCornerMatch(const ModelPolygon* a, int ca, const ModelPolygon* b, int cb);
// 1 when a - b lies within 0.001 of a whole number (*whole := that number).
int gModTexOffsetWhole(float a, float b, float* whole);
// Adds (du, dv) to every texture coordinate of the polygon.
void gModTexShift(ModelPolygon* polygon, float du, float dv);
// Corner order reversed; corners 0 and 1, 2 and 3, ... exchanged; corners i and j exchanged. The
// caller renews its model's shape stamp (modShapeChanged).
void gModStripReverse(ModelPolygon* polygon);
void gModStripSwapPairs(ModelPolygon* polygon);
void gModCornerSwap(ModelPolygon* polygon, int i, int j);
