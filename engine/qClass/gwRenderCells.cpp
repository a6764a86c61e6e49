// Drawing a world's area partition: the camera's view is projected onto the ground plane (its
// footprint), the cells under it are sorted into diamond rings by their grid distance from the
// camera's cell, and the rings are drawn from the camera outwards with the cells' nodes and
// placed instances; the world's direct children come last. Near cells first let the span
// buffer reject hidden spans early and let the occlusion test skip hidden cells.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gwRenderLocal.h"
#include "qModel.h"

// Shared by the two tiling functions, which clear and fill it, and gwCameraRenderCells, which
// reads it. The index is the grid distance from the camera's cell. It holds one view at a time, so
// tiling again while the rings are being drawn would replace the cells under the loop.
gw_tiler_ring gwTilerRings[GW_TILER_RINGS];

namespace {

// The footprint's points (five, and the hull's sentinel).
qVec3 gFootprint[6];

// A cell is a candidate when it shares at least one visibility bit with the camera's cell: masks 6
// and 4 share bit 2. Without a camera cell nothing matches, and no cells are drawn.
bool cellMaskMatches(const gw_partition_cell* cell, const gw_partition_cell* cameraCell) {
  return cameraCell && (cell->visibility & cameraCell->visibility) != 0;
}

// An entry beyond the last ring or past a full ring is reported and dropped, so that cell is not
// drawn this frame.
void appendToRing(int ring, const gw_tiler_cell& entry) {
  if (ring >= GW_TILER_RINGS) {
    Q_REPORT(QERR_WARNING, "Error: Need more diamond tiler rings.");
    return;
  }
  gw_tiler_ring& r = gwTilerRings[ring];
  if (r.count >= GW_TILER_CELLS) {
    Q_REPORT(QERR_WARNING, "Error: Need more diamond tiler cells per ring.");
    return;
  }
  r.cells[r.count++] = entry;
}

// The footprint polygon in world x, z: the level camera's triangle, or the hull of all five
// points when it is pitched or rolled by more than 10 degrees. Prepares the point test and
// gives the footprint's x, z extent.
void footprint(const gw_camera* c, float* minX, float* maxX, float* minZ, float* maxZ) {
  qMat34 level;
  qMatPush(&level);
  qMatIdentity();
  qMatTranslate(c->world_translate.x, c->world_translate.y, c->world_translate.z);
  // Only the heading is applied at first; pitch and roll join in below when they are large enough
  // to change the ground shape.
  qMatRotateY(c->world_rotate.y);
  int n = 3;
  if (std::fabs(c->world_rotate.x) > 0.174533f || std::fabs(c->world_rotate.z) > 0.174533f) {
    qMatRotateX(c->world_rotate.x);
    qMatRotateZ(c->world_rotate.z);
    n = 5;
  }
  for (int i = 0; i < n; ++i) gFootprint[i] = c->footprint[i];
  qMatTransformPoints(gFootprint, n);
  qMatPop();
  if (n == 5) {
    // The five projected points need not form a convex outline in order, so the hull reorders them
    // and drops inner ones. If it finds none (0), all five points stay in use.
    const int h = gwFindConvexHullXZ(gFootprint, 5);
    if (h > 0) n = h;
  }
  if (!gModDIPointInPolygonInit(gFootprint, n))
    gwReportOld("qClass\\Camera", __LINE__, "ERROR from gModDIPointInPolygonInit() for camera frustrum footprint.\n");
  *minX = *maxX = gFootprint[0].x;
  *minZ = *maxZ = gFootprint[0].z;
  for (int i = 1; i < n; ++i) {
    *minX = std::fmin(*minX, gFootprint[i].x);
    *maxX = std::fmax(*maxX, gFootprint[i].x);
    *minZ = std::fmin(*minZ, gFootprint[i].z);
    *maxZ = std::fmax(*maxZ, gFootprint[i].z);
  }
}

void clearRings() {
  for (auto& r : gwTilerRings) r.count = 0;
}

}  // namespace

// ---- geometry -----------------------------------------------------------------------------------

