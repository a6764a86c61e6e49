// Materials: the block table, interning, index conversion, freeing and the purges.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sanitizer/asan_interface.h>

#include "qError.h"
#include "qImage.h"
#include "qModLocal.h"
#include "qVideo.h"

namespace {

// Every slot sits on exactly one of two doubly linked lists, free or used, joined by slot index
// with -1 as the end. QMATL_FREE in a slot's flags must agree with the list it is on, and
// usedCount with the length of the used list.
ModMatlTable& T() { return gMod.matl; }

// The block a freed table kept for the next one (gModKeepModelStorage).
Material* gSpareBlock = nullptr;

// Puts every slot of [first, end) on the front part of the free list, in index order, ahead of
// the current free head.
void linkFreeRange(int first, int end) {
  // With slots 1000 to 1999 and an old free head of 7, slot 1000 gets prev -1, slot 1999 gets next
  // 7, slot 7 gets prev 1999, and the free head becomes 1000. The links are int16_t, so slot
  // indices must stay within 32767.
  ModMatlTable& t = T();
  if (first >= end) return;
  int oldHead = t.freeHead;
  for (int i = first; i < end; ++i) {
    Material* m = modMatlSlot(i);
    m->flags |= QMATL_FREE;
    m->prev = static_cast<int16_t>(i == first ? -1 : i - 1);
    m->next = static_cast<int16_t>(i + 1 < end ? i + 1 : oldHead);
  }
  if (oldHead != -1) modMatlSlot(oldHead)->prev = static_cast<int16_t>(end - 1);
  t.freeHead = first;
}

// Appends a zeroed block; false when the table has reached its limit.
bool appendBlock() {
  ModMatlTable& t = T();
  if (t.blockCount >= Q_MATL_MAX_BLOCKS) return false;
  // Only the array of block pointers may move here. The blocks themselves stay where they are, so
  // Material pointers already handed out survive the table's growth.
  auto** blocks = static_cast<Material**>(std::realloc(t.blocks, sizeof(Material*) * (t.blockCount + 1)));
  if (!blocks) return false;
  t.blocks = blocks;
  Material* block = gSpareBlock;
  if (block) {
    gSpareBlock = nullptr;
    // The spare was poisoned when it was kept, so it must be unpoisoned before the memset touches
    // it. The memset also drops the stale cycle pointers left in it, whose records are already
    // freed.
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(Material) * Q_MATL_BLOCK);
    std::memset(static_cast<void*>(block), 0, sizeof(Material) * Q_MATL_BLOCK);
  } else {
    block = static_cast<Material*>(std::calloc(Q_MATL_BLOCK, sizeof(Material)));
  }
  if (!block) return false;
  t.blocks[t.blockCount++] = block;
  int old = t.capacity;
  t.capacity += Q_MATL_BLOCK;
  linkFreeRange(old, t.capacity);
  return true;
}

// Takes the free head onto the front of the used list; null when the table is full.
Material* takeSlot() {
  ModMatlTable& t = T();
  // The table grows only once the free list has run out; a successful appendBlock leaves freeHead
  // at the first slot of the new block.
  if (t.freeHead == -1 && !appendBlock()) {
    Q_REPORT(QERR_FAILURE, "Material table full (%d materials)", t.capacity);
    return nullptr;
  }
  int index = t.freeHead;
  Material* m = modMatlSlot(index);
  t.freeHead = m->next;
  if (t.freeHead != -1) modMatlSlot(t.freeHead)->prev = -1;
  m->prev = -1;
  m->next = static_cast<int16_t>(t.usedHead);
  if (t.usedHead != -1) modMatlSlot(t.usedHead)->prev = static_cast<int16_t>(index);
  t.usedHead = index;
  m->flags &= static_cast<uint8_t>(~QMATL_FREE);
  ++t.usedCount;
  return m;
}

// Copies everything up to the cycle field.
void copyHead(Material* to, const Material* from) {
  // The prev and next links are left out on purpose: the target is already on the used list, and
  // foreign links would break it. The texture pointer is shared with the source.
  to->alpha = from->alpha;
  to->flags = from->flags;
  to->pixel = from->pixel;
  std::memcpy(to->color, from->color, sizeof to->color);
  to->texture = from->texture;
  to->reserved = from->reserved;
  std::memcpy(to->factors, from->factors, sizeof to->factors);
  to->soil = from->soil;
}

