// The binary scene file (.qbd): a whole scene, every texture entry, material, model and node
// of the running engine, in one file that reads back into the same node slots.
//
// Layout: a 36-byte header, then the texture directory, the materials, the models (sections
// of the image and model modules), then the node section: every pool slot (the 208-byte node
// record and its slot word), followed, slot by slot, by each stored node's class data and node
// lists. References between nodes are slot indices; models are model indices.
//
// Sequence, animate and switch nodes are not stored: their slots are written as free slots and
// every list that names them leaves them out (reported), so that no node read back points at a
// free slot. A file is written under a temporary name and put in place only when complete.
// Reading checks every count, index and link before the scene is built: a damaged file gives a
// report and a failed read, never a broken scene.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/plCore.h"
#include "core/plFile.h"
#include "gwSceneFile.h"
#include "qImage.h"
#include "qModel.h"
#include "qPool.h"

namespace {

constexpr int kSlot = GW_NODE_FILE_SLOT_SIZE;
constexpr int kRecord = GW_NODE_FILE_SIZE;
constexpr uint32_t kTopByte = 0xFF000000u;
constexpr int kMaxCells = 1 << 20;

gwSlot* slotAt(int index) {
  return &gCls.pool.blocks[index / gCls.pool.slotsPerBlock][index % gCls.pool.slotsPerBlock];
}

std::string describe(const gw_node* n) { return std::string(n->description, strnlen(n->description, 36)); }

// Classes whose nodes the file carries.
bool storable(uint32_t cls) { return cls <= GW_CLASS_LOD || cls == GW_CLASS_LIGHT || cls == GW_CLASS_SOUND; }

int32_t sext24(uint32_t word) {
  int32_t v = static_cast<int32_t>(word & GW_SLOT_INDEX_MASK);
  return (v & 0x800000) ? v - 0x1000000 : v;
}

// A file being read, with the bytes left after its position.
struct In {
  FILE* file;
  long size = -1;
  explicit In(FILE* f) : file(f) {
    const long at = std::ftell(f);
    if (at >= 0 && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fseek(f, at < 0 ? 0 : at, SEEK_SET);
  }
  uint64_t left() const {
    const long at = std::ftell(file);
    return (size < 0 || at < 0 || at > size) ? 0 : static_cast<uint64_t>(size - at);
  }
  bool fits(uint64_t count, uint64_t each) const { return count == 0 || count <= left() / each; }
  bool get(void* data, size_t n) { return n == 0 || std::fread(data, n, 1, file) == 1; }
};

// ---- writing ---------------------------------------------------------------------------------------

// The slot array is written in pieces of this many slots.
constexpr int kSlotsPerWrite = 256;

// Every slot's word (the in-use bit clear) and the live slots, in slot order.
Q_POOL_LOOP void scanSlots(std::vector<uint32_t>& words, std::vector<int32_t>& live) {
  for (int b = 0, i = 0; b < gCls.pool.blockCount; ++b)
    for (int j = 0; j < gCls.pool.slotsPerBlock; ++j, ++i) {
      const gwSlot& slot = gCls.pool.blocks[b][j];
      words[i] = slot.slot_word & ~GW_SLOT_IN_USE;
      if (slot.live) live.push_back(i);
    }
}

// A piece of the slot array as free slots: the records zeros, then each slot's word.
Q_POOL_LOOP void packFreeSlots(uint8_t* piece, const uint32_t* words, int count) {
  std::memset(piece, 0, static_cast<size_t>(kSlot) * count);
  for (int j = 0; j < count; ++j) gwPack{piece + static_cast<size_t>(kSlot) * j + kRecord}.u32(words[j]);
}

struct Writer {
  std::vector<uint8_t> stored;  // per slot: the node goes into the file
  // The stored nodes' class data and lists, in slot order, as they follow the slot array.
  std::vector<uint8_t> data;

  int32_t index(const gw_node* n) const {
    const int i = gwNodeSlotIndex(n);
    return (i >= 0 && stored[i]) ? i : -1;
  }

  // The stored nodes of an array (the others are reported and left out).
  std::vector<int32_t> list(gw_node* const* nodes, int count, const gw_node* owner) const {
    std::vector<int32_t> out;
    for (int i = 0; i < count && nodes; ++i) {
      const int32_t at = index(nodes[i]);
      if (at >= 0) {
        out.push_back(at);
      } else if (nodes[i]) {
        Q_REPORT(QERR_WARNING, "Node %s (class %d) is not stored in the scene file; left out of the lists of %s",
                 describe(nodes[i]).c_str(), static_cast<int>(nodes[i]->class_type), describe(owner).c_str());
      }
    }
    return out;
  }

  void put(const uint8_t* bytes, size_t n) { data.insert(data.end(), bytes, bytes + n); }

  void putList(const std::vector<int32_t>& nodes) {
    const size_t at = data.size();
    data.resize(at + 4 * nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) gwPack{&data[at + 4 * i]}.i32(nodes[i]);
  }

