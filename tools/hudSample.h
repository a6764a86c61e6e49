// The cockpit HUD's sample pictures: the radar lamps, the gauge frames and bars, the heat
// arrow, the damage diagram's location pieces and backgrounds, and two top-down maps of each
// sample world (large and small), drawn from its land.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "propSample.h"
#include "qImage.h"
#include "terrainSample.h"

// A building's footprint on a map: world x and z from (x0, z0) to (x1, z1).
struct MapBlock {
  float x0, z0, x1, z1;
};

// The buildings of the valley's base.
inline constexpr MapBlock kValleyBuildings[] = {
    {-154, -108, -116, -82},  {116, -108, 154, -82},   {-155, -25, -145, 5},   {155, -30, 165, 0},
    {-182, -197, -168, -183}, {143, -217, 157, -203},  {165, -239, 179, -225}, {138, -247, 152, -233},
    {-128, -268, -112, -252}, {-105, -9, -45, -7},     {45, -9, 105, -7},      {-106, -105, -104, -15},
    {104, -105, 106, -15},    {-105, -301, -15, -299}, {15, -301, 105, -299}};

// A top-down map of a land, n x n pixels of mpp metres from world (-1024, -1024): the ground in
// its material's colour (grass, rock where it is steep, sand, snow) shaded by its slopes (lit
// from the north-west), the lake's water and its creek, the frozen pond, the road down the level
// ground, the buildings as dark blocks and a grid every 256 m; beyond the world's cliffs, bare
// rock.
// A map picture of width x height pixels whose pixel (0, 0) is the world point (x0, z0), mpp
// metres a pixel, x and z growing right and down.
inline std::vector<uint16_t> landMap(terrainsample::Land land, int width, int height, float mpp, float x0, float z0,
                                     const std::vector<MapBlock>& blocks) {
  auto rgb = [](int r, int g, int b) {
    return static_cast<uint16_t>(((std::clamp(r, 0, 255) >> 3) << 11) | ((std::clamp(g, 0, 255) >> 2) << 5) |
                                 (std::clamp(b, 0, 255) >> 3));
  };
  struct Colour {
    const char* texture;
    int r, g, b;
  };
  static const Colour kColours[] = {
      {"grass", 70, 118, 50}, {"rockface", 130, 122, 108}, {"sand", 196, 176, 124}, {"snow", 214, 220, 232}};
  std::vector<uint16_t> px(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float wx = x0 + float(x) * mpp, wz = z0 + float(y) * mpp;
      uint16_t c;
      if (std::abs(wx) > float(terrainsample::kHalf) || std::abs(wz) > float(terrainsample::kHalf)) {
        c = rgb(74, 70, 64);
      } else {
        const double h = terrainsample::heightOf(land, wx, wz);
        const double dx = terrainsample::heightOf(land, wx + 4, wz) - h,
                     dz = terrainsample::heightOf(land, wx, wz + 4) - h;
        const double shade = std::clamp(1.0 + 0.12 * (-dx - dz), 0.55, 1.35);
        const char* texture = terrainsample::groundTexture(land, wx, wz, std::hypot(dx, dz) / 4, h);
        int r = 70, g = 118, b = 50;
        for (const Colour& k : kColours)
          if (std::string(texture) == k.texture) r = k.r, g = k.g, b = k.b;
        r = int(r * shade), g = int(g * shade), b = int(b * shade);
        const double lake = std::hypot(wx - terrainsample::kLakeX, wz - terrainsample::kLakeZ);
        const double pond = std::hypot(wx - terrainsample::kPondX, wz - terrainsample::kPondZ);
        if (land == terrainsample::Land::lake && lake < terrainsample::kLakeRadius * 1.02)
          r = 46, g = 76 + int(lake / 8), b = 112 + int(lake / 6);
        // The creek that runs into it: its water between the ravine's banks.
        if (land == terrainsample::Land::lake && std::abs(wx - terrainsample::kCreekX) < 6 &&
            wz > terrainsample::kLakeZ && wz < terrainsample::kCreekWaterEnd &&
            lake >= terrainsample::kLakeRadius * 1.02)
          r = 46, g = 86, b = 126;
        if (land == terrainsample::Land::snowfield && pond < terrainsample::kPondRadius) r = 172, g = 198, b = 220;
        if (std::abs(wx) < 6 && wz < 240 && wz > -420) r = g = b = 95;
        // A building darkens every pixel it touches, so that a wall thinner than a pixel shows.
        for (const MapBlock& bl : blocks)
          if (wx + mpp > bl.x0 && wx <= bl.x1 && wz + mpp > bl.z0 && wz <= bl.z1) r = 60, g = 60, b = 64;
        const bool grid = std::fmod(wx + 1024.0f, 256.0f) < mpp || std::fmod(wz + 1024.0f, 256.0f) < mpp;
        if (grid) r = r * 3 / 4, g = g * 3 / 4, b = b * 3 / 4;
        c = rgb(r, g, b);
      }
      px[size_t(y) * width + x] = c;
    }
  return px;
}
// A square map of n pixels from the world's corner (-1024, -1024).
inline std::vector<uint16_t> landMap(terrainsample::Land land, int n, float mpp, const std::vector<MapBlock>& blocks) {
  return landMap(land, n, n, mpp, -1024.0f, -1024.0f, blocks);
}

