// qDEClient: the deformable-terrain client. Weapon impacts dig craters into the ground of the
// world's partition cells and some leave patches of quicksand; the client cuts the hole, fills
// it with a mesh of its own, keeps a list of what it made (saved games, joining players) and
// can undo all of it. Its configuration is the reader file "declient.qrd".
#pragma once

#include <cstdint>

struct gw_node;
struct Material;
struct qSaveContext;

// ---- requests ---------------------------------------------------------------------------------
// The requests are stored whole in feature records, saved games and network messages; their
// file layouts are 40 (crater) and 44 (quicksand) bytes, field by field in this order.

// Flags bit 0x8 or 0x1000: textured.
struct QDecCraterRequest {
  uint32_t flags;
  int32_t points;      // rim point count
  uint32_t groundKey;  // material key of the ground hit (qDecMaterialKey; 0: the default texture entry)
  float slope;         // kept and carried, never used by the build
  float depth;
  float radius;
  float position[3];  // centre on the ground
  uint32_t unused;
};
struct QDecQuicksandRequest {
  uint32_t flags;
  int32_t points;
  Material* surface;  // null: the configured surface (and bank) materials
  Material* bank;
  float slope;
  float depth;
  float radius;
  float position[3];
  uint32_t unused;
};
// The request a weapon type keeps: crater or quicksand, by the type's flags.
union QDecRequest {
  QDecCraterRequest crater;
  QDecQuicksandRequest quicksand;
};

enum : int {
  QDEC_KIND_CRATER = 1,
  QDEC_KIND_QUICKSAND = 3,
  QDEC_CRATER_REQUEST_SIZE = 40,
  QDEC_QUICKSAND_REQUEST_SIZE = 44,
  QDEC_FEATURE_SIZE = 52,
  // Rim point counts a request may ask for. Cutting adds the points where the rim crosses the
  // ground's edges, and the clip window matches colours for at most 63 points.
  QDEC_MIN_RIM_POINTS = 3,
  QDEC_MAX_RIM_POINTS = 48,
};
// The largest depth a request may ask for.
inline constexpr float QDEC_MAX_DEPTH = 1000.0f;

// One feature made (and the saved item): kind 1 crater or 3 quicksand, the request, and the
// dummy flag that only the "Dummy" item of a save carries.
struct QDecFeature {
  uint32_t kind;
  QDecRequest request;
  uint32_t dummy;
};

// Fill a request with the configured defaults (the caller then sets position, radius, depth or
// key); 0.
int qDecCraterDefaults(QDecCraterRequest* request);
int qDecQuicksandDefaults(QDecQuicksandRequest* request);

// A material's key in requests (its table index + 1; 0 for null) and back (null for 0 or a
// key naming no material).
uint32_t qDecMaterialKey(Material* material);
Material* qDecMaterialFromKey(uint32_t key);

// The file layouts. Pack writes the documented bytes; unpack reads them from size bytes: 0, or
// -1 (reported) for another size, a feature kind other than 1 or 3, or a request the builders
// would refuse (rim count, radius, depth or position). Materials travel as their keys.
void qDecPackCrater(const QDecCraterRequest* request, uint8_t out[QDEC_CRATER_REQUEST_SIZE]);
int qDecUnpackCrater(const void* data, uint32_t size, QDecCraterRequest* out);
void qDecPackQuicksand(const QDecQuicksandRequest* request, uint8_t out[QDEC_QUICKSAND_REQUEST_SIZE]);
int qDecUnpackQuicksand(const void* data, uint32_t size, QDecQuicksandRequest* out);
void qDecPackFeature(const QDecFeature* feature, uint8_t out[QDEC_FEATURE_SIZE]);
int qDecUnpackFeature(const void* data, uint32_t size, QDecFeature* out);
// 0 when the request's rim count, radius, depth and position are usable, else -1 (reported).
int qDecCheckCrater(const QDecCraterRequest* request);
int qDecCheckQuicksand(const QDecQuicksandRequest* request);

// ---- module -------------------------------------------------------------------------------

// The save switch (before qDecInit; on at start); 0.
int qDecSetSaveRegistry(int flag);
// The save client "qDEClient" (order 1000). Saving: the item "Dummy" (a feature record whose
// dummy flag is 1), then one item per feature in list order, "Crater%d" and "QSand%d" counted
// apart from 0. Loading, per item: the dummy removes every feature and empties the feature
// list and the modified-node set; a crater item makes the crater again (no animation), a
// quicksand item the quicksand; an item that is no feature record is reported and ignored.
void qDecSaveCallback(qSaveContext* context, void* user);
void qDecLoadCallback(qSaveContext* context, const char* item, void* data, uint32_t size, void* user);
// Stores the world, reads "declient.qrd" (the defaults without it; no quicksand without its
// QUICK_SAND section) and registers the save client "qDEClient" when saving is on: 0, or -1
// (reported) for a null world.
int qDecInit(gw_node* world);
// Empties the feature list and the modified-node set, frees the quicksand names and the texture
// entries, clears the configured flag and puts the defaults back to the built-in ones; 0.
int qDecShutdown();
// The world whose partition cells the features go into (its direct children are cut too).
void qDecSetWorld(gw_node* node);
gw_node* qDecGetWorld();
// Whether quicksand was configured.
int qDecQuicksandConfigured();
// An existing material with the texture (flag QMATL_PERMANENT set), else a new shared one made
// from the template with it; the texture is added to the directory when it was not there.
Material* qDecMaterialForTexture(const char* name);

// ---- features -----------------------------------------------------------------------------

// Set by network play: asked before a crater is made by a weapon; 0 refuses it.
using QDecCraterHook = int (*)(const QDecCraterRequest* request);
// Sets the crater hook (null for none); the previous one.
QDecCraterHook qDecSetCraterHook(QDecCraterHook hook);
// -1 when the hook refuses the request, else qDecMakeCrater(request, 1).
int qDecMakeCraterChecked(const QDecCraterRequest* request);
// 1 when a crater (or quicksand) of the request would find its place: the cell under its
// centre is there and has room, and no feature of the cell lies within 5 of its rim's box; else
// 0, reported only when the request itself is unusable. Impacts ask first, so that a shell
// landing beside a crater leaves none instead of a refused build.
int qDecCraterFits(const QDecCraterRequest* request);
int qDecQuicksandFits(const QDecQuicksandRequest* request);
// Cuts a crater into all the ground under its rim, whichever cell holds that ground, and fills
// it with a bowl placed in the centre's cell (its animation started when asked): 0, or -1
// (reported) with nothing left in the scene.
int qDecMakeCrater(const QDecCraterRequest* request, int startAnimation);
// The same for a patch of quicksand (a sunken bank and a flat surface); -1 also when quicksand
// is not configured.
int qDecMakeQuicksand(const QDecQuicksandRequest* request);
// Calls the functions with every crater and quicksand request of the feature list, in order
// (null functions skipped).
void qDecForEachFeature(void (*crater)(const QDecCraterRequest*), void (*quicksand)(const QDecQuicksandRequest*));
// Reloads the models of every cut ground node from the scene file and frees every feature
// node; the feature list stays. 0.
int qDecRemoveAllFeatures();
// Empties the feature list; 0.
int qDecClearFeatureRecords();
// Appends a record (kind 1 with a crater request, 3 with a quicksand request): 0, -1 otherwise.
int qDecAddFeatureRecord(int kind, const void* request);
// The feature list (tests, network play).
int qDecFeatureCount();
const QDecFeature* qDecFeatureAt(int index);