  // One stored node's class data and lists: whether anything was written.
  bool node(gw_node* n, const std::vector<int32_t>& parents, const std::vector<int32_t>& children) {
    if (n->action_callback)
      Q_REPORT(QERR_WARNING, "Writing brelk.qbd; node %s has action callback defined.", describe(n).c_str());
    bool wrote = false;
    uint8_t b[GW_FILE_CAMERA];
    switch (n->class_type) {
      case GW_CLASS_CAMERA: {
        const auto* c = static_cast<const gw_camera*>(n->class_data);
        const int32_t refs[4] = {index(c->world), index(c->window), index(c->horizon), index(c->horizon_xz)};
        gwPackCamera(*c, refs, b);
        put(b, GW_FILE_CAMERA);
        wrote = true;
        break;
      }
      case GW_CLASS_WORLD: {
        const auto* w = static_cast<const gw_world*>(n->class_data);
        gwPackWorld(*w, b);
        put(b, GW_FILE_WORLD);
        putList(list(w->lights, w->light_count, n));
        putList(list(w->sounds, w->sound_count, n));
        for (int r = 0; w->row_table && r < w->rows; ++r)
          for (int col = 0; col < w->columns; ++col) {
            gw_partition_cell cell = w->row_table[r][col];
            const std::vector<int32_t> nodes = list(cell.nodes, cell.node_count, n);
            cell.node_count = static_cast<int16_t>(nodes.size());
            gwPackCell(cell, b);
            put(b, GW_FILE_CELL);
            putList(nodes);
          }
        wrote = true;
        break;
      }
      case GW_CLASS_WINDOW:
        gwPackWindow(*static_cast<const gw_window*>(n->class_data), b);
        put(b, GW_FILE_WINDOW);
        wrote = true;
        break;
      case GW_CLASS_DISPLAY:
        gwPackDisplay(*static_cast<const gw_display*>(n->class_data), b);
        put(b, GW_FILE_DISPLAY);
        wrote = true;
        break;
      case GW_CLASS_OBJECT3D:
        gwPackObject3d(*static_cast<const gw_object3d*>(n->class_data), b);
        put(b, GW_FILE_OBJECT3D);
        wrote = true;
        break;
      case GW_CLASS_LOD:
        gwPackLOD(*static_cast<const gw_lod*>(n->class_data), b);
        put(b, GW_FILE_LOD);
        wrote = true;
        break;
      case GW_CLASS_LIGHT: {
        gw_light l = *static_cast<const gw_light*>(n->class_data);
        const std::vector<int32_t> worlds = list(l.worlds, l.world_count, n);
        l.world_count = static_cast<int32_t>(worlds.size());
        gwPackLight(l, b);
        put(b, GW_FILE_LIGHT);
        putList(worlds);
        wrote = true;
        break;
      }
      case GW_CLASS_SOUND: {
        Q_REPORT(QERR_WARNING, "Writing sound node data: Must complete software.");
        gw_sound s = *static_cast<const gw_sound*>(n->class_data);
        const std::vector<int32_t> worlds = list(s.worlds, s.world_count, n);
        s.world_count = static_cast<int32_t>(worlds.size());
        gwPackSound(s, b);
        put(b, GW_FILE_SOUND);
        putList(worlds);
        wrote = true;
        break;
      }
      default: break;  // class 0: its lists only
    }
    if (!parents.empty() || !children.empty()) {
      putList(parents);
      putList(children);
      wrote = true;
    }
    return wrote;
  }
};

// Brings the scene up to date before it is stored: pending node updates done, the worlds' fog
// and changed cells sent, removed list entries and queued deletions gone. What is written is
// then what a reader rebuilds.
void settleScene() {
  gwListFlushUpdates();
  for (gw_list_entry* e = gwListHead(GW_LIST_WORLDS); e; e = e->next)
    if (e->node && !e->removed) {
      gwWorldUpdate(e->node);
      gwWorldSettleCellBoxes(e->node);
    }
  gwListPurge();
  gwListFreeQueued();
}

// ---- reading ---------------------------------------------------------------------------------------

// A slot in use as read, before the scene is built from it.
struct Staged {
  gw_node node{};
  int32_t slot = -1;
  int32_t model = -1;
  void* data = nullptr;  // class data
  int32_t refs[4] = {-1, -1, -1, -1};
  std::vector<int32_t> parents, children;
  std::vector<int32_t> lights, sounds;  // a world's
  std::vector<int32_t> worlds;          // a light's or sound's
  std::vector<gw_partition_cell> cells;
  std::vector<std::vector<int32_t>> cellNodes;
};

// What the last damage found was, for the report that names the file and the section.
std::string gLastDamage;

int damaged(const char* what, long value) {
  Q_REPORT(QERR_FAILURE, "Damaged scene file: %s (%ld)", what, value);
  gLastDamage = std::string(what) + " (" + std::to_string(value) + ")";
  return -1;
}

long fileSize(FILE* f) { return std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1; }

// The report that follows a failed section: the file, where it failed and what was there.
// expectedEnd is where the section must end (-1 when only its reader knows), unit describes
// what fills it.
void reportSection(const char* path, long size, const char* section, uint32_t start, long long expectedEnd,
                   const char* unit) {
  if (expectedEnd > size)
    Q_REPORT(QERR_FAILURE, "%s: file ends at byte %ld inside the %s section (expected %s to byte %lld)", path, size,
             section, unit, expectedEnd);
  else if (!gLastDamage.empty())
    Q_REPORT(QERR_FAILURE, "%s: %s section from byte %u: %s", path, section, start, gLastDamage.c_str());
  else
    Q_REPORT(QERR_FAILURE, "%s: %s section from byte %u cannot be read (expected %s; the file has %ld bytes)", path,
             section, start, unit, size);
}

// The grid of a world read must be the one its sizes give (the lookups index cells by them);
// the values derived from the sizes are computed again as the partition computes them.
bool gridDamaged(gw_world* w) {
  for (float v : {w->origin[0], w->origin[1], w->extents[0], w->extents[1], w->tolerance[0], w->tolerance[1]})
    if (!std::isfinite(v)) return true;
  w->far_corner[0] = w->origin[0] + w->extents[0];
  w->far_corner[1] = w->origin[1] + w->extents[1];
  if (w->rows == 0) return false;
  int columns = 0, rows = 0;
  if (gwPartitionGrid(w, w->cell_size[0], w->cell_size[1], &columns, &rows) != 0) return true;
  if (columns != w->columns || rows != w->rows) return true;
  gwPartitionDerive(w);
  return false;
}

// Sets every slot word of the pool as read, the in-use bit clear (the slots in use set theirs).
Q_POOL_LOOP void putSlotWords(const std::vector<uint32_t>& words) {
  const size_t per = static_cast<size_t>(gCls.pool.slotsPerBlock);
  for (size_t first = 0, b = 0; first < words.size(); first += per, ++b) {
    gwSlot* block = gCls.pool.blocks[b];
    const size_t n = std::min(per, words.size() - first);
    for (size_t j = 0; j < n; ++j) block[j].slot_word = words[first + j] & ~GW_SLOT_IN_USE;
  }
}

// The slot array is read in pieces of this many slots.
constexpr int kSlotsPerRead = 256;

// Copies of the node records that are not all zero, kept in blocks that never move: a record
// is copied once, however many the file holds (a growing array copied them all again each
// time it grew).
class RecordCopies {
 public:
  const uint8_t* add(const uint8_t* record) {
    if (blocks_.empty() || used_ == kSlotsPerRead) {
      blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kRecord) * kSlotsPerRead));
      used_ = 0;
    }
    uint8_t* at = blocks_.back().get() + static_cast<size_t>(kRecord) * used_++;
    std::memcpy(at, record, kRecord);
    return at;
  }

 private:
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  int used_ = 0;
};

