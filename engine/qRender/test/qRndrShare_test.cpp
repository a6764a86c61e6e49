// Shares of work: polygons worked out on the render workers as well as the calling thread give
// the picture, the span buffer and the rasteriser state of working them out one after another on
// one thread, whatever each share sets of the colours, palette choice, depth and winding, and
// whether a share must be run again by its caller (it queued a polygon, or its colours depend on
// what the shares before it left).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qRender.h"
#include "softwareFrame.h"
#include "texFixture.h"

namespace {

// The engine's own generator form, kept local so that the work does not depend on it.
struct ShareLcg {
  uint32_t s;
  uint32_t next() {
    s = s * 214013u + 2531011u;
    return (s >> 16) & 0x7FFF;
  }
  float in(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next()) / 32767.0f; }
};

// What the shares draw: each its own run of polygons from its own seed.
struct ShareWork {
  int width = 0, height = 0;
  int polygons = 0;  // a share's
  uint32_t seed = 0;
  int translucent = 0;     // every so many polygons one is translucent (queued): 0 none
  bool nearLight = false;  // light colours within 0.01 of one another (a setter keeps the old one)
  bool shades = false;     // palette choices and fog blocks of shades the image library holds or not
  TextureEntry* textures[2] = {nullptr, nullptr};
};

void drawShareWork(void* context, int share) {
  const ShareWork& w = *static_cast<const ShareWork*>(context);
  ShareLcg r{w.seed * 7919u + static_cast<uint32_t>(share) * 104729u};
  const float W = static_cast<float>(w.width), H = static_cast<float>(w.height);
  const qVec2 uv[3] = {{0, 0}, {0, 2}, {2, 2}};
  // Shades the paletted texture is drawn in: the first share to want one fails (only its caller
  // may add it to the image library), later ones find it.
  static const ShadeRecord kShades[3] = {{{0.9f, 0.2f, 0.1f}, {0.9f, 0.2f, 0.1f}, 0.0f, 1.0f},
                                         {{0.1f, 0.3f, 0.9f}, {0.1f, 0.3f, 0.9f}, 0.0f, 1.0f},
                                         {{0.5f, 0.5f, 0.5f}, {0.2f, 0.9f, 0.2f}, 0.5f, 0.5f}};
  for (int i = 0; i < w.polygons && !qRndrShareFailed(); ++i) {
    qRndrSelectShadeLevel(nullptr, 0);
    qRndrSelectShadeRecord(nullptr);
    if (w.shades && r.next() % 3 == 0) qRndrSelectShadeLevel(&kShades[r.next() % 3], r.in(0, 255));
    if (w.shades && r.next() % 3 == 0) qRndrSelectShadeRecord(&kShades[r.next() % 3]);
    qRndrDepthScale = 1.0f + static_cast<float>(r.next() % 3) * 0.01f;
    qRndrDepthOffset = static_cast<float>(r.next() % 2) * 0.001f;
    // A polygon of 3 to 5 vertices in the order the default winding draws; the other winding
    // walks them the other way round.
    const int n = 3 + static_cast<int>(r.next() % 3);
    const float cx = r.in(0, W), cy = r.in(0, H), rx = r.in(2, W / 4), ry = r.in(2, H / 4), w0 = r.in(0.02f, 0.6f);
    std::vector<qRndrVertex> v;
    for (int k = 0; k < n; ++k) {
      const float a = static_cast<float>(k) * 6.2831853f / static_cast<float>(n) + r.in(0, 0.3f);
      v.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a), w0 + r.in(0, 0.02f)});
    }
    qRndrWinding = 1;
    if (r.next() % 5 == 0) {
      std::reverse(v.begin(), v.end());
      qRndrWinding = 0;
    }
    std::vector<float> fog(v.size());
    for (float& f : fog) f = r.in(0, 255);
    // The colour the polygon is fogged or shaded toward.
    switch (r.next() % 4) {
      case 0: qRndrUseFogColor(); break;
      case 1: qRndrUseCombinedLightColor(); break;
      case 2: {
        const float base = w.nearLight ? 0.8f : r.in(0, 1);
        float light[3] = {base + r.in(0, 0.006f), base, 0.3f};
        qRndrSetLightColor(light);
        qRndrUseLightColor();
        break;
      }
      default: break;  // what the polygons before it chose
    }
    const uint32_t colour = r.next() * 2u;
    if (w.translucent > 0 && i % w.translucent == w.translucent - 1) {
      qRndrQueueFlat(v.data(), v.data(), colour, 120, n, 0);
      continue;
    }
    switch (r.next() % 5) {
      case 0: qRndrQueueFlat(v.data(), v.data(), colour, 255, n, 0); break;
      case 1: qRndrQueueFlatShaded(v.data(), v.data(), colour, 255, fog.data(), n, 0); break;
      case 2: {
        // The colour fogged by the current colour, as a model's flat fogged polygon is.
        uint32_t pixel = colour & 0xFFFF;
        qRndrFogPixel(&pixel, static_cast<int>(r.next() % 255));
        qRndrQueueFlat(v.data(), v.data(), pixel, 255, n, 0);
        break;
      }
      case 3: qRndrQueueTextured(v.data(), nullptr, v.data(), uv, n, w.textures[r.next() % 2], 1.0f, 0); break;
      default:
        qRndrQueueTexturedShaded(v.data(), nullptr, v.data(), uv, fog.data(), 255, n, w.textures[r.next() % 2], 0, 0);
        break;
    }
  }
}