void gwDiamondAngle(const qVec3* p, const qVec3* q, float* angle, float* distance) {
  const float dx = q->x - p->x;
  const float dz = p->z - q->z;
  const float l = std::fabs(dx) + std::fabs(dz);
  // Coinciding points would divide by zero; they get angle 0 and distance 0, and the hull search
  // skips them by that distance.
  const float r = l == 0 ? dz : dz / l;
  *distance = l;
  if (dx >= 0)
    *angle = dz >= 0 ? r : r + 4;
  else
    *angle = 2 - r;
}

// Wraps the hull from the point of greatest z, picking the smallest next angle each time. The
// first points of the array become the hull in order, and their count is returned. The array needs
// room for n + 1 points. For the unit square the steps have angles 0, 1, 2 and 3, and the result
// is 4.
int gwFindConvexHullXZ(qVec3* points, int n) {
  if (n < 1) return 0;
  int start = 0;
  for (int i = 1; i < n; ++i)
    if (points[i].z > points[start].z || (points[i].z == points[start].z && points[i].x < points[start].x)) start = i;
  // A copy of the start closes the loop: when the search picks index n, the hull is back where it
  // began.
  points[n] = points[start];
  int current = start;
  float lastAngle = 0;
  for (int h = 0; h < n; ++h) {
    const qVec3 swap = points[h];
    points[h] = points[current];
    points[current] = swap;
    int best = -1;
    float bestAngle = 0, bestDistance = 0;
    for (int i = h + 1; i <= n; ++i) {
      float angle, distance;
      gwDiamondAngle(&points[h], &points[i], &angle, &distance);
      // Angles may not fall below the last edge's, which keeps the walk turning one way.
      if (!(distance > 0) || angle < lastAngle) continue;
      // Of points in the same direction the farthest wins, so points in the middle of an edge are
      // left out.
      if (best < 0 || angle < bestAngle || (angle == bestAngle && distance > bestDistance)) {
        best = i;
        bestAngle = angle;
        bestDistance = distance;
      }
    }
    // No candidate is left, for example when all points coincide; the result is then 0.
    if (best < 0) break;
    lastAngle = bestAngle;
    if (best == n) return h + 1;
    current = best;
  }
  Q_REPORT(QERR_WARNING, "Returning from find_convex_hull_xz in unexpected line.");
  return 0;
}

// ---- tiling -------------------------------------------------------------------------------------

int gwCameraTileFootprint(gw_node* worldNode, gw_world* w, gw_camera* c) {
  clearRings();
  gwWorldSettleCellBoxes(worldNode);  // the cells' spheres below must be current
  int camColumn, camRow;
  if (int rc = gwWorldCellAtClamped(worldNode, &camColumn, c->world_translate.x, c->world_translate.z, &camRow))
    return rc;
  float minX, maxX, minZ, maxZ;
  footprint(c, &minX, &maxX, &minZ, &maxZ);
  int c0, r0, c1, r1;
  gwWorldCellAtClamped(worldNode, &c0, minX, minZ, &r0);
  gwWorldCellAtClamped(worldNode, &c1, maxX, maxZ, &r1);
  // Rows or columns may run against the world axes, so the corners are put in ascending order
  // before the loops.
  if (r0 > r1) std::swap(r0, r1);
  if (c0 > c1) std::swap(c0, c1);
  // The limits are held inside the grid because row_table is indexed below without a check.
  c0 = c0 < 0 ? 0 : c0;
  r0 = r0 < 0 ? 0 : r0;
  c1 = c1 >= w->columns ? w->columns - 1 : c1;
  r1 = r1 >= w->rows ? w->rows - 1 : r1;
  const gw_partition_cell* camCell = gwWorldGetCell(worldNode, camColumn, camRow);
  for (int col = c0; col <= c1; ++col) {
    for (int row = r0; row <= r1; ++row) {
      const gw_partition_cell* cell = &w->row_table[row][col];
      if (!cellMaskMatches(cell, camCell)) continue;
      qVec3 centre{cell->corner_x + w->half_cell[0], 0, cell->corner_z + w->half_cell[1]};
      if (!gModDIPointInPolygon(&centre, w->neg_half_diagonal)) continue;
      int clip = QCLIP_ALL;
      // A cell without a valid box is culled as a sphere about its ground centre, with the half
      // diagonal (stored negated) as radius.
      const bool boxValid = cell->flags & GW_CELL_BOX_VALID;
      const qVec3 sc = boxValid ? cell->sphere_centre : centre;
      const float sr = boxValid ? cell->sphere_radius : -w->neg_half_diagonal;
      if (gModSphereCull(&sc, &clip, sr) != 0) continue;
      // With the camera in cell (10, 10), cell (12, 7) falls in ring 2 + 3 = 5. The planes its
      // sphere still crosses go along in the entry and later start the culling of its nodes.
      const int ring = std::abs(col - camColumn) + std::abs(row - camRow);
      appendToRing(ring, gw_tiler_cell{col, row, 0, 0, 0, static_cast<uint32_t>(clip)});
    }
  }
  return 0;
}

