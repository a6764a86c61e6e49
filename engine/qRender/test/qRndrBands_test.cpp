// Drawing in row bands: a mixed frame of opaque, fogged, textured, translucent and overwrite
// polygons, with span-buffer queries between them, gives the same pixels and the same answers
// on every thread count and frame size; workers that cannot start leave fewer threads.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../qRndrBands.h"
#include "qError.h"
#include "qImage.h"
#include "qRender.h"
#include "softwareFrame.h"
#include "texFixture.h"

namespace {

// The engine's own generator form, kept local so that the frame does not depend on it.
struct Lcg {
  uint32_t s;
  uint32_t next() {
    s = s * 214013u + 2531011u;
    return (s >> 16) & 0x7FFF;
  }
  float in(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next()) / 32767.0f; }
};

struct Frame {
  std::vector<uint16_t> pixels;
  std::vector<int> visible;   // answers of qRndrTestSpan between the polygons
  std::vector<float> depths;  // answers of qRndrSpanBufferInvZAt
  int threads = 0;            // threads that drew
};

// A polygon of n vertices around (cx, cy), in the order the default winding draws, its
// depth changing across it.
std::vector<qRndrVertex> polygon(Lcg& r, float cx, float cy, float rx, float ry, int n) {
  std::vector<qRndrVertex> v;
  const float w0 = r.in(0.01f, 0.5f), dx = r.in(-0.002f, 0.002f), dy = r.in(-0.002f, 0.002f);
  for (int i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(n) + r.in(0, 0.4f);
    const float x = cx + rx * std::cos(a), y = cy - ry * std::sin(a);
    float w = w0 + (x - cx) * dx + (y - cy) * dy;
    if (w < 0.001f) w = 0.001f;
    v.push_back({x, y, w});
  }
  return v;
}

// One view of a frame: 400 random flat quadrilaterals over the rows [top, bottom), flushed.
void drawView(Lcg& r, float top, float bottom) {
  qRndrSpanBufferReset();
  for (int i = 0; i < 400; ++i) {
    const std::vector<qRndrVertex> v = polygon(r, r.in(0, 640), r.in(top, bottom), r.in(2, 40), r.in(1, 4), 4);
    qRndrDrawFlatPolygon(v.data(), v.data(), 4, r.next());
  }
  qRndrFlushTransparent();
  qRndrFlushOverwrite();
}

// What a frame holds: its size, its polygons (their largest radius as a share of the frame)
// and a query after every so many of them.
struct Load {
  int width, height;
  int polygons = 160;
  float size = 0.4f;
  int queryEvery = 3;
  // Queries also at the rows just drawn on, where the latest polygons may not be drawn yet,
  // and at the same row again; else at random rows.
  bool nearQueries = false;
  // Views drawn one after another on the same span buffer. After the first, a view's polygons
  // keep to the upper half of the frame (the lower rows must read empty, not as the last view
  // left them), and every other view opens with a query.
  int views = 1;
  // Each view's frame cleared to a colour of its own: 1 by the rasteriser at the span buffer's
  // reset (with a settle of everything halfway through the view), 2 by the test itself just
  // before it (the same picture on one thread); 0 not at all.
  int fill = 0;
  // Vertices on row centres and row edges, or a hair off them: the rows a polygon's vertices
  // say it touches must hold every row it draws on.
  bool onRowEdges = false;
};

