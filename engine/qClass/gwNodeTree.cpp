// The node-tree archive: a library of named, ready-made node trees (mechs, cockpit parts,
// markers) in one archive file, read on first request, their materials resolved against the
// engine's shared tables, their polygons merged into strips when strip building is on, and
// cached so that later requests return the same nodes.
//
// Entries (32-bit little-endian): "version" 27, "format" 1; "materials": a count, then per
// material its first 40 bytes (the texture reference non-zero when a counted texture name
// follows); each tree under its name: its nodes depth first, each node record (208 bytes, an
// object3d), its object3d data (144 bytes), its model when the record's model field is not 0
// (92 bytes of model record, vertices, normals, morph vectors, 36-byte polygons whose
// material is an index into the archive's materials, then per polygon its vertex indices, its
// normal indices, texture coordinates and colours when their references are not 0), then its
// children. Everything read is checked; a damaged tree is reported and gives no tree.
#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gwSceneFile.h"
#include "qArchive.h"
#include "qImage.h"
#include "qModel.h"
#include "qVideo.h"

namespace {

constexpr uint32_t kVersion = 27, kFormat = 1;
constexpr size_t kMaterial = 40, kModelHeader = 92, kPolygon = 36;
constexpr uint32_t kPolygonBits = QPOLY_COUNT_MASK | QPOLY_BACKFACE | QPOLY_NORMALS | QPOLY_STRIP;
constexpr uint32_t kMaxName = 1024;

// The 4-byte entry's value; false (reported with what was found) when it cannot be read.
bool readU32Entry(CQArchive& a, const char* name, int* value) {
  uint8_t b[4] = {};
  uint32_t size = sizeof b;
  const int index = a.Find(name);
  if (index < 0) {
    Q_REPORT(QERR_FAILURE, "Node tree library %s: no \"%s\" entry (expected 4 bytes)", a.GetPath(), name);
    return false;
  }
  if (a.Read(index, b, &size) != 0 || size != 4) {
    Q_REPORT(QERR_FAILURE, "Node tree library %s: the \"%s\" entry cannot be read (expected 4 bytes, found %u)",
             a.GetPath(), name, a.GetEntry(index) ? a.GetEntry(index)->size : 0u);
    return false;
  }
  *value = static_cast<int>(gwUnpack{b}.u32());
  return true;
}

void unpackMaterial(const uint8_t* p, Material* m, uint32_t* textureRef) {
  gwUnpack u{p};
  m->alpha = u.u8();
  m->flags = u.u8();
  m->pixel = u.u16();
  for (float& c : m->color) c = u.f32();
  *textureRef = u.u32();
  m->texture = nullptr;
  m->reserved = u.u32();
  m->factors[0] = u.f32();
  m->factors[1] = u.f32();
  m->soil = u.i32();
  m->cycle = nullptr;  // cycles are not part of the format
  m->prev = m->next = -1;
  // A template is a plain shared material: no free, cycled or owned-texture state.
  m->flags &= static_cast<uint8_t>(~(QMATL_FREE | QMATL_CYCLED | QMATL_OWNS_TEXTURE));
}

// The stored form of a material: unpackMaterial's fields in its order; the texture reference
// says only whether a name follows, and the cycle is never stored.
void packMaterial(const Material& m, bool named, uint8_t* out) {
  gwPack w{out};
  w.u8(m.alpha);
  w.u8(m.flags);
  w.u16(m.pixel);
  for (float c : m.color) w.f32(c);
  w.u32(named ? 1u : 0u);
  w.u32(m.reserved);
  w.f32(m.factors[0]);
  w.f32(m.factors[1]);
  w.i32(m.soil);
  w.u32(0);
}

}  // namespace

// Reads through the archive's handle, never past the end of the entry (a tree is many small
// records, read through a buffer).
struct CNodeTreeArchive::Input : plBoundedRead {
  Input(plFileHandle h, uint32_t size) : plBoundedRead(h, size) {}
  bool get(void* data, uint32_t n) { return Read(data, n); }
  bool fits(uint64_t count, uint64_t each) const { return count <= left / each; }
};

struct CNodeTreeArchive::MaterialEntry {
  Material* material;  // the template until resolved, then the engine's shared material
  int resolved;
  char* texture;  // the texture's name, or null
};

