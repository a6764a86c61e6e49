// The sample data set's image archives, written with the engine's image archive writer:
// common\fonts\rimage.qbd (font sheets drawn with the system's outline font, a pointer with
// alpha, a paletted backdrop, the screens' cursor, a scrolling background tile, a lamp's
// blink frames, and the dialogs' buttons, check marks, list parts, arrows and panels) and
// common\textures\texture.qbd (procedural textures and an animated fire_1..fire_3 chain) with
// its hardware twin rtexture.qbd (the same images, paletted ones widened to 16 bits, since the
// 3-D device takes no palettes), and the mech textures (the sample chassis' skins and the hole stamps) as
// common\textures\mechtexS.qbd and rmechtex.qbd.
// Used by tools/imgArchive and its test.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "core/plText.h"
#include "hudSample.h"
#include "lightSample.h"
#include "propSample.h"
#include "qImage.h"
#include "terrainSample.h"

namespace imgsample {

inline uint16_t rgb565(int r, int g, int b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A font sheet: the glyphs '!' to '~' side by side, each followed by one empty column. A
// column left empty inside a glyph (the gap of '"') gets a dark pixel on the bottom row, so
// that the engine's scan sees one glyph. The sheet is at least 95 x (space + 1) wide, so the
// engine's space width matches the face's.
inline qImgArchiveItem fontSheet(const std::string& name, int pixelHeight, int weight, uint32_t color) {
  plFontDesc d;
  d.height = -pixelHeight;
  d.weight = weight;
  std::strcpy(d.face, "Arial");
  plFont* font = plTextCreateFont(d);
  plTextMetrics m{pixelHeight + 4, pixelHeight, 4};
  if (font) plTextGetMetrics(font, &m);
  const int h = m.height;
  std::vector<std::vector<uint16_t>> glyphs;  // column-major glyph pictures
  for (int c = '!'; c <= '~'; ++c) {
    const std::string text(1, static_cast<char>(c));
    int w = 0;
    std::vector<uint16_t> cell;
    if (font) {
      plTextMeasure(font, text, &w, nullptr);
      w = std::max(w + 2, 2);
      cell.assign(static_cast<size_t>(w) * h, 0);
      plTextTarget t{cell.data(), w, h, w * 2, 6};
      plTextDraw(font, t, 1, 0, text, color);
    } else {
      w = std::max(2, pixelHeight / 2);  // no outline font: a block per glyph
      cell.assign(static_cast<size_t>(w) * h, rgb565(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    }
    // Trim empty columns at both ends, keep at least one column.
    auto columnEmpty = [&](int x) {
      for (int y = 0; y < h; ++y)
        if (cell[static_cast<size_t>(y) * w + x]) return false;
      return true;
    };
    int first = 0, last = w - 1;
    while (first < last && columnEmpty(first)) ++first;
    while (last > first && columnEmpty(last)) --last;
    std::vector<uint16_t> glyph;
    for (int x = first; x <= last; ++x) {
      const bool empty = columnEmpty(x);
      for (int y = 0; y < h; ++y) {
        uint16_t v = cell[static_cast<size_t>(y) * w + x];
        if (empty && y == h - 1) v = rgb565(8, 8, 8);
        glyph.push_back(v);
      }
    }
    glyphs.push_back(std::move(glyph));
  }
  int spaceAdvance = pixelHeight / 3;
  if (font) plTextMeasure(font, " ", &spaceAdvance, nullptr);
  plTextFreeFont(font);
  int width = 0;
  for (auto& g : glyphs) width += static_cast<int>(g.size()) / h + 1;
  width = std::max(width, QIMG_FONT_GLYPHS * (spaceAdvance + 1));
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * h, 0);
  int x = 0;
  for (auto& g : glyphs) {
    const int gw = static_cast<int>(g.size()) / h;
    for (int gx = 0; gx < gw; ++gx)
      for (int y = 0; y < h; ++y) pixels[static_cast<size_t>(y) * width + x + gx] = g[static_cast<size_t>(gx) * h + y];
    x += gw + 1;
  }
  return qImgArchiveItem16(name, width, h, pixels.data());
}

inline qImgArchiveItem pointer() {
  const int n = 16;
  std::vector<uint16_t> px(n * n, 0);
  std::vector<uint8_t> alpha(n * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x <= y && x < n; ++x) {
      const bool edge = x == 0 || x == y || y == n - 1;
      px[y * n + x] = edge ? rgb565(20, 20, 20) : rgb565(240, 240, 200);
      alpha[y * n + x] = edge ? 255 : 200;
    }
  return qImgArchiveItem16("pointer", n, n, px.data(), alpha.data());
}

// The screens' mouse cursor: an arrow 12 x 18, its outside keyed out (alpha 0).
inline qImgArchiveItem cursor() {
  const int w = 12, h = 18;
  std::vector<uint16_t> px(w * h, 0);
  std::vector<uint8_t> alpha(w * h, 0);
  for (int y = 0; y < h; ++y) {
    const int reach = y < 12 ? y : 12 - (y - 12) * 2;  // the arrow head, then the tail
    for (int x = 0; x < w && x <= reach; ++x) {
      if (y >= 12 && (x < 3 || x > 5)) continue;
      const bool edge = x == 0 || x == reach || y == h - 1 || (y >= 12 && (x == 3 || x == 5));
      px[y * w + x] = edge ? rgb565(16, 16, 16) : rgb565(250, 250, 230);
      alpha[y * w + x] = 255;
    }
  }
  return qImgArchiveItem16("cursor", w, h, px.data(), alpha.data());
}

// A tile for the scrolling menu background, 128 x 96: diagonal bands over a dark blue.
inline qImgArchiveItem scrollBackground() {
  const int w = 128, h = 96;
  std::vector<uint16_t> px(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int band = ((x + y) / 16) & 1;
      const int glow = static_cast<int>(40 + 30 * std::sin((x * 6.2831853) / w) * std::cos((y * 6.2831853) / h));
      px[y * w + x] = rgb565(10 + band * 20, 20 + glow / 2, 60 + glow);
    }
  return qImgArchiveItem16("scroll_bg", w, h, px.data());
}

// A warning lamp of three frames (blink_1 .. blink_3): dark, half lit, lit.
inline qImgArchiveItem blinkFrame(int frame) {
  const int n = 16;
  std::vector<uint16_t> px(n * n, 0);
  std::vector<uint8_t> alpha(n * n, 0);
  const int level = 60 + (frame - 1) * 95;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int dx = 2 * x - (n - 1), dy = 2 * y - (n - 1);
      const int d2 = dx * dx + dy * dy;
      if (d2 > (n - 1) * (n - 1)) continue;
      px[y * n + x] = d2 > (n - 3) * (n - 3) ? rgb565(30, 30, 30) : rgb565(level, level / 4, 0);
      alpha[y * n + x] = 255;
    }
  return qImgArchiveItem16("blink_" + std::to_string(frame), n, n, px.data(), alpha.data());
}

// A bevelled box w x h: face colour inside a light top-left and dark bottom-right edge.
inline std::vector<uint16_t> bevel(int w, int h, int r, int g, int b) {
  std::vector<uint16_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool light = x < 2 || y < 2, dark = x >= w - 2 || y >= h - 2;
      const int shade = light ? 60 : dark ? -60 : ((x + y) % 6 == 0 ? 12 : 0);
      px[static_cast<size_t>(y) * w + x] =
          rgb565(std::clamp(r + shade, 0, 255), std::clamp(g + shade, 0, 255), std::clamp(b + shade, 0, 255));
    }
  return px;
}

// An arrow n x n pointing left (way 0), right (1), up (2) or down (3) on a bevelled square;
// greyed when off.
inline std::vector<uint16_t> arrowPicture(int n, int way, bool off) {
  std::vector<uint16_t> px = off ? bevel(n, n, 70, 70, 70) : bevel(n, n, 50, 60, 90);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int along = way == 0 ? n - 1 - x : way == 1 ? x : way == 2 ? n - 1 - y : y;
      const int across = way < 2 ? y : x;
      if (along >= 2 && along <= n - 3 && std::abs(2 * across - (n - 1)) <= (n - 3 - along))
        px[static_cast<size_t>(y) * n + x] = off ? rgb565(130, 130, 130) : rgb565(240, 220, 120);
    }
  return px;
}

