// The campaign's closing movie, drawn in 2-D for tools/movieData: a mech in silhouette (legs
// that stride with the frame, a torso with its cockpit, gun arms) over layered hills under a
// sky and a sun.
//   victory   a mech standing on a hill against the sunrise, smoke rising from a wreck
// True-colour movies take the RGB picture; paletted ones the nearest colour of moviewrite's
// palette for every pixel, dithered.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "movieWrite.h"

namespace moviescenes {

using moviewrite::Picture;
using moviewrite::Rgb;

struct Canvas {
  int w, h;
  std::vector<Rgb> px;
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height) {}
  void set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
  // A convex polygon, filled by rows.
  void poly(const std::vector<std::pair<double, double>>& p, Rgb c) {
    double y0 = 1e9, y1 = -1e9;
    for (const auto& v : p) y0 = std::min(y0, v.second), y1 = std::max(y1, v.second);
    for (int y = std::max(0, int(std::floor(y0))); y <= std::min(h - 1, int(std::ceil(y1))); ++y) {
      double a = 1e9, b = -1e9;
      const double yc = y + 0.5;
      for (size_t i = 0; i < p.size(); ++i) {
        const auto& s = p[i];
        const auto& e = p[(i + 1) % p.size()];
        if ((s.second <= yc && e.second > yc) || (e.second <= yc && s.second > yc)) {
          const double x = s.first + (yc - s.second) * (e.first - s.first) / (e.second - s.second);
          a = std::min(a, x), b = std::max(b, x);
        }
      }
      for (int x = std::max(0, int(std::ceil(a - 0.5))); x <= std::min(w - 1, int(std::floor(b - 0.5))); ++x)
        set(x, y, c);
    }
  }
  void rect(double x0, double y0, double x1, double y1, Rgb c) { poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c); }
  // A limb from (ax, ay) to (bx, by), `width` thick.
  void limb(double ax, double ay, double bx, double by, double width, Rgb c) {
    const double dx = bx - ax, dy = by - ay, l = std::max(1e-6, std::hypot(dx, dy));
    const double nx = -dy / l * width / 2, ny = dx / l * width / 2;
    poly({{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}}, c);
  }
};

inline Rgb mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {uint8_t(a.r + (b.r - a.r) * t), uint8_t(a.g + (b.g - a.g) * t), uint8_t(a.b + (b.b - a.b) * t)};
}

// The sky from `top` at the top to `horizon` at row `y` and below.
inline void sky(Canvas& c, Rgb top, Rgb horizon, int y) {
  for (int j = 0; j < c.h; ++j)
    for (int i = 0; i < c.w; ++i) c.set(i, j, mix(top, horizon, double(j) / std::max(1, y)));
}

// A band of hills whose crest rolls around row `base`.
inline void hills(Canvas& c, int base, double amplitude, double wave, double phase, Rgb colour) {
  for (int i = 0; i < c.w; ++i) {
    const double crest =
        base - amplitude * (0.6 * std::sin(i * wave + phase) + 0.4 * std::sin(i * wave * 2.3 + phase * 1.7));
    for (int j = std::max(0, int(crest)); j < c.h; ++j) c.set(i, j, colour);
  }
}

inline void sun(Canvas& c, double x, double y, double r, Rgb colour) {
  for (int j = int(y - r); j <= int(y + r); ++j)
    for (int i = int(x - r); i <= int(x + r); ++i)
      if (std::hypot(i - x, j - y) <= r) c.set(i, j, colour);
}

