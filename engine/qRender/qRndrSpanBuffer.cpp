// The span buffer: hidden-surface removal without a depth buffer. Each pixel row keeps a list
// of non-overlapping spans sorted by x, each with its inverse depth at both ends; a new span is
// compared with the stored ones it overlaps and only its visible pieces are returned (and, for
// the inserting operations, stored in place of what they beat).
//
// The span walks run for every row of every polygon: compiled with the full optimisation (the
// build's -O2 inlines and unswitches less); the results are the same pixels either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#include <algorithm>
#include <bit>
#include <cfloat>
#include <memory>
#include <new>
#include <vector>

#include "qError.h"
#include "qRndrBands.h"
#include "qVideo.h"

namespace {

enum { kExtraRows = 128, kNodesPerRow = 256, kMaxHeight = 16384 };
// Columns per entry of a row's index, entries per row, and the nodes one span operation may
// need at most (a row cannot hold more spans than 2 x 2048 columns).
enum { kHintShift = 3, kReserve = 2 * 2048 + 8 };

// Marks a stored node that has left its row (covered, or merged into its left neighbour).
RasterSpan* const kDropped = reinterpret_cast<RasterSpan*>(alignof(RasterSpan));

// Nodes for the spans of a frame. The buffer has one for the whole frame and one per band of
// the render workers; each is used by one thread at a time.
struct NodePool {
  RasterSpan* pool = nullptr;    // the first block
  RasterSpan* spare = nullptr;   // the current block's last node: a span may be prepared there but never stored
  RasterSpan* cursor = nullptr;  // the next free node
  // Blocks of nodes taken when a frame needs more than the first block holds; kept for the
  // following frames and freed when the buffer closes.
  std::vector<RasterSpan*> blocks;
  size_t blockNodes = 0;
  size_t block = 0;  // the block the cursor is in
  // Nodes for the pieces that qRndrSpanClip only returns.
  RasterSpan clipNodes[2 * QRNDR_MAX_PIECES + 4];

