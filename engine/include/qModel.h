// qModel: model records, materials, lighting and the per-model draw pipeline.
//
// Models (Model3D) live in one fixed array created when a world is built; each owns its
// vertices, normals, morph vectors, point lights and polygons, and every polygon points at a
// shared Material. Materials are interned in a table of 1000-record blocks: builders fill a
// template and ask for the equal material, so thousands of polygons share a few hundred.
// File records keep the original 32-bit layouts (Material 44 bytes, CycleTexture 28, Model3D
// 96, polygon 36, point light 76): in memory the records hold native pointers; in files they
// are written field by field, pointers as their table index or 0.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qMath.h"

struct TextureEntry;
struct gw_node;
struct gw_di_hit;
struct gw_di_result;

// ---- zone sets ----------------------------------------------------------------------------------

// A zone filter: a count and up to three zone ids; 255 matches any zone and fills the slots
// beyond the count. Every model polygon carries one.
struct gw_zone_set {
  uint8_t count;
  uint8_t ids[3];
};

// ---- materials ----------------------------------------------------------------------------------

// Flag bits of Material::flags, the second byte of the alpha/flags word (the word values are
// these shifted left by 8: textured 0x0100, owns texture 0x0200, ...).
enum : uint8_t {
  QMATL_TEXTURED = 0x01,      // the texture is used; untextured materials use the pixel colour
  QMATL_OWNS_TEXTURE = 0x02,  // texture and cycle frames belong to the model
  QMATL_CYCLED = 0x04,        // the cycle field holds a CycleTexture
  QMATL_PERMANENT = 0x08,     // never freed by the purges
  QMATL_REFERENCED = 0x10,    // set whenever the material is handed out
  QMATL_FREE = 0x20,          // the slot is on the free list
  QMATL_MODEL_MARK = 0x40,    // set by the full purge on materials some polygon uses
  QMATL_MARK = 0x80,          // cleared by the full purge with the model mark
  QMATL_MARK_BITS = 0xF0,     // bits that never make two materials differ
};

// An animated texture: frames shown one after another at speed frames per second.
struct CycleTexture {
  int32_t loop;           // nonzero wraps; 0 holds the last slot
  uint32_t stamp;         // frame number of the last update
  float position;         // in frames, kept in [0, capacity)
  float speed;            // frames per second
  int32_t capacity;       // frame slots (at least 1)
  int32_t count;          // frames appended so far
  TextureEntry** frames;  // capacity entries; unfilled slots hold the default texture
};

struct Material {
  uint8_t alpha;          // 255 opaque
  uint8_t flags;          // QMATL_*
  uint16_t pixel;         // the colour as a 16-bit pixel of the screen format (untextured)
  float color[3];         // red, green, blue 0..255
  TextureEntry* texture;  // null when untextured
  uint32_t reserved;
  float factors[2];  // compared by interning, not read by drawing
  int32_t soil;      // index into the soil table; 0 matches any soil when interning
  CycleTexture* cycle;
  int16_t prev, next;  // links of the used or free list (-1 ends)
};

enum : int {
  Q_MATL_BLOCK = 1000,     // records per block; the index of a record is block x 1000 + slot
  Q_MATL_MAX_BLOCKS = 32,  // the file's 16-bit links reach 32767: at most 32000 materials
  Q_SOIL_MAX = 100,        // names in the soil table (0..5 built in)
  Q_CYCLE_MAX_FRAMES = 4096,
};

// Resets a template: alpha 255, textured/owns/cycled cleared (other flag bits kept), pixel
// 0x7FFF, colour 255 x 3, no texture, factors 0.5, soil 0, no cycle. 0.
int MatlNew(Material* templ);
// The interned material equal to the template (found or made); null only for a null
// template or when the table is full (32000 materials, reported).
Material* gModMatlGet(Material* templ);
// A new material copied from the template (with its own copy of a cycle record) without
// looking for an equal one; null for a null template or a full table.
Material* gModMatlNew(const Material* templ);
// 1 when the material owns its texture, is cycled or has a cycle record.
int gModMatlIsPrivate(const Material* m);
// 0 when equal. The marking bits never differ; a soil of 0 on either side matches (a
// material of soil 0 takes the template's soil).
int gModMatlCompare(Material* m, const Material* templ);
// 1, 0 for null.
int gModMatlSetSoil(Material* m, int soil);
int gModMatlSetOwnsTexture(Material* m, int on);
// The module's own template (reset with the table).
Material* gModMatlGetTemplate();
// Accepted for the interpreter; the block size is fixed.
void SetMaterialArraySize(int size);
int gModMatlGetUsedCount();
int gModMatlGetCapacity();