CNodeTreeArchive::CNodeTreeArchive() = default;

CNodeTreeArchive::~CNodeTreeArchive() { Close(); }

int CNodeTreeArchive::Open(const char* path) {
  Close();
  const int opened = CQArchive::Open(path);
  int version = 0, format = 0;
  const bool read = opened && readU32Entry(*this, "version", &version) && readU32Entry(*this, "format", &format);
  if (!read || version != static_cast<int>(kVersion) || format != static_cast<int>(kFormat)) {
    if (read)
      Q_REPORT(QERR_FAILURE, "Node tree library %s: version %d format %d, expected %u and %u", path, version, format,
               kVersion, kFormat);
    CQArchive::Close();
    return 0;
  }
  if (!ReadMaterials()) {
    Close();
    return 0;
  }
  return 1;
}

bool CNodeTreeArchive::ReadMaterials() {
  uint32_t size = 0;
  plFileHandle h = Seek(Find("materials"), &size);
  if (h == PL_INVALID_FILE) return true;  // no materials: the table stays empty
  Input in{h, size};
  uint8_t word[4];
  if (!in.get(word, 4)) return true;
  const uint32_t count = gwUnpack{word}.u32();
  if (!in.fits(count, kMaterial)) {
    Q_REPORT(QERR_FAILURE, "Node tree library: %u materials do not fit their entry", count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b[kMaterial];
    if (!in.get(b, kMaterial)) {
      Q_REPORT(QERR_FAILURE, "Node tree library: material %u cut short", i);
      return false;
    }
    auto* m = static_cast<Material*>(std::calloc(1, sizeof(Material)));
    uint32_t textureRef = 0;
    unpackMaterial(b, m, &textureRef);
    MaterialEntry entry{m, 0, nullptr};
    materials_.push_back(entry);
    if (textureRef == 0) continue;
    uint8_t len[4];
    uint32_t n = 0;
    if (in.get(len, 4)) n = gwUnpack{len}.u32();
    std::vector<char> name(static_cast<size_t>(n < kMaxName ? n : 0) + 1, 0);
    if (n == 0 || n >= kMaxName || !in.get(name.data(), n)) {
      Q_REPORT(QERR_FAILURE, "Node tree library: texture name of material %u damaged", i);
      return false;
    }
    materials_.back().texture = strdup(name.data());
  }
  return true;
}

Material* CNodeTreeArchive::ResolveMaterial(uint32_t index) {
  if (index >= materials_.size()) return nullptr;
  MaterialEntry& e = materials_[index];
  if (e.resolved) return e.material;
  Material* templ = e.material;
  if (e.texture) templ->texture = TextureAdd(e.texture);
  if ((templ->flags & QMATL_TEXTURED) && !templ->texture) templ->texture = qImgGetDefaultTexture();
  if (!(templ->flags & QMATL_TEXTURED)) templ->pixel = static_cast<uint16_t>(qVidColorToPixel(templ->color));
  Material* shared = gModMatlGet(templ);
  if (!shared) return nullptr;
  std::free(templ);
  std::free(e.texture);
  e.texture = nullptr;
  e.material = shared;
  e.resolved = 1;
  return shared;
}

std::vector<uint8_t> CNodeTreeArchive::PackMaterials() const {
  std::vector<uint8_t> out(4, 0);
  gwPack{out.data()}.u32(static_cast<uint32_t>(materials_.size()));
  for (const MaterialEntry& e : materials_) {
    // A resolved material names its texture by the texture directory's entry; an unresolved
    // one still holds the name it was read with.
    const char* texture = e.resolved ? (e.material->texture ? e.material->texture->name : nullptr) : e.texture;
    const bool named = texture && *texture;
    const size_t at = out.size();
    out.resize(at + kMaterial + (named ? 4 + std::strlen(texture) : 0));
    packMaterial(*e.material, named, out.data() + at);
    if (named) {
      gwPack w{out.data() + at + kMaterial};
      w.u32(static_cast<uint32_t>(std::strlen(texture)));
      w.bytes(texture, std::strlen(texture));
    }
  }
  return out;
}

// Every entry but "materials" is copied as it stands, then the packed table is added through
// the entry writer; the new file replaces the old one only once it is complete.
bool CNodeTreeArchive::WriteMaterialsBack() {
  const std::string path = GetPath() ? GetPath() : "";
  if (path.empty()) return false;
  struct Kept {
    std::string name, source;
    plFileTime time;
    bool hasSource;
    std::vector<uint8_t> data;
  };
  std::vector<Kept> kept;
  for (int i = 0; i < GetCount(); ++i) {
    const qArchiveEntry* e = GetEntry(i);
    if (!e) continue;
    const std::string name(e->name, strnlen(e->name, sizeof e->name));
    if (strcasecmp(name.c_str(), "materials") == 0) continue;
    Kept k{name, std::string(e->source, strnlen(e->source, sizeof e->source)), e->time,
           (e->flags & Q_ARCHIVE_HAS_SOURCE) != 0, std::vector<uint8_t>(e->size)};
    uint32_t size = e->size;
    if (Read(i, k.data.data(), &size) != 0) {
      Q_REPORT(QERR_FAILURE, "Node tree library %s: entry %s cannot be read; materials not written", path.c_str(),
               name.c_str());
      return false;
    }
    kept.push_back(std::move(k));
  }
  struct Table {
    std::vector<uint8_t> bytes;
    bool written = false;
  } table{PackMaterials()};
  const std::string temporary = path + ".new";
  CQArchive out;
  bool ok = out.Create(temporary.c_str()) != 0;
  for (const Kept& k : kept)
    ok = ok && out.AddEntry(k.name.c_str(), k.data.data(), static_cast<uint32_t>(k.data.size()),
                            k.hasSource ? k.source.c_str() : nullptr, k.hasSource ? &k.time : nullptr) != 0;
  ok = ok &&
       out.AddEntryWith(
           "materials",
           [](plFileHandle file, void* user) -> uint32_t {
             auto* t = static_cast<Table*>(user);
             uint32_t put = 0;
             const auto size = static_cast<uint32_t>(t->bytes.size());
             t->written = plFileWrite(file, t->bytes.data(), size, &put) && put == size;
             return put;
           },
           &table) != 0 &&
       table.written;
  ok = out.Close() != 0 && ok;
  CQArchive::Close();
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  Q_REPORT(QERR_FAILURE, "Node tree library %s: the material table could not be written back", path.c_str());
  return false;
}

int CNodeTreeArchive::Close() {
  if (materialsChanged_ && GetHandle() != PL_INVALID_FILE) WriteMaterialsBack();
  materialsChanged_ = false;
  cache_.clear();
  for (MaterialEntry& e : materials_) {
    if (!e.resolved) std::free(e.material);
    std::free(e.texture);
  }
  materials_.clear();
  depth_ = 0;
  return CQArchive::Close();
}

namespace {}  // namespace

// The stored model of a node (its 92-byte header already in `m`): arrays read and checked.
bool CNodeTreeArchive::ReadModel(Input& in, Model3D* m) {
  const int vertices = m->vertexCount, normals = m->normalCount, morphs = m->morphCount, polygons = m->polygonCount;
  m->vertexCount = m->normalCount = m->morphCount = m->polygonCount = m->lightCount = 0;
  if (vertices < 0 || vertices > Q_WORK_VERTICES || normals < 0 || normals > Q_WORK_VERTICES || morphs < 0 ||
      morphs > vertices || polygons < 0)
    return false;
  if (m->hitCache < 0 || (m->hitCache > 0 && m->hitCache >= polygons)) m->hitCache = 0;
  auto vec3s = [&in](int n, qVec3** out) {
    if (n == 0) return true;
    if (!in.fits(static_cast<uint64_t>(n), 12)) return false;
    std::vector<uint8_t> b(12 * static_cast<size_t>(n));
    if (!in.get(b.data(), static_cast<uint32_t>(b.size()))) return false;
    *out = static_cast<qVec3*>(std::malloc(sizeof(qVec3) * n));
    gwUnpack u{b.data()};
    for (int i = 0; i < n; ++i) (*out)[i] = u.vec3();
    return true;
  };
  if (!vec3s(vertices, &m->vertices)) return false;
  m->vertexCount = vertices;
  if (!vec3s(normals, &m->normals)) return false;
  m->normalCount = normals;
  if (!vec3s(morphs, &m->morph)) return false;
  m->morphCount = morphs;
  if (polygons == 0) return true;
  if (!in.fits(static_cast<uint64_t>(polygons), kPolygon)) return false;
  std::vector<uint8_t> b(kPolygon * static_cast<size_t>(polygons));
  if (!in.get(b.data(), static_cast<uint32_t>(b.size()))) return false;
  m->polygons = static_cast<ModelPolygon*>(std::calloc(polygons, sizeof(ModelPolygon)));
  struct Refs {
    uint32_t normals, texCoords, colors;
  };
  std::vector<Refs> refs(static_cast<size_t>(polygons));
  for (int i = 0; i < polygons; ++i) {
    gwUnpack u{&b[kPolygon * i]};
    ModelPolygon& p = m->polygons[i];
    p.word = u.u32();
    p.priority = u.i32();
    u.skip(4);
    refs[i].normals = u.u32();
    refs[i].texCoords = u.u32();
    refs[i].colors = u.u32();
    u.skip(4);
    const uint32_t material = u.u32();
    p.zone.count = u.u8();
    for (uint8_t& id : p.zone.ids) id = u.u8();
    const int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
    if ((p.word & ~kPolygonBits) || n < 3 || n > Q_POLY_SLOTS) return false;
    p.material = ResolveMaterial(material);
    if (!p.material) return false;
  }
  for (int i = 0; i < polygons; ++i) {
    ModelPolygon& p = m->polygons[i];
    const int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
    m->polygonCount = i + 1;
    auto indices = [&in, n](int limit, int32_t** out) {
      uint8_t raw[4 * Q_POLY_SLOTS];
      if (!in.get(raw, static_cast<uint32_t>(4 * n))) return false;
      *out = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
      gwUnpack u{raw};
      for (int c = 0; c < n; ++c) {
        (*out)[c] = u.i32();
        if ((*out)[c] < 0 || (*out)[c] >= limit) return false;
      }
      return true;
    };
    if (!indices(vertices, &p.vertices)) return false;
    if ((p.word & QPOLY_NORMALS) && refs[i].normals) {
      if (!indices(normals, &p.normals)) return false;
    } else {
      p.word &= ~QPOLY_NORMALS;
    }
    if (refs[i].texCoords) {
      uint8_t raw[8 * Q_POLY_SLOTS];
      if (!in.get(raw, static_cast<uint32_t>(8 * n))) return false;
      p.texCoords = static_cast<qVec2*>(std::malloc(sizeof(qVec2) * n));
      gwUnpack u{raw};
      for (int c = 0; c < n; ++c) p.texCoords[c] = {u.f32(), u.f32()};
    } else if (p.material->flags & QMATL_TEXTURED) {
      p.texCoords = static_cast<qVec2*>(std::calloc(n, sizeof(qVec2)));
    }
    if (refs[i].colors) {
      if (!vec3s(n, &p.colors)) return false;
    } else {
      p.colors = static_cast<qVec3*>(std::malloc(sizeof(qVec3) * n));
      for (int c = 0; c < n; ++c) p.colors[c] = {255, 255, 255};
    }
    p.lightCache = static_cast<float*>(std::calloc(n, sizeof(float)));
  }
  return true;
}

namespace {

void unpackModelHeader(const uint8_t* p, Model3D* m) {
  gwUnpack u{p};
  m->displayMode = u.i32();
  m->facadeKind = u.i32();
  m->flags = u.u32();
  u.skip(4);  // the reference count follows the nodes
  m->polygonCount = u.i32();
  m->vertexCount = u.i32();
  m->normalCount = u.i32();
  m->morphCount = u.i32();
  u.skip(4);  // point lights are not part of the format
  m->morphWeight = u.f32();
  m->scrollU = u.f32();
  m->scrollV = u.f32();
  m->scrollStamp = u.u32();
  u.skip(20);
  m->center = u.vec3();
  m->radius = u.f32();
  m->hitCache = u.i32();
}

void mergeStrips(gw_node* node, int depth) {
  if (depth > GW_MAX_TREE_DEPTH) return;
  for (int i = 0; i < node->child_count; ++i) mergeStrips(node->children[i], depth + 1);
  if (node->graphics_data) gModBuildStrips(node->graphics_data, 0x7FFFFFFF, 4);
}

}  // namespace

gw_node* CNodeTreeArchive::ReadNode(Input& in, gw_node* parent) {
  if (depth_ >= GW_MAX_TREE_DEPTH) {
    Q_REPORT(QERR_FAILURE, "Node tree deeper than %d nodes", GW_MAX_TREE_DEPTH);
    return nullptr;
  }
  uint8_t record[GW_NODE_FILE_SIZE];
  uint8_t data[GW_FILE_OBJECT3D];
  if (!in.get(record, sizeof record) || !in.get(data, sizeof data)) {
    Q_REPORT(QERR_FAILURE, "Node tree cut short");
    return nullptr;
  }
  gw_node stored;
  int32_t modelField = 0;
  gwUnpackNode(record, &stored, &modelField);
  if (stored.class_type != GW_CLASS_OBJECT3D || stored.child_count < 0) {
    Q_REPORT(QERR_FAILURE, "Node tree holds a node of class %u", stored.class_type);
    return nullptr;
  }
  ++depth_;
  gw_node* node = gwObject3DNew();
  gwUnpackObject3d(data, static_cast<gw_object3d*>(node->class_data));
  // The stored record over the new node, which keeps its class data, its update state and its
  // place on the lists; every pointer of the stored record is meaningless.
  const uint32_t keep = node->flags & (GW_NODE_ON_UPDATE_LIST | GW_NODE_NEEDS_UPDATE);
  std::memcpy(node->description, stored.description, sizeof node->description);
  node->description[sizeof node->description - 1] = 0;
  node->flags = (stored.flags & ~(GW_NODE_ON_UPDATE_LIST | GW_NODE_NEEDS_UPDATE)) | keep;
  node->kind_bits = stored.kind_bits;
  node->dirty = stored.dirty;
  node->zone_id = stored.zone_id;
  if (stored.action_priority >= 0 && stored.action_priority <= 5) node->action_priority = stored.action_priority;
  node->sphere_centre = stored.sphere_centre;
  node->sphere_radius = stored.sphere_radius;
  node->bounds = stored.bounds;
  node->model_bounds = stored.model_bounds;
  node->children_bounds = stored.children_bounds;
  node->lit_stamp = stored.lit_stamp;
  node->moved_until = stored.moved_until;
  if (parent) gwNodeAddChild(parent, node);

  bool ok = true;
  if (modelField != 0) {
    uint8_t header[kModelHeader];
    Model3D* model = gModModelNew();
    if (in.get(header, sizeof header)) {
      unpackModelHeader(header, model);
      ok = ReadModel(in, model);
    } else {
      ok = false;
    }
    gwNodeSetModel(node, model);
    if (!ok) Q_REPORT(QERR_FAILURE, "Node tree: the model of node %s is damaged", node->description);
  }
  for (int i = 0; ok && i < stored.child_count; ++i)
    if (!ReadNode(in, node)) ok = false;
  --depth_;
  if (ok) return node;
  // The part read so far goes (the caller deletes the whole tree from its root).
  if (!parent) gwNodeDeleteTree(node);
  return nullptr;
}

gw_node* CNodeTreeArchive::GetTree(const char* name) {
  if (!name) return nullptr;
  // A damaged tree is kept as a null root: it is reported once, not at every request.
  for (const CachedTree& t : cache_)
    if (t.name == name) return t.root;
  uint32_t size = 0;
  plFileHandle h = Seek(Find(name), &size);
  if (h == PL_INVALID_FILE) return nullptr;
  Input in{h, size};
  depth_ = 0;
  gw_node* root = ReadNode(in, nullptr);
  if (!root) {
    Q_REPORT(QERR_FAILURE, "Node tree library %s: tree \"%s\" is damaged at byte %u of its %u-byte entry", GetPath(),
             name, uint32_t(size - in.left), size);
    cache_.push_back({name, nullptr});
    return nullptr;
  }
  gwListFlushUpdates();
  if (gModGetStripBuilding()) mergeStrips(root, 0);
  cache_.push_back({name, root});
  return root;
}
