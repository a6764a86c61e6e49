// qClass: the scene graph: pooled nodes of eleven classes, lists, passes and queries.
//
// Every object of a scene is one gw_node taken from the node pool. Its class code selects a
// separately allocated block of class data (gw_object3d, gw_light ...). Nodes form a directed
// acyclic graph: a node may have several parents (a shared model subtree), and linking a node
// under one of its own descendants is refused. Sixteen global lists find every node of a class,
// run the per-frame action callbacks and fold changes into boxes and matrices (children before
// their parents) before anything is drawn or queried.
//
// Status results: 0 success, 1 failure, 3 wrong or unknown node class, 5 null node or null
// class data. Failures are reported to the central reporter (qError.h).
//
// Single-threaded: one thread at a time uses the scene graph (the main thread, or the mission
// loader while it builds a scene).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qArchive.h"
#include "qMath.h"

struct Model3D;
struct Material;
struct QSndSound;
struct QSndVoice;

// ---------------------------------------------------------------------------------------
// The node record
// ---------------------------------------------------------------------------------------

// Node class codes (gw_node.class_type).
enum gw_class_type : uint32_t {
  GW_CLASS_NONE = 0,
  GW_CLASS_CAMERA = 1,
  GW_CLASS_WORLD = 2,
  GW_CLASS_WINDOW = 3,
  GW_CLASS_DISPLAY = 4,
  GW_CLASS_OBJECT3D = 5,
  GW_CLASS_LOD = 6,
  GW_CLASS_SEQUENCE = 7,
  GW_CLASS_ANIMATE = 8,
  GW_CLASS_LIGHT = 9,
  GW_CLASS_SOUND = 10,
  GW_CLASS_SWITCH = 11,
};

// Bits of gw_node.flags.
enum gw_node_flags : uint32_t {
  GW_NODE_ON_UPDATE_LIST = 0x1,
  GW_NODE_NEEDS_UPDATE = 0x2,
  GW_NODE_ACTIVE = 0x4,              // callbacks run, drawn and queried
  GW_NODE_ALTITUDE_SURFACE = 0x8,    // found by the vertical (ground) queries
  GW_NODE_INTERSECT_SURFACE = 0x10,  // found by segment and radius queries
  GW_NODE_INTERSECT_BBOX = 0x20,     // queries test the node box, not the polygons
  GW_NODE_PROXIMITY = 0x40,          // found by the radius query
  GW_NODE_LANDMARK = 0x80,           // never in a partition cell; drawn even when sphere-clipped
  GW_NODE_BOUNDS_VALID = 0x100,
  GW_NODE_MODEL_BOUNDS_VALID = 0x200,
  GW_NODE_CHILDREN_BOUNDS_VALID = 0x400,
  GW_NODE_TERRAIN_PATCH = 0x1000,  // a ground patch cut by the deformable terrain
  GW_NODE_VIRTUAL_CELL = 0x8000,   // sat in a cell when the virtual (tiled) partition was set up
  GW_NODE_CAN_MODIFY = 0x10000,
  GW_NODE_CLIP_TO = 0x20000,
  GW_NODE_SIGHT_EXCLUDE = 0x40000,  // sight-line tests pass through it
  GW_NODE_SINGLE_PARENT = 0x80000,  // it and every ancestor have one parent: cached world matrix usable
  GW_NODE_SIGHT_TEST = 0x400000,    // the radius query tests the sight line to it
  GW_NODE_OVERWRITE = 0x800000,     // drawn through the overwrite queue (decals)
  GW_NODE_ZONE_CHECK = 0x1000000,   // zone check in queries; never set again once cleared
  GW_NODE_WORLD_STALE = 0x2000000,  // world matrix stale
  GW_NODE_SHARED = 0x4000000,       // copying a tree links this node instead of copying it
  GW_NODE_PROJECTILE = 0x8000000,
  GW_NODE_GAME_BITS = 0x70000000,  // the game's own bits, carried over by copies
  GW_NODE_DRAWN = 0x80000000u,     // drawn in the current frame
};
// Flags of a new node: active, altitude and intersection surface, single parent, zone check.
inline constexpr uint32_t GW_NODE_FLAGS_NEW = 0x0108001C;

// Bits of gw_node.dirty.
enum gw_node_dirty : uint32_t {
  GW_DIRTY_SPHERE = 0x1,    // the box changed: the render traversal recomputes the sphere
  GW_DIRTY_CHILDREN = 0x2,  // children_bounds is recomputed at the next update
  GW_DIRTY_MODEL = 0x4,     // model_bounds is recomputed at the next update
  GW_DIRTY_MODE_BITS = 0x18,
  GW_DIRTY_PRE_HOOK = 0x20,   // call the pre-render hook for this node
  GW_DIRTY_POST_HOOK = 0x40,  // call the post-render hook for this node
};

struct gw_node;
struct gw_list_entry;

// The per-frame action callback; its result is ignored.
using gwActionCallback = int (*)(gw_node* node);

// The scene node. The scene file's node record holds the same fields in its own order (packed
// field by field at the GW_NODE_FILE_* offsets); in memory the pointers are 64-bit, in the file
// they are 32-bit slot indices and offsets.
struct gw_node {
  // What the queries' cell scans and the update read of every node they pass comes first: the
  // flags, class, box and zone lie within 48 bytes, mostly one cache line.
  uint32_t flags;       // gw_node_flags
  uint32_t class_type;  // gw_class_type
  void* class_data;     // the class data block (zeroed on allocation; freed with the node)
  qBox bounds;          // node box in its own space; valid with GW_NODE_BOUNDS_VALID
  uint8_t zone_id;      // 255 = any zone
  uint8_t padding[3];
  uint32_t moved_until;  // presented-frame number up to which it counts as moving
  // Then what the per-frame tree walks read (marking world matrices stale, the update list's
  // ancestors, the update and bounds passes): every moved mech's nodes are walked each frame,
  // and with many mechs they come from memory, so these sit in the node's first 128 bytes.
  uint32_t dirty;  // gw_node_dirty
  int32_t child_count;
  gw_node** children;  // heap array, insertion order
  int32_t parent_count;
  uint32_t kind_bits;           // the game's object-kind bits; only copied here
  gw_node** parents;            // heap array, grown by one element per link
  gw_list_entry* update_entry;  // its entry in the update list while it is on it
  Model3D* graphics_data;       // the node's model, reference-counted; null = no geometry
  qBox children_bounds;         // union of the children's boxes; GW_NODE_CHILDREN_BOUNDS_VALID
  int32_t cell_column;          // partition cell in the parent world, -1 when none
  int32_t cell_row;
  qBox model_bounds;    // valid with GW_NODE_MODEL_BOUNDS_VALID
  qVec3 sphere_centre;  // world-space sphere around the box (render traversal, queries)
  float sphere_radius;
  char description[36];     // NUL-terminated name; lookups by name compare it
  int32_t action_priority;  // callback list 0..5
  void* environment_data;   // the game object behind the node; never copied
  gwActionCallback action_callback;
  void* hit_callbacks;  // the weapon module's damage callbacks; 1 marks a projectile
  uint32_t lit_stamp;   // light stamp its cached model lighting belongs to
  void* extra_block;    // optional heap block owned by the node
  // In memory only: the record of the node's owner (an animation's control node, a spawned
  // effect). Scene files, tree copies and freeing the node leave it alone.
  void* owner;
};
// What a scan reads of a node stays in its first 48 bytes.
static_assert(offsetof(gw_node, flags) < 48 && offsetof(gw_node, class_type) < 48 && offsetof(gw_node, zone_id) < 48 &&
              offsetof(gw_node, bounds) + sizeof(qBox) <= 48 && offsetof(gw_node, moved_until) + 4 <= 48);