struct Reader {
  In in;
  int count = 0;                // slots in the file
  std::vector<uint32_t> words;  // every slot's word
  std::vector<int32_t> index;   // per slot: its entry in staged, -1 for a free slot
  // The slots in use, in slot order. A file holds every slot of the pool, most of them free:
  // only the slots in use are staged, checked and linked, so that reading costs what the
  // scene holds, not what the pool could.
  std::vector<Staged> staged;

  explicit Reader(FILE* f) : in(f) {}
  ~Reader() {
    for (Staged& s : staged) std::free(s.data);
  }

  bool usedSlot(int32_t i) const { return i >= 0 && i < count && index[i] >= 0; }
  Staged& slot(int32_t i) { return staged[static_cast<size_t>(index[i])]; }
  const Staged& slot(int32_t i) const { return staged[static_cast<size_t>(index[i])]; }

  // count node indices, each a slot in use (of class `cls` unless it is 0).
  int list(int count, std::vector<int32_t>& out, uint32_t cls = GW_CLASS_NONE) {
    if (count < 0) return damaged("negative list length", count);
    if (!in.fits(static_cast<uint64_t>(count), 4)) {
      Q_REPORT(QERR_FAILURE, "Error reading Brelk Node list.");
      return -1;
    }
    std::vector<uint8_t> b(4 * static_cast<size_t>(count));
    if (!in.get(b.data(), b.size())) {
      Q_REPORT(QERR_FAILURE, "Error reading Brelk Node list.");
      return -1;
    }
    out.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      out[i] = gwUnpack{&b[4 * i]}.i32();
      if (!usedSlot(out[i])) return damaged("node list names a slot not in use", out[i]);
      if (cls != GW_CLASS_NONE && slot(out[i]).node.class_type != cls)
        return damaged("node list names a node of another class", out[i]);
    }
    return 0;
  }

  template <typename T>
  T* record(size_t size, const char* message, void (*unpack)(const uint8_t*, T*), Staged& s) {
    uint8_t b[GW_FILE_CAMERA];
    if (!in.get(b, size)) {
      Q_REPORT(QERR_FAILURE, "%s", message);
      return nullptr;
    }
    auto* data = static_cast<T*>(gwCacheLineAlloc(1, sizeof(T)));
    s.data = data;
    unpack(b, data);
    return data;
  }

  int refOk(int32_t ref, uint32_t cls) {
    if (ref == -1 || (usedSlot(ref) && slot(ref).node.class_type == cls)) return 0;
    return damaged("camera reference", ref);
  }

  // One slot's class data and lists.
  int node(Staged& s) {
    switch (s.node.class_type) {
      case GW_CLASS_CAMERA: {
        uint8_t b[GW_FILE_CAMERA];
        if (!in.get(b, GW_FILE_CAMERA)) {
          Q_REPORT(QERR_FAILURE, "Error reading node camera data.");
          return -1;
        }
        auto* c = static_cast<gw_camera*>(std::calloc(1, sizeof(gw_camera)));
        s.data = c;
        gwUnpackCamera(b, c, s.refs);
        if (refOk(s.refs[0], GW_CLASS_WORLD) || refOk(s.refs[1], GW_CLASS_WINDOW) ||
            refOk(s.refs[2], GW_CLASS_OBJECT3D) || refOk(s.refs[3], GW_CLASS_OBJECT3D))
          return -1;
        break;
      }
      case GW_CLASS_WORLD: {
        gw_world* w = record<gw_world>(GW_FILE_WORLD, "Error reading node world data.", gwUnpackWorld, s);
        if (!w) return -1;
        if (list(w->light_count, s.lights, GW_CLASS_LIGHT) || list(w->sound_count, s.sounds, GW_CLASS_SOUND)) return -1;
        if (w->rows < 0 || w->columns < 0 || (w->rows == 0) != (w->columns == 0) ||
            static_cast<int64_t>(w->rows) * w->columns > kMaxCells)
          return damaged("partition grid", static_cast<long>(w->rows) * w->columns);
        if (w->max_features < 0 || w->max_features > 255) return damaged("deformation features", w->max_features);
        if (gridDamaged(w)) return damaged("partition grid sizes", w->columns);
        const int maxX = w->columns > 0 ? w->columns : 1, maxZ = w->rows > 0 ? w->rows : 1;
        if (w->map_size[0] < 1 || w->map_size[1] < 1 || w->map_size[0] > maxX || w->map_size[1] > maxZ)
          return damaged("virtual map size", w->map_size[0]);
        const size_t cells = static_cast<size_t>(w->rows) * static_cast<size_t>(w->columns);
        if (!in.fits(cells, GW_FILE_CELL)) {
          Q_REPORT(QERR_FAILURE, "Error reading world area partition data.");
          return -1;
        }
        s.cells.resize(cells);
        s.cellNodes.resize(cells);
        for (size_t c = 0; c < cells; ++c) {
          uint8_t b[GW_FILE_CELL];
          if (!in.get(b, GW_FILE_CELL)) {
            Q_REPORT(QERR_FAILURE, "Error reading world area partition data.");
            return -1;
          }
          gwUnpackCell(b, &s.cells[c]);
          if (list(s.cells[c].node_count, s.cellNodes[c])) return -1;
        }
        break;
      }
      case GW_CLASS_WINDOW:
        if (!record<gw_window>(GW_FILE_WINDOW, "Error reading node window data.", gwUnpackWindow, s)) return -1;
        break;
      case GW_CLASS_DISPLAY:
        if (!record<gw_display>(GW_FILE_DISPLAY, "Error reading node display data.", gwUnpackDisplay, s)) return -1;
        break;
      case GW_CLASS_OBJECT3D:
        if (!record<gw_object3d>(GW_FILE_OBJECT3D, "Error reading node object3d data.", gwUnpackObject3d, s)) return -1;
        break;
      case GW_CLASS_LOD:
        if (!record<gw_lod>(GW_FILE_LOD, "Error reading node lod data.", gwUnpackLOD, s)) return -1;
        break;
      case GW_CLASS_LIGHT: {
        gw_light* l = record<gw_light>(GW_FILE_LIGHT, "Error reading node light data.", gwUnpackLight, s);
        if (!l || list(l->world_count, s.worlds, GW_CLASS_WORLD)) return -1;
        break;
      }
      case GW_CLASS_SOUND: {
        Q_REPORT(QERR_WARNING, "Reading sound node data: Must complete software.");
        gw_sound* snd = record<gw_sound>(GW_FILE_SOUND, "Error reading node sound data.", gwUnpackSound, s);
        if (!snd || list(snd->world_count, s.worlds, GW_CLASS_WORLD)) return -1;
        break;
      }
      case GW_CLASS_NONE: break;
      default:
        Q_REPORT(QERR_FAILURE, "gClsReadNode(): Unrecognized node class type:\n  node = %s class_type = %d\n",
                 describe(&s.node).c_str(), static_cast<int>(s.node.class_type));
        return -1;
    }
    if (list(s.node.parent_count, s.parents) || list(s.node.child_count, s.children)) return -1;
    return 0;
  }

  // The links must agree both ways and form no cycle, so that the scene's own operations
  // (deletion, updates, walks) find every node where the other side says it is.
  int checkLinks() {
    const int n = static_cast<int>(staged.size());
    std::vector<std::pair<int32_t, int32_t>> down, up;  // (parent, child) slots
    std::vector<std::pair<int32_t, int32_t>> worldHas, hasWorld;
    std::vector<int> inCells(static_cast<size_t>(n), 0);  // per staged slot
    for (const Staged& s : staged) {
      const int32_t i = s.slot;
      for (int32_t c : s.children) down.emplace_back(i, c);
      for (int32_t p : s.parents) up.emplace_back(p, i);
      if (s.node.class_type == GW_CLASS_WORLD) {
        const auto* w = static_cast<const gw_world*>(s.data);
        for (int32_t c : s.children) {
          const gw_node& child = slot(c).node;
          if (child.cell_column >= 0 && child.cell_column < w->columns && child.cell_row >= 0 &&
              child.cell_row < w->rows)
            return damaged("direct child of a world names one of its cells", c);
        }
        for (size_t k = 0; k < s.cellNodes.size(); ++k)
          for (int32_t c : s.cellNodes[k]) {
            const gw_node& child = slot(c).node;
            if (child.cell_row != static_cast<int32_t>(k) / w->columns ||
                child.cell_column != static_cast<int32_t>(k) % w->columns)
              return damaged("node in a cell it does not name", c);
            if (++inCells[index[c]] > 1) return damaged("node in several cells", c);
            down.emplace_back(i, c);
          }
        for (int32_t l : s.lights) worldHas.emplace_back(i, l);
        for (int32_t l : s.sounds) worldHas.emplace_back(i, l);
      }
      for (int32_t w : s.worlds) hasWorld.emplace_back(w, i);
    }
    std::sort(down.begin(), down.end());
    std::sort(up.begin(), up.end());
    if (down != up) return damaged("parent and child lists disagree", static_cast<long>(down.size()));
    std::sort(worldHas.begin(), worldHas.end());
    std::sort(hasWorld.begin(), hasWorld.end());
    if (worldHas != hasWorld) return damaged("world and light or sound lists disagree", 0);

    // No node may be its own ancestor (walked by staged entry, in slot order).
    std::vector<std::vector<int32_t>> edges(static_cast<size_t>(n));
    for (auto& [p, c] : down) edges[index[p]].push_back(index[c]);
    std::vector<uint8_t> state(static_cast<size_t>(n), 0);  // 0 new, 1 on the path, 2 done
    for (int root = 0; root < n; ++root) {
      if (state[root]) continue;
      std::vector<std::pair<int32_t, size_t>> stack{{root, 0}};
      state[root] = 1;
      while (!stack.empty()) {
        auto& [at, next] = stack.back();
        if (next < edges[at].size()) {
          const int32_t c = edges[at][next++];
          if (state[c] == 1) return damaged("node is its own ancestor", staged[c].slot);
          if (state[c] == 0) {
            state[c] = 1;
            stack.emplace_back(c, 0);
          }
        } else {
          state[at] = 2;
          stack.pop_back();
        }
      }
    }
    return 0;
  }

  // Builds the pool and the scene from the checked slots.
  void commit(int32_t freeHead) {
    const int per = gCls.pool.slotsPerBlock;
    const int blocks = (count + per - 1) / per;
    gCls.pool.blocks = static_cast<gwSlot**>(std::calloc(static_cast<size_t>(blocks), sizeof(gwSlot*)));
    for (int b = 0; b < blocks; ++b) gCls.pool.blocks[b] = gwNodePoolTakeBlock();
    gCls.pool.blockCount = blocks;
    gCls.pool.slotsAllocated = blocks * per;
    gCls.pool.freeHead = freeHead;
    gCls.pool.nodesInUse = 0;
    auto at = [](int32_t i) { return &slotAt(i)->node; };
    auto nodes = [&](const std::vector<int32_t>& list) -> gw_node** {
      if (list.empty()) return nullptr;
      auto** out = static_cast<gw_node**>(std::malloc(sizeof(gw_node*) * list.size()));
      for (size_t i = 0; i < list.size(); ++i) out[i] = at(list[i]);
      return out;
    };

    putSlotWords(words);
    for (Staged& s : staged) {
      gwSlot* into = slotAt(s.slot);
      into->slot_word = words[s.slot] | GW_SLOT_IN_USE;
      into->live = 1;
      ++gCls.pool.nodesInUse;
      gw_node& n = into->node;
      n = s.node;
      n.class_data = s.data;
      s.data = nullptr;
      n.graphics_data = s.model >= 0 ? gModModelFromIndex(s.model) : nullptr;
      n.parents = nodes(s.parents);
      n.children = nodes(s.children);
      switch (n.class_type) {
        case GW_CLASS_CAMERA: {
          auto* c = static_cast<gw_camera*>(n.class_data);
          gw_node** refs[4] = {&c->world, &c->window, &c->horizon, &c->horizon_xz};
          for (int r = 0; r < 4; ++r) *refs[r] = s.refs[r] >= 0 ? at(s.refs[r]) : nullptr;
          break;
        }
        case GW_CLASS_WORLD: {
          auto* w = static_cast<gw_world*>(n.class_data);
          w->lights = nodes(s.lights);
          w->sounds = nodes(s.sounds);
          if (w->light_count > 0)
            w->light_data = static_cast<gw_light**>(std::calloc(w->light_count, sizeof(gw_light*)));
          if (w->sound_count > 0)
            w->sound_data = static_cast<gw_sound**>(std::calloc(w->sound_count, sizeof(gw_sound*)));
          if (w->rows > 0) {
            w->row_table = static_cast<gw_partition_cell**>(std::calloc(w->rows, sizeof(gw_partition_cell*)));
            for (int r = 0; r < w->rows; ++r) {
              w->row_table[r] = static_cast<gw_partition_cell*>(std::calloc(w->columns, sizeof(gw_partition_cell)));
              for (int c = 0; c < w->columns; ++c) {
                const size_t k = static_cast<size_t>(r) * w->columns + c;
                gw_partition_cell& cell = w->row_table[r][c];
                cell = s.cells[k];
                // The changed and stale cell lists start empty, and placed instances are not stored.
                cell.flags &= ~(GW_CELL_ON_CHANGED_LIST | GW_CELL_ON_STALE_LIST | GW_CELL_BOX_STALE);
                cell.instance_count = 0;
                cell.instances = nullptr;
                cell.nodes = nodes(s.cellNodes[k]);
              }
            }
            // What the cells reach of each other is worked out from their nodes when first asked.
            w->reach_stale = 1;
          }
          break;
        }
        case GW_CLASS_LIGHT: static_cast<gw_light*>(n.class_data)->worlds = nodes(s.worlds); break;
        case GW_CLASS_SOUND: static_cast<gw_sound*>(n.class_data)->worlds = nodes(s.worlds); break;
        default: break;
      }
    }
    // Slots of the last block beyond the file's count are free.
    for (int i = count; i < gCls.pool.slotsAllocated; ++i) gwNodePoolPut(i);

    // Lists, then what each class hands on to the rest of the engine.
    std::vector<gw_node*> pending;
    for (const Staged& s : staged) {
      gw_node* n = at(s.slot);
      const bool needsUpdate = (n->flags & GW_NODE_NEEDS_UPDATE) != 0;
      n->flags &= ~(GW_NODE_ON_UPDATE_LIST | GW_NODE_NEEDS_UPDATE);
      if (needsUpdate) pending.push_back(n);
      gwListPush(GW_LIST_ALL, n);
      switch (n->class_type) {
        case GW_CLASS_CAMERA: {
          gwListPush(GW_LIST_CAMERAS, n);
          const auto* c = static_cast<const gw_camera*>(n->class_data);
          gwCameraSetNearFarClip(n, c->near_far[0], c->near_far[1]);
          gwCameraSetZoom(n, c->zoom_factor[0], c->zoom_factor[1]);
          break;
        }
        case GW_CLASS_WORLD: gwListPush(GW_LIST_WORLDS, n); break;
        case GW_CLASS_WINDOW: gwListPush(GW_LIST_WINDOWS, n); break;
        case GW_CLASS_DISPLAY: {
          gwListPush(GW_LIST_DISPLAYS, n);
          const auto* d = static_cast<const gw_display*>(n->class_data);
          gwDisplaySetClearColor(n, d->clear_color.x, d->clear_color.y, d->clear_color.z);
          break;
        }
        case GW_CLASS_LIGHT: gwListPush(GW_LIST_LIGHTS, n); break;
        case GW_CLASS_SOUND: gwListPush(GW_LIST_SOUNDS, n); break;
        default: break;
      }
    }
    for (const Staged& s : staged) {
      if (s.node.class_type != GW_CLASS_WORLD) continue;
      gw_node* n = at(s.slot);
      auto* w = static_cast<gw_world*>(n->class_data);
      for (int k = 0; k < w->light_count; ++k) w->light_data[k] = static_cast<gw_light*>(w->lights[k]->class_data);
      for (int k = 0; k < w->sound_count; ++k) w->sound_data[k] = static_cast<gw_sound*>(w->sounds[k]->class_data);
      gwWorldSetFogState(n, w->fog_state);
      gwWorldSetFogColor(n, w->fog_color.x, w->fog_color.y, w->fog_color.z);
      gwWorldSetFogRange(n, w->fog_near, w->fog_far);
      gwWorldSetFogAltitude(n, w->fog_altitude_low, w->fog_altitude_high);
      gwWorldSetFogDensity(n, w->fog_density);
      gwWorldUpdate(n);
    }
    for (gw_node* n : pending) gwNodeRequestUpdate(n);

    // Reference counts follow the nodes read (the file's may count nodes it does not hold).
    for (int m = 0; Model3D* model = gModModelFromIndex(m); ++m)
      if (model->inUse) model->refCount = 0;
    for (const Staged& s : staged)
      if (slotAt(s.slot)->node.graphics_data) gwModelAddRef(slotAt(s.slot)->node.graphics_data);
  }
};

