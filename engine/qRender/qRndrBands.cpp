// The render workers and the recorded polygons of a view (see qRndrBands.h).
#include "qRndrBands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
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

}  // namespace rndr

using namespace rndr;

namespace {

enum { kBandsPerWorker = 4 };

// One recorded polygon: what its rows read of module state, and where its payload and
// vertices lie in the view's arenas.
struct Record {
  BandRunFn run;
  uint32_t payload;   // offset in the payload arena
  uint32_t vertices;  // index in the vertex arena
  int32_t count;
  int32_t fogColour;  // index in the colour snapshots, or -1
  float depthScale, depthBias;
  int32_t winding;
  SpanParams params;
};

// A flush wakes the workers by a new generation; each worker draws bands until none are left
// and counts itself off. Both sides spin a little before sleeping: a frame has several flushes
// a fraction of a millisecond apart, and a sleeping thread takes longer than that to wake.
struct Workers {
  std::vector<std::thread> threads;
  std::mutex lock;
  std::condition_variable wake, done;
  std::atomic<uint64_t> generation{0};
  std::atomic<int> running{0};  // workers still drawing bands of the current generation
  std::atomic<bool> stop{false};
  std::atomic<int> nextBand{0};
};

enum { kSpins = 4000 };  // checks before sleeping, a few tens of microseconds

inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

struct Bands {
  int threads = 1;       // threads that draw a flush, the main one included
  int requested = 0;     // the count asked for (0: KORV3_RENDER_THREADS, or every core)
  bool view = false;     // a view records its polygons
  bool laidOut = false;  // the bands below match the target
  int rows = 0;          // rows the bands cover
  int count = 0;         // bands
  int lastCount = 0;
  std::vector<int> first;                    // first row of each band, and rows at the end
  std::vector<std::vector<uint32_t>> lists;  // records touching each band, in order
  std::vector<size_t> drawn;                 // records of each band's list already drawn
  std::vector<Record> records;
  std::vector<unsigned char> payloads;
  std::vector<qRndrVertex> vertices;
  std::vector<qRndrColorRecord> colours;
  int failAfter = -1;
  Workers workers;
};
// Never destroyed: a program may end with its workers still waiting (the span buffer open), and
// destroying a condition variable that threads wait on does not return.
Bands& gBands = *new Bands;

thread_local bool tWorker = false;  // a band is being drawn on this thread

int bandOfRow(int row) {
  // Bands are near-equal: the first row of band b is b x rows / count.
  int b = static_cast<int>(static_cast<int64_t>(row) * gBands.count / gBands.rows);
  while (b > 0 && gBands.first[b] > row) --b;
  while (b + 1 < gBands.count && gBands.first[b + 1] <= row) ++b;
  return b;
}

void layOut() {
  const RenderTarget& t = gRndr.target;
  const int rows = std::min(t.height, rndrSpanBufferHeight());
  Bands& g = gBands;
  g.rows = rows;
  g.count = rows <= 0 ? 0 : std::min(rows, g.threads * kBandsPerWorker);
  g.first.resize(static_cast<size_t>(g.count) + 1);
  for (int b = 0; b <= g.count; ++b)
    g.first[b] = static_cast<int>(static_cast<int64_t>(b) * rows / std::max(1, g.count));
  if (g.lists.size() < static_cast<size_t>(g.count)) g.lists.resize(g.count);
  g.drawn.assign(g.count, 0);
  for (auto& l : g.lists) l.clear();
  int maxRows = 0;
  for (int b = 0; b < g.count; ++b) maxRows = std::max(maxRows, g.first[b + 1] - g.first[b]);
  rndrSpanBandPools(g.count, maxRows);
  g.laidOut = true;
}

void clearRecords() {
  Bands& g = gBands;
  g.records.clear();
  g.payloads.clear();
  g.vertices.clear();
  g.colours.clear();
  for (int b = 0; b < g.count; ++b) g.lists[b].clear();
  std::fill(g.drawn.begin(), g.drawn.end(), 0);
}

// Draws band b's records from the first not yet drawn to the last.
void drawBand(int b) {
  Bands& g = gBands;
  std::vector<uint32_t>& list = g.lists[b];
  size_t& done = g.drawn[b];
  if (done >= list.size()) return;
  const bool wasWorker = tWorker;
  tWorker = true;
  const int savedFirst = tBandFirst, savedEnd = tBandEnd;
  const float scale = qRndrDepthScale, bias = qRndrDepthBias;
  const int winding = qRndrWinding;
  const SpanParams params = qRndrSpanParams;
  const qRndrColorRecord* fog = tFogColour;
  tBandFirst = g.first[b];
  tBandEnd = g.first[b + 1];
  rndrSpanSelectBand(b);
  // The count drawn is kept in a local until the end: the bands' counts lie side by side, and
  // a store per record from every worker would keep their cache line moving between cores.
  const size_t n = list.size();
  for (size_t i = done; i < n; ++i) {
    const Record& r = g.records[list[i]];
    if (i + 1 < n) {
      // The next record's fields and payload, fetched while this one is drawn.
      const Record& next = g.records[list[i + 1]];
      __builtin_prefetch(&next);
      __builtin_prefetch(reinterpret_cast<const char*>(&next) + 64);
    }
    qRndrDepthScale = r.depthScale;
    qRndrDepthBias = r.depthBias;
    qRndrWinding = r.winding;
    qRndrSpanParams = r.params;
    tFogColour = r.fogColour >= 0 ? &g.colours[r.fogColour] : nullptr;
    r.run(g.payloads.data() + r.payload, g.vertices.data() + r.vertices, r.count);
  }
  done = n;
  rndrSpanSelectBand(-1);
  tBandFirst = savedFirst;
  tBandEnd = savedEnd;
  qRndrDepthScale = scale;
  qRndrDepthBias = bias;
  qRndrWinding = winding;
  qRndrSpanParams = params;
  tFogColour = fog;
  tWorker = wasWorker;
}

void drawBands() {
  Workers& w = gBands.workers;
  for (int b; (b = w.nextBand.fetch_add(1, std::memory_order_relaxed)) < gBands.count;) drawBand(b);
}

// seen: the generation when the worker was made (flushes before it are not its own).
void workerLoop(uint64_t seen) {
  Workers& w = gBands.workers;
  auto ready = [&] {
    return w.stop.load(std::memory_order_acquire) || w.generation.load(std::memory_order_acquire) != seen;
  };
  for (;;) {
    for (int i = 0; i < kSpins && !ready(); ++i) pauseBriefly();
    if (!ready()) {
      std::unique_lock<std::mutex> hold(w.lock);
      w.wake.wait(hold, ready);
    }
    if (w.stop.load(std::memory_order_acquire)) return;
    seen = w.generation.load(std::memory_order_acquire);
    drawBands();
    if (w.running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> hold(w.lock);
      w.done.notify_one();
    }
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
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 256u));
}

}  // namespace

