// The model module's state, shared by its source files.
#pragma once

#include <cstdint>
#include <cstring>

#include "qModel.h"

// The material table and the soil names.
struct ModMatlTable {
  Material** blocks = nullptr;  // blockCount blocks of Q_MATL_BLOCK records
  int blockCount = 0;
  int capacity = 0;  // blockCount x Q_MATL_BLOCK
  int usedCount = 0;
  int freeHead = -1;
  int usedHead = -1;
  int purgeCursor = -1;       // model index of the incremental purge, -1 when idle
  Material* cache = nullptr;  // the last interned material
  Material templ{};
  char* soils[Q_SOIL_MAX] = {};  // names read from files, from index 6 on
  int soilCount = 6;             // the six built-in names count
};

// Write textures: stamps painted into textures while drawing.
struct ModWriteTextures {
  int on = 0;
  int type = 0;
  TextureEntry* slots[3] = {};
  float stampU = 0, stampV = 0;
};

struct ModState {
  // Model array.
  int arraySize = 0;  // records (the size setting while no array exists)
  Model3D* models = nullptr;
  int usedCount = 0;
  int freeHead = -1;
  int stripBuilding = 0;     // strips are built when models are loaded (hardware rendering)
  uint32_t shapeStamps = 0;  // the last shape stamp given out

  // Drawing state.
  int paletteShading = 0;
  int vertexShading = 0;
  void* shadowSource = nullptr;
  int overwrite = 0;
  float opacity = 1.0f;
  int tintOn = 0;
  float tintColor[3] = {};
  float tintStrength = 0;
  int fogEnabled = 1;
  int fogLinear = 1;
  float fogColor[3] = {1.0f, 0.0f, 1.0f};
  float fogNear = 500.0f, fogNear2 = 250000.0f;
  float fogFar = 700.0f, fogFar2 = 490000.0f;
  float fogInvRange = 0.005f;
  float fogAltHigh = 300.0f, fogAltLow = 200.0f;
  float fogInvAltRange = 0.01f;
  float fogDensity = 2.0f;
  float priorityDepthStep = 0.01f;
  float texWorldScale[2] = {0.2f, 0.2f};
  float texWorldBase[2] = {};
  int* gfxFlags = nullptr;  // the named setting's value, or gfxFlagsPrivate
  int gfxFlagsPrivate = -1;
  gw_zone_set zoneFilter = {0, {255, 255, 255}};
  ModWriteTextures writeTextures;

  // Construction tolerances.
  float weldTolerance = 0.001f;
  double coplanarTolerance = 0.005;
  double colinearTolerance = 0.001;

  ModMatlTable matl;
};

extern ModState gMod;

// Start values of the view state and of the lighting state (light table, subdivision mesh).
void modViewReset();
void modLightsReset();

// Frees every model record in use (referenced ones too: the array goes with them), the array
// itself, and sets the size back to 0.
void modFreeModelArray();
// The record array the last free gave back, taken up again by the next world's array of the
// same size.
struct QKeptBlock;
QKeptBlock& modKeptModelArray();
// Frees what a model record owns and zeroes it (the link word and the in-use mark stay).
void modModelClear(Model3D* model);

// The material at a table index (within the capacity); the index of a material in the table,
// -1 for a pointer into no block.
Material* modMatlSlot(int index);
int modMatlIndexOf(const Material* m);
// A copy of a cycle record with its own frames array; freeing one (null is ignored).
CycleTexture* modCycleCopy(const CycleTexture* c);
void modCycleFree(CycleTexture* c);
// Frees the cycle records held by the blocks, the blocks and the block array.
void modMatlFreeBlocks(Material** blocks, int blockCount);

// ---- little-endian packing of file records ---------------------------------------------------------

inline void modPut16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void modPut32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void modPutF(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  modPut32(p, v);
}
inline uint16_t modGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t modGet32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline float modGetF(const uint8_t* p) {
  uint32_t v = modGet32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
// Start values of the collision tests' state (no prepared point-in-polygon polygon, no polygon
// grids).
void modCollideReset();
// Gives the model a new shape stamp: its polygons' vertex lists were made or changed in place.
inline void modShapeChanged(Model3D* m) { m->shapeStamp = ++gMod.shapeStamps; }
// Frees the polygon grids (the models they were made for are gone).
void modCollideForgetGrids();
// Tests switch the polygon grids off to compare with walks over every polygon (the grids made
// are kept for when they are switched on again).
void modCollideGridEnable(bool on);

// The drawing routines' shared steps: the model's vertices into camera space (their number),
// its point lights, a points model, the facade turn.
int modTransformVertices(const Model3D* m);
void modAnimatePointLights(Model3D* m);
void modDrawPoints(gw_node* node, Model3D* m);
void modFacade(Model3D* m);
// Planar shadows: the blur and grey ramp of a rendered image (pixel values 0 or 1) in place.
void modShadowBlurRamp(uint16_t* pixels, int width, int height, uint32_t colour);
// The caster walk of gModShadowRender, filling the image of the caster being rendered with 1
// under the matrix stack's top (depth: levels below the caster's node, bounded by
// GW_MAX_TREE_DEPTH). A node by its class: object3d and LOD nodes draw, cameras, sequences,
// animates, lights, sounds and switches nothing, any other class is reported on stderr.
void gModCasterDrawNode(gw_node* node, int depth = 0);
// An active object3d: its transform pushed (the cached world matrix when fresh), flag bit 31
// set, its model and then its children drawn.
void gModCasterDrawObject(gw_node* node, int depth = 0);
// An active LOD node whose near range is 0 (the level seen from close by): flag bit 31, its
// model and its children.
void gModCasterDrawLOD(gw_node* node, int depth = 0);
// The node's model (morphed by its weight) mapped along the light onto the image; the whole
// model is left out when a vertex maps outside it; polygons (strips as their triangles) are
// filled with one winding only.
void gModCasterDrawModel(gw_node* node);

// Puffers: the state of particle i in list order (false beyond the list).
struct ModPuffParticleView {
  qVec3 position, velocity;
  float age, lifetime, size;
};
bool modPuffParticleAt(int index, ModPuffParticleView* out);
