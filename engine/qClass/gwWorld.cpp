// The world node: the root of a mission's scene. It keeps the world's fog settings and hands
// their changes to the model module and the rasteriser, the lights and sounds that belong to
// it, and the area partition: a grid of cells over the ground plane holding most of its
// children, so that drawing and queries only visit the cells near a point. A virtual partition
// repeats the grid beyond its edges.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qClsLocal.h"
#include "qModel.h"
#include "qRender.h"
#include "qSave.h"

namespace {

gw_world* world(gw_node* node, int* status) { return gwData<gw_world>(node, GW_CLASS_WORLD, status); }

// The description may fill its 36 bytes with no terminator, so the length is bounded instead of
// relying on a closing zero.
std::string describe(const gw_node* n) { return std::string(n->description, strnlen(n->description, 36)); }

// For the %x fields of the error reports, which take an unsigned; a 64-bit address keeps only its
// low half.
unsigned addr(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Releases the grid and everything that points into it, leaving the world as if it had never been
// partitioned. The child nodes themselves are not freed, only the cells' arrays of them. A second
// call returns at once because row_table is null.
void freeCells(gw_world* w) {
  if (!w->row_table) return;
  for (int r = 0; r < w->rows; ++r) {
    if (!w->row_table[r]) continue;
    for (int c = 0; c < w->columns; ++c) {
      std::free(w->row_table[r][c].nodes);
      std::free(w->row_table[r][c].instances);
      gwReachFree(&w->row_table[r][c]);
      w->row_table[r][c].nodes = nullptr;
      w->row_table[r][c].instances = nullptr;
      w->row_table[r][c].node_count = 0;
      w->row_table[r][c].instance_count = 0;
    }
    // When the rows belong to someone else, only the contents of the cells are released. The
    // counts and pointers were reset above, so the owner is left with empty cells rather than
    // dangling arrays.
    if (!w->rows_owned_elsewhere) std::free(w->row_table[r]);
  }
  if (!w->rows_owned_elsewhere) std::free(w->row_table);
  w->row_table = nullptr;
  w->cell_size[0] = w->cell_size[1] = 0;
  w->columns = w->rows = 0;
  // The changed and stale lists hold pointers to cells, so they must go together with the table; a
  // later update would otherwise follow them into freed memory.
  std::free(w->changed);
  w->changed = nullptr;
  w->changed_count = w->changed_capacity = 0;
  std::free(w->stale);
  w->stale = nullptr;
  w->stale_count = w->stale_capacity = 0;
}

// A changed cell's height box is left for its next reader. Should the stale list not grow, the
// box is recomputed at once instead.
void markStale(gw_world* w, gw_partition_cell* cell) {
  // Two flags are kept apart here: one says the cell is in the list, the other that its box is out
  // of date. A cell whose box was read since it was listed is still in the list, so it only needs
  // the second flag again and is not added twice.
  if (!(cell->flags & GW_CELL_ON_STALE_LIST)) {
    if (w->stale_count == w->stale_capacity) {
      // Capacity runs 8, 16, 32 and so on, so marking many cells costs few reallocations.
      const int capacity = w->stale_capacity < 8 ? 8 : 2 * w->stale_capacity;
      auto* grown = static_cast<gw_partition_cell**>(std::realloc(w->stale, sizeof(gw_partition_cell*) * capacity));
      if (!grown) {
        gwWorldUpdateCellBox(cell);
        return;
      }
      w->stale = grown;
      w->stale_capacity = capacity;
    }
    w->stale[w->stale_count++] = cell;
    cell->flags |= GW_CELL_ON_STALE_LIST;
  }
  cell->flags |= GW_CELL_BOX_STALE;
}

// Appends a pointer to one of the world's own arrays (parallel node and data arrays).
template <typename T>
int append(T*** array, int count, T* value) {
  // Grows to exactly count + 1 slots. The count stays with the caller, who raises it only when the
  // whole operation has succeeded. On failure the old array and its contents remain valid.
  auto* grown = static_cast<T**>(std::realloc(*array, sizeof(T*) * (count + 1)));
  if (!grown) return 1;
  grown[count] = value;
  *array = grown;
  return 0;
}

// Removes index i of an array of count pointers.
template <typename T>
void removeAt(T** array, int count, int i) {
  // Closes the gap and keeps the order. With count 5 and i 1, three pointers move down; removing
  // the last element moves none. The caller lowers the count.
  std::memmove(&array[i], &array[i + 1], sizeof(T*) * (count - i - 1));
}

// The save record of a world: its fog values, 36 bytes little-endian.
constexpr uint32_t kSaveRecordSize = 36;

// A partition larger than this is refused (72 bytes a cell: 72 MiB).
constexpr double kMaxCells = 1 << 20;

void putU32(uint8_t* p, uint32_t v) {
  // Lowest byte first, whatever the machine's own byte order: 0x0A0B0C0D is written as 0D 0C 0B
  // 0A.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  // Each byte is widened to uint32_t before its shift; a plain int would overflow when a top byte
  // of 0x80 or more is shifted by 24.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void putF32(uint8_t* p, float v) {
  uint32_t bits;
  // Copying the bits avoids reading a float through an integer pointer, which the language does
  // not allow, and keeps the value exact through a save and restore.
  std::memcpy(&bits, &v, 4);
  putU32(p, bits);
}
float getF32(const uint8_t* p) {
  const uint32_t bits = getU32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace

// ---- creation and deletion --------------------------------------------------------------------

gw_node* gwWorldNew() {
  gw_node* node = gwNodeNew();
  auto* w = static_cast<gw_world*>(std::calloc(1, sizeof(gw_world)));
  if (!w) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  // The first gwWorldUpdate must send the fog state even if nobody sets one. The state is 0 from
  // calloc, so that update switches the model module's fog off.
  w->changes = GW_WORLD_FOG_STATE;
  w->max_features = 16;
  // A map size of one cell is the smallest that gwWorldSetVirtualPartitionMapSize accepts, so
  // switching the virtual partition on works before a size has been chosen.
  w->map_size[0] = w->map_size[1] = 1;
  w->reserved = {1, 1, 1};
  node->class_type = GW_CLASS_WORLD;
  node->class_data = w;
  gwListPush(GW_LIST_WORLDS, node);
  return node;
}

int gwWorldFreePartition(gw_node* node) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  freeCells(w);
  return 0;
}

// Frees the arrays hanging off the world data, but not the data block itself or the light and
// sound nodes listed in it. The pointers and counts are reset, so calling it again is harmless.
void gwWorldFreeOwned(gw_world* w) {
  freeCells(w);
  std::free(w->lights);
  std::free(w->light_data);
  std::free(w->sounds);
  std::free(w->sound_data);
  w->lights = nullptr;
  w->light_data = nullptr;
  w->sounds = nullptr;
  w->sound_data = nullptr;
  w->light_count = w->sound_count = 0;
}

int gwWorldFree(gw_node* node) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  // Lights and sounds forget this world before it goes, so none keeps a pointer to it.
  while (w->light_count > 0) gwWorldRemoveLight(node, w->lights[w->light_count - 1]);
  while (w->sound_count > 0) gwWorldRemoveSound(node, w->sounds[w->sound_count - 1]);
  // Needs the node's class data, so it runs before the node is released. gwWorldFreeOwned then
  // finds no table and goes on to the light and sound arrays.
  if ((rc = gwWorldFreePartition(node)) != 0) return rc;
  gwWorldFreeOwned(w);
  return gwNodeUnlinkAndRelease(node);
}

// ---- update -----------------------------------------------------------------------------------

int gwWorldUpdate(gw_node* node) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  // With several worlds each update resends the whole fog: the model module holds only one.
  if (gwListCount(GW_LIST_WORLDS) > 1) w->changes |= 0x2F;
  if (w->changes == 0) return 0;
  bool fogSent = false;
  if (w->changes & GW_WORLD_FOG_STATE) {
    if (w->fog_state == 0) {
      gModSetFogEnabled(0);
      gModSetFogLinear(0);
      gModSetFogDensity(0);
    } else {
      gModSetFogEnabled(1);
      // State 1 selects linear fog; every other nonzero state enables fog with linear switched
      // off.
      gModSetFogLinear(w->fog_state == 1);
    }
    fogSent = true;
  }
  if (w->changes & GW_WORLD_FOG_COLOR) {
    float rgb[3] = {w->fog_color.x, w->fog_color.y, w->fog_color.z};
    qRndrSetFogColor(rgb);  // the rasteriser may clamp its copy
    // Built afresh from the stored colour rather than reusing rgb, so that a clamp made by the
    // rasteriser does not reach the model module.
    const float model[3] = {w->fog_color.x, w->fog_color.y, w->fog_color.z};
    gModSetFogColor(model);
    fogSent = true;
  }
  if (w->changes & GW_WORLD_FOG_RANGE) {
    gModSetFogNear(w->fog_near);
    gModSetFogFar(w->fog_far);
    fogSent = true;
  }
  if (w->changes & GW_WORLD_FOG_ALTITUDE) {
    gModSetFogAltitudeHigh(w->fog_altitude_high);
    gModSetFogAltitudeLow(w->fog_altitude_low);
    fogSent = true;
  }
  if (w->changes & GW_WORLD_FOG_DENSITY) {
    gModSetFogDensity(w->fog_density);
    fogSent = true;
  }
  // Runs once, after all the groups, so that it works from the complete new settings rather than
  // from a mix of old and new.
  if (fogSent) gwModelApplyFogColor();
  // Boxes are not recomputed here, only marked, so a cell that nobody asks about costs little.
  // Clearing the list flag lets the next change to the cell enter it again.
  for (int i = 0; i < w->changed_count; ++i) {
    if (!w->changed[i]) continue;
    markStale(w, w->changed[i]);
    w->changed[i]->flags &= ~GW_CELL_ON_CHANGED_LIST;
  }
  w->changed_count = 0;
  w->changes = 0;
  return 0;
}

