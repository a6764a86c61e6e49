// The material section of the scene file.
//
// Little-endian: u32 capacity, u32 used count, i32 free head, i32 used head; the blocks, each
// 1000 records of 44 bytes; then for each cycled material of the used list, in list order, its
// 28-byte cycle record and capacity i32 frame indices. Textures are written as their texture
// directory index (-1 for none or the default texture); the cycle pointer as 0.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qModLocal.h"
#include "qVideo.h"

namespace {

constexpr size_t kRecord = 44;
constexpr size_t kCycleRecord = 28;

// True when the material's cycle can be written (and so its cycled bit is kept in the file).
bool writesCycle(const Material* m) {
  return (m->flags & QMATL_CYCLED) && m->cycle && m->cycle->frames && m->cycle->capacity > 0;
}

int32_t textureIndex(const TextureEntry* texture) {
  if (!texture || texture == qImgGetDefaultTexture()) return -1;
  return qImgTextureToIndex(texture);
}

void packRecord(const Material& m, uint8_t* p) {
  uint8_t flags = m.flags;
  if (!writesCycle(&m)) flags &= static_cast<uint8_t>(~QMATL_CYCLED);
  p[0] = m.alpha;
  p[1] = flags;
  modPut16(p + 2, m.pixel);
  for (int c = 0; c < 3; ++c) modPutF(p + 4 + 4 * c, m.color[c]);
  modPut32(p + 16, static_cast<uint32_t>((m.flags & QMATL_TEXTURED) ? textureIndex(m.texture) : 0));
  modPut32(p + 20, m.reserved);
  modPutF(p + 24, m.factors[0]);
  modPutF(p + 28, m.factors[1]);
  modPut32(p + 32, static_cast<uint32_t>(m.soil));
  modPut32(p + 36, 0);
  modPut16(p + 40, static_cast<uint16_t>(m.prev));
  modPut16(p + 42, static_cast<uint16_t>(m.next));
}

// The record; the texture field's index is returned aside.
void unpackRecord(const uint8_t* p, Material* m, int32_t* textureIndexOut) {
  m->alpha = p[0];
  m->flags = p[1];
  m->pixel = modGet16(p + 2);
  for (int c = 0; c < 3; ++c) m->color[c] = modGetF(p + 4 + 4 * c);
  *textureIndexOut = static_cast<int32_t>(modGet32(p + 16));
  m->texture = nullptr;
  m->reserved = modGet32(p + 20);
  m->factors[0] = modGetF(p + 24);
  m->factors[1] = modGetF(p + 28);
  m->soil = static_cast<int32_t>(modGet32(p + 32));
  m->cycle = nullptr;
  m->prev = static_cast<int16_t>(modGet16(p + 40));
  m->next = static_cast<int16_t>(modGet16(p + 42));
}

// Blocks being read, freed unless handed to the table.
struct ReadBlocks {
  std::vector<Material*> blocks;
  ~ReadBlocks() {
    int count = static_cast<int>(blocks.size());
    if (count == 0) return;
    auto** array = static_cast<Material**>(std::malloc(sizeof(Material*) * count));
    std::memcpy(array, blocks.data(), sizeof(Material*) * count);
    modMatlFreeBlocks(array, count);
  }
  Material& at(int index) { return blocks[index / Q_MATL_BLOCK][index % Q_MATL_BLOCK]; }
};

int damaged(const char* what, int value) {
  Q_REPORT(QERR_FAILURE, "Damaged material section: %s (%d)", what, value);
  return -1;
}

// Walks one list from head: every index within [0, capacity), seen once, with the free bit as
// asked and its prev link naming the one before. The length, or -1.
int walkList(ReadBlocks& rb, int head, int capacity, bool freeList, std::vector<uint8_t>& seen) {
  int length = 0, before = -1;
  for (int i = head; i != -1; i = rb.at(i).next) {
    if (i < 0 || i >= capacity || seen[i]) return -1;
    const Material& m = rb.at(i);
    if (((m.flags & QMATL_FREE) != 0) != freeList || m.prev != before) return -1;
    seen[i] = 1;
    ++length;
    before = i;
  }
  return length;
}

// The texture of a file index: -1 the default, else an entry of the directory (null: damaged).
TextureEntry* textureFromFile(int32_t index) {
  if (index == -1) return qImgGetDefaultTexture();
  return index >= 0 ? qImgTextureFromIndex(index) : nullptr;
}

// Hands the blocks read to the table: existing blocks are overwritten in place (so pointers
// into them stay valid memory), missing ones are added, surplus ones freed.
void commit(ReadBlocks& rb, int freeHead, int usedHead, int usedCount) {
  ModMatlTable& t = gMod.matl;
  int count = static_cast<int>(rb.blocks.size());
  for (int b = 0; b < t.blockCount; ++b) {
    for (int i = 0; i < Q_MATL_BLOCK; ++i) modCycleFree(t.blocks[b][i].cycle);
    if (b >= count) std::free(t.blocks[b]);
  }
  auto** blocks = static_cast<Material**>(std::realloc(t.blocks, sizeof(Material*) * count));
  for (int b = 0; b < count; ++b) {
    if (b < t.blockCount) {
      std::memcpy(static_cast<void*>(blocks[b]), rb.blocks[b], sizeof(Material) * Q_MATL_BLOCK);
      std::free(rb.blocks[b]);
    } else {
      blocks[b] = rb.blocks[b];
    }
  }
  rb.blocks.clear();
  t.blocks = blocks;
  t.blockCount = count;
  t.capacity = count * Q_MATL_BLOCK;
  t.usedCount = usedCount;
  t.freeHead = freeHead;
  t.usedHead = usedHead;
  t.purgeCursor = -1;
  t.cache = nullptr;
}

}  // namespace

