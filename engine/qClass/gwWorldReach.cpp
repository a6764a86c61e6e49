// What partition cells reach of each other. A node sits in the cell its box fits within the
// partition's tolerance, so ground and buildings near an edge reach over it into the next cell.
// The queries look for what lies at a point in the cells under it: each cell whose nodes leave
// it keeps those nodes with their x, z boxes, and each cell they reach into keeps, per
// neighbour, the rectangle of what that neighbour reaches into it, so that a query there tests
// the neighbour as well, and only where its nodes are. The records follow the nodes as they are
// placed, moved and removed; a node that stays inside its cell costs one box comparison.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qClsLocal.h"
#include "qMath.h"

namespace {

struct Rect {
  float x0, x1, z0, z1;
};

// The cell's rectangle in world x, z (cell sizes may run either way).
Rect cellRect(const gw_world* w, const gw_partition_cell& cell) {
  const float xa = cell.corner_x, xb = cell.corner_x + w->cell_size[0];
  const float za = cell.corner_z, zb = cell.corner_z + w->cell_size[1];
  return {std::fmin(xa, xb), std::fmax(xa, xb), std::fmin(za, zb), std::fmax(za, zb)};
}

// Whether the box leaves the rectangle: reaches past one of its edges with some area.
bool leaves(const gwReachNode& b, const Rect& r) { return b.x0 < r.x0 || b.x1 > r.x1 || b.z0 < r.z0 || b.z1 > r.z1; }

gw_partition_cell* cellAt(const gw_world* w, int column, int row) {
  if (column < 0 || row < 0 || column >= w->columns || row >= w->rows) return nullptr;
  return &w->row_table[row][column];
}

// The cell's record, made when it has none; null when memory runs out.
gw_cell_reach* record(gw_partition_cell* cell, int column, int row) {
  if (cell->reach) return cell->reach;
  auto* r = static_cast<gw_cell_reach*>(std::calloc(1, sizeof(gw_cell_reach)));
  if (!r) return nullptr;
  r->column = column;
  r->row = row;
  cell->reach = r;
  return r;
}

// What the cell at (column, row) reaches into each of its neighbours, worked out again from its
// reaching nodes: each neighbour's rectangle from this side is the part of those boxes inside it.
void spread(gw_world* w, int column, int row) {
  const gw_partition_cell* cell = cellAt(w, column, row);
  if (!cell) return;
  const gw_cell_reach* own = cell->reach;
  for (int d = 0; d < 8; ++d) {
    gw_partition_cell* n = cellAt(w, column + kGwReachStep[d][0], row + kGwReachStep[d][1]);
    if (!n) continue;
    const Rect nr = cellRect(w, *n);
    bool any = false;
    Rect in{};
    for (int i = 0; own && i < own->count; ++i) {
      const gwReachNode& b = own->nodes[i];
      // Only what covers some area of the neighbour: ground that ends on the edge reaches
      // nothing over it.
      if (!(b.x0 < nr.x1 && b.x1 > nr.x0 && b.z0 < nr.z1 && b.z1 > nr.z0)) continue;
      const Rect part{std::fmax(b.x0, nr.x0), std::fmin(b.x1, nr.x1), std::fmax(b.z0, nr.z0), std::fmin(b.z1, nr.z1)};
      if (!any) {
        in = part;
        any = true;
      } else {
        in = {std::fmin(in.x0, part.x0), std::fmax(in.x1, part.x1), std::fmin(in.z0, part.z0),
              std::fmax(in.z1, part.z1)};
      }
    }
    const int from = 7 - d;  // this cell as seen from the neighbour
    if (!any) {
      n->reach_in &= static_cast<uint8_t>(~(1u << from));
      continue;
    }
    gw_cell_reach* r = record(n, column + kGwReachStep[d][0], row + kGwReachStep[d][1]);
    if (!r) continue;
    n->reach_in |= static_cast<uint8_t>(1u << from);
    r->in[from][0] = in.x0, r->in[from][1] = in.x1, r->in[from][2] = in.z0, r->in[from][3] = in.z1;
  }
}

int find(const gw_cell_reach* r, const gw_node* node) {
  for (int i = 0; r && i < r->count; ++i)
    if (r->nodes[i].node == node) return i;
  return -1;
}

// The node's box in world x, z: its bounds under its own matrix.
bool worldBox(gw_node* node, gwReachNode* out) {
  if (!(node->flags & GW_NODE_BOUNDS_VALID)) return false;
  qBox box = node->bounds;
  if (const qMat34* m = gwNodeOwnMatrix(node)) qMatBounds(m, &node->bounds, &box);
  *out = {node, box.min.x, box.max.x, box.min.z, box.max.z};
  return std::isfinite(out->x0) && std::isfinite(out->x1) && std::isfinite(out->z0) && std::isfinite(out->z1);
}

}  // namespace

