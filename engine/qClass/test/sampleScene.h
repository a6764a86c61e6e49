// The sample scene of the frame tests: a 2048-unit world of 4 x 4 partition cells with 8 x 8
// textured ground tiles, a textured cube, an untextured block, a sign of two cycled frames and
// a sun, seen from a camera 60 units up looking down the -z axis. Its textures are made here;
// whoever draws the scene gives them entries (outside the directory or through an archive).
#pragma once

#include <cstdint>

#include "qClass.h"
#include "qImage.h"
#include "qMath.h"
#include "qModel.h"

namespace samplescene {

constexpr int kWidth = 640, kHeight = 480;

inline uint16_t rgb565(int r, int g, int b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The textures' texels (grass 64, brick 32, the sign's frames 16 texels square).
inline uint16_t grass(int x, int y) {
  const int v = ((x / 8 + y / 8) & 1) ? 20 : 0;
  return rgb565(60 + v + (x * 7 % 13), 140 + v, 50 + (y * 5 % 11));
}
inline uint16_t brick(int x, int y) {
  const bool mortar = (y % 8 == 0) || ((x + ((y / 8) & 1) * 8) % 16 == 0);
  return mortar ? rgb565(200, 200, 190) : rgb565(170, 70 + (x * 3 % 20), 50);
}
inline uint16_t signA(int x, int y) { return ((x ^ y) & 4) ? rgb565(250, 250, 250) : rgb565(20, 20, 200); }
inline uint16_t signB(int x, int y) { return ((x ^ y) & 4) ? rgb565(250, 250, 0) : rgb565(20, 160, 20); }

struct Textures {
  TextureEntry* grass;
  TextureEntry* brick;
  TextureEntry* signA;
  TextureEntry* signB;
};

struct Scene {
  gw_node* world;
  gw_node* camera;
  gw_node* cube;
};

inline Material* flat(int r, int g, int b) {
  Material t{};
  MatlNew(&t);
  t.color[0] = static_cast<float>(r), t.color[1] = static_cast<float>(g), t.color[2] = static_cast<float>(b);
  t.pixel = rgb565(r, g, b);
  return gModMatlGet(&t);
}

inline Material* textured(TextureEntry* texture) {
  Material t{};
  MatlNew(&t);
  t.texture = texture;
  t.flags |= QMATL_TEXTURED;
  return gModMatlGet(&t);
}

// A box of the given half sizes centred on the origin, one material per face.
inline Model3D* box(qVec3 half, Material* const mats[6], float tile = 1) {
  Model3D* m = gModModelNew();
  qVec3 c[8];
  qMat34 id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qBox b{{-half.x, -half.y, -half.z}, {half.x, half.y, half.z}};
  qMatTransformBox(&id, &b, c);
  static constexpr int faces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6},
                                      {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  const qVec2 uv[4] = {{0, tile}, {0, 0}, {tile, 0}, {tile, tile}};
  for (int f = 0; f < 6; ++f) {
    qVec3 p[4] = {c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]};
    gModModelAddPolygon(m, 4, p, nullptr, uv, 0, nullptr, nullptr, mats[f], 0, 0, nullptr, nullptr);
  }
  return m;
}

inline gw_node* place(gw_node* world, Model3D* m, float x, float y, float z, float yaw = 0) {
  gw_node* n = gwObject3DNew();
  gwNodeSetModel(n, m);
  gwObject3DSetTranslate(n, x, y, z);
  gwObject3DSetRotate(n, 0, yaw, 0);
  gwListFlushUpdates();
  gwNodeAddChild(world, n);
  return n;
}

inline Scene build(const Textures& tex) {
  Scene s{};
  s.world = gwWorldNew();
  gwNodeSetDescription(s.world, "world1");
  gwWorldSetOrigin(s.world, -1024, 1024);
  gwWorldSetExtents(s.world, 2048, -2048);
  gwWorldSetPartition(s.world, 512, -512);

  gw_node* window = gwWindowNew();
  gwWindowSetResolution(window, kWidth, kHeight);
  gw_node* display = gwDisplayNew();
  gwDisplaySetResolution(display, kWidth, kHeight);
  gwNodeAddChild(display, window);
  gw_node* cam = gwCameraNew();
  gwNodeSetDescription(cam, "camera");
  gwCameraSetWorld(cam, s.world);
  gwCameraSetWindow(cam, window);
  gwCameraSetFOV(cam, 1.2f, 0.9f);
  gwCameraSetNearFarClip(cam, 1, 1500);
  gwCameraSetLODMultiplier(cam, 1);
  gwCameraSetTranslate(cam, 0, 60, 120);
  gwCameraSetRotate(cam, -0.25f, 0, 0);
  s.camera = cam;

  gw_node* sun = gwLightNew();
  gwNodeSetDescription(sun, "sunlight");
  gwLightSetDirectedSource(sun);
  gwLightSetOrientation(sun, -0.9f, 0.6f, 0);
  gwLightSetColor(sun, 1, 0.95f, 0.85f);
  gwLightSetDiffuse(sun, 0.8f);
  gwLightSetAmbient(sun, 0.35f);
  gwLightSetRanges(sun, 4000, 5000);  // the whole world lies in its range
  gwWorldAddLight(s.world, sun);

  // Ground: 8 x 8 textured tiles, each in the cell it lies in.
  Material* grassy = textured(tex.grass);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      Model3D* tile = gModModelNew();
      qVec3 g[4] = {{-128, 0, -128}, {-128, 0, 128}, {128, 0, 128}, {128, 0, -128}};
      const qVec2 guv[4] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
      gModModelAddPolygon(tile, 4, g, nullptr, guv, 0, nullptr, nullptr, grassy, 0, 0, nullptr, nullptr);
      place(s.world, tile, -896.0f + 256.0f * static_cast<float>(i), 0, -896.0f + 256.0f * static_cast<float>(j));
    }

  // A textured cube, an untextured block and a sign of cycled frames, each in a cell.
  Material* bricks = textured(tex.brick);
  Material* const cubeFaces[6] = {bricks, bricks, bricks, bricks, bricks, bricks};
  s.cube = place(s.world, box({20, 20, 20}, cubeFaces), -60, 20, -80, 0.5f);
  Material* red = flat(200, 40, 30);
  Material* const blockFaces[6] = {red, red, red, red, red, flat(240, 200, 60)};
  place(s.world, box({30, 15, 20}, blockFaces), 110, 15, -150, -0.3f);
  Material t{};
  MatlNew(&t);
  t.flags |= QMATL_TEXTURED;
  t.texture = tex.signA;
  Material* cycled = gModMatlNew(&t);
  gModMatlMakeCycled(cycled, 2);
  gModMatlAddCycleFrame(cycled, tex.signA);
  gModMatlAddCycleFrame(cycled, tex.signB);
  Material* const signFaces[6] = {cycled, cycled, cycled, cycled, cycled, cycled};
  place(s.world, box({25, 25, 2}, signFaces), -200, 35, -260);
  return s;
}

}  // namespace samplescene