  void rewind() {
    cursor = pool;
    block = 0;
    spare = pool ? pool + blockNodes - 1 : nullptr;
  }
  void release() {
    for (RasterSpan* b : blocks) delete[] b;
    blocks.clear();
    blocks.shrink_to_fit();
    pool = spare = cursor = nullptr;
    block = 0;
    blockNodes = 0;
  }
  ~NodePool() { release(); }
};

struct SpanBuffer {
  int height = 0;
  RasterSpan** heads = nullptr;  // height + 128 row heads
  NodePool main;                 // (height + 128) x 256 nodes and one spare in its first block
  std::vector<std::unique_ptr<NodePool>> bands;
  size_t bandNodes = 0;  // the first block of a band's pool
  // Per row, for column ranges of 8: a stored span of the row that ends left of the range,
  // where a walk for a span starting in the range can begin instead of the head. The rows'
  // entries lie side by side, as many as the target's width needs when the buffer opens; spans
  // further right use the last. An entry holds a span only while its bit in the row's words of
  // hintBits is set: a walk finds the nearest entry at or left of its range from the bits, and
  // emptying a row clears its few words, not its entries.
  RasterSpan** hints = nullptr;
  int hintsPerRow = 0;
  uint64_t* hintBits = nullptr;
  int hintWords = 0;  // words of hintBits per row
  qRndrOccluder occluders[QRNDR_MAX_OCCLUDERS];
  int occluderCount = 0;
};
SpanBuffer gSpan;

// The pool the calling thread takes nodes from: a band's while it draws one, else the main one.
thread_local NodePool* tPool = &gSpan.main;

// Empties rows [first, end) and their index. A row's index is only written while the row
// holds spans (and a row that holds any never loses them all before it is emptied): the index
// of a row left empty is empty already, and only runs of rows that held spans are cleared.
void clearRowRange(int first, int end) {
  const size_t words = static_cast<size_t>(gSpan.hintWords);
  for (int row = first; row < end;) {
    if (!gSpan.heads[row]) {
      ++row;
      continue;
    }
    int last = row + 1;
    while (last < end && gSpan.heads[last]) ++last;
    std::fill(gSpan.heads + row, gSpan.heads + last, nullptr);
    std::fill(gSpan.hintBits + static_cast<size_t>(row) * words, gSpan.hintBits + static_cast<size_t>(last) * words, 0);
    row = last;
  }
}

void clearRows() {
  clearRowRange(0, gSpan.height);
  gSpan.main.rewind();
  for (auto& b : gSpan.bands) b->rewind();
}

// Makes sure the current block can serve one more span operation: otherwise the span
// prepared at the cursor moves to the start of the next block (taken once when missing).
// False when no node can be had.
bool moveToNextBlock(NodePool& p);
inline bool roomForOperation() {
  NodePool& p = *tPool;
  return p.spare - p.cursor >= kReserve || moveToNextBlock(p);
}

// The rare part of roomForOperation, kept out of the span walks.
[[gnu::noinline]] bool moveToNextBlock(NodePool& p) {
  if (p.block + 1 >= p.blocks.size()) {
    // Nodes are written before they are read: the block is not cleared.
    RasterSpan* more = new (std::nothrow) RasterSpan[p.blockNodes];
    if (!more) return p.cursor < p.spare;
    p.blocks.push_back(more);
  }
  RasterSpan* next = p.blocks[++p.block];
  *next = *p.cursor;
  p.cursor = next;
  p.spare = next + p.blockNodes - 1;
  return true;
}

inline int hintIndex(int x) { return x >> kHintShift; }

// Remembers a stored span of the row as a starting point for spans beginning right of it.
inline void noteStored(int row, RasterSpan* s) {
  int b = (s->x1 >> kHintShift) + 1;
  if (b >= gSpan.hintsPerRow) return;
  if (b < 0) b = 0;
  gSpan.hints[static_cast<size_t>(row) * gSpan.hintsPerRow + b] = s;
  gSpan.hintBits[static_cast<size_t>(row) * gSpan.hintWords + (b >> 6)] |= uint64_t{1} << (b & 63);
}

bool gUseIndex = true;  // tests switch the index off to compare with walks from the head

// The row's index slot nearest left of slot b (b itself included) that holds an entry, or -1.
inline int hintSlotAtOrLeft(const uint64_t* bits, int b) {
  if (b < 0) return -1;
  int w = b >> 6;
  uint64_t set = bits[w] & (~uint64_t{0} >> (63 - (b & 63)));
  while (!set) {
    if (w == 0) return -1;
    set = bits[--w];
  }
  return (w << 6) + 63 - std::countl_zero(set);
}

// The index slot of column x in a row (-1: left of every slot).
inline int hintSlotOf(int x) {
  const int b = hintIndex(x);
  return b < 0 ? -1 : std::min(b, gSpan.hintsPerRow - 1);
}

// A stored span of the row that ends left of column x, to start a walk after; null: the head.
inline RasterSpan* hintBefore(int row, int x) {
  if (!gUseIndex) return nullptr;
  RasterSpan** h = gSpan.hints + static_cast<size_t>(row) * gSpan.hintsPerRow;
  uint64_t* bits = gSpan.hintBits + static_cast<size_t>(row) * gSpan.hintWords;
  for (int at = hintSlotAtOrLeft(bits, hintSlotOf(x)); at >= 0; at = hintSlotAtOrLeft(bits, at - 1)) {
    RasterSpan* s = h[at];
    if (s->next != kDropped && s->x1 < x) return s;
    // Gone from the row, or grown past x: the entry is forgotten.
    bits[at >> 6] &= ~(uint64_t{1} << (at & 63));
  }
  return nullptr;
}

// Where the row's index holds its entry nearest left of column x's (not looked at: its span
// may have left the row or grown past x since), or null.
inline RasterSpan* const* hintCandidate(int row, int x) {
  const int at = hintSlotAtOrLeft(gSpan.hintBits + static_cast<size_t>(row) * gSpan.hintWords, hintSlotOf(x));
  return at < 0 ? nullptr : gSpan.hints + static_cast<size_t>(row) * gSpan.hintsPerRow + at;
}

void insertOccluders() {
  for (int i = 0; i < gSpan.occluderCount; ++i)
    qRndrInsertOccluder(gSpan.occluders[i].vertices, gSpan.occluders[i].count);
}

inline float minf(float a, float b) { return b < a ? b : a; }
inline float maxf(float a, float b) { return a < b ? b : a; }

// The depth decision for a new span n and an overlapping stored span s: the two quick tests,
// then the full one.
inline bool inFront(const RasterSpan* n, const RasterSpan* s) {
  const float up = qRndrSpanTolerance.up;
  if (minf(s->z0, s->z1) * up >= maxf(n->z0, n->z1)) return false;
  if (minf(n->z0, n->z1) * up >= maxf(s->z0, s->z1)) return true;
  return qRndrSpanInFront(n, s);
}

// The span's inverse depth at column x (inside it): its own end value at an end.
inline float depthAt(const RasterSpan* a, int x) {
  if (x == a->x1) return a->z1;
  return a->z0 + static_cast<float>(x - a->x0) * a->dz;
}

// Which side of segment a the point (x, z) lies: positive is nearer than a's line.
inline float side(const RasterSpan* a, int x, float z) {
  return static_cast<float>(a->x1 - a->x0) * (z - a->z0) - (a->z1 - a->z0) * static_cast<float>(x - a->x0);
}

enum class Mode { Insert, Clip, Overwrite };

// The visible pieces of one call, adjacent ones merged.
struct Pieces {
  RasterSpan** out;
  int room;
  int count = 0;
  // Returns the node that stands for the piece (an earlier piece that absorbed it, or itself).
  RasterSpan* emit(RasterSpan* piece) {
    if (count > 0) {
      RasterSpan* last = out[count - 1];
      if (static_cast<int64_t>(last->x1) + 1 == piece->x0) {
        last->x1 = piece->x1;
        last->z1 = piece->z1;
        last->next = piece->next;
        piece->next = kDropped;  // it has left the row (when it was stored)
        return last;
      }
    }
    if (count < room) out[count++] = piece;
    return piece;
  }
};

// Cuts span a to end at x (z1 from its left end).
inline void cutRight(RasterSpan* a, int x) {
  a->x1 = x;
  a->z1 = a->z0 + static_cast<float>(x - a->x0) * a->dz;
}

// The part of n from column x on, computed from n's left end.
inline RasterSpan restOf(const RasterSpan* n, int x) {
  return RasterSpan{nullptr, x, n->x1, n->z0 + static_cast<float>(x - n->x0) * n->dz, n->z1, n->dz};
}

template <Mode M>
void spanOperation(RasterSpan** out, int row, int* count) {
  Pieces pieces{out, *count > 0 ? *count : 0};
  *count = 0;
  if (!gSpan.heads || row < 0 || row >= gSpan.height) return;
  constexpr bool stores = M != Mode::Clip;
  // A stored span needs a node of the pool: when none can be had, the span is dropped.
  if (stores && !roomForOperation()) return;
  NodePool& pool = *tPool;
  RasterSpan* n = pool.cursor;
  if (M == Mode::Overwrite) n->z0 = n->z1 = FLT_MAX;
  RasterSpan** head = &gSpan.heads[row];
  RasterSpan* s = *head;
  int clipUsed = 0;

  // Links n (always the node at the cursor while it is unstored) between prev and next.
  auto link = [&](RasterSpan* prev, RasterSpan* next) {
    n->next = next;
    if constexpr (stores) {
      if (prev)
        prev->next = n;
      else
        *head = n;
      ++pool.cursor;
    }
  };
  // A node for the rest of n beyond a stored span; null when none is left.
  auto takeNode = [&]() -> RasterSpan* {
    if constexpr (stores) return pool.cursor < pool.spare ? pool.cursor : nullptr;
    if (clipUsed >= static_cast<int>(sizeof pool.clipNodes / sizeof pool.clipNodes[0])) return nullptr;
    return &pool.clipNodes[clipUsed++];
  };

  // Every stored span left of a hint ends left of it: the walk may start there. With a hint
  // the row holds a span left of n, so n neither is alone in its row nor lies left of its
  // first span, and the first span is not read.
  RasterSpan* prev = hintBefore(row, n->x0);
  if (prev) {
    s = prev->next;
  } else if (!s || n->x1 < s->x0) {
    link(nullptr, s);
    if (!stores) n->next = nullptr;
    pieces.emit(n);
    *count = pieces.count;
    return;
  }
  n->next = nullptr;
  for (;;) {
    while (s && s->x1 < n->x0) {
      prev = s;
      s = s->next;
    }
    // The span after s, fetched while s is settled (n often covers several).
    if (s) __builtin_prefetch(s->next);
    if constexpr (stores) {
      if (prev) noteStored(row, prev);
    }
    if (!s) {
      link(prev, nullptr);
      pieces.emit(n);
      break;
    }
    if (n->x1 < s->x0) {
      link(prev, s);
      pieces.emit(n);
      break;
    }
    if (M == Mode::Overwrite || inFront(n, s)) {
      if (s->x0 < n->x0 && n->x1 < s->x1) {
        // n inside s: s keeps its left part, a new node its right part.
        if constexpr (stores) {
          if (pool.cursor + 1 >= pool.spare) break;
          RasterSpan* right = pool.cursor + 1;
          *right = RasterSpan{s->next, n->x1 + 1, s->x1, s->z1 + static_cast<float>(n->x1 + 1 - s->x1) * s->dz,
                              s->z1,   s->dz};
          cutRight(s, n->x0 - 1);
          link(s, right);
          ++pool.cursor;  // the right part
        } else {
          n->next = nullptr;
        }
        pieces.emit(n);
        break;
      }
      if (n->x0 <= s->x0) {
        if (n->x1 < s->x1) {
          if constexpr (stores) {
            s->x0 = n->x1 + 1;
            s->z0 = s->z1 + static_cast<float>(s->x0 - s->x1) * s->dz;
          }
          link(prev, s);
          pieces.emit(n);
          break;
        }
        if (n->x1 == s->x1) {
          link(prev, s->next);
          if constexpr (stores) s->next = kDropped;
          pieces.emit(n);
          break;
        }
        // n covers s and goes on: its part over s takes s's place, the rest walks on.
        const RasterSpan rest = restOf(n, s->x1 + 1);
        RasterSpan* after = s->next;
        cutRight(n, s->x1);
        link(prev, after);
        if constexpr (stores) s->next = kDropped;
        prev = pieces.emit(n);
        // Merged into the piece before it, n has left the row as soon as it was linked: its
        // node (the last one taken) holds the rest instead of a fresh one, so that a span
        // covering many stored ones takes one node, not one per span covered.
        if constexpr (stores) {
          if (prev != n && n + 1 == pool.cursor) --pool.cursor;
        }
        RasterSpan* node = takeNode();
        if (!node) break;
        *node = rest;
        n = node;
        s = after;
        continue;
      }
      // s starts before n and ends within it: s loses its right part.
      if constexpr (stores) cutRight(s, n->x0 - 1);
      prev = s;
      s = s->next;
      continue;
    }
    // n is behind s.
    if (n->x0 < s->x0) {
      if (s->x1 < n->x1) {
        // Visible on both sides of s: the left part is drawn, the rest walks on.
        const RasterSpan rest = restOf(n, s->x1 + 1);
        cutRight(n, s->x0 - 1);
        link(prev, s);
        pieces.emit(n);
        RasterSpan* node = takeNode();
        if (!node) break;
        *node = rest;
        n = node;
        continue;
      }
      cutRight(n, s->x0 - 1);
      link(prev, s);
      pieces.emit(n);
      break;
    }
    if (n->x1 <= s->x1) break;  // hidden by s
    // Starts inside s and goes on beyond it: cut in place from its right end.
    n->x0 = s->x1 + 1;
    n->z0 = n->z1 + static_cast<float>(n->x0 - n->x1) * n->dz;
  }
  *count = pieces.count;
}

}  // namespace