// Reads the texture section through a handle of its own: the image module reads handles.
int readTextures(const char* path, uint32_t offset, int count) {
  plFileHandle h = plFileOpenRead(path);
  if (h == PL_INVALID_FILE) return -1;
  int result = plFileSeek(h, offset, PL_SEEK_BEGIN) == static_cast<int64_t>(offset) ? qImgReadTextureDir(count, h) : -1;
  plFileClose(h);
  return result;
}

}  // namespace

// ---- slot indices ----------------------------------------------------------------------------------

int gClsNodeToIndex(const gw_node* node) { return node ? gwNodeSlotIndex(node) : -1; }

int gClsNodeToIndexUsed(const gw_node* node) {
  const int i = gClsNodeToIndex(node);
  return (i >= 0 && slotAt(i)->live) ? i : -1;
}

gw_node* gClsIndexToNode(int index) {
  if (index < 0 || index >= gCls.pool.slotsAllocated) return nullptr;
  return &slotAt(index)->node;
}

void gClsClearSceneFileName() { gCls.sceneFileName.clear(); }
void gClsSetSceneFileName(const char* path) { gCls.sceneFileName = path ? path : ""; }

// ---- the node section ------------------------------------------------------------------------------

int gClsWriteNodes(FILE* file, int32_t* freeHeadOut) {
  const int total = gCls.pool.slotsAllocated;
  *freeHeadOut = -1;
  if (total == 0) return 0;
  Writer w{std::vector<uint8_t>(static_cast<size_t>(total), 0), {}};
  int32_t head = gCls.pool.freeHead;
  std::vector<uint32_t> words(static_cast<size_t>(total));
  std::vector<int32_t> live, order, unstored;  // live slots: those stored, those that cannot be
  scanSlots(words, live);
  for (const int32_t i : live) {
    const gw_node& n = slotAt(i)->node;
    w.stored[i] = storable(n.class_type) && (n.class_data || !n.class_type);
    (w.stored[i] ? order : unstored).push_back(i);
  }
  // Nodes that cannot be stored are written as free slots at the front of the chain.
  for (auto at = unstored.rbegin(); at != unstored.rend(); ++at) {
    const int i = *at;
    const gwSlot* slot = slotAt(i);
    Q_REPORT(QERR_WARNING, "gClsWriteNode(): Unrecognized node class type:\n  node = %s class_type = %d\n",
             describe(&slot->node).c_str(), static_cast<int>(slot->node.class_type));
    words[i] = (words[i] & kTopByte) | (static_cast<uint32_t>(head) & GW_SLOT_INDEX_MASK);
    head = i;
  }
  *freeHeadOut = head;

  const size_t storedCount = order.size();
  std::vector<std::vector<int32_t>> parents(storedCount), children(storedCount);
  for (size_t k = 0; k < storedCount; ++k) {
    gw_node* n = &slotAt(order[k])->node;
    parents[k] = w.list(n->parents, n->parent_count, n);
    children[k] = w.list(n->children, n->child_count, n);
    words[order[k]] |= GW_SLOT_IN_USE;
  }
  // The class data is put together first, so that each slot word names where its node's data
  // starts and the slot array is written once, a piece at a time.
  const long arrayAt = std::ftell(file);
  if (arrayAt < 0) {
    Q_REPORT(QERR_FAILURE, "Error writing Brelk Node buffer.");
    return -1;
  }
  const uint64_t dataAt = static_cast<uint64_t>(arrayAt) + static_cast<uint64_t>(kSlot) * total;
  for (size_t k = 0; k < storedCount; ++k) {
    const uint64_t at = dataAt + w.data.size();
    if (w.node(&slotAt(order[k])->node, parents[k], children[k]))
      words[order[k]] = (words[order[k]] & ~GW_SLOT_INDEX_MASK) | (static_cast<uint32_t>(at) & GW_SLOT_INDEX_MASK);
  }
  std::vector<uint8_t> piece(static_cast<size_t>(kSlot) * std::min(total, kSlotsPerWrite));
  size_t k = 0;
  for (int first = 0; first < total; first += kSlotsPerWrite) {
    const int count = std::min(kSlotsPerWrite, total - first);
    packFreeSlots(piece.data(), &words[static_cast<size_t>(first)], count);
    for (; k < storedCount && order[k] < first + count; ++k) {
      gw_node copy = slotAt(order[k])->node;
      copy.parent_count = static_cast<int32_t>(parents[k].size());
      copy.child_count = static_cast<int32_t>(children[k].size());
      gwPackNode(copy, gModModelToIndex(copy.graphics_data), &piece[static_cast<size_t>(kSlot) * (order[k] - first)]);
    }
    if (std::fwrite(piece.data(), static_cast<size_t>(kSlot) * count, 1, file) != 1) {
      Q_REPORT(QERR_FAILURE, "Error writing Brelk Node buffer.");
      return -1;
    }
  }
  if (!w.data.empty() && std::fwrite(w.data.data(), w.data.size(), 1, file) != 1) {
    Q_REPORT(QERR_FAILURE, "Error writing node data.");
    return -1;
  }
  return total;
}

