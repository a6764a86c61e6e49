// The overwrite and transparent polygon queues: polygons that cannot be drawn as they arrive.
// Translucent ones are blended over the finished scene, farthest first; overwrite ones are
// drawn after everything, over it.
#include <algorithm>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qRndrBands.h"

namespace {

// Entries stay in arrival order in their arrays; sorting moves only the indices in order. The
// counts alone decide which entries are live.
struct Queues {
  qRndrTransparentEntry transparent[QRNDR_MAX_TRANSPARENT_POLYS];
  int32_t order[QRNDR_MAX_TRANSPARENT_POLYS];
  int transparentCount = 0;
  qRndrOverwriteEntry overwrite[QRNDR_MAX_OVERWRITE_POLYS];
  int overwriteCount = 0;
};
Queues gQueue;

// False for a null texture or image too, so it can be asked of a flat entry.
bool alphaFlagged(const TextureEntry* t) { return t && t->image && (t->image->flags & QIMG_HAS_ALPHA); }

// Vertex counts a queue entry can hold.
bool storable(const qRndrVertex* vertices, const qRndrVertex* plane, int count) {
  // The upper limit keeps the vertex copy inside an entry's array. Only the pointer of plane is
  // tested: it must lead to three vertices whatever count is.
  return vertices && plane && count >= 1 && count <= QRNDR_MAX_POLY_VERTICES;
}

// A queued polygon is drawn later, when these globals may have changed for other polygons, so the
// entry keeps the values in force when it was added.
void stamp(int32_t& winding, float& bias, float& scale) {
  winding = qRndrWinding;
  bias = qRndrDepthOffset;
  scale = qRndrDepthScale;
}

// Called before each queued draw. Nothing puts the earlier values back, so after a flush the
// globals are those of the last entry drawn.
void restore(int32_t winding, float bias, float scale) {
  qRndrWinding = winding;
  qRndrDepthOffset = bias;
  qRndrDepthScale = scale;
}

template <class Entry>
void copyGeometry(Entry& e, const qRndrVertex* vertices, const qVec3* view, const qRndrVertex* plane, const qVec2* uv,
                  int count) {
  std::copy_n(vertices, count, e.vertices);
  // plane, view and uv hold three elements each, not one per vertex: they describe the whole
  // polygon.
  std::copy_n(plane, 3, e.plane);
  // The entry's array cannot be null, so this flag records that no view was given; the flushes
  // turn it back into a null pointer.
  e.viewPresent = view ? 1 : 0;
  if (view) std::copy_n(view, 3, e.view);
  if (uv) std::copy_n(uv, 3, e.uv);
}

// The queues are the caller's: a share of work that would queue a polygon is run again by it.
qRndrTransparentEntry* newTransparent(bool report) {
  // Tested before the count moves, so a share that gives up leaves no entry behind.
  if (rndr::rndrShareFails()) return nullptr;
  // When the queue is full the polygon is dropped; entries already queued are untouched.
  if (gQueue.transparentCount >= QRNDR_MAX_TRANSPARENT_POLYS) {
    if (report) Q_REPORT(QERR_WARNING, " Not enough MAX_TRANSPARENT_POLYS: need %d\n", gQueue.transparentCount);
    return nullptr;
  }
  qRndrTransparentEntry& e = gQueue.transparent[gQueue.transparentCount++];
  // Slots are reused after a flush. Callers set only the fields their kind of polygon needs, and
  // the rest must read as zero.
  std::memset(&e, 0, sizeof e);
  stamp(e.winding, e.depthBias, e.depthScale);
  return &e;
}

qRndrOverwriteEntry* newOverwrite() {
  if (rndr::rndrShareFails()) return nullptr;
  if (gQueue.overwriteCount >= QRNDR_MAX_OVERWRITE_POLYS) {
    Q_REPORT(QERR_WARNING, " Not enough MAX_OVERWRITE_POLYS: need %d\n", gQueue.overwriteCount);
    return nullptr;
  }
  qRndrOverwriteEntry& e = gQueue.overwrite[gQueue.overwriteCount++];
  std::memset(&e, 0, sizeof e);
  stamp(e.winding, e.depthBias, e.depthScale);
  return &e;
}

// The fan of fogged textured triangles 0, i + 1, i + 2.
void texturedFan(TextureEntry* texture, const qRndrVertex* vertices, const qVec3* view, const qRndrVertex* plane,
                 const qVec2* uv, const float* fog, int count, int choice) {
  // Five vertices give triangles 0 1 2, 0 2 3 and 0 3 4; fewer than three give none. Each triangle
  // is passed the polygon's own plane, view and uv, not values taken from its corners.
  for (int i = 0; i + 2 < count; ++i) {
    const qRndrVertex tri[3] = {vertices[0], vertices[i + 1], vertices[i + 2]};
    const float f[3] = {fog[0], fog[i + 1], fog[i + 2]};
    qRndrDrawTexturedFoggedTriangle(texture, tri, view, plane, uv, f, 3, i, choice);
  }
}

// Takes a position in order, not an entry index. The key is w at the first plane vertex, an
// inverse depth, so a smaller key is farther away.
float keyOf(int i) { return gQueue.transparent[gQueue.order[i]].plane[0].w; }

}  // namespace

