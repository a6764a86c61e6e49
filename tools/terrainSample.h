// The sample missions' land: the height of the ground at a point, the textures it is dressed
// in (grass, rock, sand, snow, ice and water), the scene script that builds the ground models
// and the sky over it. The play area in the middle of a mission's world stays level (its
// buildings, turrets and paths stand at height 0); hills rise around it and a ridge of cliffs
// too steep to climb closes the world's edge, so a mech can neither see nor walk into the void
// beyond. Three lands share that plan: the green valley of "c1", the lake basin of "c2" (a lake
// in the western hills, a sandy shore) and the snowfield of "c3" (higher, sharper ridges, snow
// on the gentle ground, rock on the steep, a frozen pond on the level).
// Used by tools/terrainData, tools/propData and tools/imgArchive.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// The lands of the sample worlds.
enum class Land { valley, lake, snowfield };

// The land of a world kind: "c2" the lake basin, "c3" the snowfield, any other the valley.
inline Land landOf(const std::string& kind) {
  return kind == "c2" ? Land::lake : kind == "c3" ? Land::snowfield : Land::valley;
}

// The lake of the basin: its centre, radius and the height of its water.
constexpr double kLakeX = -350, kLakeZ = -60, kLakeRadius = 80, kLakeLevel = -3;
// The frozen pond on the snowfield's level ground.
constexpr double kPondX = 190, kPondZ = -330, kPondRadius = 55;

// The creek of the basin: it comes down out of the hills beyond the lake, in a ravine along
// one line of the ground mesh's corners at x = kCreekX, and runs into the lake, whose water
// fills it. Its bed lies kCreekBed high on that line and its banks slope up from there to the
// land at the neighbouring lines, kCreekBankHalf to either side: no corner of the mesh but those
// on the creek's line moves, so the ground beyond the ravine is the ground it always was. Its
// head lies in the hills at z = kCreekHead, where its bed rises out of the water; a side track
// crosses it on the Road Bridge at z = kBridgeZ, due west of the battle's start.
constexpr double kCreekX = -384, kCreekBed = kLakeLevel - 5, kCreekBankHalf = 32, kCreekHead = 320;
constexpr double kBridgeZ = 100;
// Where the creek's water ends towards its head: there its bed has risen above the water.
constexpr double kCreekWaterEnd = 266;
// Half the width of its water sheet: wider than the water between the banks, whose ground
// covers the rest.
constexpr double kCreekWaterHalf = 20;

// How much of the creek's ravine is carved at z: none south of the lake's middle (the lake's
// bowl lies deeper), all of it from there up into the hills, fading out towards its head.
inline double creekReach(double z) { return z < kLakeZ ? 0 : 1 - smoothstep(kCreekHead - 64, kCreekHead, z); }

// The land `h` at (x, z) with the creek's ravine carved into it.
inline double carveCreek(double x, double z, double h) {
  const double reach = creekReach(z), d = std::abs(x - kCreekX);
  if (reach <= 0 || d >= kCreekBankHalf) return h;
  const double carved = kCreekBed + (h - kCreekBed) * d / kCreekBankHalf;
  return h + (std::min(carved, h) - h) * reach;
}

