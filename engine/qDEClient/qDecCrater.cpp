// Building craters and quicksand: the working record and its place in a cell, the cut of the
// ground under its rim, the bowl (and the quicksand's surface) that fills the hole, and the
// removal of every feature.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qClass.h"
#include "qDecLocal.h"
#include "qEffect.h"
#include "qError.h"
#include "qGeometry.h"
#include "qModel.h"

namespace {

constexpr const char* kCraterSource = "qDEClient\\qdec_crater";
constexpr const char* kSandSource = "qDEClient\\qdec_qsand";
constexpr const char* kFeatureName = "QDEC_FEATURE";
constexpr float kSpacing = 5.0f;  // features of a cell keep their boxes this far apart

// The model layer welds more loosely while a feature is built; every exit restores it.
struct WeldTolerance {
  float old = gModGetVertexWeldTolerance();
  WeldTolerance() { gModSetVertexWeldTolerance(0.005f); }
  ~WeldTolerance() { gModSetVertexWeldTolerance(old); }
  WeldTolerance(const WeldTolerance&) = delete;
  WeldTolerance& operator=(const WeldTolerance&) = delete;
};

gw_world* worldData(gw_node* world) {
  return world && world->class_type == GW_CLASS_WORLD ? static_cast<gw_world*>(world->class_data) : nullptr;
}

// The working record of a feature centred at position: its cell, moved inside the cell with 1
// to spare, its rim and box; null when there is no cell, the cell is full or the rim comes too
// near a feature already in the cell.
QDecWork* build(int kind, const float* position, float radius, int points) {
  QDecState& s = qDecState();
  gw_world* w = worldData(s.world);
  if (!w) return nullptr;
  int column = 0, row = 0, wrappedColumn = -1, wrappedRow = -1, inside = 0;
  if (gwWorldCellAt(s.world, &column, position[0], position[2], &row, &wrappedColumn, &wrappedRow, &inside) != 0)
    return nullptr;
  gw_partition_cell* cell = gwWorldGetCell(s.world, wrappedColumn, wrappedRow);
  if (!cell || cell->features >= w->max_features) return nullptr;

  float x = position[0], z = position[2];
  const float x0 = cell->corner_x, x1 = cell->corner_x + w->cell_size[0];
  if (x + radius > x1)
    x -= x + radius - x1 + 1.0f;
  else if (x - radius < x0)
    x += x0 - (x - radius) + 1.0f;
  const float zTop = cell->corner_z, zBottom = cell->corner_z + w->cell_size[1];
  if (z - radius < zBottom)
    z += zBottom - (z - radius) + 1.0f;
  else if (z + radius > zTop)
    z -= z + radius - zTop + 1.0f;

  auto* work = new QDecWork;
  work->kind = kind;
  work->centre = qVec3{x, position[1], z};
  work->column = wrappedColumn;
  work->row = wrappedRow;
  work->rim.resize(static_cast<size_t>(points));
  for (int k = 0; k < points; ++k) {
    const float a = static_cast<float>(k) * 6.2831853f / static_cast<float>(points);
    work->rim[k] = qVec3{x + radius * std::sin(a), position[1], z + radius * std::cos(a)};
  }
  float* b = work->box;
  b[0] = b[2] = work->rim[0].x;
  b[1] = b[3] = work->rim[0].z;
  for (const qVec3& p : work->rim) {
    b[0] = std::fmin(b[0], p.x), b[1] = std::fmin(b[1], p.z);
    b[2] = std::fmax(b[2], p.x), b[3] = std::fmax(b[3], p.z);
  }
  if (cell->features > 0)
    for (int i = 0; i < cell->node_count && cell->nodes; ++i) {
      gw_node* n = cell->nodes[i];
      if (!n || std::strcmp(n->description, kFeatureName) != 0 || !qDecIsWork(n->owner)) continue;
      const float* o = static_cast<const QDecWork*>(n->owner)->box;
      if (b[0] - kSpacing < o[2] && b[2] + kSpacing > o[0] && b[1] - kSpacing < o[3] && b[3] + kSpacing > o[1]) {
        delete work;
        return nullptr;
      }
    }
  return work;
}

// Cuts the rim out of the ground under it, whichever cell holds that ground; the patch (the rim replaced by the
// adjusted outline, counter-clockwise in x and -z as the ground is), or null when nothing could be cut.
qgeo_patch* clip(QDecWork* work) {
  gw_partition_cell* cell = gwWorldGetCell(qDecState().world, work->column, work->row);
  qgeo_patch* patch = qgeo_patch_new();
  if (!cell || !patch || ClipPatch(static_cast<int>(work->rim.size()), work->rim.data(), cell, patch) <= 0 ||
      patch->entryCount < 1) {
    if (patch) std::free(patch->points);
    qgeo_patch_free(patch);
    return nullptr;
  }
  if (patch->points && patch->pointCount >= 3) work->rim.assign(patch->points, patch->points + patch->pointCount);
  double turn = 0;
  const size_t n = work->rim.size();
  for (size_t i = 0; i < n; ++i) {
    const qVec3& a = work->rim[i];
    const qVec3& b = work->rim[(i + 1) % n];
    turn += static_cast<double>(a.x) * -b.z - static_cast<double>(b.x) * -a.z;
  }
  if (turn < 0) std::reverse(work->rim.begin(), work->rim.end());
  return patch;
}

// Gives back a patch that is not applied: its new models, pair tables and outline.
void dropPatch(qgeo_patch* patch) {
  if (!patch) return;
  for (int e = 0; e < patch->entryCount; ++e) {
    for (int i = 0; i < patch->entries[e].pairCount; ++i) gModModelFree(patch->entries[e].pairs[i].model);
    std::free(patch->entries[e].pairs);
  }
  std::free(patch->points);
  qgeo_patch_free(patch);
}

void detach(gw_node* node) {
  for (int guard = 0; node->parent_count > 0 && guard < 64; ++guard) {
    gw_node* parent = node->parents[0];
    if (!parent) break;
    if (parent->class_type == GW_CLASS_WORLD)
      gwWorldRemoveChild(parent, node);
    else
      gwNodeRemoveChild(parent, node);
  }
}

// Frees a feature node with its model (and its working record).
void freeFeatureNode(gw_node* node) {
  if (!node) return;
  gwNodeSetDescription(node, "");
  detach(node);
  Model3D* model = node->graphics_data;
  gwNodeSetModel(node, nullptr);
  if (model) gModModelFree(model);
  if (qDecIsWork(node->owner)) qDecFreeWork(static_cast<QDecWork*>(node->owner));
  node->owner = nullptr;
  gwNodeFree(node);
}

// A new feature node made from the patch's first entry that cut ground (the zone of the
// centre's cell, or of a neighbour's ground when only that lay under the rim), with its empty
// model.
gw_node* newFeatureNode(qgeo_patch* patch, Model3D** model) {
  gw_node* node = nullptr;
  int first = 0;
  while (first + 1 < patch->entryCount && patch->entries[first].pairCount == 0) ++first;
  *model = qgeo_patch_make_node(&patch->entries[first], nullptr, &node);
  if (!*model || !node) {
    if (node) freeFeatureNode(node);
    if (*model) gModModelFree(*model);
    *model = nullptr;
    return nullptr;
  }
  gwNodeSetDescription(node, kFeatureName);
  return node;
}

qVec2 texCoord(const qVec3& p, const qVec3& centre, float radius, float scale) {
  return qVec2{(p.x - centre.x + radius) * scale, (p.z - centre.z + radius) * scale};
}

// The bowl: a ring of quads from the rim to the middle points and a fan from the middle points
// to the centre. Colours from the clip window when asked. Whether any polygon was added.
bool bowl(Model3D* model, const QDecWork* w, float depth, float radius, Material* material, float texScale,
          bool colours, Material* plain) {
  const float y = w->centre.y;
  const size_t n = w->rim.size();
  std::vector<qVec3> middle(n);
  for (size_t k = 0; k < n; ++k)
    middle[k] =
        qVec3{(w->rim[k].x + w->centre.x) / 2, (w->rim[k].y + y) / 2 - 1.5f * depth, (w->rim[k].z + w->centre.z) / 2};
  const qVec3 centre{w->centre.x, y - 2 * depth, w->centre.z};
  const bool textured = texScale > 0 && material;
  if (!textured) material = plain;
  auto colourOf = [](const qVec3& p) {
    qVec3 c{204, 204, 204};
    qgeo_find_window_point(&p, &c);
    return c;
  };
  int added = 0;
  for (size_t k = 1; k <= n; ++k) {
    const size_t a = k - 1, b = k % n;
    qVec3 quad[4] = {w->rim[a], w->rim[b], middle[b], middle[a]};
    qVec3 tri[3] = {centre, middle[a], middle[b]};
    qVec2 quadUv[4], triUv[3];
    qVec3 quadCol[4], triCol[3];
    for (int i = 0; i < 4; ++i) {
      quadUv[i] = texCoord(quad[i], w->centre, radius, texScale);
      quadCol[i] = colourOf(quad[i]);
    }
    for (int i = 0; i < 3; ++i) {
      triUv[i] = texCoord(tri[i], w->centre, radius, texScale);
      triCol[i] = colourOf(tri[i]);
    }
    const int r1 = qgeo_generate_polygon(model, 4, quad, material, textured ? quadUv : nullptr, nullptr,
                                         colours ? quadCol : nullptr);
    const int r2 =
        qgeo_generate_polygon(model, 3, tri, material, textured ? triUv : nullptr, nullptr, colours ? triCol : nullptr);
    added += (r1 == 0 || r1 == 2) + (r2 == 0 || r2 == 2);
  }
  return added > 0;
}

// Makes the feature lasting: its record, the cut nodes, the cut models in place, the nodes in
// their cell.
void commit(QDecWork* work, qgeo_patch* patch, gw_node* const* nodes, int count) {
  QDecState& s = qDecState();
  QDecFeature f{};
  f.kind = static_cast<uint32_t>(work->kind);
  f.request = work->request;
  s.features.push_back(f);
  for (int e = 0; e < patch->entryCount; ++e)
    for (int i = 0; i < patch->entries[e].pairCount; ++i) {
      gw_node* g = patch->entries[e].pairs[i].node;
      if (std::find(s.modified.begin(), s.modified.end(), g) == s.modified.end()) s.modified.push_back(g);
    }
  qgeo_patch_apply(patch);
  std::free(patch->points);
  qgeo_patch_free(patch);
  s.works.push_back(work);
  for (int i = 0; i < count; ++i) {
    gwNodeSetModel(nodes[i], nodes[i]->graphics_data);  // bounds of the filled model
    gwWorldPlaceChild(s.world, nodes[i], work->column, work->row);
  }
}

}  // namespace