void rndrQueueInit() {
  gQueue.transparentCount = 0;
  gQueue.overwriteCount = 0;
}

// ---- adding ----------------------------------------------------------------------------------------

void qRndrQueueFlat(const qRndrVertex* vertices, const qRndrVertex* plane, uint32_t colour, int alpha, int count,
                    int overwrite) {
  if (!storable(vertices, plane, count)) return;
  if (overwrite) {
    qRndrOverwriteEntry* e = newOverwrite();
    if (!e) return;
    e->kind = QRNDR_OVERWRITE_FLAT;
    copyGeometry(*e, vertices, nullptr, plane, nullptr, count);
    // Flat overwrite entries keep alpha on the 0 to 255 scale, while textured ones keep an opacity
    // with 1 as opaque in the same field. The entry's kind tells the flush which scale applies.
    e->alpha = static_cast<float>(alpha);
    e->colour = static_cast<int32_t>(colour);
    e->count = count;
    e->paletteChoice = qRndrGetPaletteChoice();
    return;
  }
  // An opaque polygon needs no blending order, so it is drawn at once and takes no entry.
  if (alpha >= 255) {
    qRndrDrawFlatPolygon(vertices, plane, count, colour);
    return;
  }
  qRndrTransparentEntry* e = newTransparent(true);
  if (!e) return;
  copyGeometry(*e, vertices, nullptr, plane, nullptr, count);
  // The null texture is what marks the entry as flat when the queue is flushed.
  e->texture = nullptr;
  e->count = count;
  e->alpha = alpha;
  e->colour = static_cast<int32_t>(colour);
  e->paletteChoice = qRndrGetPaletteChoice();
}

void qRndrQueueFlatShaded(const qRndrVertex* vertices, const qRndrVertex* plane, uint32_t colour, int alpha,
                          const float* fog, int count, int overwrite) {
  // A translucent polygon goes on as a plain flat one, without its fog values.
  if (alpha < 255) {
    qRndrQueueFlat(vertices, plane, colour, alpha, count, overwrite);
    return;
  }
  if (!vertices || !fog || count > QRNDR_MAX_POLY_VERTICES) return;
  for (int i = 0; i + 2 < count; ++i) {
    const qRndrVertex tri[3] = {vertices[0], vertices[i + 1], vertices[i + 2]};
    const float f[3] = {fog[0], fog[i + 1], fog[i + 2]};
    qRndrDrawFoggedTriangle(tri, plane, f, 3, colour, i);
  }
}

void qRndrQueueTextured(const qRndrVertex* vertices, const qVec3* view, const qRndrVertex* plane, const qVec2* uv,
                        int count, TextureEntry* texture, float opacity, int overwrite) {
  if (!texture || !texture->image || !uv || !storable(vertices, plane, count)) return;
  const int choice = qRndrGetPaletteChoice();
  if (overwrite) {
    qRndrOverwriteEntry* e = newOverwrite();
    if (!e) return;
    e->kind = QRNDR_OVERWRITE_TEXTURED;
    copyGeometry(*e, vertices, view, plane, uv, count);
    e->alpha = opacity;
    e->count = count;
    e->texture = texture;
    e->paletteChoice = choice;
    return;
  }
  const bool flagged = alphaFlagged(texture);
  // A texture flagged with alpha is queued even at full opacity; only an unflagged, opaque one can
  // be drawn now.
  if (!flagged && opacity >= 1.0f) {
    qRndrDrawTexturedPolygon(texture, vertices, view, plane, uv, count, choice);
    return;
  }
  qRndrTransparentEntry* e = newTransparent(false);
  if (!e) return;
  copyGeometry(*e, vertices, view, plane, uv, count);
  e->texture = texture;
  e->count = count;
  // The flush reads opacity for flagged textures and the integer alpha for the others. Truncation
  // makes an opacity of 0.5 an alpha of 127.
  if (flagged)
    e->opacity = opacity;
  else
    e->alpha = qFtoiTrunc(opacity * 255.0f);
  e->paletteChoice = choice;
}