int gModWriteMaterials(FILE* file) {
  ModMatlTable& t = gMod.matl;
  if (!file) return 0;
  int result = Q_MATL_BLOCK;
  uint8_t head[16];
  modPut32(head, static_cast<uint32_t>(t.capacity));
  modPut32(head + 4, static_cast<uint32_t>(t.usedCount));
  modPut32(head + 8, static_cast<uint32_t>(t.freeHead));
  modPut32(head + 12, static_cast<uint32_t>(t.usedHead));
  if (std::fwrite(head, sizeof head, 1, file) != 1) {
    Q_REPORT(QERR_FAILURE, "Error writing material buffer.");
    result = 0;
  }
  std::vector<uint8_t> buffer(kRecord * Q_MATL_BLOCK);
  for (int b = 0; b < t.blockCount; ++b) {
    for (int i = 0; i < Q_MATL_BLOCK; ++i) packRecord(t.blocks[b][i], buffer.data() + kRecord * i);
    if (std::fwrite(buffer.data(), buffer.size(), 1, file) != 1) {
      Q_REPORT(QERR_FAILURE, "Error writing material buffer.");
      result = 0;
    }
  }
  for (int i = t.usedHead, n = 0; i != -1 && n < t.capacity; i = modMatlSlot(i)->next, ++n) {
    const Material* m = modMatlSlot(i);
    if (!writesCycle(m)) continue;
    const CycleTexture* c = m->cycle;
    std::vector<uint8_t> bytes(kCycleRecord + 4 * static_cast<size_t>(c->capacity));
    uint8_t* p = bytes.data();
    modPut32(p, static_cast<uint32_t>(c->loop));
    modPut32(p + 4, c->stamp);
    modPutF(p + 8, c->position);
    modPutF(p + 12, c->speed);
    modPut32(p + 16, static_cast<uint32_t>(c->capacity));
    modPut32(p + 20, static_cast<uint32_t>(c->count));
    modPut32(p + 24, 0);
    for (int f = 0; f < c->capacity; ++f)
      modPut32(p + kCycleRecord + 4 * f, static_cast<uint32_t>(textureIndex(c->frames[f])));
    if (std::fwrite(bytes.data(), bytes.size(), 1, file) != 1) {
      Q_REPORT(QERR_FAILURE, "Error writing material cycle texture data.");
      return 0;
    }
  }
  return result;
}