// What the tree walks read stays in its first 128 bytes.
static_assert(offsetof(gw_node, dirty) + 4 <= 128 && offsetof(gw_node, children) + 8 <= 128 &&
              offsetof(gw_node, parents) + 8 <= 128 && offsetof(gw_node, update_entry) + 8 <= 128 &&
              offsetof(gw_node, children_bounds) + sizeof(qBox) <= 128 && offsetof(gw_node, cell_row) + 4 <= 128);
static_assert(sizeof(gw_node) == 256);

// The node record of the scene file and the node-tree archive: 208 bytes, little-endian.
enum : int {
  GW_NODE_FILE_SIZE = 208,
  GW_NODE_FILE_DESCRIPTION = 0,
  GW_NODE_FILE_FLAGS = 36,
  GW_NODE_FILE_KIND_BITS = 40,
  GW_NODE_FILE_DIRTY = 44,
  GW_NODE_FILE_ZONE_ID = 48,
  GW_NODE_FILE_CLASS_TYPE = 52,
  GW_NODE_FILE_CLASS_DATA = 56,
  GW_NODE_FILE_GRAPHICS_DATA = 60,
  GW_NODE_FILE_ENVIRONMENT_DATA = 64,
  GW_NODE_FILE_ACTION_PRIORITY = 68,
  GW_NODE_FILE_ACTION_CALLBACK = 72,
  GW_NODE_FILE_CELL_COLUMN = 76,
  GW_NODE_FILE_CELL_ROW = 80,
  GW_NODE_FILE_PARENT_COUNT = 84,
  GW_NODE_FILE_PARENTS = 88,
  GW_NODE_FILE_CHILD_COUNT = 92,
  GW_NODE_FILE_CHILDREN = 96,
  GW_NODE_FILE_SPHERE_CENTRE = 100,
  GW_NODE_FILE_SPHERE_RADIUS = 112,
  GW_NODE_FILE_BOUNDS = 116,
  GW_NODE_FILE_MODEL_BOUNDS = 140,
  GW_NODE_FILE_CHILDREN_BOUNDS = 164,
  GW_NODE_FILE_HIT_CALLBACKS = 188,
  GW_NODE_FILE_LIT_STAMP = 192,
  GW_NODE_FILE_MOVED_UNTIL = 196,
  GW_NODE_FILE_EXTRA_BLOCK = 200,
  GW_NODE_FILE_UPDATE_ENTRY = 204,
  // A pool slot in the file: the record followed by its 32-bit slot word.
  GW_NODE_FILE_SLOT_SIZE = 212,
};
// Slot word: low 24 bits the next free slot (0xFFFFFF ends the chain) or, in a file, the
// class-data offset of a used slot; bit 24 marks a slot in use in a scene file.
inline constexpr uint32_t GW_SLOT_INDEX_MASK = 0xFFFFFF;
inline constexpr uint32_t GW_SLOT_IN_USE = 0x1000000;
inline constexpr int GW_POOL_BLOCK_SLOTS = 2500;

// ---------------------------------------------------------------------------------------
// Class data
// ---------------------------------------------------------------------------------------

// Object3d (144 bytes; written as it stands to the scene file).
enum : uint32_t {
  GW_OBJ_MATRIX_DIRTY = 0x1,
  GW_OBJ_OPACITY_SET = 0x2,
  GW_OBJ_TINT = 0x4,
  GW_OBJ_IDENTITY = 0x8,
  GW_OBJ_MATRIX_SET = 0x10,   // local matrix set directly
  GW_OBJ_WORLD_STALE = 0x20,  // cached world matrix stale
};
struct gw_object3d {
  // The flags and the matrix lead: a query passing over the node reads only these, one cache
  // line of the block (Object3d blocks start on a line). The cached world matrix fills the next
  // line alone: a node's world position or transform read from it is one more line.
  uint32_t flags;
  qMat34 matrix;  // node to parent; its T row is the translation
  float opacity;
  float tint_amount;
  uint32_t padding;
  qMat34 world;  // cached node to world (single-parent chains)
  qVec3 tint;    // r, g, b, each 0..1
  qVec3 rotate;  // Euler angles, radians
  qVec3 scale;
};
static_assert(sizeof(gw_object3d) == 148 && offsetof(gw_object3d, matrix) + sizeof(qMat34) <= 64 &&
              offsetof(gw_object3d, world) == 64);

// LOD (80 bytes).
struct gw_lod {
  int32_t measure;  // 1: measure the camera distance here; 0: use the enclosing LOD's
  float near_sq;
  float far_range;
  float far_sq;
  qVec3 scale_band;
  qVec3 scale_switch;  // a band is used when its switch exceeds 0.01
  qVec3 scale_target;  // scale reached at the far range
  float fade_in_band;
  float fade_in_switch;
  float fade_out_band;
  float fade_out_switch;
  int32_t uniform_scale;  // 1: the x band, switch and target serve all three axes
  int32_t morph_on;
  float morph_band_sq;
};
static_assert(sizeof(gw_lod) == 80);

// Sequence: this header, then `count` entries (room for one more) in the same block.
struct gw_sequence_entry {
  gw_node* node;
  float duration;  // seconds
};
struct gw_sequence {
  int32_t active;  // 0: does not advance
  int32_t repeat;  // 0: stops after reaching an end
  int32_t loop;    // 1: wraps round at an end; 0: reverses
  int32_t pause;   // nonzero: does not advance
  int32_t step;    // +1 or -1
  int32_t current;
  float time;  // seconds spent in the current entry
  int32_t count;
};
inline gw_sequence_entry* gwSequenceEntries(gw_sequence* s) { return reinterpret_cast<gw_sequence_entry*>(s + 1); }
static_assert(sizeof(gw_sequence) % alignof(gw_sequence_entry) == 0);

// Switch: the index of the current mask, then the mask words; child i is drawn when bit
// (i mod 32) of the current mask is set.
struct gw_switch {
  int32_t current_mask;
};
inline uint32_t* gwSwitchMasks(gw_switch* s) { return reinterpret_cast<uint32_t*>(s + 1); }

// Animate: a keyframe player driving its own matrix.
enum : uint32_t { GW_ANIM_MATRIX_DIRTY = 0x1, GW_ANIM_ON = 0x4 };
struct gw_anim_player {
  float* keys;  // key_count keys of nine floats: rotate xyz, translate xyz, scale xyz
  qVec3 rotate, translate, scale;
  qVec3 rotate_mul, translate_mul, scale_mul;
  float duration, time, loop_start, loop_end;
  int16_t state;  // 2 = finished
  int16_t key_count;
  int16_t loop;  // -1 = play once
};
struct gw_animate {
  uint32_t change;  // GW_ANIM_MATRIX_DIRTY
  uint32_t flags;   // GW_ANIM_ON
  qMat34 matrix;
  gw_anim_player player;
};

// Light (208 bytes in the file; the world array pointer is 64-bit here).
enum : uint32_t {
  GW_LIGHT_DIRTY = 0x1,
  GW_LIGHT_RANGE_LIMITED = 0x2,
  GW_LIGHT_DIRECTIONAL = 0x4,
  GW_LIGHT_DIRECTED = 0x8,
  GW_LIGHT_POINT = 0x10,
  GW_LIGHT_SATURATED = 0x20,
  GW_LIGHT_SUBDIVIDE = 0x40,
  GW_LIGHT_STATIC = 0x80,
  GW_LIGHT_STATIC_WHITE = 0x100,  // static, neither saturated nor subdivided, colour exactly white
  GW_LIGHT_ENABLED = 0x200,
};
struct gw_light {
  qVec3 orientation;  // radians
  qVec3 translate;
  qVec3 world_aim_angles;  // pitch, yaw of the world aim, 0
  qVec3 world_position;
  uint8_t reserved1[48];
  qVec3 world_position_copy;
  uint8_t reserved2[12];
  qVec3 camera_position;
  qVec3 world_aim;         // the negated Z row of the light's world matrix
  qVec3 camera_direction;  // toward the light, in camera space
  float diffuse;
  float ambient;
  qVec3 color;
  uint32_t flags;
  float range1, range2;
  float range1_sq, range2_sq;
  float inv_range;  // 1 / (range2 - range1)
  int32_t world_count;
  gw_node** worlds;
};