Frame drawFrame(const Load& load, int threads, uint32_t seed) {
  const int width = load.width, height = load.height;
  qRndrSetRenderThreads(threads);
  Frame f;
  EXPECT_EQ(korv3test::startSoftwareFrame(f.pixels, width, height), 0);
  f.threads = qRndrRenderThreads();
  TestTexture checker(8, 8, [](int x, int y) { return static_cast<uint16_t>(((x + y) & 1) ? 0xF800 : 0x07FF); });
  TestTexture smooth(64, 64, [](int x, int y) { return static_cast<uint16_t>((x << 11) | (y << 5) | 7); });
  TestTexture keyed(
      16, 16, [](int x, int y) { return static_cast<uint16_t>((x ^ y) & 4 ? 0 : 0x001F); }, {}, QIMG_HAS_ALPHA);
  const qVec2 uv[3] = {{0, 0}, {0, 3}, {3, 3}};
  float fogColour[3] = {0.5f, 0.55f, 0.7f};
  qRndrSetFogColor(fogColour);
  qRndrUseFogColor();
  Lcg r{seed};
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  // A query of one row, and of the depth at some pixel (of the same row when sameRow).
  auto query = [&](int row, bool sameRow) {
    RasterSpan* s = qRndrSpanNext();
    const float z = r.in(0.0f, 0.6f);
    *s = RasterSpan{nullptr, static_cast<int32_t>(r.next() % width), 0, z, z, 0.0f};
    s->x1 = s->x0 + static_cast<int32_t>(r.next() % 16);
    int seen = -1;
    qRndrTestSpan(row, &seen);
    f.visible.push_back(seen);
    float depth = 0;
    qRndrSpanBufferInvZAt(static_cast<int>(r.next() % width), sameRow ? row : static_cast<int>(r.next() % height),
                          &depth);
    f.depths.push_back(depth);
  };
  for (int view = 0; view < load.views; ++view) {
    const uint16_t clear = static_cast<uint16_t>(0x18E3u * static_cast<unsigned>(view + 1));
    if (load.fill == 1) {
      EXPECT_EQ(qRndrFillAtReset(clear), 0);
    }
    if (load.fill == 2) std::fill(f.pixels.begin(), f.pixels.end(), clear);
    qRndrSpanBufferReset();
    if (view % 2 == 1) query(static_cast<int>(r.next() % height), true);
    int lastRow = 0;
    for (int i = 0; i < load.polygons; ++i) {
      if (load.fill != 0 && i == load.polygons / 2) qRndrSettle();
      const int kind = static_cast<int>(r.next() % 8);
      const float cx = r.in(-0.1f * W, 1.1f * W), cy = r.in(-0.1f * H, view > 0 ? 0.5f * H : 1.1f * H);
      const float rx = r.in(1.0f, load.size * W + 2), ry = r.in(0.3f, load.size * H + 2);
      std::vector<qRndrVertex> v = polygon(r, cx, cy, rx, ry, 3 + static_cast<int>(r.next() % 4));
      if (load.onRowEdges) {
        const float hair[5] = {0.0f, 1.0f / 200000.0f, -1.0f / 200000.0f, 0.001f, -0.001f};
        for (qRndrVertex& p : v) p.y = std::round(p.y * 2.0f) / 2.0f + hair[r.next() % 5];
      }
      const int n = static_cast<int>(v.size());
      const uint32_t colour = r.next() * 2u;
      std::vector<float> fog(v.size());
      for (float& x : fog) x = r.in(0, 255);
      switch (kind) {
        case 0: qRndrDrawFlatPolygon(v.data(), v.data(), n, colour); break;
        case 1: qRndrQueueFlatShaded(v.data(), v.data(), colour, 255, fog.data(), n, 0); break;
        case 2: qRndrQueueTextured(v.data(), nullptr, v.data(), uv, n, &checker.entry, 1.0f, 0); break;
        case 3:
          qRndrQueueTexturedShaded(v.data(), nullptr, v.data(), uv, fog.data(), 255, n, &smooth.entry, 1, 0);
          break;
        case 4: qRndrQueueFlat(v.data(), v.data(), colour, 40 + static_cast<int>(r.next() % 200), n, 0); break;
        case 5: qRndrQueueTextured(v.data(), nullptr, v.data(), uv, n, &smooth.entry, 0.5f, 0); break;
        case 6: qRndrQueueTextured(v.data(), nullptr, v.data(), uv, n, &keyed.entry, 1.0f, i % 3 == 0); break;
        default: qRndrQueueFlat(v.data(), v.data(), colour, 255, n, i % 5 == 0); break;
      }
      // A thin strip on one row: a band's first or last row for some thread count.
      if (i % 4 == 0) {
        const float row = static_cast<float>(r.next() % (view > 0 ? (height + 1) / 2 : height)) + 0.5f;
        const std::vector<qRndrVertex> strip = {{r.in(-5, W / 2), row - 0.3f, 0.6f},
                                                {r.in(-5, W / 2), row + 0.3f, 0.6f},
                                                {r.in(W / 2, W + 5), row + 0.3f, 0.6f},
                                                {r.in(W / 2, W + 5), row - 0.3f, 0.6f}};
        qRndrDrawFlatPolygon(strip.data(), strip.data(), 4, colour ^ 0xFFFF);
      }
      // Queries between the polygons see what has been drawn so far.
      if (i % load.queryEvery == 0) {
        const int pick = load.nearQueries ? static_cast<int>(r.next() % 4) : 2;
        const int row = pick == 0   ? lastRow
                        : pick == 1 ? std::clamp(static_cast<int>(cy), 0, height - 1)
                                    : static_cast<int>(r.next() % height);
        lastRow = row;
        query(row, pick == 3);
      }
    }
    qRndrFlushTransparent();
    qRndrFlushOverwrite();
    qRndrFlushTransparent();
    // The lower rows after the view: empty in the later views but for an occluder over the
    // lowest quarter, put in after the view.
    if (load.views > 1) {
      const qRndrVertex occluder[4] = {
          {-1, 0.75f * H, 0.9f}, {-1, H + 1, 0.9f}, {W + 1, H + 1, 0.9f}, {W + 1, 0.75f * H, 0.9f}};
      qRndrInsertOccluder(occluder, 4);
      for (int row = height / 2 + 2; row < height; row += std::max(1, height / 16)) query(row, true);
    }
  }
  qRndrShutdown();
  return f;
}