// A material made from a template in a fresh slot.
Material* makeFrom(const Material* templ) {
  Material* m = takeSlot();
  if (!m) return nullptr;
  copyHead(m, templ);
  // The copied flags replace those takeSlot set, so the free bit is cleared again in case the
  // template carried it. The referenced bit keeps the new material through a purge pass that is
  // under way.
  m->flags = static_cast<uint8_t>((m->flags & ~QMATL_FREE) | QMATL_REFERENCED);
  m->cycle = (templ->cycle && (templ->flags & QMATL_CYCLED)) ? modCycleCopy(templ->cycle) : nullptr;
  return m;
}

// A comparison of bits, not of values: 0.0f and -0.0f count as different, and a NaN equals another
// with the same bits.
bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

}  // namespace

// ---- table helpers -------------------------------------------------------------------------------

Material* modMatlSlot(int index) { return &T().blocks[index / Q_MATL_BLOCK][index % Q_MATL_BLOCK]; }

// Searches block by block, since blocks are separate allocations. With 1000 slots to a block,
// entry 25 of block 2 gives 2025.
int modMatlIndexOf(const Material* m) {
  ModMatlTable& t = T();
  if (!m) return -1;
  for (int b = 0; b < t.blockCount; ++b) {
    const Material* block = t.blocks[b];
    if (m >= block && m < block + Q_MATL_BLOCK) return b * Q_MATL_BLOCK + static_cast<int>(m - block);
  }
  return -1;
}

// The frames array is duplicated, so each copy can be freed on its own, but the texture entries it
// points to are shared.
CycleTexture* modCycleCopy(const CycleTexture* c) {
  auto* copy = static_cast<CycleTexture*>(std::malloc(sizeof(CycleTexture)));
  *copy = *c;
  copy->frames = nullptr;
  if (c->frames && c->capacity > 0) {
    copy->frames = static_cast<TextureEntry**>(std::malloc(sizeof(TextureEntry*) * c->capacity));
    std::memcpy(copy->frames, c->frames, sizeof(TextureEntry*) * c->capacity);
  }
  return copy;
}

// Frees the record and its frames array; the textures named by the frames are not released.
void modCycleFree(CycleTexture* c) {
  if (!c) return;
  std::free(c->frames);
  std::free(c);
}

// Takes over the block array as well as the blocks. When storage is kept and no spare exists yet,
// one block becomes the spare instead of being freed. The cycles must go first, because the block
// is poisoned from then on and a stale Material pointer into it is reported by AddressSanitizer.
void modMatlFreeBlocks(Material** blocks, int blockCount) {
  for (int b = 0; b < blockCount; ++b) {
    for (int i = 0; i < Q_MATL_BLOCK; ++i) modCycleFree(blocks[b][i].cycle);
    if (modKeepStorage() && !gSpareBlock) {
      gSpareBlock = blocks[b];
      ASAN_POISON_MEMORY_REGION(gSpareBlock, sizeof(Material) * Q_MATL_BLOCK);
    } else {
      std::free(blocks[b]);
    }
  }
  std::free(blocks);
}

// Gives up the kept block; without one it does nothing.
void modMatlFreeSpare() {
  if (!gSpareBlock) return;
  ASAN_UNPOISON_MEMORY_REGION(gSpareBlock, sizeof(Material) * Q_MATL_BLOCK);
  std::free(gSpareBlock);
  gSpareBlock = nullptr;
}

// ---- template and interning ----------------------------------------------------------------------

int MatlNew(Material* t) {
  if (!t) return 0;
  t->alpha = 255;
  // Only these three bits are cleared; the other flags and the list links keep their values.
  t->flags &= static_cast<uint8_t>(~(QMATL_TEXTURED | QMATL_OWNS_TEXTURE | QMATL_CYCLED));
  t->pixel = 0x7FFF;
  t->color[0] = t->color[1] = t->color[2] = 255.0f;
  t->texture = nullptr;
  t->reserved = 0;
  t->factors[0] = t->factors[1] = 0.5f;
  t->soil = 0;
  // The pointer is dropped without freeing the cycle it named. Materials made from a template hold
  // their own copy, so they are unaffected.
  t->cycle = nullptr;
  return 0;
}

// The template lives outside the blocks, so it has no table index and modMatlIndexOf gives -1 for
// it. gModMatlTableReset puts its start values back.
Material* gModMatlGetTemplate() { return &T().templ; }

// The size is ignored, as the table grows by whole blocks on demand.
void SetMaterialArraySize(int) {}