// Sound (148 bytes in the file).
enum : uint32_t {
  GW_SOUND_DIRTY = 0x1,
  GW_SOUND_POSITION_SET = 0x2,
  GW_SOUND_POSITIONAL = 0x4,
  GW_SOUND_HELD = 0x8,  // the node holds its voice
};
struct gw_sound {
  QSndSound* sound;
  QSndVoice* voice;
  char name[36];
  uint32_t flags;
  qVec3 translate;
  qVec3 world_position;
  uint8_t reserved1[48];
  int32_t reserved2;  // 1 at creation
  float range1, range2;
  float range2_sq;
  float inv_range;
  int32_t world_count;
  gw_node** worlds;
};

// Window (248 bytes in the file).
struct gw_clear_polygon {
  qVec3 vertices[4];
  uint32_t count;  // bit 31: in use
};
inline constexpr uint32_t GW_WINDOW_CLEAR_ON = 0x80000000u;
struct gw_window {
  int32_t origin_x, origin_y;
  int32_t width, height;
  gw_clear_polygon clear[4];
  uint32_t clear_index;  // low 31 bits the current polygon (0..4); bit 31 clear polygons on
  int32_t buffer_id;
  void* buffer;
  int32_t buffer_width, buffer_height, buffer_depth;
};

// Display (28 bytes).
struct gw_display {
  int32_t origin_x, origin_y;
  int32_t width, height;
  qVec3 clear_color;
};
static_assert(sizeof(gw_display) == 28);

// Camera (488 bytes in the file).
enum : uint32_t {
  GW_CAM_LISTENER = 0x1,
  GW_CAM_MATRIX_SET = 0x2,  // matrix given directly
  GW_CAM_MATRIX_STALE = 0x4,
  GW_CAM_UNLIT = 0x8,
};
struct gw_camera {
  gw_node* world;
  gw_node* window;
  gw_node* horizon;
  gw_node* horizon_xz;
  uint32_t flags;
  qVec3 translate;
  qVec3 rotate;
  qVec3 world_translate;
  qVec3 world_rotate;
  qMat34 mtw_matrix;
  qVec3 view_vector;
  qMat34 matrix;
  float near_far[2];
  qVec3 near_clip_view_vector;
  qVec3 far_clip_view_vector;
  float lod_multiplier;
  float inverse_lod_multiplier_squared;
  float zoom_factor[2];
  float base_fov[2];
  float h_fov[2];
  float half_fov[2];
  uint32_t footprint_dirty;
  qVec3 footprint[5];
  uint32_t clip_normals_dirty;
  qVec3 view_clip_normals[6];
  uint32_t rotate_changed;
  qVec3 world_clip_normals[6];
  uint32_t reserved;
  float proj_factor[2];
  int32_t stride;
  uint32_t zone_set;
  uint8_t zone[4];  // count byte and three zone ids
};

// World partition cell and placed instance.
struct gw_partition_instance {
  gw_node* node;
  qMat34 matrix;
  float fade_start, fade_end, fade_scale;
  uint8_t zone_id;
};
// A cell's height box is brought up to date only when something reads it: a flush marks the
// changed cells stale (GW_CELL_BOX_STALE, on the world's stale list) and gwWorldCellBox
// recomputes one; gwWorldSettleCellBoxes recomputes every stale cell of a world.
enum : uint32_t {
  GW_CELL_ON_CHANGED_LIST = 0x1,
  GW_CELL_BOX_VALID = 0x100,
  GW_CELL_BOX_STALE = 0x200,
  GW_CELL_ON_STALE_LIST = 0x400
};
struct gw_cell_reach;
struct gw_partition_cell {
  uint32_t flags;
  uint32_t visibility;
  float corner_x, corner_z;
  qBox box;
  qVec3 sphere_centre;
  float sphere_radius;
  uint8_t unused;
  uint8_t features;  // deformation features placed in the cell
  int16_t node_count;
  gw_node** nodes;
  int32_t instance_count;
  // Bit d: the neighbour at the d-th of the eight steps round the cell (gwWorldReach.cpp) has
  // nodes that reach over the edge into this cell (not stored in scene files).
  uint8_t reach_in;
  gw_partition_instance* instances;
  // What of this cell's nodes reaches over its edges and what the nodes of the cells around it
  // reach into it; null while there is neither (not stored in scene files).
  gw_cell_reach* reach;
};

// World (188 bytes in the file).
enum : uint32_t {
  GW_WORLD_FOG_STATE = 0x1,
  GW_WORLD_FOG_COLOR = 0x2,
  GW_WORLD_FOG_RANGE = 0x4,
  GW_WORLD_FOG_DENSITY = 0x8,
  GW_WORLD_CELLS = 0x10,
  GW_WORLD_FOG_ALTITUDE = 0x20,
};
struct gw_world {
  uint32_t changes;
  int32_t changed_count;
  int32_t changed_capacity;
  gw_partition_cell** changed;
  uint32_t fog_state;
  qVec3 fog_color;
  float fog_near, fog_far;
  float fog_altitude_high, fog_altitude_low;
  float fog_density;
  float origin[2];
  float extents[2];
  float far_corner[2];
  int32_t max_features;
  int32_t virtual_on;
  int32_t map_size[2];
  int32_t map_margin[2];
  float cell_size[2];
  float half_cell[2];
  float inv_cell[2];
  float neg_half_diagonal;
  float tolerance[2];
  int32_t columns, rows;
  gw_partition_cell** row_table;
  qVec3 reserved;
  int32_t light_count;
  gw_node** lights;
  gw_light** light_data;
  int32_t sound_count;
  gw_node** sounds;
  gw_sound** sound_data;
  int32_t rows_owned_elsewhere;
  // Cells whose height box waits for a reader (not stored in scene files).
  int32_t stale_count;
  int32_t stale_capacity;
  gw_partition_cell** stale;
  // 1 while none of the world's own children (those outside the cells) waits for an update:
  // the world's update then skips walking them. Cleared whenever such a child is asked for an
  // update or linked; 0 (walk them) in a world just made or read. Not stored in scene files.
  int32_t children_current;
  // 1 when the cells' reach records must be built again from their nodes before a query reads
  // them (a world just read from a scene file). Not stored in scene files.
  int32_t reach_stale;
};

struct gw_zone_set;
struct gw_di_result;

// ---------------------------------------------------------------------------------------
// Scene module
// ---------------------------------------------------------------------------------------

// Light stamp 1, freeze off; 0.
int gClsInit();
// Frees the scene; 0.
int gClsTerminate();
// Remembers the save registry (set once by the game).
void gClsSetSaveRegistry(void* registry);
// Resets the render hooks; marks the scene started; 0.
int gClsStartScene();
int gClsSceneStarted();
// Deletes every node, frees the pool and the list entries, resets the render hooks and the
// scene file name; 0.
int gClsFreeScene();

// ---------------------------------------------------------------------------------------
// Node pool
// ---------------------------------------------------------------------------------------