// The dialogs' pictures: button states, check marks, the list's panel and bar, arrows, the
// slider's fill and base, an edit field and the message box's panel.
inline std::vector<qImgArchiveItem> dialogPictures() {
  std::vector<qImgArchiveItem> out;
  auto box = [&](const char* name, int w, int h, int r, int g, int b) {
    const std::vector<uint16_t> px = bevel(w, h, r, g, b);
    out.push_back(qImgArchiveItem16(name, w, h, px.data()));
  };
  box("btn_normal", 96, 24, 60, 80, 130);
  box("btn_over", 96, 24, 90, 120, 190);
  box("btn_down", 96, 24, 200, 150, 60);
  box("btn_off", 96, 24, 90, 90, 90);
  // The command buttons of the screens (Accept, Back ...): wide enough for their labels.
  box("btn_wide", 132, 24, 60, 80, 130);
  box("btn_wide_over", 132, 24, 90, 120, 190);
  box("btn_wide_down", 132, 24, 200, 150, 60);
  box("btn_wide_off", 132, 24, 90, 90, 90);
  box("list_panel", 150, 110, 30, 40, 60);
  box("list_panel_mid", 150, 146, 30, 40, 60);
  box("list_panel_tall", 150, 196, 30, 40, 60);
  // The pilot screen's record: up to eleven lines of a career, as wide as the column beside the
  // pilots leaves.
  box("list_panel_record", 270, 196, 30, 40, 60);
  box("list_bar", 140, 14, 150, 110, 40);
  box("list_over", 140, 14, 70, 90, 140);
  box("list_bar_short", 106, 14, 150, 110, 40);
  box("list_over_short", 106, 14, 70, 90, 140);
  // The controls screen's columns: the commands' wide one and four narrow ones for their bindings.
  box("list_bar_wide", 196, 14, 150, 110, 40);
  box("list_over_wide", 196, 14, 70, 90, 140);
  box("list_bar_narrow", 100, 14, 150, 110, 40);
  box("list_over_narrow", 100, 14, 70, 90, 140);
  box("edit_field", 160, 20, 20, 20, 30);
  // Nothing to see: a keyed-out pixel for a panel whose own picture is none (its definition
  // would otherwise take a nested button's).
  {
    const uint16_t px = 0;
    const uint8_t alpha = 0;
    out.push_back(qImgArchiveItem16("blank", 1, 1, &px, &alpha));
  }
  // A thin gold rule under a screen's captions.
  box("caption_rule", 150, 2, 200, 150, 60);
  // The field of a choice stepped with arrows (the instant-action set-up's lists).
  box("cycle_field", 216, 18, 26, 34, 54);
  box("cycle_field_short", 196, 18, 26, 34, 54);
  box("slider_base", 100, 10, 50, 50, 60);
  box("slider_fill", 100, 10, 220, 160, 40);
  box("msg_panel", 320, 160, 40, 50, 80);
  // The file dialog: its panel, the list of files with its bar and the name field.
  box("file_panel", 420, 330, 40, 50, 80);
  box("file_list", 360, 150, 30, 40, 60);
  box("file_bar", 340, 14, 150, 110, 40);
  box("file_edit", 360, 20, 20, 20, 30);
  // The options screens' indicators: green for a plain setting, red for one that assists.
  box("ia_small_green", 100, 18, 40, 140, 60);
  box("ia_small_red", 100, 18, 180, 50, 40);
  // Check boxes: a frame with a cross when checked; grey when disabled.
  for (int checked = 0; checked < 2; ++checked)
    for (int disabled = 0; disabled < 2; ++disabled) {
      const int n = 16;
      std::vector<uint16_t> px = bevel(n, n, disabled ? 90 : 40, disabled ? 90 : 60, disabled ? 90 : 40);
      if (checked)
        for (int i = 3; i < n - 3; ++i) {
          px[static_cast<size_t>(i) * n + i] = rgb565(250, 250, 120);
          px[static_cast<size_t>(i) * n + (n - 1 - i)] = rgb565(250, 250, 120);
        }
      const std::string name = std::string("check_") + (checked ? "on" : "off") + (disabled ? "_dis" : "");
      out.push_back(qImgArchiveItem16(name, n, n, px.data()));
    }
  // Arrows 12 x 12 pointing left, right, up and down; the up and down arrows also greyed
  // (arrow_up_off, arrow_down_off) for a list at its end.
  const char* const arrows[] = {"arrow_left", "arrow_right",  "arrow_up",
                                "arrow_down", "arrow_up_off", "arrow_down_off"};
  for (int k = 0; k < 6; ++k) {
    const std::vector<uint16_t> px = arrowPicture(12, k < 4 ? k : k - 2, k >= 4);
    out.push_back(qImgArchiveItem16(arrows[k], 12, 12, px.data()));
  }
  // The team colours of the new-team screen: popup_box1..8 in red, blue, green, yellow,
  // orange, purple, white and black; popup_box0 (no colour) grey.
  const int colours[9][3] = {{90, 90, 90},   {200, 40, 40},  {40, 80, 210},   {40, 170, 60}, {220, 200, 40},
                             {230, 130, 30}, {140, 60, 180}, {235, 235, 235}, {20, 20, 20}};
  for (int c = 0; c < 9; ++c)
    box(("popup_box" + std::to_string(c)).c_str(), 48, 24, colours[c][0], colours[c][1], colours[c][2]);
  // The same colours as swatches of a list row (the lobby's players and teams): team_swatch1..8,
  // 12 x 12 with a light frame so that the black one shows on the dark panel.
  for (int c = 1; c < 9; ++c) {
    std::vector<uint16_t> px(12 * 12, rgb565(200, 200, 210));
    for (int y = 1; y < 11; ++y)
      for (int x = 1; x < 11; ++x)
        px[static_cast<size_t>(y) * 12 + x] = rgb565(colours[c][0], colours[c][1], colours[c][2]);
    out.push_back(qImgArchiveItem16(("team_swatch" + std::to_string(c)).c_str(), 12, 12, px.data()));
  }
  return out;
}