int qDecCraterFits(const QDecCraterRequest* request) {
  if (!request || qDecCheckCrater(request) != 0) return 0;
  QDecWork* work = build(QDEC_KIND_CRATER, request->position, request->radius, request->points);
  const bool fits = work != nullptr;
  delete work;
  return fits ? 1 : 0;
}

int qDecQuicksandFits(const QDecQuicksandRequest* request) {
  if (!request || qDecCheckQuicksand(request) != 0) return 0;
  QDecWork* work = build(QDEC_KIND_QUICKSAND, request->position, request->radius, request->points);
  const bool fits = work != nullptr;
  delete work;
  return fits ? 1 : 0;
}

int qDecMakeCrater(const QDecCraterRequest* request, int startAnimation) {
  if (!request || qDecCheckCrater(request) != 0) return -1;
  const WeldTolerance weld;
  QDecState& s = qDecState();
  QDecWork* work = build(QDEC_KIND_CRATER, request->position, request->radius, request->points);
  qgeo_set_point_window(request->position[0], request->position[1], request->position[2], request->radius);
  if (!work) {
    qErrReport(0x100, kCraterSource, __LINE__, "Failed to instance crater: Build Failed");
    return -1;
  }
  work->request.crater = *request;
  work->texture = s.textures.empty() ? QDecTextureAnim{} : s.textures[0];
  for (size_t i = 1; i < s.textures.size(); ++i)
    if (request->groundKey != 0 && s.textures[i].key == request->groundKey) {
      work->texture = s.textures[i];
      break;
    }
  qgeo_patch* patch = clip(work);
  if (!patch) {
    delete work;
    qErrReport(0x100, kCraterSource, __LINE__, "Failed to instance crater: Clip Failed");
    return -1;
  }
  Model3D* model = nullptr;
  gw_node* node = newFeatureNode(patch, &model);
  const bool textured = (request->flags & (0x8u | 0x1000u)) != 0 && work->texture.material;
  const float radius = request->radius;
  if (!node || !bowl(model, work, request->depth, radius, textured ? work->texture.material : nullptr,
                     textured ? 1.0f / (2 * radius) : 0.0f, true, qgeo_rgb_material(204, 204, 204))) {
    freeFeatureNode(node);
    dropPatch(patch);
    delete work;
    qErrReport(0x100, kCraterSource, __LINE__, "Failed to instance crater: Tesselation Failed");
    return -1;
  }
  node->owner = work;
  commit(work, patch, &node, 1);
  if (startAnimation && work->texture.animation)
    qEffAnimStart(work->texture.animation, nullptr, work->centre.x, work->centre.y - request->depth, work->centre.z, 0,
                  0, 0, 0, 0, 0);
  return 0;
}