// A zeroed node with the creation values, first on the all-nodes list. Ends the program with
// the node resource message when no slot can be had; never returns null.
gw_node* gwNodeNew();
// Adds one block of 2500 slots; 0, or 1 when memory runs out (nothing changed).
int gwNodePoolGrow();
// Gives the slot back (frees the child and parent arrays and the class data); 1 while the node
// still has children, parents or a model; 5 for null.
int gwNodeRelease(gw_node* node);
// Links the node's slot into the free chain (it is handed out next).
void gwNodePoolFree(gw_node* node);
// Links a slot into the free chain by its index (the scene file reader's unused slots).
void gwNodePoolPut(int slot);
int gwNodeCountAllocated();
int gwNodeCountUsed();
// The slot index of a node of the pool, -1 for anything else; the node of a used slot.
int gwNodeSlotIndex(const gw_node* node);
gw_node* gwNodeFromSlot(int slot);
// Message box "This program must Abort." (none in hardware mode 2), the text to the logs,
// the display closed, and a nonzero exit.
[[noreturn]] void gwFatalAbort(const char* text);

// ---------------------------------------------------------------------------------------
// Node lists and per-frame passes
// ---------------------------------------------------------------------------------------

enum gw_list_id : int {
  GW_LIST_ACTION0 = 0,  // 0..5: action callbacks by priority
  GW_LIST_ALL = 6,
  GW_LIST_UPDATE = 7,
  GW_LIST_CAMERAS = 8,
  GW_LIST_LIGHTS = 9,
  GW_LIST_SOUNDS = 10,
  GW_LIST_SEQUENCES = 11,
  GW_LIST_ANIMATES = 12,
  GW_LIST_WORLDS = 13,
  GW_LIST_WINDOWS = 14,
  GW_LIST_DISPLAYS = 15,
  GW_LIST_COUNT = 16,
};

// A list entry; `removed` nonzero = removed (on the update list: no update pending). `key`
// orders the entries of a list (pushes count down, appends up).
struct gw_list_entry {
  gw_node* node;
  gw_list_entry* prev;
  gw_list_entry* next;
  uint32_t removed;
  int64_t key;
};

gw_list_entry* gwListEntryAlloc();
void gwListEntryFree(gw_list_entry* entry);
// Links a new entry for the node at the front (push) or the tail (append); 0. On the update
// list the node's ancestors that are not worlds follow it onto the list.
int gwListPush(int list, gw_node* node);
int gwListAppend(int list, gw_node* node);
// Marks the node's entry removed; 1 when the list is empty, else 0 (also when not found).
int gwListRemove(int list, gw_node* node);
// Unlinks marked entries of every list that has some, then releases the queued nodes; 1 while
// a walk is under way (nothing done), else 0.
int gwListPurge();
void gwListPurgeOne(int list);
int gwNodeQueueDelete(gw_node* node);
void gwListFreeQueued();
int gwNodeRemoveFromClassList(gw_node* node);
// The per-frame pass: each priority's callbacks, then gwListUpdateAll.
void gwListRunActionCallbacks();
int gwListRunCallbacks(gw_list_entry* first);
// Sequences, animates, then the pending updates.
void gwListUpdateAll();
int gwListRunSequences();
int gwListRunAnimates();
// Brings every node on the update list up to date, children before parents; 0.
int gwListFlushUpdates();
int gwNodeUpdateSubtree(gw_node* node);
void gwNodeUpdateUpward(gw_node* node);
// The update step of a changed node: on the update list, needing an update.
void gwNodeRequestUpdate(gw_node* node);
// Entries linked, removed ones not yet purged included.
int gwListCount(int list);
void gwListPrint(int list);
gw_list_entry* gwListHead(int list);
gw_node* gwListFindNode(int list, const char* name);
// One program-wide cursor: a call with a pattern starts at the list head and returns null;
// calls with null return the next node whose description the predicate accepts.
using gwListPredicate = int (*)(const char* description, const char* pattern, int patternLength);
gw_node* gwListFindNext(const char* pattern, int list, gwListPredicate accept);
gw_node* gwListFindPrefix(const char* pattern, int list);
gw_node* gwListFindExact(const char* pattern, int list);
// '*' in the pattern matches exactly one digit.
gw_node* gwListFindWildcard(const char* pattern, int list);
void gwListReset();
// Deletes every node, then frees the entry pool; 0.
int gwListFreeAllNodes();
// While 0, deleting a node touches no list (a whole scene is being torn down).
void gwListSetMaintenance(int value);
int gwListGetMaintenance();

// ---------------------------------------------------------------------------------------
// Node tree operations
// ---------------------------------------------------------------------------------------

// Deletion. gwNodeFree: 5 null, 1 while it has parents or an unknown class.
int gwNodeFree(gw_node* node);
int gwNodeFreeDefault(gw_node* node);
// Off its lists and released (after the current list walk when one is under way); 0.
int gwNodeUnlinkAndRelease(gw_node* node);
// Deletes the node and every descendant not shared with another tree; 1 for null or a node
// with parents.
int gwNodeDeleteTree(gw_node* node);

// Lookup: depth first, the node itself first, children in order.
gw_node* gwNodeFindByName(gw_node* node, const char* name);
// Follows single parents to the root; null (reported) at a node with several parents.
gw_node* gwNodeGetRoot(gw_node* node);

// Node fields (5 for null, else 0).
int gwNodeSetDescription(gw_node* node, const char* text);
int gwNodeSetActive(gw_node* node, int value);
int gwNodeSetAltitudeSurface(gw_node* node, int value);
int gwNodeGetAltitudeSurface(gw_node* node, int* value);
int gwNodeSetIntersectSurface(gw_node* node, int value);
int gwNodeGetIntersectSurface(gw_node* node, int* value);
int gwNodeSetIntersectBBox(gw_node* node, int value);
int gwNodeSetProximity(gw_node* node, int value);
int gwNodeSetLandmark(gw_node* node, int value);
int gwNodeSetCanModify(gw_node* node, int value);
int gwNodeSetClipTo(gw_node* node, int value);
int gwNodeSetOverwrite(gw_node* node, int value);
// 0 clears the zone check; nonzero changes nothing.
int gwNodeSetZoneCheck(gw_node* node, int value);
int gwNodeSetZoneID(gw_node* node, int value);
int gwNodeGetZoneID(gw_node* node, int* value);
int gwNodeEnablePreRenderHook(gw_node* node, int value);
int gwNodeEnablePostRenderHook(gw_node* node, int value);
int gwNodeSetModeBits(gw_node* node, int value);
int gwNodeGetModeBits(gw_node* node);

// Model and callback.
int gwNodeSetModel(gw_node* node, Model3D* model);
int gwNodeGetModel(gw_node* node, Model3D** model);
// Set pushes the node at the front of its priority's list, append at the end; null removes.
int gwNodeSetActionCallback(gw_node* node, gwActionCallback callback);
int gwNodeAppendActionCallback(gw_node* node, gwActionCallback callback);
int gwNodeSetActionPriority(gw_node* node, int priority);

// Children. gwNodeAddChild dispatches on the parent's class; a Sequence parent is refused.
int gwNodeAddChild(gw_node* parent, gw_node* child);
// The class-independent link; 1 (reported) for a link that would make a cycle.
int gwNodeLinkChild(gw_node* parent, gw_node* child);
int gwNodeUnlinkChild(gw_node* parent, gw_node* child);
int gwNodeRemoveChild(gw_node* parent, gw_node* child);
// Sets or clears GW_NODE_SINGLE_PARENT over the subtree (setting stops at shared nodes).
int gwNodeSetSingleParent(gw_node* node, int value);