// ---- lifetime ----------------------------------------------------------------------------------

void rndrSpanBufferInit() {
  qRndrSpanBufferClose();
  gSpan.main.cursor = nullptr;
}

int qRndrSpanBufferOpen(int height) {
  if (height < 0 || height > kMaxHeight) {
    Q_REPORT(QERR_FAILURE, "qRndrSpanBufferOpen: height %d out of range", height);
    return 1;
  }
  rndr::rndrSettle();
  const size_t rows = static_cast<size_t>(height) + kExtraRows;
  RasterSpan** heads = new (std::nothrow) RasterSpan*[rows]();
  // Nodes are written before they are read: the pool is not cleared, so its pages are only
  // touched as spans use them.
  RasterSpan* pool = new (std::nothrow) RasterSpan[rows * kNodesPerRow + 1];
  const int width = gRndr.target.width > 0 && gRndr.target.width <= 4096 ? gRndr.target.width : 2048;
  const int hintsPerRow = (width >> kHintShift) + 1;
  const int hintWords = (hintsPerRow + 63) >> 6;
  // Entries are read only while their bit is set: only the bits start cleared.
  RasterSpan** hints = new (std::nothrow) RasterSpan*[static_cast<size_t>(height) * hintsPerRow + 1];
  uint64_t* hintBits = new (std::nothrow) uint64_t[static_cast<size_t>(height) * hintWords + 1]();
  if (!heads || !pool || !hints || !hintBits) {
    delete[] heads;
    delete[] pool;
    delete[] hints;
    delete[] hintBits;
    return 1;
  }
  qRndrSpanBufferClose();
  gSpan.height = height;
  gSpan.heads = heads;
  gSpan.hints = hints;
  gSpan.hintsPerRow = hintsPerRow;
  gSpan.hintBits = hintBits;
  gSpan.hintWords = hintWords;
  NodePool& m = gSpan.main;
  m.pool = pool;
  m.blockNodes = rows * kNodesPerRow + 1;
  m.blocks.assign(1, pool);
  clearRows();
  RasterSlot* slot = qRndrRasterTable.slot;
  slot[QRNDR_SLOT_SPAN_INSERT].spanOp = qRndrSpanInsert;
  slot[QRNDR_SLOT_SPAN_TEST].spanOp = qRndrSpanClip;
  insertOccluders();
  qRndrOccluderClear();
  rndr::rndrBandsStart();
  return 0;
}

