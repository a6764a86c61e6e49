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
#include "qRender.h"

struct TextureEntry;
struct Image;
struct VidTexture;
struct ShadeRecord;
struct gw_node;
struct gw_camera;
struct gw_light;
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
  uint32_t word;      // QPOLY_* and the vertex count n
  int32_t priority;   // draw priority
  int32_t* vertices;  // n indices into the model's vertices
  int32_t* normals;   // n indices into its normals (with QPOLY_NORMALS)
  qVec2* texCoords;   // n (u, v) when the material is textured
  qVec3* colors;      // n (r, g, b) 0..255
  float* lightCache;  // n cached light values (hardware static lighting)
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
  // In memory only: renewed whenever the polygons' vertex lists are made or changed in place
  // (the collision queries' polygon grids compare it).
  uint32_t shapeStamp;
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
// 1 when fewer than 3 of the polygon's vertices are left once its colinear ones are removed (a
// polygon without area, which gModModelAddPolygon refuses with a report), else 0.
int gModPolygonIsDegenerate(int n, const qVec3* positions);
// A welded vertex: the index of an existing one within the weld tolerance per axis, else a new
// one; -1 when the model is full.
int gModModelAddVertex(Model3D* model, const qVec3* position);
// A normal within 0.0001 per axis is reused; -1 when the model is full.
int gModModelAddNormal(Model3D* model, const qVec3* normal);
// A vertex with its morph target: reused only when position and morph vector are equal.
int gModModelAddMorphVertex(Model3D* model, const qVec3* position, const qVec3* target);

// ---- model section of the scene file -----------------------------------------------------------

// Writes the whole model array at the file's position: the array size on success, 0 for an
// empty array or a failed write. Records with arrays get their array block's offset in their
// link word. Materials are written as their index (marking them referenced).
int gModWriteModels(FILE* file);
// Replaces the model array by the section at the file's position: the array size, 0 for an
// empty section (the array is then gone), -1 for a short or damaged section (reported; the
// array is left as it was). Every count and index is checked: polygons of 3 to 64 corners,
// at most 1024 vertices and normals, vertex, normal and material indices inside their tables,
// the free chain inside the array.
int gModReadModels(FILE* file);
// Reads record `index` of the section at the file's position into a new record (reference
// count as stored), with strips built when strip building is on; null when there is no such
// record or it is damaged (reported; nothing is kept).
Model3D* gModReadModel(FILE* file, int index);
// Reads one record's array block at the file's position into new arrays of the record, whose
// counts are set: 0, or -1 when short or damaged (reported; the record's arrays are freed).
int gModReadModelArrays(FILE* file, Model3D* model);

// ---- strips ------------------------------------------------------------------------------------

// Strip building at load: the video layer switches it on when it opens the display for
// hardware rendering and off for software rendering.
void gModSetStripBuilding(int on);
int gModGetStripBuilding();
// Joins the model's textured polygons with normal indices (strips, or polygons of at most
// groupSize corners) that share an edge, face the same way and look the same into triangle
// strips of at most min(64, lengthLimit) corners. Models not in display mode 0 are left alone.
void gModBuildStrips(Model3D* model, int lengthLimit, int groupSize);
// Turns every strip back into triangles: the strip keeps its first three corners, the others
// are appended. Null and models not in display mode 0 are left alone.
void gModSplitStrips(Model3D* model);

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
// crossed (clip codes) and handed to the rasteriser; 0. While the render workers record a view,
// a model of at least two shares of polygons is worked out in shares on them as well (qRndrShare:
// the same polygons in the same order).
int gModDrawModelSW(gw_node* node, int clipFlags);
// The polygons of a share (48; below 1, the default): tests make models of a few polygons share.
void gModSetPolygonsPerShare(int polygons);
// Hardware: the same set-up and back-face rule; vertex fog as device fog factors once per
// model, static lighting kept for unshared unmoving models, strips sent whole unless clipping,
// transparency or subdivision split them, shadow layers, and every polygon handed to one of
// the Direct3D drawing slots; 0.
int gModDrawModelHW(gw_node* node, int clipFlags);
// 1 (after gModInit): the hardware path may keep static lighting; the game turns it off and
// on around some views.
extern int gModStaticLighting;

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
// The back-face test's tolerance (0.005 at start): a polygon faces away when N . V0 > t.
void SetBFETolerance(float t);
float GetBFETolerance();