// Index of a material in the table, -1 for null or a pointer into no block; marks it
// referenced.
int gModMatlToIndex(Material* m);
// The material at an index (marked referenced); null for a negative index, one beyond the
// table or a free slot.
Material* gModMatlFromIndex(int index);
// The first used material with that texture (marked referenced), else null.
Material* gModMatlFindByTexture(TextureEntry* texture);
// The same for the texture of exactly that name.
Material* gModMatlFindByTextureName(const char* name);

// Frees a material (its cycle record too) onto the free list. A slot already free is left.
void gModMatlFree(Material* m);
// Frees every used material.
void gModMatlFreeAll();
// Makes the first block when there is none, frees every material and links every slot into
// the free list in index order; resets the template.
void gModMatlTableReset();
// Frees everything: materials, blocks and the soil names read from files.
void gModMatlDestroy();
// Frees every material no model polygon uses and that is not permanent; the number freed.
int gModMatlPurgeUnused();
// One step of the incremental purge over n models; the number freed when a sweep ends, else 0.
int gModMatlPurgeStep(int n);
// Releases an owned texture and its cycle frames (images freed, entries marked for reload).
void gModMatlReleaseOwnedTextures(Material* m);
// Releases the Direct3D textures of the used textured materials that do not own theirs.
void gModMatlReleaseHardwareTextures();

// ---- cycled textures ----------------------------------------------------------------------------

// Makes the material cycled with room for n frames (all the default texture): 1 when a record
// was made or grown, 0 when one with room exists, for the module's template, null or n < 1.
int gModMatlMakeCycled(Material* m, int n);
// Appends a frame: 1, or 0 when not cycled or full.
int gModMatlAddCycleFrame(Material* m, TextureEntry* texture);
// 1, or 0 for a material without a cycle record (reported).
int SetCycleTextureLoop(Material* m, int loop);
int SetCycleTextureSpeed(Material* m, float framesPerSecond);
// Once per frame: shows the frame at the position, then advances it by the frame time.
void gModMatlCycleUpdate(Material* m);

// ---- material section of the scene file ---------------------------------------------------------

// Writes the table at the file's position: nonzero (the block size) on success, 0 when a write
// failed.
int gModWriteMaterials(FILE* file);
// Reads the section into the table: its capacity, 0 for an empty section, -1 for a failed or
// damaged read (reported; the table is then left as it was).
int gModReadMaterials(FILE* file);
// Prints the table's statistics.
void gModMatlStats(FILE* stream);

// ---- soils --------------------------------------------------------------------------------------

// Adds the strings of a reader file's top list to the soil table (at most 100 names).
void LoadSoils(const char* fileName);
// Index of the soil whose name starts the given name, followed by its end or white space
// (case ignored); -1 when none.
int gModSoilIndex(const char* name);
// Frees the names read from files.
void gModSoilsFree();

// ---- model records ------------------------------------------------------------------------------

// Polygon word bits (low byte: vertex count).
enum : uint32_t {
  QPOLY_COUNT_MASK = 0xFF,
  QPOLY_BACKFACE = 0x100,  // two-sided
  QPOLY_NORMALS = 0x200,   // has normal indices
  QPOLY_STRIP = 0x400,     // a triangle strip built at load
};

struct ModelPolygon {
  uint32_t word;         // QPOLY_* and the vertex count n
  int32_t priority;      // draw priority
  int32_t* vertices;     // n indices into the model's vertices
  int32_t* normals;      // n indices into its normals (with QPOLY_NORMALS)
  qVec2* texCoords;      // n (u, v) when the material is textured
  qVec3* colors;         // n (r, g, b) 0..255
  uint32_t* lightCache;  // n words for the lighting
  Material* material;
  gw_zone_set zone;
};