int gModMatlGetUsedCount() { return T().usedCount; }
int gModMatlGetCapacity() { return T().capacity; }

// Returns 0 for a match and 1 otherwise, null included. A match can change m, through the soil
// rule at the end.
int gModMatlCompare(Material* m, const Material* t) {
  if (!m || !t) return 1;
  if (m->texture != t->texture) return 1;
  // The marking bits of the template count as the material's own.
  uint8_t tFlags = static_cast<uint8_t>((t->flags & ~QMATL_MARK_BITS) | (m->flags & QMATL_MARK_BITS));
  if (m->alpha != t->alpha || m->flags != tFlags || m->pixel != t->pixel) return 1;
  if (!sameBits(m->color, t->color, sizeof m->color) || m->reserved != t->reserved ||
      !sameBits(m->factors, t->factors, sizeof m->factors))
    return 1;
  // Soil 0 matches any soil. A template with 0 accepts a material with soil 3; a material with 0
  // takes over the template's 3 and matches from then on as soil 3; 3 against 4 is a mismatch.
  if (m->soil == t->soil || t->soil == 0) return 0;
  if (m->soil == 0) {
    m->soil = t->soil;
    return 0;
  }
  return 1;
}

// Interning: tries the cached material, then the used list from the newest slot on, and makes a
// new material only when nothing matches. The result may therefore be shared, and changing it
// changes it for every holder. Null comes back for a null template or a full table.
Material* gModMatlGet(Material* templ) {
  ModMatlTable& t = T();
  if (!templ) return nullptr;
  // gModMatlFree does not clear the cache, so the free bit is tested here. If the slot has since
  // been reused, the full comparison still decides.
  if (t.cache && !(t.cache->flags & QMATL_FREE) && gModMatlCompare(t.cache, templ) == 0) {
    t.cache->flags |= QMATL_REFERENCED;
    return t.cache;
  }
  for (int i = t.usedHead; i != -1; i = modMatlSlot(i)->next) {
    Material* m = modMatlSlot(i);
    if (gModMatlCompare(m, templ) == 0) {
      m->flags |= QMATL_REFERENCED;
      return m;
    }
  }
  Material* m = makeFrom(templ);
  if (m) t.cache = m;
  return m;
}

// Takes a new slot without looking for an equal material. The result is on the used list all the
// same, so a later gModMatlGet with an equal template can return it.
Material* gModMatlNew(const Material* templ) {
  if (!templ) return nullptr;
  return makeFrom(templ);
}

int gModMatlIsPrivate(const Material* m) {
  if (!m) return 0;
  return ((m->flags & (QMATL_OWNS_TEXTURE | QMATL_CYCLED)) || m->cycle) ? 1 : 0;
}

// Changes the material in place, so all polygons sharing it get the new soil.
int gModMatlSetSoil(Material* m, int soil) {
  if (!m) return 0;
  m->soil = soil;
  return 1;
}

int gModMatlSetOwnsTexture(Material* m, int on) {
  if (!m) return 0;
  if (on)
    m->flags |= QMATL_OWNS_TEXTURE;
  else
    m->flags &= static_cast<uint8_t>(~QMATL_OWNS_TEXTURE);
  return 1;
}

// ---- lookup and conversion -------------------------------------------------------------------------

int gModMatlToIndex(Material* m) {
  int index = modMatlIndexOf(m);
  // A null or foreign pointer gave -1 above, so m is written only when it lies in the table.
  if (index >= 0) m->flags |= QMATL_REFERENCED;
  return index;
}

// A negative index means no material and gives null silently; an index beyond the table or on a
// free slot is reported.
Material* gModMatlFromIndex(int index) {
  if (index < 0) return nullptr;
  if (index >= T().capacity) {
    Q_REPORT(QERR_FAILURE, "Material index %d beyond the material table (%d)", index, T().capacity);
    return nullptr;
  }
  Material* m = modMatlSlot(index);
  if (m->flags & QMATL_FREE) {
    Q_REPORT(QERR_FAILURE, "Material index %d names a free material", index);
    return nullptr;
  }
  m->flags |= QMATL_REFERENCED;
  return m;
}

// Compares the texture alone, so among several materials with it the one nearest the front of the
// used list is returned.
Material* gModMatlFindByTexture(TextureEntry* texture) {
  if (!texture) return nullptr;
  for (int i = T().usedHead; i != -1; i = modMatlSlot(i)->next) {
    Material* m = modMatlSlot(i);
    if (m->texture == texture) {
      m->flags |= QMATL_REFERENCED;
      return m;
    }
  }
  return nullptr;
}

