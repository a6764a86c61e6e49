// The render workers and the recorded polygons of a view (see qRndrBands.h).
#include "qRndrBands.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "qError.h"
#include "qRndrScan.h"

namespace rndr {

__thread int tBandFirst = 0;
__thread int tBandEnd = INT_MAX;
__thread const qRndrColorRecord* tFogColour = nullptr;
__thread ShareRun* tShare = nullptr;

bool rndrShareFails() {
  if (!tShare) return false;
  tShare->failed = true;
  return true;
}

}  // namespace rndr

using namespace rndr;

namespace {

// Bands per drawing thread: uneven bands even out between the threads.
enum { kBandsPerThread = 4 };
// Records per chunk of a band's list, bytes per block of the record arena, and the records
// recorded between two hand-overs to the workers.
enum { kChunk = 256, kBlockBytes = 256 * 1024, kPublishEvery = 8 };
// Cache lines fetched ahead of a record: its fields, a textured polygon's payload and a
// triangle's vertices.
enum { kRecordLines = 5 };

// One recorded polygon: what its rows read of module state; its payload and vertices follow
// it in the arena.
struct Record {
  BandRunFn run;
  const void* payload;
  const qRndrVertex* vertices;
  const qRndrColorRecord* fogColour;  // or null
  int32_t count;
  int32_t firstRow, lastRow;  // the rows it may touch
  float depthScale, depthBias;
  int32_t winding;
  SpanParams params;
};

// A piece of a band's list of records. Chunks and records never move while a view records:
// the workers read them while the main thread appends.
struct Chunk {
  const Record* items[kChunk];
  Chunk* next;
};

// A band of rows and the records that touch it. The main thread appends records and hands
// them over by raising `published`; whichever thread holds `busy` draws the band's records
// from `drawn` to `published`, in order.
//
// A query of the span buffer needs one row as the records so far leave it: the main thread
// then holds the band and draws that row alone of the records not yet drawn (see ahead). The
// band's drawer later leaves out such rows for the records the query drew.
struct alignas(64) Band {
  std::atomic<bool> busy{false};
  std::atomic<bool> wanted{false};     // the main thread waits for the band: its drawer stops early
  std::atomic<bool> emptyRows{false};  // its rows are to be emptied before they are drawn or read
  std::atomic<bool> fillRows{false};   // its target rows are to be filled before they are drawn
  std::atomic<uint32_t> published{0};
  std::atomic<uint32_t> drawn{0};
  // The drawer's place in the list (under busy).
  Chunk* readChunk = nullptr;
  uint32_t readAt = 0;
  // Rows drawn ahead by queries (under busy): their rows, and the end of the records drawn
  // ahead on any of them.
  std::vector<int> ahead;
  uint32_t aheadUntil = 0;
  // Rows [first, end); set by the main thread while the band holds no records.
  int first = 0, end = 0;
  // Nanoseconds its drawers spent on the view's records (under busy).
  int64_t spent = 0;
  // The main thread's own: records appended, and the chunk they go to.
  alignas(64) uint32_t recorded = 0;
  uint32_t handed = 0;  // the last count handed over
  Chunk* head = nullptr;
  Chunk* tail = nullptr;
  std::vector<Chunk*> chunks;  // the list's chunks in order, to find a record by its number
};

// A view's records, payloads and vertices: blocks kept from view to view, never moved.
struct Arena {
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  std::vector<size_t> sizes;
  size_t block = 0, used = 0;

  void* take(size_t bytes) {
    bytes = (bytes + 15) & ~size_t{15};
    if (!blocks.empty() && used + bytes <= sizes[block]) {
      void* p = blocks[block].get() + used;
      used += bytes;
      return p;
    }
    size_t next = blocks.empty() ? 0 : block + 1;
    if (next >= blocks.size() || sizes[next] < bytes) {
      const size_t size = std::max<size_t>(kBlockBytes, bytes);
      blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(next),
                    std::unique_ptr<unsigned char[]>(new unsigned char[size]));
      sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(next), size);
    }
    block = next;
    used = bytes;
    return blocks[block].get();
  }
  void rewind() { block = used = 0; }
  void release() {
    blocks.clear();
    sizes.clear();
    rewind();
  }
};

// The workers draw bands whenever the main thread hands records over, while it goes on
// recording. Between hand-overs they spin a little, then sleep until the next one: a frame
// hands records over every few microseconds, and a sleeping thread takes longer to wake.
struct Workers {
  std::vector<std::thread> threads;
  std::atomic<uint32_t> epoch{0};  // raised at every hand-over
  std::atomic<int> sleepers{0};    // workers gone to sleep since the last wake-up
  std::atomic<bool> stop{false};
};

// Checks before a worker sleeps (about a hundred microseconds), and before a waiting thread
// yields its core.
enum { kSpins = 8000, kPatience = 2000 };

inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A call of qRndrShare: its shares are taken one at a time (under claim) by the workers and the
// caller, each run with the caller's state at the call.
struct ShareJob {
  std::mutex claim;
  qRndrShareFn work = nullptr;  // under claim, with everything below but finished and open
  void* context = nullptr;
  int count = 0, next = 0;
  std::vector<ShareRun> runs;
  ColorState colors;
  SpanParams params{};
  std::atomic<bool> open{false};  // shares left to take
  std::atomic<int> finished{0};   // shares run
};

// A call of qRndrRunParts: its parts are taken one at a time (under claim) by the workers and the
// caller.
struct PartJob {
  std::mutex claim;
  qRndrShareFn work = nullptr;  // under claim, with everything below but finished and open
  void* context = nullptr;
  int count = 0, next = 0;
  std::atomic<bool> open{false};   // parts left to take
  std::atomic<int> finished{0};    // parts run
  std::atomic<bool> inUse{false};  // a call is running: a second caller runs its parts itself
};

