// The sample missions' land: the height of the ground at a point, the textures of grass and
// rock it is dressed in, and the scene script that builds the ground models. The play area in
// the middle of a mission's world stays level (its buildings, turrets and paths stand at
// height 0); rolling hills rise around it and a ridge of cliffs too steep to climb closes the
// world's edge, so a mech can neither see nor walk into the void beyond.
// Used by tools/terrainData and tools/imgArchive.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qImage.h"

namespace terrainsample {

// The level play area: |x| up to kFlatX, z from -kFlatBack (the far end of the base) to
// kFlatFront (behind the player's start).
constexpr double kFlatX = 300, kFlatBack = 430, kFlatFront = 250;
// The world's half width and where its cliffs begin.
constexpr double kHalf = 512, kCliff = 455;

inline double smoothstep(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The ground's height at (x, z), in world units.
inline double height(double x, double z) {
  // How far out of the level area the point lies: 1 at its border.
  const double out = std::max(std::abs(x) / kFlatX, z < 0 ? -z / kFlatBack : z / kFlatFront);
  const double hills = smoothstep(1.0, 1.25, out);
  const double rolling =
      0.5 + 0.3 * std::sin(x * 0.021 + 1.3) * std::cos(z * 0.017 - 0.4) + 0.2 * std::sin((x + 2 * z) * 0.011 + 2.0);
  // The ridge: the square distance from the centre, steep past kCliff; its crest rises and
  // falls along the edge (80 to 220 units), so the skyline is no flat line.
  const double edge = std::max(std::abs(x), std::abs(z));
  const double ridge = std::pow(smoothstep(kCliff, kHalf - 8, edge), 1.3);
  const double along = x + z;
  const double crest = 150 + 45 * std::sin(along * 0.011 + 0.7) + 25 * std::sin(along * 0.029 + 2.1);
  return hills * (10 + 34 * rolling) + ridge * crest;
}

// The engine's generator, so the sample is the same on every machine.
struct Noise {
  uint32_t state;
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

inline uint16_t rgb565(int r, int g, int b) {
  r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Smooth value noise over a tile that wraps (period cells a side), 0..1.
inline double tileNoise(const std::vector<double>& grid, int period, double x, double y) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  auto at = [&](int i, int j) {
    return grid[((j % period + period) % period) * period + ((i % period + period) % period)];
  };
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

// A texture of n x n texels: three octaves of wrapping noise mixed between two colours, with
// grain; `streaks` stretches the noise sideways (strata of rock).
inline std::vector<uint16_t> naturalTexture(int n, Noise& rnd, const int lo[3], const int hi[3], int grain,
                                            double streaks) {
  std::vector<double> octaves[3];
  const int periods[3] = {4, 8, 16};
  for (int o = 0; o < 3; ++o) {
    octaves[o].resize(static_cast<size_t>(periods[o]) * periods[o]);
    for (double& v : octaves[o]) v = (rnd.next() % 1000) / 1000.0;
  }
  std::vector<uint16_t> px(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double v = 0, w = 0, amp = 1;
      for (int o = 0; o < 3; ++o) {
        const double s = static_cast<double>(periods[o]) / n;
        v += amp * tileNoise(octaves[o], periods[o], x * s, y * s * (o == 0 ? 1 + streaks : 1));
        w += amp;
        amp *= 0.55;
      }
      v /= w;
      const int g = rnd.next() % (2 * grain + 1) - grain;
      px[static_cast<size_t>(y) * n + x] =
          rgb565(static_cast<int>(lo[0] + (hi[0] - lo[0]) * v) + g, static_cast<int>(lo[1] + (hi[1] - lo[1]) * v) + g,
                 static_cast<int>(lo[2] + (hi[2] - lo[2]) * v) + g);
    }
  return px;
}

// "grass" and "rockface", for the ground and the cliffs.
inline std::vector<qImgArchiveItem> textures() {
  Noise rnd{20261214u};
  std::vector<qImgArchiveItem> items;
  const int n = 64;
  const int grassLo[3] = {52, 84, 34}, grassHi[3] = {104, 140, 62};
  const int rockLo[3] = {92, 86, 78}, rockHi[3] = {150, 142, 128};
  std::vector<uint16_t> grass = naturalTexture(n, rnd, grassLo, grassHi, 10, 0);
  items.push_back(qImgArchiveItem16("grass", n, n, grass.data()));
  std::vector<uint16_t> rock = naturalTexture(n, rnd, rockLo, rockHi, 8, 3);
  items.push_back(qImgArchiveItem16("rockface", n, n, rock.data()));
  return items;
}

// The scene script of a mission's ground: the world's square cut into cells of `cell` units,
// two triangles each, grass where the ground is gentle and rock where it is steep, added to
// the world node `world`. Each model keeps its name (`name` and `name`_rock).
inline std::string groundScript(const std::string& world, const std::string& name, double cell) {
  std::string grassPolys, rockPolys;
  char line[160];
  const int cells = static_cast<int>(2 * kHalf / cell);
  auto vertex = [&](std::string& out, double x, double z) {
    std::snprintf(line, sizeof line, "ModelPolygonVertex %.1f %.2f %.1f\n", x, height(x, z), z);
    out += line;
  };
  auto uv = [&](std::string& out, double x, double z) {
    // The texture repeats every 32 units.
    std::snprintf(line, sizeof line, "ModelPolygonUV %.3f %.3f\n", (x + kHalf) / 32.0, (z + kHalf) / 32.0);
    out += line;
  };
  auto triangle = [&](double ax, double az, double bx, double bz, double cx, double cz) {
    const double ha = height(ax, az), hb = height(bx, bz), hc = height(cx, cz);
    const double rise = std::max({std::abs(ha - hb), std::abs(hb - hc), std::abs(ha - hc)});
    std::string& out = rise / cell > 0.8 ? rockPolys : grassPolys;
    out += "ModelPolygonBegin\n";
    vertex(out, ax, az), vertex(out, bx, bz), vertex(out, cx, cz);
    uv(out, ax, az), uv(out, bx, bz), uv(out, cx, cz);
    out += "ModelPolygonEnd\n";
  };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const double x0 = -kHalf + i * cell, x1 = x0 + cell, z0 = -kHalf + j * cell, z1 = z0 + cell;
      // Same winding as a level quad (x0 z0) (x0 z1) (x1 z1) (x1 z0).
      triangle(x0, z0, x0, z1, x1, z1);
      triangle(x0, z0, x1, z1, x1, z0);
    }
  std::string s = "# The ground of the world " + world +
                  ", made by tools/terrainData: grass on the level and the\n"
                  "# hills, rock on the cliffs at the edge.\n";
  s += "TextureAdd grass\nTextureAdd rockface\n";
  s += "MatlNew\nMatlTexture grass\nMatlFaceColor 78 112 48\nModelNew " + name + "\n" + grassPolys;
  s += "FindNode " + world + "\nAddChild " + name + "\n";
  s += "MatlNew\nMatlTexture rockface\nMatlFaceColor 120 112 100\nModelNew " + name + "_rock\n" + rockPolys;
  s += "FindNode " + world + "\nAddChild " + name + "_rock\n";
  return s;
}

}  // namespace terrainsample