// Boxes (5 for a null node or null class data; 1 when the box is not valid).
int gwNodeGetBounds(gw_node* node, float out[6]);
int gwNodeGetBoundsRef(gw_node* node, qBox** out);
// Corners of the box under the node's own matrix then the matrix-stack top.
int gwNodeGetBoxCorners(gw_node* node, qVec3 out[8]);
int gwNodeGetBoxCornersXZ(gw_node* node, float out[16]);
// x and z extremes of the transformed box into the box's min x, min z, max x, max z.
int gwNodeGetBoundsXZ(gw_node* node, qBox* out);
int gwNodeGetTransformedBounds(gw_node* node, float out[6]);
// The node's own transform (camera, object3d, animate), null when it has none.
const qMat34* gwNodeOwnMatrix(const gw_node* node);

// Update and transforms.
int gwNodeUpdate(gw_node* node);
int gwNodeUpdateBounds(gw_node* node);
int gwNodeUpdateChildBounds(gw_node* node);
int gwNodeUpdateModelBounds(gw_node* node);
// Multiplies the transforms from the root down to the node onto the matrix-stack top.
int gwNodeBuildNodeToAncestorMatrix(gw_node* node, int mode);
int gwNodeGetWorldPosition(gw_node* node, qVec3* out);
int gwNodeGetWorldRotation(gw_node* node, qVec3* out);
int gwNodeLocalToWorld(gw_node* node, qVec3* point);
int gwNodeGetWorldAttitude(gw_node* node, qVec3* point, qVec3* angles);
// Longest chain from a node to its root that the transform walk accepts.
inline constexpr int GW_MAX_ANCESTOR_CHAIN = 15;
// Deepest subtree the recursive walks (update, copy, search, delete) descend into.
inline constexpr int GW_MAX_TREE_DEPTH = 1024;

// Lighting stamps.
void gwLightsChanged();
void gwLightsFreeze(int value);
// While set, models drawn are lit afresh and their nodes' cached lighting is marked stale (a
// node drawn with a substituted light intensity is relit at its next ordinary draw).
void gwSetRelightFlag(int on);
int gwGetRelightFlag();
uint32_t gwLightStamp();
void gwNodeStampLit(gw_node* node);
// lit_stamp 0 and moved_until := the moved stamp over the subtree.
void gwNodeMarkMoved(gw_node* node);

// ---------------------------------------------------------------------------------------
// Copy, search and subtree walks
// ---------------------------------------------------------------------------------------

gw_node* gwNodeCopyTree(gw_node* node, int copyModels, int remapMaterials);
gw_node* gwNodeCopyTreeEx(gw_node* node, int copyModels, int remapMaterials, int onlyWhenNeeded);
// Copies a node and its children; a shared node (GW_NODE_SHARED) is returned itself.
gw_node* gwNodeCopy(gw_node* node);
int gwNodeCopyBase(gw_node* source, gw_node* copy);
int gwNodeCopyModel(gw_node* source, gw_node* copy);
// Depth first, the node itself, then the children from the last to the first.
gw_node* gwNodeFindSubNode(gw_node* node, const char* name);
using gwNodeWalkFn = int (*)(gw_node* node);
// Stops (1) when the function returns exactly 1; 0 when every node was visited.
int gwNodeWalk(gw_node* node, gwNodeWalkFn fn);
int gwNodeIsUprightFacade(gw_node* node);
void gwNodeSetLighting(gw_node* node, int on);
void gwSphereFromBox(const qBox* box, qVec3* centre, float* radius);
void gwSphereFromCorners(const qVec3 corners[8], qVec3* centre, float* radius);

// ---------------------------------------------------------------------------------------
// Object3d, LOD, sequence, switch and animate nodes
// ---------------------------------------------------------------------------------------

gw_node* gwObject3DNew();
int gwObject3DReset(gw_node* node);
int gwObject3DAddChild(gw_node* node, gw_node* child);
int gwObject3DRemoveChild(gw_node* node, gw_node* child);
int gwObject3DSetTint(gw_node* node, int on);
int gwObject3DSetTintColor(gw_node* node, const qVec3* rgb, float amount);
int gwObject3DSetOpacity(gw_node* node, float opacity);
int gwObject3DGetOpacity(gw_node* node, float* out);
int gwObject3DSetOpacityIsSet(gw_node* node, int on);
int gwObject3DGetOpacityIsSet(gw_node* node, int* out);
int gwObject3DSetScale(gw_node* node, float x, float y, float z);
int gwObject3DGetScale(gw_node* node, float out[3]);
int gwObject3DSetRotate(gw_node* node, float x, float y, float z);
int gwObject3DAddRotate(gw_node* node, float dx, float dy, float dz);
int gwObject3DGetRotate(gw_node* node, float out[3]);
int gwObject3DSetTranslate(gw_node* node, float x, float y, float z);
int gwObject3DAddTranslate(gw_node* node, float dx, float dy, float dz);
int gwObject3DGetTranslate(gw_node* node, float out[3]);
int gwObject3DSetMatrix(gw_node* node, const qMat34* matrix);
// The local matrix; null when the node is not an Object3d.
qMat34* gwObject3DGetMatrix(gw_node* node);
// Marks the cached world matrices stale below a changed node.
void gwNodeMarkWorldStale(gw_node* node);

gw_node* gwLODNew();
int gwLODAddChild(gw_node* node, gw_node* child);
int gwLODRemoveChild(gw_node* node, gw_node* child);
int gwLODSetMeasure(gw_node* node, int measure);
int gwLODSetMorphBand(gw_node* node, int on, float width);
// What a LOD node does at a squared LOD distance (already scaled by the camera's inverse LOD
// multiplier squared): whether its subtree is drawn, and the scale, opacity and morph weight
// the subtree is drawn with (each with whether it applies).
struct gw_lod_choice {
  int visible;
  int scaled;
  qVec3 scale;
  int faded;
  float opacity;
  int morphed;
  float morph;
};
void gwLODChoose(const gw_lod* lod, float distanceSq, gw_lod_choice* out);

gw_node* gwSequenceNew();
// Links the child and inserts the entry {child, duration} at index (0..count).
int gwSequenceAddChild(gw_node* node, gw_node* child, int index, float duration);
int gwSequenceRemoveChild(gw_node* node, gw_node* child);
int gwSequenceSetActive(gw_node* node, int value);
int gwSequenceSetRepeat(gw_node* node, int value);
int gwSequenceSetLoop(gw_node* node, int value);
int gwSequenceSetPause(gw_node* node, int value);
// Advances by the frame time (once per frame for every sequence).
int gwSequenceUpdate(gw_node* node);

int gwSwitchAddChild(gw_node* node, gw_node* child);
int gwSwitchRemoveChild(gw_node* node, gw_node* child);

int gwAnimateAddChild(gw_node* node, gw_node* child);
int gwAnimateRemoveChild(gw_node* node, gw_node* child);
int gwAnimateFree(gw_node* node);
// Advances the keyframe player by the frame time and requests the matrix rebuild.
int gwAnimateUpdate(gw_node* node);

// ---------------------------------------------------------------------------------------
// Light, sound, window and display nodes
// ---------------------------------------------------------------------------------------