// ---- partition grid -----------------------------------------------------------------------------

int gwWorldSetOrigin(gw_node* node, float x, float z) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  w->origin[0] = x;
  w->origin[1] = z;
  w->far_corner[0] = x + w->extents[0];
  w->far_corner[1] = z + w->extents[1];
  return 0;
}

int gwWorldSetExtents(gw_node* node, float x, float z) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  w->extents[0] = x;
  w->extents[1] = z;
  w->far_corner[0] = w->origin[0] + x;
  w->far_corner[1] = w->origin[1] + z;
  return 0;
}

// Works out how many cells cover the extents, rounding up so that the last cell may stick out
// beyond them. Extents of (1000, -1000) with cells of (300, -300) give 4 columns and 4 rows.
// Returns 0 on success, 1 for an unusable size and 2 for too many cells; the outputs are written
// only on success.
int gwPartitionGrid(const gw_world* w, float sx, float sz, int* columns, int* rows) {
  // The grid runs toward +x and -z: a cell size must share the sign of its extent. Anything
  // else (zero, NaN, opposite signs) would give no cells or a division by zero; an infinite
  // size would give no columns (or rows) beside any number of the other, which the size check
  // below cannot see in their product.
  const float ex = w->extents[0], ez = w->extents[1];
  // The tests are written as negations because any comparison with NaN is false, so a NaN is
  // refused along with zero and the wrong sign.
  if (!(sx > 0) || !(sz < 0) || !(ex > 0) || !(ez < 0) || std::isinf(sx) || std::isinf(sz)) return 1;
  // Done in double and before the conversions to int, so that a huge quotient is refused rather
  // than overflowing an int.
  if (std::ceil(static_cast<double>(ex) / sx) * std::ceil(static_cast<double>(ez) / sz) > kMaxCells) return 2;
  *columns = qFtoiTrunc(ex / sx);
  // The converted quotient falls short when the extent is no exact multiple: 3 * 300 = 900 is less
  // than 1000, so a fourth column is added.
  if (static_cast<float>(*columns) * sx < ex) ++*columns;
  *rows = qFtoiTrunc(ez / sz);
  // Both sides are negative here, hence the reversed comparison: -900 is greater than -1000, so
  // one more row is needed.
  if (static_cast<float>(*rows) * sz > ez) ++*rows;
  return 0;
}

