// Model records: the array's free chain, freeing, copies, per-model settings, the cycled
// texture of a model, morph vectors and bounds.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/plCore.h"
#include "qError.h"
#include "qGame.h"
#include "qModLocal.h"
#include "qPool.h"
#include "qVideo.h"

namespace {

// Keeps models as records of one array, gMod.models. Free records form a chain of indices through
// their link fields, starting at gMod.freeHead, and a negative head means that none is left.
// gModModelNew takes the head and gModModelFree puts a record back there, but only when its
// reference count is zero; counting references never frees by itself. A record owns its vertex,
// normal, morph, light and polygon arrays, while its polygons only point at materials, which
// several models may share. The cycled-texture calls all work through the first polygon's
// material, and the bounds are worked out from the geometry at the time of the call.
const char kResourceText[] = "Brelk model resource failure: restarting your game usually solves this.";

// No record left: the game cannot go on. A message box (not in the hardware mode that forbids
// them), the text in both logs, the display closed, and a nonzero exit.
[[noreturn]] void modelResourceFailure() {
  if (qVidHardwareMode != 2) {
    qVidHoldOutput(0);
    qVidFlipToGDI();
    plCursorShow(true);
    plMessageBox(qUtlMainWnd, kResourceText, "This program must Abort.", PL_MB_ICONHAND);
    plCursorShow(false);
    qVidHoldOutput(1);
  }
  std::fprintf(stdout, "%sABORT.  Shutting down...\n", kResourceText);
  std::fprintf(stderr, "%sABORT.  Shutting down...\n", kResourceText);
  std::fflush(stdout);
  std::fflush(stderr);
  qVidClose();
  qUtlFatalExit();
}

// A malloc'd copy that the caller owns, or null for a null source or a count of zero or less. The
// copy is bytewise, so a pointer inside T still leads to the source's data until the caller
// replaces it.
template <typename T>
T* duplicate(const T* source, int count) {
  if (!source || count <= 0) return nullptr;
  auto* copy = static_cast<T*>(std::malloc(sizeof(T) * count));
  std::memcpy(copy, source, sizeof(T) * count);
  return copy;
}

// Polygon 0 stands for the whole model here: a cycle set through it shows on other polygons only
// where they use the same material.
Material* firstMaterial(const Model3D* model) {
  return (model && model->polygonCount > 0 && model->polygons) ? model->polygons[0].material : nullptr;
}

// Only the lowest bit of on counts: 1 sets the flag, 0 and 2 clear it. The result is the whole
// flag word from before the change, not just the one bit.
uint32_t setFlag(Model3D* model, uint32_t bit, int on) {
  if (!model) return 0;
  uint32_t old = model->flags;
  model->flags = (on & 1) ? (old | bit) : (old & ~bit);
  return old;
}

// The box of vertices, point-light positions and morph targets; false when there is nothing.
bool plainBox(const Model3D* model, qBox* box) {
  // The box has to start from a real point. Starting from zero would pull the origin into the box
  // of a model that lies away from it. Light positions are searched for a start only when there
  // are no vertices.
  const qVec3* first = nullptr;
  if (model->vertexCount > 0 && model->vertices) {
    first = &model->vertices[0];
  } else {
    for (int l = 0; model->lights && l < model->lightCount && !first; ++l)
      if (model->lights[l].positionCount > 0 && model->lights[l].positions) first = &model->lights[l].positions[0];
  }
  if (!first) return false;
  qBox b = {*first, *first};
  auto extend = [&b](const qVec3& p) {
    b.min.x = std::fmin(b.min.x, p.x), b.min.y = std::fmin(b.min.y, p.y), b.min.z = std::fmin(b.min.z, p.z);
    b.max.x = std::fmax(b.max.x, p.x), b.max.y = std::fmax(b.max.y, p.y), b.max.z = std::fmax(b.max.z, p.z);
  };
  for (int l = 0; model->lights && l < model->lightCount; ++l)
    if (model->lights[l].positions)
      for (int i = 0; i < model->lights[l].positionCount; ++i) extend(model->lights[l].positions[i]);
  for (int i = 0; model->vertices && i < model->vertexCount; ++i) extend(model->vertices[i]);
  if (model->morph && model->vertices) {
    // The smaller count keeps the sum inside both arrays, should the morph vectors be fewer than
    // the vertices.
    int n = model->morphCount < model->vertexCount ? model->morphCount : model->vertexCount;
    std::vector<qVec3> targets(n);
    // The scale is a fixed 1.0, not the model's morphWeight, so the box does not depend on the
    // current weight.
    qVecArrayAddScaled(targets.data(), model->vertices, model->morph, n, 1.0f);
    for (const qVec3& t : targets) extend(t);
  }
  *box = b;
  return true;
}

// The square of half the box's diagonal: a box of 2 by 4 by 4 gives 1 + 4 + 4 = 9, a radius of 3.
float squaredRadius(const qBox& box) {
  float hx = (box.max.x - box.min.x) * 0.5f, hy = (box.max.y - box.min.y) * 0.5f, hz = (box.max.z - box.min.z) * 0.5f;
  return hx * hx + hy * hy + hz * hz;
}

}  // namespace

