// Drawing in row bands on every core. During a view the software path records each polygon
// it would hand to the span buffer, with everything its rows read from module state, instead
// of drawing it at once. At a flush the target's rows are split into bands and the render
// workers draw them: each band runs every recorded polygon restricted to its rows, in the
// order they were recorded. The span buffer's rows are independent and each row keeps its
// order of operations, so the pixels are those of drawing each polygon as it comes.
#pragma once

#include <climits>
#include <cstddef>
#include <vector>

#include "qRndrLocal.h"

namespace rndr {

// Rows [bandFirst, bandEnd) the calling thread draws (all rows outside a band flush).
extern __thread int tBandFirst;
extern __thread int tBandEnd;
// The fog colour the fog span blends toward on this thread: null, the current colour.
extern __thread const qRndrColorRecord* tFogColour;

// The bookkeeping of the share of work the calling thread runs (qRndrShare; null outside one).
// Its polygons' records go to a list of its own; the colour state it reads before writing it
// and the first colours it chooses decide, when its turn comes, whether they stand (the colour
// setters keep a colour within 0.01 of the one they hold, so their outcome depends on what the
// shares before it left).
struct ShareRun {
  std::vector<const void*> records;
  ColorState colors;  // the share's colour state (the calling thread's while it runs)
  bool failed = false;
  bool wroteCurrent = false, wroteLight = false, wrotePalette = false, wroteFogBlock = false;
  bool wroteParams = false;
  bool readCurrent = false, readLight = false;  // read before the share wrote them
  bool chose = false;                           // the first colour chosen as the current one
  qRndrColorRecord firstChoice{};
  bool setLight = false;  // the first light colour set (clamped)
  float firstLight[3] = {0, 0, 0};
  // The thread's depth scale, bias, winding and span values when the share ended.
  float depthScale = 0, depthBias = 0;
  int winding = 0;
  SpanParams params{};
  const qRndrColorRecord* lastColour = nullptr;  // the share's latest fog colour snapshot
};
extern __thread ShareRun* tShare;

// The current colour, as the calling thread reads it (noted when a share reads it first).
inline const qRndrColorRecord& rndrCurrentColour() {
  if (ShareRun* s = tShare; s && !s->wroteCurrent) s->readCurrent = true;
  return rndrColors().current;
}
// Ends the calling thread's share (its caller runs it again); false outside a share.
bool rndrShareFails();
// Whether a share's polygons stand on the colour state the shares before it left (now), when it
// ran on the state of the call (start): what it read before writing is the same, and its first
// chosen and set colours come out the same.
bool rndrShareStands(const ShareRun& r, const ColorState& start, const ColorState& now);
// Makes the share's last colours, palette choice and fog block (those it set) the caller's.
void rndrShareKeepColours(const ShareRun& r, ColorState& now);

// Draws the rows of one recorded polygon: payload as recorded, its vertices.
using BandRunFn = void (*)(const void* payload, const qRndrVertex* vertices, int count);

// True while polygons are recorded rather than drawn (the calling thread is the main one).
bool rndrBandsRecording();
// Records a polygon: run(payload, vertices, count) draws its rows later, with the depth scale,
// bias, winding, span parameters and (when fog) the current colour as they are now.
void rndrBandsRecord(BandRunFn run, const void* payload, size_t size, const qRndrVertex* vertices, int count, bool fog);
// Draws every recorded polygon (a no-op on a worker or when nothing is recorded), then does a
// fill asked for the next view: whatever calls it is about to draw on the target or read it.
void rndrSettle();
// The same, keeping a fill asked for the next view for the view the span buffer's reset begins.
void rndrSettleForReset();
// True while a fill is asked for the next view.
bool rndrBandsFillAsked();
// Draws the recorded polygons of the bands holding rows first..last.
void rndrSettleRows(int first, int last);
// Recording starts (the span buffer's reset, when several threads draw) and stops (the end of
// the view, after the overwrite queue), each after drawing what was recorded.
// clearRows: the span buffer's rows are left to empty: each band empties its rows before it
// first draws them, and whatever reads the rows first has them emptied.
void rndrBandsViewBegin(bool clearRows = false);
// The target is filled with the pixel when the next view begins: bands fill their own rows
// before they first draw them (one thread: at once). False (nothing to fill) when the target's
// pixels are not 16 bits. A fill asked for is dropped when the workers stop.
bool rndrBandsFillNextView(uint16_t pixel);
// Does the fill asked for the next view now.
void rndrBandsFillNow();
// True when a view begun now would record its polygons (render workers are running).
bool rndrBandsWillRecord();
void rndrBandsViewEnd();
// The workers: started when the span buffer opens (for the thread count in force), stopped
// when it closes.
void rndrBandsStart();
void rndrBandsStop();
// Tests: workers after the first n fail to start (-1: no failures).
void rndrBandsFailStartsAfter(int n);
// Bands of the last flush (tests).
int rndrBandsLastBandCount();
// Rows of the band that held the row when the bands were last laid out; 0 if none (tests).
int rndrBandsRowsAt(int row);

// Runs of one pixel (the perspective corrected at every pixel): a piece's pixels drawn with one
// call, pixel i as the routine they stand for draws a run of one pixel at (u[i], v[i]) (and, for
// the fogged palettes, fog start fog[i]); null where a routine has no such form.
using PointsA = void (*)(uint16_t* dest, const int32_t* u, const int32_t* v, const int32_t* fog, int count);
using PointsFog = void (*)(uint16_t* dest, const int32_t* fog, int count);
using PointsB = void (*)(uint8_t* dest, const int32_t* u, const int32_t* v, int count);
PointsA rndrPointsA(qRndrSpanFnA routine);
PointsFog rndrPointsFog(qRndrFogSpanFn fog);
PointsB rndrPointsB(qRndrSpanFnB routine, int shift);

// Records the payload when recording, returning true; the caller then draws nothing now.
template <class Payload>
bool recordOrDraw(BandRunFn run, const Payload& payload, const qRndrVertex* vertices, int count, bool fog) {
  if (!rndrBandsRecording()) {
    // Drawn at once: on the target as a fill asked for the next view leaves it.
    if (rndrBandsFillAsked() && !tShare) rndrSettle();
    return false;
  }
  rndrBandsRecord(run, &payload, sizeof payload, vertices, count, fog);
  return true;
}

}  // namespace rndr