// Caches values that follow from cell_size, so it must run again whenever that changes. The z
// parts stay negative like the cell size, which is what turns a negative z offset into a positive
// row. For cells of (30, -40) the last value is about -25. Neither size may be zero.
void gwPartitionDerive(gw_world* w) {
  const float sx = w->cell_size[0], sz = w->cell_size[1];
  w->half_cell[0] = sx * 0.5f;
  w->half_cell[1] = sz * 0.5f;
  w->inv_cell[0] = 1.0f / sx;
  w->inv_cell[1] = 1.0f / sz;
  w->neg_half_diagonal = -0.5f * qFastSqrt(sx * sx + sz * sz);
}

// Replaces any existing partition with an empty one. Set the origin and extents first: the cell
// corners are computed from them here, and their setters do not touch the cells. The old cells are
// freed before the new size is checked, so a refused size leaves the world without a partition.
int gwWorldSetPartition(gw_node* node, float sx, float sz) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  freeCells(w);
  const float ex = w->extents[0], ez = w->extents[1];
  int columns = 0, rows = 0;
  const int grid = gwPartitionGrid(w, sx, sz, &columns, &rows);
  if (grid == 1) {
    Q_REPORT(QERR_FAILURE, "World %s: no partition for cell size (%g, %g) over extents (%g, %g)",
             describe(node).c_str(), sx, sz, ex, ez);
    return 1;
  }
  if (grid == 2) {
    Q_REPORT(QERR_FAILURE, "World %s: a partition of %.0f x %.0f cells is too large", describe(node).c_str(),
             std::ceil(static_cast<double>(ex) / sx), std::ceil(static_cast<double>(ez) / sz));
    return 1;
  }
  w->cell_size[0] = sx;
  w->cell_size[1] = sz;
  w->tolerance[0] = sx * 0.125f;
  // The negative factor makes the z tolerance positive, since sz is negative. Cells of (100, -100)
  // get a tolerance of 12.5 on both axes, an eighth of a cell.
  w->tolerance[1] = sz * -0.125f;
  gwPartitionDerive(w);
  auto** table = static_cast<gw_partition_cell**>(std::calloc(rows, sizeof(gw_partition_cell*)));
  if (!table) {
    Q_REPORT(QERR_FAILURE, "World %s: no memory for the partition", describe(node).c_str());
    return 1;
  }
  for (int r = 0; r < rows; ++r) {
    table[r] = static_cast<gw_partition_cell*>(std::calloc(columns, sizeof(gw_partition_cell)));
    if (!table[r]) {
      // Only rows 0 to r - 1 were allocated, so only those are freed. The world has not been given
      // the table yet and keeps its null row_table.
      for (int i = 0; i < r; ++i) std::free(table[i]);
      std::free(table);
      Q_REPORT(QERR_FAILURE, "World %s: no memory for the partition", describe(node).c_str());
      return 1;
    }
    for (int c = 0; c < columns; ++c) {
      gw_partition_cell& cell = table[r][c];
      cell.corner_x = w->origin[0] + static_cast<float>(c) * sx;
      cell.corner_z = w->origin[1] + static_cast<float>(r) * sz;
      // Rows run toward -z, so corner_z is the cell's largest z and corner_z + sz its smallest.
      // The height starts flat at 0 until nodes with valid bounds give it a range.
      cell.box.min = {cell.corner_x, 0, cell.corner_z + sz};
      cell.box.max = {cell.corner_x + sx, 0, cell.corner_z};
      cell.flags = GW_CELL_BOX_VALID;
      gwSphereFromBox(&cell.box, &cell.sphere_centre, &cell.sphere_radius);
      cell.visibility = 0xFFFFFFFFu;
    }
  }
  // The table is attached only when every row is complete, so the world never points at a
  // half-built grid.
  w->row_table = table;
  w->rows_owned_elsewhere = 0;
  w->columns = columns;
  w->rows = rows;
  return 0;
}