int gModReadMaterials(FILE* file) {
  uint8_t head[16];
  if (!file || std::fread(head, sizeof head, 1, file) != 1) {
    Q_REPORT(QERR_FAILURE, "Error reading Brelk Material buffer data.");
    return -1;
  }
  uint32_t capacityWord = modGet32(head);
  uint32_t usedWord = modGet32(head + 4);
  int freeHead = static_cast<int32_t>(modGet32(head + 8));
  int usedHead = static_cast<int32_t>(modGet32(head + 12));
  if (capacityWord == 0) return 0;
  if (capacityWord > static_cast<uint32_t>(Q_MATL_BLOCK * Q_MATL_MAX_BLOCKS))
    return damaged("capacity beyond the table's limit", static_cast<int>(capacityWord & 0x7FFFFFFF));
  if (usedWord > capacityWord) return damaged("used count beyond the capacity", static_cast<int>(usedWord));
  const int capacity = static_cast<int>(capacityWord);
  const int blockCount = (capacity + Q_MATL_BLOCK - 1) / Q_MATL_BLOCK;
  const int end = blockCount * Q_MATL_BLOCK;

  ReadBlocks rb;
  std::vector<int32_t> textures(capacity);
  std::vector<uint8_t> buffer(kRecord * Q_MATL_BLOCK);
  for (int b = 0; b < blockCount; ++b) {
    rb.blocks.push_back(static_cast<Material*>(std::calloc(Q_MATL_BLOCK, sizeof(Material))));
    int n = std::min<int>(Q_MATL_BLOCK, capacity - b * Q_MATL_BLOCK);
    if (std::fread(buffer.data(), kRecord, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
      Q_REPORT(QERR_FAILURE, "Error reading Brelk Material buffer data.");
      return -1;
    }
    for (int i = 0; i < n; ++i)
      unpackRecord(buffer.data() + kRecord * i, &rb.blocks[b][i], &textures[b * Q_MATL_BLOCK + i]);
  }

  // Every slot must be on exactly one of the two lists, so that freeing and interning only
  // ever follow links inside the table.
  std::vector<uint8_t> seen(capacity);
  for (int i = 0; i < capacity; ++i) {
    const Material& m = rb.at(i);
    if (m.prev < -1 || m.prev >= capacity || m.next < -1 || m.next >= capacity)
      return damaged("material link outside the table", i);
  }
  int used = walkList(rb, usedHead, capacity, false, seen);
  if (used < 0 || used != static_cast<int>(usedWord)) return damaged("used list broken", usedHead);
  if (walkList(rb, freeHead, capacity, true, seen) < 0) return damaged("free list broken", freeHead);
  for (int i = 0; i < capacity; ++i)
    if (!seen[i]) return damaged("material on neither list", i);

  // The rest of the last block goes onto the free list.
  for (int i = capacity; i < end; ++i) {
    Material& m = rb.at(i);
    m.flags = QMATL_FREE;
    m.prev = -1;
    m.next = static_cast<int16_t>(freeHead);
    if (freeHead != -1) rb.at(freeHead).prev = static_cast<int16_t>(i);
    freeHead = i;
  }

  for (int i = usedHead; i != -1; i = rb.at(i).next) {
    Material& m = rb.at(i);
    if (m.flags & QMATL_TEXTURED) {
      m.texture = textureFromFile(textures[i]);
      if (!m.texture) return damaged("texture index not in the texture directory", textures[i]);
    } else {
      m.pixel = static_cast<uint16_t>(qVidColorToPixel(m.color));
    }
    if (!(m.flags & QMATL_CYCLED)) continue;
    uint8_t c[kCycleRecord];
    if (std::fread(c, sizeof c, 1, file) != 1) {
      Q_REPORT(QERR_FAILURE, "Error reading Brelk Material cycle texture data.");
      return -1;
    }
    auto* cycle = static_cast<CycleTexture*>(std::calloc(1, sizeof(CycleTexture)));
    m.cycle = cycle;
    cycle->loop = static_cast<int32_t>(modGet32(c));
    cycle->stamp = modGet32(c + 4);
    cycle->position = modGetF(c + 8);
    cycle->speed = modGetF(c + 12);
    cycle->capacity = static_cast<int32_t>(modGet32(c + 16));
    cycle->count = static_cast<int32_t>(modGet32(c + 20));
    if (cycle->capacity < 1 || cycle->capacity > Q_CYCLE_MAX_FRAMES)
      return damaged("cycled texture frame count", cycle->capacity);
    if (cycle->count < 0 || cycle->count > cycle->capacity) return damaged("cycled texture frames used", cycle->count);
    std::vector<uint8_t> indices(4 * static_cast<size_t>(cycle->capacity));
    if (std::fread(indices.data(), indices.size(), 1, file) != 1) {
      Q_REPORT(QERR_FAILURE, "Error reading Brelk Material cycle texture data.");
      return -1;
    }
    cycle->frames = static_cast<TextureEntry**>(std::malloc(sizeof(TextureEntry*) * cycle->capacity));
    for (int f = 0; f < cycle->capacity; ++f) {
      int32_t index = static_cast<int32_t>(modGet32(indices.data() + 4 * f));
      cycle->frames[f] = textureFromFile(index);
      if (!cycle->frames[f]) return damaged("cycle frame not in the texture directory", index);
    }
  }
  commit(rb, freeHead, usedHead, used);
  return end;
}