// ---- view state and clip codes -----------------------------------------------------------------

// Clip codes: one bit per plane of the view volume (sphere tests, a model's clip flags, the
// vertices of a polygon).
enum : uint32_t {
  QCLIP_LEFT = 1,
  QCLIP_RIGHT = 2,
  QCLIP_TOP = 4,  // smaller screen y
  QCLIP_BOTTOM = 8,
  QCLIP_NEAR = 16,
  QCLIP_FAR = 32,
  QCLIP_SIDES = 15,
  QCLIP_ALL = 63,
};

// The bounds the polygon clippers work against. (min_x, min_y, near) and (max_x, max_y, far)
// are the lower and upper corners of the reject box, x, y then depth; limit_x and limit_y are
// the exclusive right and bottom limits of the screen-edge clippers.
struct ViewClip {
  uint32_t clip_flags;  // planes the model being drawn may cross (written per model)
  float min_x, min_y;
  float near;
  float max_x, max_y;
  float far;
  float limit_x, limit_y;
};

// The view every model of a frame is drawn through: set from a camera by gModSetView.
struct ViewState {
  gw_camera* camera;  // null until the first gModSetView
  ViewClip clip;
  float origin_x, origin_y;  // viewport origin in pixels
  float last_x, last_y;      // viewport right and bottom ends: origin + size - 0.001
  float reject_area2;        // twice the smallest screen area the software path still draws
};
extern ViewState gModView;

// Fills the view from the camera: its near and far distances, the viewport of its window
// (origin 0, 0 and the display size without a window), the clip bounds of the rendering mode,
// the projection and the field of view.
void gModSetView(gw_camera* camera);
// The camera's six clip-plane normals in camera axes from its half field of view.
void gModCameraViewClipNormals(gw_camera* camera);
// The camera-space normals turned into world space by the rotation of its camera-to-world
// matrix.
void gModCameraWorldClipNormals(gw_camera* camera);
// The priority depth step (in hardware mode also the Direct3D renderer's copy).
void SetInverseZTolerance(float t);
float gModGetInverseZTolerance();
// Polygons smaller than a square pixels on screen are not drawn (software path).
void SetSmallPolygonRejectArea(float a);
float gModGetSmallPolygonRejectArea();
// Hands the module's fog colour to the rasteriser's world fog colour.
void gModApplyFogColor();

// ---- culling and screen projection --------------------------------------------------------------

// Tests a world-space bounding sphere against the current camera's planes named in *planes
// (clip codes): returns the plane that rejects it, or 0 with *planes := the planes it crosses.
int gModSphereCull(const qVec3* center, int* planes, float radius);
// Software path: 0 when the span buffer hides the sphere wholly (a few rows probed), else 1.
int gModSphereVisibleSW(const qVec3* center, float radius);
// The screen position (x, y, depth) of a world point: edge flags 1, 2, 4, 8 when it lies off
// the viewport and was moved onto its edge; a point at or behind the near plane goes on the
// bottom edge, left or right by its side (flag 8).
uint32_t gModProjectToScreen(const qVec3* world, qVec3* screen);
uint32_t gModProjectToScreenNoFlags(const qVec3* world, qVec3* screen);
// The same for n points, without moving points in front of the near plane; the union of the
// flags.
uint32_t gModProjectArrayToScreen(const qVec3* world, qVec3* screen, int n);
// (min_x, min_y, near) and (max_x, max_y, far) of the view's clip bounds.
void gModGetClipVolume(qVec3* minCorner, qVec3* maxCorner);
// The viewport's origin and last pixel, near and far, each rounded.
void gModGetViewportInt(int rect[4], int* nearOut, int* farOut);
// The world point seen at a screen point: 0 when a surface is there (software: the span
// buffer's depth; hardware: the first hit of a segment query in the world's subtree), 1
// otherwise (hardware: the far point).
int gModScreenToWorld(gw_node* world, const qVec3* screen, qVec3* out);