int gwWorldSetPartitionInclusionTolerance(gw_node* node, float x, float z) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  w->tolerance[0] = x;
  w->tolerance[1] = z;
  return 0;
}

int gwWorldSetPartitionMaxDECFeatureCount(gw_node* node, int n) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  // Values from 256 up are reported and stored as 255, and the call still returns 0. Smaller
  // values are stored as given.
  if (n < 256) {
    w->max_features = n;
  } else {
    w->max_features = 255;
    gwReportOld("qClass\\cls_world", __LINE__,
                "ERROR setting Partition Max DEC Feature count to %d:\noverflow limit at 255.\n", n);
  }
  return 0;
}

// Switching on needs an existing partition, as the initialisation reports an error without one. It
// then applies the stored map size again, which checks it against the current grid and refreshes
// the margins.
int gwWorldSetVirtualPartition(gw_node* node, int on) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  w->virtual_on = on;
  if (on) {
    if ((rc = gwWorldInitVirtualPartition(node)) != 0) return rc;
    return gwWorldSetVirtualPartitionMapSize(node, w->map_size[0], w->map_size[1]);
  }
  return 0;
}

int gwWorldInitVirtualPartition(gw_node* node) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  if (!w->row_table) {
    gwReportOld("qClass\\cls_world", __LINE__,
                "ERROR initializing virtual area partition; NULL area partitions encountered.\n");
    return 5;
  }
  // Pending updates are flushed before the cells are walked, so the flags go to the cells'
  // contents as they stand afterwards. Children held in the world's general list are not marked.
  gwListFlushUpdates();
  for (int r = 0; r < w->rows; ++r)
    for (int c = 0; c < w->columns; ++c) {
      const gw_partition_cell& cell = w->row_table[r][c];
      for (int i = 0; i < cell.node_count; ++i) cell.nodes[i]->flags |= GW_NODE_VIRTUAL_CELL;
    }
  return 0;
}

int gwWorldSetVirtualPartitionMapSize(gw_node* node, int x, int z) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  // The wrap takes remainders by the map size and steps back from the grid's last column and
  // row by it: a size below one, or beyond the grid, would address cells that do not exist.
  if (x < 1 || z < 1 || (w->row_table && (x > w->columns || z > w->rows))) {
    Q_REPORT(QERR_FAILURE, "World %s: virtual map size %d x %d does not fit the %d x %d grid", describe(node).c_str(),
             x, z, w->columns, w->rows);
    return 1;
  }
  w->map_size[0] = x;
  w->map_size[1] = z;
  // The margin is the first column of the repeating block at the far edge: 10 columns with a map
  // size of 4 give 6, so columns 6 to 9 repeat beyond the grid. Rows work the same way.
  w->map_margin[0] = w->columns - x;
  w->map_margin[1] = w->rows - z;
  return 0;
}

// ---- cell lookup --------------------------------------------------------------------------------

int gwWorldWrapCell(gw_node* node, int column, int row, int* columnOut, int* rowOut, int* inside) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  const int mx = w->map_size[0] < 1 ? 1 : w->map_size[0];
  const int mz = w->map_size[1] < 1 ? 1 : w->map_size[1];
  int in = 1;
  if (column < 0) {
    // With a map size of 4, column -1 becomes 3, -4 becomes 0 and -5 becomes 3 again. The 64-bit
    // step keeps the negation valid even for the smallest int.
    column = mx - 1 - static_cast<int>((-static_cast<int64_t>(column) - 1) % mx);
    in = 0;
  } else if (column >= w->columns) {
    // With 10 columns and a map size of 4, column 10 becomes 6, 13 becomes 9 and 14 becomes 6
    // again.
    column = w->columns - mx + static_cast<int>((static_cast<int64_t>(column) - w->columns) % mx);
    in = 0;
  }
  if (row < 0) {
    row = mz - 1 - static_cast<int>((-static_cast<int64_t>(row) - 1) % mz);
    in = 0;
  } else if (row >= w->rows) {
    row = w->rows - mz + static_cast<int>((static_cast<int64_t>(row) - w->rows) % mz);
    in = 0;
  }
  if (columnOut) *columnOut = column;
  if (rowOut) *rowOut = row;
  if (inside) *inside = in;
  return 0;
}

int gwWorldCellAt(gw_node* node, int* column, float x, float z, int* row, int* wrappedColumn, int* wrappedRow,
                  int* inside) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  // The floor matters just outside the origin: an offset of -0.3 cells must give column -1,
  // whereas cutting off the fraction would give 0 and count the point as inside.
  const int c = qFtoiTrunc(std::floor((x - w->origin[0]) * w->inv_cell[0]));
  // Both factors are negative inside the grid. With an origin z of 0 and cells of -100, z = -250
  // gives 2.5 and so row 2.
  const int r = qFtoiTrunc(std::floor((z - w->origin[1]) * w->inv_cell[1]));
  if (column) *column = c;
  if (row) *row = r;
  return gwWorldWrapCell(node, c, r, wrappedColumn, wrappedRow, inside);
}