// ---- the array -------------------------------------------------------------------------------------

void modModelClear(Model3D* model) {
  for (int p = 0; p < model->polygonCount; ++p) {
    ModelPolygon& poly = model->polygons[p];
    std::free(poly.vertices);
    std::free(poly.normals);
    std::free(poly.texCoords);
    std::free(poly.colors);
    std::free(poly.lightCache);
  }
  std::free(model->polygons);
  std::free(model->vertices);
  std::free(model->normals);
  std::free(model->morph);
  for (int l = 0; model->lights && l < model->lightCount; ++l) std::free(model->lights[l].positions);
  std::free(model->lights);
  // The link and the in-use mark outlive the reset, because this routine does not decide whether
  // the record is free. gModModelFree changes both afterwards, together with the head of the
  // chain.
  int32_t link = model->link;
  uint8_t inUse = model->inUse;
  *model = Model3D{};
  model->link = link;
  model->inUse = inUse;
  modShapeChanged(model);
}

// Built on the first call, so it exists whoever asks for it first.
QKeptBlock& modKeptModelArray() {
  static QKeptBlock kept;
  return kept;
}

Q_POOL_LOOP void modFreeModelArray() {
  if (gMod.models) {
    // The arrays hang off the records, so they must be freed before the block of records is handed
    // over; afterwards nothing here could reach them.
    for (int i = 0; i < gMod.arraySize; ++i)
      if (gMod.models[i].inUse) modModelClear(&gMod.models[i]);
    modKeptModelArray().Give(gMod.models, static_cast<size_t>(gMod.arraySize), sizeof(Model3D));
  }
  gMod.models = nullptr;
  gMod.arraySize = 0;
  gMod.usedCount = 0;
  // With no array and a head of -1, gModModelNew stops the game until an array has been set up
  // again.
  gMod.freeHead = -1;
}

// Never returns null: an empty chain ends the program, so callers need no check.
Model3D* gModModelNew() {
  if (!gMod.models || gMod.freeHead < 0 || gMod.freeHead >= gMod.arraySize) modelResourceFailure();
  Model3D* model = &gMod.models[gMod.freeHead];
  // The link is read before the reset wipes it, as it becomes the new head of the chain.
  int32_t next = model->link;
  *model = Model3D{};
  model->link = next;
  model->flags = QMODEL_LIT | QMODEL_FOGGED;
  model->inUse = 1;
  modShapeChanged(model);
  gMod.freeHead = next;
  ++gMod.usedCount;
  return model;
}