// ---- polygon working arrays ---------------------------------------------------------------------

// One polygon at a time is drawn through these arrays of Q_POLY_SLOTS vertex slots, one array
// per channel. The drawing routines fill them, the clippers rewrite them and the vertex count
// in place.
enum : int {
  Q_POLY_SLOTS = 64,
  Q_SHADOW_LAYERS_MAX = 7,
};

// Light and fog values of a vertex. The software path uses shade (fog or light level 0..255);
// the hardware path directed shade, shade (the light intensity), fog (0..1) and colour.
struct VertexLight {
  float directedShade;
  float shade;
  float fog;
  float color[3];   // r, g, b 0..255
  float saturated;  // hardware: the saturated lights' intensity (not clipped)
  uint32_t spare;
};

// The transformed-and-lit vertex the hardware path hands to the Direct3D renderer (32 bytes):
// screen x, y, the depth value K / z, reciprocal w, colour, specular (fog in its top byte) and
// the texture coordinates.
struct D3DTLVERTEX {
  float sx, sy, sz;
  float rhw;
  uint32_t color;
  uint32_t specular;
  float tu, tv;
};
static_assert(sizeof(D3DTLVERTEX) == 32);

// Planar-shadow texture layers laid over a polygon (hardware path).
struct ShadowLayers {
  int32_t count;  // 0..Q_SHADOW_LAYERS_MAX
  VidTexture* textures[Q_SHADOW_LAYERS_MAX];
  qVec2 uv[Q_SHADOW_LAYERS_MAX][Q_POLY_SLOTS];
};

// The working polygon of the calling thread: the software path works out a large model's
// polygons on several threads (gModDrawModelSW), each on its own arrays.
extern __thread qVec3 gModPolyCamera[Q_POLY_SLOTS];         // camera-space positions (z forward)
extern __thread qVec2 gModPolyTexCoords[Q_POLY_SLOTS];      // texture coordinates (software path)
extern __thread VertexLight gModVertexLight[Q_POLY_SLOTS];  // light and fog values
extern __thread qRndrVertex gModPolyScreen[Q_POLY_SLOTS];   // projected x, y and q = 1/z (software)
extern D3DTLVERTEX gModD3DVertices[Q_POLY_SLOTS];           // the hardware path's vertices
extern ShadowLayers gModShadowLayers;

// ---- polygon clippers ---------------------------------------------------------------------------

// Every clipper takes the view's clip bounds and the polygon's vertex count (in/out) and
// returns 1 when a polygon of at least 3 vertices remains in the working arrays, 0 when it is
// to be dropped. A polygon whose clipped outline would need more than Q_POLY_SLOTS vertices
// (or that arrives with more) is dropped with a report.
//
// Near/far clippers (camera space): with QCLIP_FAR a polygon wholly at or beyond far is
// dropped (nothing is cut at far); with QCLIP_NEAR the polygon is cut at z = near. New vertices
// interpolate the carried channels linearly, except the shade, which is copied from the edge's
// first vertex.
int gModClipNearSW(const ViewClip* clip, int* count);
int gModClipNearShadedSW(const ViewClip* clip, int* count);     // + shade (copied)
int gModClipNearTexSW(const ViewClip* clip, int* count);        // + texture coordinates
int gModClipNearTexShadedSW(const ViewClip* clip, int* count);  // + texture coordinates, shade
int gModClipNearHW(const ViewClip* clip, int* count);           // as gModClipNearSW
// + directed shade, fog; shade (copied).
int gModClipNearShadedHW(const ViewClip* clip, int* count);
// + colour; Direct3D u, v.
int gModClipNearTexHW(const ViewClip* clip, int* count);
// + directed shade, fog, colour; shade (copied); Direct3D u, v.
int gModClipNearTexShadedHW(const ViewClip* clip, int* count);
// As the two above, plus u, v of every shadow layer.
int gModClipNearTexShadowHW(const ViewClip* clip, int* count);
int gModClipNearTexShadedShadowHW(const ViewClip* clip, int* count);