gw_node* gwLightNew();
// 1 while the light is linked to worlds.
int gwLightFree(gw_node* node);
int gwLightRemoveChild(gw_node* node, gw_node* child);
int gwLightSetAmbient(gw_node* node, float value);
int gwLightSetDiffuse(gw_node* node, float value);
int gwLightSetTranslate(gw_node* node, float x, float y, float z);
int gwLightSetOrientation(gw_node* node, float x, float y, float z);
// range1 := the smaller, range2 := the larger; equal ranges become (r, r + 10) with a report.
int gwLightSetRanges(gw_node* node, float a, float b);
int gwLightSetDirectional(gw_node* node, int value);
int gwLightSetDirectedSource(gw_node* node);
int gwLightSetPointSource(gw_node* node);
int gwLightSetSaturated(gw_node* node, int value);
int gwLightSetSubdivide(gw_node* node, int value);
int gwLightSetStatic(gw_node* node, int value);
int gwLightSetColor(gw_node* node, float r, float g, float b);
int gwLightGetRanges(gw_node* node, float out[2]);
int gwLightGetOrientation(gw_node* node, float out[3]);
int gwLightGetColor(gw_node* node, float out[3]);
int gwLightComputeWorld(gw_node* node, gw_light* data);
// World values, then the camera-space direction or position (before each camera render).
int gwLightUpdate(gw_node* node);

gw_node* gwSoundNew();
// Stops the voice; 1 while the sound is linked to worlds.
int gwSoundFree(gw_node* node);
int gwSoundRemoveChild(gw_node* node, gw_node* child);
int gwSoundSetName(gw_node* node, const char* name);
int gwSoundSetActive(gw_node* node, int value);
int gwSoundSetTranslate(gw_node* node, float x, float y, float z);
int gwSoundGetTranslate(gw_node* node, float out[3]);
// Starts or moves the node's voice at its world position.
int gwSoundUpdate(gw_node* node);
int gwSoundComputeWorld(gw_node* node, gw_sound* data);

gw_node* gwWindowNew();
int gwWindowRemoveChild(gw_node* node, gw_node* child);
int gwWindowSetResolution(gw_node* node, int width, int height);
int gwWindowGetResolution(gw_node* node, int out[2]);
int gwWindowSetOrigin(gw_node* node, int x, int y);
int gwWindowGetOrigin(gw_node* node, int out[2]);
int gwWindowSetBuffer(gw_node* node, int id);
int gwWindowSetClearPolygon(gw_node* node, int value);
int gwWindowAddClearPolygonVertex(gw_node* node, const qVec3* vertex);
// Hands the polygon to the rasteriser as an occluder; the index of the closed polygon.
int gwWindowCloseClearPolygon(gw_node* node);

gw_node* gwDisplayNew();
int gwDisplayRemoveChild(gw_node* node, gw_node* child);
int gwDisplaySetResolution(gw_node* node, int width, int height);
int gwDisplaySetOrigin(gw_node* node, int x, int y);
// Colour channels 0..1; also the video layer's clear colour.
int gwDisplaySetClearColor(gw_node* node, float r, float g, float b);

// ---------------------------------------------------------------------------------------
// World node: fog, lights and sounds, and the area partition
// ---------------------------------------------------------------------------------------

// Creation: class 2, fog state off, 16 deformation features a cell, map size 1 x 1; first on
// the world list. Freeing frees the partition, the light, sound and changed-cell arrays.
gw_node* gwWorldNew();
int gwWorldFree(gw_node* node);
// Resends the changed fog values to the model module and the rasteriser (all of them when
// several worlds exist) and recomputes the boxes of the changed cells; 0.
int gwWorldUpdate(gw_node* node);

// The partition grid. The z axis runs toward -z: extents and cell size x are positive, z
// negative; the origin is the corner of smallest x and largest z.
int gwWorldSetOrigin(gw_node* node, float x, float z);
int gwWorldSetExtents(gw_node* node, float x, float z);
// Builds the grid (an old one is freed first); 1 (reported) for a cell size of the wrong sign
// or a grid of more than 2^20 cells.
int gwWorldSetPartition(gw_node* node, float sizeX, float sizeZ);
// Frees the cells' arrays and the grid; nodes that were in cells are not unlinked.
int gwWorldFreePartition(gw_node* node);
int gwWorldSetPartitionInclusionTolerance(gw_node* node, float x, float z);
// Values of 256 and more store 255 (reported).
int gwWorldSetPartitionMaxDECFeatureCount(gw_node* node, int n);
// A virtual partition repeats the grid's first and last map-size columns and rows beyond
// its edges. Setting it on marks the nodes in cells (GW_NODE_VIRTUAL_CELL): only those are
// drawn in wrapped copies.
int gwWorldSetVirtualPartition(gw_node* node, int on);
// 5 (reported) without a grid.
int gwWorldInitVirtualPartition(gw_node* node);
// 1 (reported) for a size below 1 or beyond the grid.
int gwWorldSetVirtualPartitionMapSize(gw_node* node, int x, int z);
// The real cell of a grid position; inside 0 when it was wrapped.
int gwWorldWrapCell(gw_node* node, int column, int row, int* columnOut, int* rowOut, int* inside);
// The grid position of a point (floor), then its wrapped cell.
int gwWorldCellAt(gw_node* node, int* column, float x, float z, int* row, int* wrappedColumn, int* wrappedRow,
                  int* inside);
// The cell of a point kept 0.1 inside the world rectangle.
int gwWorldCellAtClamped(gw_node* node, int* column, float x, float z, int* row);
// The cell a box fits (widened by the inclusion tolerance), else -1, -1.
int gwWorldCellForBox(gw_node* node, int* column, float minX, float maxX, float minZ, float maxZ, int* row);
gw_partition_cell* gwWorldGetCell(gw_node* node, int column, int row);
// A landmark, or a node whose box fits no cell, becomes a direct child; others go into the
// cell their box fits.
int gwWorldAddChild(gw_node* node, gw_node* child);
int gwWorldPlaceChild(gw_node* node, gw_node* child, int column, int row);
int gwWorldRemoveChild(gw_node* node, gw_node* child);
void gwWorldMarkCell(gw_node* node, gw_world* data, gw_partition_cell* cell);
int gwWorldTouchCell(gw_node* node, int column, int row);
// The y span of the cell's box from its nodes and instances; the sphere follows it. 0.
int gwWorldUpdateCellBox(gw_partition_cell* cell);
// The cell's height box, recomputed first when a change left it stale; the box, the sphere and
// GW_CELL_BOX_VALID are then current. Null for a null cell.
const qBox* gwWorldCellBox(gw_partition_cell* cell);
// Recomputes the boxes of every stale cell of the world (before a reader walks many cells).
int gwWorldSettleCellBoxes(gw_node* world);
// The lowest and highest y of a box under a matrix.
void gwBoxYRange(const qMat34* matrix, const qBox* box, float out[2]);

// Lights and sounds of the world.
int gwWorldAddLight(gw_node* world, gw_node* light);
int gwWorldRemoveLight(gw_node* world, gw_node* light);
int gwWorldAddSound(gw_node* world, gw_node* sound);
int gwWorldRemoveSound(gw_node* world, gw_node* sound);
// Hands the lights to the frame's light collection (none when unlit is nonzero); 0.
int gwWorldApplyLights(gw_node* world, int unlit);
int gwWorldUpdateLights(gw_node* world);
int gwWorldUpdateSounds(gw_node* world);

// Fog values: stored with their change bit; the next update sends them.
int gwWorldSetFogState(gw_node* world, uint32_t state);
int gwWorldSetFogColor(gw_node* world, float r, float g, float b);
int gwWorldSetFogRange(gw_node* world, float nearFog, float farFog);
int gwWorldSetFogAltitude(gw_node* world, float low, float high);
int gwWorldSetFogDensity(gw_node* world, float density);
int gwWorldGetFogState(gw_node* world, uint32_t* state);
int gwWorldGetFogColor(gw_node* world, float rgb[3]);
int gwWorldGetFogRange(gw_node* world, float* nearFog, float* farFog);
int gwWorldGetFogAltitude(gw_node* world, float* low, float* high);
int gwWorldGetFogDensity(gw_node* world, float* density);
// The save client "GWWorld": one 36-byte fog record per world, named after the world. A
// record of another size is refused (reported).
struct qSaveContext;
void gwWorldSaveAll(qSaveContext* context, void* user);
void gwWorldRestore(qSaveContext* context, const char* item, void* data, uint32_t size, void* user);