// The engine's generator, so the sample is the same on every machine.
struct Random {
  uint32_t state = 1;
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

// The front end's art: the main menu's picture (a mech on a ridge at dusk, the button column
// darkened on the left), the other screens' full-screen panel and the main menu's wide
// buttons in their four looks. Everything is opaque, so that a screen drawn over another
// covers it whole.
struct MenuShape {
  // Convex quads (clockwise or not) and circles that make the silhouette.
  std::vector<std::array<float, 8>> quads;
  std::vector<std::array<float, 3>> circles;
  bool inside(float x, float y) const {
    for (const auto& q : quads) {
      bool pos = false, neg = false;
      for (int i = 0; i < 4; ++i) {
        const float ax = q[2 * i], ay = q[2 * i + 1], bx = q[(2 * i + 2) % 8], by = q[(2 * i + 3) % 8];
        const float c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        pos |= c > 0;
        neg |= c < 0;
      }
      if (!(pos && neg)) return true;
    }
    for (const auto& c : circles)
      if ((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) <= c[2] * c[2]) return true;
    return false;
  }
};

inline MenuShape menuMech(float cx, float feet, float s) {
  MenuShape m;
  auto quad = [&](float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    m.quads.push_back({cx + x0 * s, feet - y0 * s, cx + x1 * s, feet - y1 * s, cx + x2 * s, feet - y2 * s, cx + x3 * s,
                       feet - y3 * s});
  };
  auto box = [&](float x0, float y0, float x1, float y1) { quad(x0, y0, x1, y0, x1, y1, x0, y1); };
  // Feet, shins bent back, thighs forward: a walker's legs.
  box(-62, 0, -22, 8);
  box(22, 0, 62, 8);
  quad(-50, 8, -32, 8, -24, 60, -46, 62);
  quad(32, 8, 50, 8, 46, 62, 24, 60);
  quad(-46, 62, -24, 60, -34, 112, -56, 108);
  quad(24, 60, 46, 62, 56, 108, 34, 112);
  m.circles.push_back({cx - 40 * s, feet - 62 * s, 12 * s});
  m.circles.push_back({cx + 40 * s, feet - 62 * s, 12 * s});
  // Hips, torso and the cockpit's nose.
  box(-48, 104, 48, 122);
  quad(-58, 120, 58, 120, 66, 176, -66, 176);
  quad(-36, 176, 36, 176, 28, 196, -28, 196);
  quad(-66, 150, -30, 150, -20, 132, -76, 140);
  // Shoulders with missile racks, arms with guns.
  box(-100, 156, -62, 188);
  box(62, 156, 100, 188);
  box(-96, 110, -72, 156);
  box(72, 110, 96, 156);
  box(-92, 80, -76, 110);
  box(76, 80, 92, 110);
  return m;
}

inline qImgArchiveItem menuBackground() {
  const int w = 640, h = 480, horizon = 318;
  std::vector<float> r(size_t(w) * h), g(r.size()), b(r.size());
  Random rnd;
  rnd.state = 7;
  auto at = [&](int x, int y) { return static_cast<size_t>(y) * w + x; };
  const float sunX = 470, sunY = 300;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float cr, cg, cb;
      if (y < horizon) {
        const float t = static_cast<float>(y) / horizon;  // 0 at the top, 1 at the horizon
        cr = 8 + 170 * t * t;
        cg = 12 + 70 * t * t;
        cb = 34 + 30 * t;
        const float d = std::hypot(x - sunX, (y - sunY) * 1.6f);
        const float glow = std::exp(-d / 90.0f);
        cr += 200 * glow;
        cg += 120 * glow;
        cb += 40 * glow;
      } else {
        const float t = static_cast<float>(y - horizon) / (h - horizon);
        cr = 28 - 14 * t;
        cg = 24 - 12 * t;
        cb = 30 - 12 * t;
        // A grid on the plain, running to the sun.
        const float depth = (y - horizon + 4.0f);
        const float u = (x - sunX) / depth * 8.0f;
        const float v = 600.0f / depth;
        const float lu = std::abs(u - std::round(u)), lv = std::abs(v - std::round(v));
        const float line = std::max(lu < 0.05f ? 1.0f : 0.0f, lv < 0.06f * v / 10.0f + 0.04f ? 1.0f : 0.0f);
        const float fade = std::exp(-(y - horizon) / 160.0f);
        cr += line * 120 * fade + 30 * fade;
        cg += line * 60 * fade + 10 * fade;
        cb += line * 20 * fade;
      }
      r[at(x, y)] = cr;
      g[at(x, y)] = cg;
      b[at(x, y)] = cb;
    }
  // Stars in the upper sky.
  for (int i = 0; i < 140; ++i) {
    const int x = rnd.next() % w, y = rnd.next() % 170;
    const float v = 90.0f + static_cast<float>(rnd.next() % 160);
    r[at(x, y)] = std::max(r[at(x, y)], v);
    g[at(x, y)] = std::max(g[at(x, y)], v);
    b[at(x, y)] = std::max(b[at(x, y)], v + 20);
  }
  // Two mountain ridges against the glow.
  for (int x = 0; x < w; ++x) {
    const float far = 262 + 22 * std::sin(x * 0.013f) + 11 * std::sin(x * 0.047f + 1.0f) + 4 * std::sin(x * 0.19f);
    const float near = 300 + 14 * std::sin(x * 0.021f + 2.0f) + 7 * std::sin(x * 0.083f) + 3 * std::sin(x * 0.31f);
    for (int y = static_cast<int>(far); y < horizon; ++y) {
      const bool n = y >= near;
      r[at(x, y)] = n ? 22 : 52;
      g[at(x, y)] = n ? 18 : 34;
      b[at(x, y)] = n ? 26 : 52;
    }
  }
  // The mech against the sun, rim-lit on its edges, its cockpit's visor glowing.
  const MenuShape mech = menuMech(470, 452, 1.15f);
  for (int y = 120; y < h; ++y)
    for (int x = 330; x < w; ++x) {
      if (!mech.inside(x + 0.5f, y + 0.5f)) continue;
      const bool edge =
          !mech.inside(x - 1.5f, y + 0.5f) || !mech.inside(x + 0.5f, y - 1.5f) || !mech.inside(x + 2.5f, y + 0.5f);
      const float shade = 0.5f + 0.5f * static_cast<float>(y - 120) / (h - 120);
      r[at(x, y)] = edge ? 230 : 18 + 10 * shade;
      g[at(x, y)] = edge ? 150 : 18 + 8 * shade;
      b[at(x, y)] = edge ? 80 : 26 + 8 * shade;
    }
  for (int y = 0; y < 6; ++y)
    for (int x = -18; x <= 18; ++x) {
      const int px = 470 + x, py = 452 - static_cast<int>(186 * 1.15f) + y;
      if (std::abs(x) > 18 - y) continue;
      r[at(px, py)] = 90;
      g[at(px, py)] = 230;
      b[at(px, py)] = 255;
    }
  // The buttons' column: the picture darkened, framed by a thin amber line.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool column = x >= 28 && x < 300 && y >= 128 && y < 462;
      const bool frame = column && (x == 28 || x == 299 || y == 128 || y == 461);
      const bool title = y >= 12 && y < 100;
      float k = 1.0f;
      if (column) k = 0.35f;
      if (title) k = std::min(k, 0.55f + 0.45f * std::abs(y - 56) / 44.0f);
      size_t i = at(x, y);
      r[i] *= k;
      g[i] *= k;
      b[i] *= k;
      if (frame) {
        r[i] = 220;
        g[i] = 160;
        b[i] = 60;
      }
    }
  std::vector<uint16_t> px(r.size());
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = rgb565(std::clamp(static_cast<int>(r[i]), 0, 255), std::clamp(static_cast<int>(g[i]), 0, 255),
                   std::clamp(static_cast<int>(b[i]), 0, 255));
  return qImgArchiveItem16("menu_background", w, h, px.data());
}