struct ModelPointLight {
  int32_t kind;  // 0 steady or blinking, 1 chase
  int32_t blink;
  float period;
  int32_t positionCount;
  float timer;
  uint32_t stepColor;  // bits 0-15 current step, 16-31 the second colour
  int16_t priority;
  uint16_t reserved0;
  float color[3];
  uint16_t pixel;
  uint16_t reserved1;
  qVec3* positions;
  float fadeNear, fadeFar, fadeInvRange;
  int32_t sprite;
  uint32_t params[3];
};

// Model flags.
enum : uint32_t {
  QMODEL_LIT = 0x1,
  QMODEL_FOGGED = 0x2,
  QMODEL_PER_INSTANCE = 0x4,
  QMODEL_MORPH = 0x8,
  QMODEL_SCROLL = 0x10,
  QMODEL_SUN_AMBIENT_ONLY = 0x20,
  QMODEL_FACADE_PIVOT = 0x40,
};

struct Model3D {
  int32_t displayMode;  // 0 normal, 1 facade, 2 points
  int32_t facadeKind;   // 0..3
  uint32_t flags;       // QMODEL_*
  int32_t refCount;
  int32_t polygonCount, vertexCount, normalCount, morphCount, lightCount;
  float morphWeight;
  float scrollU, scrollV;
  uint32_t scrollStamp;
  ModelPolygon* polygons;
  qVec3* vertices;
  qVec3* normals;
  ModelPointLight* lights;
  qVec3* morph;  // offsets from each vertex to its morph target
  qVec3 center;
  float radius;      // approximate (from the bits of the squared radius)
  int32_t hitCache;  // polygon index cached by the collision queries
  int32_t link;      // next free record, or the file offset after a scene-file write
  uint8_t inUse;     // in memory only: the record is taken
};

enum : int {
  Q_MODEL_ARRAY_DEFAULT = 1750,
  Q_POLY_MAX_GIVEN = 57,    // vertices a polygon may be given
  Q_POLY_MAX_STORED = 48,   // more are split into quadrilaterals
  Q_MODEL_MAX_VERTS = 921,  // a model holding more vertices or normals is full
};

// A record from the free chain, zeroed, lit and fogged. Ends the program when none is left.
Model3D* gModModelNew();
// Frees an unreferenced record in use: 0; 1 while referenced (or not a record in use); 5 null.
int gModModelFree(Model3D* model);
// Frees every unreferenced record in use; how many.
int gModFreeUnusedModels();
// With purgeModels frees the unreferenced records; with purgeMaterials then runs the full
// material purge and returns its count; else 0.
int gModPurgeModels(int purgeModels, int purgeMaterials);
int gModModelCount();
int gModModelAddRef(Model3D* model);
int gModModelRelease(Model3D* model);
int gModModelRefCount(const Model3D* model);
// Deep copy (null for null). With remapMaterials, materials are duplicated (only the private
// ones with onlyPrivate), each once per copy.
Model3D* gModModelCopy(const Model3D* source, int remapMaterials, int onlyPrivate);
Model3D* gModModelCopyShared(const Model3D* source, int remapMaterials);
// 1 when a node copy needs its own instance (per-instance, morph or scroll flags, or a private
// material).
int gModModelNeedsCopy(const Model3D* model);
// Index in the model array, -1 for null or a pointer outside it. The record at an index, null
// for an index outside the array.
int gModModelToIndex(const Model3D* model);
Model3D* gModModelFromIndex(int index);

// ---- construction -------------------------------------------------------------------------------

// Adds a polygon of n vertices: 0 added, 1 refused, 2 split or triangulated into pieces added
// one by one, 5 null model or positions. Colinear vertices are removed (positions is edited in
// place), a non-planar polygon becomes a fan of triangles, one of more than 48 vertices
// becomes quadrilaterals. normals, texCoords, morphTargets, morphTexCoords and colors may be
// null; texCoords are read when the material is textured.
int gModModelAddPolygon(Model3D* model, int n, qVec3* positions, const qVec3* normals, const qVec2* texCoords,
                        int morphFlag, const qVec3* morphTargets, const qVec2* morphTexCoords, Material* material,
                        int priority, int showBackFace, const gw_zone_set* zoneSet, const qVec3* colors);