// The ground's height at (x, z) in a land. The valley is height() above.
inline double heightOf(Land land, double x, double z) {
  if (land == Land::valley) return height(x, z);
  const double out = std::max(std::abs(x) / kFlatX, z < 0 ? -z / kFlatBack : z / kFlatFront);
  const double edge = std::max(std::abs(x), std::abs(z));
  const double ridge = std::pow(smoothstep(kCliff, kHalf - 8, edge), 1.3);
  const double along = x - z;
  if (land == Land::lake) {
    // Low broad hills round a basin, their crest lower in the west where the lake lies.
    const double hills = smoothstep(1.0, 1.3, out);
    const double rolling =
        0.5 + 0.35 * std::sin(x * 0.013 - 0.8) * std::cos(z * 0.019 + 1.1) + 0.15 * std::sin((2 * x - z) * 0.017 + 0.3);
    const double crest = 130 + 40 * std::sin(along * 0.009 + 2.4) + 20 * std::sin(along * 0.031 + 0.5);
    double h = hills * (6 + 28 * rolling) + ridge * crest;
    // The lake: a bowl below its water, its shore rising into the hills.
    const double d = std::hypot(x - kLakeX, z - kLakeZ);
    const double shore = smoothstep(kLakeRadius * 0.55, kLakeRadius * 1.35, d);
    h = kLakeLevel - 7 + (h - kLakeLevel + 7) * shore;
    return carveCreek(x, z, h);
  }
  // The snowfield: steeper hills that rise sooner, crossed by sharp ridges, and a high crest.
  const double hills = smoothstep(1.0, 1.2, out);
  const double ridged = 1 - std::abs(std::sin(x * 0.017 + z * 0.011 + 0.6));
  const double rolling = 0.4 * ridged * ridged + 0.35 * (0.5 + 0.5 * std::sin(z * 0.023 - x * 0.007 + 1.9)) +
                         0.25 * (0.5 + 0.5 * std::cos(x * 0.031 + 0.4));
  const double crest = 190 + 60 * std::sin(along * 0.012 + 1.1) + 35 * std::abs(std::sin(along * 0.037 + 0.2));
  return hills * (12 + 62 * rolling) + ridge * crest;
}

// The height of the ground as groundScript builds it: the land's height at the corners of its
// cells, 32 units a side, two triangles a cell split along the diagonal from (x0, z0) to
// (x1, z1).
inline double meshHeight(Land land, double x, double z) {
  constexpr double kCell = 32.0;
  const double x0 = std::floor((x + kHalf) / kCell) * kCell - kHalf,
               z0 = std::floor((z + kHalf) / kCell) * kCell - kHalf;
  const double fx = (x - x0) / kCell, fz = (z - z0) / kCell;
  const double h00 = heightOf(land, x0, z0), h11 = heightOf(land, x0 + kCell, z0 + kCell);
  if (fz >= fx) {
    const double h01 = heightOf(land, x0, z0 + kCell);
    return h00 + fz * (h01 - h00) + fx * (h11 - h01);
  }
  const double h10 = heightOf(land, x0 + kCell, z0);
  return h00 + fx * (h10 - h00) + fz * (h11 - h10);
}

// The texture of ground at a point of a land: `rise` the steepness (height difference over
// run) and h the height.
inline const char* groundTexture(Land land, double x, double z, double rise, double h) {
  switch (land) {
    case Land::valley: return rise > 0.8 ? "rockface" : "grass";
    case Land::lake:
      if (rise > 0.75) return "rockface";
      if (std::hypot(x - kLakeX, z - kLakeZ) < kLakeRadius * 1.25 && h < 6) return "sand";
      return "grass";
    case Land::snowfield: return rise > 0.6 ? "rockface" : "snow";
  }
  return "grass";
}

// "grass", "rockface", "sand", "snow", "ice" and "water", for the ground, the cliffs, the
// shores and the lakes.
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
  const int sandLo[3] = {168, 148, 104}, sandHi[3] = {214, 194, 148};
  std::vector<uint16_t> sand = naturalTexture(n, rnd, sandLo, sandHi, 7, 1);
  items.push_back(qImgArchiveItem16("sand", n, n, sand.data()));
  const int snowLo[3] = {196, 204, 220}, snowHi[3] = {244, 248, 255};
  std::vector<uint16_t> snow = naturalTexture(n, rnd, snowLo, snowHi, 4, 0);
  items.push_back(qImgArchiveItem16("snow", n, n, snow.data()));
  const int iceLo[3] = {150, 180, 200}, iceHi[3] = {200, 222, 236};
  std::vector<uint16_t> ice = naturalTexture(n, rnd, iceLo, iceHi, 3, 4);
  items.push_back(qImgArchiveItem16("ice", n, n, ice.data()));
  const int waterLo[3] = {34, 58, 82}, waterHi[3] = {64, 96, 120};
  std::vector<uint16_t> water = naturalTexture(n, rnd, waterLo, waterHi, 3, 5);
  items.push_back(qImgArchiveItem16("water", n, n, water.data()));
  return items;
}