// The other screens' backdrop: dark steel with a faint grid, a header and a footer band.
inline qImgArchiveItem screenBackground() {
  const int w = 640, h = 480;
  std::vector<uint16_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float t = static_cast<float>(y) / h;
      int r = static_cast<int>(16 - 8 * t), g = static_cast<int>(24 - 12 * t), b = static_cast<int>(40 - 18 * t);
      if (x % 32 == 0 || y % 32 == 0) {
        r += 8;
        g += 10;
        b += 14;
      }
      if (y < 40 || y >= 404) {
        r += 14;
        g += 16;
        b += 22;
      }
      if (y == 40 || y == 403) {
        r = 200;
        g = 140;
        b = 50;
      }
      px[size_t(y) * w + x] = rgb565(r, g, b);
    }
  return qImgArchiveItem16("screen_background", w, h, px.data());
}

// The options screens' panel, 620 x 360, laid over the main menu's picture: dark steel inside
// an amber frame, so that the settings read clearly.
inline qImgArchiveItem optionsPanel() {
  const int w = 620, h = 360;
  std::vector<uint16_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      const bool grid = x % 32 == 0 || y % 32 == 0;
      px[size_t(y) * w + x] = frame ? rgb565(220, 160, 60) : grid ? rgb565(22, 30, 46) : rgb565(12, 18, 30);
    }
  return qImgArchiveItem16("options_panel", w, h, px.data());
}

