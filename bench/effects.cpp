// KORV3_BENCH_OWN_MAIN
// The full-screen effects on a 640 x 480 5-6-5 picture, each timed beside a plain copy of the
// frame (memcpy) in the same run and checked against plain per-pixel loops where one is short
// to write. The light effects (tint, filters, half-size copy) aim at 4 frame copies, the
// others at 10. Last line: "effects: worst light L copies, worst heavy H copies".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qRandom.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

// Each effect runs on a fresh copy of one fixed picture and is timed against a memcpy of the same
// size. It then runs once more, and the result is compared, borders included, with a slow
// reference loop that starts from the same picture. The references therefore have to copy the
// renderer's rounding, the rows and columns it leaves alone and the order of its random draws, not
// just the look of the effect. The program's exit code depends on that comparison alone, not on
// the timings.
constexpr int W = 640, H = 480;
using Picture = std::vector<uint16_t>;

// Neighbouring pixels differ in both directions, so a result shifted by a row or column does not
// match. At x = 10, y = 20 the channels are 90 & 31 = 26, 70 & 63 = 6 and 10 ^ 20 = 30, which
// makes 0xD0DE.
Picture fixture() {
  Picture p(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      p[static_cast<size_t>(y) * W + x] =
          static_cast<uint16_t>(((x * 7 + y) & 31) << 11 | ((x + y * 3) & 63) << 5 | ((x ^ y) & 31));
  return p;
}

// Seconds per call: the best of several batches.
double timeIt(const std::function<void()>& prepare, const std::function<void()>& run) {
  // Only run() lies between the clock readings; prepare() restores the picture untimed. Taking the
  // lowest batch mean drops batches that other work on the machine slowed down.
  double best = 1e9;
  for (int batch = 0; batch < 7; ++batch) {
    constexpr int kCalls = 20;
    double total = 0;
    for (int i = 0; i < kCalls; ++i) {
      prepare();
      const auto t0 = std::chrono::steady_clock::now();
      run();
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    best = std::min(best, total / kCalls);
  }
  return best;
}

// Nothing is masked here, so callers must keep red and blue within 0 to 31 and green within 0 to
// 63, or a channel spills into its neighbour.
uint16_t chan(int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }
int R(uint16_t p) { return p >> 11; }
int G(uint16_t p) { return (p >> 5) & 63; }
int B(uint16_t p) { return p & 31; }

// ---- plain per-pixel references ----------------------------------------------------------------

void refTint(Picture& p, uint16_t t, double strength) {
  // Both weights are cut to whole 32nds: a strength of 0.35 gives 11 and 20, not 32 in total, so
  // the result darkens slightly. Each product is also shifted before the sum: tint red 16 over red
  // 31 gives 5 + 19 = 24.
  const int s = static_cast<int>(strength * 32), i = static_cast<int>((1 - strength) * 32);
  for (uint16_t& v : p)
    v = chan((R(t) * s >> 5) + (R(v) * i >> 5), (G(t) * s >> 5) + (G(v) * i >> 5), (B(t) * s >> 5) + (B(v) * i >> 5));
}

void refFilter(Picture& p, bool keepGreen) {  // every row but the last
  for (size_t i = 0; i < static_cast<size_t>(W) * (H - 1); ++i) {
    const uint16_t v = p[i];
    p[i] = keepGreen ? chan(0, G(v), 0) : chan(R(v) / 2, G(v) / 2, B(v));
  }
}

// Takes the top left pixel of each 2 x 2 block without averaging: pixel (3, 2) of the copy is (6,
// 4) of the picture.
void refHalf(const Picture& p, Picture& d) {
  for (int y = 0; y < H / 2; ++y)
    for (int x = 0; x < W / 2; ++x) d[static_cast<size_t>(y) * (W / 2) + x] = p[static_cast<size_t>(2 * y) * W + 2 * x];
}

// The weights 1, 2, 1 add up to 4, so a full channel stays at its maximum: (31 + 62 + 31) / 4 =
// 31. The division truncates.
uint16_t blur3(uint16_t a, uint16_t b, uint16_t c) {
  return chan((R(a) + 2 * R(b) + R(c)) / 4, (G(a) + 2 * G(b) + G(c)) / 4, (B(a) + 2 * B(b) + B(c)) / 4);
}

void refBlur(Picture& p, int type) {
  // The blur reads from an untouched copy; working in place would feed already blurred pixels into
  // their neighbours.
  const Picture o = p;
  auto at = [&](const Picture& q, int x, int y) { return q[static_cast<size_t>(y) * W + x]; };
  if (type == 1) {
    for (int y = 0; y <= H - 1; ++y)
      for (int x = 1; x < W - 1; ++x)
        p[static_cast<size_t>(y) * W + x] = blur3(at(o, x - 1, y), at(o, x, y), at(o, x + 1, y));
    return;
  }
  Picture v = o;
  for (int y = 1; y < H - 1; ++y)
    for (int x = 0; x <= W - 1; ++x)
      v[static_cast<size_t>(y) * W + x] = blur3(at(o, x, y - 1), at(o, x, y), at(o, x, y + 1));
  if (type == 2) {
    p = v;
    return;
  }
  // The row pass reads the column pass's result. Since each pass truncates, swapping the two could
  // change pixels.
  for (int y = 0; y <= H - 1; ++y)
    for (int x = 1; x < W - 1; ++x)
      p[static_cast<size_t>(y) * W + x] = blur3(at(v, x - 1, y), at(v, x, y), at(v, x + 1, y));
  // The row pass skips the first and last columns, which must still receive their column blur.
  for (int y = 0; y <= H - 1; ++y) {
    p[static_cast<size_t>(y) * W] = v[static_cast<size_t>(y) * W];
    p[static_cast<size_t>(y) * W + W - 1] = v[static_cast<size_t>(y) * W + W - 1];
  }
}

void refVerticalWave(Picture& p, float amp, int period, float phase) {
  const int w = W - 1, h = H - 1;
  for (int i = 0; i < period; ++i) {
    // The angle grows by less than one radian over a period, and the cast cuts toward zero. With
    // amplitude 8, period 40 and phase 0.3, the offsets run from 2 at i = 0 to 7 at i = 39.
    const int o = static_cast<int>(amp * std::sin(static_cast<float>(i) / static_cast<float>(period) + phase));
    if (o == 0) continue;
    // Columns a period apart share an offset. The shift is done in place, so the loop walks away
    // from its source: upward moves start at the top, downward moves at the bottom, and no pixel
    // is read after it was overwritten. The last row and column stay out of it, and rows with no
    // source keep their pixels.
    for (int c = i; c < w; c += period) {
      auto px = [&](int y) -> uint16_t& { return p[static_cast<size_t>(y) * W + c]; };
      if (o > 0)
        for (int y = 0; y < h - o; ++y) px(y) = px(y + o);
      else
        for (int y = h - 1; y >= -o; --y) px(y) = px(y + o);
    }
  }
}

void refHorizontalWave(Picture& p, float amp, int period, float phase) {
  const int w = W - 1, h = H - 1;
  for (int i = 0; i < period; ++i) {
    const int o = static_cast<int>(amp * std::sin(static_cast<float>(i) / static_cast<float>(period) + phase));
    if (o == 0) continue;
    // The sign works the other way from a reader's first guess: a positive offset moves the row
    // right, so it is filled from the right end. With o = 2, row[638] takes row[636], and row[0]
    // and row[1] stay.
    for (int c = i; c < h; c += period) {
      uint16_t* row = &p[static_cast<size_t>(c) * W];
      if (o < 0)
        for (int x = 0; x < w + o; ++x) row[x] = row[x - o];
      else
        for (int x = w - 1; x >= o; --x) row[x] = row[x - o];
    }
  }
}

void refNoise(Picture& p, const uint8_t* table, int size, float density, bool colour, uint32_t seed) {
  qSRand(seed);
  const int threshold = static_cast<int>(density * 256), n = W - 1;
  // The colour variant reads one byte past the row's n, so its start must lie one lower to keep
  // the last read inside the table.
  const int room = size - n - (colour ? 1 : 0);
  for (int y = 0; y < H - 1; ++y) {
    // One draw per row, in row order, picks where the row starts in the table; an extra draw would
    // shift all later rows. The product is formed in long long so that it cannot overflow an int.
    const uint8_t* b = table + static_cast<long long>(qRand()) * room / QRAND_MAX;
    for (int x = 0; x < n; ++x) {
      uint16_t& v = p[static_cast<size_t>(y) * W + x];
      if (!colour) {
        if (b[x] < threshold) v = chan(b[x] & 31, (b[x] & 31) << 1, b[x] & 31);
      } else if (b[x + 1] < threshold) {
        // The next byte decides whether a pixel is hit and this one picks its colour. With a
        // single byte for both, a threshold of 102 would never let a blue pixel through.
        v = b[x] <= 84 ? 0xF800 : (b[x] > 170 ? 0x001F : 0x07E0);
      }
    }
  }
}

}  // namespace

int main() {
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qSRand(5);
  qRndrInit();
  Picture frame(static_cast<size_t>(W) * H);
  qRndrRect rect{0, 0, W, H};
  qRndrSetTarget(frame.data(), &rect, 16, W * 2);
  qRndrOpen();
  qRndrSpanBufferOpen(H);
  qRndrSetEffectTarget(frame.data(), W, H, W * 2);
  int tableSize = 0;
  const uint8_t* table = qRndrGetNoiseTable(&tableSize);
  const Picture source = fixture();
  Picture copyDest(frame.size());
  // Copies into the existing buffer because the renderer holds its address.
  auto reset = [&] { std::memcpy(frame.data(), source.data(), frame.size() * 2); };

  const double copy = timeIt([] {},
                             [&] {
                               std::memcpy(copyDest.data(), source.data(), source.size() * 2);
                               // Tells the compiler that memory may be read here, so it cannot
                               // drop a copy whose result is never used.
                               asm volatile("" ::: "memory");
                             });
  std::printf("frame copy (memcpy of %d bytes): %.1f us\n", W * H * 2, copy * 1e6);

  Picture depthImage(frame.size(), 0x1234);
  std::vector<float> depthMap(frame.size());
  // Two depths in a 2 to 1 mix make the depth test's outcome vary along a row whenever the
  // compared value lies between them.
  for (size_t i = 0; i < depthMap.size(); ++i) depthMap[i] = (i % 3) ? 0.001f : 0.5f;
  std::vector<qRndrStreak> streaks;
  // The seed repeats the same streaks in every run; a braced list is evaluated left to right, so
  // each field also gets the same draw.
  qSRand(11);
  for (int i = 0; i < 200; ++i)  // particle streaks: up to 20 pixels each way, 1 to 4 thick
    streaks.push_back({qRand() % W, qRand() % H, qRand() % 41 - 20, qRand() % 41 - 20, 0xFFE0,
                       static_cast<float>(qRand() % 100) / 100.0f, static_cast<float>(qRand() % 100) / 100.0f,
                       1 + qRand() % 4});
  Picture half(static_cast<size_t>(W / 2) * (H / 2));

  struct Effect {
    const char* name;
    bool light;
    std::function<void()> run;
    std::function<bool()> check;  // pixels equal to the plain loops (or no check: true)
  };
  // Suits effects that change the frame in place; the half-size copy writes elsewhere and so
  // compares its own buffer.
  auto equalTo = [&](const std::function<void(Picture&)>& ref) {
    Picture want = source;
    ref(want);
    return want == frame;
  };
  const Effect effects[] = {
      {"tint", true,
       [] {
         qRndrSetScreenTint(0x8410, nullptr, 0.35);
         qRndrApplyScreenTint();
       },
       [&] { return equalTo([](Picture& p) { refTint(p, 0x8410, 0.35); }); }},
      {"dim red and green", true, [] { qRndrDimRedGreen(nullptr); },
       [&] { return equalTo([](Picture& p) { refFilter(p, false); }); }},
      {"keep green", true, [] { qRndrKeepGreen(nullptr); },
       [&] { return equalTo([](Picture& p) { refFilter(p, true); }); }},
      {"half-size copy", true, [&] { qRndrHalfSizeCopy(half.data(), W / 2); },
       [&] {
         Picture want(half.size());
         refHalf(source, want);
         return want == half;
       }},
      {"vertical wave", false, [] { qRndrVerticalWave(8.0f, 40, 0.3f, nullptr); },
       [&] { return equalTo([](Picture& p) { refVerticalWave(p, 8.0f, 40, 0.3f); }); }},
      {"horizontal wave", false, [] { qRndrHorizontalWave(8.0f, 40, 0.3f, nullptr); },
       [&] { return equalTo([](Picture& p) { refHorizontalWave(p, 8.0f, 40, 0.3f); }); }},
      {"grey noise", false,
       [] {
         // Reseeding inside the run gives each timed call and the checked one the same rows, and
         // refNoise starts from the same seed.
         qSRand(3);
         qRndrGreyNoise(nullptr, 0.4f);
       },
       [&] { return equalTo([&](Picture& p) { refNoise(p, table, tableSize, 0.4f, false, 3); }); }},
      {"colour noise", false,
       [] {
         qSRand(3);
         qRndrColourNoise(nullptr, 0xF800, 0.4f, 0x07E0, 0x001F);
       },
       [&] { return equalTo([&](Picture& p) { refNoise(p, table, tableSize, 0.4f, true, 3); }); }},
      {"ripple r120", false, [] { qRndrRipple(320, 240, 20, 120, 10, 8.0f, 0.4f, nullptr); }, [] { return true; }},
      {"blur rows", false, [] { qRndrBlur(nullptr, 1); }, [&] { return equalTo([](Picture& p) { refBlur(p, 1); }); }},
      {"blur columns", false, [] { qRndrBlur(nullptr, 2); },
       [&] { return equalTo([](Picture& p) { refBlur(p, 2); }); }},
      {"blur both", false, [] { qRndrBlur(nullptr, 3); }, [&] { return equalTo([](Picture& p) { refBlur(p, 3); }); }},
      {"depth-masked copy", false, [&] { qRndrDepthMaskedCopy(depthImage.data(), depthMap.data(), nullptr); },
       [&] {
         return equalTo([&](Picture& p) {
           float far2 = 0;
           // A single inverse depth, read outside the picture, stands for the background at every
           // pixel; only map values strictly below it let the image through.
           qRndrSpanBufferInvZAt(-1, -1, &far2);
           for (int y = 0; y < H - 1; ++y)
             for (int x = 0; x < W - 1; ++x)
               if (far2 > depthMap[static_cast<size_t>(y) * W + x]) p[static_cast<size_t>(y) * W + x] = 0x1234;
         });
       }},
      {"200 streaks", false, [&] { qRndrDrawStreaks(streaks.data(), 200, nullptr); }, [] { return true; }},
  };

  double worstLight = 0, worstHeavy = 0;
  bool allEqual = true;
  for (const Effect& e : effects) {
    const double t = timeIt(reset, e.run);
    reset();
    e.run();
    const bool equal = e.check();
    allEqual = allEqual && equal;
    // Dividing by the memcpy time of the same run makes the figure less dependent on the machine's
    // speed.
    const double copies = t / copy;
    (e.light ? worstLight : worstHeavy) = std::max(e.light ? worstLight : worstHeavy, copies);
    std::printf("%-18s %8.1f us  %5.2f copies  (target %d)  pixels %s\n", e.name, t * 1e6, copies, e.light ? 4 : 10,
                equal ? "equal" : "DIFFER");
  }
  qRndrShutdown();
  std::printf("effects: worst light %.2f copies, worst heavy %.2f copies\n", worstLight, worstHeavy);
  return allEqual ? 0 : 1;
}