// The creek's water, at the lake's height: quads along its line from the lake's middle (they
// overlap the lake's disc up to its shore) to where its bed rises out of the water; their edges lie
// under the ravine's banks, and their far end under its bed.
inline std::vector<std::array<double, 4>> creekWater() {
  std::vector<std::array<double, 4>> quads;
  constexpr double kFrom = kLakeZ, kStep = 32;
  for (double z0 = kFrom; z0 < kCreekWaterEnd - 1e-9; z0 += kStep)
    quads.push_back({kCreekX - kCreekWaterHalf, z0, kCreekX + kCreekWaterHalf, std::min(z0 + kStep, kCreekWaterEnd)});
  return quads;
}

// The scene script of a mission's ground: the world's square cut into cells of `cell` units,
// two triangles each, dressed by groundTexture (one model a texture, named `name`, then
// `name`_rock, `name`_sand ...), added to the world node `world` as deformable ground; the
// lake's water or the frozen pond where the land has one.
inline std::string groundScript(const std::string& world, const std::string& name, double cell,
                                Land land = Land::valley) {
  struct Part {
    const char* texture;
    const char* suffix;
    int r, g, b;
    std::string polys;
  };
  Part parts[] = {{"grass", "", 78, 112, 48, {}},
                  {"rockface", "_rock", 120, 112, 100, {}},
                  {"sand", "_sand", 190, 170, 126, {}},
                  {"snow", "_snow", 226, 232, 242, {}}};
  // The valley keeps the names it always had: the grass model is `name` itself.
  if (land == Land::snowfield) parts[0].suffix = "_grass";
  char line[160];
  const int cells = static_cast<int>(2 * kHalf / cell);
  auto vertex = [&](std::string& out, double x, double z) {
    std::snprintf(line, sizeof line, "ModelPolygonVertex %.1f %.2f %.1f\n", x, heightOf(land, x, z), z);
    out += line;
  };
  auto uv = [&](std::string& out, double x, double z) {
    // The texture repeats every 32 units.
    std::snprintf(line, sizeof line, "ModelPolygonUV %.3f %.3f\n", (x + kHalf) / 32.0, (z + kHalf) / 32.0);
    out += line;
  };
  auto triangle = [&](double ax, double az, double bx, double bz, double cx, double cz) {
    const double ha = heightOf(land, ax, az), hb = heightOf(land, bx, bz), hc = heightOf(land, cx, cz);
    const double rise = std::max({std::abs(ha - hb), std::abs(hb - hc), std::abs(ha - hc)});
    const char* texture =
        groundTexture(land, (ax + bx + cx) / 3, (az + bz + cz) / 3, rise / cell, std::min({ha, hb, hc}));
    std::string* out = &parts[0].polys;
    for (Part& p : parts)
      if (std::strcmp(p.texture, texture) == 0) out = &p.polys;
    *out += "ModelPolygonBegin\n";
    vertex(*out, ax, az), vertex(*out, bx, bz), vertex(*out, cx, cz);
    uv(*out, ax, az), uv(*out, bx, bz), uv(*out, cx, cz);
    *out += "ModelPolygonEnd\n";
  };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const double x0 = -kHalf + i * cell, x1 = x0 + cell, z0 = -kHalf + j * cell, z1 = z0 + cell;
      // Same winding as a level quad (x0 z0) (x0 z1) (x1 z1) (x1 z0).
      triangle(x0, z0, x0, z1, x1, z1);
      triangle(x0, z0, x1, z1, x1, z0);
    }
  static const char* const kLands[] = {"grass on the level and the hills, rock on the cliffs at the edge",
                                       "grass round a lake with a sandy shore, rock on the cliffs",
                                       "snow on the level and the slopes, rock on the steep ridges"};
  std::string s =
      "# The ground of the world " + world + ", made by tools/terrainData: " + kLands[static_cast<int>(land)] + ".\n";
  for (const Part& p : parts) {
    if (p.polys.empty()) continue;
    std::snprintf(line, sizeof line, "MatlFaceColor %d %d %d\n", p.r, p.g, p.b);
    s += std::string("TextureAdd ") + p.texture + "\nMatlNew\nMatlTexture " + p.texture + "\n" + line;
    s += "ModelNew " + name + p.suffix + "\n" + p.polys;
    s += "FindNode " + world + "\nAddChild " + name + p.suffix + "\n";
    // The land is deformable: weapon impacts dig their craters into it.
    s += "FindNode " + name + p.suffix + "\nNodeSetCanModify on\n";
  }
  // Still water and ice: a flat disc of twenty sides (a fan of triangles from its middle), a
  // little over the ground it covers, and quads `strip` (x0 z0 x1 z1 each) at its height; its
  // material of the soil named, when one is.
  auto disc = [&](const char* texture, const char* suffix, double cx, double cz, double r, double y, int cr, int cg,
                  int cb, const char* soil, const std::vector<std::array<double, 4>>& strip = {}) {
    std::snprintf(line, sizeof line, "MatlFaceColor %d %d %d\n", cr, cg, cb);
    s += std::string("TextureAdd ") + texture + "\nMatlNew\nMatlTexture " + texture + "\n" + line;
    if (soil) s += std::string("MatlSoil ") + soil + "\n";
    s += "ModelNew " + name + suffix + "\n";
    constexpr int kSides = 20;
    for (int k = 0; k < kSides; ++k) {
      // Counter-clockwise seen from above, as the ground's quads.
      const double a0 = -k * 2 * M_PI / kSides, a1 = -(k + 1) * 2 * M_PI / kSides;
      const double xs[3] = {cx, cx + r * std::cos(a0), cx + r * std::cos(a1)};
      const double zs[3] = {cz, cz + r * std::sin(a0), cz + r * std::sin(a1)};
      s += "ModelPolygonBegin\n";
      for (int v = 0; v < 3; ++v) {
        std::snprintf(line, sizeof line, "ModelPolygonVertex %.1f %.2f %.1f\n", xs[v], y, zs[v]);
        s += line;
      }
      for (int v = 0; v < 3; ++v) {
        std::snprintf(line, sizeof line, "ModelPolygonUV %.3f %.3f\n", (xs[v] + kHalf) / 32.0, (zs[v] + kHalf) / 32.0);
        s += line;
      }
      s += "ModelPolygonEnd\n";
    }
    for (const auto& [x0, z0, x1, z1] : strip) {
      // Counter-clockwise seen from above, as the ground's quads.
      const double xs[4] = {x0, x0, x1, x1}, zs[4] = {z0, z1, z1, z0};
      s += "ModelPolygonBegin\n";
      for (int v = 0; v < 4; ++v) {
        std::snprintf(line, sizeof line, "ModelPolygonVertex %.1f %.2f %.1f\n", xs[v], y, zs[v]);
        s += line;
      }
      for (int v = 0; v < 4; ++v) {
        std::snprintf(line, sizeof line, "ModelPolygonUV %.3f %.3f\n", (xs[v] + kHalf) / 32.0, (zs[v] + kHalf) / 32.0);
        s += line;
      }
      s += "ModelPolygonEnd\n";
    }
    s += "FindNode " + world + "\nAddChild " + name + suffix + "\n";
  };
  if (land == Land::lake) {
    // Water: shots that strike it strike water, and the ground queries find it by its soil. A
    // mech never stands on it: it wades to the lake's bed, its parts under the surface it found.
    disc("water", "_water", kLakeX, kLakeZ, kLakeRadius * 1.02, kLakeLevel, 50, 80, 104, "water", creekWater());
  }
  if (land == Land::snowfield) disc("ice", "_ice", kPondX, kPondZ, kPondRadius, 0.05, 180, 204, 222, nullptr);
  return s;
}