struct Bands {
  int threads = 1;       // threads that draw, the main one included
  int requested = 0;     // the count asked for (0: KORV3_RENDER_THREADS, or every core)
  bool view = false;     // a view records its polygons
  bool laidOut = false;  // the bands below match the target
  // The span buffer's rows are not emptied yet (the view left them to the bands, which are not
  // laid out), and bands laid out since hold rows not yet emptied.
  bool clearPending = false;
  bool emptyPending = false;
  // The target's fill: asked for the next view (fillNext), waiting for the bands to be laid
  // out (fillWaiting), left to bands laid out (fillPending); rows a query drew on first were
  // filled then (rowFilled).
  bool fillNext = false;
  bool fillWaiting = false;
  bool fillPending = false;
  uint16_t fillPixel = 0;
  std::vector<uint8_t> rowFilled;
  int rows = 0;               // rows the bands cover
  std::atomic<int> count{0};  // bands in use
  int capacity = 0;           // bands made (threads x kBandsPerThread while workers run)
  int lastCount = 0;
  std::unique_ptr<Band[]> bands;
  // Per row: the band's records already drawn on that row alone by queries (0: none).
  std::vector<uint32_t> rowAhead;
  // Per row: its band (while laid out).
  std::vector<int> rowBand;
  // The drawing time expected of the view, summed per row from the top (rows + 1 sums; empty:
  // bands of equal rows), to lay its bands out: a view's polygons crowd where the same view's
  // did a frame before (the horizon of a world), and bands of equal rows would leave most of
  // the drawing to the few threads that hold those rows.
  std::vector<int64_t> weightAbove;
  // A frame draws several views one after the other (the world, then the cockpit and the HUD's
  // windows), each with its polygons on rows of its own: a view's weights are kept under the
  // kind of the view drawn before it, and the next view takes those kept under the kind of the
  // view just drawn (the view's own when none are). A view's kind is the rows its polygons
  // cover, coarsely.
  struct Weights {
    uint32_t after = 0;  // the kind of the view drawn before
    uint64_t used = 0;   // when last kept or taken, to replace the oldest
    std::vector<int64_t> weightAbove;
  };
  std::vector<Weights> weights;
  uint64_t weightsClock = 0;
  uint32_t lastKind = 0;                         // the kind of the last view that drew any (0: none yet)
  int viewTop = INT_MAX, viewBottom = -1;        // rows the view's polygons cover
  uint32_t records = 0;                          // records of the view not yet drawn everywhere
  uint32_t unpublished = 0;                      // records since the last hand-over
  const qRndrColorRecord* lastColour = nullptr;  // the latest fog colour snapshot
  Arena arena;
  std::vector<std::unique_ptr<Chunk>> chunks;
  size_t chunksUsed = 0;
  int failAfter = -1;
  Workers workers;
  ShareJob share;
  PartJob parts;
  // The records of shares of work, one arena per thread (the main thread's first).
  std::vector<std::unique_ptr<Arena>> shareArenas;
};
// Never destroyed: a program may end with its workers still waiting (the span buffer open), and
// destroying a condition variable that threads wait on does not return.
Bands& gBands = *new Bands;

thread_local bool tWorker = false;
// The calling thread runs a part of qRndrRunParts.
thread_local bool tInPart = false;
// The calling thread's arena for the records of shares of work (0: the main thread's).
thread_local int tSlot = 0;

inline int bandOfRow(int row) { return gBands.rowBand[static_cast<size_t>(row)]; }

inline bool tryHold(Band& b) {
  return !b.busy.load(std::memory_order_relaxed) && !b.busy.exchange(true, std::memory_order_acquire);
}
// Waits a little, then gives the core away: the thread waited for may have lost its core to
// another program.
inline void backOff(int& tries) {
  if (++tries < kPatience)
    pauseBriefly();
  else
    std::this_thread::yield();
}
inline void hold(Band& b) {
  for (int tries = 0; !tryHold(b);) backOff(tries);
}
inline void letGo(Band& b) { b.busy.store(false, std::memory_order_release); }

// Empties the band's rows when the view left them to it; the caller holds the band.
inline void emptyBandRows(Band& b, int index) {
  if (!b.emptyRows.load(std::memory_order_relaxed)) return;
  rndrSpanClearRows(b.first, b.end, index);
  b.emptyRows.store(false, std::memory_order_release);
}

// Fills n 16-bit pixels at memory speed: pixel pairs stored as wide as the processor allows.
void fill16(uint16_t* p, size_t n, uint16_t v) {
  if (n > 0 && (reinterpret_cast<uintptr_t>(p) & 3)) {
    *p++ = v;
    --n;
  }
  static_assert(sizeof(wchar_t) == 4, "pixel pairs are filled as 4-byte wide characters");
  std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(0x00010001u * v), n / 2);
  if (n & 1) p[n - 1] = v;
}

// Fills the target's rows [first, end) with the fill's pixel, one run when they lie end to end.
void fillTargetRows(int first, int end) {
  const RenderTarget& t = gRndr.target;
  first = std::max(first, 0);
  end = std::min(end, t.height);
  if (first >= end || !t.pixels || t.bytesPerPixel != 2 || t.width <= 0) return;
  const size_t width = static_cast<size_t>(t.width);
  uint8_t* row = t.pixels + static_cast<std::ptrdiff_t>(first) * t.pitch;
  if (static_cast<size_t>(t.pitch) == width * 2) {
    fill16(reinterpret_cast<uint16_t*>(row), width * static_cast<size_t>(end - first), gBands.fillPixel);
    return;
  }
  for (int y = first; y < end; ++y, row += t.pitch) fill16(reinterpret_cast<uint16_t*>(row), width, gBands.fillPixel);
}