// The main menu's buttons, 220 x 32: a face shaded from top to bottom inside a frame.
inline std::vector<qImgArchiveItem> menuButtons() {
  std::vector<qImgArchiveItem> out;
  const struct {
    const char* name;
    int top[3], bottom[3], frame[3];
  } looks[] = {{"menu_btn_normal", {52, 70, 108}, {22, 30, 50}, {110, 140, 190}},
               {"menu_btn_over", {90, 120, 180}, {40, 56, 96}, {255, 210, 90}},
               {"menu_btn_down", {220, 160, 60}, {140, 90, 30}, {255, 250, 220}},
               {"menu_btn_off", {70, 70, 70}, {40, 40, 40}, {100, 100, 100}}};
  const int w = 220, h = 32;
  for (const auto& l : looks) {
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
        const float t = static_cast<float>(y) / (h - 1);
        int c[3];
        for (int k = 0; k < 3; ++k)
          c[k] = frame ? l.frame[k] : static_cast<int>(l.top[k] + (l.bottom[k] - l.top[k]) * t);
        px[size_t(y) * w + x] = rgb565(c[0], c[1], c[2]);
      }
    out.push_back(qImgArchiveItem16(l.name, w, h, px.data()));
  }
  return out;
}

// The lab's pictures: mech-slot icons of the sample chassis (and of no chassis) in their four
// looks, the page icons with their selected and disabled looks, the glows, the result screen's
// rank icons, the side and centre panels and the background.
inline std::vector<qImgArchiveItem> labPictures() {
  std::vector<qImgArchiveItem> out;
  auto box = [&](const std::string& name, int w, int h, int r, int g, int b) {
    const std::vector<uint16_t> px = bevel(w, h, r, g, b);
    out.push_back(qImgArchiveItem16(name, w, h, px.data()));
  };
  const struct {
    const char* look;
    int r, g, b;
  } looks[] = {{"green", 40, 150, 60}, {"grey", 90, 90, 90}, {"red", 190, 50, 40}, {"yellow", 200, 180, 40}};
  for (const char* chassis : {"threnn", "quenlet", "grondar", "dellor", "notmech"})
    for (const auto& l : looks) box(std::string("icon_") + chassis + "_" + l.look, 28, 80, l.r, l.g, l.b);
  for (const char* page : {"chassis", "weapons", "equipment", "criticals", "weapongroup", "missiondata", "accept"}) {
    const std::string base = std::string("icon_") + page;
    box(base, 40, 36, 50, 90, 140);
    box(base + "_on", 40, 36, 220, 170, 60);
    box(base + "_off", 40, 36, 70, 70, 70);
  }
  box("icon_glow", 48, 44, 250, 220, 120);
  // The result screen's rank icons: a green badge with one bright chevron per rank (0 to 4).
  for (int rank = 0; rank <= 4; ++rank) {
    const int w = 40, h = 48;
    std::vector<uint16_t> px = bevel(w, h, 30, 110, 50);
    for (int c = 0; c < rank; ++c)
      for (int x = 6; x < w - 6; ++x) {
        const int y = 8 + c * 8 + std::abs(x - w / 2) / 3;
        for (int t = 0; t < 3 && y + t < h - 2; ++t) px[static_cast<size_t>(y + t) * w + x] = rgb565(220, 250, 160);
      }
    out.push_back(qImgArchiveItem16("icon_rank" + std::to_string(rank) + "_green", w, h, px.data()));
  }
  box("pilot_glow", 34, 86, 250, 220, 120);
  // The side panels hold a list's rows, 172 wide, from just inside their light bevels.
  box("lab_panel_single", 174, 230, 25, 35, 50);
  box("lab_panel_double", 174, 230, 30, 45, 65);
  box("lab_panel_double2", 174, 230, 35, 55, 80);
  // The right panel reaches nearer the picture's edge: the armour page's rear column of fields
  // and their arrows stand inside it.
  box("lab_panel_right", 204, 230, 25, 35, 50);
  box("lab_panel_right_double", 204, 230, 30, 45, 65);
  box("lab_panel_right_double2", 204, 230, 35, 55, 80);
  // The lab's small buttons (the stock's four sort orders, two to a panel's width for the
  // chassis' sort orders and the configurations) and the armour page's fields of points.
  box("btn_small", 40, 16, 60, 80, 130);
  box("btn_half", 82, 20, 60, 80, 130);
  box("btn_half_off", 82, 20, 90, 90, 90);
  box("armor_field", 28, 14, 26, 34, 54);
  // The engine table's arrows, either side of a value 50 wide.
  for (int way = 0; way < 2; ++way) {
    const std::vector<uint16_t> px = arrowPicture(9, way, false);
    out.push_back(qImgArchiveItem16(way == 0 ? "lab_arrow_left" : "lab_arrow_right", 9, 9, px.data()));
  }
  box("lab_panel_center", 224, 244, 15, 20, 30);
  {
    const int w = 640, h = 480;
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px[static_cast<size_t>(y) * w + x] = rgb565(10 + y / 24, 16 + y / 16, 30 + ((x / 32 + y / 32) & 1) * 8);
    out.push_back(qImgArchiveItem16("lab_background", w, h, px.data()));
  }
  return out;
}