// The rasteriser state a run of shares leaves to its caller.
struct LeftState {
  int paletteChoice = 0, fogBlock = 0, winding = 0;
  float depthScale = 0, depthBias = 0;
  qRndrColorRecord current{}, light{};
  // The span values' texels (0 and 1: the two textures' own, -1 none) and palette (entries
  // past the paletted texture's, -1 none).
  int texels = -1;
  std::ptrdiff_t palette = -1;

  static LeftState now(const TextureEntry* const textures[2]) {
    LeftState s;
    s.paletteChoice = qRndrGetPaletteChoice();
    s.fogBlock = qRndrGetFogBlock();
    s.winding = qRndrWinding;
    s.depthScale = qRndrDepthScale;
    s.depthBias = qRndrDepthOffset;
    s.current = *qRndrGetColor(QRNDR_COLOR_CURRENT);
    s.light = *qRndrGetColor(QRNDR_COLOR_LIGHT);
    for (int k = 0; k < 2; ++k)
      if (qRndrSpanParams.texels == textures[k]->image->pixels) s.texels = k;
    if (const uint16_t* p = qRndrSpanParams.palette) s.palette = p - textures[1]->image->palette;
    return s;
  }
};

void expectSameRecord(const qRndrColorRecord& a, const qRndrColorRecord& b) {
  EXPECT_EQ(a.r, b.r);
  EXPECT_EQ(a.g, b.g);
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.pixel, b.pixel);
}

struct SharedFrame {
  std::vector<uint16_t> pixels;
  std::vector<int> visible;     // span-buffer queries after each run of shares
  std::vector<LeftState> left;  // the state after each run
  int shared = 0;               // runs qRndrShare took
};

// Runs of `shares` shares (each of w.polygons polygons) in `views` views of a frame, on the
// given threads: through qRndrShare when `share`, else one share after another.
SharedFrame drawShared(ShareWork w, int threads, bool share, int shares, int runs) {
  // An image library holding no shades yet.
  qImgShutdown();
  qImgInit(nullptr, 0);
  qRndrSetRenderThreads(threads);
  SharedFrame f;
  EXPECT_EQ(korv3test::startSoftwareFrame(f.pixels, w.width, w.height), 0);
  TestTexture smooth(32, 32, [](int x, int y) { return static_cast<uint16_t>((x << 11) | (y << 6) | 9); });
  // The base palette and 32 fog palettes for each of the three shades.
  std::vector<uint16_t> palette(256 + 3 * 32 * 256);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  TestTexture paletted(
      16, 16, [](int x, int y) { return static_cast<uint16_t>(1 + ((x + y) & 7)); }, palette);
  w.textures[0] = &smooth;
  w.textures[1] = &paletted;
  float fogColour[3] = {0.5f, 0.55f, 0.7f}, localFog[3] = {0.2f, 0.6f, 0.3f};
  qRndrSetFogColor(fogColour);
  qRndrSetMixedLightColor(localFog);
  qRndrUseFogColor();
  qRndrSpanBufferReset();
  ShareLcg r{w.seed};
  for (int run = 0; run < runs; ++run) {
    w.seed = w.seed * 31u + 17u;
    if (share && qRndrShare(drawShareWork, &w, shares))
      ++f.shared;
    else
      for (int k = 0; k < shares; ++k) drawShareWork(&w, k);
    f.left.push_back(LeftState::now(w.textures));
    // A query after the run sees every polygon of it.
    RasterSpan* s = qRndrSpanNext();
    const float z = r.in(0.0f, 0.6f);
    const int32_t x0 = static_cast<int32_t>(r.next() % static_cast<uint32_t>(w.width));
    *s = RasterSpan{nullptr, x0, x0 + 20, z, z, 0.0f};
    int seen = -1;
    qRndrTestSpan(static_cast<int>(r.next() % static_cast<uint32_t>(w.height)), &seen);
    f.visible.push_back(seen);
  }
  qRndrFlushTransparent();
  qRndrFlushOverwrite();
  qRndrShutdown();
  return f;
}