// Fills the band's target rows when the view left them to it (leaving out rows a query filled
// already); the caller holds the band.
inline void fillBandRows(Band& b) {
  if (!b.fillRows.load(std::memory_order_relaxed)) return;
  Bands& g = gBands;
  int from = b.first;
  for (int row = b.first; row < b.end; ++row) {
    if (!g.rowFilled[row]) continue;
    fillTargetRows(from, row);
    g.rowFilled[row] = 0;
    from = row + 1;
  }
  fillTargetRows(from, b.end);
  b.fillRows.store(false, std::memory_order_release);
}

// Fills the whole target at once: it is drawn on before any band was laid out.
void fillAllRows() {
  fillTargetRows(0, INT_MAX);
  gBands.fillWaiting = false;
}

// Empties every row and node pool at once: the view's rows are read before any band was laid
// out.
void emptyAllRows() {
  Bands& g = gBands;
  rndrSpanClearRows(0, INT_MAX, -1);
  for (int b = 0; b < g.capacity; ++b) rndrSpanClearRows(0, 0, b);
  g.clearPending = false;
}

inline int64_t nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Called with every band drawn: keeps the time the view's bands took, spread evenly over each
// band's rows, for laying out the next view's bands.
void keepWeights() {
  Bands& g = gBands;
  const int count = g.count.load(std::memory_order_relaxed);
  int64_t total = 0;
  for (int b = 0; b < count; ++b) total += g.bands[b].spent;
  const int top = g.viewTop, bottom = g.viewBottom;
  g.viewTop = INT_MAX;
  g.viewBottom = -1;
  if (total <= 0 || g.rows <= 0 || bottom < top) {
    for (int b = 0; b < count; ++b) g.bands[b].spent = 0;
    return;  // a view that drew nothing says nothing of the next
  }
  // The view's kind: its rows in steps of 16, never 0.
  const uint32_t kind = (static_cast<uint32_t>(top >> 4) << 16 | static_cast<uint32_t>(bottom >> 4)) + 1;
  Bands::Weights* slot = nullptr;
  for (Bands::Weights& w : g.weights)
    if (w.after == g.lastKind) slot = &w;
  if (!slot) {
    enum { kKinds = 16 };
    if (g.weights.size() < kKinds) {
      slot = &g.weights.emplace_back();
    } else {
      slot = &g.weights[0];
      for (Bands::Weights& w : g.weights)
        if (w.used < slot->used) slot = &w;
    }
    slot->after = g.lastKind;
  }
  slot->used = ++g.weightsClock;
  // A row of nothing weighs a little, so that empty rows still spread over a few bands.
  const int64_t least = total / g.rows / 16 + 1;
  std::vector<int64_t>& above = slot->weightAbove;
  above.assign(static_cast<size_t>(g.rows) + 1, 0);
  for (int b = 0; b < count; ++b) {
    Band& band = g.bands[b];
    const int64_t perRow = band.spent / std::max(band.end - band.first, 1) + least;
    for (int row = band.first; row < band.end; ++row) above[row + 1] = above[row] + perRow;
    band.spent = 0;
  }
  // The next view: the one drawn after a view of this kind before, else one like this view.
  g.lastKind = kind;
  const std::vector<int64_t>* next = &above;
  for (Bands::Weights& w : g.weights)
    if (w.after == kind) {
      w.used = ++g.weightsClock;
      next = &w.weightAbove;
    }
  g.weightAbove = *next;
}

// Called with every band drawn and no records: lays the bands out over the target's rows,
// each with a near-equal share of the last view's drawing time (or of the rows, without one).
// Where the rows fall between bands never changes a pixel: the rows are independent.
void layOut() {
  const RenderTarget& t = gRndr.target;
  const int rows = std::min(t.height, rndrSpanBufferHeight());
  Bands& g = gBands;
  g.rows = rows;
  const size_t rowCount = static_cast<size_t>(std::max(rows, 0));
  if (g.rowAhead.size() < rowCount) g.rowAhead.resize(rowCount, 0);
  if (g.rowBand.size() < rowCount) g.rowBand.resize(rowCount, 0);
  const int count = rows <= 0 ? 0 : std::min({rows, g.threads * kBandsPerThread, g.capacity});
  const bool weighed = g.weightAbove.size() == rowCount + 1 && rows > 0;
  int maxRows = 0;
  for (int b = 0, first = 0; b < count; ++b) {
    int end = rows;
    if (b + 1 < count) {
      if (weighed) {
        // The first row whose weight from the top reaches the band's share, leaving a row at
        // least to this band and to each band after it.
        const int64_t share = g.weightAbove[rowCount] * (b + 1) / count;
        end = static_cast<int>(std::lower_bound(g.weightAbove.begin() + 1, g.weightAbove.end(), share) -
                               g.weightAbove.begin());
        end = std::clamp(end, first + 1, rows - (count - b - 1));
      } else {
        end = static_cast<int>(static_cast<int64_t>(b + 1) * rows / count);
      }
    }
    g.bands[b].first = first;
    g.bands[b].end = end;
    std::fill(g.rowBand.begin() + first, g.rowBand.begin() + end, b);
    maxRows = std::max(maxRows, end - first);
    first = end;
  }
  g.count.store(count, std::memory_order_relaxed);
  rndrSpanBandPools(count, maxRows);
  if (g.fillWaiting) {
    // Each band fills its own rows; the rows below the bands' are filled now.
    if (g.rowFilled.size() < static_cast<size_t>(std::max(rows, 0))) g.rowFilled.resize(rows, 0);
    for (int b = 0; b < count; ++b) g.bands[b].fillRows.store(true, std::memory_order_relaxed);
    fillTargetRows(std::max(rows, 0), INT_MAX);
    g.fillWaiting = false;
    g.fillPending = count > 0;
  }
  if (g.clearPending) {
    // Each band empties its own rows; the rows below the target's are emptied now.
    for (int b = 0; b < count; ++b) g.bands[b].emptyRows.store(true, std::memory_order_relaxed);
    rndrSpanClearRows(std::max(rows, 0), INT_MAX, -1);
    g.clearPending = false;
    g.emptyPending = count > 0;
  }
  g.laidOut = true;
}