// A palette running from deep blue through orange to white.
inline std::vector<uint16_t> warmPalette() {
  std::vector<uint16_t> p(QIMG_PALETTE_ENTRIES);
  for (int i = 0; i < QIMG_PALETTE_ENTRIES; ++i) {
    const double t = i / 255.0;
    const int r = static_cast<int>(255 * std::min(1.0, t * 1.6));
    const int g = static_cast<int>(255 * std::max(0.0, t * 1.4 - 0.4));
    const int b = static_cast<int>(255 * std::max(0.0, 0.5 - t) + 255 * std::max(0.0, t - 0.8) * 2.5);
    p[i] = rgb565(r, g, std::min(b, 255));
  }
  return p;
}

// The sample chassis' skins: "default" (<chassis>_body, _legs, _arms with its far model's
// _arms_lo), seven schemes derived from it (desert "_des", arctic, navy, jungle, night, hazard
// and crimson, kSchemes), the "damage" underskins of the same
// sizes, and the eight hole stamps (alpha: the hole's shape). Armour plates in a three-tone
// camouflage of the scheme's colours, with dark panel seams a quarter of the texture apart, a
// rivet at each panel's corners and a light edge along each seam; the camouflage tiles. Each
// chassis wears its own pattern: threnn woodland blotches, quenlet tiger stripes, grondar
// grey splinter, dellor crimson and charcoal blotches. The underskins are dark scorched metal.
enum class Camo { kPlain, kBlotches, kStripes, kSplinter };
inline std::vector<qImgArchiveItem> mechSkins(Random& rnd) {
  std::vector<qImgArchiveItem> items;
  struct Tone {
    int r, g, b;
  };
  // The grain of the default and desert paints and the underskins draws on the caller's
  // generator, that of the later schemes on one of their own, so that adding a scheme changes
  // no other texture.
  Random schemeGrain;
  Random* grain = &rnd;
  auto camo = [&](const std::string& name, int n, Tone base, Tone dark, Tone light, Camo pattern) {
    std::vector<uint16_t> px(size_t(n) * n);
    const int panel = std::max(4, n / 4);
    const double k = 2 * 3.14159265358979 / n;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        Tone t = base;
        if (pattern == Camo::kBlotches) {
          // Whole periods over the texture, so the blotches run on across its repeats.
          const double v = std::sin(k * x + 1.9 * std::sin(k * y)) + std::sin(k * 2 * y + 1.3 * std::sin(k * x)) +
                           0.4 * std::sin(k * 3 * (x - y));
          t = v > 0.9 ? dark : v < -0.8 ? light : base;
        } else if (pattern == Camo::kStripes) {
          // Ragged diagonal stripes, dark and narrow, with pale bands between some of them.
          const double v = std::sin(k * 2 * (x + y) + 1.2 * std::sin(k * y) + 0.5 * std::sin(k * 3 * x));
          t = v > 0.6 ? dark : v < -0.9 ? light : base;
        } else if (pattern == Camo::kSplinter) {
          // Sharp-edged slanted patches: the texture cut along two slanted grids.
          const int cell = std::max(2, n / 4);
          const int u = ((2 * x + y) % n) / cell, w = ((x + 3 * y) % n) / cell;
          const int h = (u * 7 + w * 13 + u * w * 5) % 5;
          t = h == 0 || h == 3 ? dark : h == 1 ? light : base;
        }
        const int px0 = x % panel, py0 = y % panel;
        const bool seam = px0 == 0 || py0 == 0;
        const bool edge = px0 == 1 || py0 == 1;
        const bool rivet = (px0 == 3 || px0 == panel - 3) && (py0 == 3 || py0 == panel - 3);
        const int shade = seam ? -45 : rivet ? -30 : edge ? 18 : grain->next() % 10 - 5;
        px[size_t(y) * n + x] =
            rgb565(std::clamp(t.r + shade, 0, 255), std::clamp(t.g + shade, 0, 255), std::clamp(t.b + shade, 0, 255));
      }
    items.push_back(qImgArchiveItem16(name, n, n, px.data()));
  };
  const struct {
    const char* chassis;
    Camo pattern;
    Tone base, dark, light;
  } schemes[] = {
      {"threnn", Camo::kBlotches, {104, 116, 88}, {62, 74, 52}, {150, 150, 118}},    // woodland olive
      {"quenlet", Camo::kStripes, {168, 128, 72}, {58, 44, 32}, {204, 186, 140}},    // rust tiger stripes
      {"grondar", Camo::kSplinter, {112, 118, 126}, {56, 62, 76}, {168, 172, 176}},  // urban grey
      {"dellor", Camo::kBlotches, {128, 62, 54}, {48, 40, 40}, {176, 156, 136}},     // crimson and charcoal
  };
  // The skins after the default, in the definitions' order (1 to 7): a side's mechs wear one
  // of them so that friend and foe differ at a glance; instant action dresses the enemy in the
  // skin before the player's (the last, crimson, against the default), the campaign's enemies
  // wear crimson too.
  static const struct {
    const char* suffix;
    Tone base, dark, light;
  } kSchemes[] = {
      {"_des", {190, 162, 112}, {150, 118, 80}, {222, 204, 160}},   // desert sand
      {"_arc", {214, 218, 224}, {140, 148, 160}, {245, 247, 250}},  // arctic white
      {"_nav", {56, 78, 128}, {28, 38, 70}, {120, 140, 180}},       // navy blue
      {"_jun", {60, 96, 48}, {30, 52, 28}, {112, 140, 70}},         // jungle green
      {"_ngt", {52, 52, 58}, {24, 24, 28}, {96, 96, 104}},          // night black
      {"_haz", {220, 184, 40}, {40, 36, 30}, {240, 220, 120}},      // hazard yellow and black
      {"_red", {196, 42, 36}, {82, 18, 18}, {214, 150, 130}},       // crimson
  };
  const struct {
    const char* part;
    int size;
  } textures[] = {{"_body", 128}, {"_legs", 128}, {"_arms", 64}, {"_arms_lo", 16}};
  for (const auto& c : schemes) {
    for (const auto& t : textures) {
      const std::string name = std::string(c.chassis) + t.part;
      camo(name, t.size, c.base, c.dark, c.light, c.pattern);
      // The other schemes: the chassis' own pattern in their colours.
      for (const auto& k : kSchemes) {
        grain = k.suffix == kSchemes[0].suffix ? &rnd : &schemeGrain;
        camo(name + k.suffix, t.size, k.base, k.dark, k.light, c.pattern);
      }
      grain = &rnd;
    }
    for (const auto& t : textures)
      if (std::string(t.part) != "_arms_lo")
        camo(std::string(c.chassis) + t.part + "_dmg", t.size, {45, 35, 30}, {}, {}, Camo::kPlain);
  }
  for (int size : {8, 16})
    for (const char* suffix : {"", "a", "b", "c"}) {
      std::vector<uint16_t> px(size_t(size) * size, 0);
      std::vector<uint8_t> alpha(size_t(size) * size);
      const float c = (size - 1) / 2.0f;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          // A ragged disc: each variant's edge wobbles differently.
          const float a = std::atan2(y - c, x - c);
          const float edge = c * (0.75f + 0.2f * std::sin(a * (3 + (suffix[0] ? suffix[0] - 'a' + 1 : 0))));
          alpha[size_t(y) * size + x] = std::hypot(x - c, y - c) <= edge ? 255 : 0;
        }
      items.push_back(qImgArchiveItem16("hole_" + std::to_string(size) + "x" + std::to_string(size) + suffix, size,
                                        size, px.data(), alpha.data()));
    }
  return items;
}