// For callers that need a cell inside the extents even when the point lies outside. Unlike
// gwWorldCellAt it does not wrap, and both column and row must be valid pointers.
int gwWorldCellAtClamped(gw_node* node, int* column, float x, float z, int* row) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  // The point is held 0.1 inside each edge, because a point exactly on the far edge would give an
  // index one past the last cell. fmax returns its other argument for a NaN, so a NaN coordinate
  // ends up at the lower edge.
  x = std::fmax(x, w->origin[0] + 0.1f);
  x = std::fmin(x, w->far_corner[0] - 0.1f);
  // The far corner has the smaller z, so it is the lower limit here and the origin the upper one.
  z = std::fmax(z, w->far_corner[1] + 0.1f);
  z = std::fmin(z, w->origin[1] - 0.1f);
  *column = qFtoiTrunc((x - w->origin[0]) * w->inv_cell[0]);
  *row = qFtoiTrunc((z - w->origin[1]) * w->inv_cell[1]);
  return 0;
}

// Finds the height range of a transformed box without transforming its eight corners. Starting
// from the translation, each axis adds its smaller product to the minimum and its larger one to
// the maximum.
void gwBoxYRange(const qMat34* m, const qBox* box, float out[2]) {
  const float ys[3] = {m->X.y, m->Y.y, m->Z.y};
  const float lo[3] = {box->min.x, box->min.y, box->min.z};
  const float hi[3] = {box->max.x, box->max.y, box->max.z};
  float minY = m->T.y, maxY = m->T.y;
  for (int i = 0; i < 3; ++i) {
    // A negative factor swaps the ends. For x from -1 to 2 and X.y = -0.5, the minimum gets 2 *
    // -0.5 = -1 and the maximum gets -1 * -0.5 = 0.5.
    if (ys[i] >= 0) {
      minY += lo[i] * ys[i];
      maxY += hi[i] * ys[i];
    } else {
      minY += hi[i] * ys[i];
      maxY += lo[i] * ys[i];
    }
  }
  out[0] = minY;
  out[1] = maxY;
}

// Recomputes only the height of the cell's box, from its nodes and instances; x and z stay as
// gwWorldSetPartition laid them out. If nothing in the cell has valid bounds, the valid flag stays
// off and the old heights and sphere remain, so check the flag before relying on them.
int gwWorldUpdateCellBox(gw_partition_cell* cell) {
  if (!cell) return 5;
  cell->flags &= ~(GW_CELL_BOX_VALID | GW_CELL_BOX_STALE);
  if (cell->node_count <= 0 && cell->instance_count <= 0) return 0;
  float range[2];
  auto take = [&](const float y[2]) {
    // The first range replaces the old heights and later ones only widen them. Without this, a
    // cell could never shrink again after a tall node has left.
    if (!(cell->flags & GW_CELL_BOX_VALID)) {
      cell->box.min.y = y[0];
      cell->box.max.y = y[1];
      cell->flags |= GW_CELL_BOX_VALID;
    } else {
      cell->box.min.y = std::fmin(cell->box.min.y, y[0]);
      cell->box.max.y = std::fmax(cell->box.max.y, y[1]);
    }
  };
  for (int i = 0; i < cell->node_count; ++i) {
    const gw_node* n = cell->nodes[i];
    if (!n || !(n->flags & GW_NODE_BOUNDS_VALID)) continue;
    // A node without a matrix of its own has bounds that can be used directly; otherwise they
    // first go through that matrix.
    if (const qMat34* m = gwNodeOwnMatrix(n)) {
      gwBoxYRange(m, &n->bounds, range);
    } else {
      range[0] = n->bounds.min.y;
      range[1] = n->bounds.max.y;
    }
    take(range);
  }
  for (int i = 0; i < cell->instance_count; ++i) {
    const gw_partition_instance& inst = cell->instances[i];
    if (!inst.node || !(inst.node->flags & GW_NODE_BOUNDS_VALID)) continue;
    gwBoxYRange(&inst.matrix, &inst.node->bounds, range);
    take(range);
  }
  if (cell->flags & GW_CELL_BOX_VALID) gwSphereFromBox(&cell->box, &cell->sphere_centre, &cell->sphere_radius);
  return 0;
}

// The way to read a cell's box, since it brings a stale one up to date first. The cell stays in
// the stale list, where gwWorldSettleCellBoxes later drops it without computing it again.
const qBox* gwWorldCellBox(gw_partition_cell* cell) {
  if (!cell) return nullptr;
  if (cell->flags & GW_CELL_BOX_STALE) gwWorldUpdateCellBox(cell);
  return &cell->box;
}

// Brings every box still marked stale up to date in one pass and empties the list. The list flag
// is cleared for each entry, including those already refreshed by a read, so that markStale can
// list the cell again.
int gwWorldSettleCellBoxes(gw_node* node) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  for (int i = 0; i < w->stale_count; ++i) {
    gw_partition_cell* cell = w->stale[i];
    if (cell->flags & GW_CELL_BOX_STALE) gwWorldUpdateCellBox(cell);
    cell->flags &= ~GW_CELL_ON_STALE_LIST;
  }
  w->stale_count = 0;
  return 0;
}

// ---- cells and children -----------------------------------------------------------------------

gw_partition_cell* gwWorldGetCell(gw_node* node, int column, int row) {
  gw_world* w = world(node, nullptr);
  // Column and row -1 mark a child that is in no cell, and the range test turns them into null.
  // The placing and removing code relies on this to fall back to the general child list.
  if (!w || !w->row_table || column < 0 || row < 0 || column >= w->columns || row >= w->rows) return nullptr;
  return &w->row_table[row][column];
}