// Called with every band drawn: forgets the view's records.
void clearRecords() {
  Bands& g = gBands;
  for (int i = 0; i < g.capacity; ++i) {
    Band& b = g.bands[i];
    // Held, so that no drawer is still inside the band when it starts over.
    hold(b);
    b.published.store(0, std::memory_order_relaxed);
    b.drawn.store(0, std::memory_order_relaxed);
    b.readChunk = nullptr;
    b.readAt = 0;
    for (int row : b.ahead) g.rowAhead[row] = 0;
    b.ahead.clear();
    b.aheadUntil = 0;
    b.recorded = b.handed = 0;
    b.head = b.tail = nullptr;
    b.chunks.clear();
    letGo(b);
  }
  g.records = 0;
  g.unpublished = 0;
  g.lastColour = nullptr;
  g.arena.rewind();
  for (auto& a : g.shareArenas) a->rewind();
  g.chunksUsed = 0;
}

Chunk* newChunk() {
  Bands& g = gBands;
  if (g.chunksUsed == g.chunks.size()) g.chunks.push_back(std::make_unique<Chunk>());
  Chunk* c = g.chunks[g.chunksUsed++].get();
  c->next = nullptr;
  return c;
}

// Tells the workers there is something new to do, waking those gone to sleep.
void wakeWorkers() {
  Workers& w = gBands.workers;
  w.epoch.fetch_add(1, std::memory_order_seq_cst);
  if (w.sleepers.load(std::memory_order_seq_cst) > 0 && w.sleepers.exchange(0, std::memory_order_seq_cst) > 0) {
    w.epoch.notify_all();
  }
}

// Hands the records appended since the last time over to the drawers.
void publish() {
  Bands& g = gBands;
  g.unpublished = 0;
  const int count = g.count.load(std::memory_order_relaxed);
  bool any = false;
  for (int i = 0; i < count; ++i) {
    Band& b = g.bands[i];
    if (b.recorded != b.handed) {
      b.handed = b.recorded;
      b.published.store(b.recorded, std::memory_order_release);
      any = true;
    }
  }
  if (any) wakeWorkers();
}

// The calling thread draws rows [first, end) of a band: its state as a drawer while this lives.
class Drawing {
 public:
  Drawing(int band, int first, int end)
      : wasWorker_(tWorker),
        first_(tBandFirst),
        end_(tBandEnd),
        scale_(qRndrDepthScale),
        bias_(qRndrDepthOffset),
        winding_(qRndrWinding),
        params_(qRndrSpanParams),
        fog_(tFogColour) {
    tWorker = true;
    tBandFirst = first;
    tBandEnd = end;
    rndrSpanSelectBand(band);
  }
  ~Drawing() {
    rndrSpanSelectBand(-1);
    tBandFirst = first_;
    tBandEnd = end_;
    qRndrDepthScale = scale_;
    qRndrDepthOffset = bias_;
    qRndrWinding = winding_;
    qRndrSpanParams = params_;
    tFogColour = fog_;
    tWorker = wasWorker_;
  }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  // Draws a record's rows within the band's limits.
  static void run(const Record& r) {
    qRndrDepthScale = r.depthScale;
    qRndrDepthOffset = r.depthBias;
    qRndrWinding = r.winding;
    qRndrSpanParams = r.params;
    tFogColour = r.fogColour;
    r.run(r.payload, r.vertices, r.count);
  }

 private:
  bool wasWorker_;
  int first_, end_;
  float scale_, bias_;
  int winding_;
  SpanParams params_;
  const qRndrColorRecord* fog_;
};

// Draws the band's records handed over and not yet drawn; the caller holds the band.
void drawBand(int index) {
  Bands& g = gBands;
  Band& band = g.bands[index];
  const uint32_t end = band.published.load(std::memory_order_acquire);
  uint32_t at = band.drawn.load(std::memory_order_relaxed);
  if (at >= end) return;
  const int64_t start = nanoseconds();
  emptyBandRows(band, index);
  fillBandRows(band);
  Drawing as(index, band.first, band.end);
  Chunk* chunk = band.readChunk ? band.readChunk : band.head;
  uint32_t slot = band.readAt;
  for (; at < end; ++at) {
    if (slot == kChunk) {
      chunk = chunk->next;
      slot = 0;
    }
    const Record& r = *chunk->items[slot++];
    if (slot < kChunk && at + 1 < end) {
      // The next record (its fields, payload and vertices lie together, written by the main
      // thread), fetched while this one is drawn.
      const char* next = reinterpret_cast<const char*>(chunk->items[slot]);
      for (int line = 0; line < kRecordLines; ++line) __builtin_prefetch(next + 64 * line);
    }
    if (at >= band.aheadUntil) {
      Drawing::run(r);
    } else {
      // Rows a query drew this record on already are left out.
      int from = band.first;
      for (int row : band.ahead) {
        if (g.rowAhead[row] <= at) continue;
        if (row > from) {
          tBandFirst = from;
          tBandEnd = row;
          Drawing::run(r);
        }
        from = row + 1;
      }
      if (from < band.end) {
        tBandFirst = from;
        tBandEnd = band.end;
        Drawing::run(r);
      }
      tBandFirst = band.first;
      tBandEnd = band.end;
    }
    if (band.wanted.load(std::memory_order_relaxed)) {
      ++at;
      break;
    }
  }
  band.readChunk = chunk;
  band.readAt = slot;
  band.spent += nanoseconds() - start;
  band.drawn.store(at, std::memory_order_release);
}