int gClsReadNodes(int slotCount, int32_t freeHead, FILE* file) {
  if (!file) return -1;
  if (gCls.pool.slotsAllocated) gClsFreeNodes();
  if (slotCount == 0) return freeHead == -1 ? 0 : damaged("free head of an empty pool", freeHead);
  Reader r(file);
  if (slotCount < 0 || slotCount >= static_cast<int>(GW_SLOT_INDEX_MASK)) return damaged("slot count", slotCount);
  if (!r.in.fits(static_cast<uint64_t>(slotCount), kSlot)) {
    Q_REPORT(QERR_FAILURE, "Error reading Brelk Node buffer.");
    return -1;
  }
  if (freeHead < -1 || freeHead >= slotCount) return damaged("free head", freeHead);
  // Every slot's word, and a copy of each record that is not all zero (the engine writes a
  // free slot's record as zeros), read a piece of the array at a time.
  r.count = slotCount;
  r.words.resize(static_cast<size_t>(slotCount));
  r.index.assign(static_cast<size_t>(slotCount), 0);
  RecordCopies records;
  std::vector<const uint8_t*> recordAt(static_cast<size_t>(slotCount), nullptr);
  std::vector<uint8_t> piece(static_cast<size_t>(kSlot) * std::min(slotCount, kSlotsPerRead));
  for (int first = 0; first < slotCount; first += kSlotsPerRead) {
    const int n = std::min(kSlotsPerRead, slotCount - first);
    if (!r.in.get(piece.data(), static_cast<size_t>(kSlot) * n)) {
      Q_REPORT(QERR_FAILURE, "Error reading Brelk Node buffer.");
      return -1;
    }
    for (int k = 0; k < n; ++k) {
      const uint8_t* p = &piece[static_cast<size_t>(kSlot) * k];
      r.words[first + k] = gwUnpack{p + kRecord}.u32();
      if (!qPoolAllZero(p, kRecord)) recordAt[first + k] = records.add(p);
    }
  }
  // The free chain says which slots are free; every other slot holds a node.
  int freeCount = 0;
  for (int32_t i = freeHead; i != -1; i = sext24(r.words[i])) {
    if (i < 0 || i >= slotCount || r.index[i] < 0) return damaged("free chain", i);
    r.index[i] = -1;
    ++freeCount;
  }
  static const uint8_t kZeroRecord[kRecord] = {};
  r.staged.reserve(static_cast<size_t>(slotCount - freeCount));
  for (int i = 0; i < slotCount; ++i) {
    if (r.index[i] < 0) continue;
    r.index[i] = static_cast<int32_t>(r.staged.size());
    Staged& s = r.staged.emplace_back();
    s.slot = i;
    gwUnpackNode(recordAt[i] ? recordAt[i] : kZeroRecord, &s.node, &s.model);
    if (!storable(s.node.class_type)) {
      Q_REPORT(QERR_FAILURE, "gClsReadNode(): Unrecognized node class type:\n  node = %s class_type = %d\n",
               describe(&s.node).c_str(), static_cast<int>(s.node.class_type));
      return -1;
    }
    if (!std::memchr(s.node.description, 0, sizeof s.node.description)) {
      Q_REPORT(QERR_WARNING, "Node name of slot %d has no end; cut to 35 characters", i);
      s.node.description[sizeof s.node.description - 1] = 0;
    }
    if (s.model != -1) {
      const Model3D* m = gModModelFromIndex(s.model);
      if (!m || !m->inUse) return damaged("model index", s.model);
    }
    if (s.node.action_priority < 0 || s.node.action_priority > 5) s.node.action_priority = 1;
  }
  for (Staged& s : r.staged)
    if (r.node(s) != 0) return -1;
  if (r.checkLinks() != 0) return -1;
  r.commit(freeHead);
  return gCls.pool.slotsAllocated;
}