// A welded vertex: the index of an existing one within the weld tolerance per axis, else a new
// one; -1 when the model is full.
int gModModelAddVertex(Model3D* model, const qVec3* position);
// A normal within 0.0001 per axis is reused; -1 when the model is full.
int gModModelAddNormal(Model3D* model, const qVec3* normal);
// A vertex with its morph target: reused only when position and morph vector are equal.
int gModModelAddMorphVertex(Model3D* model, const qVec3* position, const qVec3* target);

// ---- per-model settings -------------------------------------------------------------------------

void gModModelSetDisplayMode(Model3D* model, int mode);
// Each sets its flag from bit 0 of on and returns the old flags word (0 for null).
uint32_t gModModelSetLighting(Model3D* model, int on);
uint32_t gModModelSetFogged(Model3D* model, int on);
uint32_t gModModelSetSunAmbientOnly(Model3D* model, int on);
uint32_t gModModelSetFacadePivot(Model3D* model, int on);
void gModModelSetPriority(Model3D* model, int priority);
void gModModelSetShowBackFace(Model3D* model, int on);
// Sets red = value, green = blue = 0 in the untextured materials of the model (shared!).
void gModModelSetColor(Model3D* model, int value);
// Morph vectors (0, offset, 0) for every vertex neither in the list nor used by fewer than
// minUses corners; weight 1.0 and the morph flag on.
void gModModelSetMorphVertices(Model3D* model, const int* fixedList, float offset, int fixedCount, int minUses);
// Scroll flag and speeds: 0, or 1 for a null model.
int gModModelSetScroll(Model3D* model, int on, float uSpeed, float vSpeed);

// Cycled textures of the material of the model's first polygon.
int gModModelSetCycleTexture(Model3D* model, int frames);
int gModModelAddCycleTexture(Model3D* model, TextureEntry* texture);
int CycleTextureSetLooping(Model3D* model, int loop);
int CycleTextureSetSpeed(Model3D* model, float framesPerSecond);
void gModModelRewindCycle(Model3D* model);
void gModModelSetCycleFrame(Model3D* model, int n);

// ---- bounds -------------------------------------------------------------------------------------

// Fills the box (facades made symmetric) and stores the bounding sphere in the record. A
// points model, or one with neither vertices nor point lights, keeps the box as passed.
void gModModelComputeBounds(Model3D* model, qBox* box);
// The plain box of the vertices, point lights and morph targets.
void gModModelGetBox(const Model3D* model, qBox* box);
// Centre and exact radius of the plain box's sphere.
void gModModelGetSphere(const Model3D* model, qVec3* center, float* radius);

// ---- module and settings ------------------------------------------------------------------------

// The draw routine of the rendering mode, called for every visible object3d node.
using gModDrawRoutine = int (*)(gw_node* node, int clipFlags);
extern gModDrawRoutine gModDrawModel;
// Software: the node's model culled per polygon, lit, fogged, clipped to the planes its sphere
// crossed (clip codes) and handed to the rasteriser; 0.
int gModDrawModelSW(gw_node* node, int clipFlags);
int gModDrawModelHW(gw_node* node, int clipFlags);

// Sets every default of the module (no allocation); 0.
int gModInit();
// Frees models and materials and clears the module; 0.
int gModShutdown();
// Frees models, materials and soil names read from files (world unload); the next array
// is created at the default size again. 0.
int gModReset();
// Resets the material table, installs the draw routine of the rendering mode and creates the
// model array (1750 records unless a size was set) with its free chain; 0.
int gModCreateModelArray();
// Stores n while no size is set; returns the previous size.
int SetModel3DArraySize(int n);
int gModGetModel3DArraySize();

int SetPaletteShading(int on);
int gModGetPaletteShading();
void SetVertexShading(int value);
void ModelDoShadows(void* source);
void* gModGetDoShadows();
void gModSetOpacity(float alpha);
void gModSetColorTint(const float* rgb, float strength);
void gModSetOverwrite(int on);
void gModSetFogEnabled(int on);
int gModGetFogEnabled();
void gModSetFogLinear(int on);
void gModSetFogNear(float d);
float gModGetFogNear();
void gModSetFogFar(float d);
void gModSetFogAltitudeHigh(float h);
void gModSetFogAltitudeLow(float l);
void gModSetFogDensity(float density);
// Stores the colour (0..1); in hardware mode hands a changed colour to Direct3D.
void gModSetFogColor(const float rgb[3]);
// The fog colour last handed to Direct3D, 0..255 per channel.
extern float gModFogColorTarget[3];
void gModSetTextureWorldScale(float u, float v);
void gModSetTextureWorldBase(float u, float v);
// Binds the graphics flags to the named setting, or to a private value of fallback when the
// name is null or not registered.
void gModBindGfxFlags(const char* name, int fallback);
// The graphics flags in force.
int gModGetGfxFlags();
float gModSetVertexWeldTolerance(float t);
float gModGetVertexWeldTolerance();
void SetCoplanarTolerance(float t);
void SetColinearTolerance(float t);

