// Polygon operations for deformable terrain: the Boolean polygon clipper, convex pieces and
// triangulations, and the patch clipping with which craters and quicksand cut the ground.
//
// Points are three floats. The clipper and the triangulators work in the plane of the first two
// coordinates and carry the third (a height) along. Patch clipping turns world points (x, y, z)
// into that frame as (x, -z, y).
#pragma once

#include <cstdint>

#include "qMath.h"

struct gw_node;
struct gw_partition_cell;
struct Model3D;
struct Material;

// ---------------------------------------------------------------------------------------
// Boolean polygon clipper
// ---------------------------------------------------------------------------------------

// One polygon of a result list: its vertex count and the start of its points in the point
// array, as an index in floats (point index x 3).
struct WeilerPolyEntry {
  int32_t count;
  int32_t start;
};

// The pieces of a clip. The arrays belong to the caller afterwards (weiler_free_result).
struct WeilerResult {
  int32_t insideCount;
  WeilerPolyEntry* inside;
  int32_t outsideCount;
  WeilerPolyEntry* outside;
  int32_t regionOutsideCount;
  WeilerPolyEntry* regionOutside;
  int32_t pointCount;
  float* points;
};

// Mode bits of a clip.
enum : uint32_t {
  WEILER_MODE_INSIDE = 1,          // the subject's parts inside the region
  WEILER_MODE_OUTSIDE = 2,         // the subject's parts outside the region
  WEILER_MODE_REGION_OUTSIDE = 4,  // the region's parts outside the subject
};

// Results of weiler_clip.
enum : int {
  WEILER_CLIP_ERROR = 0,
  WEILER_CLIP_NONE = 1,       // no overlap: nothing output
  WEILER_CLIP_CROSS = 2,      // the boundaries cross: pieces by mode
  WEILER_CLIP_IN_REGION = 3,  // the subject lies inside the region (or equals it)
  WEILER_CLIP_IN_SUBJ = 4,    // the region lies inside the subject: a keyhole outside piece
};

struct WeilerClipper;

// A clipper for the region (n points, copied). Points within 0.01 of their successor are
// dropped. planeWord 0 works on the first two coordinates, 2 exchanges the second and third,
// any other nonzero value the first and third. Null for a bad region (reported).
WeilerClipper* weiler_init(const float* points, int n, uint32_t planeWord);
// A new clipper over other points with the old one's plane word; the old one is freed.
WeilerClipper* weiler_reinit(WeilerClipper* clipper, const float* points, int n);
void weiler_free(WeilerClipper* clipper);
// Clips the subject (n points, not changed) against the region: a WEILER_CLIP_* code; the
// pieces asked for by mode are in result (owned by the caller, also after an error).
int weiler_clip(WeilerClipper* clipper, uint32_t mode, const float* subject, int n, WeilerResult* result);
void weiler_free_result(WeilerResult* result);
// 1 inside, -1 outside, 0 on the boundary (a vertex or an edge).
int weiler_point_in_polygon(const float* point, int n, const float* points);
// The region's point count; pointsOut (may be null) receives its points (in the clipper's
// frame, re-centred when the clipper is).
int qgeo_clip_region_points(WeilerClipper* clipper, const float** pointsOut);

// ---------------------------------------------------------------------------------------
// Convex pieces and triangulations
// ---------------------------------------------------------------------------------------

// Convex pieces: count, entries (as in WeilerResult) and points.
struct ConvexResult {
  int32_t count;
  WeilerPolyEntry* list;
  int32_t pointCount;
  float* points;
};

// Triangles as indices: with mode 0 nine values per triangle (the float offsets of each
// corner's x, y and z), with mode 1 two per corner.
struct TriangulateResult {
  int32_t count;
  int32_t* indices;
};

// Triangles as points: count, then nine floats per triangle.
struct HoleTriangulation {
  int32_t count;
  float* points;
};

