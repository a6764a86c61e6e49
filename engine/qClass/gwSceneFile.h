// The binary scene file's records and steps, shared by its reader, its writer, the node-tree
// archive and the tests.
//
// Records are packed field by field, 32-bit little-endian, in the layouts of the scene file.
// Pointer fields carry no information in a file: a pointer is written as 1 when it is set and
// 0 when it is null (node references and models as their indices where the layout says so),
// and readers set every pointer themselves.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qClass.h"
#include "qClsLocal.h"

// Record sizes in the file.
enum : int {
  GW_FILE_CAMERA = 488,
  GW_FILE_WORLD = 188,
  GW_FILE_CELL = 72,
  GW_FILE_WINDOW = 248,
  GW_FILE_DISPLAY = 28,
  GW_FILE_OBJECT3D = 144,
  GW_FILE_LOD = 80,
  GW_FILE_LIGHT = 208,
  GW_FILE_SOUND = 148,
  GW_QBD_HEADER_SIZE = 36,
};
inline constexpr uint32_t GW_QBD_MAGIC = 0x02971222;
inline constexpr uint32_t GW_QBD_VERSION = 27;

// Little-endian writing into a fixed record.
struct gwPack {
  uint8_t* p;
  size_t at = 0;
  void u32(uint32_t v) {
    // One copy on a little-endian machine (a scene file packs thousands of node slots).
    if constexpr (std::endian::native == std::endian::little)
      std::memcpy(p + at, &v, 4);
    else
      for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
    at += 4;
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void ptr(const void* v) { u32(v ? 1u : 0u); }
  // Where the running scene holds a list, the file says only whether the list has entries: an
  // emptied list keeps its array in memory, and a scene read gives it none.
  void list(int32_t count) { u32(count > 0 ? 1u : 0u); }
  void vec3(const qVec3& v) { f32(v.x), f32(v.y), f32(v.z); }
  void box(const qBox& b) { vec3(b.min), vec3(b.max); }
  void mat(const qMat34& m) { vec3(m.X), vec3(m.Y), vec3(m.Z), vec3(m.T); }
  void bytes(const void* data, size_t n) {
    std::memcpy(p + at, data, n);
    at += n;
  }
  void u8(uint8_t v) { p[at++] = v; }
  void u16(uint16_t v) { u8(static_cast<uint8_t>(v)), u8(static_cast<uint8_t>(v >> 8)); }
};

// Little-endian reading from a fixed record.
struct gwUnpack {
  const uint8_t* p;
  size_t at = 0;
  uint32_t u32() {
    uint32_t v;
    if constexpr (std::endian::native == std::endian::little)
      std::memcpy(&v, p + at, 4);
    else
      v = static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
          static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
    at += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  void skip(size_t n) { at += n; }
  qVec3 vec3() {
    qVec3 v;
    v.x = f32(), v.y = f32(), v.z = f32();
    return v;
  }
  qBox box() {
    qBox b;
    b.min = vec3(), b.max = vec3();
    return b;
  }
  qMat34 mat() {
    qMat34 m;
    m.X = vec3(), m.Y = vec3(), m.Z = vec3(), m.T = vec3();
    return m;
  }
  void bytes(void* data, size_t n) {
    std::memcpy(data, p + at, n);
    at += n;
  }
  uint8_t u8() { return p[at++]; }
  uint16_t u16() {
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
};

// The node record (208 bytes). Pointers as above; the model as `modelIndex`, the parent and
// child arrays as 1 or 0 by their counts.
void gwPackNode(const gw_node& node, int32_t modelIndex, uint8_t* out);
// Every field; pointers null (the model's index in *modelIndex).
void gwUnpackNode(const uint8_t* in, gw_node* node, int32_t* modelIndex);

// Class data records. The camera's four node references are given as slot indices.
void gwPackCamera(const gw_camera& c, const int32_t refs[4], uint8_t* out);
void gwUnpackCamera(const uint8_t* in, gw_camera* c, int32_t refs[4]);
void gwPackWorld(const gw_world& w, uint8_t* out);
void gwUnpackWorld(const uint8_t* in, gw_world* w);
void gwPackCell(const gw_partition_cell& c, uint8_t* out);
void gwUnpackCell(const uint8_t* in, gw_partition_cell* c);
void gwPackWindow(const gw_window& w, uint8_t* out);
void gwUnpackWindow(const uint8_t* in, gw_window* w);
void gwPackDisplay(const gw_display& d, uint8_t* out);
void gwUnpackDisplay(const uint8_t* in, gw_display* d);
void gwPackObject3d(const gw_object3d& o, uint8_t* out);
void gwUnpackObject3d(const uint8_t* in, gw_object3d* o);
void gwPackLOD(const gw_lod& l, uint8_t* out);
void gwUnpackLOD(const uint8_t* in, gw_lod* l);
void gwPackLight(const gw_light& l, uint8_t* out);
void gwUnpackLight(const uint8_t* in, gw_light* l);
void gwPackSound(const gw_sound& s, uint8_t* out);
void gwUnpackSound(const uint8_t* in, gw_sound* s);

// ---- the steps of the scene file -----------------------------------------------------------------

// Writes every pool slot and then each stored node's class data and lists: the slot count
// (0 for an empty pool, or after a failed write). *freeHead receives the head of the free
// chain as written (slots of nodes that cannot be stored are written as free).
int gClsWriteNodes(FILE* file, int32_t* freeHead);
// Reads `slotCount` slots with their class data and lists into the (empty) pool: the pool's
// slot total, or -1 (reported) for a short or damaged section.
int gClsReadNodes(int slotCount, int32_t freeHead, FILE* file);