// Screen-edge clippers (projected vertices): cut at the edges some vertex crosses, left
// (keep x >= min_x), right (x < limit_x), top (y >= min_y), bottom (y < limit_y); the
// position's third coordinate is interpolated linearly, every other channel perspective-
// correctly. The software forms clip the screen vertices, the hardware forms the Direct3D
// vertices' x, y and z.
int gModClipScreenSW(const ViewClip* clip, int* count);
int gModClipScreenShadedSW(const ViewClip* clip, int* count);  // + shade
int gModClipScreenHW(const ViewClip* clip, int* count);
// + directed shade, shade, fog.
int gModClipScreenShadedHW(const ViewClip* clip, int* count);
// + Direct3D u, v; colour.
int gModClipScreenTexHW(const ViewClip* clip, int* count);
// + Direct3D u, v; directed shade, shade, fog, colour.
int gModClipScreenTexShadedHW(const ViewClip* clip, int* count);
// As the two above, plus every shadow layer.
int gModClipScreenTexShadowHW(const ViewClip* clip, int* count);
int gModClipScreenTexShadedShadowHW(const ViewClip* clip, int* count);

// ---- zone filter --------------------------------------------------------------------------------

// Zone filtering: 0 off, 1 the camera's fixed zone set when it has one (else as 2), 2 the zone
// found under the camera. The game cycles it; the zone tests only ask whether it is 0.
extern int gModZoneSwitching;

// Count 0 and the three ids 255; null is ignored.
void gModZoneSetClear(gw_zone_set* set);
// The current view's zone filter (the camera traversal sets it per view).
void gModSetZoneFilter(const gw_zone_set* set);
const gw_zone_set* gModGetZoneFilter();
// 1 when a node of that zone id is seen through the filter: zoning off, the id 255, an empty
// filter, or a filter id that is 255 or the id; else 0.
int gModZoneVisible(int zone);
// 1 when zoning is off, a set is empty, or the sets share an id or a wildcard; else 0.
int gModZoneSetsOverlap(const gw_zone_set* a, const gw_zone_set* b);
// The first id both sets hold (a's ids in order, each against b's in order); 255 when zoning
// is off, a set is empty or a wildcard comes first; -1 when they share nothing.
int gModZoneSetMatch(const gw_zone_set* a, const gw_zone_set* b);
// Polygons with an empty zone set get {1: zone}; the others keep theirs.
void gModModelSetZones(Model3D* model, int zone);

// ---- texture scrolling and vertex transforms ----------------------------------------------------

// Once per frame: moves the texture coordinates of the model's textured polygons by its scroll
// speeds x the frame time, keeping each polygon's coordinate centre within one unit of 0. 0, or
// -1 for null.
int gModModelScrollUVs(Model3D* model);
// Transforms the model's vertices in place by the matrix-stack top; 0, 5 for null.
int gModModelTransformVertices(Model3D* model);

// ---- fog ----------------------------------------------------------------------------------------

// Vertices of one model that the drawing routines and queries transform into.
enum : int { Q_WORK_VERTICES = 1024 };
// A model's vertices in camera space (the drawing routines fill it).
extern qVec3 gModCameraVertices[Q_WORK_VERTICES];
// The hardware fog factor (0..1) of each of them, from gModFogVerticesHW.
extern float gModVertexFog[Q_WORK_VERTICES];

// Fog is the product of a distance factor (horizontal camera-space distance between the fog
// near and far distances) and an altitude factor (world height between the fog's high and low
// altitudes). A factor of at most 1/255 counts as no fog.
inline constexpr float Q_FOG_MIN = 0.003921569f;