int qRndrSpanBufferClose() {
  rndr::rndrBandsStop();
  delete[] gSpan.heads;
  delete[] gSpan.hints;
  delete[] gSpan.hintBits;
  gSpan.hintBits = nullptr;
  gSpan.main.release();
  gSpan.bands.clear();
  gSpan.bands.shrink_to_fit();
  gSpan.bandNodes = 0;
  gSpan.heads = gSpan.hints = nullptr;
  gSpan.height = 0;
  return 0;
}

void qRndrSpanBufferReset() {
  if (!gSpan.heads) return;
  rndr::rndrSettleForReset();
  // With render workers and no occluders the rows are emptied by the bands that draw them
  // (or before anything reads them): the emptying is spread over the workers.
  const bool later = gSpan.occluderCount == 0 && rndr::rndrBandsWillRecord();
  if (later) {
    gSpan.main.rewind();
  } else {
    clearRows();
    insertOccluders();
  }
  rndr::rndrBandsViewBegin(later);
}

int qRndrFillAtReset(uint16_t pixel) {
  if (!rndr::rndrBandsFillNextView(pixel)) return -1;
  if (!gSpan.heads) rndr::rndrBandsFillNow();  // no span buffer to reset
  return 0;
}

int rndrSpanBufferHeight() { return gSpan.heads ? gSpan.height : 0; }