int gModModelToIndex(const Model3D* model) {
  if (!model || !gMod.models || model < gMod.models || model >= gMod.models + gMod.arraySize) return -1;
  return static_cast<int>(model - gMod.models);
}

// Checks the range only. A free record is returned too, so the caller must look at inUse if that
// matters.
Model3D* gModModelFromIndex(int index) {
  if (index < 0 || !gMod.models || index >= gMod.arraySize) return nullptr;
  return &gMod.models[index];
}

// Returns 0 when the record was freed, 1 when it is not in use or is still referenced, and Q_NULL
// for a null pointer. The in-use test also stops a second free, which would put the record in the
// chain twice.
int gModModelFree(Model3D* model) {
  if (!model) return Q_NULL;
  int index = gModModelToIndex(model);
  if (index < 0 || !model->inUse) {
    Q_REPORT(QERR_WARNING, "Freeing a model that is not a record in use");
    return 1;
  }
  if (model->refCount != 0) return 1;
  modModelClear(model);
  model->inUse = 0;
  // The freed record becomes the head, so the next gModModelNew hands out this same record and old
  // pointers to it then see another model.
  model->link = gMod.freeHead;
  gMod.freeHead = index;
  --gMod.usedCount;
  return 0;
}

// Takes every record in use whose count is zero, including one just made and not yet referenced.
// Take a reference first on a model that must survive this call.
int gModFreeUnusedModels() {
  int freed = 0;
  for (int i = 0; gMod.models && i < gMod.arraySize; ++i) {
    Model3D* model = &gMod.models[i];
    if (model->inUse && model->refCount == 0 && gModModelFree(model) == 0) ++freed;
  }
  return freed;
}

// The result comes from the material purge alone; the number of models freed is not reported.
int gModPurgeModels(int purgeModels, int purgeMaterials) {
  if (purgeModels) gModFreeUnusedModels();
  return purgeMaterials ? gModMatlPurgeUnused() : 0;
}

int gModModelCount() { return gMod.usedCount; }

int gModModelAddRef(Model3D* model) {
  if (!model) return Q_NULL;
  ++model->refCount;
  return 0;
}

// The count never drops below zero here, and reaching zero frees nothing: the record stays until
// gModModelFree or gModFreeUnusedModels takes it.
int gModModelRelease(Model3D* model) {
  if (!model) return Q_NULL;
  if (model->refCount <= 0) {
    Q_REPORT(QERR_WARNING, "Model released more often than referenced");
    return 1;
  }
  --model->refCount;
  return 0;
}

int gModModelRefCount(const Model3D* model) { return model ? model->refCount : 0; }

// ---- copies ----------------------------------------------------------------------------------------