// Picks the cell under the centre of the box and accepts it only if the whole box fits in that
// cell widened by the tolerance. When nothing fits, both outputs stay -1 and the return value is
// still 0, so callers must look at the outputs.
int gwWorldCellForBox(gw_node* node, int* column, float minX, float maxX, float minZ, float maxZ, int* row) {
  *column = *row = -1;
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  if (!w->row_table || w->columns <= 0 || w->rows <= 0) return 0;
  const float tx = w->tolerance[0], tz = w->tolerance[1];
  // Written as a negated condition so that a box with NaN coordinates also gets no cell.
  if (!(minX >= w->origin[0] - tx && maxX < w->far_corner[0] + tx && maxZ <= w->origin[1] + tz &&
        minZ > w->far_corner[1] - tz))
    return 0;
  int c = qFtoiTrunc(((minX + maxX) * 0.5f - w->origin[0]) * w->inv_cell[0]);
  int r = qFtoiTrunc(((minZ + maxZ) * 0.5f - w->origin[1]) * w->inv_cell[1]);
  // The tolerance lets in a box whose centre lies slightly outside the grid, so the index is
  // pulled back to the nearest existing cell.
  c = c < 0 ? 0 : (c >= w->columns ? w->columns - 1 : c);
  r = r < 0 ? 0 : (r >= w->rows ? w->rows - 1 : r);
  const gw_partition_cell& cell = w->row_table[r][c];
  // With cells 100 wide, an origin of 0 and a tolerance of 12.5, a box from x 90 to 205 is centred
  // in column 1 and fits its range of 87.5 to 212.5. One from 80 to 205 has the same column but
  // starts too early and gets none.
  if (minX >= cell.corner_x - tx && maxX <= cell.corner_x + w->cell_size[0] + tx &&
      minZ >= cell.corner_z + w->cell_size[1] - tz && maxZ <= cell.corner_z + tz) {
    *column = c;
    *row = r;
  }
  return 0;
}

// Chooses the cell from the child's bounds at this moment and leaves the linking to
// gwWorldPlaceChild. Landmarks skip the search and go to the general child list.
int gwWorldAddChild(gw_node* node, gw_node* child) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  if (!child) return 5;
  int column = -1, row = -1;
  if (!(child->flags & GW_NODE_LANDMARK)) {
    qBox box;
    if (child->flags & GW_NODE_BOUNDS_VALID) {
      box = child->bounds;
      if (const qMat34* m = gwNodeOwnMatrix(child)) qMatBounds(m, &child->bounds, &box);
    } else {
      // Without valid bounds the child is treated as being as large as the world, so a cell
      // accepts it only if its size plus tolerance spans the full extents.
      box.min = {w->origin[0], 0, w->far_corner[1]};
      box.max = {w->far_corner[0], 0, w->origin[1]};
    }
    gwWorldCellForBox(node, &column, box.min.x, box.max.x, box.min.z, box.max.z, &row);
  }
  return gwWorldPlaceChild(node, child, column, row);
}

// Links a child into the given cell, or into the general child list when the cell does not exist
// or is full. The child's cell_column and cell_row record which it was, and gwWorldRemoveChild
// depends on them.
int gwWorldPlaceChild(gw_node* node, gw_node* child, int column, int row) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  if (!child) return 5;
  // Checked before anything is changed, so a refused link leaves both nodes as they were.
  if (gwNodeWouldCycle(node, child)) {
    Q_REPORT(QERR_FAILURE, "ERROR linking node %s under node %s: the link would make a cycle", describe(child).c_str(),
             describe(node).c_str());
    return 1;
  }
  gw_partition_cell* cell = gwWorldGetCell(node, column, row);
  // node_count is a 16-bit signed value, so a cell already holding 32767 nodes cannot count
  // another one.
  if (cell && cell->node_count > 32766) cell = nullptr;
  if (!cell) {
    if (gwArrayAppend(&node->children, &node->child_count, child)) return 1;
    child->cell_column = child->cell_row = -1;
    w->children_current = 0;
  } else {
    // The array helper works on a 32-bit count, so the cell's 16-bit one goes through a local and
    // is written back only on success.
    int32_t count = cell->node_count;
    if (gwArrayAppend(&cell->nodes, &count, child)) return 1;
    cell->node_count = static_cast<int16_t>(count);
    child->cell_column = column;
    child->cell_row = row;
    if (!(cell->flags & GW_CELL_ON_CHANGED_LIST)) gwWorldMarkCell(node, w, cell);
    gwReachPlace(w, column, row, child, nullptr);
  }
  if (gwArrayAppend(&child->parents, &child->parent_count, node)) return 1;
  if (child->parent_count > 1) gwNodeSetSingleParent(child, 0);
  return 0;
}

int gwWorldRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  if (!child) return 5;
  gw_partition_cell* cell = gwWorldGetCell(node, child->cell_column, child->cell_row);
  // The child is in no cell, so it is looked for among the ordinary children instead.
  if (!cell) return gwNodeUnlinkChild(node, child);
  int32_t count = cell->node_count;
  if (gwArrayRemove(cell->nodes, &count, child)) {
    Q_REPORT(QERR_FAILURE, "ERROR deleting child node %s from parent node %s", describe(child).c_str(),
             describe(node).c_str());
    return 1;
  }
  cell->node_count = static_cast<int16_t>(count);
  // Needs the child's old cell indices, so it must come before they are reset to -1.
  gwReachRemove(w, child->cell_column, child->cell_row, child);
  child->cell_column = child->cell_row = -1;
  gwArrayRemove(child->parents, &child->parent_count, node);
  // The cell may have lost its tallest or lowest node, so its height box has to be worked out
  // again.
  if (!(cell->flags & GW_CELL_ON_CHANGED_LIST)) gwWorldMarkCell(node, w, cell);
  return 0;
}

// Queues a cell for the next gwWorldUpdate. Callers test GW_CELL_ON_CHANGED_LIST first, which
// keeps a cell from being queued twice; this function does not check it. The flag is set only once
// the cell is really in the list.
void gwWorldMarkCell(gw_node* node, gw_world* w, gw_partition_cell* cell) {
  if (w->changed_count == w->changed_capacity) {
    auto* grown = static_cast<gw_partition_cell**>(
        std::realloc(w->changed, sizeof(gw_partition_cell*) * (w->changed_capacity + 1)));
    if (!grown) return;
    w->changed = grown;
    ++w->changed_capacity;
  }
  w->changed[w->changed_count++] = cell;
  cell->flags |= GW_CELL_ON_CHANGED_LIST;
  gwNodeRequestUpdateAppend(node);
  // Without this bit gwWorldUpdate would return early when no fog value had changed, and the
  // queued cells would wait.
  w->changes |= GW_WORLD_CELLS;
}

// Marks a cell as changed when nothing was added or removed, so that its height box is recomputed.
// Returns 1 if the cell does not exist.
int gwWorldTouchCell(gw_node* node, int column, int row) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  gw_partition_cell* cell = gwWorldGetCell(node, column, row);
  if (!cell) return 1;
  if (!(cell->flags & GW_CELL_ON_CHANGED_LIST)) gwWorldMarkCell(node, w, cell);
  return 0;
}

// ---- lights and sounds ------------------------------------------------------------------------

int gwWorldAddLight(gw_node* node, gw_node* lightNode) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  gw_light* l = gwData<gw_light>(lightNode, GW_CLASS_LIGHT, &rc);
  if (!l) return rc;
  // lights and light_data are parallel arrays, so slot i of both belongs to the same light. The
  // count rises only after all three appends succeed; a slot filled before a failure lies beyond
  // the count and is overwritten by the next add.
  if (append(&w->lights, w->light_count, lightNode) || append(&w->light_data, w->light_count, l) ||
      gwArrayAppend(&l->worlds, &l->world_count, node))
    return 1;
  ++w->light_count;
  return 0;
}

// Undoes both directions of the link: the world's two parallel arrays and the light's own list of
// worlds. The same index is removed from both arrays so that they stay in step.
int gwWorldRemoveLight(gw_node* node, gw_node* lightNode) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  gw_light* l = gwData<gw_light>(lightNode, GW_CLASS_LIGHT, &rc);
  if (!l) return rc;
  int i = 0;
  while (i < w->light_count && w->lights[i] != lightNode) ++i;
  if (i == w->light_count) {
    gwReportOld("qClass\\cls_world", __LINE__,
                "ERROR deleting light; not found in world list.\n        world_ptr = %x; light_ptr = %x\n", addr(node),
                addr(lightNode));
    return 5;
  }
  removeAt(w->lights, w->light_count, i);
  removeAt(w->light_data, w->light_count, i);
  // Lowered before the light's own list is handled, so gwWorldFree's loop still moves on when that
  // second step reports an error.
  --w->light_count;
  if (gwArrayRemove(l->worlds, &l->world_count, node)) {
    gwReportOld(
        "qClass\\cls_world", __LINE__,
        "ERROR deleting light; world not found in light's world list.\n        world_ptr = %x; light_ptr = %x\n",
        addr(node), addr(lightNode));
    return 5;
  }
  return 0;
}

int gwWorldAddSound(gw_node* node, gw_node* soundNode) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  gw_sound* s = gwData<gw_sound>(soundNode, GW_CLASS_SOUND, &rc);
  if (!s) return rc;
  // Same scheme as for lights: the node and data arrays share an index, and the count is raised
  // last.
  if (append(&w->sounds, w->sound_count, soundNode) || append(&w->sound_data, w->sound_count, s) ||
      gwArrayAppend(&s->worlds, &s->world_count, node))
    return 1;
  ++w->sound_count;
  return 0;
}

int gwWorldRemoveSound(gw_node* node, gw_node* soundNode) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  gw_sound* s = gwData<gw_sound>(soundNode, GW_CLASS_SOUND, &rc);
  if (!s) return rc;
  int i = 0;
  while (i < w->sound_count && w->sounds[i] != soundNode) ++i;
  if (i == w->sound_count) {
    gwReportOld("qClass\\cls_world", __LINE__,
                "ERROR deleting sound; not found in world list.\n        world_ptr = %x; sound_ptr = %x\n", addr(node),
                addr(soundNode));
    return 5;
  }
  removeAt(w->sounds, w->sound_count, i);
  removeAt(w->sound_data, w->sound_count, i);
  --w->sound_count;
  if (gwArrayRemove(s->worlds, &s->world_count, node)) {
    gwReportOld(
        "qClass\\cls_world", __LINE__,
        "ERROR deleting sound; world not found in sound's world list.\n        world_ptr = %x; sound_ptr = %x\n",
        addr(node), addr(soundNode));
    return 5;
  }
  return 0;
}