void rndrSpanBandPools(int count, int rows) {
  // Pools made earlier keep their nodes (rows may still hold them) and grow by blocks of their
  // own size when they must.
  const size_t nodes = std::max<size_t>(static_cast<size_t>(rows) * kNodesPerRow, 4 * kReserve) + 1;
  gSpan.bandNodes = std::max(gSpan.bandNodes, nodes);
  while (gSpan.bands.size() < static_cast<size_t>(count)) {
    auto p = std::make_unique<NodePool>();
    RasterSpan* first = new (std::nothrow) RasterSpan[gSpan.bandNodes];
    if (first) {
      p->pool = first;
      p->blockNodes = gSpan.bandNodes;
      p->blocks.assign(1, first);
    }
    p->rewind();
    gSpan.bands.push_back(std::move(p));
  }
}

void rndrSpanSelectBand(int band) {
  tPool = band >= 0 && static_cast<size_t>(band) < gSpan.bands.size() && gSpan.bands[band]->pool
              ? gSpan.bands[band].get()
              : &gSpan.main;
}

void rndrSpanClearRows(int first, int end, int band) {
  if (!gSpan.heads) return;
  clearRowRange(std::max(first, 0), std::min(end, gSpan.height));
  if (band >= 0 && static_cast<size_t>(band) < gSpan.bands.size()) gSpan.bands[band]->rewind();
}

