// The software rasteriser's inner loops and flat polygons on a 640 x 480 5-6-5 target:
// span routines in Mpix/s, polygons (through the span buffer) in polygons/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "qRender.h"
#include "qVideo.h"
#include "softwareFrame.h"

namespace {

constexpr int kW = 640, kH = 480;

// Owns the pixel target and the texture data that the renderer is pointed at. Span parameters are
// global, so a benchmark keeps one Target alive for its whole run and its setup stays outside the
// timed loop.
struct Target {
  Target() : pixels(static_cast<size_t>(kW) * kH) {
    qRndrSetRenderThreads(1);  // measured on one core
    korv3test::startSoftwareFrame(pixels, kW, kH);
    // The product wraps in 32 bits and the shifts pick its upper bits, giving the same scattered
    // values on every run: i = 1 gives texel 40503 and index 158.
    for (int i = 0; i < 256 * 256; ++i) {
      texels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
      indexes[i] = static_cast<uint8_t>(i * 40503u >> 8);
    }
    for (int i = 0; i < 256 * 33; ++i) palette[i] = static_cast<uint16_t>(i * 7919u);
  }
  // The body runs before the vectors are destroyed, so the renderer shuts down while its pixel
  // memory still exists.
  ~Target() { qRndrShutdown(); }
  // The offset is counted in pixels before the cast to bytes: row 1 starts 640 pixels, or 1280
  // bytes, in.
  uint8_t* row(int y) { return reinterpret_cast<uint8_t*>(pixels.data() + static_cast<size_t>(y) * kW); }
  // Points the global span parameters at 8-bit indexes or 16-bit texels. It leaves the destination
  // alone, so it can run after spanFrame has set the row.
  void texture(bool paletted) {
    SpanParams& p = qRndrSpanParams;
    p.texels = paletted ? static_cast<const void*>(indexes.data()) : texels.data();
    p.palette = palette.data();
    // Selects eight bits from bit 20 up; shifted right by 12 they become the row times 256, the
    // width of the texel arrays: 3 << 20 becomes 768.
    p.vMask = 255 << 20;
    p.uMask = 255;
    p.textureShift = 12;
    p.uStep = 0x13579;
    p.vStep = 0x2468;
    p.opacity = 128;
  }
  std::vector<uint16_t> pixels;
  std::vector<uint16_t> texels = std::vector<uint16_t>(256 * 256);
  std::vector<uint8_t> indexes = std::vector<uint8_t>(256 * 256);
  std::vector<uint16_t> palette = std::vector<uint16_t>(256 * 33);
};

// kIsRate makes the library divide the total by the measured time, so the caller passes the pixels
// of all iterations together.
void pixelRate(benchmark::State& state, int64_t pixels) {
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}

// One full frame of 640-pixel runs per iteration.
template <class Run>
void spanFrame(benchmark::State& state, Run&& run) {
  Target t;
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) {
      // Set before each run, because the routines that draw through the span parameters find their
      // row here.
      qRndrSpanParams.destination = t.row(y);
      run(t, y);
    }
    // Makes the compiler treat the pixels as read, so the drawing cannot be optimised away.
    benchmark::ClobberMemory();
  }
  pixelRate(state, state.iterations() * kW * kH);
}

void BM_SpanFill(benchmark::State& state) {
  spanFrame(state, [](Target&, int y) { qRndrFillSpan(static_cast<uint32_t>(y), kW); });
}
void BM_SpanAlphaFill565(benchmark::State& state) {
  spanFrame(state, [](Target&, int) { qRndrAlphaSpan565(0x7BEF, 100, kW); });
}
void BM_SpanAffine256(benchmark::State& state) {
  spanFrame(state, [](Target& t, int y) {
    t.texture(false);
    // The start coordinates move with y, so successive rows do not all sample the same texels.
    qRndrSpanAffine[2](y << 16, y << 18, kW);
  });
}
void BM_SpanAffinePal256(benchmark::State& state) {
  spanFrame(state, [](Target& t, int y) {
    t.texture(true);
    qRndrSpanAffinePal[2](y << 16, y << 18, kW);
  });
}
void BM_SpanAffineFogged256(benchmark::State& state) {
  spanFrame(state, [](Target& t, int y) {
    t.texture(true);
    qRndrSpanParams.fogStart = 0;
    // Over 640 pixels this step adds 0xF00000 to the fog value.
    qRndrSpanParams.fogStep = 0x6000;
    qRndrSpanAffineFogged[2](y << 16, y << 18, kW);
  });
}
void BM_SpanKeyed256(benchmark::State& state) {
  spanFrame(state, [](Target& t, int y) {
    t.texture(false);
    qRndrSpanKeyed(y << 16, y << 18, kW, 12);
  });
}
void BM_SpanOpacity565(benchmark::State& state) {
  spanFrame(state, [](Target& t, int y) {
    t.texture(false);
    qRndrSpanOpacity565(y << 16, y << 18, kW, 12);
  });
}
void BM_SpanFog565(benchmark::State& state) {
  // The row is passed directly, so neither a texture nor the destination parameter is involved.
  spanFrame(state,
            [](Target& t, int y) { qRndrSpanFog565(reinterpret_cast<uint16_t*>(t.row(y)), kW, 0x40000, 0x6000); });
}