int gwCameraTileFootprintVirtual(gw_node* worldNode, gw_world* w, gw_camera* c) {
  clearRings();
  gwWorldSettleCellBoxes(worldNode);
  int camColumn, camRow, realColumn, realRow, inside;
  if (int rc = gwWorldCellAt(worldNode, &camColumn, c->world_translate.x, c->world_translate.z, &camRow, &realColumn,
                             &realRow, &inside))
    return rc;
  // The visibility mask comes from the real cell, while the ring distances below use the camera's
  // unwrapped column and row.
  const gw_partition_cell* camCell = gwWorldGetCell(worldNode, realColumn, realRow);
  float minX, maxX, minZ, maxZ;
  footprint(c, &minX, &maxX, &minZ, &maxZ);
  int c0, r0, c1, r1;
  gwWorldCellAt(worldNode, &c0, minX, minZ, &r0, nullptr, nullptr, nullptr);
  gwWorldCellAt(worldNode, &c1, maxX, maxZ, &r1, nullptr, nullptr, nullptr);
  if (r0 > r1) std::swap(r0, r1);
  if (c0 > c1) std::swap(c0, c1);
  // A footprint far larger than the grid would walk a huge box; the rings cannot hold more
  // than 50 steps from the camera's cell anyway. In 64 bits: a camera far out (or at no place
  // at all) has its cell at the end of the int range, where 50 more steps overflow.
  const int64_t cols[2] = {std::max<int64_t>(c0, int64_t{camColumn} - GW_TILER_RINGS),
                           std::min<int64_t>(c1, int64_t{camColumn} + GW_TILER_RINGS)};
  const int64_t rows[2] = {std::max<int64_t>(r0, int64_t{camRow} - GW_TILER_RINGS),
                           std::min<int64_t>(r1, int64_t{camRow} + GW_TILER_RINGS)};
  for (int64_t col = cols[0]; col <= cols[1]; ++col) {
    for (int64_t row = rows[0]; row <= rows[1]; ++row) {
      int rc, rr, in;
      gwWorldWrapCell(worldNode, static_cast<int>(col), static_cast<int>(row), &rc, &rr, &in);
      const gw_partition_cell* cell = gwWorldGetCell(worldNode, rc, rr);
      if (!cell || !cellMaskMatches(cell, camCell)) continue;
      // How far the repeated cell lies from the real one: if column 103 maps to real column 3 and
      // cells are 50 wide, the offset is 100 * 50 = 5000.
      const float ox = in ? 0 : static_cast<float>(col - rc) * w->cell_size[0];
      const float oz = in ? 0 : static_cast<float>(row - rr) * w->cell_size[1];
      qVec3 centre{cell->corner_x + w->half_cell[0] + ox, 0, cell->corner_z + w->half_cell[1] + oz};
      if (!gModDIPointInPolygon(&centre, w->neg_half_diagonal)) continue;
      int clip = QCLIP_ALL;
      // The stored sphere is at the real cell's place, so it says nothing about a repeat. Wrapped
      // cells skip this cull and keep all planes for their nodes to be tested against.
      if (in) {
        const bool boxValid = cell->flags & GW_CELL_BOX_VALID;
        const qVec3 sc = boxValid ? cell->sphere_centre : centre;
        const float sr = boxValid ? cell->sphere_radius : -w->neg_half_diagonal;
        if (gModSphereCull(&sc, &clip, sr) != 0) continue;
      }
      const int ring = static_cast<int>(std::abs(col - camColumn) + std::abs(row - camRow));
      appendToRing(ring, gw_tiler_cell{rc, rr, in ? 0u : 1u, ox, oz, static_cast<uint32_t>(clip)});
    }
  }
  return 0;
}