// ---- collision tests against model polygons ------------------------------------------------------

// Every test takes the model placed under the matrix-stack top, morphed when its morph flag,
// weight and count say so, and tries the polygon it hit last first. Triangle strips are tested
// triangle by triangle. A hit makes the polygon the model's cached one.

// The vertical line through the point against the polygons (in x, z, edges included within
// 0.0001): 1 with the slot's normal, point y, attribute word and material for the first polygon
// whose height is not above the point; 0 otherwise.
int gModDIVerticalHit(Model3D* model, gw_di_hit* slot, const qVec3* point);
// The masked points (bit i for point i) against the upward-facing polygons: each point inside
// a polygon gets a hit (node, normal, height, attribute, material) when the height is at most
// the limit and its result holds fewer than 32. Ends at the first polygon holding every point.
void gModDIVerticalHitPoints(gw_node* node, Model3D* model, const qVec3* points, uint32_t mask, int count,
                             float heightLimit, gw_di_result* results);
// The segment against the polygons, brought into model space: 1 with the slot's point, normal
// and material (world space) on a hit. One-sided polygons are hit only from the front; a
// singular matrix hits nothing. A material owning its texture stores the hit's texture
// coordinates as the write-texture stamp position.
int gModDISegmentHit(Model3D* model, gw_di_hit* slot, const qVec3* p0, const qVec3* p1);
// count segments (points 2i and 2i + 1), masked by bit i, each getting its own hits; ends at
// the first polygon that every masked segment crosses.
void gModDISegmentsHit(gw_node* node, Model3D* model, const qVec3* segments, uint32_t mask, int count,
                       gw_di_result* results);
// The segment against the six faces of a box given by its eight corners (corner order of
// qMatTransformBox), one-sided, facing out: 1 with the slot's point and normal (material null).
int gModDISegmentBox(const qVec3 corners[8], gw_di_hit* slot, const qVec3* p0, const qVec3* p1);
void gModDISegmentsBox(gw_node* node, gw_di_result* results, const qVec3* segments, uint32_t mask, int count,
                       const qVec3 corners[8]);
// Prepares an x, z polygon wound clockwise (x right, z up) for point tests: 1, or 0 (the
// previous polygon kept) for more than 64 points.
int gModDIPointInPolygonInit(const qVec3* points, int n);
// 1 when the point lies at least tolerance inside every edge (a negative tolerance admits
// points that far outside); 1 when nothing is prepared.
int gModDIPointInPolygon(const qVec3* point, float tolerance);

// ---- write textures ----------------------------------------------------------------------------

// The write-texture switch (1 once a write texture is set) and the stamp position the
// collision tests leave for the next stamp.
int gModWriteTextureEnabled();
void gModWriteTextureSetEnabled(int on);
void gModWriteTextureSetUV(float u, float v);

// ---- model drawing helpers ------------------------------------------------------------------------

// Class bits of a model under the stack top (model to camera): 1 fog applies, 2 lights apply,
// 4 tint applies; with two sources or more the light colour becomes their weighted mix.
int gModModelClassify(Model3D* model);
// The mean of every polygon corner's position (morphed when morphing).
void gModModelCentroid(const Model3D* model, qVec3* out);
// Queues the sprite of a point light's model-space position when it lies in the viewport.
void gModDrawPointLight(const qVec3* position, uint16_t colour, const ModelPointLight* light);
// The facade pivot in two halves: the offset rotated into the world matrix (the level below
// the top) added to its translation, then taken back from it and from the top's.
void gModPivotIn(const qVec3* offset);
void gModPivotOut(const qVec3* offset);