// ---- the whole file --------------------------------------------------------------------------------

FILE* gClsOpenQBDFile(const char* path, gw_qbd_header* header) {
  if (!path || !*path || !header) return nullptr;
  FILE* f = plFopen(path, "rb");
  if (!f) {
    std::error_code ec;
    const std::string native = plPathNative(path);
    Q_REPORT(QERR_FAILURE, "Scene file %s not found (looked for %s in %s)", path, native.c_str(),
             std::filesystem::current_path(ec).c_str());
    return nullptr;
  }
  uint8_t b[GW_QBD_HEADER_SIZE];
  if (std::fread(b, sizeof b, 1, f) != 1) {
    Q_REPORT(QERR_FAILURE, "Error reading Brelk header data.");
    Q_REPORT(QERR_FAILURE, "%s: file ends at byte %ld inside the header (expected %d bytes)", path, fileSize(f),
             GW_QBD_HEADER_SIZE);
    std::fclose(f);
    return nullptr;
  }
  gwUnpack u{b};
  header->magic = u.u32();
  header->version = u.u32();
  header->texture_count = u.i32();
  header->texture_dir_offset = u.u32();
  header->materials_offset = u.u32();
  header->models_offset = u.u32();
  header->slot_count = u.i32();
  header->free_head = u.i32();
  header->slots_offset = u.u32();
  if (header->magic != GW_QBD_MAGIC) {
    Q_REPORT(QERR_FAILURE, "Error reading Brelk header data; incompatible file type");
    Q_REPORT(QERR_FAILURE, "%s: header at byte 0: expected the scene file mark 0x%08X, found 0x%08X", path,
             GW_QBD_MAGIC, header->magic);
    std::fclose(f);
    return nullptr;
  }
  if (header->version != GW_QBD_VERSION) {
    Q_REPORT(QERR_FAILURE, "Error reading Brelk header data; incompatible file version");
    Q_REPORT(QERR_FAILURE, "%s: header at byte 4: expected version %u, found %u", path, GW_QBD_VERSION,
             header->version);
    std::fclose(f);
    return nullptr;
  }
  return f;
}