// ---------------------------------------------------------------------------------------
// Camera node
// ---------------------------------------------------------------------------------------

struct gw_zone_set;

// A new camera node at the front of the camera list (zoom 1, 1; its view, clip normals and
// footprint to be derived).
gw_node* gwCameraNew();
// Link or unlink through the generic node operations; 5 when either is null.
int gwCameraAddChild(gw_node* camera, gw_node* child);
int gwCameraRemoveChild(gw_node* camera, gw_node* child);
int gwCameraSetActive(gw_node* camera, int on);
// The camera drives the sound listener (setting it lets the listener move at once).
int gwCameraSetListener(gw_node* camera, int on);
// The world's lights are not handed to the renderer.
int gwCameraSetUnlit(gw_node* camera, int on);
// Program-wide: the render traversal's occlusion test of objects (1 at start); 0.
int gwCameraSetObjectHSETest(int value);
int gwCameraGetObjectHSETest();
// Stores an auxiliary pointer (never read) and returns it.
void* gwCameraSetHSEAux(void* pointer);
// The eye offset of the last view update (zero without one).
const qVec3* gwCameraEyeOffset();
// The camera (class 1) and the world (class 2) must both be there: 5, 3, else 0.
int gwCameraSetWorld(gw_node* camera, gw_node* world);
// No checks.
gw_node* gwCameraGetWorld(gw_node* camera);
int gwCameraSetWindow(gw_node* camera, gw_node* window);
// Null for a null node, null class data or another class.
gw_node* gwCameraGetWindow(gw_node* camera);
// Object3d nodes moved to the camera's position (x, y, z; or x and z only) every frame.
int gwCameraSetHorizon(gw_node* camera, gw_node* horizon);
int gwCameraSetHorizonXZ(gw_node* camera, gw_node* horizon);
// Euler angles (radians); set clears the given-matrix mode. A camera with a parent is queued
// for its update.
int gwCameraSetRotate(gw_node* camera, float x, float y, float z);
int gwCameraAddRotate(gw_node* camera, float x, float y, float z);
// The position: translate, or the given matrix's translation row.
int gwCameraSetTranslate(gw_node* camera, float x, float y, float z);
int gwCameraAddTranslate(gw_node* camera, float x, float y, float z);
int gwCameraGetTranslate(gw_node* camera, float* x, float* y, float* z);
int gwCameraSetNearFarClip(gw_node* camera, float nearClip, float farClip);
int gwCameraGetNearFarClip(gw_node* camera, float* nearClip, float* farClip);
int gwCameraSetLODMultiplier(gw_node* camera, float m);
int gwCameraGetLODMultiplier(gw_node* camera, float* m);
// Base field of view (radians); the effective one is it over the zoom (not capped here).
int gwCameraSetFOV(gw_node* camera, float h, float v);
int gwCameraGetFOV(gw_node* camera, float* h, float* v);
// Zoom; the effective field of view is capped at 1.396 per axis.
int gwCameraSetZoom(gw_node* camera, float h, float v);
int gwCameraGetZoom(gw_node* camera, float* h, float* v);
// A fixed zone set (count above 0, no wildcard among its ids); other sets are refused
// silently. 0 (5 or 3 for a bad node).
int gwCameraSetZoneSet(gw_node* camera, const gw_zone_set* set);
// Flags the matrix stale and queues the node's update; marks the children's world matrices
// stale.
void gwCameraMarkMoved(gw_node* camera);
// The camera-to-world matrix from the root down (plus the eye offset), handed to the math
// library as the view; moves the sound listener once per frame.
int gwCameraBuildViewMatrix(gw_node* camera, const qVec3* eyeOffset);
// The view update: the view matrix, the clip-plane normals (camera and world space), the
// footprint and the near and far points along the view.
int gwCameraUpdateView(gw_node* camera);
int gwCameraUpdateViewOffset(gw_node* camera, const qVec3* eyeOffset);
// Moves the horizon nodes of the camera whose view was updated last.
void gwCameraUpdateHorizon();
// Module start and stop: the program-wide camera values back to their start.
void gwCameraResetModule();

// ---------------------------------------------------------------------------------------
// Intersection queries
// ---------------------------------------------------------------------------------------

struct Material;

// One hit: surface normal and point (world space; vertical queries write only the point's y),
// the polygon's attribute word (its zone set's four bytes), the squared distance (nearest-hit
// and radius queries), material (null for box and radius hits), node.
struct gw_di_hit {
  qVec3 normal;
  qVec3 point;
  uint32_t attribute;
  float distance;
  Material* material;
  gw_node* node;
};
inline constexpr int GW_DI_MAX_HITS = 32;
// count: the hits, in the order found (after gwDISegmentNearest the nearest one's index);
// nearest_count: gwDISegmentNearest's hit count.
struct gw_di_result {
  uint8_t count;
  uint8_t nearest_count;
  gw_di_hit hits[GW_DI_MAX_HITS];
};

// The option switches, one set for the whole program. Segment queries stop at their first hit
// (first-hit-only), skip nodes still counted as moving (static-only), test the model of a node
// only when its moved_until is above the threshold (moved-after; on: the frame, off: -1, the
// start value), and skip nodes whose flags share a bit with the exclusion mask, which every
// segment query sets back to 0 when it ends.
void gwDISetFirstHitOnly(int on);
void gwDISetStaticOnly(int on);
void gwDISetMovedAfter(int on, int frame);
// Returns the mask it replaces.
uint32_t gwDISetExcludeFlags(uint32_t mask);
// Every switch back to its start value (the module's start and stop do it).
void gwDIResetOptions();

// Every query flushes pending node updates, works on an identity matrix level and resets its
// results' hit counts. Besides the cells under its points or along its segments, a query tests
// the nodes of neighbouring cells that reach over the edge there (ground, buildings, mechs),
// each node once. A null world or world data gives 5; non-finite coordinates are refused
// (reported) and hit nothing. At most 32 hits a result; further ones are dropped (reported).

// The vertical line through (x, z): every altitude-surface polygon not above y. 0 with hits,
// 1 without.
int gwDIPoint(gw_node* world, gw_di_result* result, float x, float y, float z);
// The highest hit of gwDIPoint at the point (of equal heights, one with zones), as the only
// hit; without one, count 0 and the first hit's attribute the empty zone set. 0.
int gwDIGroundHeight(gw_node* world, const qVec3* point, gw_di_result* result);
// One vertical result per point (at most 24, more reported and cut); heights above the limit
// are not taken. 0.
int gwDIPoints(gw_node* world, const qVec3* points, int count, float heightLimit, gw_di_result* results);
// The hits of the segment p0-p1 along the partition cells it crosses, then the world's direct
// children. 0 with hits, 1 without.
int gwDISegment(gw_node* world, gw_di_result* result, float x0, float y0, float z0, float x1, float y1, float z1);
// gwDISegment, then: nearest_count := the hit count, count := the nearest hit's index; with
// more than one hit each hit's distance is its squared distance from start. 1 without hits.
int gwDISegmentNearest(gw_node* world, const qVec3* start, const qVec3* end, gw_di_result* result);
// Points 2i and 2i + 1 as count / 2 segments (count at most 24), one result each. 0 when a
// segment hit something, else 1.
int gwDISegments(gw_node* world, const qVec3* points, int count, gw_di_result* results);
// The proximity nodes whose spheres come within the radius of the centre (distance test), whose
// names begin with the prefix (null: any; a subtree whose root does not match is skipped), and,
// with the sight test, that the segment from the centre reaches (nodes with the sight-test
// flag). Hit: point = sphere centre, distance squared (0 without the test), node. 0 with hits,
// 1 without, or the cell lookup's error.
int gwDIRadius(gw_node* world, const qVec3* centre, const char* prefix, float radius, int distanceTest, int sightTest,
               gw_di_result* result);