// ---- drawing ------------------------------------------------------------------------------------

namespace {

void drawInstance(gw_partition_instance& inst, int siblings) {
  gw_node* n = inst.node;
  if (!n) return;
  const qVec3& eye = qMatViewToWorld()->T;
  const qVec3& pos = inst.matrix.T;
  const float q = qVecDistanceSq(&eye, &pos);
  float f = 1;
  // The fade limits are compared with a squared distance, so they are squared too. With start 100,
  // end 400 and scale 1/300, q = 250 gives 150 / 300 = 0.5.
  if (q <= inst.fade_start)
    f = 1;
  else if (q >= inst.fade_end)
    f = 0;
  else
    f = (inst.fade_end - q) * inst.fade_scale;
  if (f <= 0) return;
  const bool faded = f < 1 && gwRenderPushOpacity(f);
  // The placement is written into the instance's node, which afterwards keeps that of the last
  // instance drawn with it.
  n->sphere_centre = pos;
  if (n->class_type == GW_CLASS_OBJECT3D && n->class_data) {
    auto* d = static_cast<gw_object3d*>(n->class_data);
    // With the identity flag set renderObject3D would push no transform at all. The world matrix
    // is set as well, since that is what it uses when the cache is not stale.
    d->flags &= ~GW_OBJ_IDENTITY;
    d->matrix = inst.matrix;
    d->world = inst.matrix;
  }
  // Set before the draw because gwRenderNode tests the zone first.
  n->zone_id = inst.zone_id;
  gwRenderNode(n, siblings);
  if (faded) gwRenderPopOpacity();
}

}  // namespace