// The fog factor (0..1) of a whole sphere: that of its farthest and lowest point.
float gModFogPoint(const qVec3* center, float radius);
// Software fog of the current polygon's n camera-space vertices: 1 when some vertex is fogged
// (each fogged vertex's shade := 255 x its factor); *varies := 1 when the factors differ, 0
// when nothing is fogged.
int gModFogVerticesSW(int n, int* varies);
// Hardware fog of a model's n camera-space vertices into gModVertexFog: 1 when some vertex is
// fogged (the fog colour is then handed to Direct3D when it changed).
int gModFogVerticesHW(int n);

// ---- lights and per-vertex lighting -------------------------------------------------------------

// Lights collected per frame.
inline constexpr int MAX_LIGHTS = 128;

// One light of the frame: its record and node, and what the last model's selection made of it.
struct ModLightEntry {
  gw_light* light;
  gw_node* node;
  int32_t full;     // reaches the whole model at full strength
  int32_t affects;  // reaches the model
  int32_t spare;
};

// The frame's lights, refilled by every camera render.
struct ModLightTable {
  ModLightEntry entries[MAX_LIGHTS];
  int32_t count;
  int32_t any;               // count > 0
  int32_t sun;               // the directed source's entry, -1 for none
  int32_t sunPartial;        // the last model is not wholly in the directed source's range
  float weight[MAX_LIGHTS];  // each affecting light's weight for the last model (0..1)
};
extern ModLightTable gModLights;

// Option bits of the per-polygon lighting: the class bits of the model being drawn, and its
// ambient-only-under-the-sun flag.
enum : int {
  QLIGHT_LIGHTS = 2,                                  // evaluate the lights
  QLIGHT_TINT = 4,                                    // the colour tint is on
  QLIGHT_SUN_AMBIENT_ONLY = QMODEL_SUN_AMBIENT_ONLY,  // the directed source gives its ambient only
};

// Collects the active lights of the world's list (at most MAX_LIGHTS; more are reported and
// left out this frame); in software mode also fills the two shade records.
void gModLightsCollect(gw_node** nodes, gw_light** records, int n);
// The shade records of the frame (software): the sun's (or the fog colour's) and the plain one.
const ShadeRecord* gModLightSunRecord();
const ShadeRecord* gModLightPlainRecord();
// Marks which lights reach the bounding sphere (camera-space centre) and their weights; the
// number of lights that affect the model.
int gModLightsSelect(const qVec3* center, float radius);

// Software, textured polygon of n vertices (gModPolyCamera) with facet normal: adds the light
// levels (0..255) to the vertices' shade and selects the light colour. inState bit 0: the sun
// record is selected for the polygon (set here when per-vertex sun shades are used); *state in:
// per-vertex shades allowed, out: 1 when the vertices' levels differ. palette: the texture's
// palette or null. 1 when any vertex is lit.
int gModLightPolygonSW(const qVec3* normal, int n, int* inState, int* state, const void* palette, int options);
// Software, untextured polygon: blends the 16-bit face colour toward the light colour by the
// strongest vertex's light (at least level when lit); 1 when it was lit.
int gModLightPolygonFlatSW(const qVec3* normal, int n, uint16_t* color, float level, int ambientOnly, int options);

// Camera-space normals of the current model's vertices, and of the current polygon's vertices
// with whether it has them (hardware path, vertex shading).
extern qVec3 gModCameraNormals[Q_WORK_VERTICES];
extern qVec3 gModPolyNormals[Q_POLY_SLOTS];
extern int gModPolyHasNormals;
// The colour (0..255) the Direct3D renderer gives saturated lights, and how often it changed.
extern float gModSaturationColor[3];
extern uint32_t gModSaturationColorChanges;

// Hardware: fills each polygon's light cache from the static white lights (camera-space
// vertices in gModCameraVertices).
void gModLightModelStatic(Model3D* model);
// Hardware per-polygon lighting of the n working vertices: directed shade, intensity and
// saturated value per vertex. cached: the polygon's cache or null; *state2 bit 0 in: skip
// saturated lights; out bits 0 and 3: saturated light, bit 2: lit. *varies in value 4: ambient
// only under the sun; out bit 0: intensities differ, bit 1: saturated values differ.
// subdivided: the polygon will be subdivided (subdividing lights left out). 1 when lit.
int gModLightPolygonHW(const float* cached, const qVec3* normal, int n, int* state2, int* varies, int subdivided,
                       int classBits);