// Random triangles of about the given size anywhere on the screen, each with its own depth,
// drawn through the span buffer (reset every 2000 polygons, as a frame would).
std::vector<qRndrVertex> triangles(int count, float size, unsigned seed) {
  std::mt19937 rng(seed);
  // The corner ranges keep each triangle on the screen: at size 160, x is at most 480, the centre
  // 560 and the farthest vertex 640. The size must therefore not exceed kH.
  std::uniform_real_distribution<float> px(0, kW - size), py(0, kH - size), d(0.01f, 1.0f), a(0, 6.2831853f);
  std::vector<qRndrVertex> v;
  for (int i = 0; i < count; ++i) {
    const float x = px(rng), y = py(rng), w = d(rng), t = a(rng);
    const float r = size * 0.5f;
    for (int k = 0; k < 3; ++k) {
      // Counter-clockwise on the screen, as the default winding draws.
      const float ang = t + static_cast<float>(k) * 2.0943951f;
      // Vertices lie 120 degrees apart on a circle of radius size / 2; the sine is subtracted
      // because y grows downwards. Each triangle takes three consecutive entries.
      v.push_back({x + r + r * std::cos(ang), y + r - r * std::sin(ang), w});
    }
  }
  return v;
}

// The benchmark's Arg is the triangle size in pixels. The triangles are generated once from a
// fixed seed, so every iteration draws the same set and only drawing is timed.
void flatPolygons(benchmark::State& state, bool translucent) {
  Target t;
  const float size = static_cast<float>(state.range(0));
  const int n = 2000;
  const std::vector<qRndrVertex> v = triangles(n, size, 1);
  int64_t polygons = 0;
  for (auto _ : state) {
    // Each iteration must start without the spans of the previous one; the reset is timed as part
    // of the frame.
    qRndrSpanBufferReset();
    for (int i = 0; i < n; ++i) {
      const qRndrVertex* tri = &v[static_cast<size_t>(i) * 3];
      if (translucent)
        qRndrDrawTranslucentFlatPolygon(tri, tri, 3, 128, static_cast<uint32_t>(i));
      else
        qRndrDrawFlatPolygon(tri, tri, 3, static_cast<uint32_t>(i));
    }
    polygons += n;
    benchmark::ClobberMemory();
  }
  state.counters["polygons/s"] = benchmark::Counter(static_cast<double>(polygons), benchmark::Counter::kIsRate);
}

void BM_FlatPolygons(benchmark::State& state) { flatPolygons(state, false); }
void BM_TranslucentFlatPolygons(benchmark::State& state) { flatPolygons(state, true); }

void BM_FoggedTriangles(benchmark::State& state) {
  Target t;
  float fogColour[3] = {0.5f, 0.6f, 0.7f};
  qRndrSetFogColor(fogColour);
  qRndrUseFogColor();
  const int n = 2000;
  const std::vector<qRndrVertex> v = triangles(n, static_cast<float>(state.range(0)), 2);
  // One value per vertex, so the fog varies across every triangle.
  const float fog[3] = {0, 128, 255};
  int64_t polygons = 0;
  for (auto _ : state) {
    qRndrSpanBufferReset();
    for (int i = 0; i < n; ++i) {
      const qRndrVertex* tri = &v[static_cast<size_t>(i) * 3];
      qRndrDrawFoggedTriangle(tri, tri, fog, 3, static_cast<uint32_t>(i), 0);
    }
    polygons += n;
    benchmark::ClobberMemory();
  }
  state.counters["polygons/s"] = benchmark::Counter(static_cast<double>(polygons), benchmark::Counter::kIsRate);
}

// A frame: 300 overlapping polygons of about 120 pixels, depth complexity around 10.
void BM_FlatFrame(benchmark::State& state) {
  Target t;
  const std::vector<qRndrVertex> v = triangles(300, 120, 3);
  for (auto _ : state) {
    qRndrSpanBufferReset();
    // i steps over vertices, three to a triangle, so the colours are 0, 3, 6 and so on.
    for (size_t i = 0; i < v.size(); i += 3) qRndrDrawFlatPolygon(&v[i], &v[i], 3, static_cast<uint32_t>(i));
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SpanFill);
BENCHMARK(BM_SpanAlphaFill565);
BENCHMARK(BM_SpanAffine256);
BENCHMARK(BM_SpanAffinePal256);
BENCHMARK(BM_SpanAffineFogged256);
BENCHMARK(BM_SpanKeyed256);
BENCHMARK(BM_SpanOpacity565);
BENCHMARK(BM_SpanFog565);
// Small triangles weigh the per-polygon work, large ones the filling: the area is about 32 pixels
// at size 10 and 8,300 at size 160.
BENCHMARK(BM_FlatPolygons)->Arg(10)->Arg(40)->Arg(160);
BENCHMARK(BM_TranslucentFlatPolygons)->Arg(40);
BENCHMARK(BM_FoggedTriangles)->Arg(40);
BENCHMARK(BM_FlatFrame);