int qDecMakeQuicksand(const QDecQuicksandRequest* request) {
  QDecState& s = qDecState();
  if (!request) return -1;
  if (!s.quicksandConfigured) {
    qErrReport(0x100, kSandSource, __LINE__, "Failed to instance quick sand: quick sand is not configured");
    return -1;
  }
  if (qDecCheckQuicksand(request) != 0) return -1;
  const WeldTolerance weld;
  QDecWork* work = build(QDEC_KIND_QUICKSAND, request->position, request->radius, request->points);
  if (!work) {
    qErrReport(0x100, kSandSource, __LINE__, "Failed to instance quick sand: Build Failed");
    return -1;
  }
  work->request.quicksand = *request;
  work->surface = request->surface ? request->surface : s.quicksandSurface;
  work->bank = request->surface ? request->bank : s.quicksandBank;
  qgeo_patch* patch = clip(work);
  if (!patch) {
    delete work;
    qErrReport(0x100, kSandSource, __LINE__, "Failed to instance quick sand: Clip Failed");
    return -1;
  }
  const bool textured = (request->flags & (0x8u | 0x1000u)) != 0;
  const float radius = request->radius, scale = 4.5f / (2 * radius);
  Model3D* bankModel = nullptr;
  gw_node* bankNode = newFeatureNode(patch, &bankModel);
  if (!bankNode || !bowl(bankModel, work, request->depth, radius, work->bank, textured ? scale : 0.0f, false,
                         qgeo_rgb_material(150, 120, 80))) {
    freeFeatureNode(bankNode);
    dropPatch(patch);
    delete work;
    qErrReport(0x100, kSandSource, __LINE__, "Failed to instance quick sand: Tesselation Failed");
    return -1;
  }
  Model3D* surfaceModel = nullptr;
  gw_node* surfaceNode = newFeatureNode(patch, &surfaceModel);
  bool ok = surfaceNode != nullptr;
  if (ok) {
    const bool surfaceTextured = textured && work->surface;
    Material* surface = surfaceTextured ? work->surface : qgeo_rgb_material(120, 100, 60);
    const size_t n = work->rim.size();
    int added = 0;
    for (size_t k = 1; k <= n; ++k) {
      qVec3 tri[3] = {work->centre, work->rim[k - 1], work->rim[k % n]};
      qVec2 uv[3];
      for (int i = 0; i < 3; ++i) uv[i] = texCoord(tri[i], work->centre, radius, scale);
      const int r =
          qgeo_generate_polygon(surfaceModel, 3, tri, surface, surfaceTextured ? uv : nullptr, nullptr, nullptr);
      added += r == 0 || r == 2;
    }
    ok = added > 0;
  }
  if (!ok) {
    freeFeatureNode(surfaceNode);
    freeFeatureNode(bankNode);
    dropPatch(patch);
    delete work;
    qErrReport(0x100, kSandSource, __LINE__, "Failed to instance quick sand: Tesselation Failed");
    return -1;
  }
  bankNode->owner = work;
  gw_node* nodes[2] = {bankNode, surfaceNode};
  commit(work, patch, nodes, 2);
  return 0;
}

int qDecRemoveAllFeatures() {
  QDecState& s = qDecState();
  for (gw_node* node : s.modified)
    if (gClsReloadModels(node, 1) != 0)
      qErrReport(0x100, kCraterSource, __LINE__, "Could not reload the models of %s", node->description);
  // A feature counts in its own cell and in every cell whose ground it cut (ground nested
  // under another node is in no cell itself): with every feature gone, every count is 0.
  if (gw_world* w = worldData(s.world); w && w->row_table)
    for (int row = 0; row < w->rows; ++row)
      for (int column = 0; column < w->columns; ++column) w->row_table[row][column].features = 0;
  s.modified.clear();
  for (int guard = 0; guard < 1 << 20; ++guard) {
    gw_node* node = gwListFindNode(GW_LIST_ALL, kFeatureName);
    if (!node) break;
    freeFeatureNode(node);
  }
  return 0;
}