// ---- the sky ---------------------------------------------------------------------------------------

// The colours of a sky: from the horizon (the world's fog colour, into which the far land fades)
// through the haze above it to the zenith; its clouds' lit tops and shaded undersides, how
// many clouds; the sun's disc and where it stands (heading from +z toward +x, and elevation,
// in degrees).
struct Sky {
  int horizon[3], haze[3], zenith[3];
  int cloudLit[3], cloudShade[3];
  int clouds;
  int sun[3];
  double sunHeading, sunElevation;
  uint32_t seed;
};

// The skies of the sample worlds: the valley's clear day under a morning sun low in the east-
// south-east (its light, c1.gs and the first mission's world.qrd, comes from there), the basin's
// dusk (a low orange sun under violet), the snowfield's grey overcast with a pale sun.
inline const Sky& skyOf(Land land) {
  static const Sky kSkies[] = {
      {{153, 161, 176},
       {150, 178, 212},
       {62, 112, 186},
       {246, 248, 252},
       {196, 204, 218},
       14,
       {255, 244, 212},
       120,
       15,
       4411u},
      {{214, 150, 96},
       {186, 108, 110},
       {44, 40, 92},
       {252, 176, 118},
       {124, 84, 112},
       10,
       {255, 214, 140},
       250,
       12,
       5512u},
      {{196, 202, 210},
       {184, 192, 204},
       {136, 148, 166},
       {226, 230, 236},
       {150, 158, 172},
       30,
       {250, 250, 244},
       160,
       24,
       6613u},
  };
  return kSkies[static_cast<int>(land)];
}