Material* gModMatlFindByTextureName(const char* name) {
  TextureEntry* texture = qImgFindTexture(name);
  return texture ? gModMatlFindByTexture(texture) : nullptr;
}

// ---- freeing ---------------------------------------------------------------------------------------

void gModMatlFree(Material* m) {
  ModMatlTable& t = T();
  // The free bit makes a second free of the same slot harmless.
  if (!m || (m->flags & QMATL_FREE)) return;
  modCycleFree(m->cycle);
  int16_t prev = m->prev, next = m->next;
  // Clears only the members ahead of prev, so the list links outlast it.
  std::memset(m, 0, offsetof(Material, prev));
  m->flags = QMATL_REFERENCED;
  int index = modMatlIndexOf(m);
  // A material outside the blocks has been cleared by now, but it is on no list and not in the
  // count.
  if (index < 0) return;
  if (prev != -1) modMatlSlot(prev)->next = next;
  if (next != -1) modMatlSlot(next)->prev = prev;
  if (t.usedHead == index) t.usedHead = next;
  m->prev = -1;
  m->next = static_cast<int16_t>(t.freeHead);
  if (t.freeHead != -1) modMatlSlot(t.freeHead)->prev = static_cast<int16_t>(index);
  // The slot freed last is the first to be reused.
  t.freeHead = index;
  m->flags |= QMATL_FREE;
  --t.usedCount;
}

// Frees permanent materials too, since gModMatlFree does not look at that bit. The blocks and the
// capacity stay.
void gModMatlFreeAll() {
  ModMatlTable& t = T();
  while (t.usedHead != -1) gModMatlFree(modMatlSlot(t.usedHead));
  t.cache = nullptr;
  t.purgeCursor = -1;
}

// Empties the table but keeps its blocks, making the first one if there is none. Cycles are freed
// before the memset would lose their pointers.
void gModMatlTableReset() {
  ModMatlTable& t = T();
  if (t.blockCount == 0) appendBlock();
  for (int b = 0; b < t.blockCount; ++b) {
    for (int i = 0; i < Q_MATL_BLOCK; ++i) modCycleFree(t.blocks[b][i].cycle);
    std::memset(static_cast<void*>(t.blocks[b]), 0, sizeof(Material) * Q_MATL_BLOCK);
  }
  // The old head must be forgotten first, or the last slot would link back into the range being
  // rebuilt.
  t.freeHead = -1;
  linkFreeRange(0, t.capacity);
  t.usedHead = -1;
  t.usedCount = 0;
  t.purgeCursor = -1;
  t.cache = nullptr;
  MatlNew(&t.templ);
}

// Every Material pointer and index is invalid afterwards. The table can be used again directly, as
// takeSlot appends a block when the free list is empty.
void gModMatlDestroy() {
  ModMatlTable& t = T();
  modMatlFreeBlocks(t.blocks, t.blockCount);
  t.blocks = nullptr;
  t.blockCount = 0;
  t.capacity = 0;
  t.usedCount = 0;
  t.freeHead = t.usedHead = -1;
  t.purgeCursor = -1;
  t.cache = nullptr;
  gModSoilsFree();
}

// Mark and sweep in one call: polygons of all models mark their materials, then each slot that is
// not permanent, free or marked is freed. Returns the number freed.
int gModMatlPurgeUnused() {
  ModMatlTable& t = T();
  for (int r = 0; r < gMod.arraySize && gMod.models; ++r) {
    const Model3D& model = gMod.models[r];
    for (int p = 0; p < model.polygonCount; ++p) {
      Material* m = model.polygons[p].material;
      if (m) m->flags = static_cast<uint8_t>((m->flags | QMATL_MODEL_MARK) & ~QMATL_MARK);
    }
  }
  int freed = 0;
  for (int i = 0; i < t.capacity; ++i) {
    Material* m = modMatlSlot(i);
    if (m->flags & (QMATL_PERMANENT | QMATL_FREE | QMATL_MODEL_MARK | QMATL_MARK)) {
      // The marks are cleared during the sweep, so they protect a material for this purge only.
      m->flags &= static_cast<uint8_t>(~(QMATL_MODEL_MARK | QMATL_MARK));
    } else {
      gModMatlFree(m);
      ++freed;
    }
  }
  return freed;
}