// Makes every listed polygon convex: triangles stay, quadrilaterals stay or split at their
// reflex corner, larger ones are triangulated. Null for no points (reported) or a failed
// triangulation.
ConvexResult* convexify(int listCount, const WeilerPolyEntry* list, int pointCount, const float* points);
void convexify_free(ConvexResult* result);
// n - 2 triangles by recursive diagonal splits; indexList null means 0 .. n-1. Null for n < 3.
TriangulateResult* triangulate(int n, const float* points, const int* indexList, int mode);
void triangulate_free(TriangulateResult* result);
// Triangulates the polygon with the hole inside it (bridge edges from every polygon vertex to
// every hole vertex that cross nothing). The hole points are moved onto the polygon's plane.
// Null when the plane is vertical (reported); the caller checks the count (n + m expected).
HoleTriangulation* qgeo_triangulate_hole(int n, const float* polygon, int m, float* hole);
void qgeo_triangulate_hole_free(HoleTriangulation* result);
// 1 when the first three points turn positively; else 0, or with fix the order of the points
// after the first is reversed and the result is 1.
int qgeo_make_ccw(int n, float* points, int fix);
// Reverses the order of the points after the first.
void qgeo_reverse_points(int n, float* points);

// ---------------------------------------------------------------------------------------
// Patch clipping and polygon generation
// ---------------------------------------------------------------------------------------

// (node, new model) of one clipped ground node.
struct qgeo_pair {
  gw_node* node;
  Model3D* model;
};

// The pairs made for one partition cell.
struct qgeo_patch_entry {
  int32_t pairCount;
  qgeo_pair* pairs;
  gw_partition_cell* cell;
};

// A patch: its outline (world points, adjusted by the clips) and one entry per clip.
struct qgeo_patch {
  int32_t pointCount;
  qVec3* points;  // the record's own until the caller takes them over
  int32_t entryCount;
  qgeo_patch_entry* entries;
};

// A zeroed patch record.
qgeo_patch* qgeo_patch_new();
// Frees the entry table and the record (not the outline points, not the pair tables).
void qgeo_patch_free(qgeo_patch* patch);
// Cuts the outline (n world points, a closed polygon) out of every ground node (can_modify)
// under it: the deformable-terrain world's children, the cell's nodes, the nodes of the
// world's other cells that reach under it, and the nodes nested under all these (each model
// cut in world space through its node's world transform), unless it touches an obstacle
// (clip_to). The number of nodes cut; 0 when it cannot be placed or cuts nothing (nothing
// changes); -1 for a null outline or cell. On success the patch has one more entry for the
// cell (the world's children's cuts among its pairs), then one for each other cell whose
// nodes were cut, and its outline is the adjusted outline.
int ClipPatch(int n, const qVec3* outline, gw_partition_cell* cell, qgeo_patch* patch);
// Gives every pair's model to its node (the old model freed when unreferenced), counts a
// feature in each entry's cell, frees the pair tables and empties the entries. 0.
int qgeo_patch_apply(qgeo_patch* patch);
// A new terrain-patch object3d under parent with a new model attached (zone: the first ground
// node's of the entry, else 255); the node in outNode. Null without an entry.
Model3D* qgeo_patch_make_node(qgeo_patch_entry* entry, gw_node* parent, gw_node** outNode);
// Adds a polygon to the model: gModModelAddPolygon's result (0 added, 1 refused, 2 split), or
// -1 for fewer than 3 vertices (reported). Without material and texture coordinates a random
// colour is used.
int qgeo_generate_polygon(Model3D* model, int n, qVec3* points, Material* material, const qVec2* texCoords,
                          const qVec3* normals, const qVec3* colours);
// An interned untextured material of random colour (engine random numbers: green, red, blue).
Material* qgeo_random_material();
// An interned untextured material of that colour (components 0..255).
Material* qgeo_rgb_material(float red, float green, float blue);

// The point window: rim points of the last cut with their colours, for matching colours.
// Empties the window and centres it at (x, z) with half size radius + 4.
void qgeo_set_point_window(float x, float y, float z, float radius);
// Records the point when inside the window, fewer than 63 are kept and no record has the same
// x and z.
void qgeo_add_window_point(const qVec3* position, const qVec3* colour);
// 0 for an empty window; else 1 and the colour of the first record within 0.5 in x and z, or
// of the first record when none is.
int qgeo_find_window_point(const qVec3* position, qVec3* colourOut);
// Records in the window (tests).
int qgeo_window_point_count();