// A walking mech in side view facing right, its feet on row `ground` at x, `s` pixels to a
// metre (about 11 m tall); `phase` in cycles of its stride.
inline void mech(Canvas& c, double x, double ground, double s, double phase, Rgb body, Rgb dark) {
  const double a = 2 * M_PI * phase;
  const double hipY = ground - s * (6.0 - 0.15 * std::abs(std::sin(a)));
  auto leg = [&](double swing, double lift, Rgb colour) {
    const double kneeX = x + s * 2.0 * swing, kneeY = hipY + s * 2.9;
    const double footX = x + s * (3.0 * swing - 0.6), footY = ground - s * lift;
    c.limb(x, hipY, kneeX, kneeY, s * 1.3, colour);
    c.limb(kneeX, kneeY, footX, footY, s * 1.1, colour);
    c.rect(footX - s * 1.2, footY - s * 0.5, footX + s * 1.4, footY, colour);
  };
  leg(-0.35 * std::sin(a), 0.5 * std::max(0.0, std::cos(a)), dark);
  leg(0.35 * std::sin(a), 0.5 * std::max(0.0, -std::cos(a)), body);
  // The torso: wider at the shoulders, the cockpit forward, the missile box on top, the jump
  // pack behind, a gun arm reaching forward.
  const double ty = hipY - s * 0.5;
  c.poly({{x - s * 2.2, ty}, {x + s * 2.0, ty}, {x + s * 2.8, ty - s * 3.4}, {x - s * 2.6, ty - s * 3.4}}, body);
  c.poly({{x + s * 2.0, ty - s * 3.0},
          {x + s * 3.8, ty - s * 2.6},
          {x + s * 3.4, ty - s * 1.6},
          {x + s * 2.0, ty - s * 1.4}},
         dark);
  c.rect(x - s * 1.6, ty - s * 4.3, x + s * 1.0, ty - s * 3.4, body);
  c.rect(x - s * 3.4, ty - s * 3.0, x - s * 2.4, ty - s * 0.8, dark);
  c.rect(x - s * 0.4, ty - s * 2.4, x + s * 4.6, ty - s * 1.6, dark);
  c.rect(x + s * 4.6, ty - s * 2.2, x + s * 6.2, ty - s * 1.8, dark);
}

inline Picture finish(const Canvas& c, int colours) {
  Picture p;
  p.width = c.w;
  p.height = c.h;
  if (!colours) {
    p.rgb = c.px;
    return p;
  }
  std::vector<Rgb> palette(static_cast<size_t>(colours));
  for (int i = 0; i < colours; ++i) {
    const uint32_t v = moviewrite::paletteColour(i);
    palette[size_t(i)] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  }
  // Ordered dithering (a 4 x 4 Bayer matrix) spreads the scene's hues over the palette's few.
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const Rgb& px = c.px[size_t(y) * c.w + x];
      const int d = (kBayer[y & 3][x & 3] - 8) * 6;
      const int r = px.r + d, g = px.g + d, b = px.b + d;
      int best = 0, bestD = 1 << 30;
      for (int i = 0; i < colours; ++i) {
        const Rgb& q = palette[size_t(i)];
        const int e = (r - q.r) * (r - q.r) + (g - q.g) * (g - q.g) + (b - q.b) * (b - q.b);
        if (e < bestD) bestD = e, best = i;
      }
      p.index.push_back(uint8_t(best));
    }
  return p;
}

inline Picture victory(int w, int h, int frame, int colours = 0) {
  Canvas c(w, h);
  const int horizon = h * 3 / 5;
  sky(c, {60, 80, 140}, {250, 190, 110}, horizon);
  sun(c, w * 0.3, horizon - h * 0.02 - frame * 0.6, h * 0.1, {255, 240, 170});
  hills(c, horizon, h * 0.05, 0.025, 0.7, {80, 70, 80});
  // Smoke from a wreck on the right, rising with the frames.
  for (int k = 0; k < 6; ++k)
    sun(c, w * 0.8 + 4 * std::sin(k + frame * 0.3), horizon - k * h * 0.06 - frame, h * 0.03 + k * 2, {70, 65, 70});
  c.poly({{0, h * 0.8},
          {w * 0.45, h * 0.7},
          {w * 0.7, h * 0.85},
          {double(w), h * 0.9},
          {double(w), double(h)},
          {0, double(h)}},
         {25, 30, 25});
  mech(c, w * 0.42, h * 0.71, h / 28.0, 0.25, {25, 25, 30}, {12, 12, 15});
  return finish(c, colours);
}

}  // namespace moviescenes