Model3D* gModModelCopy(const Model3D* source, int remapMaterials, int onlyPrivate) {
  if (!source) return nullptr;
  Model3D* copy = gModModelNew();
  copy->displayMode = source->displayMode;
  copy->facadeKind = source->facadeKind;
  // Only these flags carry over; the sun-ambient-only and facade-pivot settings have to be made
  // again on the copy.
  copy->flags = source->flags & (QMODEL_LIT | QMODEL_FOGGED | QMODEL_PER_INSTANCE | QMODEL_MORPH | QMODEL_SCROLL);
  copy->morphWeight = source->morphWeight;
  copy->scrollU = source->scrollU;
  copy->scrollV = source->scrollV;
  copy->scrollStamp = source->scrollStamp;

  if (source->lightCount > 0 && source->lights) {
    copy->lights = duplicate(source->lights, source->lightCount);
    copy->lightCount = source->lightCount;
    // The bytewise copy of the lights still holds the source's position pointers. Each gets its
    // own array here, or clearing both models would free the same block twice.
    for (int l = 0; l < copy->lightCount; ++l)
      copy->lights[l].positions = duplicate(source->lights[l].positions, source->lights[l].positionCount);
  }
  copy->morph = duplicate(source->morph, source->morphCount);
  // A count is kept only when its array was really copied, so a null array never goes with a
  // positive count.
  copy->morphCount = copy->morph ? source->morphCount : 0;
  copy->vertices = duplicate(source->vertices, source->vertexCount);
  copy->vertexCount = copy->vertices ? source->vertexCount : 0;
  copy->normals = duplicate(source->normals, source->normalCount);
  copy->normalCount = copy->normals ? source->normalCount : 0;

  // Each distinct source material is duplicated once, and every polygon that used it shares
  // the duplicate.
  std::vector<std::pair<Material*, Material*>> remapped;
  auto materialFor = [&](Material* m) -> Material* {
    // The source material itself is shared when there is none, when remapping is off, or when
    // onlyPrivate is set and the material is not private.
    if (!m || !remapMaterials || (onlyPrivate && !gModMatlIsPrivate(m))) return m;
    for (auto& [from, to] : remapped)
      if (from == m) return to;
    Material* dup = gModMatlNew(m);
    // If no new material can be had, the copy shares the source's. The pair is remembered all the
    // same, so later polygons do not try again.
    if (!dup) dup = m;
    remapped.emplace_back(m, dup);
    return dup;
  };

  if (source->polygonCount > 0 && source->polygons) {
    copy->polygons = static_cast<ModelPolygon*>(std::calloc(source->polygonCount, sizeof(ModelPolygon)));
    for (int p = 0; p < source->polygonCount; ++p) {
      const ModelPolygon& from = source->polygons[p];
      ModelPolygon& to = copy->polygons[p];
      int n = static_cast<int>(from.word & QPOLY_COUNT_MASK);
      to.word = from.word & (QPOLY_COUNT_MASK | QPOLY_BACKFACE | QPOLY_NORMALS | QPOLY_STRIP);
      to.priority = from.priority;
      to.zone = from.zone;
      to.vertices = duplicate(from.vertices, n);
      if ((from.word & QPOLY_NORMALS) && from.normals) to.normals = duplicate(from.normals, n);
      to.material = materialFor(from.material);
      if (to.material && (to.material->flags & QMATL_TEXTURED)) to.texCoords = duplicate(from.texCoords, n);
      to.colors = duplicate(from.colors, n);
      // The lighting cache starts at zero instead of being copied, with room for at least one
      // value even when the polygon has no corners.
      to.lightCache = static_cast<float*>(std::calloc(n > 0 ? n : 1, sizeof(float)));
    }
    copy->polygonCount = source->polygonCount;
  }
  return copy;
}

Model3D* gModModelCopyShared(const Model3D* source, int remapMaterials) {
  return gModModelCopy(source, remapMaterials, 0);
}

// Nonzero when the model carries state of its own, through its flags or a private material.
int gModModelNeedsCopy(const Model3D* model) {
  if (!model) return 0;
  if (model->flags & (QMODEL_PER_INSTANCE | QMODEL_MORPH | QMODEL_SCROLL)) return 1;
  for (int p = 0; p < model->polygonCount; ++p)
    if (gModMatlIsPrivate(model->polygons[p].material)) return 1;
  return 0;
}

// ---- per-model settings ------------------------------------------------------------------------------

void gModModelSetDisplayMode(Model3D* model, int mode) {
  if (model) model->displayMode = mode;
}

uint32_t gModModelSetLighting(Model3D* model, int on) { return setFlag(model, QMODEL_LIT, on); }
uint32_t gModModelSetFogged(Model3D* model, int on) { return setFlag(model, QMODEL_FOGGED, on); }
uint32_t gModModelSetSunAmbientOnly(Model3D* model, int on) { return setFlag(model, QMODEL_SUN_AMBIENT_ONLY, on); }
uint32_t gModModelSetFacadePivot(Model3D* model, int on) { return setFlag(model, QMODEL_FACADE_PIVOT, on); }