// 1 when a subdividing point light reaches the n working vertices.
int gModLightNeedsSubdiv(int n);
// Subdivides the projected polygon of n working vertices around the subdividing point lights
// and draws its triangles through the Direct3D renderer; 1 when it drew it, 0 when no such
// light is near.
int gModLightSubdividePolygon(int n, int state2, int fogKind, Material* material, int priority);
// Triangles the subdivision mesh holds; a polygon that would need more stops splitting.
inline constexpr int Q_SUBDIV_TRIANGLES = 2048;

// Static sun shadows: darkens (x 0.2) the cached colours of the polygon corners of every
// vertex from which a segment toward the light "sunlight" meets the world "world1". Models
// of more than Q_WORK_VERTICES vertices are left out (reported).
void MakeShadows();
// One model under the matrix-stack top, during MakeShadows.
void gModShadowModelStatic(Model3D* model);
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
void gModWriteTextureGetUV(float* u, float* v);
// The slot the next WriteTextureSetMap fills and stamps use: 0, 1 or 2; another value is
// refused (1, reported).
int WriteTextureSetType(int type);
// Stores the texture in the current slot and switches writing on; the current slot.
int WriteTextureSetMap(TextureEntry* texture);
// The slot type in use and the texture a slot holds (null outside 0..2).
int gModWriteTextureGetType();
TextureEntry* gModWriteTextureGetMap(int type);
// 1 when the texture is in one of the three slots.
int gModIsWriteTexture(const TextureEntry* texture);
// Paints the current write texture into the texture of the hit's material (textured, owning
// its texture, not cycled), centred on the stamp position (wrapped into -0.01..1.01 and stored
// back) and kept inside the texture: blended through the stamp's alpha (at most 3, or 7 in
// 5-5-5, leaves a pixel; 252 and more copies it), or its nonzero pixels copied when it has no
// alpha. A stamp wider than the texture gives its middle. A texture in the device is written
// between the driver's LockTexture and UnlockTexture and then reloaded with UpdateTexture.
// Palette images and every missing piece end the stamp silently.
void gModWriteTextureStamp(const gw_di_hit* hit);
// Skin damage: the underskin (an image of the skin's size) shows through the hole's alpha,
// centred on the stamp position (wrapped and stored back) and kept inside the skin where the
// hole fits; a mark larger than the skin is cut to it. Each channel moves toward the
// underskin by alpha / 256, rounded down (the 5-6-5 green's lowest bit set on the way down
// and cleared on the way up). false (reported, nothing changed) for missing images, buffers or
// alpha, or sizes and palettes that do not fit. The fourth argument is not used.
bool gModCookie(TextureEntry* skin, Image* underskin, Image* hole, void* unused);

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

// ---- light points -------------------------------------------------------------------------------

// What the rasteriser reads of a light point handed over with its point sprite
// (qRndrAddSprite): the lens-flare fields and the distance fade. The model pipeline fills one
// per queued point; it stays valid until the sprite queue is flushed.
struct gModLightPoint {
  int32_t flare;            // nonzero: a lens-flare source
  float fullFlareDistance;  // the flare is at full size up to this view distance
  float noFlareDistance;    // no flare at or beyond it
  qRndrSpriteFade fade;     // far distance 0: no fade
};

// ---- planar shadows -----------------------------------------------------------------------------

struct Image;