// ---- recording -----------------------------------------------------------------------------------

bool rndr::rndrBandsRecording() { return gBands.view && !tWorker; }

void rndr::rndrBandsRecord(BandRunFn run, const void* payload, size_t size, const qRndrVertex* vertices, int count,
                           bool fog) {
  Bands& g = gBands;
  if (!g.laidOut) layOut();
  if (g.count <= 0 || !vertices || count < 1) return;
  // The rows the polygon can touch: those of its vertices' extent, a row more each way.
  float top = vertices[0].y, bottom = vertices[0].y;
  bool finite = true;
  for (int i = 0; i < count; ++i) {
    const float y = vertices[i].y;
    if (!(y >= -1.0e9f && y <= 1.0e9f)) finite = false;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  int firstRow = 0, lastRow = g.rows - 1;
  if (finite) {
    firstRow = std::max(firstRow, static_cast<int>(top) - 2);
    lastRow = std::min(lastRow, static_cast<int>(bottom) + 2);
    if (firstRow > lastRow) return;
  }
  Record r;
  r.run = run;
  r.payload = static_cast<uint32_t>(g.payloads.size());
  r.vertices = static_cast<uint32_t>(g.vertices.size());
  r.count = count;
  r.fogColour = -1;
  if (fog) {
    const qRndrColorRecord& c = gRndr.colors.current;
    if (g.colours.empty() || std::memcmp(&g.colours.back(), &c, sizeof c) != 0) g.colours.push_back(c);
    r.fogColour = static_cast<int32_t>(g.colours.size()) - 1;
  }
  r.depthScale = qRndrDepthScale;
  r.depthBias = qRndrDepthBias;
  r.winding = qRndrWinding;
  r.params = qRndrSpanParams;
  // Payloads keep an 8-byte alignment.
  const size_t at = g.payloads.size();
  g.payloads.resize(at + ((size + 7) & ~size_t{7}));
  std::memcpy(g.payloads.data() + at, payload, size);
  g.vertices.insert(g.vertices.end(), vertices, vertices + count);
  const uint32_t index = static_cast<uint32_t>(g.records.size());
  g.records.push_back(r);
  for (int b = bandOfRow(firstRow), last = bandOfRow(lastRow); b <= last; ++b) g.lists[b].push_back(index);
}

// ---- flushing -------------------------------------------------------------------------------------

void rndr::rndrSettle() {
  Bands& g = gBands;
  if (tWorker || g.records.empty()) return;
  g.lastCount = g.count;
  Workers& w = g.workers;
  const int helpers = static_cast<int>(w.threads.size());
  if (helpers > 0 && g.count > 1) {
    w.nextBand.store(0, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> hold(w.lock);
      w.running.store(helpers, std::memory_order_relaxed);
      w.generation.fetch_add(1, std::memory_order_acq_rel);
    }
    w.wake.notify_all();
    drawBands();
    auto finished = [&] { return w.running.load(std::memory_order_acquire) == 0; };
    for (int i = 0; i < kSpins && !finished(); ++i) pauseBriefly();
    if (!finished()) {
      std::unique_lock<std::mutex> hold(w.lock);
      w.done.wait(hold, finished);
    }
  } else {
    for (int b = 0; b < g.count; ++b) drawBand(b);
  }
  clearRecords();
  g.laidOut = false;
}

void rndr::rndrSettleRows(int first, int last) {
  Bands& g = gBands;
  if (tWorker || g.records.empty() || g.count <= 0) return;
  first = std::max(first, 0);
  last = std::min(last, g.rows - 1);
  if (first > last) return;
  for (int b = bandOfRow(first), e = bandOfRow(last); b <= e; ++b) drawBand(b);
}

void rndr::rndrBandsViewBegin() {
  rndrSettle();
  gBands.view = gBands.threads > 1 && !gBands.workers.threads.empty();
  gBands.laidOut = false;
}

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
  for (int i = 1; i < wanted; ++i) {
    if (g.failAfter >= 0 && i > g.failAfter) {
      Q_REPORT(QERR_WARNING, "Render worker %d of %d could not start: drawing on %d threads", i, wanted - 1, i);
      break;
    }
    try {
      w.threads.emplace_back(workerLoop, w.generation.load());
    } catch (const std::system_error& e) {
      Q_REPORT(QERR_WARNING, "Render worker %d of %d could not start (%s): drawing on %d threads", i, wanted - 1,
               e.what(), i);
      break;
    }
  }
  g.threads = static_cast<int>(w.threads.size()) + 1;
}

void rndr::rndrBandsStop() {
  Bands& g = gBands;
  rndrSettle();
  g.view = false;
  Workers& w = g.workers;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    w.stop.store(true, std::memory_order_release);
  }
  w.wake.notify_all();
  for (std::thread& t : w.threads) t.join();
  w.threads.clear();
  w.stop.store(false);
  g.threads = 1;
  g.laidOut = false;
  clearRecords();
  g.records.shrink_to_fit();
  g.payloads.shrink_to_fit();
  g.vertices.shrink_to_fit();
  g.lists.clear();
  g.first.clear();
  g.drawn.clear();
  g.count = 0;
}

void rndr::rndrBandsFailStartsAfter(int n) { gBands.failAfter = n; }
int rndr::rndrBandsLastBandCount() { return gBands.lastCount; }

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
