// The cut-scenes' stage: the engine started headless on a run tree, one of its sample worlds
// loaded as a mission loads it (the kind's size script, its scene script, the texture archives),
// the sample chassis' models placed in it walking with their walk motion, a camera flown along a
// path of keys, shots drawn as a tracer and a flash, and each frame drawn by the software
// rasteriser into a 5-6-5 picture of the movie's size with the cut-scene's caption over its
// lower band. Used by tools/cutsceneData and its test.
//
// The walk: the motion's thigh, calf, torso, arm and hand tracks drive the model's joints
// directly; the feet stay level under the calves (the motion's foot tracks are the targets the
// mech code's leg solver aims for); the hip's height follows the motion and the whole body
// moves over the ground at the stride the motion was made for.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/plText.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/mechSkin.h"
#include "motionSample.h"
#include "movieWrite.h"
#include "propSample.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qVideo.h"
#include "world/gameInterp.h"

namespace cutscene {

struct Vec {
  double x = 0, y = 0, z = 0;
};
inline Vec lerp(Vec a, Vec b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// A mech walking in a straight line from (x, z) toward (toX, toZ) at `speed` m/s, starting
// `delay` seconds into the scene (standing until then), its stride `phase` cycles on. A name
// that is no chassis is a vehicle's model tree in the world's scene (the kit's "tank", "apc",
// "truck"), driven the same way.
struct Walker {
  const char* chassis;
  double x, z, toX, toZ;
  double speed = 7.0, delay = 0, phase = 0;
};
// Where the camera stands and what it looks at, `t` seconds into the scene; the camera moves
// smoothly between keys. With `follow` a walker's index, both are offsets from where that
// walker stands at the moment drawn.
struct CameraKey {
  double t;
  Vec eye, look;
  int follow = -1;
};
// A shot of walker `mech` at a point, `t` seconds in: a tracer for a third of a second, then a
// flash where it strikes for half a second.
struct Shot {
  double t;
  int mech;
  Vec at;
};
struct Caption {
  double from, to;
  std::string text;
};
struct Scene {
  const char* kind;  // the world kind: "c1" the valley, "c2" the lake basin, "c3" the snowfield
  int width = 320, height = 240, fps = 12;
  double seconds = 4;
  std::vector<Walker> walkers;
  std::vector<CameraKey> camera;
  std::vector<Shot> shots;
  std::vector<Caption> captions;
  int frames() const { return static_cast<int>(std::lround(seconds * fps)); }
};

// ---- the walk motion ---------------------------------------------------------------------------

// One frame of a motion: each object's rotation and translation.
struct Pose {
  std::map<std::string, std::pair<Vec, Vec>> joints;
};

// The frames of a .qan motion text.
inline std::vector<Pose> parseMotion(const std::string& text) {
  std::vector<Pose> frames;
  std::istringstream in(text);
  std::string line, current;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string word;
    if (!(l >> word) || word[0] == ';') continue;
    if (word == "Frame") {
      frames.emplace_back();
    } else if (word == "Object" && !frames.empty()) {
      l >> current;
    } else if ((word == "Rotation" || word == "Translation") && !frames.empty() && !current.empty()) {
      Vec v;
      l >> v.x >> v.y >> v.z;
      auto& j = frames.back().joints[current];
      (word == "Rotation" ? j.first : j.second) = v;
    }
  }
  return frames;
}

// The motion at `phase` cycles, between its two nearest frames.
inline Pose samplePose(const std::vector<Pose>& frames, double phase) {
  Pose out;
  if (frames.empty()) return out;
  const double f = (phase - std::floor(phase)) * frames.size();
  const size_t a = static_cast<size_t>(f) % frames.size(), b = (a + 1) % frames.size();
  const double t = f - std::floor(f);
  for (const auto& [name, j] : frames[a].joints) {
    auto other = frames[b].joints.find(name);
    const auto& k = other == frames[b].joints.end() ? j : other->second;
    out.joints[name] = {lerp(j.first, k.first, t), lerp(j.second, k.second, t)};
  }
  return out;
}

// ---- the stage ---------------------------------------------------------------------------------

class Stage {
 public:
  // Starts the engine in the run tree's bin folder (the current directory) and loads the kind's
  // world. ok() tells whether the world and its camera are there.
  explicit Stage(const Scene& scene) : scene_(scene) {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit("..\\data\\common\\qrdr");
    qVidSetHardwareMode(0);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qImgInit(nullptr, 0);
    gModInit();
    gClsInit();
    qRndrInit();
    qRndrSetGfxFlags(nullptr, -1);
    // One band: the same picture whatever the machine's cores.
    qRndrSetRenderThreads(1);
    frame_.assign(static_cast<size_t>(scene.width) * scene.height, 0);
    qRndrRect rect{0, 0, scene.width, scene.height};
    qRndrSetTarget(frame_.data(), &rect, 16, scene.width * 2);
    qRndrOpen();
    qRndrSpanBufferOpen(scene.height);
    SetTextureDirectory("..\\data\\common\\textures");
    qImgAddTextureArchive("texture", 0, 0);
    qImgAddTextureArchive("mechtexS", 0, 0);
    CQInterp* interp = GameInterp();
    interp->DefineTrue("USEQBD");
    const std::string kind = scene.kind;
    interp->Source(("support\\" + kind + "size.gw").c_str());
    gClsStartScene();
    gModCreateModelArray();
    if (!GameInterpRunScript((kind + ".gs").c_str())) return;
    world_ = gwListFindNode(GW_LIST_ALL, "world1");
    camera_ = gwListFindNode(GW_LIST_ALL, "camera1");
    if (!world_ || !camera_) return;
    if (gw_node* w = gwListFindNode(GW_LIST_ALL, "window1")) gwWindowSetResolution(w, scene.width, scene.height);
    if (gw_node* d = gwListFindNode(GW_LIST_ALL, "display")) gwDisplaySetResolution(d, scene.width, scene.height);
    if (gw_node* horizon = gwListFindNode(GW_LIST_ALL, "horizon")) gwCameraSetHorizon(camera_, horizon);
    const auto* fog = static_cast<const gw_world*>(world_->class_data);
    clear_ =
        static_cast<uint16_t>(static_cast<int>(fog->fog_color.x * 31) << 11 |
                              static_cast<int>(fog->fog_color.y * 63) << 5 | static_cast<int>(fog->fog_color.z * 31));
    placeMechs();
    placeShotModels();
    qImgLoadTextureGroup(-1);
    ok_ = true;
  }
  ~Stage() {
    if (font_) plTextFreeFont(font_);
    CMechLib::Unload();  // the model library and the chassis definitions with their skins
    GameInterpFree();
    gClsTerminate();
    gModShutdown();
    qImgShutdown();
    qRndrShutdown();
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  bool ok() const { return ok_; }
  int mechsPlaced() const { return static_cast<int>(mechs_.size()); }

  // Frame n of the scene.
  moviewrite::Picture render(int n) {
    const double t = static_cast<double>(n) / scene_.fps;
    for (size_t i = 0; i < mechs_.size(); ++i) pose(mechs_[i], scene_.walkers[i], t);
    shots(t);
    aimCamera(t);
    qRndrFillAtReset(clear_);
    gwCameraRender(camera_, 0, 1);
    caption(t);
    moviewrite::Picture p;
    p.width = scene_.width;
    p.height = scene_.height;
    p.rgb.reserve(frame_.size());
    for (uint16_t v : frame_) {
      const int r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
      p.rgb.push_back({static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                       static_cast<uint8_t>(b << 3 | b >> 2)});
    }
    return p;
  }

  // The walker's feet on the ground `t` seconds in: where it stands and the way it faces.
  Vec walkerAt(const Walker& w, double t, double* yaw = nullptr) const {
    const double dx = w.toX - w.x, dz = w.toZ - w.z, length = std::max(1e-6, std::hypot(dx, dz));
    const double s = std::min(length, std::max(0.0, t - w.delay) * w.speed);
    Vec at{w.x + dx / length * s, 0, w.z + dz / length * s};
    at.y = groundAt(at.x, at.z);
    // The chassis faces -z: turned by yaw it faces (-sin yaw, -cos yaw).
    if (yaw) *yaw = std::atan2(-dx, -dz);
    return at;
  }

  double groundAt(double x, double z) const {
    gw_di_result r{};
    const qVec3 p{static_cast<float>(x), 2000.0f, static_cast<float>(z)};
    if (!world_ || gwDIGroundHeight(world_, &p, &r) != 0 || r.count == 0) return 0;
    return r.hits[0].point.y;
  }

 private:
  struct Mech {
    gw_node* root = nullptr;
    std::map<std::string, gw_node*> joints;
    std::vector<Pose> walk;
    double stride = motionsample::kStride;
  };

  void placeMechs() {
    CMechLib::OpenModelLibrary("qbd\\mechlib.qbd");
    for (const Walker& w : scene_.walkers) {
      Mech m;
      const int chassis = CMechLib::FindChassis(w.chassis);
      gw_node* library = chassis >= 0 ? CMechLib::LoadMechModel(chassis, 0) : gwListFindNode(GW_LIST_ALL, w.chassis);
      if (!library) {
        std::fprintf(stderr, "cut-scene: no model of the chassis or vehicle %s\n", w.chassis);
        continue;
      }
      if (chassis >= 0)
        if (CMechDefinition* def = CMechLib::ChassisDefinition(chassis); def && def->skins)
          def->skins->ApplyDefault(library);
      m.root = gwNodeCopyTree(library, 1, 1);
      gwNodeSetActive(m.root, 1);
      // Walking, the mech leaves the cell it was put in: a landmark, it is a direct child of
      // the world, looked at wherever it stands.
      gwNodeSetLandmark(m.root, 1);
      noGround(m.root);
      gwNodeAddChild(world_, m.root);
      for (const motionsample::Rig& r : motionsample::kRigs)
        if (std::strcmp(r.name, w.chassis) == 0) {
          m.walk = parseMotion(motionsample::walk(r));
          m.stride = 3.0 * r.scale;
        }
      for (const auto& [name, unused] : m.walk.empty() ? Pose{}.joints : m.walk.front().joints)
        if (gw_node* j = gwNodeFindSubNode(m.root, name.c_str())) m.joints[name] = j;
      mechs_.push_back(std::move(m));
    }
  }

  // Nothing of the tree is ground to stand on: the walkers' ground is the land under them.
  static void noGround(gw_node* n) {
    gwNodeSetAltitudeSurface(n, 0);
    for (int i = 0; i < n->child_count; ++i) noGround(n->children[i]);
  }

  void pose(Mech& m, const Walker& w, double t) {
    double yaw = 0;
    const Vec at = walkerAt(w, t, &yaw);
    gwObject3DSetTranslate(m.root, static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
    gwObject3DSetRotate(m.root, 0, static_cast<float>(yaw), 0);
    const double walked = std::max(0.0, t - w.delay) * w.speed;
    const Pose p = samplePose(m.walk, w.phase + walked / m.stride);
    double pitch[2] = {0, 0};  // each leg's thigh and calf angles together
    for (const auto& [name, j] : p.joints) {
      auto node = m.joints.find(name);
      if (node == m.joints.end()) continue;
      const bool foot = name == "lfoot" || name == "rfoot";
      if (foot) continue;
      if (name == "lthigh" || name == "lcalf") pitch[0] += j.first.x;
      if (name == "rthigh" || name == "rcalf") pitch[1] += j.first.x;
      const Vec& tr = j.second;
      gwObject3DSetRotate(node->second, static_cast<float>(j.first.x), static_cast<float>(j.first.y),
                          static_cast<float>(j.first.z));
      // The hip stays over the body's place: the motion's travel is the body's walk.
      gwObject3DSetTranslate(node->second, static_cast<float>(tr.x), static_cast<float>(tr.y),
                             name == "hip" ? 0.0f : static_cast<float>(tr.z));
    }
    for (int side = 0; side < 2; ++side) {
      auto node = m.joints.find(side ? "rfoot" : "lfoot");
      if (node != m.joints.end()) gwObject3DSetRotate(node->second, static_cast<float>(-pitch[side]), 0, 0);
    }
    gwNodeMarkWorldStale(m.root);
  }

  void placeShotModels() {
    if (scene_.shots.empty()) return;
    propsample::Mesh beam;
    beam.material(nullptr, 255, 240, 160);
    beam.box(-0.6, -0.6, -1, 0.6, 0.6, 0, true);
    propsample::Mesh flash;
    flash.material(nullptr, 255, 200, 90);
    flash.boulder(0, 0, 0, 1, 17u);
    const std::string script = propsample::model("cut_tracer", beam, {0, -500, 0}, nullptr) +
                               propsample::model("cut_flash", flash, {0, -500, 0}, nullptr);
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') GameInterp()->Execute(line.c_str());
    tracer_ = gwListFindNode(GW_LIST_ALL, "cut_tracer");
    flash_ = gwListFindNode(GW_LIST_ALL, "cut_flash");
    // Landmarks, as the mechs: they move wherever the shot goes.
    for (gw_node* n : {tracer_, flash_})
      if (n) {
        gwNodeSetLandmark(n, 1);
        noGround(n);
        gwNodeAddChild(world_, n);
      }
  }

  // Where the walker's gun is: at the right arm's height, ahead of its body.
  Vec gunOf(int i, double t) const {
    double yaw = 0;
    const Vec at = walkerAt(scene_.walkers[static_cast<size_t>(i)], t, &yaw);
    return {at.x - std::sin(yaw) * 4 + std::cos(yaw) * 3.5, at.y + 8.5, at.z - std::cos(yaw) * 4 - std::sin(yaw) * 3.5};
  }

  static constexpr double kTracer = 0.34;

  void shots(double t) {
    bool tracer = false, flash = false;
    for (const Shot& s : scene_.shots) {
      if (s.mech < 0 || s.mech >= static_cast<int>(scene_.walkers.size())) continue;
      if (tracer_ && t >= s.t && t < s.t + kTracer) {
        const Vec from = gunOf(s.mech, t);
        const double dx = s.at.x - from.x, dy = s.at.y - from.y, dz = s.at.z - from.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The tracer's head runs from the gun to the point over its time.
        const double head = std::min(1.0, (t - s.t) / kTracer + 0.25);
        gwObject3DSetScale(tracer_, 1, 1, static_cast<float>(length * std::min(head, 0.6)));
        gwObject3DSetRotate(tracer_, static_cast<float>(std::atan2(dy, std::hypot(dx, dz))),
                            static_cast<float>(std::atan2(-dx, -dz)), 0);
        const Vec tip = lerp(from, s.at, head);
        gwObject3DSetTranslate(tracer_, static_cast<float>(tip.x), static_cast<float>(tip.y),
                               static_cast<float>(tip.z));
        tracer = true;
      }
      if (flash_ && t >= s.t + kTracer && t < s.t + kTracer + 0.5) {
        const double grow = 5 + 24 * (t - s.t - kTracer);
        gwObject3DSetScale(flash_, static_cast<float>(grow), static_cast<float>(grow), static_cast<float>(grow));
        gwObject3DSetTranslate(flash_, static_cast<float>(s.at.x), static_cast<float>(s.at.y),
                               static_cast<float>(s.at.z));
        flash = true;
      }
    }
    if (tracer_) gwNodeSetActive(tracer_, tracer);
    if (flash_) gwNodeSetActive(flash_, flash);
  }

  void aimCamera(double t) {
    const std::vector<CameraKey>& keys = scene_.camera;
    if (keys.empty()) return;
    size_t k = 0;
    while (k + 1 < keys.size() && keys[k + 1].t <= t) ++k;
    const auto placed = [&](const CameraKey& key, Vec v) {
      if (key.follow < 0 || key.follow >= static_cast<int>(scene_.walkers.size())) return v;
      const Vec at = walkerAt(scene_.walkers[static_cast<size_t>(key.follow)], t);
      return Vec{at.x + v.x, at.y + v.y, at.z + v.z};
    };
    Vec eye = placed(keys[k], keys[k].eye), look = placed(keys[k], keys[k].look);
    if (k + 1 < keys.size() && t > keys[k].t) {
      // Eased between the keys: the camera starts and stops gently.
      const double u = std::clamp((t - keys[k].t) / std::max(1e-6, keys[k + 1].t - keys[k].t), 0.0, 1.0);
      const double e = u * u * (3 - 2 * u);
      eye = lerp(eye, placed(keys[k + 1], keys[k + 1].eye), e);
      look = lerp(look, placed(keys[k + 1], keys[k + 1].look), e);
    }
    const double dx = look.x - eye.x, dy = look.y - eye.y, dz = look.z - eye.z;
    gwCameraSetTranslate(camera_, static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z));
    gwCameraSetRotate(camera_, static_cast<float>(std::atan2(dy, std::hypot(dx, dz))),
                      static_cast<float>(std::atan2(-dx, -dz)), 0);
  }

  // The caption of the moment, white on a darkened band along the bottom of the picture.
  void caption(double t) {
    const Caption* c = nullptr;
    for (const Caption& k : scene_.captions)
      if (t >= k.from && t < k.to) c = &k;
    if (!c) return;
    const int band = std::max(12, scene_.height / 8);
    for (int y = scene_.height - band; y < scene_.height; ++y)
      for (int x = 0; x < scene_.width; ++x) {
        uint16_t& v = frame_[static_cast<size_t>(y) * scene_.width + x];
        v = static_cast<uint16_t>((v >> 2) & 0x39E7);  // a quarter of each channel
      }
    // The largest font up to two fifths of the band whose line fits across the picture.
    int w = 0;
    for (int size = std::max(8, band * 2 / 5); size >= 8; --size) {
      if (!font_ || fontSize_ != size) {
        if (font_) plTextFreeFont(font_);
        plFontDesc d;
        d.height = -size;
        d.weight = 700;
        d.quality = 4;
        std::strcpy(d.face, "Arial");
        font_ = plTextCreateFont(d);
        fontSize_ = size;
      }
      if (!font_) return;
      plTextMeasure(font_, c->text, &w, nullptr);
      if (w <= scene_.width - 8) break;
    }
    plTextTarget target{frame_.data(), scene_.width, scene_.height, scene_.width * 2, 6};
    plTextMetrics m{band / 2, band / 2, 0};
    plTextGetMetrics(font_, &m);
    const int x = std::max(2, (scene_.width - w) / 2), y = scene_.height - band + (band - m.height) / 2;
    plTextDraw(font_, target, x + 1, y + 1, c->text, 0x000000);
    plTextDraw(font_, target, x, y, c->text, 0xF0F0F0);
  }

  Scene scene_;
  std::vector<uint16_t> frame_;
  gw_node* world_ = nullptr;
  gw_node* camera_ = nullptr;
  gw_node* tracer_ = nullptr;
  gw_node* flash_ = nullptr;
  uint16_t clear_ = 0;
  std::vector<Mech> mechs_;
  plFont* font_ = nullptr;
  int fontSize_ = 0;
  bool ok_ = false;
};

}  // namespace cutscene