int gwWorldApplyLights(gw_node* node, int unlit) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  // An unlit pass hands over a count of 0 instead of skipping the call, so the collector is still
  // told that there are no lights.
  gwModelLightsCollect(w->lights, w->light_data, unlit ? 0 : w->light_count);
  return 0;
}

int gwWorldUpdateLights(gw_node* node) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  for (int i = 0; i < w->light_count; ++i) gwLightUpdate(w->lights[i]);
  return 0;
}

int gwWorldUpdateSounds(gw_node* node) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  for (int i = 0; i < w->sound_count; ++i) gwSoundUpdate(w->sounds[i]);
  return 0;
}

// ---- fog values and the save client ----------------------------------------------------------

int gwWorldSetFogState(gw_node* node, uint32_t state) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  w->fog_state = state;
  w->changes |= GW_WORLD_FOG_STATE;
  return 0;
}

int gwWorldSetFogColor(gw_node* node, float r, float g, float b) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  w->fog_color = {r, g, b};
  w->changes |= GW_WORLD_FOG_COLOR;
  return 0;
}

int gwWorldSetFogRange(gw_node* node, float nearFog, float farFog) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  w->fog_near = nearFog;
  w->fog_far = farFog;
  w->changes |= GW_WORLD_FOG_RANGE;
  return 0;
}

int gwWorldSetFogAltitude(gw_node* node, float low, float high) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  w->fog_altitude_low = low;
  w->fog_altitude_high = high;
  w->changes |= GW_WORLD_FOG_ALTITUDE;
  return 0;
}

int gwWorldSetFogDensity(gw_node* node, float density) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  w->fog_density = density;
  w->changes |= GW_WORLD_FOG_DENSITY;
  return 0;
}

int gwWorldGetFogState(gw_node* node, uint32_t* state) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  *state = w->fog_state;
  return 0;
}

int gwWorldGetFogColor(gw_node* node, float rgb[3]) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  rgb[0] = w->fog_color.x;
  rgb[1] = w->fog_color.y;
  rgb[2] = w->fog_color.z;
  return 0;
}

int gwWorldGetFogRange(gw_node* node, float* nearFog, float* farFog) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  *nearFog = w->fog_near;
  *farFog = w->fog_far;
  return 0;
}

int gwWorldGetFogAltitude(gw_node* node, float* low, float* high) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  *low = w->fog_altitude_low;
  *high = w->fog_altitude_high;
  return 0;
}

int gwWorldGetFogDensity(gw_node* node, float* density) {
  int rc;
  gw_world* w = world(node, &rc);
  if (!w) return rc;
  *density = w->fog_density;
  return 0;
}

// Writes one record per live world under the node's description, which is the name gwWorldRestore
// looks it up by. Entries flagged as removed are skipped.
void gwWorldSaveAll(qSaveContext* context, void*) {
  for (gw_list_entry* e = gwListHead(GW_LIST_WORLDS); e; e = e->next) {
    if (!e->node || e->removed) continue;
    auto* w = static_cast<gw_world*>(e->node->class_data);
    if (!w) continue;
    uint8_t rec[kSaveRecordSize];
    putU32(rec, w->fog_state);
    // This order is the record's layout: the state at byte 0, colour at 4, 8 and 12, near and far
    // at 16 and 20, high altitude at 24, low altitude at 28 and density at 32. gwWorldRestore
    // reads the same offsets, so the two must change together.
    const float values[8] = {w->fog_color.x, w->fog_color.y,       w->fog_color.z,      w->fog_near,
                             w->fog_far,     w->fog_altitude_high, w->fog_altitude_low, w->fog_density};
    for (int i = 0; i < 8; ++i) putF32(rec + 4 + 4 * i, values[i]);
    qSaveWriteItem(context, describe(e->node).c_str(), rec, kSaveRecordSize);
  }
}

void gwWorldRestore(qSaveContext*, const char* item, void* data, uint32_t size, void*) {
  gw_node* node = gwListFindNode(GW_LIST_WORLDS, item);
  if (!node || !data) return;
  // Only a whole record is applied: a save item of another size is damaged or not ours.
  if (size != kSaveRecordSize) {
    Q_REPORT(QERR_FAILURE, "World %s: saved fog record of %u bytes refused (a record is %u bytes)", item,
             static_cast<unsigned>(size), static_cast<unsigned>(kSaveRecordSize));
    return;
  }
  const auto* rec = static_cast<const uint8_t*>(data);
  // Restoring goes through the setters so that the change bits are raised and the next
  // gwWorldUpdate sends the loaded fog.
  gwWorldSetFogDensity(node, getF32(rec + 32));
  gwWorldSetFogState(node, getU32(rec));
  gwWorldSetFogColor(node, getF32(rec + 4), getF32(rec + 8), getF32(rec + 12));
  gwWorldSetFogRange(node, getF32(rec + 16), getF32(rec + 20));
  // The record keeps the high altitude first while the setter takes the low one first, hence 28
  // before 24.
  gwWorldSetFogAltitude(node, getF32(rec + 28), getF32(rec + 24));
}