// Brings one row up to the records so far for a query: holds its band and draws that row
// alone of the records the band's drawers have not reached.
void drawRowAhead(int row) {
  Bands& g = gBands;
  const int index = bandOfRow(row);
  Band& band = g.bands[index];
  const uint32_t end = band.recorded;
  // The main thread appended every record: it reads them without holding the band.
  auto touching = [&](uint32_t k) {
    const Record& r = *band.chunks[k / kChunk]->items[k % kChunk];
    return r.firstRow <= row && row <= r.lastRow ? &r : nullptr;
  };
  auto firstTouching = [&](uint32_t k) {
    while (k < end && !touching(k)) ++k;
    return k;
  };
  // Records that do not touch the row leave it as it is: when none of those not yet drawn
  // touches it, the row is read while the band's drawer goes on.
  if (!band.emptyRows.load(std::memory_order_acquire) &&
      firstTouching(std::max(band.drawn.load(std::memory_order_acquire), g.rowAhead[row])) >= end) {
    return;
  }
  band.wanted.store(true, std::memory_order_relaxed);
  hold(band);
  band.wanted.store(false, std::memory_order_relaxed);
  emptyBandRows(band, index);
  uint32_t at = firstTouching(std::max(band.drawn.load(std::memory_order_relaxed), g.rowAhead[row]));
  if (at < end) {
    if (band.fillRows.load(std::memory_order_relaxed) && !g.rowFilled[row]) {
      // The row alone is filled; the band's fill leaves it out.
      fillTargetRows(row, row + 1);
      g.rowFilled[row] = 1;
    }
    {
      Drawing as(index, row, row + 1);
      for (; at < end; ++at)
        if (const Record* r = touching(at)) Drawing::run(*r);
    }
    if (g.rowAhead[row] == 0) band.ahead.insert(std::upper_bound(band.ahead.begin(), band.ahead.end(), row), row);
    g.rowAhead[row] = end;
    band.aheadUntil = std::max(band.aheadUntil, end);
  }
  letGo(band);
}

// One pass over the bands from `start`, drawing those with records to draw that no other
// thread holds. True when anything was drawn.
bool drawPending(int start) {
  Bands& g = gBands;
  const int count = g.count.load(std::memory_order_relaxed);
  bool drew = false;
  for (int k = 0; k < count; ++k) {
    const int i = (start + k) % count;
    Band& b = g.bands[i];
    if (b.published.load(std::memory_order_acquire) <= b.drawn.load(std::memory_order_relaxed)) continue;
    if (!tryHold(b)) continue;
    drawBand(i);
    letGo(b);
    drew = true;
  }
  return drew;
}

// ---- shares of work ------------------------------------------------------------------------------

// A depth scale and bias that no polygon sets, and a winding: a share that ends with them did not
// set them.
constexpr uint32_t kUnsetDepth = 0x7FC5E7A3u;  // a quiet NaN
constexpr int kUnsetWinding = INT_MIN;
inline bool depthSet(float v) { return std::bit_cast<uint32_t>(v) != kUnsetDepth; }

// Runs share k of the job on the calling thread, with the caller's state as it was at the call
// and the share's own bookkeeping; the thread's own state is kept aside meanwhile.
void runShare(ShareJob& j, int k) {
  ShareRun& r = j.runs[static_cast<size_t>(k)];
  std::vector<const void*> records = std::move(r.records);
  records.clear();
  r = ShareRun{};
  r.records = std::move(records);
  r.colors = j.colors;
  ColorState* const colors = tColors;
  ShareRun* const share = tShare;
  const float scale = qRndrDepthScale, bias = qRndrDepthOffset;
  const int winding = qRndrWinding;
  const SpanParams params = qRndrSpanParams;
  tColors = &r.colors;
  tShare = &r;
  qRndrDepthScale = qRndrDepthOffset = std::bit_cast<float>(kUnsetDepth);
  qRndrWinding = kUnsetWinding;
  qRndrSpanParams = j.params;
  j.work(j.context, k);
  r.depthScale = qRndrDepthScale;
  r.depthBias = qRndrDepthOffset;
  r.winding = qRndrWinding;
  r.params = qRndrSpanParams;
  tColors = colors;
  tShare = share;
  qRndrDepthScale = scale;
  qRndrDepthOffset = bias;
  qRndrWinding = winding;
  qRndrSpanParams = params;
}

// Takes and runs the open job's shares until none is left; true when it ran any.
bool runShares() {
  ShareJob& j = gBands.share;
  if (!j.open.load(std::memory_order_acquire)) return false;
  bool ran = false;
  for (;;) {
    int k;
    {
      std::lock_guard<std::mutex> hold(j.claim);
      if (j.next >= j.count) {
        j.open.store(false, std::memory_order_relaxed);
        return ran;
      }
      k = j.next++;
    }
    runShare(j, k);
    j.finished.fetch_add(1, std::memory_order_release);
    ran = true;
  }
}

// Takes and runs the open call's parts until none is left; true when it ran any.
bool runParts() {
  PartJob& j = gBands.parts;
  if (!j.open.load(std::memory_order_acquire)) return false;
  bool ran = false;
  for (;;) {
    int k;
    qRndrShareFn work;
    void* context;
    {
      std::lock_guard<std::mutex> hold(j.claim);
      if (j.next >= j.count) {
        j.open.store(false, std::memory_order_relaxed);
        return ran;
      }
      k = j.next++;
      work = j.work;
      context = j.context;
    }
    tInPart = true;
    work(context, k);
    tInPart = false;
    j.finished.fetch_add(1, std::memory_order_release);
    ran = true;
  }
}