// A vehicle's planar shadow: its subtree projected along the light onto a ground plane into a
// small grey image, uploaded as a texture the hardware path lays over the receiving polygons.
// Fields in the record's documented order (the unused words kept).
struct ShadowCaster {
  gw_node* node;   // the subtree that casts
  qVec3 position;  // reference position; receivers take its x and z
  uint32_t unused0[2];
  uint32_t colour;         // 16-bit pixel; its blue field (low five bits) sets the darkness
  float ground_y;          // ground height of the last render
  qVec2 slope;             // ground shift in x and z per unit of height along the light
  float extent;            // length of slope
  qVec3 rect_min;          // min x, unused, min z of the box projected onto the ground
  qVec3 rect_max;          // max x, top height (highest corner + 2), max z
  float scale_u, scale_v;  // 1 / the rectangle's x and z sizes
  qVec3 view_light_dir;    // (slope.x, 1, slope.z) turned into view space
  int32_t enabled;
  Image* image;         // 16-bit shadow image
  VidTexture* texture;  // its texture, "gModShadow"
  uint32_t unused1[8];
  ShadowCaster* prev;
  ShadowCaster* next;
};

enum : int {
  Q_SHADOW_LIST_MAX = 200,   // casters collected or selected per view
  Q_SHADOW_IMAGE_MAX = 512,  // largest side of a shadow image
};

// Shadows off; in hardware mode with the multiplying blend and clamped addressing, on (the
// shadow source is the active list), the caster list emptied and the black pixel prepared.
void gModShadowInit();
// Frees every caster (the module's shut-down).
void gModShadowFreeAll();
// A new caster linked after the list head (the head when the list is empty); null when
// memory runs out (reported).
ShadowCaster* gModShadowCreate();
// Unlinks and frees a caster with its image and texture. Null is ignored.
void gModShadowFree(ShadowCaster* caster);
// The first caster of the list (null when empty).
ShadowCaster* gModShadowHead();
// Gives the caster a w x h image (kept when the size is the same; an old texture is
// forgotten, not released). 0, or 1 for a size outside 1..Q_SHADOW_IMAGE_MAX or no memory
// (reported; the caster keeps no image).
int gModShadowSetImageSize(ShadowCaster* caster, int w, int h);
void gModShadowSetNode(ShadowCaster* caster, gw_node* node);
void gModShadowSetPosition(ShadowCaster* caster, const qVec3* position);
void gModShadowSetColor(ShadowCaster* caster, uint32_t pixel);
void gModShadowSetEnabled(ShadowCaster* caster, int on);
// Renders the image for a light direction and ground height: 0, or 1 when skipped (disabled,
// no image, a light not pointing down, a chain that cannot be built, a box flat in x or z).
int gModShadowRender(ShadowCaster* caster, const qVec3* light, float groundY);
// Creates the texture from the image ("gModShadow") or updates it.
void gModShadowUploadTexture(ShadowCaster* caster);
void gModShadowReleaseTexture(ShadowCaster* caster);

