// The light points of the sample worlds: the sun's lens flare over the valley and the lake basin,
// the red beacons of the radio masts and control towers, the field base's lamps. A model carries
// its light points only in a binary scene file, so each world kind gets a small one of its own:
//   <run>/bin/qbd/<kind>/lights.qbd     one node per fixture, each holding a model of light
//                                       points only (no polygons), not attached to anything
//   <run>/bin/support/<kind>lights.gs   hangs each of those nodes under the node it belongs to
//                                       and names the lens flare's four images
// The kind's scene script reads the scene file first of all (the read replaces the scene, which
// is then still empty) and builds the world on top of it; it sources the second script once
// the nodes the lights hang under exist. The flare images go into the world's texture archive
// (tools/imgArchive). Used by tools/lightData, tools/imgArchive and their tests.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "propSample.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qVideo.h"
#include "sceneEngine.h"
#include "terrainSample.h"

namespace lightsample {

// The model array the kinds' size scripts make (support\<kind>size.gw, "SetModel3DArraySize"):
// the scene file's model section is read over it, and takes its size from the file.
constexpr int kModelArraySize = 1024;

// ---- the fixtures -----------------------------------------------------------------------------------

// One light point: where it stands in its node's frame, its colour, whether it blinks (every
// `period` seconds between its colour and half of it), how far it shows at full strength and
// where it is gone (0: it never fades), and for a flare source the view distances of the flare.
struct Lamp {
  double x, y, z;
  int colour[3];
  bool blinks;
  float period;
  float fadeNear, fadeFar;
  bool flare;
  float fullFlare, noFlare;
};

// A node of lamps and the node it hangs under.
struct Fixture {
  std::string name, host;
  std::vector<Lamp> lamps;
};

constexpr int kRed[3] = {255, 16, 8};
constexpr int kAmber[3] = {255, 176, 40};

// A red obstruction light: steady, or blinking once a second and a half; it shows through
// the fog (it is plotted after the scene) and fades out beyond the far land.
inline Lamp redLight(double x, double y, double z, bool blinks) {
  return {x, y, z, {kRed[0], kRed[1], kRed[2]}, blinks, 0.75f, 700, 1200, false, 0, 0};
}

// The sun of a sky, as a light point just in front of its disc on the dome (tools/terrainData):
// a flare source, its flare at full size as far as the dome.
inline Lamp sunLamp(const terrainsample::Sky& sky) {
  const double h = sky.sunHeading * M_PI / 180, e = sky.sunElevation * M_PI / 180;
  const double r = terrainsample::kSkyRadius - 50;
  return {r * std::cos(e) * std::sin(h),
          r * std::sin(e),
          r * std::cos(e) * std::cos(h),
          {sky.sun[0], sky.sun[1], sky.sun[2]},
          false,
          0,
          0,
          0,
          true,
          static_cast<float>(terrainsample::kSkyRadius),
          static_cast<float>(2 * terrainsample::kSkyRadius)};
}

// The fixtures of a world kind ("c1", "c2", "c3"): the field base's lamps (its tree is in every
// world) and the control tower's beacon in each; the sun over the valley and the lake basin (the
// snowfield's sun is a pale disc behind the overcast); the radio mast's beacons in the valley,
// and the relay mast's by the lake.
inline std::vector<Fixture> fixturesOf(const std::string& kind) {
  using terrainsample::Land;
  const Land land = terrainsample::landOf(kind.c_str());
  std::vector<Fixture> out;
  // The field base: the two lamps over its cab, lit, and an amber beacon on the front of its
  // roof, blinking (its tree "mobilehq", tools/propData).
  {
    Fixture f{"mfb_lamps", "mobilehq", {}};
    for (double x : {-4.0, 4.0})
      f.lamps.push_back({x, 7.05, -10.45, {kAmber[0], kAmber[1], kAmber[2]}, false, 0, 250, 500, false, 0, 0});
    f.lamps.push_back({0, 9.1, -8.2, {kAmber[0], kAmber[1], kAmber[2]}, true, 0.5f, 300, 700, false, 0, 0});
    out.push_back(f);
  }
  // The control tower: a blinking red light over the tip of the mast on its roof.
  out.push_back({"control_tower_beacon", "control_tower", {redLight(0, 40.5, 0, true)}});
  if (land == Land::valley) {
    // The radio mast "tower1": a blinking light over the lamp on its top and two steady ones
    // at the brace 40 m up, on opposite corners.
    const double brace = propsample::kMastBraceCorner + 0.3;
    out.push_back({"tower1_beacons",
                   "tower1",
                   {redLight(0, propsample::kMastHeight + 4.3, 0, true), redLight(brace, 40.2, brace, false),
                    redLight(-brace, 40.2, -brace, false)}});
  }
  if (land == Land::lake) {
    const double brace = propsample::kMastBraceCorner + 0.3;
    out.push_back({"relay_mast_beacons",
                   "relay_mast",
                   {redLight(0, propsample::kMastHeight + 4.3, 0, true), redLight(brace, 40.2, brace, false),
                    redLight(-brace, 40.2, -brace, false)}});
  }
  if (land != Land::snowfield) out.push_back({"sun_flare", "horizon", {sunLamp(terrainsample::skyOf(land))}});
  return out;
}

// ---- the flare's images -----------------------------------------------------------------------------

// The lens flare's four images, in their slots' order: a white star on the light itself, a
// pale blue ring halfway to the middle of the view, a small amber disc near the middle and a
// large violet hexagon mirrored across it. Each is a shape on black: the software path leaves
// black texels out and lays the rest over the picture half strong; the device blends them by
// their alpha, which is full inside the shape and half on its rim.
inline const char* const kFlareImages[4] = {"flare_star", "flare_ring", "flare_dot", "flare_hexagon"};

inline std::vector<qImgArchiveItem> flareTextures() {
  using terrainsample::rgb565;
  constexpr int n = 32;
  std::vector<qImgArchiveItem> items;
  // `inside`(dx, dy) for a texel's centre, in units of the half size (-1..1): 0 outside,
  // else the brightness 0..1 of the shape there.
  auto make = [&](const char* name, const int colour[3], auto inside) {
    std::vector<uint16_t> px(n * n);
    std::vector<uint8_t> alpha(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double dx = (x + 0.5) / (n / 2.0) - 1, dy = (y + 0.5) / (n / 2.0) - 1;
        const double b = inside(dx, dy);
        if (b <= 0) continue;
        // Dimmer towards the rim, never so dim as to darken a sky under it.
        const double k = 0.7 + 0.3 * std::min(1.0, b);
        px[y * n + x] =
            rgb565(static_cast<int>(colour[0] * k), static_cast<int>(colour[1] * k), static_cast<int>(colour[2] * k));
        alpha[y * n + x] = b >= 0.25 ? 255 : 128;
      }
    items.push_back(qImgArchiveItem16(name, n, n, px.data(), alpha.data()));
  };
  const int star[3] = {255, 250, 232}, ring[3] = {180, 226, 255}, dot[3] = {255, 196, 120},
            hexagon[3] = {214, 190, 255};
  // The star: a disc with four rays and a bright core.
  make(kFlareImages[0], star, [](double dx, double dy) {
    const double r = std::hypot(dx, dy);
    if (r < 0.45) return 1.0 - r;
    const bool ray = (std::abs(dx) < 0.07 || std::abs(dy) < 0.07) && r < 0.9;
    return ray ? 0.4 * (1 - r) + 0.01 : 0.0;
  });
  make(kFlareImages[1], ring, [](double dx, double dy) {
    const double r = std::hypot(dx, dy);
    return r > 0.72 && r < 0.94 ? 1.0 - std::abs(r - 0.83) * 6 : 0.0;
  });
  make(kFlareImages[2], dot, [](double dx, double dy) {
    const double r = std::hypot(dx, dy);
    return r < 0.8 ? 1.0 - r * 0.5 : 0.0;
  });
  make(kFlareImages[3], hexagon, [](double dx, double dy) {
    // A regular hexagon with flat top and bottom: inside every one of its three pairs of sides.
    const double a = std::abs(dy), b = std::abs(dx * 0.866 + dy * 0.5), c = std::abs(dx * 0.866 - dy * 0.5);
    const double m = std::max({a, b, c});
    return m < 0.8 ? 0.55 + 0.45 * m / 0.8 : 0.0;
  });
  return items;
}

// ---- the scene file and the script -------------------------------------------------------------------

inline uint16_t packed(const int c[3], double scale) {
  return terrainsample::rgb565(static_cast<int>(c[0] * scale), static_cast<int>(c[1] * scale),
                               static_cast<int>(c[2] * scale));
}

// A model of the fixture's light points only, as the model pipeline draws them (kind 0, one
// position each): a blinking lamp swaps its colour with the half-bright one stored beside it.
inline Model3D* lampModel(const Fixture& f) {
  Model3D* m = gModModelNew();
  m->lightCount = static_cast<int32_t>(f.lamps.size());
  m->lights = static_cast<ModelPointLight*>(std::calloc(f.lamps.size(), sizeof(ModelPointLight)));
  for (size_t i = 0; i < f.lamps.size(); ++i) {
    const Lamp& lamp = f.lamps[i];
    ModelPointLight& l = m->lights[i];
    l.kind = 0;
    l.blink = lamp.blinks ? 1 : 0;
    l.period = lamp.period;
    l.positionCount = 1;
    l.positions = static_cast<qVec3*>(std::calloc(1, sizeof(qVec3)));
    l.positions[0] = {static_cast<float>(lamp.x), static_cast<float>(lamp.y), static_cast<float>(lamp.z)};
    for (int c = 0; c < 3; ++c) l.color[c] = static_cast<float>(lamp.colour[c]);
    l.pixel = packed(lamp.colour, 1.0);
    l.stepColor = static_cast<uint32_t>(packed(lamp.colour, 0.5)) << 16;
    l.fadeNear = lamp.fadeNear;
    l.fadeFar = lamp.fadeFar;
    l.fadeInvRange = lamp.fadeFar > lamp.fadeNear ? 255.0f / (lamp.fadeFar - lamp.fadeNear) : 0.0f;
    // The sprite flag makes the point a flare source; the two words after it hold the flare's
    // full-size and no-flare view distances.
    l.sprite = lamp.flare ? 1 : 0;
    l.params[0] = std::bit_cast<uint32_t>(lamp.fullFlare);
    l.params[1] = std::bit_cast<uint32_t>(lamp.noFlare);
  }
  return m;
}

// Writes the kind's scene file of fixtures to `path`; 0, or 1 with a message on stderr.
inline int writeScene(const std::string& kind, const std::string& path) {
  sceneengine::start(kModelArraySize);
  for (const Fixture& f : fixturesOf(kind)) {
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, f.name.c_str());
    gwNodeSetModel(n, lampModel(f));
  }
  gwListFlushUpdates();
  const int result = gClsWriteQBDFile(path.c_str()) == 0 ? 0 : 1;
  if (result) std::fprintf(stderr, "lightData: cannot write %s\n", path.c_str());
  sceneengine::stop();
  return result;
}

// The script that hangs the kind's fixtures under their nodes, and names the flare's images.
inline std::string attachScript(const std::string& kind) {
  std::string s = "# The light points of the world kind " + kind + ", read from qbd\\" + kind +
                  "\\lights.qbd, hung under their nodes; made by tools/lightData.\n";
  for (int i = 0; i < 4; ++i) s += "LensFlareTexture " + std::to_string(i) + " " + kFlareImages[i] + "\n";
  for (const Fixture& f : fixturesOf(kind)) s += "FindNode " + f.host + "\nAddChild " + f.name + "\n";
  return s;
}

}  // namespace lightsample
