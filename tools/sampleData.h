// The sample data set's world and node-tree library, made with the engine's own writers from
// the text sources data/sample/world.qrd and data/sample/walker.qrd:
//   <run>/data/common/textures/world.qbd  the world's textures (image archive, family "world")
//   <run>/bin/qbd/world1.qbd               the world scene file
//   <run>/bin/qbd/mechlib.qbd              the node-tree library with the walker and the
//                                          sample chassis' models and cockpit cage
//   <run>/data/scripts/                    the interpreter scripts of data/sample (*.gw, *.gs)
//   <run>/bin/qbd/scripted.qbd             the scene the script scene.gw builds and writes
//   <run>/bin/qbd/interp.qbd               the scripts compiled into the compiled script archive
// Every texture is a procedural pattern and every model a height field or a box. Used by
// tools/sampleData and its test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "interpCompile.h"
#include "motionSample.h"
#include "nodeTreeWrite.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qVideo.h"
#include "sceneEngine.h"

namespace sampledata {

// The sample's files, relative to the run tree.
inline const char* const kTextures = "data/common/textures/world.qbd";
inline const char* const kWorld = "bin/qbd/world1.qbd";
inline const char* const kLibrary = "bin/qbd/mechlib.qbd";
// The same as the program (running in bin/) names them, and the texture family.
inline const char* const kWorldPath = "qbd\\world1.qbd";
inline const char* const kLibraryPath = "qbd\\mechlib.qbd";
inline const char* const kTextureDir = "..\\data\\common\\textures";
inline const char* const kTextureFamily = "world";
// The interpreter scripts (copied from data/sample into <run>/data/scripts), as the program
// (in bin/) names them, the scene the first one writes and the compiled archive.
inline const char* const kScripts[] = {"scene.gw", "materials.gs"};
inline const char* const kScriptDir = "..\\data\\scripts\\";
inline const char* const kScriptedPath = "qbd\\scripted.qbd";
inline const char* const kInterpArchivePath = "qbd\\interp.qbd";

inline uint16_t rgb565(int r, int g, int b) {
  auto c = [](int v) { return std::clamp(v, 0, 255); };
  return static_cast<uint16_t>(((c(r) >> 3) << 11) | ((c(g) >> 2) << 5) | (c(b) >> 3));
}

// The engine's generator, so the sample is the same on every machine.
struct Random {
  uint32_t state = 1;
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

// ---- reading the sources -----------------------------------------------------------------------

struct Source {
  qRdrValue* root = nullptr;
  explicit Source(const std::string& path) {
    FILE* f = plFopen(path.c_str(), "rb");
    if (!f) return;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    root = qRdrParseText(text.data(), text.size());
  }
  ~Source() { qRdrFree(root); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
};

inline const qRdrValue* item(const qRdrValue* list, int i) { return &list->list[i]; }

inline qVec3 vec3(const qRdrValue* v, const char* key, qVec3 fallback = {0, 0, 0}) {
  float f[3] = {fallback.x, fallback.y, fallback.z};
  qRdrGetVec3(v, key, f);
  return {f[0], f[1], f[2]};
}
inline float number(const qRdrValue* v, const char* key, float fallback) {
  qRdrGetFloat(v, key, &fallback);
  return fallback;
}

// ---- textures -----------------------------------------------------------------------------------

inline qImgArchiveItem texture(const std::string& name, const qRdrValue* spec, Random& rnd) {
  const int n = static_cast<int>(number(spec, "size", 32));
  const int cell = std::max(1, static_cast<int>(number(spec, "cell", 8)));
  const qVec3 base = vec3(spec, "base", {128, 128, 128}), alt = vec3(spec, "alt", {64, 64, 64});
  const char* pattern = qRdrGetString(spec, "pattern");
  const std::string kind = pattern ? pattern : "turf";
  std::vector<uint16_t> px(static_cast<size_t>(n) * n);
  auto mix = [&](float t, int noise) {
    return rgb565(static_cast<int>(base.x + (alt.x - base.x) * t) + noise,
                  static_cast<int>(base.y + (alt.y - base.y) * t) + noise,
                  static_cast<int>(base.z + (alt.z - base.z) * t) + noise);
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint16_t& p = px[static_cast<size_t>(y) * n + x];
      const int noise = rnd.next() % 17 - 8;
      if (kind == "bricks") {
        const bool mortar = (y % cell == 0) || ((x + ((y / cell) & 1) * cell) % (2 * cell) == 0);
        p = mortar ? mix(1, noise / 2) : mix(0, noise);
      } else if (kind == "tiles") {
        p = mix(static_cast<float>(y % cell) / static_cast<float>(cell), noise / 2);
      } else if (kind == "plates") {
        const bool seam = (x % cell == 0) || (y % cell == 0);
        const bool rivet = (x % cell == 2 || x % cell == cell - 2) && (y % cell == 2 || y % cell == cell - 2);
        p = (seam || rivet) ? mix(1, 0) : mix(0.1f * static_cast<float>((x / cell + y / cell) & 1), noise / 2);
      } else if (kind == "smoke") {
        const float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
        const float r = std::min(1.0f, 2.0f * std::sqrt(dx * dx + dy * dy));
        p = mix(r * r, noise / 2);
      } else {  // turf
        p = mix(((x / cell + y / cell) & 1) ? 0.6f : 0.0f, noise);
      }
    }
  return qImgArchiveItem16(name, n, n, px.data());
}

// ---- models ---------------------------------------------------------------------------------------

inline Material* flat(qVec3 rgb) {
  Material t{};
  MatlNew(&t);
  t.color[0] = rgb.x, t.color[1] = rgb.y, t.color[2] = rgb.z;
  t.pixel = static_cast<uint16_t>(qVidColorToPixel(t.color));
  return gModMatlGet(&t);
}

inline Material* textured(const char* name) {
  Material t{};
  MatlNew(&t);
  t.texture = TextureAdd(name);
  t.flags |= QMATL_TEXTURED;
  return gModMatlGet(&t);
}

// The material a source item names: its texture, else its colour.
inline Material* materialOf(const qRdrValue* spec, const char* textureKey, const char* colorKey) {
  if (const char* name = qRdrGetString(spec, textureKey)) return textured(name);
  return flat(vec3(spec, colorKey, {180, 180, 180}));
}

// A box of half sizes h centred on the origin: the four walls, the floor and the roof, each
// textured once per `unit` world units.
inline Model3D* box(qVec3 h, Material* walls, Material* roof, float unit) {
  Model3D* m = gModModelNew();
  qVec3 c[8];
  qMat34 id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qBox b{{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}};
  qMatTransformBox(&id, &b, c);
  static constexpr int faces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6},
                                      {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  for (int f = 0; f < 6; ++f) {
    qVec3 p[4] = {c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]};
    auto length = [](qVec3 a, qVec3 b) {
      return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    const float u = std::max(1.0f, std::round(length(p[1], p[2]) / unit));
    const float v = std::max(1.0f, std::round(length(p[0], p[1]) / unit));
    const qVec2 uv[4] = {{0, v}, {0, 0}, {u, 0}, {u, v}};
    gModModelAddPolygon(m, 4, p, nullptr, uv, 0, nullptr, nullptr, f == 5 ? roof : walls, 0, 0, nullptr, nullptr);
  }
  return m;
}

inline gw_node* place(Model3D* m, const char* name, float x, float y, float z, float yaw) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwNodeSetModel(n, m);
  gwObject3DSetTranslate(n, x, y, z);
  gwObject3DSetRotate(n, 0, yaw, 0);
  gwListFlushUpdates();
  return n;
}

// ---- the world ------------------------------------------------------------------------------------

struct Ground {
  float amplitude, waveX, waveZ;
  float height(float x, float z) const { return amplitude * std::sin(x * waveX) * std::cos(z * waveZ); }
};

inline bool buildWorld(const qRdrValue* src) {
  const qRdrValue* worldSpec = qRdrFind(src, "WORLD");
  const qRdrValue* groundSpec = qRdrFind(src, "GROUND");
  if (!worldSpec || !groundSpec) return false;
  gw_node* world = gwWorldNew();
  const char* name = qRdrGetString(worldSpec, "name");
  gwNodeSetDescription(world, name ? name : "world1");
  float v2[2] = {-1024, 1024};
  qRdrGetVec2(worldSpec, "origin", v2);
  gwWorldSetOrigin(world, v2[0], v2[1]);
  v2[0] = 2048, v2[1] = -2048;
  qRdrGetVec2(worldSpec, "extents", v2);
  gwWorldSetExtents(world, v2[0], v2[1]);
  v2[0] = 512, v2[1] = -512;
  qRdrGetVec2(worldSpec, "cell", v2);
  if (gwWorldSetPartition(world, v2[0], v2[1]) != 0) return false;

  // The camera, its window and the display.
  if (const qRdrValue* cam = qRdrFind(src, "CAMERA")) {
    int size[2] = {640, 480};
    qRdrGetInt2(cam, "window", size);
    gw_node* window = gwWindowNew();
    gwNodeSetDescription(window, "window");
    gwWindowSetResolution(window, size[0], size[1]);
    gw_node* display = gwDisplayNew();
    gwNodeSetDescription(display, "display");
    gwDisplaySetResolution(display, size[0], size[1]);
    gwNodeAddChild(display, window);
    gw_node* c = gwCameraNew();
    gwNodeSetDescription(c, "camera");
    gwCameraSetWorld(c, world);
    gwCameraSetWindow(c, window);
    float fov[2] = {1.2f, 0.9f}, clip[2] = {1, 1500};
    qRdrGetVec2(cam, "fov", fov);
    qRdrGetVec2(cam, "clip", clip);
    gwCameraSetFOV(c, fov[0], fov[1]);
    gwCameraSetNearFarClip(c, clip[0], clip[1]);
    gwCameraSetLODMultiplier(c, 1);
    const qVec3 at = vec3(cam, "position", {0, 60, 120}), turn = vec3(cam, "rotate");
    gwCameraSetTranslate(c, at.x, at.y, at.z);
    gwCameraSetRotate(c, turn.x, turn.y, turn.z);
    int listener = 0;
    if (qRdrGetBool(cam, "listener", &listener) && listener) gwCameraSetListener(c, 1);  // the ears of the sound
  }

  if (const qRdrValue* sun = qRdrFind(src, "SUN")) {
    gw_node* l = gwLightNew();
    gwNodeSetDescription(l, "sunlight");
    gwLightSetDirectedSource(l);
    const qVec3 o = vec3(sun, "orientation", {-0.9f, 0.6f, 0}), rgb = vec3(sun, "color", {1, 1, 1});
    gwLightSetOrientation(l, o.x, o.y, o.z);
    gwLightSetColor(l, rgb.x, rgb.y, rgb.z);
    gwLightSetDiffuse(l, number(sun, "diffuse", 0.8f));
    gwLightSetAmbient(l, number(sun, "ambient", 0.35f));
    float range[2] = {4000, 5000};
    qRdrGetVec2(sun, "range", range);
    gwLightSetRanges(l, range[0], range[1]);
    gwWorldAddLight(world, l);
  }
  // Sounds: nodes that play a sound of the sound configuration by name at their position
  // (found when the sound set holding it is loaded).
  if (const qRdrValue* list = qRdrFind(src, "SOUNDS")) {
    for (int i = 1; i <= qRdrItemCount(list); ++i) {
      const qRdrValue* spec = &list->list[i];
      const char* name = qRdrGetString(spec, "name");
      if (!name) continue;
      gw_node* snd = gwSoundNew();
      gwNodeSetDescription(snd, name);
      gwSoundSetName(snd, name);
      const qVec3 at = vec3(spec, "position", {0, 0, 0});
      gwSoundSetTranslate(snd, at.x, at.y, at.z);
      gwWorldAddSound(world, snd);
    }
  }

  if (const qRdrValue* fog = qRdrFind(src, "FOG")) {
    int state = 1;
    qRdrGetInt(fog, "state", &state);
    const qVec3 rgb = vec3(fog, "color", {0.7f, 0.7f, 0.75f});
    float range[2] = {500, 1300}, altitude[2] = {1000, 2000};
    qRdrGetVec2(fog, "range", range);
    qRdrGetVec2(fog, "altitude", altitude);
    gwWorldSetFogState(world, static_cast<uint32_t>(state));
    gwWorldSetFogColor(world, rgb.x, rgb.y, rgb.z);
    gwWorldSetFogRange(world, range[0], range[1]);
    gwWorldSetFogAltitude(world, altitude[0], altitude[1]);
    gwWorldSetFogDensity(world, number(fog, "density", 1));
    gwWorldUpdate(world);
  }

  // The ground: a height field cut into tiles, one model per tile, each in its cell.
  int tiles = 8, grid = 4;
  qRdrGetInt(groundSpec, "tiles", &tiles);
  qRdrGetInt(groundSpec, "grid", &grid);
  tiles = std::clamp(tiles, 1, 64);
  grid = std::clamp(grid, 1, 16);
  const float tile = number(groundSpec, "tile", 256), repeat = number(groundSpec, "repeat", 4);
  const Ground ground{number(groundSpec, "amplitude", 10), number(groundSpec, "wave_x", 0.01f),
                      number(groundSpec, "wave_z", 0.01f)};
  const char* groundTexture = qRdrGetString(groundSpec, "texture");
  Material* turf = groundTexture ? textured(groundTexture) : flat({90, 140, 60});
  const float start = -tile * static_cast<float>(tiles) / 2 + tile / 2;
  for (int i = 0; i < tiles; ++i)
    for (int j = 0; j < tiles; ++j) {
      const float cx = start + tile * static_cast<float>(i), cz = start + tile * static_cast<float>(j);
      Model3D* m = gModModelNew();
      const float step = tile / static_cast<float>(grid);
      auto corner = [&](int a, int b) {
        const float x = -tile / 2 + step * static_cast<float>(a), z = -tile / 2 + step * static_cast<float>(b);
        return qVec3{x, ground.height(cx + x, cz + z), z};
      };
      auto uv = [&](int a, int b) {
        return qVec2{repeat * static_cast<float>(a) / static_cast<float>(grid),
                     repeat * static_cast<float>(b) / static_cast<float>(grid)};
      };
      for (int a = 0; a < grid; ++a)
        for (int b = 0; b < grid; ++b) {
          // Two triangles per square, wound as the tiles of the frame tests.
          qVec3 t1[3] = {corner(a, b), corner(a, b + 1), corner(a + 1, b + 1)};
          qVec3 t2[3] = {corner(a, b), corner(a + 1, b + 1), corner(a + 1, b)};
          const qVec2 u1[3] = {uv(a, b), uv(a, b + 1), uv(a + 1, b + 1)};
          const qVec2 u2[3] = {uv(a, b), uv(a + 1, b + 1), uv(a + 1, b)};
          gModModelAddPolygon(m, 3, t1, nullptr, u1, 0, nullptr, nullptr, turf, 0, 0, nullptr, nullptr);
          gModModelAddPolygon(m, 3, t2, nullptr, u2, 0, nullptr, nullptr, turf, 0, 0, nullptr, nullptr);
        }
      char tileName[32];
      std::snprintf(tileName, sizeof tileName, "ground_%d_%d", i, j);
      gwNodeAddChild(world, place(m, tileName, cx, 0, cz, 0));
    }

  // Buildings standing on the ground.
  if (const qRdrValue* list = qRdrFind(src, "BUILDINGS")) {
    for (int i = 1; i <= qRdrItemCount(list); ++i) {
      const qRdrValue* b = item(list, i);
      if (b->type != Q_RDR_LIST) continue;
      const qVec3 size = vec3(b, "size", {20, 20, 20});
      float at[2] = {0, 0};
      qRdrGetVec2(b, "position", at);
      Material* walls = materialOf(b, "walls", "color");
      Material* roof = qRdrGetString(b, "roof") ? materialOf(b, "roof", "roof_color")
                                                : (qRdrFind(b, "roof_color") ? flat(vec3(b, "roof_color")) : walls);
      const char* label = qRdrGetString(b, "name");
      const float base = ground.height(at[0], at[1]) - 3;
      gw_node* n = place(box({size.x / 2, size.y / 2, size.z / 2}, walls, roof, 32), label ? label : "building", at[0],
                         base + size.y / 2, at[1], number(b, "yaw", 0));
      gwNodeAddChild(world, n);
    }
  }
  // Props the sample animations address by name: boxes like the buildings, `lift` above the
  // ground, or placed on an earlier prop (`parent`, position then relative to it).
  if (const qRdrValue* list = qRdrFind(src, "PROPS")) {
    std::vector<gw_node*> props;
    for (int i = 1; i <= qRdrItemCount(list); ++i) {
      const qRdrValue* b = item(list, i);
      if (b->type != Q_RDR_LIST) continue;
      const qVec3 size = vec3(b, "size", {4, 4, 4});
      float at[2] = {0, 0};
      qRdrGetVec2(b, "position", at);
      const char* label = qRdrGetString(b, "name");
      const char* parentName = qRdrGetString(b, "parent");
      gw_node* parent = nullptr;
      for (gw_node* k : props)
        if (parentName && std::strcmp(k->description, parentName) == 0) parent = k;
      Material* m = materialOf(b, "texture", "color");
      const float lift = number(b, "lift", 0);
      const float y = parent ? lift : ground.height(at[0], at[1]) + lift + size.y / 2;
      gw_node* n =
          place(box({size.x / 2, size.y / 2, size.z / 2}, m, m, 16), label ? label : "prop", at[0], y, at[1], 0);
      gwNodeAddChild(parent ? parent : world, n);
      props.push_back(n);
    }
  }

  // Effect templates: a square of `size` units textured with the first of its frames, kept
  // inactive (the effect table shows copies of it, never the template).
  if (const qRdrValue* list = qRdrFind(src, "EFFECT_TEMPLATES")) {
    for (int i = 1; i <= qRdrItemCount(list); ++i) {
      const qRdrValue* b = item(list, i);
      if (b->type != Q_RDR_LIST) continue;
      const float h = number(b, "size", 8) / 2;
      const char* label = qRdrGetString(b, "name");
      Model3D* m = gModModelNew();
      qVec3 p[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
      const qVec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
      gModModelAddPolygon(m, 4, p, nullptr, uv, 0, nullptr, nullptr, materialOf(b, "texture", "color"), 0, 1, nullptr,
                          nullptr);
      float at[2] = {0, 0};
      qRdrGetVec2(b, "position", at);
      gw_node* n = place(m, label ? label : "effect", at[0], ground.height(at[0], at[1]) + h, at[1], 0);
      gwNodeSetActive(n, 0);
      gwNodeAddChild(world, n);
    }
  }
  // Weapon models: boxes of `size` (x y z) reaching from their origin `size` z units along -z,
  // the way shots fly and beams grow (a beam stretches its model to its length), under an
  // inactive holder so that only shots and beams show them. Hit tests pass through them.
  if (const qRdrValue* list = qRdrFind(src, "WEAPON_MODELS")) {
    gw_node* holder = gwObject3DNew();
    gwNodeSetDescription(holder, "weapon_models");
    gwNodeSetActive(holder, 0);
    gwNodeAddChild(world, holder);
    for (int i = 1; i <= qRdrItemCount(list); ++i) {
      const qRdrValue* b = item(list, i);
      if (b->type != Q_RDR_LIST) continue;
      const qVec3 size = vec3(b, "size", {0.5f, 0.5f, 1});
      const char* label = qRdrGetString(b, "name");
      Material* m = materialOf(b, "texture", "color");
      gw_node* shape = place(box({size.x / 2, size.y / 2, size.z / 2}, m, m, 64), "weapon_shape", 0, 0, -size.z / 2, 0);
      gwNodeSetIntersectSurface(shape, 0);
      gwNodeSetAltitudeSurface(shape, 0);
      gw_node* n = gwObject3DNew();
      gwNodeSetDescription(n, label ? label : "weapon_model");
      gwNodeSetIntersectSurface(n, 0);
      gwNodeSetAltitudeSurface(n, 0);
      gwNodeAddChild(n, shape);
      gwNodeAddChild(holder, n);
    }
    gwListFlushUpdates();
  }
  // Inside/outside boundaries: under an inactive node "inout" (never drawn; the game turns the
  // polygons into boundary nets when the world loads and deletes the node), one group per
  // mission ("inoutm1" ...), each boundary a flat polygon whose material colour gives its kind
  // (blue an area to stay inside, red one to stay out of). Points (x z) in the model's winding.
  if (const qRdrValue* list = qRdrFind(src, "INOUT")) {
    gw_node* inout = gwObject3DNew();
    gwNodeSetDescription(inout, "inout");
    gwNodeSetActive(inout, 0);
    gwNodeAddChild(world, inout);
    for (int i = 1; i <= qRdrItemCount(list); ++i) {
      const qRdrValue* set = item(list, i);
      const char* setName = set->type == Q_RDR_LIST ? qRdrGetString(set, "set") : nullptr;
      const qRdrValue* nets = setName ? qRdrFind(set, "nets") : nullptr;
      if (!nets) continue;
      gw_node* group = gwObject3DNew();
      gwNodeSetDescription(group, setName);
      gwNodeAddChild(inout, group);
      for (int j = 1; j <= qRdrItemCount(nets); ++j) {
        const qRdrValue* net = item(nets, j);
        const qRdrValue* points = net->type == Q_RDR_LIST ? qRdrFind(net, "points") : nullptr;
        const int n = points ? qRdrItemCount(points) : 0;
        if (n < 3 || n > Q_POLY_MAX_GIVEN) continue;
        std::vector<qVec3> corners;
        for (int k = 1; k <= n; ++k) {
          const qRdrValue* p = item(points, k);
          if (p->type != Q_RDR_LIST || qRdrItemCount(p) != 2) continue;
          auto num = [](const qRdrValue* v) { return v->type == Q_RDR_INT ? static_cast<float>(v->i) : v->f; };
          corners.push_back({num(item(p, 1)), 0, num(item(p, 2))});
        }
        Model3D* m = gModModelNew();
        gModModelAddPolygon(m, static_cast<int>(corners.size()), corners.data(), nullptr, nullptr, 0, nullptr, nullptr,
                            flat(vec3(net, "color", {255, 0, 0})), 0, 1, nullptr, nullptr);
        const char* netName = qRdrGetString(net, "name");
        gwNodeAddChild(group, place(m, netName ? netName : setName, 0, 0, 0, 0));
      }
    }
  }
  // Turrets: a model named as the turret file's prefixes want it, with the parts its
  // definition names: "healthy" holding the base, the barrel on the base, two firepoints and a
  // charge-up effect at the barrel's mouth, and the hidden "destroyed" heap.
  if (const qRdrValue* list = qRdrFind(src, "TURRETS")) {
    for (int i = 1; i <= qRdrItemCount(list); ++i) {
      const qRdrValue* t = item(list, i);
      const char* label = t->type == Q_RDR_LIST ? qRdrGetString(t, "name") : nullptr;
      if (!label) continue;
      float at[2] = {0, 0};
      qRdrGetVec2(t, "position", at);
      Material* steel = flat(vec3(t, "color", {90, 100, 90}));
      gw_node* root = place(nullptr, label, at[0], ground.height(at[0], at[1]), at[1], number(t, "yaw", 0));
      gw_node* healthy = place(nullptr, "healthy", 0, 0, 0, 0);
      gw_node* base = place(box({4, 2, 4}, steel, steel, 8), "base", 0, 2, 0, 0);
      gw_node* barrel = place(box({0.8f, 0.8f, 4}, steel, steel, 8), "barrel", 0, 3, -2, 0);
      gw_node* flash =
          place(box({1.2f, 1.2f, 0.2f}, flat({255, 220, 80}), flat({255, 220, 80}), 8), "flash", 0, 0, -4.5f, 0);
      gwNodeSetActive(flash, 0);
      gw_node* destroyed = place(box({4, 1, 4}, flat({60, 60, 60}), flat({60, 60, 60}), 8), "destroyed", 0, 1, 0, 0);
      gwNodeSetActive(destroyed, 0);
      gwNodeAddChild(world, root);
      gwNodeAddChild(root, healthy);
      gwNodeAddChild(root, destroyed);
      gwNodeAddChild(healthy, base);
      gwNodeAddChild(base, barrel);
      gwNodeAddChild(barrel, place(nullptr, "fp1", -0.5f, 0, -4.2f, 0));
      gwNodeAddChild(barrel, place(nullptr, "fp2", 0.5f, 0, -4.2f, 0));
      gwNodeAddChild(barrel, flash);
    }
  }
  return true;
}

// ---- the library ------------------------------------------------------------------------------------

inline gw_node* buildTree(const qRdrValue* parts) {
  std::vector<gw_node*> made;
  gw_node* root = nullptr;
  for (int i = 1; i <= qRdrItemCount(parts); ++i) {
    const qRdrValue* p = item(parts, i);
    if (p->type != Q_RDR_LIST || qRdrItemCount(p) < 1 || item(p, 1)->type != Q_RDR_STRING) continue;
    const char* name = item(p, 1)->s;
    const qVec3 half = vec3(p, "half", {2, 2, 2}), at = vec3(p, "position");
    Material* m = materialOf(p, "texture", "color");
    gw_node* n = place(box(half, m, m, 16), name, at.x, at.y, at.z, 0);
    const char* parent = qRdrGetString(p, "parent");
    gw_node* up = nullptr;
    for (gw_node* k : made)
      if (parent && std::strcmp(k->description, parent) == 0) up = k;
    if (up) {
      gwNodeAddChild(up, n);
    } else if (!root) {
      root = n;
    }
    made.push_back(n);
  }
  gwListFlushUpdates();
  return root;
}

// ---- the sample chassis ------------------------------------------------------------------------------

// The sample chassis "threnn" as the mech code finds it: nodes named as the chassis' body
// parts (hip, torso, arms and hands, thighs, calves, feet, head), the jump-jet exhaust "butt",
// two toes per foot, the firepoints of its definition and "torso_polys", the torso's visible
// hull. It faces -z: the head and the guns look that way. The joints are laid out in body
// units (the hip 2 high, thigh and calf 0.9 long, the ankle 0.1 over the ground) and placed
// motionsample::kThrennScale metres to the unit, as its motions are; the armour around them
// is drawn in metres: an armoured torso wider at the shoulders with a cockpit head, shoulder
// plates, gun arms, a jump-jet pack, and legs with hip, knee and ankle actuators on broad feet
// whose toes stand on the ground. About 11 m tall.
struct MechPart {
  const char* name;
  const char* parent;  // null: the body's root
  qVec3 at;            // body units
  float pitch = 0;     // the joint's rest angle about x (radians): the legs' pose in the library
};
inline constexpr MechPart kThrennParts[] = {
    {"hip", nullptr, {0, 2.0f, 0}},
    {"butt", "hip", {0, 0.1f, 0.55f}},
    {"torso", "hip", {0, 0.6f, 0}},
    {"torso_polys", "torso", {0, 0, 0}},
    {"head", "torso", {0, 0.85f, -0.3f}},
    {"fp_ltorso", "torso", {-0.6f, 0.4f, -0.95f}},
    {"fp_rtorso", "torso", {0.6f, 0.4f, -0.95f}},
    {"larm", "torso", {-1.3f, 0.1f, -0.2f}},
    {"lhand", "larm", {0, 0, -0.95f}},
    {"fp_larm", "larm", {0, -0.05f, -1.5f}},
    {"rarm", "torso", {1.3f, 0.1f, -0.2f}},
    {"rhand", "rarm", {0, 0, -0.95f}},
    {"fp_rarm", "rarm", {0, -0.05f, -1.5f}},
    {"lthigh", "hip", {-0.5f, -0.1f, 0}},
    {"lcalf", "lthigh", {0, -0.9f, 0}},
    {"lfoot", "lcalf", {0, -0.9f, 0}},
    {"ltoe01", "lfoot", {-0.17f, -0.05f, -0.4f}},
    {"ltoe02", "lfoot", {0.17f, -0.05f, -0.4f}},
    {"rthigh", "hip", {0.5f, -0.1f, 0}},
    {"rcalf", "rthigh", {0, -0.9f, 0}},
    {"rfoot", "rcalf", {0, -0.9f, 0}},
    {"rtoe01", "rfoot", {-0.17f, -0.05f, -0.4f}},
    {"rtoe02", "rfoot", {0.17f, -0.05f, -0.4f}},
};

// One piece of armour on a node, in metres in the node's frame. A hull is a box whose bottom
// face (half sizes `low`, x and z) and top face (`high`) may differ and whose top is pushed
// forward by `lean`: boxes, tapers, wedges and sloped plates. A tube is a prism of `sides`
// around an axis (0 x, 1 y, 2 z), `radius` round and `length` long.
struct ArmourPiece {
  const char* node;
  bool tube;
  qVec3 at;
  float lowX, lowZ, highX, highZ, halfHeight, lean;  // hull
  int axis, sides;                                   // tube
  float radius, length;
  const char* skin;    // null: dark actuator metal
  bool glass = false;  // the hull's front face is the canopy
};
constexpr ArmourPiece hull(const char* node, qVec3 at, float lowX, float lowZ, float highX, float highZ,
                           float halfHeight, float lean, const char* skin, bool glass = false) {
  return {node, false, at, lowX, lowZ, highX, highZ, halfHeight, lean, 0, 0, 0, 0, skin, glass};
}
constexpr ArmourPiece tube(const char* node, qVec3 at, int axis, float radius, float length, const char* skin,
                           int sides = 8) {
  return {node, true, at, 0, 0, 0, 0, 0, 0, axis, sides, radius, length, skin, false};
}
inline constexpr const char* kBody = "threnn_body";
inline constexpr const char* kLegs = "threnn_legs";
inline constexpr const char* kArms = "threnn_arms";
inline const ArmourPiece kThrennArmour[] = {
    // The pelvis and the hip actuator across it.
    hull("hip", {0, -0.1f, 0}, 1.0f, 1.0f, 1.3f, 1.3f, 0.6f, 0, kBody),
    tube("hip", {0, -0.3f, 0}, 0, 0.6f, 3.4f, nullptr),
    // The jump jets' nozzle.
    tube("butt", {0, 0, 0.2f}, 2, 0.45f, 0.8f, nullptr, 6),
    // The torso: a hull wider at the shoulders, its front sloped, a glacis plate below the
    // guns, the jump-jet pack behind, the shoulder plates over the arms, the missile box and
    // the autocannon's barrel at the torso's firepoints.
    hull("torso_polys", {0, 0.1f, 0.2f}, 2.0f, 1.6f, 2.8f, 2.0f, 1.7f, 0.3f, kBody),
    hull("torso_polys", {0, -0.7f, -1.8f}, 1.5f, 0.15f, 2.1f, 0.45f, 0.9f, 0.3f, kBody),
    hull("torso_polys", {0, 0.3f, 2.5f}, 1.5f, 0.5f, 1.7f, 0.6f, 1.3f, 0, kBody),
    hull("torso_polys", {-3.3f, 1.55f, -0.5f}, 1.0f, 1.5f, 0.7f, 1.1f, 0.55f, 0, kBody),
    hull("torso_polys", {3.3f, 1.55f, -0.5f}, 1.0f, 1.5f, 0.7f, 1.1f, 0.55f, 0, kBody),
    hull("torso_polys", {-1.8f, 1.2f, -2.1f}, 0.65f, 0.6f, 0.65f, 0.6f, 0.55f, 0, kArms),
    tube("torso_polys", {1.8f, 1.2f, -2.2f}, 2, 0.3f, 1.3f, nullptr),
    // The cockpit: a tapered head with its canopy forward.
    hull("head", {0, 0, -0.1f}, 1.2f, 1.3f, 0.85f, 0.9f, 0.7f, 0.35f, kBody, true),
    // The arms: a shoulder actuator, the gun pod, and two barrels to the firepoint.
    tube("larm", {0.4f, 0, 0.2f}, 0, 0.55f, 1.2f, nullptr),
    hull("larm", {0, 0, -0.9f}, 0.6f, 1.7f, 0.55f, 1.5f, 0.75f, 0, kArms),
    tube("lhand", {0, -0.15f, -0.6f}, 2, 0.28f, 2.1f, nullptr),
    tube("lhand", {0, 0.4f, -0.3f}, 2, 0.16f, 1.4f, nullptr, 6),
    tube("rarm", {-0.4f, 0, 0.2f}, 0, 0.55f, 1.2f, nullptr),
    hull("rarm", {0, 0, -0.9f}, 0.6f, 1.7f, 0.55f, 1.5f, 0.75f, 0, kArms),
    tube("rhand", {0, -0.15f, -0.6f}, 2, 0.28f, 2.1f, nullptr),
    tube("rhand", {0, 0.4f, -0.3f}, 2, 0.16f, 1.4f, nullptr, 6),
    // The legs: a thigh from the hip joint to the knee, the knee actuator, a shin with its
    // armour plate forward, the ankle, the foot with its heel; the toes stand on the ground.
    hull("lthigh", {0, -1.3f, 0}, 0.5f, 0.7f, 0.75f, 0.95f, 1.3f, 0, kLegs),
    tube("lcalf", {0, 0, 0}, 0, 0.6f, 1.3f, nullptr),
    hull("lcalf", {0, -1.4f, 0.15f}, 0.55f, 0.75f, 0.45f, 0.6f, 1.3f, 0, kLegs),
    hull("lcalf", {0, -0.9f, -0.7f}, 0.5f, 0.3f, 0.45f, 0.1f, 1.0f, -0.2f, kLegs),
    tube("lfoot", {0, 0, 0}, 0, 0.4f, 1.2f, nullptr),
    hull("lfoot", {0, -0.1f, 0.1f}, 0.9f, 1.3f, 0.65f, 0.9f, 0.2f, 0, kLegs),
    hull("lfoot", {0, -0.15f, 1.5f}, 0.4f, 0.35f, 0.3f, 0.2f, 0.15f, 0, kLegs),
    hull("ltoe01", {0, 0, -0.6f}, 0.35f, 0.65f, 0.25f, 0.4f, 0.15f, 0.15f, kLegs),
    hull("ltoe02", {0, 0, -0.6f}, 0.35f, 0.65f, 0.25f, 0.4f, 0.15f, 0.15f, kLegs),
    hull("rthigh", {0, -1.3f, 0}, 0.5f, 0.7f, 0.75f, 0.95f, 1.3f, 0, kLegs),
    tube("rcalf", {0, 0, 0}, 0, 0.6f, 1.3f, nullptr),
    hull("rcalf", {0, -1.4f, 0.15f}, 0.55f, 0.75f, 0.45f, 0.6f, 1.3f, 0, kLegs),
    hull("rcalf", {0, -0.9f, -0.7f}, 0.5f, 0.3f, 0.45f, 0.1f, 1.0f, -0.2f, kLegs),
    tube("rfoot", {0, 0, 0}, 0, 0.4f, 1.2f, nullptr),
    hull("rfoot", {0, -0.1f, 0.1f}, 0.9f, 1.3f, 0.65f, 0.9f, 0.2f, 0, kLegs),
    hull("rfoot", {0, -0.15f, 1.5f}, 0.4f, 0.35f, 0.3f, 0.2f, 0.15f, 0, kLegs),
    hull("rtoe01", {0, 0, -0.6f}, 0.35f, 0.65f, 0.25f, 0.4f, 0.15f, 0.15f, kLegs),
    hull("rtoe02", {0, 0, -0.6f}, 0.35f, 0.65f, 0.25f, 0.4f, 0.15f, 0.15f, kLegs),
};

// The light scout "quenlet" (30 tons): a long, low fuselage slung between reverse-bending
// legs (its definition sets "chicken", and its motions walk with the hip low so the knees
// fold back; the library's model stands in that pose), a pointed cockpit at the front, a tail
// boom and dorsal fin behind, a radar puck and a missile box on its back, and gun pods on stub
// wings for arms. Thin legs with spurs behind the knees on long clawed feet. About 8 m tall,
// in tiger stripes.
inline constexpr float kQuenletBend = 0.53f;  // the thigh's rest angle: the hip at its stance
inline constexpr MechPart kQuenletParts[] = {
    {"hip", nullptr, {0, 1.75f, 0}},
    {"butt", "hip", {0, 0.15f, 0.6f}},
    {"torso", "hip", {0, 0.3f, 0}},
    {"torso_polys", "torso", {0, 0, 0}},
    {"head", "torso", {0, 0.15f, -0.75f}},
    {"fp_ltorso", "torso", {-0.3f, 0.45f, -0.6f}},
    {"fp_rtorso", "torso", {0.3f, 0.45f, -0.6f}},
    {"larm", "torso", {-1.25f, 0.1f, -0.1f}},
    {"lhand", "larm", {0, 0, -0.45f}},
    {"fp_larm", "larm", {0, 0, -1.1f}},
    {"rarm", "torso", {1.25f, 0.1f, -0.1f}},
    {"rhand", "rarm", {0, 0, -0.45f}},
    {"fp_rarm", "rarm", {0, 0, -1.1f}},
    {"lthigh", "hip", {-0.38f, -0.1f, 0}, -kQuenletBend},
    {"lcalf", "lthigh", {0, -0.9f, 0}, 2 * kQuenletBend},
    {"lfoot", "lcalf", {0, -0.9f, 0}, -kQuenletBend},
    {"ltoe01", "lfoot", {-0.15f, -0.05f, -0.4f}},
    {"ltoe02", "lfoot", {0.15f, -0.05f, -0.4f}},
    {"rthigh", "hip", {0.38f, -0.1f, 0}, -kQuenletBend},
    {"rcalf", "rthigh", {0, -0.9f, 0}, 2 * kQuenletBend},
    {"rfoot", "rcalf", {0, -0.9f, 0}, -kQuenletBend},
    {"rtoe01", "rfoot", {-0.15f, -0.05f, -0.4f}},
    {"rtoe02", "rfoot", {0.15f, -0.05f, -0.4f}},
};
inline constexpr const char* kQuenletBody = "quenlet_body";
inline constexpr const char* kQuenletLegs = "quenlet_legs";
inline constexpr const char* kQuenletArms = "quenlet_arms";
inline const ArmourPiece kQuenletArmour[] = {
    hull("hip", {0, -0.1f, 0}, 0.6f, 0.7f, 0.8f, 0.8f, 0.45f, 0, kQuenletBody),
    tube("hip", {0, -0.25f, 0}, 0, 0.42f, 2.4f, nullptr),
    tube("butt", {0, 0, 0.2f}, 2, 0.3f, 0.6f, nullptr, 6),
    // The fuselage, the tail boom sweeping up behind, the dorsal fin, the radar puck and the
    // missile box over the left torso's firepoint with the laser's barrel on the right.
    hull("torso_polys", {0, 0.1f, 0.2f}, 1.5f, 1.9f, 1.3f, 1.6f, 0.9f, 0, kQuenletBody),
    hull("torso_polys", {0, 0.5f, 2.9f}, 0.45f, 0.9f, 0.3f, 0.8f, 0.35f, -0.5f, kQuenletBody),
    hull("torso_polys", {0, 1.3f, 1.0f}, 0.07f, 0.8f, 0.05f, 0.4f, 0.45f, -0.3f, kQuenletArms),
    tube("torso_polys", {0.3f, 1.05f, 0.9f}, 1, 0.5f, 0.14f, nullptr, 8),
    hull("torso_polys", {-0.75f, 1.1f, -0.9f}, 0.35f, 0.7f, 0.35f, 0.7f, 0.3f, 0, kQuenletArms),
    tube("torso_polys", {0.75f, 1.05f, -1.2f}, 2, 0.2f, 1.4f, nullptr),
    // The cockpit: a pointed nose with its canopy forward.
    hull("head", {0, 0, -0.2f}, 0.95f, 1.0f, 0.6f, 0.7f, 0.55f, 0.35f, kQuenletBody, true),
    // The stub wings with their gun pods and barrels.
    tube("larm", {0.9f, 0, 0.1f}, 0, 0.35f, 2.2f, nullptr),
    hull("larm", {0, 0, -0.3f}, 0.55f, 1.2f, 0.5f, 1.05f, 0.5f, 0, kQuenletArms),
    tube("lhand", {0, -0.1f, -0.7f}, 2, 0.17f, 1.8f, nullptr),
    tube("lhand", {0, 0.2f, -0.4f}, 2, 0.11f, 1.2f, nullptr, 6),
    tube("rarm", {-0.9f, 0, 0.1f}, 0, 0.35f, 2.2f, nullptr),
    hull("rarm", {0, 0, -0.3f}, 0.55f, 1.2f, 0.5f, 1.05f, 0.5f, 0, kQuenletArms),
    tube("rhand", {0, -0.1f, -0.7f}, 2, 0.17f, 1.8f, nullptr),
    tube("rhand", {0, 0.2f, -0.4f}, 2, 0.11f, 1.2f, nullptr, 6),
    // Thin legs: the thigh, the knee with a spur behind it, the shin, the ankle, a narrow foot
    // with a claw behind and two long claws forward.
    hull("lthigh", {0, -1.15f, 0}, 0.3f, 0.4f, 0.45f, 0.6f, 1.15f, 0, kQuenletLegs),
    tube("lcalf", {0, 0, 0}, 0, 0.45f, 1.0f, nullptr),
    hull("lcalf", {0, -1.2f, 0}, 0.25f, 0.3f, 0.3f, 0.38f, 1.1f, 0, kQuenletLegs),
    hull("lcalf", {0, -0.3f, 0.55f}, 0.2f, 0.35f, 0.2f, 0.15f, 0.4f, 0, kQuenletLegs),
    tube("lfoot", {0, 0, 0}, 0, 0.3f, 0.8f, nullptr),
    hull("lfoot", {0, -0.05f, 0.1f}, 0.45f, 0.6f, 0.35f, 0.45f, 0.15f, 0, kQuenletLegs),
    hull("lfoot", {0, -0.1f, 0.95f}, 0.15f, 0.45f, 0.1f, 0.25f, 0.12f, 0, kQuenletLegs),
    hull("ltoe01", {0, 0, -0.6f}, 0.16f, 0.75f, 0.1f, 0.45f, 0.12f, 0.15f, kQuenletLegs),
    hull("ltoe02", {0, 0, -0.6f}, 0.16f, 0.75f, 0.1f, 0.45f, 0.12f, 0.15f, kQuenletLegs),
    hull("rthigh", {0, -1.15f, 0}, 0.3f, 0.4f, 0.45f, 0.6f, 1.15f, 0, kQuenletLegs),
    tube("rcalf", {0, 0, 0}, 0, 0.45f, 1.0f, nullptr),
    hull("rcalf", {0, -1.2f, 0}, 0.25f, 0.3f, 0.3f, 0.38f, 1.1f, 0, kQuenletLegs),
    hull("rcalf", {0, -0.3f, 0.55f}, 0.2f, 0.35f, 0.2f, 0.15f, 0.4f, 0, kQuenletLegs),
    tube("rfoot", {0, 0, 0}, 0, 0.3f, 0.8f, nullptr),
    hull("rfoot", {0, -0.05f, 0.1f}, 0.45f, 0.6f, 0.35f, 0.45f, 0.15f, 0, kQuenletLegs),
    hull("rfoot", {0, -0.1f, 0.95f}, 0.15f, 0.45f, 0.1f, 0.25f, 0.12f, 0, kQuenletLegs),
    hull("rtoe01", {0, 0, -0.6f}, 0.16f, 0.75f, 0.1f, 0.45f, 0.12f, 0.15f, kQuenletLegs),
    hull("rtoe02", {0, 0, -0.6f}, 0.16f, 0.75f, 0.1f, 0.45f, 0.12f, 0.15f, kQuenletLegs),
};

// The assault chassis "grondar" (100 tons): a hunched block of a torso with the cockpit sunk
// into its brow, two missile racks over the shoulders, heat-sink fins and exhaust stacks
// behind, heavy arms under shoulder plates (a long cannon on the left, three laser barrels on
// the right), and thick legs set wide on broad square feet. About 13 m tall, in grey splinter
// camouflage.
inline constexpr MechPart kGrondarParts[] = {
    {"hip", nullptr, {0, 2.0f, 0}},
    {"butt", "hip", {0, 0.25f, 0.45f}},
    {"torso", "hip", {0, 0.55f, 0}},
    {"torso_polys", "torso", {0, 0, 0}},
    {"head", "torso", {0, 0.5f, -0.6f}},
    {"fp_ltorso", "torso", {-0.85f, 1.0f, -0.55f}},
    {"fp_rtorso", "torso", {0.85f, 1.0f, -0.55f}},
    {"larm", "torso", {-1.4f, 0.25f, -0.1f}},
    {"lhand", "larm", {0, -0.25f, -0.7f}},
    {"fp_larm", "larm", {0, -0.3f, -1.6f}},
    {"rarm", "torso", {1.4f, 0.25f, -0.1f}},
    {"rhand", "rarm", {0, -0.25f, -0.7f}},
    {"fp_rarm", "rarm", {0, -0.3f, -1.6f}},
    {"lthigh", "hip", {-0.6f, -0.1f, 0}},
    {"lcalf", "lthigh", {0, -0.9f, 0}},
    {"lfoot", "lcalf", {0, -0.9f, 0}},
    {"ltoe01", "lfoot", {-0.2f, -0.05f, -0.45f}},
    {"ltoe02", "lfoot", {0.2f, -0.05f, -0.45f}},
    {"rthigh", "hip", {0.6f, -0.1f, 0}},
    {"rcalf", "rthigh", {0, -0.9f, 0}},
    {"rfoot", "rcalf", {0, -0.9f, 0}},
    {"rtoe01", "rfoot", {-0.2f, -0.05f, -0.45f}},
    {"rtoe02", "rfoot", {0.2f, -0.05f, -0.45f}},
};
inline constexpr const char* kGrondarBody = "grondar_body";
inline constexpr const char* kGrondarLegs = "grondar_legs";
inline constexpr const char* kGrondarArms = "grondar_arms";
inline const ArmourPiece kGrondarArmour[] = {
    hull("hip", {0, -0.2f, 0}, 1.4f, 1.2f, 1.8f, 1.4f, 0.8f, 0, kGrondarBody),
    tube("hip", {0, -0.5f, 0}, 0, 0.8f, 4.8f, nullptr),
    tube("butt", {0, 0, 0.3f}, 2, 0.55f, 0.9f, nullptr, 6),
    // The torso, its glacis, the two missile racks with four tubes each, three fins and two
    // exhaust stacks behind.
    hull("torso_polys", {0, 0.6f, 0.3f}, 2.5f, 1.9f, 3.2f, 2.3f, 2.0f, 0.6f, kGrondarBody),
    hull("torso_polys", {0, -1.0f, -2.1f}, 1.9f, 0.2f, 2.4f, 0.5f, 0.9f, 0.4f, kGrondarBody),
    hull("torso_polys", {-2.9f, 3.3f, -0.3f}, 1.1f, 1.5f, 1.1f, 1.5f, 0.8f, 0, kGrondarArms),
    hull("torso_polys", {2.9f, 3.3f, -0.3f}, 1.1f, 1.5f, 1.1f, 1.5f, 0.8f, 0, kGrondarArms),
    tube("torso_polys", {-3.35f, 3.65f, -1.85f}, 2, 0.22f, 0.2f, nullptr, 6),
    tube("torso_polys", {-2.45f, 3.65f, -1.85f}, 2, 0.22f, 0.2f, nullptr, 6),
    tube("torso_polys", {-3.35f, 2.95f, -1.85f}, 2, 0.22f, 0.2f, nullptr, 6),
    tube("torso_polys", {-2.45f, 2.95f, -1.85f}, 2, 0.22f, 0.2f, nullptr, 6),
    tube("torso_polys", {3.35f, 3.65f, -1.85f}, 2, 0.22f, 0.2f, nullptr, 6),
    tube("torso_polys", {2.45f, 3.65f, -1.85f}, 2, 0.22f, 0.2f, nullptr, 6),
    tube("torso_polys", {3.35f, 2.95f, -1.85f}, 2, 0.22f, 0.2f, nullptr, 6),
    tube("torso_polys", {2.45f, 2.95f, -1.85f}, 2, 0.22f, 0.2f, nullptr, 6),
    hull("torso_polys", {-1.0f, 1.5f, 2.9f}, 0.08f, 0.7f, 0.08f, 0.5f, 1.1f, -0.2f, kGrondarArms),
    hull("torso_polys", {0, 1.5f, 2.9f}, 0.08f, 0.7f, 0.08f, 0.5f, 1.1f, -0.2f, kGrondarArms),
    hull("torso_polys", {1.0f, 1.5f, 2.9f}, 0.08f, 0.7f, 0.08f, 0.5f, 1.1f, -0.2f, kGrondarArms),
    tube("torso_polys", {-1.7f, 2.6f, 2.2f}, 1, 0.35f, 1.6f, nullptr),
    tube("torso_polys", {1.7f, 2.6f, 2.2f}, 1, 0.35f, 1.6f, nullptr),
    // The cockpit sunk into the torso's brow, its canopy forward.
    hull("head", {0, 0, -0.3f}, 1.0f, 0.8f, 0.75f, 0.6f, 0.55f, 0.25f, kGrondarBody, true),
    // The arms: the shoulder actuator, the upper arm under its shoulder plate, the forearm;
    // a long cannon with a muzzle brake on the left, three laser barrels on the right.
    tube("larm", {0.4f, 0, 0.1f}, 0, 0.9f, 1.8f, nullptr),
    hull("larm", {0, -0.6f, -0.2f}, 0.95f, 1.3f, 1.05f, 1.45f, 1.2f, 0, kGrondarArms),
    hull("larm", {-0.1f, 0.9f, 0}, 1.3f, 1.6f, 1.0f, 1.3f, 0.45f, 0, kGrondarBody),
    hull("lhand", {0, -0.1f, -0.3f}, 0.8f, 1.2f, 0.8f, 1.2f, 0.75f, 0, kGrondarArms),
    tube("lhand", {0, -0.15f, -1.9f}, 2, 0.38f, 2.6f, nullptr),
    tube("lhand", {0, -0.15f, -3.3f}, 2, 0.55f, 0.45f, nullptr),
    tube("rarm", {-0.4f, 0, 0.1f}, 0, 0.9f, 1.8f, nullptr),
    hull("rarm", {0, -0.6f, -0.2f}, 0.95f, 1.3f, 1.05f, 1.45f, 1.2f, 0, kGrondarArms),
    hull("rarm", {0.1f, 0.9f, 0}, 1.3f, 1.6f, 1.0f, 1.3f, 0.45f, 0, kGrondarBody),
    hull("rhand", {0, -0.1f, -0.3f}, 0.8f, 1.2f, 0.8f, 1.2f, 0.75f, 0, kGrondarArms),
    tube("rhand", {-0.35f, 0.2f, -1.6f}, 2, 0.2f, 2.6f, nullptr, 6),
    tube("rhand", {0.35f, 0.2f, -1.6f}, 2, 0.2f, 2.6f, nullptr, 6),
    tube("rhand", {0, -0.4f, -1.6f}, 2, 0.2f, 2.6f, nullptr, 6),
    // Thick legs: the thigh, the knee with its plate forward, the shin, the ankle, a broad
    // square foot with its heel and two wide toes.
    hull("lthigh", {0, -1.5f, 0}, 0.85f, 1.05f, 1.15f, 1.35f, 1.55f, 0, kGrondarLegs),
    tube("lcalf", {0, 0, 0}, 0, 0.95f, 2.0f, nullptr),
    hull("lcalf", {0, -1.6f, 0.15f}, 1.0f, 1.15f, 0.85f, 0.95f, 1.5f, 0, kGrondarLegs),
    hull("lcalf", {0, -0.5f, -1.15f}, 0.85f, 0.3f, 0.75f, 0.12f, 0.9f, -0.2f, kGrondarLegs),
    tube("lfoot", {0, 0.05f, 0}, 0, 0.6f, 1.9f, nullptr),
    hull("lfoot", {0, -0.05f, 0.2f}, 1.45f, 1.9f, 1.15f, 1.5f, 0.3f, 0, kGrondarLegs),
    hull("lfoot", {0, -0.1f, 2.2f}, 0.7f, 0.5f, 0.55f, 0.35f, 0.2f, 0, kGrondarLegs),
    hull("ltoe01", {0, 0.05f, -0.8f}, 0.55f, 0.85f, 0.4f, 0.55f, 0.2f, 0.15f, kGrondarLegs),
    hull("ltoe02", {0, 0.05f, -0.8f}, 0.55f, 0.85f, 0.4f, 0.55f, 0.2f, 0.15f, kGrondarLegs),
    hull("rthigh", {0, -1.5f, 0}, 0.85f, 1.05f, 1.15f, 1.35f, 1.55f, 0, kGrondarLegs),
    tube("rcalf", {0, 0, 0}, 0, 0.95f, 2.0f, nullptr),
    hull("rcalf", {0, -1.6f, 0.15f}, 1.0f, 1.15f, 0.85f, 0.95f, 1.5f, 0, kGrondarLegs),
    hull("rcalf", {0, -0.5f, -1.15f}, 0.85f, 0.3f, 0.75f, 0.12f, 0.9f, -0.2f, kGrondarLegs),
    tube("rfoot", {0, 0.05f, 0}, 0, 0.6f, 1.9f, nullptr),
    hull("rfoot", {0, -0.05f, 0.2f}, 1.45f, 1.9f, 1.15f, 1.5f, 0.3f, 0, kGrondarLegs),
    hull("rfoot", {0, -0.1f, 2.2f}, 0.7f, 0.5f, 0.55f, 0.35f, 0.2f, 0, kGrondarLegs),
    hull("rtoe01", {0, 0.05f, -0.8f}, 0.55f, 0.85f, 0.4f, 0.55f, 0.2f, 0.15f, kGrondarLegs),
    hull("rtoe02", {0, 0.05f, -0.8f}, 0.55f, 0.85f, 0.4f, 0.55f, 0.2f, 0.15f, kGrondarLegs),
};

// The heavy chassis "dellor" (75 tons): an upright, broad-shouldered brawler with its cockpit in
// a raised hump between two shoulder missile boxes, a jump-jet pack behind, thick forearms each
// ending in a pair of cannon barrels under a heavy shoulder plate, and legs with hip, knee and
// ankle actuators on wide feet. About 12 m tall, in crimson and charcoal blotches.
inline constexpr MechPart kDellorParts[] = {
    {"hip", nullptr, {0, 2.0f, 0}},
    {"butt", "hip", {0, 0.15f, 0.5f}},
    {"torso", "hip", {0, 0.6f, 0}},
    {"torso_polys", "torso", {0, 0, 0}},
    {"head", "torso", {0, 0.95f, -0.2f}},
    {"fp_ltorso", "torso", {-0.9f, 0.95f, -0.5f}},
    {"fp_rtorso", "torso", {0.9f, 0.95f, -0.5f}},
    {"larm", "torso", {-1.35f, 0.15f, -0.15f}},
    {"lhand", "larm", {0, -0.2f, -0.8f}},
    {"fp_larm", "larm", {0, -0.25f, -1.6f}},
    {"rarm", "torso", {1.35f, 0.15f, -0.15f}},
    {"rhand", "rarm", {0, -0.2f, -0.8f}},
    {"fp_rarm", "rarm", {0, -0.25f, -1.6f}},
    {"lthigh", "hip", {-0.55f, -0.1f, 0}},
    {"lcalf", "lthigh", {0, -0.9f, 0}},
    {"lfoot", "lcalf", {0, -0.9f, 0}},
    {"ltoe01", "lfoot", {-0.18f, -0.05f, -0.42f}},
    {"ltoe02", "lfoot", {0.18f, -0.05f, -0.42f}},
    {"rthigh", "hip", {0.55f, -0.1f, 0}},
    {"rcalf", "rthigh", {0, -0.9f, 0}},
    {"rfoot", "rcalf", {0, -0.9f, 0}},
    {"rtoe01", "rfoot", {-0.18f, -0.05f, -0.42f}},
    {"rtoe02", "rfoot", {0.18f, -0.05f, -0.42f}},
};
inline constexpr const char* kDellorBody = "dellor_body";
inline constexpr const char* kDellorLegs = "dellor_legs";
inline constexpr const char* kDellorArms = "dellor_arms";
inline const ArmourPiece kDellorArmour[] = {
    hull("hip", {0, -0.15f, 0}, 1.2f, 1.1f, 1.5f, 1.3f, 0.7f, 0, kDellorBody),
    tube("hip", {0, -0.4f, 0}, 0, 0.7f, 4.0f, nullptr),
    tube("butt", {0, 0, 0.25f}, 2, 0.5f, 0.9f, nullptr, 6),
    // The torso, its glacis, the jump-jet pack behind and the two missile boxes on the
    // shoulders, four tubes each at the torso's firepoints.
    hull("torso_polys", {0, 0.3f, 0.2f}, 2.3f, 1.7f, 2.9f, 2.1f, 1.9f, 0.4f, kDellorBody),
    hull("torso_polys", {0, -0.9f, -1.9f}, 1.7f, 0.2f, 2.3f, 0.5f, 0.9f, 0.35f, kDellorBody),
    hull("torso_polys", {0, 0.5f, 2.5f}, 1.6f, 0.5f, 1.8f, 0.6f, 1.4f, 0, kDellorBody),
    hull("torso_polys", {-2.7f, 2.6f, -0.4f}, 0.9f, 1.3f, 0.9f, 1.3f, 0.7f, 0, kDellorArms),
    hull("torso_polys", {2.7f, 2.6f, -0.4f}, 0.9f, 1.3f, 0.9f, 1.3f, 0.7f, 0, kDellorArms),
    tube("torso_polys", {-3.05f, 2.9f, -1.75f}, 2, 0.2f, 0.2f, nullptr, 6),
    tube("torso_polys", {-2.35f, 2.9f, -1.75f}, 2, 0.2f, 0.2f, nullptr, 6),
    tube("torso_polys", {-3.05f, 2.3f, -1.75f}, 2, 0.2f, 0.2f, nullptr, 6),
    tube("torso_polys", {-2.35f, 2.3f, -1.75f}, 2, 0.2f, 0.2f, nullptr, 6),
    tube("torso_polys", {3.05f, 2.9f, -1.75f}, 2, 0.2f, 0.2f, nullptr, 6),
    tube("torso_polys", {2.35f, 2.9f, -1.75f}, 2, 0.2f, 0.2f, nullptr, 6),
    tube("torso_polys", {3.05f, 2.3f, -1.75f}, 2, 0.2f, 0.2f, nullptr, 6),
    tube("torso_polys", {2.35f, 2.3f, -1.75f}, 2, 0.2f, 0.2f, nullptr, 6),
    // The cockpit: a raised hump between the missile boxes, its canopy forward.
    hull("head", {0, 0.1f, -0.1f}, 1.0f, 1.1f, 0.7f, 0.8f, 0.75f, 0.3f, kDellorBody, true),
    // The arms: the shoulder actuator, the upper arm under its heavy shoulder plate, the
    // forearm and its two cannon barrels to the firepoint.
    tube("larm", {0.4f, 0, 0.15f}, 0, 0.7f, 1.4f, nullptr),
    hull("larm", {0, -0.4f, -0.3f}, 0.75f, 1.4f, 0.7f, 1.3f, 1.0f, 0, kDellorArms),
    hull("larm", {-0.1f, 0.75f, 0}, 1.1f, 1.4f, 0.85f, 1.1f, 0.4f, 0, kDellorBody),
    hull("lhand", {0, -0.1f, -0.4f}, 0.7f, 1.2f, 0.65f, 1.1f, 0.7f, 0, kDellorArms),
    tube("lhand", {-0.22f, -0.1f, -1.9f}, 2, 0.22f, 2.4f, nullptr, 6),
    tube("lhand", {0.22f, -0.1f, -1.9f}, 2, 0.22f, 2.4f, nullptr, 6),
    tube("rarm", {-0.4f, 0, 0.15f}, 0, 0.7f, 1.4f, nullptr),
    hull("rarm", {0, -0.4f, -0.3f}, 0.75f, 1.4f, 0.7f, 1.3f, 1.0f, 0, kDellorArms),
    hull("rarm", {0.1f, 0.75f, 0}, 1.1f, 1.4f, 0.85f, 1.1f, 0.4f, 0, kDellorBody),
    hull("rhand", {0, -0.1f, -0.4f}, 0.7f, 1.2f, 0.65f, 1.1f, 0.7f, 0, kDellorArms),
    tube("rhand", {-0.22f, -0.1f, -1.9f}, 2, 0.22f, 2.4f, nullptr, 6),
    tube("rhand", {0.22f, -0.1f, -1.9f}, 2, 0.22f, 2.4f, nullptr, 6),
    // The legs: the thigh, the knee actuator, the shin with its plate forward, the ankle, a
    // wide foot with its heel; the toes stand on the ground.
    hull("lthigh", {0, -1.4f, 0}, 0.7f, 0.9f, 1.0f, 1.2f, 1.45f, 0, kDellorLegs),
    tube("lcalf", {0, 0, 0}, 0, 0.8f, 1.7f, nullptr),
    hull("lcalf", {0, -1.5f, 0.15f}, 0.8f, 0.95f, 0.65f, 0.8f, 1.4f, 0, kDellorLegs),
    hull("lcalf", {0, -0.7f, -0.95f}, 0.65f, 0.3f, 0.6f, 0.1f, 1.0f, -0.2f, kDellorLegs),
    tube("lfoot", {0, 0.05f, 0}, 0, 0.5f, 1.6f, nullptr),
    hull("lfoot", {0, -0.05f, 0.15f}, 1.15f, 1.6f, 0.9f, 1.2f, 0.25f, 0, kDellorLegs),
    hull("lfoot", {0, -0.1f, 1.8f}, 0.55f, 0.45f, 0.45f, 0.3f, 0.18f, 0, kDellorLegs),
    hull("ltoe01", {0, 0.02f, -0.7f}, 0.45f, 0.75f, 0.32f, 0.5f, 0.16f, 0.15f, kDellorLegs),
    hull("ltoe02", {0, 0.02f, -0.7f}, 0.45f, 0.75f, 0.32f, 0.5f, 0.16f, 0.15f, kDellorLegs),
    hull("rthigh", {0, -1.4f, 0}, 0.7f, 0.9f, 1.0f, 1.2f, 1.45f, 0, kDellorLegs),
    tube("rcalf", {0, 0, 0}, 0, 0.8f, 1.7f, nullptr),
    hull("rcalf", {0, -1.5f, 0.15f}, 0.8f, 0.95f, 0.65f, 0.8f, 1.4f, 0, kDellorLegs),
    hull("rcalf", {0, -0.7f, -0.95f}, 0.65f, 0.3f, 0.6f, 0.1f, 1.0f, -0.2f, kDellorLegs),
    tube("rfoot", {0, 0.05f, 0}, 0, 0.5f, 1.6f, nullptr),
    hull("rfoot", {0, -0.05f, 0.15f}, 1.15f, 1.6f, 0.9f, 1.2f, 0.25f, 0, kDellorLegs),
    hull("rfoot", {0, -0.1f, 1.8f}, 0.55f, 0.45f, 0.45f, 0.3f, 0.18f, 0, kDellorLegs),
    hull("rtoe01", {0, 0.02f, -0.7f}, 0.45f, 0.75f, 0.32f, 0.5f, 0.16f, 0.15f, kDellorLegs),
    hull("rtoe02", {0, 0.02f, -0.7f}, 0.45f, 0.75f, 0.32f, 0.5f, 0.16f, 0.15f, kDellorLegs),
};

// A sample chassis' model: its name, its joints and armour, metres per body unit (its motion
// rig's), and the skin of its arms with the far model's coarser one.
struct ChassisModel {
  const char* name;
  const MechPart* parts;
  size_t partCount;
  const ArmourPiece* armour;
  size_t armourCount;
  float scale;
  const char* arms;
  const char* armsLo;
  qVec3 eye;  // the cockpit camera's place from the torso (the definition's attach desired_pos)
};
template <size_t P, size_t A>
constexpr ChassisModel chassisModel(const char* name, const MechPart (&parts)[P], const ArmourPiece (&armour)[A],
                                    float scale, const char* arms, const char* armsLo, qVec3 eye) {
  return {name, parts, P, armour, A, scale, arms, armsLo, eye};
}
inline const ChassisModel kChassisModels[] = {
    chassisModel("threnn", kThrennParts, kThrennArmour, motionsample::kRigs[0].scale, kArms, "threnn_arms_lo",
                 {0, 2.6f, -1.2f}),
    chassisModel("quenlet", kQuenletParts, kQuenletArmour, motionsample::kRigs[1].scale, kQuenletArms,
                 "quenlet_arms_lo", {0, 0.6f, -2.4f}),
    chassisModel("grondar", kGrondarParts, kGrondarArmour, motionsample::kRigs[2].scale, kGrondarArms,
                 "grondar_arms_lo", {0, 1.9f, -2.8f}),
    chassisModel("dellor", kDellorParts, kDellorArmour, motionsample::kRigs[3].scale, kDellorArms, "dellor_arms_lo",
                 {0, 2.2f, -2.0f}),
};

// Adds a convex polygon to m facing away from `inside`, textured once per `unit` metres.
inline void addFace(Model3D* m, std::vector<qVec3> p, qVec3 inside, Material* material, float unit) {
  auto sub = [](qVec3 a, qVec3 b) { return qVec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto length = [&](qVec3 a, qVec3 b) {
    const qVec3 d = sub(a, b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  };
  qVec3 centre{0, 0, 0};
  for (const qVec3& v : p) centre = {centre.x + v.x, centre.y + v.y, centre.z + v.z};
  const float k = 1.0f / static_cast<float>(p.size());
  centre = {centre.x * k, centre.y * k, centre.z * k};
  const qVec3 a = sub(p[1], p[0]), b = sub(p[2], p[1]);
  const qVec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  const qVec3 out = sub(centre, inside);
  if (n.x * out.x + n.y * out.y + n.z * out.z < 0) std::reverse(p.begin(), p.end());
  std::vector<qVec2> uv(p.size());
  if (p.size() == 4) {
    const float u = std::max(1.0f, std::round(length(p[1], p[2]) / unit));
    const float v = std::max(1.0f, std::round(length(p[0], p[1]) / unit));
    uv = {{0, v}, {0, 0}, {u, 0}, {u, v}};
  } else {
    for (size_t i = 0; i < p.size(); ++i) {
      const float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(p.size());
      uv[i] = {0.5f + 0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t)};
    }
  }
  gModModelAddPolygon(m, static_cast<int>(p.size()), p.data(), nullptr, uv.data(), 0, nullptr, nullptr, material, 0, 0,
                      nullptr, nullptr);
}

// Adds one armour piece to m (`sides` of a tube at most maxSides: the far model's are coarser).
inline void addArmour(Model3D* m, const ArmourPiece& a, Material* skin, Material* metal, Material* glass,
                      int maxSides) {
  const float unit = 3.0f;
  if (!a.tube) {
    const float y0 = a.at.y - a.halfHeight, y1 = a.at.y + a.halfHeight;
    const float zt = a.at.z - a.lean;
    const qVec3 c[8] = {{a.at.x - a.lowX, y0, a.at.z + a.lowZ}, {a.at.x + a.lowX, y0, a.at.z + a.lowZ},
                        {a.at.x + a.lowX, y0, a.at.z - a.lowZ}, {a.at.x - a.lowX, y0, a.at.z - a.lowZ},
                        {a.at.x - a.highX, y1, zt + a.highZ},   {a.at.x + a.highX, y1, zt + a.highZ},
                        {a.at.x + a.highX, y1, zt - a.highZ},   {a.at.x - a.highX, y1, zt - a.highZ}};
    const qVec3 inside{a.at.x, a.at.y, a.at.z - 0.5f * a.lean};
    static constexpr int faces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6},
                                        {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
    for (int f = 0; f < 6; ++f) {
      // Face 3 (z at its least) looks forward: the canopy on a head.
      Material* mat = (f == 3 && a.glass && glass) ? glass : skin;
      addFace(m, {c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]}, inside, mat, unit);
    }
    return;
  }
  const int n = std::min(a.sides, maxSides);
  auto point = [&](float along, float t) {
    const float u = a.radius * std::cos(t), v = a.radius * std::sin(t);
    switch (a.axis) {
      case 0: return qVec3{a.at.x + along, a.at.y + u, a.at.z + v};
      case 1: return qVec3{a.at.x + u, a.at.y + along, a.at.z + v};
      default: return qVec3{a.at.x + u, a.at.y + v, a.at.z + along};
    }
  };
  const float h = a.length / 2;
  std::vector<qVec3> end0, end1;
  for (int i = 0; i < n; ++i) {
    const float t0 = 6.2831853f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    const float t1 = 6.2831853f * (static_cast<float>(i) + 1.5f) / static_cast<float>(n);
    addFace(m, {point(-h, t0), point(h, t0), point(h, t1), point(-h, t1)}, a.at, skin ? skin : metal, unit);
    end0.push_back(point(-h, t0));
    end1.push_back(point(h, t0));
  }
  addFace(m, end0, a.at, metal, unit);
  addFace(m, end1, a.at, metal, unit);
}

inline gw_node* emptyNode(const char* name, qVec3 at = {0, 0, 0}) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwObject3DSetTranslate(n, at.x, at.y, at.z);
  return n;
}

// The body of chassis c under `parent`; `detail` 0 the full model, 1 the far one (coarser
// tubes, the arms' low-detail texture).
inline gw_node* chassisBody(const ChassisModel& c, gw_node* parent, int detail) {
  const float s = c.scale;
  Material* metal = flat({62, 64, 70});
  Material* glass = flat({40, 70, 95});
  std::vector<gw_node*> made;
  for (size_t i = 0; i < c.partCount; ++i) {
    const MechPart& p = c.parts[i];
    Model3D* m = nullptr;
    for (size_t k = 0; k < c.armourCount; ++k) {
      const ArmourPiece& a = c.armour[k];
      if (std::strcmp(a.node, p.name) != 0) continue;
      if (!m) m = gModModelNew();
      const char* skin = a.skin && detail && a.skin == c.arms ? c.armsLo : a.skin;
      addArmour(m, a, skin ? textured(skin) : nullptr, metal, glass, detail ? 5 : 8);
    }
    gw_node* n = m ? place(m, p.name, p.at.x * s, p.at.y * s, p.at.z * s, 0)
                   : emptyNode(p.name, {p.at.x * s, p.at.y * s, p.at.z * s});
    if (p.pitch != 0) gwObject3DSetRotate(n, p.pitch, 0, 0);
    gw_node* up = parent;
    for (gw_node* k : made)
      if (p.parent && std::strcmp(k->description, p.parent) == 0) up = k;
    gwNodeAddChild(up, n);
    made.push_back(n);
  }
  gwListFlushUpdates();
  return made.front();
}
inline gw_node* thrennBody(gw_node* parent, int detail) { return chassisBody(kChassisModels[0], parent, detail); }

// The library's trees of a chassis: "mech_<chassis>.flt" (the model whose first child is the
// body), "mech_<chassis>_1.flt" (the far model, its body one level deeper) and the cockpit cage
// "mech_<chassis>_hud.flt".
inline std::vector<const gw_node*> chassisTrees(const ChassisModel& c) {
  const std::string n = c.name;
  gw_node* near = emptyNode(("mech_" + n + ".flt").c_str());
  gw_node* body = emptyNode(n.c_str());
  gwNodeAddChild(near, body);
  chassisBody(c, body, 0);
  gw_node* far = emptyNode(("mech_" + n + "_1.flt").c_str());
  gw_node* holder = emptyNode((n + "_1").c_str());
  gw_node* farBody = emptyNode((n + "_lo").c_str());
  gwNodeAddChild(far, holder);
  gwNodeAddChild(holder, farBody);
  chassisBody(c, farBody, 1);
  gw_node* cage = emptyNode(("mech_" + n + "_hud.flt").c_str());
  // The cockpit the pilot looks out of: the cage hangs at the torso, so its pieces stand about
  // the cockpit camera's place, beyond the camera's near clip (1): a console across the bottom
  // of the view, its top edge 18 to 21 degrees below the line of sight (under a view 52 degrees
  // high), below the HUD's panels, so that their words stay on the view.
  Material* frame = flat({40, 44, 50});
  Material* console = flat({58, 62, 66});
  const qVec3 e = c.eye;
  const struct {
    const char* name;
    qVec3 half, at;
    Material* top;
  } pieces[] = {{"hud_console", {1.4f, 0.2f, 0.1f}, {0, -0.67f, -1.35f}, console}};
  for (const auto& b : pieces)
    gwNodeAddChild(cage, place(box(b.half, frame, b.top, 1), b.name, e.x + b.at.x, e.y + b.at.y, e.z + b.at.z, 0));
  gwListFlushUpdates();
  return {near, far, cage};
}
inline std::vector<const gw_node*> thrennTrees() { return chassisTrees(kChassisModels[0]); }

// The trees of every sample chassis.
inline std::vector<const gw_node*> allChassisTrees() {
  std::vector<const gw_node*> all;
  for (const ChassisModel& c : kChassisModels)
    for (const gw_node* t : chassisTrees(c)) all.push_back(t);
  return all;
}

// The limb stubs a mech shows where it lost an arm or a leg: inactive trees in the world,
// found by name and copied.
inline bool addLimbStubs(gw_node* world) {
  if (!world) return false;
  Material* burnt = flat({50, 40, 35});
  const struct {
    const char* name;
    qVec3 half;
  } stubs[] = {{"larm_stub01.flt", {0.25f, 0.25f, 0.3f}},
               {"rarm_stub01.flt", {0.25f, 0.25f, 0.3f}},
               {"lleg_stub01.flt", {0.25f, 0.3f, 0.25f}},
               {"rleg_stub01.flt", {0.25f, 0.3f, 0.25f}}};
  for (const auto& s : stubs) {
    gw_node* n = place(box(s.half, burnt, burnt, 1), s.name, 0, -100, 0, 0);
    gwNodeSetActive(n, 0);
    gwNodeAddChild(world, n);
  }
  return true;
}

// ---- the scripted scene ---------------------------------------------------------------------------

inline bool gScriptPrinted = false;
inline void scriptOutput(const char* format, va_list args) {
  gScriptPrinted = true;
  std::fprintf(stderr, "sampleData: ");
  std::vfprintf(stderr, format, args);
  std::fprintf(stderr, "\n");
}

// Copies the scripts into <run>/data/scripts, runs scene.gw from <run>/bin in a fresh scene
// (it writes qbd\scripted.qbd) and compiles the scripts into qbd\interp.qbd.
inline bool makeScripted(const std::string& sourceDir, const std::string& runDir) {
  std::error_code ec;
  std::filesystem::create_directories(runDir + "/data/scripts", ec);
  for (const char* name : kScripts) {
    std::filesystem::copy_file(sourceDir + "/" + name, runDir + "/data/scripts/" + name,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "sampleData: cannot copy the script %s\n", name);
      return false;
    }
  }
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(runDir + "/bin", ec);
  if (ec) return false;
  gClsFreeScene();
  gModReset();
  gModCreateModelArray();
  gScriptPrinted = false;
  bool ok;
  {
    CQInterp interp("interp.qbd", ".;qbd");
    interp.SetUseCompiled(false);
    interp.SetOutput(scriptOutput);
    ok = interp.Source((std::string(kScriptDir) + kScripts[0]).c_str()) && !gScriptPrinted &&
         plFileExists(kScriptedPath);
  }
  std::vector<interpcompile::Script> scripts;
  for (const char* name : kScripts) scripts.push_back({std::string(kScriptDir) + name});
  std::string error;
  if (ok && !interpcompile::write(plPathNative(kInterpArchivePath), scripts, &error)) {
    std::fprintf(stderr, "sampleData: %s\n", error.c_str());
    ok = false;
  }
  std::filesystem::current_path(back, ec);
  return ok;
}

// ---- the whole set ------------------------------------------------------------------------------------

// Makes the sample files from the sources in sourceDir into the run tree runDir; 0, or 1
// with a message on stderr.
inline int make(const std::string& sourceDir, const std::string& runDir) {
  sceneengine::start();
  int result = 1;
  Source world(sourceDir + "/world.qrd"), walker(sourceDir + "/walker.qrd");
  const std::string textures = runDir + "/" + kTextures, scene = runDir + "/" + kWorld;
  const std::string library = runDir + "/" + kLibrary;
  do {
    if (!world.root || !walker.root) {
      std::fprintf(stderr, "sampleData: cannot read world.qrd and walker.qrd in %s\n", sourceDir.c_str());
      break;
    }
    if (!plMkdirs((runDir + "/data/common/textures").c_str()) || !plMkdirs((runDir + "/bin/qbd").c_str())) {
      std::fprintf(stderr, "sampleData: cannot make the folders under %s\n", runDir.c_str());
      break;
    }
    // Textures.
    qImgArchiveContents archive;
    Random rnd;
    if (const qRdrValue* list = qRdrFind(world.root, "TEXTURES"))
      for (int i = 1; i + 1 <= qRdrItemCount(list); i += 2)
        if (item(list, i)->type == Q_RDR_STRING && item(list, i + 1)->type == Q_RDR_LIST)
          archive.images.push_back(texture(item(list, i)->s, item(list, i + 1), rnd));
    if (!qImgArchiveWrite(textures.c_str(), archive)) {
      std::fprintf(stderr, "sampleData: cannot write %s\n", textures.c_str());
      break;
    }
    // The world.
    const char* worldName = qRdrGetString(qRdrFind(world.root, "WORLD"), "name");
    if (!buildWorld(world.root) || !addLimbStubs(gwListFindNode(GW_LIST_ALL, worldName ? worldName : "world1")) ||
        gClsWriteQBDFile(scene.c_str()) != 0) {
      std::fprintf(stderr, "sampleData: cannot make the world %s\n", scene.c_str());
      break;
    }
    // The library, in a scene of its own.
    gClsFreeScene();
    std::vector<const gw_node*> roots;
    if (const qRdrValue* trees = qRdrFind(walker.root, "TREES"))
      for (int i = 1; i + 1 <= qRdrItemCount(trees); i += 2)
        if (item(trees, i)->type == Q_RDR_STRING && item(trees, i + 1)->type == Q_RDR_LIST)
          if (gw_node* root = buildTree(item(trees, i + 1))) roots.push_back(root);
    for (const gw_node* root : allChassisTrees()) roots.push_back(root);
    if (roots.empty() || !nodetree::write(library.c_str(), roots)) {
      std::fprintf(stderr, "sampleData: cannot make the library %s\n", library.c_str());
      break;
    }
    if (!makeScripted(sourceDir, runDir)) {
      std::fprintf(stderr, "sampleData: the scripted scene failed\n");
      break;
    }
    result = 0;
  } while (false);
  sceneengine::stop();
  return result;
}

}  // namespace sampledata