// A frame drawn on the given thread count that must be the one-thread frame: every pixel, every
// query's answer, the depths.
void expectSameFrame(const Frame& one, const Frame& got, int threads) {
  EXPECT_EQ(got.threads, threads);
  size_t differ = 0;
  for (size_t i = 0; i < one.pixels.size(); ++i) differ += one.pixels[i] != got.pixels[i];
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(got.visible, one.visible);
  EXPECT_EQ(got.depths, one.depths);
}

class Bands : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    qImgInit(nullptr, 0);
  }
  void TearDown() override {
    qRndrShutdown();
    qRndrSetRenderThreads(0);
    rndr::rndrBandsFailStartsAfter(-1);
    qImgShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
};

TEST_F(Bands, EveryThreadCountAndFrameSizeDrawsTheOneThreadPicture) {
  struct Case {
    int width, height;
  };
  // One row; more bands than rows; odd sizes; a large frame.
  for (const Case c : {Case{64, 1}, Case{5, 3}, Case{97, 61}, Case{640, 480}, Case{1600, 1200}}) {
    const Frame one = drawFrame(Load{c.width, c.height}, 1, 7u + static_cast<uint32_t>(c.width));
    EXPECT_EQ(one.threads, 1);
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on " + std::to_string(threads));
      const Frame banded = drawFrame(Load{c.width, c.height}, threads, 7u + static_cast<uint32_t>(c.width));
      expectSameFrame(one, banded, threads);
    }
  }
}

TEST_F(Bands, BusyFramesWithQueriesEverywhereDrawTheOneThreadPicture) {
  // The workers draw while polygons are still recorded, and a query draws its row ahead of
  // them. Frames of many polygons (a band's records fill several lists and the records several
  // blocks) with queries after every polygon or every few, at the rows just drawn on and at
  // the same row again; and views one after another on the same rows.
  struct Case {
    Load load;
    uint32_t seed;
  };
  for (const Case& c : {Case{Load{640, 480, 6000, 0.03f, 1, true}, 21}, Case{Load{320, 200, 3000, 0.1f, 2, true}, 22},
                        Case{Load{97, 61, 2000, 0.3f, 1, true}, 23}, Case{Load{640, 480, 1500, 0.5f, 5, true}, 24},
                        Case{Load{640, 480, 400, 0.1f, 3, true, 3}, 25}, Case{Load{97, 61, 100, 0.2f, 2, true, 4}, 26},
                        Case{Load{97, 61, 3000, 0.03f, 1, true, 1, 0, true}, 27},
                        Case{Load{640, 480, 3000, 0.01f, 1, true, 1, 0, true}, 28}}) {
    const Frame one = drawFrame(c.load, 1, c.seed);
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(c.load.width) + " x " + std::to_string(c.load.height) + ", " +
                   std::to_string(c.load.polygons) + " polygons on " + std::to_string(threads));
      const Frame banded = drawFrame(c.load, threads, c.seed);
      expectSameFrame(one, banded, threads);
    }
  }
}

TEST_F(Bands, TheFillAtResetIsTheFrameClearedFirstOnEveryThreadCount) {
  // The bands fill their rows before they draw on them, a query's row is filled before it is
  // drawn ahead, and bands that draw nothing are filled at the end. Views with no polygons,
  // queries everywhere, several views on the same rows, more bands than rows.
  struct Case {
    Load load;
    uint32_t seed;
  };
  for (const Case& c :
       {Case{Load{97, 61, 0}, 31}, Case{Load{97, 61, 400, 0.1f, 1, true, 3}, 32},
        Case{Load{640, 480, 1500, 0.05f, 1, true, 2}, 33}, Case{Load{5, 3, 40}, 34}, Case{Load{64, 1, 30}, 35}}) {
    Load byHand = c.load, atReset = c.load;
    byHand.fill = 2;
    atReset.fill = 1;
    const Frame one = drawFrame(byHand, 1, c.seed);
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::to_string(c.load.width) + " x " + std::to_string(c.load.height) + ", " +
                   std::to_string(c.load.polygons) + " polygons on " + std::to_string(threads));
      const Frame filled = drawFrame(atReset, threads, c.seed);
      expectSameFrame(one, filled, threads);
    }
  }
}

TEST_F(Bands, TheFillIsRefusedOnOtherDepthsAndDoneAtOnceWithoutASpanBuffer) {
  std::vector<uint16_t> frame(8 * 4, 0);
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qRndrInit();
  qRndrRect rect{0, 0, 8, 4};
  std::vector<uint32_t> deep(8 * 4, 0);
  qRndrSetTarget(deep.data(), &rect, 32, 8 * 4);
  EXPECT_EQ(qRndrFillAtReset(0x1234), -1);
  qRndrSetTarget(frame.data(), &rect, 16, 8 * 2);
  EXPECT_EQ(qRndrFillAtReset(0x1234), 0);
  EXPECT_EQ(frame, std::vector<uint16_t>(8 * 4, 0x1234));
  EXPECT_EQ(deep, std::vector<uint32_t>(8 * 4, 0));
}