void qRndrQueueTexturedShaded(const qRndrVertex* vertices, const qVec3* view, const qRndrVertex* plane, const qVec2* uv,
                              const float* fog, int opacity, int count, TextureEntry* texture, int keepPalette,
                              int overwrite) {
  if (!texture || !texture->image || !uv || !fog || !storable(vertices, plane, count)) return;
  int choice = qRndrGetPaletteChoice();
  if (choice == -1 && !keepPalette && texture->image->paletteSize) {
    const qRndrColorRecord& c = rndr::rndrCurrentColour();
    const float rgb[3] = {c.r, c.g, c.b};
    const int block = qImgFindTintShade(rgb);
    // Each block spans 32 consecutive choices, picked by the first vertex's fog alone. Block 2
    // with fog 100 gives 64 + 12 = 76; fog 300 would give step 37, held at 31, hence 95. A
    // negative block leaves the choice at -1.
    if (block >= 0) choice = block * 32 + std::clamp(qFtoiTrunc(fog[0] / 8.0f), 0, 31);
  }
  if (overwrite) {
    qRndrOverwriteEntry* e = newOverwrite();
    if (!e) return;
    e->kind = QRNDR_OVERWRITE_FOGGED;
    copyGeometry(*e, vertices, view, plane, uv, count);
    std::copy_n(fog, count, e->fog);
    e->count = count;
    e->texture = texture;
    e->paletteChoice = choice;
    return;
  }
  if (alphaFlagged(texture)) {
    qRndrTransparentEntry* e = newTransparent(true);
    if (!e) return;
    // No view is kept because the keyed draws that serve flagged textures take none.
    copyGeometry(*e, vertices, nullptr, plane, uv, count);
    e->texture = texture;
    e->count = count;
    e->opacity = 1.0f;
    e->paletteChoice = choice;
    return;
  }
  texturedFan(texture, vertices, view, plane, uv, fog, count, choice);
}

// ---- flushing ------------------------------------------------------------------------------------

void qRndrSortTransparent() {
  // Sorts by ascending key in two passes: a quicksort that leaves short runs unsorted, then an
  // insertion sort over everything. order must already hold each live entry's index once.
  int32_t* order = gQueue.order;
  const int count = gQueue.transparentCount;
  if (count < 2) return;
  struct Range {
    int lo, hi;
  };
  // The part that goes on is at most half of its range, so the waiting ranges number no more than
  // the base-2 logarithm of count, well under 64.
  Range stack[64];
  int depth = 0;
  int lo = 0, hi = count - 1;
  for (;;) {
    while (hi - lo > 8) {
      const int mid = (lo + hi) / 2;
      // Puts the first, middle and last keys in order. The ends then bound the pivot and stop the
      // inner scans, which is why partitioning starts at lo + 1 and hi - 1.
      if (keyOf(mid) < keyOf(lo)) std::swap(order[lo], order[mid]);
      if (keyOf(hi) < keyOf(lo)) std::swap(order[lo], order[hi]);
      if (keyOf(hi) < keyOf(mid)) std::swap(order[mid], order[hi]);
      const float pivot = keyOf(mid);
      int i = lo + 1, j = hi - 1;
      while (i <= j) {
        while (keyOf(i) < pivot) ++i;
        while (keyOf(j) > pivot) --j;
        if (i <= j) {
          std::swap(order[i], order[j]);
          ++i;
          --j;
        }
      }
      // The larger part waits on the stack; the smaller one goes on.
      if (j - lo > hi - i) {
        stack[depth++] = {lo, j};
        lo = i;
      } else {
        stack[depth++] = {i, hi};
        hi = j;
      }
    }
    if (depth == 0) break;
    --depth;
    lo = stack[depth].lo;
    hi = stack[depth].hi;
  }
  // Runs of up to nine indices are still unsorted here, but each lies in its final range, so the
  // moves are short.
  for (int i = 1; i < count; ++i) {
    const int32_t moving = order[i];
    const float key = gQueue.transparent[moving].plane[0].w;
    int j = i;
    // The strict comparison leaves equal keys in the order they had on entering this pass.
    for (; j > 0 && gQueue.transparent[order[j - 1]].plane[0].w > key; --j) order[j] = order[j - 1];
    order[j] = moving;
  }
}