// The archive as the 3-D device's family takes it: every paletted image widened to 16-bit
// pixels through its palette (its own or the archive's), alpha plane, address flags and type
// kept; 16-bit images as they are.
inline qImgArchiveContents hardwareTextures(const qImgArchiveContents& from) {
  qImgArchiveContents out;
  out.version = from.version;
  for (const qImgArchiveItem& item : from.images) {
    if (item.paletteSize == 0) {
      out.images.push_back(item);
      continue;
    }
    const std::vector<uint16_t>* palette = &item.ownPalette;
    if ((item.flags & QIMG_SHARED_PALETTE) && item.paletteIndex >= 0 &&
        static_cast<size_t>(item.paletteIndex) < from.palettes.size())
      palette = &from.palettes[static_cast<size_t>(item.paletteIndex)];
    std::vector<uint16_t> px(item.data.size());
    for (size_t i = 0; i < px.size(); ++i) px[i] = item.data[i] < palette->size() ? (*palette)[item.data[i]] : 0;
    qImgArchiveItem wide = qImgArchiveItem16(item.name, item.width, item.height, px.data(),
                                             item.alpha.empty() ? nullptr : item.alpha.data());
    wide.type = item.type;
    wide.addressFlags = item.addressFlags;
    out.images.push_back(std::move(wide));
  }
  return out;
}