void gwReachPlace(gw_world* w, int column, int row, gw_node* node, const qBox* box) {
  if (!w || !node) return;
  gw_partition_cell* cell = cellAt(w, column, row);
  if (!cell) return;
  gwReachNode b{};
  bool valid;
  if (box) {
    b = {node, box->min.x, box->max.x, box->min.z, box->max.z};
    valid = (node->flags & GW_NODE_BOUNDS_VALID) && std::isfinite(b.x0) && std::isfinite(b.x1) && std::isfinite(b.z0) &&
            std::isfinite(b.z1);
  } else {
    valid = worldBox(node, &b);
  }
  const bool out = valid && leaves(b, cellRect(w, *cell));
  if (!out && !(cell->reach && cell->reach->count > 0)) return;
  const int at = find(cell->reach, node);
  if (!out) {
    if (at < 0) return;
    gwReachRemove(w, column, row, node);
    return;
  }
  gw_cell_reach* r = record(cell, column, row);
  if (!r) return;
  if (at >= 0) {
    const gwReachNode& was = r->nodes[at];
    if (was.x0 == b.x0 && was.x1 == b.x1 && was.z0 == b.z0 && was.z1 == b.z1) return;
    r->nodes[at] = b;
  } else {
    if (r->count == r->capacity) {
      const int capacity = r->capacity < 4 ? 4 : 2 * r->capacity;
      auto* grown = static_cast<gwReachNode*>(std::realloc(r->nodes, sizeof(gwReachNode) * capacity));
      if (!grown) return;
      r->nodes = grown;
      r->capacity = capacity;
    }
    r->nodes[r->count++] = b;
  }
  spread(w, column, row);
}

void gwReachRemove(gw_world* w, int column, int row, gw_node* node) {
  if (!w) return;
  gw_partition_cell* cell = cellAt(w, column, row);
  if (!cell || !cell->reach) return;
  gw_cell_reach* r = cell->reach;
  const int at = find(r, node);
  if (at < 0) return;
  r->nodes[at] = r->nodes[--r->count];
  spread(w, column, row);
}

void gwReachFree(gw_partition_cell* cell) {
  if (!cell->reach) return;
  std::free(cell->reach->nodes);
  std::free(cell->reach);
  cell->reach = nullptr;
  cell->reach_in = 0;
}

void gwReachRebuild(gw_world* w) {
  w->reach_stale = 0;
  if (!w->row_table) return;
  for (int r = 0; r < w->rows; ++r)
    for (int c = 0; c < w->columns; ++c) gwReachFree(&w->row_table[r][c]);
  for (int r = 0; r < w->rows; ++r)
    for (int c = 0; c < w->columns; ++c) {
      const gw_partition_cell& cell = w->row_table[r][c];
      for (int i = 0; i < cell.node_count; ++i)
        if (cell.nodes[i]) gwReachPlace(w, c, r, cell.nodes[i], nullptr);
    }
}