void appendRecord(const Record* r);

// Share k's turn, on the caller's thread once every share has run: its records go to the bands
// and its end state becomes the caller's, or, when it failed or its colours depend on what the
// shares before it left, the caller runs it again.
void commitShare(ShareJob& j, int k) {
  const ShareRun& r = j.runs[static_cast<size_t>(k)];
  ColorState& c = rndrColors();
  if (r.failed || !rndrShareStands(r, j.colors, c)) {
    j.work(j.context, k);
    return;
  }
  for (const void* record : r.records) appendRecord(static_cast<const Record*>(record));
  rndrShareKeepColours(r, c);
  if (depthSet(r.depthScale)) qRndrDepthScale = r.depthScale;
  if (depthSet(r.depthBias)) qRndrDepthOffset = r.depthBias;
  if (r.winding != kUnsetWinding) qRndrWinding = r.winding;
  if (r.wroteParams) {
    SpanParams& p = qRndrSpanParams;
    p.texels = r.params.texels;
    p.textureShift = r.params.textureShift;
    p.uMask = r.params.uMask;
    p.vMask = r.params.vMask;
    p.palette = r.params.palette;
  }
}

// index: the worker's number from 1 of helpers; it starts its passes at its own share of the
// bands.
void workerLoop(int index, int helpers) {
  Bands& g = gBands;
  Workers& w = g.workers;
  tSlot = index;
  for (;;) {
    const uint32_t seen = w.epoch.load(std::memory_order_acquire);
    if (w.stop.load(std::memory_order_acquire)) return;
    // Parts and shares of work first: their callers wait for them.
    if (runParts() || runShares()) continue;
    const int count = g.count.load(std::memory_order_relaxed);
    if (count > 0 && drawPending((index - 1) * count / helpers)) continue;
    auto ready = [&] {
      return w.stop.load(std::memory_order_acquire) || w.epoch.load(std::memory_order_acquire) != seen;
    };
    int spins = 0;
    // While it spins it offers its core now and then to a thread waiting for one: the video
    // layer's presenting thread and the display server wait behind the spinning workers, and
    // the game behind them (it waited for the last picture to be read before a third of its
    // blits to the screen, a fifth of its frame rate lost).
    for (; spins < kSpins && !ready(); ++spins) {
      pauseBriefly();
      if ((spins & 511) == 511) std::this_thread::yield();
    }
    if (spins < kSpins) continue;
    // Asleep until the epoch moves: a hand-over or the stop.
    w.sleepers.fetch_add(1, std::memory_order_seq_cst);
    w.epoch.wait(seen, std::memory_order_acquire);
  }
}

int threadsWanted() {
  if (gBands.requested > 0) return gBands.requested;
  if (const char* e = std::getenv("KORV3_RENDER_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(e, &end, 10);
    if (end != e && *end == '\0' && n >= 1 && n <= 256) return static_cast<int>(n);
    Q_REPORT(QERR_WARNING, "KORV3_RENDER_THREADS=%s is not a thread count from 1 to 256: every core draws", e);
  }
  return std::min(qRndrCoresAvailable(), 256);
}

}  // namespace

int qRndrCoresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

// ---- recording -----------------------------------------------------------------------------------

bool rndr::rndrBandsRecording() { return gBands.view && !tWorker; }

