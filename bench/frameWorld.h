// The world of the whole-frame benchmark, shared by the benchmarks that run on it: 16 x 16
// cells of 512 units holding 2000 nodes (256 textured ground tiles, one per cell, and 1744
// boxes, textured or flat, scattered over the cells), a camera and a 640 x 480 5-6-5 frame or,
// in hardware mode, the 3-D device's textures.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "softwareFrame.h"

namespace frameworld {

// Builds one fixed scene through the engine's C interface and tears it down again. Constructing a
// World starts the image, model and scene modules, then creates the camera, one light, three
// materials and the nodes; the caller aims the camera and renders by itself. The modules are
// process-wide state, so one World has to be destroyed before the next is built, as groundVehicles
// does between its two runs.
inline constexpr int kW = 640, kH = 480;

// Keeps the top 5, 6 and 5 bits of channels in 0 to 255; a larger value would spill into the
// neighbouring field. For example (200, 40, 30) gives 25, 10 and 3, packed as 0xC943.
inline uint16_t rgb565(int r, int g, int b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A checkerboard texture with squares of 8 texels. The image points into texels and the entry
// points at the image member, so an object must stay where it was built: a copy would still refer
// to the original.
struct Tex {
  std::vector<uint16_t> texels;
  Image image{};
  TextureEntry entry{};
  explicit Tex(int size, int seed) {
    qImgSetSize(&image, size, size);
    texels.resize(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        texels[static_cast<size_t>(y) * size + x] =
            ((x / 8 + y / 8) & 1) ? rgb565(60 + seed * 40, 140, 50) : rgb565(120, 90 + seed * 30, 60);
    image.flags = QIMG_TWO_BYTES;
    image.pixels = texels.data();
    qRndrSetupTexture(&image);
    entry.image = &image;
    entry.state = 1;
    std::strcpy(entry.name, "bench");
  }
};

inline Model3D* boxModel(float half, Material* m) {
  Model3D* model = gModModelNew();
  qVec3 c[8];
  qMat34 id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qBox b{{-half, -half, -half}, {half, half, half}};
  qMatTransformBox(&id, &b, c);
  static constexpr int faces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6},
                                      {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  // Each face takes the whole texture once, its four corners paired in order with these
  // coordinates.
  const qVec2 uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (const auto& f : faces) {
    qVec3 p[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
    gModModelAddPolygon(model, 4, p, nullptr, uv, 0, nullptr, nullptr, m, 0, 0, nullptr, nullptr);
  }
  return model;
}

struct World {
  std::vector<uint16_t> frame;
  Tex ground{64, 0}, brick{32, 1};
  gw_node* world = nullptr;
  gw_node* camera = nullptr;
  bool hardware = false;

  explicit World(bool hw = false) : frame(static_cast<size_t>(kW) * kH, 0), hardware(hw) {
    qErrSetEcho(0);
    qImgInit(nullptr, 0);
    if (hardware) {
      for (Tex* t : {&ground, &brick}) t->entry.texture = qVidDriver.CreateTexture("bench", &t->image, 0, 0, 0);
    } else {
      korv3test::startSoftwareFrame(frame, kW, kH);
    }
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
    qMatStackReset();

    world = gwWorldNew();
    // The origin is the corner at x -4096, z 4096, and z runs downwards from it, hence the
    // negative z extent and cell size; 8192 / 512 gives 16 cells each way.
    gwWorldSetOrigin(world, -4096, 4096);
    gwWorldSetExtents(world, 8192, -8192);
    gwWorldSetPartition(world, 512, -512);
    gw_node* window = gwWindowNew();
    gwWindowSetResolution(window, kW, kH);
    camera = gwCameraNew();
    gwCameraSetWorld(camera, world);
    gwCameraSetWindow(camera, window);
    gwCameraSetFOV(camera, 1.2f, 0.9f);
    gwCameraSetNearFarClip(camera, 1, 2500);
    gwCameraSetLODMultiplier(camera, 1);
    gw_node* sun = gwLightNew();
    gwLightSetDirectedSource(sun);
    gwLightSetOrientation(sun, -0.9f, 0.6f, 0);
    gwLightSetColor(sun, 1, 1, 1);
    gwLightSetDiffuse(sun, 0.8f);
    gwLightSetAmbient(sun, 0.3f);
    gwLightSetRanges(sun, 20000, 30000);
    gwWorldAddLight(world, sun);

    Material t{};
    MatlNew(&t);
    t.flags |= QMATL_TEXTURED;
    t.texture = &ground.entry;
    Material* grass = gModMatlGet(&t);
    t.texture = &brick.entry;
    Material* bricks = gModMatlGet(&t);
    // Starts the material afresh so that the flat red one does not inherit the textured flag and
    // the brick entry.
    MatlNew(&t);
    t.color[0] = 200;
    t.pixel = rgb565(200, 40, 30);
    Material* red = gModMatlGet(&t);

    auto place = [&](Model3D* m, float x, float y, float z) {
      gw_node* n = gwObject3DNew();
      gwNodeSetModel(n, m);
      gwObject3DSetTranslate(n, x, y, z);
      gwListFlushUpdates();
      gwNodeAddChild(world, n);
    };
    // One ground tile per cell, shared by all.
    Model3D* tile = gModModelNew();
    // Tile centres run from -3840 to 3840, so the tiles meet at the cell borders. Texture
    // coordinates up to 8 repeat the 64-texel image every 64 units.
    qVec3 g[4] = {{-256, 0, -256}, {-256, 0, 256}, {256, 0, 256}, {256, 0, -256}};
    const qVec2 guv[4] = {{0, 0}, {0, 8}, {8, 8}, {8, 0}};
    gModModelAddPolygon(tile, 4, g, nullptr, guv, 0, nullptr, nullptr, grass, 0, 0, nullptr, nullptr);
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j)
        place(tile, -4096.0f + 256.0f + 512.0f * static_cast<float>(i), 0,
              -4096.0f + 256.0f + 512.0f * static_cast<float>(j));
    Model3D* texturedBox = boxModel(15, bricks);
    Model3D* flatBox = boxModel(12, red);
    uint32_t state = 12345;
    // A fixed seed gives every run the same layout. The result lies in 0 to 1 inclusive; the first
    // is 7584 / 32767, which puts the first box at x of about -2148.
    auto next = [&]() {
      state = state * 214013u + 2531011u;
      return static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
    };
    for (int i = 0; i < 1744; ++i) {
      const float x = -4000 + 8000 * next(), z = -4000 + 8000 * next();
      // Every third box is flat. The height of 15 also keeps boxes apart from tiles, which
      // groundVehicles recognises by y == 0.
      place(i % 3 ? texturedBox : flatBox, x, 15, z);
    }
  }
  // Shuts down in the reverse order of the constructor; the texels are members and outlive this
  // body.
  ~World() {
    gClsTerminate();
    gModShutdown();
    if (hardware) {
      for (Tex* t : {&ground, &brick}) qVidDriver.FreeTexture(t->entry.texture);
    } else {
      qRndrShutdown();
    }
    qImgShutdown();
  }
  // Puts the camera on a circle of radius 1500 at height 80. hudViews repeats these numbers for
  // its zoom camera, so change both together.
  void aim(float angle) {
    gwCameraSetTranslate(camera, 1500 * std::sin(angle), 80, 1500 * std::cos(angle));
    gwCameraSetRotate(camera, -0.12f, angle, 0);
  }
};

}  // namespace frameworld