TEST_F(Bands, BandsCrowdWhereTheLastViewDrew) {
  // A view's bands share out the last view's drawing time: where its polygons crowded the
  // bands are narrow, over empty rows wide. (The pictures of views laid out this way are
  // compared above: later views there draw on the upper half only.)
  std::vector<uint16_t> frame;
  qRndrSetRenderThreads(8);
  ASSERT_EQ(korv3test::startSoftwareFrame(frame, 640, 480), 0);
  ASSERT_EQ(qRndrRenderThreads(), 8);
  Lcg r{41};
  drawView(r, 0, 480);
  EXPECT_EQ(rndr::rndrBandsRowsAt(20), 480 / 32);  // the first view: bands of equal rows
  drawView(r, 5, 40);
  drawView(r, 5, 40);
  EXPECT_LT(rndr::rndrBandsRowsAt(20), 480 / 32 / 2);
  EXPECT_GT(rndr::rndrBandsRowsAt(400), 480 / 32);
}

TEST_F(Bands, EachViewOfAFrameIsLaidOutByItsOwnLastTime) {
  // A frame of several views (the world over every row, then a window over a few): each view's
  // bands share out its own drawing time of the frame before, not that of the view drawn just
  // before it, which crowded elsewhere.
  std::vector<uint16_t> frame;
  qRndrSetRenderThreads(8);
  ASSERT_EQ(korv3test::startSoftwareFrame(frame, 640, 480), 0);
  ASSERT_EQ(qRndrRenderThreads(), 8);
  Lcg r{43};
  for (int k = 0; k < 3; ++k) {
    drawView(r, 0, 480);
    if (k == 2) break;
    drawView(r, 5, 40);
  }
  // The world's third view: its polygons spread over every row, and so do its bands (laid out
  // by the window's, most would lie over the window's rows, a row or two each, and one or two
  // bands of about 250 rows over all the others). The layout follows measured drawing times:
  // the bound leaves room for a busy machine's noise, which puts up to about 32 rows in the
  // band over row 400.
  EXPECT_LT(rndr::rndrBandsRowsAt(400), 480 / 32 * 4);
  drawView(r, 5, 40);  // the window's: crowded over its rows
  EXPECT_LT(rndr::rndrBandsRowsAt(20), 480 / 32 / 2);
  EXPECT_GT(rndr::rndrBandsRowsAt(400), 480 / 32);
}

TEST_F(Bands, TheFrameIsNotEmptyAndQueriesSeeEarlierPolygons) {
  // Guards the comparison above against a frame that draws nothing or queries that see nothing.
  const Frame f = drawFrame(Load{97, 61}, 3, 11);
  size_t lit = 0;
  for (uint16_t p : f.pixels) lit += p != 0;
  EXPECT_GT(lit, f.pixels.size() / 2);
  int hidden = 0;
  for (int v : f.visible) hidden += v == 0;
  EXPECT_GT(hidden, 0);
}

TEST_F(Bands, WorkersThatCannotStartLeaveFewerThreadsAndAWholeFrame) {
  const Frame one = drawFrame(Load{97, 61}, 1, 3);
  rndr::rndrBandsFailStartsAfter(1);
  qErrClearRecords();
  const Frame fewer = drawFrame(Load{97, 61}, 4, 3);
  EXPECT_EQ(fewer.threads, 2);
  EXPECT_GE(qErrCount("could not start"), 1);
  EXPECT_EQ(fewer.pixels, one.pixels);
  rndr::rndrBandsFailStartsAfter(0);
  const Frame none = drawFrame(Load{97, 61}, 4, 3);
  EXPECT_EQ(none.threads, 1);
  EXPECT_EQ(none.pixels, one.pixels);
}

TEST_F(Bands, ThreadCountFromTheEnvironment) {
  struct Case {
    const char* value;
    int threads;  // 0: every core
  };
  for (const Case c : {Case{"1", 1}, Case{"3", 3}, Case{"0", 0}, Case{"many", 0}, Case{"2x", 0}}) {
    SCOPED_TRACE(c.value);
    setenv("KORV3_RENDER_THREADS", c.value, 1);
    const int n = qRndrSetRenderThreads(0);
    // Every core the process may run on (a program started on a few cores draws on those).
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const int cores = CPU_COUNT(&set);
    EXPECT_EQ(n, c.threads ? c.threads : cores);
  }
  unsetenv("KORV3_RENDER_THREADS");
}

}  // namespace