// The large maps' picture size and the world z of their top row (maps.qrd gives it as offset).
inline constexpr int kLargeMapWidth = 640, kLargeMapHeight = 398;
inline constexpr float kLargeMapTop = -758.4f;

inline std::vector<qImgArchiveItem> hudPictures() {
  auto rgb = [](int r, int g, int b) {
    return static_cast<uint16_t>(((std::clamp(r, 0, 255) >> 3) << 11) | ((std::clamp(g, 0, 255) >> 2) << 5) |
                                 (std::clamp(b, 0, 255) >> 3));
  };
  std::vector<qImgArchiveItem> out;
  // A frame: a dark panel with a green border. An open frame is the border alone: the gauges
  // draw their bars and readouts before their frames, so its inside must let them through.
  auto frame = [&](const char* name, int w, int h, bool open = false) {
    std::vector<uint16_t> px(size_t(w) * h);
    std::vector<uint8_t> alpha(size_t(w) * h, 255);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        px[size_t(y) * w + x] = border ? rgb(1, 162, 31) : rgb(8, 24, 8);
        if (open && !border) alpha[size_t(y) * w + x] = 0;
      }
    out.push_back(qImgArchiveItem16(name, w, h, px.data(), open ? alpha.data() : nullptr));
  };
  // Wide and tall enough for the speed readout, which stands inside it at (27, 48).
  frame("hud_speed_frame", 64, 74, true);
  frame("hud_coolant_frame", 20, 60, true);
  frame("hud_fuel_frame", 28, 50, true);
  frame("hud_heat_meter", 12, 104, true);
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
  // The compass: a tape of 1,300 pixels a turn starting 184 pixels in (north there and 1,300
  // further), wide enough for half the frame past the last turn, seen through a 120-pixel frame.
  {
    const int w = 184 + 1300 + 60 + 4, h = 12;
    std::vector<uint16_t> px(size_t(w) * h, rgb(8, 24, 8));
    for (int x = 0; x < w; ++x) {
      const int t = ((x - 184) % 1300 + 1300) % 1300;  // tape pixel within the turn
      const int step = t % 325 == 0 ? h : t % 65 == 0 ? h / 2 : t % 13 == 0 ? 3 : 0;
      for (int y = 0; y < step; ++y) px[size_t(h - 1 - y) * w + x] = t == 0 ? rgb(255, 60, 40) : rgb(1, 162, 31);
    }
    out.push_back(qImgArchiveItem16("hud_compass_fre", w, h, px.data()));
    frame("hud_compass_frame", 124, 20);
  }
  // Outline shapes with transparent insides: reticles, zoom lens marks, arrows, icons, markers.
  auto shape = [&](const std::string& name, int w, int h, int r, int g, int b, auto inside) {
    std::vector<uint16_t> px(size_t(w) * h, 0);
    std::vector<uint8_t> a(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (inside(x, y)) {
          px[size_t(y) * w + x] = rgb(r, g, b);
          a[size_t(y) * w + x] = 255;
        }
    out.push_back(qImgArchiveItem16(name, w, h, px.data(), a.data()));
  };
  const char* reticles[4] = {"ret_off", "ret_on", "ret_over", "ret_cant"};
  const char* lenses[4] = {"hud_zoomoff", "hud_zoomon", "hud_zoomover", "hud_zoomcant"};
  const int aimColours[4][3] = {{1, 162, 31}, {255, 40, 30}, {240, 220, 40}, {120, 120, 120}};
  for (int k = 0; k < 4; ++k) {
    const int* c = aimColours[k];
    // A cross with a gap in the middle; "locked" closes a ring round it, "cannot" leaves a dot.
    auto cross = [k](int size) {
      return [k, size](int x, int y) {
        const int m = size / 2, dx = x - m, dy = y - m;
        const bool arms = (dx == 0 && std::abs(dy) > 2) || (dy == 0 && std::abs(dx) > 2);
        const int d2 = dx * dx + dy * dy;
        if (k == 1 && d2 >= (m - 1) * (m - 1) && d2 <= m * m) return true;
        if (k == 3) return d2 <= 1 || (arms && std::abs(dx + dy) > m / 2);
        return arms;
      };
    };
    shape(reticles[k], 21, 21, c[0], c[1], c[2], cross(21));
    shape(lenses[k], 11, 11, c[0], c[1], c[2], cross(11));
  }
  // Edge arrows: a filled triangle pointing out of the screen, by relation and direction.
  const char* arrowSets[5] = {"hud_enarrow_", "hud_allyarrow_", "hud_othererrow_", "hud_navarrow_", "hud_mfbarrow_"};
  const int arrowColours[5][3] = {{255, 0, 0}, {40, 90, 255}, {1, 162, 31}, {240, 220, 40}, {60, 220, 220}};
  const char* directions[4] = {"left", "right", "up", "down"};
  for (int s = 0; s < 5; ++s)
    for (int d = 0; d < 4; ++d) {
      const int n = 12;
      shape(std::string(arrowSets[s]) + directions[d], n, n, arrowColours[s][0], arrowColours[s][1], arrowColours[s][2],
            [d](int x, int y) {
              const int along = d == 0 ? x : d == 1 ? 11 - x : d == 2 ? y : 11 - y;  // 0 at the tip
              const int across = d < 2 ? y : x;
              return std::abs(across * 2 - 11) <= along;
            });
    }
  // Nav point symbols (a diamond; the field base's filled) and the weapon list's markers.
  shape("hud_waypoint_icon", 9, 9, 240, 220, 40, [](int x, int y) { return std::abs(x - 4) + std::abs(y - 4) == 4; });
  shape("hud_mfbwaypoint_icon", 9, 9, 60, 220, 220,
        [](int x, int y) { return std::abs(x - 4) + std::abs(y - 4) <= 4; });
  shape("hud_weapon_select", 6, 6, 1, 162, 31, [](int x, int y) { return x <= std::min(y, 5 - y) * 2; });
  shape("hud_weapon_chain", 6, 6, 1, 162, 31, [](int x, int y) { return (x == 1 || x == 2) && y >= 1 && y <= 4; });
  // The maps of each world (maps.qrd): "map_<name>_small" at 6.4 m a pixel from the world's
  // corner (-1024, -1024), 320 pixels square; "map_<name>_large" at 3.2 m, the one a briefing
  // shows from the screen's top left corner: 640 x 398 pixels, so that it ends above the
  // briefing's buttons, from (-1024, -758.4), so that the land (the 1024 m square about the
  // world's middle) stands whole below the briefing's texts at the top. The valley's base,
  // the outposts of the others.
  struct Map {
    const char* name;
    terrainsample::Land land;
  };
  for (const Map& m : {Map{"sample", terrainsample::Land::valley}, Map{"c2", terrainsample::Land::lake},
                       Map{"c3", terrainsample::Land::snowfield}}) {
    std::vector<MapBlock> blocks;
    if (m.land == terrainsample::Land::valley) blocks.assign(std::begin(kValleyBuildings), std::end(kValleyBuildings));
    for (const propsample::Outpost& o : propsample::outposts(m.land)) {
      const auto [hx, hz] = propsample::footprint(o);
      blocks.push_back({float(o.x - hx), float(o.z - hz), float(o.x + hx), float(o.z + hz)});
    }
    const std::vector<uint16_t> large =
        landMap(m.land, kLargeMapWidth, kLargeMapHeight, 3.2f, -1024.0f, kLargeMapTop, blocks);
    out.push_back(
        qImgArchiveItem16(std::string("map_") + m.name + "_large", kLargeMapWidth, kLargeMapHeight, large.data()));
    const std::vector<uint16_t> small = landMap(m.land, 320, 6.4f, blocks);
    out.push_back(qImgArchiveItem16(std::string("map_") + m.name + "_small", 320, 320, small.data()));
  }
  return out;
}