// The same purge spread over calls, n models at a time. With 250 models and n = 100, the calls
// mark models 0-99, 100-199 and 200-249, and the third also sweeps; the earlier ones return 0.
// Lookups set the referenced bit too, so a material handed out between steps survives the sweep.
int gModMatlPurgeStep(int n) {
  ModMatlTable& t = T();
  int size = gMod.models ? gMod.arraySize : 0;
  if (t.purgeCursor == -1) {
    for (int i = 0; i < t.capacity; ++i) modMatlSlot(i)->flags &= static_cast<uint8_t>(~QMATL_REFERENCED);
    t.purgeCursor = 0;
  }
  // Reached when there are no models, or when the array has shrunk to or below the cursor; the
  // pass is dropped and nothing is freed.
  if (t.purgeCursor >= size) {
    t.purgeCursor = -1;
    return 0;
  }
  while (n > 0 && t.purgeCursor < size) {
    const Model3D& model = gMod.models[t.purgeCursor];
    for (int p = 0; p < model.polygonCount; ++p)
      if (Material* m = model.polygons[p].material) m->flags |= QMATL_REFERENCED;
    ++t.purgeCursor;
    --n;
  }
  if (t.purgeCursor < size) return 0;
  int freed = 0;
  for (int i = 0; i < t.capacity; ++i) {
    Material* m = modMatlSlot(i);
    if (m->flags & (QMATL_PERMANENT | QMATL_REFERENCED | QMATL_FREE)) {
      m->flags &= static_cast<uint8_t>(~QMATL_REFERENCED);
    } else {
      gModMatlFree(m);
      ++freed;
    }
  }
  // The sweep has already cleared the referenced bits of the survivors, so the next pass starts at
  // model 0 without the clearing loop.
  t.purgeCursor = 0;
  return freed;
}

// ---- textures --------------------------------------------------------------------------------------

void gModMatlReleaseOwnedTextures(Material* m) {
  // Both bits are needed: a textured material that does not own its texture leaves it alone. The
  // shared default texture is never released, neither as the texture nor as a cycle frame.
  if (!m || (m->flags & (QMATL_TEXTURED | QMATL_OWNS_TEXTURE)) != (QMATL_TEXTURED | QMATL_OWNS_TEXTURE)) return;
  TextureEntry* fallback = qImgGetDefaultTexture();
  if (m->texture && m->texture != fallback) qImgReleaseTexture(m->texture);
  if (m->cycle && m->cycle->frames)
    for (int i = 0; i < m->cycle->capacity; ++i)
      if (TextureEntry* frame = m->cycle->frames[i]; frame && frame != fallback) qImgReleaseTexture(frame);
}

void gModMatlReleaseHardwareTextures() {
  for (int i = T().usedHead; i != -1; i = modMatlSlot(i)->next) {
    Material* m = modMatlSlot(i);
    // Takes the textured materials that do not own their texture, the opposite choice to
    // gModMatlReleaseOwnedTextures.
    if ((m->flags & (QMATL_TEXTURED | QMATL_OWNS_TEXTURE)) != QMATL_TEXTURED) continue;
    if (!m->texture || !m->texture->texture) continue;
    if (qVidHardwareMode == 2) qImgFreeSystemCopies(m->texture->image);
    if (qVidDriver.ReleaseTextureSurface) qVidDriver.ReleaseTextureSurface(m->texture->texture);
  }
}

// ---- statistics ------------------------------------------------------------------------------------

void gModMatlStats(FILE* stream) {
  if (!stream) return;
  ModMatlTable& t = T();
  int count = 0, bytes = 0;
  // The count limit ends the walk even if the links form a loop.
  for (int i = t.usedHead; i != -1 && count < t.capacity; i = modMatlSlot(i)->next) {
    const Material* m = modMatlSlot(i);
    ++count;
    bytes += 40;
    // Sizes are fixed figures, not sizeof: a material with an 8-frame cycle counts 40 + 28 + 32 =
    // 100 bytes.
    if (m->cycle) bytes += 28 + 4 * m->cycle->capacity;
  }
  std::fprintf(stream, "\nMaterial statistics:\n");
  std::fprintf(stream, "  Material array size: %7d\n", t.capacity);
  std::fprintf(stream, "  Material count: %7d\n", count);
  std::fprintf(stream, "  Material bytes: %7d\n", bytes);
  std::fprintf(stream, "\n");
}
