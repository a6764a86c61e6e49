// The cockpit HUD's sample pictures: the radar lamps, the gauge frames and bars, the heat
// arrow, the damage diagram's location pieces and backgrounds, and the two top-down maps of
// the sample world (its ground of 8 x 256 units centred on the origin, shaded by the height
// field of world.qrd, with the tile borders drawn).
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qImage.h"

inline std::vector<qImgArchiveItem> hudPictures() {
  auto rgb = [](int r, int g, int b) {
    return static_cast<uint16_t>(((std::clamp(r, 0, 255) >> 3) << 11) | ((std::clamp(g, 0, 255) >> 2) << 5) |
                                 (std::clamp(b, 0, 255) >> 3));
  };
  std::vector<qImgArchiveItem> out;
  // A frame: a dark panel with a green border.
  auto frame = [&](const char* name, int w, int h) {
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px[size_t(y) * w + x] = x == 0 || y == 0 || x == w - 1 || y == h - 1 ? rgb(1, 162, 31) : rgb(8, 24, 8);
    out.push_back(qImgArchiveItem16(name, w, h, px.data()));
  };
  frame("hud_speed_frame", 40, 60);
  frame("hud_coolant_frame", 20, 60);
  frame("hud_fuel_frame", 28, 50);
  frame("hud_heat_meter", 12, 104);
  {
    const int w = 8, h = 100;  // the heat bar: red at the top to yellow at the bottom
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = rgb(255, 230 - y * 2, 0);
    out.push_back(qImgArchiveItem16("hud_heat_bar", w, h, px.data()));
  }
  {
    const int n = 8;  // the heat arrow: a green wedge pointing right
    std::vector<uint16_t> px(size_t(n) * n, 0);
    std::vector<uint8_t> a(size_t(n) * n, 0);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (x <= std::min(y, n - 1 - y) * 2) {
          px[size_t(y) * n + x] = rgb(0, 220, 60);
          a[size_t(y) * n + x] = 255;
        }
    out.push_back(qImgArchiveItem16("lab_toggler_green", n, n, px.data(), a.data()));
  }
  const char* lamps[3] = {"hud_light_green", "hud_light_yellow", "hud_light_red"};
  const int lampColours[3][3] = {{0, 220, 40}, {240, 210, 0}, {240, 30, 20}};
  for (int k = 0; k < 3; ++k) {
    const int n = 9;
    std::vector<uint16_t> px(size_t(n) * n, 0);
    std::vector<uint8_t> a(size_t(n) * n, 0);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if ((x - 4) * (x - 4) + (y - 4) * (y - 4) <= 16) {
          px[size_t(y) * n + x] = rgb(lampColours[k][0], lampColours[k][1], lampColours[k][2]);
          a[size_t(y) * n + x] = 255;
        }
    out.push_back(qImgArchiveItem16(lamps[k], n, n, px.data(), a.data()));
  }
  // The damage diagram: one block per location and colour, and three backgrounds.
  const char* locations[8] = {"head", "ltorso", "rtorso", "ctorso", "larm", "rarm", "lleg", "rleg"};
  const int sizes[8][2] = {{14, 10}, {12, 30}, {12, 30}, {14, 26}, {10, 32}, {10, 32}, {12, 30}, {12, 30}};
  const char* colourNames[5] = {"blue", "grn", "yel", "red", "blk"};
  const int colours[5][3] = {{40, 90, 230}, {30, 200, 60}, {230, 210, 30}, {220, 40, 30}, {30, 30, 30}};
  for (int l = 0; l < 8; ++l)
    for (int c = 0; c < 5; ++c) {
      const int w = sizes[l][0], h = sizes[l][1];
      std::vector<uint16_t> px(size_t(w) * h, rgb(colours[c][0], colours[c][1], colours[c][2]));
      out.push_back(qImgArchiveItem16(std::string("dmg_") + locations[l] + "_" + colourNames[c], w, h, px.data()));
    }
  const char* backgrounds[3] = {"dmg_bg_blue", "dmg_bg_red", "dmg_bg_grn"};
  const int bgColours[3][3] = {{10, 20, 60}, {60, 10, 10}, {10, 50, 15}};
  for (int b = 0; b < 3; ++b) {
    std::vector<uint16_t> px(size_t(75) * 75, rgb(bgColours[b][0], bgColours[b][1], bgColours[b][2]));
    out.push_back(qImgArchiveItem16(backgrounds[b], 75, 75, px.data()));
  }
  // The maps: pixel (0, 0) is world (-1024, -1024); the large one 3.2 m a pixel, the small 6.4.
  for (int k = 0; k < 2; ++k) {
    const int n = k == 0 ? 640 : 320;
    const float mpp = k == 0 ? 3.2f : 6.4f;
    std::vector<uint16_t> px(size_t(n) * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float wx = -1024.0f + float(x) * mpp, wz = -1024.0f + float(y) * mpp;
        const float h = 14.0f * std::sin(wx * 0.011f) * std::cos(wz * 0.009f);
        const int v = int(110 + h * 4);
        const bool border = std::fmod(wx + 1024.0f, 256.0f) < mpp || std::fmod(wz + 1024.0f, 256.0f) < mpp;
        px[size_t(y) * n + x] = border ? rgb(40, 70, 40) : rgb(v / 2, v, v / 3);
      }
    out.push_back(qImgArchiveItem16(k == 0 ? "map_sample_large" : "map_sample_small", n, n, px.data()));
  }
  return out;
}