void rndrSpanPrefetch(const RowStart* rows, int count) {
  if (!gSpan.heads || count > kRowsAhead) return;
  // Each step asks for the lines of every row before it reads any of them: the index entries
  // the walks start from, the spans they hold (or the rows' first spans), and the spans after
  // those where a walk goes on (a span that ends left of the first column, still in its row).
  // Fetching further along the walks cost more than it saved.
  RasterSpan* const* entries[kRowsAhead];
  for (int i = 0; i < count; ++i) {
    const int row = rows[i].row;
    RasterSpan* const* e = nullptr;
    if (row >= 0 && row < gSpan.height) {
      e = gUseIndex ? hintCandidate(row, rows[i].x0) : nullptr;
      if (!e) e = gSpan.heads + row;
      __builtin_prefetch(e);
    }
    entries[i] = e;
  }
  const RasterSpan* from[kRowsAhead];
  for (int i = 0; i < count; ++i) {
    const RasterSpan* s = entries[i] ? *entries[i] : nullptr;
    if (s) __builtin_prefetch(s);
    from[i] = s;
  }
  for (int i = 0; i < count; ++i) {
    const RasterSpan* s = from[i];
    if (s && s->x1 < rows[i].x0 && s->next != kDropped && s->next) __builtin_prefetch(s->next);
  }
}

void rndrSpanIndexEnable(bool on) { gUseIndex = on; }

RasterSpan* qRndrSpanNext() { return tPool->cursor; }

int qRndrSpanFree() { return tPool->pool ? static_cast<int>(tPool->spare - tPool->cursor) : 0; }

const RasterSpan* qRndrSpanRow(int row) {
  if (!gSpan.heads || row < 0 || row >= gSpan.height) return nullptr;
  rndr::rndrSettleRows(row, row);
  return gSpan.heads[row];
}

void qRndrOccluderClear() { gSpan.occluderCount = 0; }

int qRndrOccluderAdd(const qRndrVertex* vertices, int count) {
  if (!vertices || gSpan.occluderCount >= QRNDR_MAX_OCCLUDERS) return gSpan.occluderCount;
  if (count < 0) count = 0;
  if (count > 8) count = 8;
  qRndrOccluder& o = gSpan.occluders[gSpan.occluderCount++];
  for (int i = 0; i < count; ++i) o.vertices[i] = vertices[i];
  o.count = count;
  return gSpan.occluderCount;
}