int gClsWriteQBDFile(const char* path) {
  if (!path || !*path) return -1;
  gCls.sceneFileName = path;
  settleScene();

  const std::string tmp = plCreateTempBeside(path);
  if (tmp.empty()) {
    Q_REPORT(QERR_FAILURE, "Cannot create the scene file %s", path);
    return -1;
  }
  auto failed = [&tmp](FILE* f) {
    if (f) std::fclose(f);
    plRemoveFile(tmp.c_str());
    return -1;
  };
  // The header's room and the texture directory go through a handle (the image module writes
  // handles), everything after it through the stream.
  plFileHandle h = plFileCreate(tmp.c_str());
  if (h == PL_INVALID_FILE) return failed(nullptr);
  uint8_t head[GW_QBD_HEADER_SIZE] = {};
  gwPack{head}.u32(GW_QBD_MAGIC);
  gwPack{head + 4}.u32(GW_QBD_VERSION);
  bool ok = plFileWrite(h, head, sizeof head, nullptr);
  const int textures = ok ? qImgWriteTextureDir(h) : 0;
  const int64_t afterTextures = plFileSeek(h, 0, PL_SEEK_CURRENT);
  ok = ok && afterTextures == GW_QBD_HEADER_SIZE + 40LL * qImgTextureCount();
  plFileClose(h);
  if (!ok) {
    Q_REPORT(QERR_FAILURE, "Error writing Brelk texture data.");
    return failed(nullptr);
  }
  FILE* f = plFopen(tmp.c_str(), "r+b");
  if (!f || std::fseek(f, static_cast<long>(afterTextures), SEEK_SET) != 0) return failed(f);

  gw_qbd_header header{GW_QBD_MAGIC, GW_QBD_VERSION, textures, GW_QBD_HEADER_SIZE, 0, 0, 0, -1, 0};
  header.materials_offset = static_cast<uint32_t>(std::ftell(f));
  if (gModWriteMaterials(f) == 0) return failed(f);
  header.models_offset = static_cast<uint32_t>(std::ftell(f));
  if (gModWriteModels(f) == 0 && gModModelFromIndex(0)) return failed(f);
  header.slots_offset = static_cast<uint32_t>(std::ftell(f));
  header.slot_count = gClsWriteNodes(f, &header.free_head);
  if (header.slot_count < 0) return failed(f);

  gwPack p{head};
  p.u32(header.magic), p.u32(header.version), p.i32(header.texture_count), p.u32(header.texture_dir_offset);
  p.u32(header.materials_offset), p.u32(header.models_offset), p.i32(header.slot_count), p.i32(header.free_head);
  p.u32(header.slots_offset);
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(head, sizeof head, 1, f) != 1 || std::fflush(f) != 0) {
    Q_REPORT(QERR_FAILURE, "Error writing Brelk header data.");
    return failed(f);
  }
  if (std::fclose(f) != 0) return failed(nullptr);
  if (!plCommitFile(tmp.c_str(), path)) {
    Q_REPORT(QERR_FAILURE, "Cannot put the scene file %s in place", path);
    return -1;
  }
  return 0;
}