void expectSameShared(const SharedFrame& one, const SharedFrame& got) {
  size_t differ = 0;
  for (size_t i = 0; i < one.pixels.size(); ++i) differ += one.pixels[i] != got.pixels[i];
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(got.visible, one.visible);
  ASSERT_EQ(got.left.size(), one.left.size());
  for (size_t i = 0; i < one.left.size(); ++i) {
    SCOPED_TRACE("after run " + std::to_string(i));
    const LeftState &a = one.left[i], &b = got.left[i];
    EXPECT_EQ(b.paletteChoice, a.paletteChoice);
    EXPECT_EQ(b.fogBlock, a.fogBlock);
    EXPECT_EQ(b.winding, a.winding);
    EXPECT_EQ(b.depthScale, a.depthScale);
    EXPECT_EQ(b.depthBias, a.depthBias);
    expectSameRecord(b.current, a.current);
    expectSameRecord(b.light, a.light);
    EXPECT_EQ(b.texels, a.texels);
    EXPECT_EQ(b.palette, a.palette);
  }
}

class Shares : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    qImgInit(nullptr, 0);
  }
  void TearDown() override {
    qRndrShutdown();
    qRndrSetRenderThreads(0);
    qImgShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
};

TEST_F(Shares, SharedWorkDrawsAndLeavesWhatOneThreadDoes) {
  // Plain shares; shares that queue translucent polygons (run again by the caller, which
  // queues them); light colours within 0.01 of one another, which each share's first setter
  // keeps or replaces by what the shares before it left; one polygon a share; a large frame.
  struct Case {
    const char* name;
    ShareWork work;
    int shares, runs;
  };
  const Case cases[] = {
      {"plain", {160, 120, 12, 5}, 9, 6},
      {"queued", {160, 120, 10, 6, 4}, 8, 5},
      {"near colours", {97, 61, 8, 7, 0, true}, 12, 6},
      {"one polygon each", {64, 40, 1, 8}, 20, 4},
      {"shades", {160, 120, 10, 10, 0, false, true}, 9, 6},
      {"large frame", {1600, 1200, 40, 9}, 8, 2},
  };
  for (const Case& c : cases) {
    const SharedFrame one = drawShared(c.work, 1, false, c.shares, c.runs);
    EXPECT_EQ(drawShared(c.work, 1, true, c.shares, c.runs).shared, 0) << "no workers: the caller runs them";
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
      const SharedFrame shared = drawShared(c.work, threads, true, c.shares, c.runs);
      EXPECT_EQ(shared.shared, c.runs);
      expectSameShared(one, shared);
    }
  }
}

TEST_F(Shares, OnlyAViewOnWorkersSharesAndAShareSharesNothing) {
  std::vector<uint16_t> frame;
  qRndrSetRenderThreads(3);
  ASSERT_EQ(korv3test::startSoftwareFrame(frame, 64, 48), 0);
  struct Nested {
    int inner = -1;
    bool inShare = false;
  } nested;
  auto work = [](void* context, int) {
    auto* n = static_cast<Nested*>(context);
    n->inShare = qRndrInShare();
    n->inner = qRndrShare([](void*, int) {}, nullptr, 2);
  };
  // No view yet: nothing records, so nothing is shared.
  EXPECT_EQ(qRndrShare(work, &nested, 1), 0);
  EXPECT_FALSE(qRndrInShare());
  qRndrSpanBufferReset();
  EXPECT_EQ(qRndrShare(work, &nested, 1), 1);
  EXPECT_TRUE(nested.inShare);
  EXPECT_EQ(nested.inner, 0);
  EXPECT_FALSE(qRndrInShare());
  EXPECT_FALSE(qRndrShareFailed());
}

}  // namespace