void qRndrFlushTransparent() {
  const int count = gQueue.transparentCount;
  // Starts from the latest arrival: three entries give 2, 1, 0. With up to nine entries only the
  // insertion pass runs, so polygons of equal key are drawn latest first.
  for (int i = 0; i < count; ++i) gQueue.order[i] = count - 1 - i;
  qRndrSortTransparent();
  for (int i = 0; i < count; ++i) {
    qRndrTransparentEntry& e = gQueue.transparent[gQueue.order[i]];
    restore(e.winding, e.depthBias, e.depthScale);
    if (!e.texture) {
      qRndrDrawTranslucentFlatPolygon(e.vertices, e.plane, e.count, e.alpha, static_cast<uint32_t>(e.colour));
    } else if (alphaFlagged(e.texture)) {
      if (e.opacity >= 1.0f)
        qRndrDrawKeyedTexturedPolygon(e.texture, e.vertices, e.plane, e.uv, e.count, e.paletteChoice);
      else
        qRndrDrawKeyedTexturedPolygonFaded(e.texture, e.vertices, e.plane, e.uv, e.count, e.opacity, e.paletteChoice);
    } else {
      qRndrDrawTranslucentTexturedPolygon(e.texture, e.vertices, e.viewPresent ? e.view : nullptr, e.plane, e.uv,
                                          e.count, e.alpha, e.paletteChoice);
    }
  }
  gQueue.transparentCount = 0;
  // What comes next may draw on the target directly: the queue's polygons are drawn first.
  rndr::rndrSettle();
}

void qRndrFlushOverwrite() {
  RasterSlot* slot = qRndrRasterTable.slot;
  // While these operations are in place, an inserted span beats every stored one and a tested span
  // comes back whole. Depth no longer decides, so entries need no sorting and are drawn as they
  // arrived.
  slot[QRNDR_SLOT_SPAN_INSERT].spanOp = qRndrSpanInsertOverwrite;
  slot[QRNDR_SLOT_SPAN_TEST].spanOp = qRndrSpanPassThrough;
  for (int i = 0; i < gQueue.overwriteCount; ++i) {
    qRndrOverwriteEntry& e = gQueue.overwrite[i];
    restore(e.winding, e.depthBias, e.depthScale);
    const qVec3* view = e.viewPresent ? e.view : nullptr;
    const uint32_t colour = static_cast<uint32_t>(e.colour);
    switch (e.kind) {
      case QRNDR_OVERWRITE_FLAT:
        if (e.alpha >= 255.0f)
          qRndrDrawFlatPolygon(e.vertices, e.plane, e.count, colour);
        else
          qRndrDrawTranslucentFlatPolygon(e.vertices, e.plane, e.count, qFtoiTrunc(e.alpha), colour);
        break;
      case QRNDR_OVERWRITE_TEXTURED:
        if (!alphaFlagged(e.texture)) {
          if (e.alpha >= 1.0f)
            qRndrDrawTexturedPolygon(e.texture, e.vertices, view, e.plane, e.uv, e.count, e.paletteChoice);
          else
            qRndrDrawTranslucentTexturedPolygon(e.texture, e.vertices, view, e.plane, e.uv, e.count,
                                                qFtoiTrunc(e.alpha * 255.0f), e.paletteChoice);
        } else if (e.alpha >= 1.0f) {
          qRndrDrawKeyedTexturedPolygon(e.texture, e.vertices, e.plane, e.uv, e.count, e.paletteChoice);
        } else {
          qRndrDrawKeyedTexturedPolygonFaded(e.texture, e.vertices, e.plane, e.uv, e.count, e.alpha, e.paletteChoice);
        }
        break;
      // Fogged entries come here. The fan uses the stored fog; a keyed texture is drawn without
      // it.
      default:
        if (alphaFlagged(e.texture))
          qRndrDrawKeyedTexturedPolygon(e.texture, e.vertices, e.plane, e.uv, e.count, e.paletteChoice);
        else
          texturedFan(e.texture, e.vertices, view, e.plane, e.uv, e.fog, e.count, e.paletteChoice);
        break;
    }
  }
  gQueue.overwriteCount = 0;
  // The normal operations must return before other polygons are drawn, or those would ignore depth
  // as well.
  slot[QRNDR_SLOT_SPAN_INSERT].spanOp = qRndrSpanInsert;
  slot[QRNDR_SLOT_SPAN_TEST].spanOp = qRndrSpanClip;
  // The overwrite queue ends a view's recording.
  rndr::rndrBandsViewEnd();
}

int qRndrTransparentCount() { return gQueue.transparentCount; }
int qRndrOverwriteCount() { return gQueue.overwriteCount; }

// i counts in arrival order, not drawing order. The pointer leads into the queue itself, so its
// contents change once the slot is reused.
const qRndrTransparentEntry* qRndrGetTransparent(int i) {
  return i >= 0 && i < gQueue.transparentCount ? &gQueue.transparent[i] : nullptr;
}

// Filled and sorted only by the transparent flush, and left as it was when the count returns to
// zero: afterwards it still shows the last drawing order.
const int32_t* qRndrTransparentOrder() { return gQueue.order; }