int gClsReadQBDFile(const char* path) {
  if (!path || !*path) return -1;
  gCls.sceneFileName = path;
  gw_qbd_header header;
  FILE* f = gClsOpenQBDFile(path, &header);
  if (!f) return -1;
  gLastDamage.clear();
  const long size = fileSize(f);
  // The section's own message, then where in the file and what was found.
  auto fail = [&](const char* message, const char* section, uint32_t start, long long expectedEnd, const char* unit) {
    Q_REPORT(QERR_FAILURE, "%s", message);
    reportSection(path, size, section, start, expectedEnd, unit);
    std::fclose(f);
    return -1;
  };
  const struct {
    const char* name;
    uint32_t offset;
  } sections[] = {{"texture", header.texture_dir_offset},
                  {"material", header.materials_offset},
                  {"model", header.models_offset},
                  {"node", header.slots_offset}};
  for (const auto& sec : sections)
    if (size < 0 || sec.offset > static_cast<uint64_t>(size)) {
      Q_REPORT(QERR_FAILURE, "Error reading Brelk header data; offset beyond the file.");
      Q_REPORT(QERR_FAILURE, "%s: the header places the %s section at byte %u, beyond the end of the file (%ld bytes)",
               path, sec.name, sec.offset, size);
      std::fclose(f);
      return -1;
    }

  // The scene read replaces the one there.
  gClsFreeNodes();
  if (readTextures(path, header.texture_dir_offset, header.texture_count) < 0)
    return fail("Error reading Brelk texture data.", "texture", header.texture_dir_offset, -1, "texture entries");
  if (std::fseek(f, header.materials_offset, SEEK_SET) != 0 || gModReadMaterials(f) < 0)
    return fail("Error reading Brelk material data.", "material", header.materials_offset, -1, "material records");
  if (std::fseek(f, header.models_offset, SEEK_SET) != 0 || gModReadModels(f) < 0)
    return fail("Error reading Brelk model3d data.", "model", header.models_offset, -1, "model records");
  const long long slotsEnd =
      header.slot_count >= 0 ? static_cast<long long>(header.slots_offset) + 1LL * header.slot_count * kSlot : -1;
  char slotUnit[32];
  std::snprintf(slotUnit, sizeof slotUnit, "%d-byte slots", kSlot);
  if (std::fseek(f, header.slots_offset, SEEK_SET) != 0 || gClsReadNodes(header.slot_count, header.free_head, f) < 0)
    return fail("Error reading Brelk node data.", "node", header.slots_offset, slotsEnd, slotUnit);
  std::fclose(f);
  return 0;
}

// ---- reloading models -------------------------------------------------------------------------------

namespace {

int reloadNode(FILE* file, const gw_qbd_header& header, gw_node* node, int subtree, int depth) {
  const int index = gClsNodeToIndex(node);
  if (index < 0 || index >= header.slot_count) return 1;
  uint8_t slot[kSlot];
  if (std::fseek(file, static_cast<long>(header.slots_offset) + static_cast<long>(index) * kSlot, SEEK_SET) != 0 ||
      std::fread(slot, sizeof slot, 1, file) != 1) {
    Q_REPORT(QERR_FAILURE, "Error reading Brelk Node buffer.");
    return 1;
  }
  const int32_t modelIndex = gwUnpack{slot + GW_NODE_FILE_GRAPHICS_DATA}.i32();
  Model3D* old = node->graphics_data;
  gwNodeSetModel(node, nullptr);
  Model3D* fresh = nullptr;
  if (modelIndex >= 0 && std::fseek(file, header.models_offset, SEEK_SET) == 0) fresh = gModReadModel(file, modelIndex);
  if (fresh) {
    // The record read counts the nodes of the file; here only this node refers to it.
    fresh->refCount = 0;
    gwNodeSetModel(node, fresh);
    if (old) gwModelFree(old);
  } else {
    gwNodeSetModel(node, old);
  }
  if (subtree && depth < GW_MAX_TREE_DEPTH) {
    gwNodeSnapshot children(node->children, node->child_count);
    for (int i = 0; i < children.size(); ++i) reloadNode(file, header, children[i], subtree, depth + 1);
  }
  return 0;
}

}  // namespace

int gClsReloadNodeModels(FILE* file, const gw_qbd_header* header, gw_node* node, int subtree) {
  if (!file || !header || !node) return 1;
  return reloadNode(file, *header, node, subtree, 0);
}

int gClsReloadModels(gw_node* node, int subtree) {
  if (gCls.sceneFileName.empty()) return 1;
  gw_qbd_header header;
  FILE* f = gClsOpenQBDFile(gCls.sceneFileName.c_str(), &header);
  if (!f) return 1;
  const int result = gClsReloadNodeModels(f, &header, node, subtree);
  std::fclose(f);
  return result;
}