// Writes the archives under dataDir; 0, or 1 (with a message on stderr).
inline int writeSample(const char* dataDir) {
  const std::string root = std::string(dataDir) + "/common/";
  if (!plMkdirs((root + "fonts").c_str()) || !plMkdirs((root + "textures").c_str())) {
    std::fprintf(stderr, "imgArchive: cannot make the folders under %s\n", dataDir);
    return 1;
  }
  Random rnd;
  // Screen art and font sheets.
  qImgArchiveContents images;
  images.palettes.push_back(warmPalette());
  images.images.push_back(fontSheet("font_small", 12, 400, 0xF0F0F0));
  images.images.push_back(fontSheet("font_large", 18, 700, 0x40C8FF));
  images.images.push_back(pointer());
  {
    const int w = 64, h = 48;
    std::vector<uint8_t> idx(w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        idx[y * w + x] = static_cast<uint8_t>(((y * 255) / (h - 1)) ^ (((x / 8 + y / 8) & 1) * 16));
    images.images.push_back(qImgArchiveItem8("backdrop", w, h, idx.data(), 0));
  }
  images.images.push_back(cursor());
  images.images.push_back(scrollBackground());
  for (int frame = 1; frame <= 3; ++frame) images.images.push_back(blinkFrame(frame));
  for (qImgArchiveItem& item : dialogPictures()) images.images.push_back(std::move(item));
  for (qImgArchiveItem& item : labPictures()) images.images.push_back(std::move(item));
  images.images.push_back(menuBackground());
  images.images.push_back(screenBackground());
  images.images.push_back(optionsPanel());
  for (qImgArchiveItem& item : menuButtons()) images.images.push_back(std::move(item));
  for (qImgArchiveItem& item : hudPictures()) images.images.push_back(std::move(item));
  // World textures.
  qImgArchiveContents textures;
  textures.palettes.push_back(warmPalette());
  {
    const int n = 64;
    std::vector<uint16_t> px(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int v = 70 + ((x / 8 + y / 8) & 1) * 30 + rnd.next() % 24;
        px[y * n + x] = rgb565(v / 2, v, v / 3);
      }
    textures.images.push_back(qImgArchiveItem16("ground", n, n, px.data()));
  }
  {
    const int n = 32;
    std::vector<uint8_t> idx(n * n);
    for (auto& v : idx) v = static_cast<uint8_t>(40 + rnd.next() % 60);
    textures.images.push_back(qImgArchiveItem8("rock", n, n, idx.data(), 0));
  }
  for (int frame = 1; frame <= 3; ++frame) {
    const int n = 32;
    std::vector<uint16_t> px(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double flame = std::sin(x * 0.4 + frame * 2.1) * 4 + (n - y) * 7;
        const int heat = std::clamp(static_cast<int>(255 - flame) + rnd.next() % 32, 0, 255);
        px[y * n + x] = rgb565(heat, heat * heat / 400, heat > 220 ? heat - 100 : 0);
      }
    textures.images.push_back(qImgArchiveItem16("fire_" + std::to_string(frame), n, n, px.data()));
  }
  {
    const int n = 32;
    std::vector<uint16_t> px(n * n, rgb565(120, 180, 220));
    std::vector<uint8_t> alpha(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) alpha[y * n + x] = (x == 0 || y == 0 || x == n - 1 || y == n - 1) ? 255 : 96;
    textures.images.push_back(qImgArchiveItem16("glass", n, n, px.data(), alpha.data()));
  }
  // Effects (effects.qrd cycles them on facades): the white-hot sparks of an impact, a star
  // whose rays turn from frame to frame, and the fireball of an explosion that swells from a
  // white core to orange flame and dark smoke over its four frames. Outside the shape the
  // alpha plane is 0, so only the shape shows.
  for (int frame = 1; frame <= 2; ++frame) {
    const int n = 32;
    std::vector<uint16_t> px(n * n);
    std::vector<uint8_t> alpha(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double dx = x - (n - 1) / 2.0, dy = y - (n - 1) / 2.0;
        const double r = std::sqrt(dx * dx + dy * dy) / (n / 2.0);
        const double ray = std::fabs(std::cos(std::atan2(dy, dx) * 3 + frame * 0.8));
        const double reach = 0.35 + 0.6 * ray * ray * ray * ray;
        if (r > reach) continue;
        const int heat = std::clamp(static_cast<int>(255 * (1.2 - r / reach)), 0, 255);
        px[y * n + x] = rgb565(255, 200 + heat / 5, heat);
        alpha[y * n + x] = 255;
      }
    textures.images.push_back(qImgArchiveItem16("spark_" + std::to_string(frame), n, n, px.data(), alpha.data()));
  }
  // A generator of their own, so that the textures after them stay as they were.
  Random flicker;
  for (int frame = 1; frame <= 4; ++frame) {
    const int n = 64;
    std::vector<uint16_t> px(n * n);
    std::vector<uint8_t> alpha(n * n);
    const double radius = 0.55 + 0.13 * frame;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double dx = x - (n - 1) / 2.0, dy = y - (n - 1) / 2.0;
        const double a = std::atan2(dy, dx);
        const double lumpy = radius * (0.85 + 0.15 * std::sin(a * 5 + frame) * std::cos(a * 3 - frame * 1.7));
        const double r = std::sqrt(dx * dx + dy * dy) / (n / 2.0) / lumpy;
        if (r > 1.0) continue;
        // Hot in the middle, cooler and darker towards the rim and with age.
        const double t = std::clamp(r + (frame - 1) * 0.22 + (flicker.next() % 16) / 120.0, 0.0, 1.6);
        int red, green, blue;
        if (t < 0.35) {
          red = 255, green = 240, blue = 200;
        } else if (t < 0.8) {
          red = 255, green = static_cast<int>(220 - (t - 0.35) * 300), blue = 40;
        } else if (t < 1.15) {
          red = static_cast<int>(230 - (t - 0.8) * 300), green = static_cast<int>(85 - (t - 0.8) * 150), blue = 30;
        } else {
          red = green = blue = static_cast<int>(std::max(40.0, 110 - (t - 1.15) * 140));
        }
        px[y * n + x] = rgb565(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
        alpha[y * n + x] = 255;
      }
    textures.images.push_back(qImgArchiveItem16("blast_" + std::to_string(frame), n, n, px.data(), alpha.data()));
  }
  {
    // The inside of craters: dark scorched earth.
    const int n = 32;
    std::vector<uint16_t> px(n * n);
    for (auto& p : px) {
      const int v = 30 + rnd.next() % 30;
      p = rgb565(v + 10, v, v / 2);
    }
    textures.images.push_back(qImgArchiveItem16("scorched", n, n, px.data()));
  }
  for (int frame = 0; frame < 3; ++frame) {
    // Quicksand: brown ripples that move on from frame to frame.
    const int n = 32;
    std::vector<uint16_t> px(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double ripple = std::sin((x + y) * 0.5 + frame * 2.1) * 12;
        const int v = std::clamp(110 + static_cast<int>(ripple) + rnd.next() % 10, 0, 255);
        px[y * n + x] = rgb565(v, v * 4 / 5, v / 2);
      }
    textures.images.push_back(
        qImgArchiveItem16(std::string("qsand_") + static_cast<char>('a' + frame), n, n, px.data()));
  }
  // The land's grass and rock.
  for (qImgArchiveItem& item : terrainsample::textures()) textures.images.push_back(std::move(item));
  // The buildings', trees' and tank's.
  for (qImgArchiveItem& item : propsample::textures()) textures.images.push_back(std::move(item));
  // The lens flare's images.
  for (qImgArchiveItem& item : lightsample::flareTextures()) textures.images.push_back(std::move(item));
  // The mech textures: one family, written under its software ("mechtexS") and hardware
  // ("rmechtex") names.
  qImgArchiveContents mechs;
  mechs.images = mechSkins(rnd);
  if (!qImgArchiveWrite((root + "fonts/rimage.qbd").c_str(), images) ||
      !qImgArchiveWrite((root + "textures/texture.qbd").c_str(), textures) ||
      !qImgArchiveWrite((root + "textures/rtexture.qbd").c_str(), hardwareTextures(textures)) ||
      !qImgArchiveWrite((root + "textures/mechtexS.qbd").c_str(), mechs) ||
      !qImgArchiveWrite((root + "textures/rmechtex.qbd").c_str(), mechs)) {
    std::fprintf(stderr, "imgArchive: cannot write the sample archives under %s\n", dataDir);
    return 1;
  }
  return 0;
}

}  // namespace imgsample