// ---------------------------------------------------------------------------------------
// Camera render traversal and cell rendering
// ---------------------------------------------------------------------------------------

// A software frame of the camera's world: view and lights prepared, the span buffer reset
// (spanBuffer), the zone filter chosen, cells and the world's children drawn, the queues
// flushed (the 2-D overlay drawn between them with overlay). 0; 1 without a world.
int gwCameraRender(gw_node* camera, int overlay, int spanBuffer);
// The same through the Direct3D scene bracket.
int gwCameraRenderHW(gw_node* camera, int overlay);
// One subtree drawn in its place in the world; 1 when either node is null.
int gwCameraRenderNode(gw_node* camera, gw_node* root, int hardware);
// Hands every lens flare the camera can see (no hit on the sight line) to the flare list.
int gwCameraTestFlares(gw_camera* camera, int first);
// One traversal step: zone test, hooks, and the class's render step.
void gwRenderNode(gw_node* node, int siblings);
// The zone set of the last whole-world render.
int gwCameraGetFrameZoneSet(gw_zone_set* out);
// Dynamic level of detail: while on, every render steps the LOD multiplier (0.6..1.0) toward
// the frame time 1 / rate (0.04 s for rate 0).
void gwCameraSetDynamicLOD(int on, float rate);
// The traversal's frame state back to its start values (the module's stop does it).
void gwRenderReset();

// The world's partition cells under the camera's footprint, ring by ring from the camera's
// cell, then the world's direct children.
int gwCameraRenderWorld(gw_node* world, gw_node* camera, gw_camera* data);
int gwCameraRenderCells(gw_node* world, gw_node* camera, gw_camera* data);
int gwCameraRenderWorldChildren(gw_node* world);
// Fill the tiler's rings (fixed or wrapping grid); 0 or the cell lookup's error.
int gwCameraTileFootprint(gw_node* world, gw_world* data, gw_camera* camera);
int gwCameraTileFootprintVirtual(gw_node* world, gw_world* data, gw_camera* camera);
// Reorders the points (room for n + 1) so that the first h are their convex hull in x, z,
// clockwise seen with z up; h, or 0 (reported) when the walk does not close.
int gwFindConvexHullXZ(qVec3* points, int n);
// Pseudo-angle in [0, 4) and L1 distance from p to q in x, z.
void gwDiamondAngle(const qVec3* p, const qVec3* q, float* angle, float* distance);

// ---------------------------------------------------------------------------------------
// Render hooks and the scene file name (the render traversal and the scene file use them)
// ---------------------------------------------------------------------------------------

using gwRenderHook = void (*)(gw_node* node);
// Installs the hook (null: the do-nothing hook); returns the previous one.
gwRenderHook gwSetPreRenderHook(gwRenderHook hook);
gwRenderHook gwSetPostRenderHook(gwRenderHook hook);
// Empties the remembered path of the last scene file written or read (freeing the scene does).
void gClsClearSceneFileName();
// Remembers the path as the scene file for gClsReloadModels without writing or reading it: for
// a caller that has built again exactly the scene the file holds.
void gClsSetSceneFileName(const char* path);

// ---------------------------------------------------------------------------------------
// Binary scene file (.qbd)
// ---------------------------------------------------------------------------------------

// The header at offset 0 (36 bytes, little-endian).
struct gw_qbd_header {
  uint32_t magic;    // 0x02971222
  uint32_t version;  // 27
  int32_t texture_count;
  uint32_t texture_dir_offset;  // always 36
  uint32_t materials_offset;
  uint32_t models_offset;
  int32_t slot_count;  // node slots in the node section
  int32_t free_head;   // first free slot, -1 for none
  uint32_t slots_offset;
};

// Writes the whole scene (textures, materials, models, nodes) to the file, which is put in
// place only when complete: 0, or -1 (reported; an old file of that name stays). The scene is
// brought up to date first. Sequence, animate and switch nodes are not stored (reported): the
// lists that name them leave them out. The path is remembered for gClsReloadModels.
int gClsWriteQBDFile(const char* path);
// Replaces the scene by the file's: 0, or -1 (reported) for a missing, foreign, short or
// damaged file; the sections read before a failure stay. The path is remembered.
int gClsReadQBDFile(const char* path);
// The file opened for reading after a valid header (magic and version 27), or null (reported).
FILE* gClsOpenQBDFile(const char* path, gw_qbd_header* header);
// Reads the node's model (with the subtree flag, each descendant's) again from the scene file
// last written or read: 0, or 1 without a remembered path or a usable file.
int gClsReloadModels(gw_node* node, int subtree);
int gClsReloadNodeModels(FILE* file, const gw_qbd_header* header, gw_node* node, int subtree);
// A node's slot index, -1 for null or a node outside the pool; the same for a slot in use
// only; the node of a slot, null outside the pool.
int gClsNodeToIndex(const gw_node* node);
int gClsNodeToIndexUsed(const gw_node* node);
gw_node* gClsIndexToNode(int index);

// ---------------------------------------------------------------------------------------
// Node-tree archive ("qbd\mechlib.qbd")
// ---------------------------------------------------------------------------------------

// A library of named node trees (object3d nodes with their models) in an archive file. A tree
// is read on its first request and cached: asking again for the same name (exactly, case
// counts) returns the same root. Archive names are found whatever their case. The trees are
// scene nodes; the library never frees them.
class CNodeTreeArchive : public CQArchive {
 public:
  CNodeTreeArchive();
  ~CNodeTreeArchive() override;

  // Opens the library: 1 when the archive opened with "version" 27 and "format" 1 and its
  // material table was read; otherwise 0 and the archive is closed again.
  int Open(const char* path);
  // The root of the named tree (read, its materials and textures resolved against the
  // engine's tables, strips built when strip building is on), or null when the library has no
  // such tree or it is damaged (reported; nothing of it is kept).
  gw_node* GetTree(const char* name);
  // Forgets the cached trees (the nodes stay in the scene) and the material table; closes.
  // When the materials were marked changed, the table is first written back into the file as
  // its "materials" entry (the file is rewritten whole under a temporary name and put in
  // place only when complete; a failed write is reported and leaves the file as it was).
  int Close();
  // Marks the material table changed (or not); nothing in the library itself sets it.
  void SetMaterialsChanged(bool changed) { materialsChanged_ = changed; }

 private:
  struct Input;
  struct MaterialEntry;
  bool ReadMaterials();
  std::vector<uint8_t> PackMaterials() const;
  bool WriteMaterialsBack();
  Material* ResolveMaterial(uint32_t index);
  gw_node* ReadNode(Input& in, gw_node* parent);
  bool ReadModel(Input& in, Model3D* model);

  std::vector<MaterialEntry> materials_;  // in the order of the "materials" entry
  // The trees read, in reading order, under the name they were asked for (compared exactly;
  // the stored root's own name may differ from its entry's).
  struct CachedTree {
    std::string name;
    gw_node* root;
  };
  std::vector<CachedTree> cache_;
  int depth_ = 0;  // nesting of the node being read
  bool materialsChanged_ = false;
};