// Per camera view: the enabled casters in list order (at most 200), their light direction in
// view space, those whose rectangle overlaps a box in x and z (the eye offset taken away), and
// which of the two lists is active.
void gModShadowCollect();
void gModShadowPrepareView();
void gModShadowSelectBox(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
void gModShadowUseCollected();
void gModShadowUseSelected();
// The active list and its count (read by the hardware drawing and the camera traversal).
int gModShadowActiveCount();
ShadowCaster* const* gModShadowActiveList();
// 1 when the node is the node of a caster in the active list.
int gModShadowIsActiveCaster(const gw_node* node);

// ---- directed-light fluctuation -----------------------------------------------------------------

// A slow sine pattern over the ground that scales the directed light. Values at or below 0
// for the period or wavelength, and non-finite values, are refused (reported).
void DirectedLightFluctuate(int on);
int gModFluctuateIsOn();
void DirectedLightFluctuatePeriod(float period);
void DirectedLightFluctuateWavelength(float wavelength);
// Base clamped to 0..1, amplitude |amp| cut so that base - amp >= 0 and base + amp <= 1.
void DirectedLightFluctuateBaseAndAmp(float base, float amplitude);
void gModFluctuateGetBaseAndAmp(float* base, float* amplitude);
void DirectedLightFluctuateHeading(float radians);
// Moves the phases by the frame time along a unit x/z direction.
void gModFluctuateAdvance(const float dir[2], float dt);
// 1.0 when off; else base + amplitude x sin-table products at the world point.
float gModFluctuateFactor(float x, float z);
// The settings and phases of program start.
void gModFluctuateReset();

// ---- particle puffers ---------------------------------------------------------------------------

struct gModPuffer;

enum : int {
  Q_PUFF_KEYS_MAX = 32,          // entries of one key list
  Q_PUFF_EMIT_MAX = 256,         // particles one emitter makes in one tick
  Q_PUFF_PARTICLES_MAX = 20000,  // live particles
};

// Creates the tick node once (priority 5) and resets the wind; 0, or 1 when no tick node.
int gModPuffInit();
// Removes the tick, frees the tick node, every emitter and every particle.
void gModPuffShutdown();
// Every emitter off (its previous position forgotten), every particle freed.
void gModPuffStopAll();
// One simulation step of dt seconds (the tick node calls it with the frame time).
void gModPuffTick(float dt);
// Draws the particles through the rasteriser's screen quads (both rendering paths).
void gModPuffDrawAll();
int gModPuffParticleCount();
int gModPuffEmitterCount();
// The current wind velocity and its random heading and speed (tests).
qVec3 gModPuffWind();
void gModPuffWindRandom(float* heading, float* speed);
void gModPuffSetWindRandom(float heading, float speed);

// An emitter with the defaults, appended to the list; null when memory runs out.
gModPuffer* gModPufferNew();
void gModPufferDelete(gModPuffer* p);
// Setters: values from animation files and world settings. Non-finite vectors and numbers,
// negative sizes, lifetimes, intervals and counts are refused (reported once per setter).
void gModPufferSetOn(gModPuffer* p, int on);
void gModPufferSetNode(gModPuffer* p, gw_node* node);
void gModPufferSetPosition(gModPuffer* p, const qVec3* v);
void gModPufferSetDirection(gModPuffer* p, const qVec3* v);
void gModPufferSetVelocityOffset(gModPuffer* p, const qVec3* v);
void gModPufferSetRandomVelocityMin(gModPuffer* p, const qVec3* v);
void gModPufferSetRandomVelocityMax(gModPuffer* p, const qVec3* v);
void gModPufferSetAcceleration(gModPuffer* p, const qVec3* v);
void gModPufferSetSpawnByDistance(gModPuffer* p, int on);
// 0 is ignored; else interval := x and rate := 1 / x.
void gModPufferSetInterval(gModPuffer* p, float x);
void gModPufferSetSizeMin(gModPuffer* p, float v);
void gModPufferSetSizeMax(gModPuffer* p, float v);
void gModPufferSetLifetimeMin(gModPuffer* p, float v);
void gModPufferSetLifetimeMax(gModPuffer* p, float v);
void gModPufferSetStartAgeMin(gModPuffer* p, float v);
void gModPufferSetStartAgeMax(gModPuffer* p, float v);
void gModPufferSetJitter(gModPuffer* p, float v);
void gModPufferSetDrag(gModPuffer* p, float v);
void gModPufferSetWindFactor(gModPuffer* p, float v);
// Particles per emission.
void gModPufferSetCount(gModPuffer* p, int n);
void gModPufferSetFadeIn(gModPuffer* p, float start, float end);
void gModPufferSetFadeOut(gModPuffer* p, float start, float end);
void gModPufferClearTextures(gModPuffer* p);
void gModPufferAddTexture(gModPuffer* p, TextureEntry* texture);
void gModPufferAddTextureKey(gModPuffer* p, TextureEntry* texture, float age);
void gModPufferClearColourKeys(gModPuffer* p);
void gModPufferAddColourKey(gModPuffer* p, float r, float g, float b, float a, float age);
void gModPufferClearSizeKeys(gModPuffer* p);
void gModPufferAddSizeKey(gModPuffer* p, float age, float scale);

// The global wind (the keyword takes degrees for the angular velocity).
void GlobalWindStaticVelocity(const qVec3* velocity);
void GlobalWindRandomMaxSpeed(float speed);
void GlobalWindRandomAccel(float accel);
void GlobalWindRandomAngVel(float radiansPerSecond);