// Draws nothing and returns 0 for a world without a cell table. View, lights and fog are changed
// from cell to cell and put back at the end.
int gwCameraRenderCells(gw_node* worldNode, gw_node* cameraNode, gw_camera* c) {
  int rc;
  gw_world* w = gwData<gw_world>(worldNode, GW_CLASS_WORLD, &rc);
  if (!w) return rc;
  if (!w->row_table) return 0;
  rc = w->virtual_on ? gwCameraTileFootprintVirtual(worldNode, w, c) : gwCameraTileFootprint(worldNode, w, c);
  if (rc) return rc;
  const int fogOn = gModGetFogEnabled();
  const float fogStart = fogOn ? gModGetFogNear() : 0;
  const int occlusion = gwCameraGetObjectHSETest();
  bool offset = false;
  // The ring counter is shared state: renderObject3D reads it to leave ring 0 out of its occlusion
  // test. It ends at GW_TILER_RINGS, so the world's children drawn next do get that test.
  for (gRnd.ring = 0; gRnd.ring < GW_TILER_RINGS; ++gRnd.ring) {
    const gw_tiler_ring& ring = gwTilerRings[gRnd.ring];
    for (int e = 0; e < ring.count; ++e) {
      const gw_tiler_cell& entry = ring.cells[e];
      gw_partition_cell* cell = gwWorldGetCell(worldNode, entry.column, entry.row);
      if (!cell) continue;
      gwWorldCellBox(cell);  // a flush while drawing may have left it stale
      const qVec3 P = cell->sphere_centre;
      if (entry.wrapped) {
        // The cell's nodes stay where they are and the view moves the opposite way: an offset of
        // 5000 puts the eye at -5000.
        const qVec3 eye{-entry.offset_x, 0, -entry.offset_z};
        gwCameraUpdateViewOffset(cameraNode, &eye);
        offset = true;
      } else if (offset) {
        // The true view is restored only when an unwrapped cell follows a wrapped one, which saves
        // an update between wrapped neighbours.
        gwCameraUpdateView(cameraNode);
        offset = false;
      }
      // Comes after the view change, so that a wrapped cell is tested as seen from the shifted
      // eye.
      if (occlusion && gRnd.ring > 0 && !gModSphereVisibleSW(&P, cell->sphere_radius)) continue;
      for (int i = 0; i < w->light_count; ++i) {
        if (!(w->lights[i]->flags & GW_NODE_ACTIVE)) continue;
        gw_light* l = w->light_data[i];
        if ((l->flags & GW_LIGHT_POINT) && (l->flags & GW_LIGHT_RANGE_LIMITED)) {
          // A limited point light counts only if its range touches the cell's sphere. With range
          // 30 and radius 20 the reach is 50: a light 45 away stays on (2500 > 2025), one 60 away
          // goes off (2500 < 3600).
          const float reach = l->range2 + cell->sphere_radius;
          if (reach * reach > qVecDistanceSq(&P, &l->world_position))
            l->flags |= GW_LIGHT_ENABLED;
          else
            l->flags &= ~GW_LIGHT_ENABLED;
        } else {
          l->flags |= GW_LIGHT_ENABLED;
        }
      }
      if (fogOn) {
        const float d = std::sqrt(qVecDistanceSq(&P, &c->world_translate));
        // Fog is switched off for cells wholly nearer than its start, with a tenth of the radius
        // to spare: at distance 300 and radius 100, 410 is short of a start at 500.
        gModSetFogEnabled(d + 1.1f * cell->sphere_radius >= fogStart ? 1 : 0);
      }
      if (gModGetDoShadows()) {
        const qBox& b = cell->box;
        gModShadowSelectBox(b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z);
        gModShadowUseSelected();
      }
      gwRenderSetClipTop(static_cast<int>(entry.clip));
      // Passed on as the sibling count: at 1, a single-parent object skips its own cull, the
      // cell's having covered it.
      const int nodes = cell->node_count;
      if (entry.wrapped) {
        // A repeat shows only the nodes flagged for it, and none of the cell's instances.
        for (int i = 0; i < cell->node_count; ++i)
          if (cell->nodes[i]->flags & GW_NODE_VIRTUAL_CELL) gwRenderNode(cell->nodes[i], nodes);
      } else {
        gwNodeSnapshot list(cell->nodes, cell->node_count);
        for (int i = 0; i < list.size(); ++i) gwRenderNode(list[i], nodes);
        for (int i = 0; i < cell->instance_count; ++i) drawInstance(cell->instances[i], cell->instance_count);
      }
    }
  }
  // The world's children are drawn after this and must find the true view, every light on and the
  // fog setting as it was.
  if (offset) gwCameraUpdateView(cameraNode);
  for (int i = 0; i < w->light_count; ++i) w->light_data[i]->flags |= GW_LIGHT_ENABLED;
  if (fogOn) gModSetFogEnabled(fogOn);
  return 0;
}

int gwCameraRenderWorldChildren(gw_node* worldNode) {
  if (!worldNode) return 5;
  if (gModGetDoShadows()) gModShadowUseCollected();
  // The cell loop leaves the last cell's planes on top, so all planes are set again for the
  // children.
  gwRenderSetClipTop(QCLIP_ALL);
  gwNodeSnapshot children(worldNode->children, worldNode->child_count);
  // A sibling count of 2 makes even an only child go through its cull.
  for (int i = 0; i < children.size(); ++i) gwRenderNode(children[i], 2);
  return 0;
}

int gwCameraRenderWorld(gw_node* worldNode, gw_node* cameraNode, gw_camera* c) {
  // The status is not passed on: the children are drawn even when the cells could not be.
  gwCameraRenderCells(worldNode, cameraNode, c);
  return gwCameraRenderWorldChildren(worldNode);
}