namespace {

// A record of the polygon in the arena, or null when it reaches no band. fog: the current colour
// goes with it (a snapshot, shared with the records before it while the colour stays the same).
Record* makeRecord(Arena& arena, const qRndrColorRecord** lastColour, BandRunFn run, const void* payload, size_t size,
                   const qRndrVertex* vertices, int count, bool fog) {
  const Bands& g = gBands;
  if (g.count.load(std::memory_order_relaxed) <= 0 || !vertices || count < 1) return nullptr;
  // The rows the polygon can touch: those of its vertices' extent.
  float top = vertices[0].y, bottom = vertices[0].y;
  bool finite = true;
  for (int i = 0; i < count; ++i) {
    const float y = vertices[i].y;
    if (!(y >= -1.0e9f && y <= 1.0e9f)) finite = false;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  // Scan conversion draws the rows whose centres lie from the top to just short of the bottom
  // (rows from top - 0.5 to bottom - 0.5, the fixed-point rounding aside): a row more above
  // keeps the rounding in. Vertices too far off for fixed point draw fewer rows, never others.
  int firstRow = 0, lastRow = g.rows - 1;
  if (finite) {
    firstRow = std::max(firstRow, static_cast<int>(std::floor(top)) - 1);
    lastRow = std::min(lastRow, static_cast<int>(std::floor(bottom)));
    if (firstRow > lastRow) return nullptr;
  }
  // The record, its payload and its vertices in one piece of the arena, each 16-byte aligned.
  constexpr size_t kHeader = (sizeof(Record) + 15) & ~size_t{15};
  const size_t payloadBytes = (size + 15) & ~size_t{15};
  auto* r = static_cast<Record*>(arena.take(kHeader + payloadBytes + sizeof(qRndrVertex) * static_cast<size_t>(count)));
  unsigned char* payloadCopy = reinterpret_cast<unsigned char*>(r) + kHeader;
  auto* vertexCopy = reinterpret_cast<qRndrVertex*>(payloadCopy + payloadBytes);
  std::memcpy(payloadCopy, payload, size);
  std::memcpy(vertexCopy, vertices, sizeof(qRndrVertex) * static_cast<size_t>(count));
  r->run = run;
  r->payload = payloadCopy;
  r->vertices = vertexCopy;
  r->count = count;
  r->firstRow = firstRow;
  r->lastRow = lastRow;
  r->fogColour = nullptr;
  if (fog) {
    const qRndrColorRecord& c = rndrCurrentColour();
    if (!*lastColour || std::memcmp(*lastColour, &c, sizeof c) != 0) {
      auto* copy = static_cast<qRndrColorRecord*>(arena.take(sizeof c));
      std::memcpy(copy, &c, sizeof c);
      *lastColour = copy;
    }
    r->fogColour = *lastColour;
  }
  r->depthScale = qRndrDepthScale;
  r->depthBias = qRndrDepthOffset;
  r->winding = qRndrWinding;
  r->params = qRndrSpanParams;
  return r;
}

// Lists the record in every band its rows touch and hands records over in small batches: the
// workers draw while the view goes on.
void appendRecord(const Record* r) {
  Bands& g = gBands;
  g.viewTop = std::min(g.viewTop, r->firstRow);
  g.viewBottom = std::max(g.viewBottom, r->lastRow);
  for (int i = bandOfRow(r->firstRow), last = bandOfRow(r->lastRow); i <= last; ++i) {
    Band& b = g.bands[i];
    const uint32_t slot = b.recorded % kChunk;
    if (slot == 0) {
      Chunk* c = newChunk();
      if (b.tail)
        b.tail->next = c;
      else
        b.head = c;
      b.tail = c;
      b.chunks.push_back(c);
    }
    b.tail->items[slot] = r;
    ++b.recorded;
  }
  ++g.records;
  if (++g.unpublished >= kPublishEvery) publish();
}

Arena& shareArena() {
  Bands& g = gBands;
  return *g.shareArenas[static_cast<size_t>(std::clamp(tSlot, 0, static_cast<int>(g.shareArenas.size()) - 1))];
}

}  // namespace

void rndr::rndrBandsRecord(BandRunFn run, const void* payload, size_t size, const qRndrVertex* vertices, int count,
                           bool fog) {
  Bands& g = gBands;
  if (ShareRun* share = tShare) {
    // A share of work keeps its records to itself until its turn comes (the bands are laid out).
    if (const Record* r = makeRecord(shareArena(), &share->lastColour, run, payload, size, vertices, count, fog))
      share->records.push_back(r);
    return;
  }
  if (!g.laidOut) layOut();
  if (const Record* r = makeRecord(g.arena, &g.lastColour, run, payload, size, vertices, count, fog)) appendRecord(r);
}

// ---- flushing -------------------------------------------------------------------------------------

namespace {

// Draws every recorded polygon, and empties and fills whatever the view left to the bands.
void settle() {
  Bands& g = gBands;
  if (g.clearPending) emptyAllRows();
  if (g.fillWaiting) fillAllRows();
  if (g.records == 0 && !g.emptyPending && !g.fillPending) return;
  const int count = g.count.load(std::memory_order_relaxed);
  if (g.records > 0) {
    g.lastCount = count;
    publish();
    // The main thread draws what no worker has taken, then waits for the bands still drawn.
    for (int tries = 0;;) {
      drawPending(0);
      bool done = true;
      for (int i = 0; i < count && done; ++i)
        done = g.bands[i].drawn.load(std::memory_order_acquire) >= g.bands[i].recorded;
      if (done) break;
      backOff(tries);
    }
  }
  if (g.emptyPending) {
    // Bands that drew nothing have their rows emptied here.
    for (int i = 0; i < count; ++i) {
      Band& b = g.bands[i];
      if (!b.emptyRows.load(std::memory_order_acquire)) continue;
      hold(b);
      emptyBandRows(b, i);
      letGo(b);
    }
    g.emptyPending = false;
  }
  if (g.fillPending) {
    // Bands that drew nothing have their rows filled here.
    for (int i = 0; i < count; ++i) {
      Band& b = g.bands[i];
      if (!b.fillRows.load(std::memory_order_acquire)) continue;
      hold(b);
      fillBandRows(b);
      letGo(b);
    }
    g.fillPending = false;
  }
  if (g.records > 0) {
    clearRecords();
    g.laidOut = false;
  }
}

}  // namespace

void rndr::rndrSettle() {
  if (rndrShareFails()) return;  // the caller runs the share again
  if (tWorker) return;
  settle();
  // Whatever comes next may draw on the target or read it: a fill asked for the next view goes
  // first.
  Bands& g = gBands;
  if (g.fillNext) {
    g.fillNext = false;
    fillAllRows();
  }
}

void rndr::rndrSettleForReset() {
  if (rndrShareFails()) return;
  if (!tWorker) settle();
}

bool rndr::rndrBandsFillAsked() { return gBands.fillNext; }

void rndr::rndrSettleRows(int first, int last) {
  Bands& g = gBands;
  if (tWorker || rndrShareFails()) return;
  if (g.clearPending) emptyAllRows();
  const int count = g.count.load(std::memory_order_relaxed);
  if ((g.records == 0 && !g.emptyPending) || count <= 0) return;
  first = std::max(first, 0);
  last = std::min(last, g.rows - 1);
  for (int row = first; row <= last; ++row) drawRowAhead(row);
}

void rndr::rndrBandsViewBegin(bool clearRows) {
  Bands& g = gBands;
  if (rndrShareFails()) return;
  if (!tWorker) settle();
  keepWeights();
  g.view = rndrBandsWillRecord();
  g.laidOut = false;
  g.clearPending = clearRows && g.view;
  if (g.fillNext) {
    g.fillNext = false;
    g.fillWaiting = true;
    if (!g.view) fillAllRows();
  }
}

bool rndr::rndrBandsFillNextView(uint16_t pixel) {
  const RenderTarget& t = gRndr.target;
  if (!t.pixels || t.bytesPerPixel != 2) return false;
  gBands.fillPixel = pixel;
  gBands.fillNext = true;
  return true;
}

void rndr::rndrBandsFillNow() { rndrSettle(); }

bool rndr::rndrBandsWillRecord() { return gBands.threads > 1 && !gBands.workers.threads.empty(); }

void rndr::rndrBandsViewEnd() {
  rndrSettle();
  gBands.view = false;
}

// ---- workers ------------------------------------------------------------------------------------

void rndr::rndrBandsStart() {
  Bands& g = gBands;
  if (!g.workers.threads.empty()) return;
  const int wanted = threadsWanted();
  Workers& w = g.workers;
  w.stop.store(false);
  // The bands exist before any worker looks at them; the thread count is known when the
  // workers have started.
  g.capacity = wanted * kBandsPerThread;
  g.bands = std::make_unique<Band[]>(static_cast<size_t>(g.capacity));
  g.count.store(0, std::memory_order_relaxed);
  g.threads = wanted;
  // An arena for each thread's shares of work, made before any worker looks for one.
  g.shareArenas.clear();
  for (int i = 0; i < wanted; ++i) g.shareArenas.push_back(std::make_unique<Arena>());
  int started = 1;
  for (int i = 1; i < wanted; ++i) {
    if (g.failAfter >= 0 && i > g.failAfter) {
      Q_REPORT(QERR_WARNING, "Render worker %d of %d could not start: drawing on %d threads", i, wanted - 1, i);
      break;
    }
    try {
      w.threads.emplace_back(workerLoop, i, wanted - 1);
      ++started;
    } catch (const std::system_error& e) {
      Q_REPORT(QERR_WARNING, "Render worker %d of %d could not start (%s): drawing on %d threads", i, wanted - 1,
               e.what(), i);
      break;
    }
  }
  // Workers that did not start leave their bands to the others; the count of threads only
  // sets how many bands a view has.
  g.threads = started;
}

void rndr::rndrBandsStop() {
  Bands& g = gBands;
  g.fillNext = false;  // dropped: the target may be gone
  rndrSettle();
  g.weightAbove.clear();  // a new start lays equal bands out
  g.weights.clear();
  g.lastKind = 0;
  g.viewTop = INT_MAX;
  g.viewBottom = -1;
  g.view = false;
  Workers& w = g.workers;
  w.stop.store(true, std::memory_order_release);
  w.epoch.fetch_add(1, std::memory_order_seq_cst);
  w.epoch.notify_all();
  for (std::thread& t : w.threads) t.join();
  w.threads.clear();
  w.stop.store(false);
  g.threads = 1;
  g.laidOut = false;
  clearRecords();
  g.bands.reset();
  g.capacity = 0;
  g.count.store(0, std::memory_order_relaxed);
  g.arena.release();
  g.shareArenas.clear();
  g.chunks.clear();
  g.chunksUsed = 0;
}

void rndr::rndrBandsFailStartsAfter(int n) { gBands.failAfter = n; }
int rndr::rndrBandsLastBandCount() { return gBands.lastCount; }
int rndr::rndrBandsRowsAt(int row) {
  const Bands& g = gBands;
  if (row < 0 || row >= g.rows || static_cast<size_t>(row) >= g.rowBand.size() || g.count.load() <= 0) return 0;
  const Band& b = g.bands[g.rowBand[static_cast<size_t>(row)]];
  return b.end - b.first;
}

// ---- public -------------------------------------------------------------------------------------

int qRndrSetRenderThreads(int count) {
  const bool running = !gBands.workers.threads.empty() || rndrSpanBufferHeight() > 0;
  rndrBandsStop();
  gBands.requested = count > 0 ? std::min(count, 256) : 0;
  if (running) rndrBandsStart();
  return running ? gBands.threads : threadsWanted();
}

int qRndrRenderThreads() { return gBands.workers.threads.empty() ? 1 : gBands.threads; }

void qRndrSettle() { rndrSettle(); }

int qRndrShare(qRndrShareFn work, void* context, int count) {
  Bands& g = gBands;
  if (!work || count < 1 || tShare || tWorker || !g.view || g.workers.threads.empty()) return 0;
  if (!g.laidOut) layOut();
  if (g.count.load(std::memory_order_relaxed) <= 0 || g.shareArenas.empty()) return 0;
  ShareJob& j = g.share;
  {
    std::lock_guard<std::mutex> hold(j.claim);
    if (j.runs.size() < static_cast<size_t>(count)) j.runs.resize(static_cast<size_t>(count));
    j.work = work;
    j.context = context;
    j.count = count;
    j.next = 0;
    j.colors = rndrColors();
    j.params = qRndrSpanParams;
    j.finished.store(0, std::memory_order_relaxed);
  }
  j.open.store(true, std::memory_order_release);
  wakeWorkers();
  runShares();
  for (int tries = 0; j.finished.load(std::memory_order_acquire) < count;) backOff(tries);
  for (int k = 0; k < count; ++k) commitShare(j, k);
  return 1;
}

int qRndrRunParts(qRndrShareFn work, void* context, int count) {
  Bands& g = gBands;
  if (!work || count < 1 || tShare || tWorker || tInPart || g.workers.threads.empty()) return 0;
  PartJob& j = g.parts;
  if (j.inUse.exchange(true, std::memory_order_acquire)) return 0;
  {
    std::lock_guard<std::mutex> hold(j.claim);
    j.work = work;
    j.context = context;
    j.count = count;
    j.next = 0;
    j.finished.store(0, std::memory_order_relaxed);
  }
  j.open.store(true, std::memory_order_release);
  wakeWorkers();
  runParts();
  for (int tries = 0; j.finished.load(std::memory_order_acquire) < count;) backOff(tries);
  j.inUse.store(false, std::memory_order_release);
  return 1;
}

bool qRndrInShare() { return tShare != nullptr; }
void qRndrShareFail() { rndrShareFails(); }
bool qRndrShareFailed() { return tShare && tShare->failed; }