void gModModelSetPriority(Model3D* model, int priority) {
  for (int p = 0; model && p < model->polygonCount; ++p) model->polygons[p].priority = priority;
}

void gModModelSetShowBackFace(Model3D* model, int on) {
  for (int p = 0; model && p < model->polygonCount; ++p) {
    uint32_t& word = model->polygons[p].word;
    word = (on & 1) ? (word | QPOLY_BACKFACE) : (word & ~QPOLY_BACKFACE);
  }
}

// Writes into the material, so every polygon and model sharing it changes; textured materials are
// skipped. The low byte of value replaces the high byte of pixel: 0x12 turns 0x3456 into 0x1256.
void gModModelSetColor(Model3D* model, int value) {
  for (int p = 0; model && p < model->polygonCount; ++p) {
    Material* m = model->polygons[p].material;
    if (!m || (m->flags & QMATL_TEXTURED)) continue;
    m->color[0] = static_cast<float>(value);
    m->color[1] = m->color[2] = 0.0f;
    m->pixel = static_cast<uint16_t>((m->pixel & 0x00FF) | ((value & 0xFF) << 8));
    m->factors[0] = 1.0f;
  }
}

// Gives each vertex a morph vector of (0, offset, 0), or zero if it is to stay still. Old vectors
// are all overwritten.
void gModModelSetMorphVertices(Model3D* model, const int* fixedList, float offset, int fixedCount, int minUses) {
  if (!model) return;
  const int n = model->vertexCount;
  if (n <= 0) {
    std::free(model->morph);
    model->morph = nullptr;
  } else {
    model->morph = static_cast<qVec3*>(std::realloc(model->morph, sizeof(qVec3) * n));
  }
  // Counts polygon corners per vertex. With minUses 3, a vertex used by two corners stays still;
  // minUses 0 switches this test off.
  std::vector<int> uses(n > 0 ? n : 0, 0);
  for (int p = 0; p < model->polygonCount; ++p) {
    const ModelPolygon& poly = model->polygons[p];
    for (int i = 0; poly.vertices && i < static_cast<int>(poly.word & QPOLY_COUNT_MASK); ++i)
      if (poly.vertices[i] >= 0 && poly.vertices[i] < n) ++uses[poly.vertices[i]];
  }
  std::vector<uint8_t> fixed(n > 0 ? n : 0, 0);
  // Indices outside the vertex range are ignored, and a null list fixes nothing.
  for (int i = 0; fixedList && i < fixedCount; ++i)
    if (fixedList[i] >= 0 && fixedList[i] < n) fixed[fixedList[i]] = 1;
  for (int v = 0; v < n; ++v) {
    bool still = fixed[v] || (minUses > 0 && uses[v] < minUses);
    model->morph[v] = still ? qVec3{0, 0, 0} : qVec3{0, offset, 0};
  }
  model->morphWeight = 1.0f;
  model->flags |= QMODEL_MORPH;
  model->morphCount = n;
}

int gModModelSetScroll(Model3D* model, int on, float uSpeed, float vSpeed) {
  if (!model) {
    Q_REPORT(QERR_WARNING, "ERROR setting model texture scroll data; Null ptr.");
    return 1;
  }
  // Any nonzero on counts here, unlike the flag setters above. The speeds are stored even when
  // scrolling is turned off.
  model->flags = on ? (model->flags | QMODEL_SCROLL) : (model->flags & ~QMODEL_SCROLL);
  model->scrollU = uSpeed;
  model->scrollV = vSpeed;
  return 0;
}

// ---- the model's cycled texture ----------------------------------------------------------------------

int gModModelSetCycleTexture(Model3D* model, int frames) {
  if (!model) {
    std::fprintf(stderr, "%s(%d): ERROR setting model cycle texture. Model 3D pointer is NULL.\n", __FILE__, __LINE__);
    return -1;
  }
  // A model without a first material is left as it is, and the call still returns 0.
  if (Material* m = firstMaterial(model)) gModMatlMakeCycled(m, frames);
  return 0;
}