// The sky's dome radius: inside the camera's far clip (1500) and past the land's fog.
constexpr double kSkyRadius = 1400;

// The scene script of a sky: the node "horizon" that the game camera carries with it (made
// once, the first sky of a scene makes it) and under it the sky model `name`, a dome of flat
// bands shading from the horizon to the zenith, with clouds and the sun just inside it. Unlit,
// never ground nor a target: no query finds it, and it never enters the world's partition.
// The world's altitude fog (up to 600 units above the camera's height of a mech) blends the
// dome's lowest bands into the fog's colour, so the haze of the far land runs into the sky.
inline std::string skyScript(const std::string& world, const std::string& name, const Sky& sky, bool makeHorizon) {
  std::string s = "# The sky " + name + " over the world " + world + ", made by tools/terrainData.\n";
  if (makeHorizon)
    s += "NewObject3D horizon\nSetLandmark 1\nSetAltitudeSurface 0\nSetIntersectSurface 0\nFindNode " + world +
         "\nAddChild horizon\n";
  char line[200];
  auto colour = [&](const int c[3], double t, const int d[3]) {
    std::snprintf(line, sizeof line, "MatlNew\nMatlFaceColor %d %d %d\n", static_cast<int>(c[0] + (d[0] - c[0]) * t),
                  static_cast<int>(c[1] + (d[1] - c[1]) * t), static_cast<int>(c[2] + (d[2] - c[2]) * t));
    s += line;
  };
  // The corners are written to the millimetre: the dome's quads (two level chords one above the
  // other) and the discs below are planar, and stay so for the model builder's planarity test.
  auto vertex = [&](double x, double y, double z) {
    std::snprintf(line, sizeof line, "ModelPolygonVertex %.3f %.3f %.3f\n", x, y, z);
    s += line;
  };
  auto point = [&](double heading, double elevation, double r) {
    const double h = heading * M_PI / 180, e = elevation * M_PI / 180;
    vertex(r * std::cos(e) * std::sin(h), r * std::sin(e), r * std::cos(e) * std::cos(h));
  };
  // The bands: their lower edges' elevations (degrees), closer together low down where the
  // colour changes fastest. Below the horizon the frame's clear colour, the haze's own, shows
  // wherever the land leaves it open. Few polygons: every one is transformed and clipped each
  // frame, most of them behind the land.
  static const double kRings[] = {0, 5, 11, 18, 26, 36, 50, 68, 90};
  constexpr int kRingCount = sizeof kRings / sizeof kRings[0];
  constexpr int kSegments = 16;
  s += "MatlNew\n";
  bool begun = false;
  for (int k = 0; k + 1 < kRingCount; ++k) {
    const double lo = kRings[k], hi = kRings[k + 1], mid = std::max(0.0, (lo + hi) / 2);
    // Horizon to haze over the first 12 degrees, haze to zenith above.
    if (mid < 12)
      colour(sky.horizon, mid / 12, sky.haze);
    else
      colour(sky.haze, std::pow((mid - 12) / 78, 0.7), sky.zenith);
    if (!begun) {
      s += "ModelNew " + name + "\n";
      begun = true;
    }
    for (int i = 0; i < kSegments; ++i) {
      const double a0 = i * 360.0 / kSegments, a1 = (i + 1) * 360.0 / kSegments;
      s += "ModelPolygonBegin\n";
      // Wound to face the middle, where the camera is.
      if (hi >= 90) {
        point(a0, lo, kSkyRadius), point(0, 90, kSkyRadius), point(a1, lo, kSkyRadius);
      } else {
        point(a0, lo, kSkyRadius), point(a0, hi, kSkyRadius), point(a1, hi, kSkyRadius), point(a1, lo, kSkyRadius);
      }
      s += "ModelPolygonEnd\n";
    }
  }
  // A flat disc of `sides` corners on the sphere of radius r, centred at (heading, elevation),
  // `w` by `h` degrees (at most ten corners: the model builder takes no more).
  // It lies in the plane that touches the sphere at its centre: its corners step along the
  // plane's level (east) and upward (north) axes.
  auto disc = [&](double heading, double elevation, double w, double h, double r, int sides) {
    const double hr = heading * M_PI / 180, er = elevation * M_PI / 180;
    const double c[3] = {r * std::cos(er) * std::sin(hr), r * std::sin(er), r * std::cos(er) * std::cos(hr)};
    const double east[3] = {std::cos(hr), 0, -std::sin(hr)};
    const double north[3] = {-std::sin(er) * std::sin(hr), std::cos(er), -std::sin(er) * std::cos(hr)};
    const double wu = r * w * M_PI / 180, hu = r * h * M_PI / 180;
    s += "ModelPolygonBegin\n";
    for (int k = 0; k < sides; ++k) {
      const double a = -k * 2 * M_PI / sides, u = wu * std::cos(a), v = hu * std::sin(a);
      vertex(c[0] + u * east[0] + v * north[0], c[1] + u * east[1] + v * north[1], c[2] + u * east[2] + v * north[2]);
    }
    s += "ModelPolygonEnd\n";
  };
  // The sun: a pale halo and its disc.
  colour(sky.sun, 0.5, sky.haze);
  disc(sky.sunHeading, sky.sunElevation, 5.5, 5.5, kSkyRadius - 30, 10);
  colour(sky.sun, 0, sky.sun);
  disc(sky.sunHeading, sky.sunElevation, 2.6, 2.6, kSkyRadius - 40, 10);
  // The clouds: clusters of flattened blobs, a shaded underside under lit tops, each blob a
  // little nearer than the one before so that none fights another for the same depth. Two in
  // three drift low over the hills (7 to 11 degrees up), the rest high (30 to 50): the band
  // between, where a level view has the HUD's radar and texts, stays clear sky behind them.
  Noise rnd{sky.seed};
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rnd.next() % 10000) / 10000.0; };
  double r = kSkyRadius - 60;
  for (int c = 0; c < sky.clouds; ++c) {
    const double heading = uniform(0, 360), elevation = c % 3 == 2 ? uniform(30, 50) : uniform(7, 11);
    const double size = uniform(4, 9) * (1.2 - elevation / 60);
    const int blobs = 2 + rnd.next() % 2;
    colour(sky.cloudShade, 0, sky.cloudShade);
    for (int b = 0; b < blobs; ++b) {
      disc(heading + uniform(-1.6, 1.6) * size, elevation - size * 0.18 + uniform(-0.1, 0.1) * size,
           size * uniform(0.6, 1.0), size * 0.22, r, 10);
      r -= 1.5;
    }
    colour(sky.cloudLit, 0, sky.cloudLit);
    for (int b = 0; b < blobs; ++b) {
      disc(heading + uniform(-1.4, 1.4) * size, elevation + uniform(0, 0.2) * size, size * uniform(0.5, 0.85),
           size * 0.2, r, 10);
      r -= 1.5;
    }
  }
  s += "Object3DSetShowBackFace 1\nNodeSetLighting 0\nSetAltitudeSurface 0\nSetIntersectSurface 0\n";
  s += "FindNode horizon\nAddChild " + name + "\n";
  return s;
}

}  // namespace terrainsample