// ---- span operations -------------------------------------------------------------------------------

void qRndrSpanInsert(RasterSpan** pieces, int row, int* count) { spanOperation<Mode::Insert>(pieces, row, count); }
void qRndrSpanClip(RasterSpan** pieces, int row, int* count) { spanOperation<Mode::Clip>(pieces, row, count); }
void qRndrSpanInsertOverwrite(RasterSpan** pieces, int row, int* count) {
  spanOperation<Mode::Overwrite>(pieces, row, count);
}

void qRndrSpanPassThrough(RasterSpan** pieces, int row, int* count) {
  const int room = *count;
  *count = 0;
  NodePool& pool = *tPool;
  RasterSpan* n = pool.cursor;
  if (!n || room < 1) return;
  n->next = nullptr;
  pieces[0] = n;
  *count = 1;
  if (n < pool.spare) ++pool.cursor;
}

bool qRndrSpanInFront(const RasterSpan* n, const RasterSpan* s) {
  const qRndrTolerance& tol = qRndrSpanTolerance;
  if (s->x0 == s->x1) {
    const float zn = n->x0 == n->x1 ? n->z0 : n->z0 + static_cast<float>(s->x0 - n->x0) * n->dz;
    return zn * tol.up >= s->z0;
  }
  if (n->x0 == n->x1) {
    const float zs = s->z0 + static_cast<float>(n->x0 - s->x0) * s->dz;
    return n->z0 >= zs * tol.down;
  }
  const float t = tol.t;
  const float s0 = side(n, s->x0, s->z0), s1 = side(n, s->x1, s->z1);
  if (s0 >= -t && s1 >= -t) return false;
  if ((s0 <= t && s1 < -t) || (s0 < -t && s1 <= t)) return true;
  const float r0 = side(s, n->x0, n->z0), r1 = side(s, n->x1, n->z1);
  if (r0 >= -t && r1 >= -t) return true;
  if ((r0 <= t && r1 < -t) || (r0 < -t && r1 <= t)) return false;
  // The segments cross: compare their sums over the overlap.
  const int xl = n->x0 > s->x0 ? n->x0 : s->x0;
  const int xr = n->x1 < s->x1 ? n->x1 : s->x1;
  return depthAt(n, xl) + depthAt(n, xr) >= depthAt(s, xl) + depthAt(s, xr);
}

void qRndrTestSpan(int row, int* visible) {
  *visible = 0;
  if (!gSpan.heads || row < 0 || row >= gSpan.height) return;
  rndr::rndrSettleRows(row, row);
  RasterSpan* n = tPool->cursor;
  const RasterSpan* s = gSpan.heads[row];
  if (!s || n->x1 < s->x0) {
    *visible = 1;
    return;
  }
  if (const RasterSpan* h = hintBefore(row, n->x0)) s = h->next;
  for (;;) {
    while (s && s->x1 < n->x0) s = s->next;
    if (!s || n->x0 < s->x0 || inFront(n, s)) {
      *visible = 1;
      return;
    }
    if (n->x1 <= s->x1) return;
    // The rest beyond s, as the inserting walk would see it.
    n->x0 = s->x1 + 1;
    n->z0 = n->z1 + static_cast<float>(n->x0 - n->x1) * n->dz;
  }
}

void qRndrSpanBufferInvZAt(int x, int row, float* value) {
  const float far2 = 2.0f * gRndr.perspective.inverseFarZ;
  *value = far2;
  if (qVidHardwareMode || !gSpan.heads || row < 0 || row >= gSpan.height) return;
  rndr::rndrSettleRows(row, row);
  for (const RasterSpan* s = gSpan.heads[row]; s && s->x0 <= x; s = s->next) {
    if (x > s->x1) continue;
    if (x == s->x0)
      *value = s->z0;
    else if (x == s->x1)
      *value = s->z1;
    else
      *value = s->z0 + static_cast<float>(x - s->x0) * s->dz;
    return;
  }
}