int gModModelAddCycleTexture(Model3D* model, TextureEntry* texture) {
  return gModMatlAddCycleFrame(firstMaterial(model), texture);
}

int CycleTextureSetLooping(Model3D* model, int loop) {
  return model ? SetCycleTextureLoop(firstMaterial(model), loop) : 0;
}

int CycleTextureSetSpeed(Model3D* model, float framesPerSecond) {
  return model ? SetCycleTextureSpeed(firstMaterial(model), framesPerSecond) : 0;
}

void gModModelRewindCycle(Model3D* model) {
  Material* m = firstMaterial(model);
  if (!m || !m->cycle || !m->cycle->frames || m->cycle->capacity < 1) return;
  // Position and shown texture are set together so that they name the same frame.
  m->cycle->position = 0.0f;
  m->texture = m->cycle->frames[0];
}

void gModModelSetCycleFrame(Model3D* model, int n) {
  Material* m = firstMaterial(model);
  if (!m || !m->cycle || !m->cycle->frames || m->cycle->capacity < 1) return;
  CycleTexture* c = m->cycle;
  if (n < 0) {
    n = 0;
  } else if (n >= c->count) {
    // No frame appended yet: the first slot (the default texture).
    n = c->count > 0 ? n % c->count : 0;
  }
  m->texture = c->frames[n];
  c->position = static_cast<float>(n);
}

// ---- bounds --------------------------------------------------------------------------------------------

void gModModelComputeBounds(Model3D* model, qBox* box) {
  if (!model || !box) return;
  qBox b;
  if (model->displayMode != 2 && plainBox(model, &b)) {
    // Mode 1 makes the box symmetric about the model's origin. With x from -3 to 1, y from 0 to 5
    // and z from -2 to 2, the half sizes are 3, 5 and 3; a nonzero facadeKind makes it a cube of
    // half size 5.
    if (model->displayMode == 1) {
      float x = std::fmax(b.max.x, std::fabs(b.min.x));
      float y = std::fmax(b.max.y, std::fabs(b.min.y));
      float z = std::fmax(b.max.z, std::fabs(b.min.z));
      if (model->facadeKind != 0) {
        float r = std::fmax(x, std::fmax(y, z));
        b = {{-r, -r, -r}, {r, r, r}};
      } else {
        float xz = std::fmax(x, z);
        b = {{-xz, -y, -xz}, {xz, y, xz}};
      }
    }
    *box = b;
  }
  model->center = {(box->min.x + box->max.x) * 0.5f, (box->min.y + box->max.y) * 0.5f,
                   (box->min.z + box->max.z) * 0.5f};
  // Half the exponent of the squared radius: a square root within a few per cent.
  int32_t bits = std::bit_cast<int32_t>(squaredRadius(*box));
  // The constant restores half of the exponent bias that the shift took away: 4.0 gives exactly
  // 2.0, while 2.0 gives 1.5 instead of 1.414. A squared radius of zero gives a tiny positive
  // number, not zero.
  model->radius = std::bit_cast<float>((bits >> 1) + 0x1fc00000);
}

// The box is left untouched when the model has no points, so the caller should fill it beforehand.
void gModModelGetBox(const Model3D* model, qBox* box) {
  if (model && box) plainBox(model, box);
}

// Works from the plain box with a true square root and ignores the display mode, so it can differ
// from the stored centre and radius. Those are used only when there are no points.
void gModModelGetSphere(const Model3D* model, qVec3* center, float* radius) {
  if (!model) return;
  qBox b;
  if (!plainBox(model, &b)) {
    if (center) *center = model->center;
    if (radius) *radius = model->radius;
    return;
  }
  if (center) *center = {(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f};
  if (radius) *radius = std::sqrt(squaredRadius(b));
}
