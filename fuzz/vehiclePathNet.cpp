// Fuzzes the vehicle path net reader: any text is read as the top list of a version-105 net
// file, then a tank with supports and probes patrols the net for up to 300 frames over flat
// ground (fewer once the tank has come to rest for good, see FrameState).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "common/worldState.h"
#include "fuzzReader.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qList.h"
#include "qModel.h"
#include "qRandom.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"
#include "world/groundVehicle.h"
#include "world/player.h"
#include "world/vehicleAiController.h"
#include "world/vehicleDynamics.h"
#include "world/vehiclePathNet.h"
#include "world/vehiclePathNetList.h"

namespace {
gw_node* child(gw_node* parent, const char* name, float x, float y, float z) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwObject3DSetTranslate(n, x, y, z);
  gwNodeAddChild(parent, n);
  return n;
}

void ground(gw_node* world) {
  Material t{};
  MatlNew(&t);
  Model3D* m = gModModelNew();
  qVec3 p[4] = {{-2000, 0, -2000}, {-2000, 0, 2000}, {2000, 0, 2000}, {2000, 0, -2000}};
  gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 0, nullptr, nullptr);
  gw_node* n = gwObject3DNew();
  gwNodeSetModel(n, m);
  gwNodeSetAltitudeSurface(n, 1);
  gwListFlushUpdates();
  gwNodeAddChild(world, n);
}

void tankModel() {
  gw_node* tank = gwObject3DNew();
  gwNodeSetDescription(tank, "tank");
  const float sx[4] = {-1.5f, 1.5f, 1.5f, -1.5f}, sz[4] = {-2.5f, -2.5f, 2.5f, 2.5f};
  char name[16];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "support%02d", i);
    child(tank, name, sx[i], 0, sz[i]);
  }
  for (int i = 0; i < 12; ++i) {
    std::snprintf(name, sizeof name, "collide%02d", i);
    child(tank, name, float(i % 3) - 1.0f, 1.0f, float(i / 3) * 2.0f - 3.0f);
  }
}
// The scene every input runs on: the modules, the world with its ground and the tank model
// the vehicle is copied from. It is built once per process; an input adds a net and a vehicle
// and takes both away again.
struct Scene {
  gw_node* world = nullptr;
  int baseline = 0;
};

Scene build() {
  gClsInit();
  gClsStartScene();
  gModInit();
  gModCreateModelArray();
  Scene s;
  s.world = gwWorldNew();
  gwWorldSetOrigin(s.world, -2048, 2048);
  gwWorldSetExtents(s.world, 4096, -4096);
  gwWorldSetPartition(s.world, 256, -256);
  SetMissionWorld(s.world);
  ground(s.world);
  tankModel();
  gwListFlushUpdates();
  gwListPurge();
  s.baseline = gwNodeCountUsed();
  return s;
}

void tearDown() {
  SetMissionWorld(nullptr);
  gClsTerminate();
  gModShutdown();
}

// The frame-state loop below reads only inside the objects it is given: under clang (the fuzz
// build) it runs without hooks or checks, which cost more than a frame's own work otherwise.
#if defined(__clang__)
#define FUZZ_PLAIN_LOOP __attribute__((no_sanitize("coverage", "address", "undefined"), noinline))
#else
#define FUZZ_PLAIN_LOOP __attribute__((noinline))
#endif

// The whole state one frame of driving reads and writes, as bytes: the vehicle, its controller
// (the route, the AI state, the dynamics with every probe and support) and its node. The scene
// holds no player, so nothing the controller does waits on the clock alone: a frame that leaves
// these bytes as they were leaves the next frame nothing new to do either. Most tanks the
// fuzzer's nets make come to rest within a few frames (a node without links, no node near
// them), and the frames after that were most of an input's time.
//
// A tank at rest keeps a few rates and offsets of its dynamics decaying toward zero frame after
// frame, never reaching it within 300 frames: while the old and the new value of such a word
// are both floats under about 1e-10, the word counts as unchanged. Small counts and flags there
// (0 and 1 are no such floats) and every other byte must stay the same. The run stops after
// kStillFrames frames in a row that changed nothing else.
class FrameState {
 public:
  static constexpr int kStillFrames = 30;

  // False when the vehicle or its controller is of a type this does not know the size of.
  bool Start(CGroundVehicle* v) {
    still_ = 0;
    controller_ = dynamic_cast<CVehicleAiController*>(v->GetVehicleController());
    vehicle_ = v;
    known_ = typeid(*v) == typeid(CGroundVehicle) && controller_ &&
             typeid(*controller_) == typeid(CVehicleAiController) && v->GetNode();
    if (!known_) return false;
    const auto* base = static_cast<const unsigned char*>(dynamic_cast<const void*>(controller_));
    const auto* dyn = reinterpret_cast<const unsigned char*>(&controller_->dynamics);
    dynamicsFrom_ = size_t(dyn - base) / 4;
    dynamicsTo_ = (size_t(dyn - base) + sizeof(VehicleDynamics)) / 4;
    Changed();
    return true;
  }

  // After a frame: whether the last kStillFrames frames all left the state as it was.
  bool StillAfterFrame() {
    if (!known_) return false;
    if (Changed()) {
      still_ = 0;
      return false;
    }
    return ++still_ >= kStillFrames;
  }

 private:
  // Whether the state differs from the one kept, which it then replaces.
  bool Changed() {
    bool changed = keep(kept_, dynamic_cast<const void*>(vehicle_), kVehicleWords, 0, 0);
    changed |= keep(kept_ + kVehicleWords, dynamic_cast<const void*>(controller_), kControllerWords, dynamicsFrom_,
                    dynamicsTo_);
    changed |= keep(kept_ + kVehicleWords + kControllerWords, vehicle_->GetNode(), kNodeWords, 0, 0);
    return changed;
  }

  // A normal float under 2^-33 (about 1e-10) in magnitude, or zero.
  static bool tiny(uint32_t w) {
    const uint32_t e = (w >> 23) & 0xFFu;
    return (w & 0x7FFFFFFFu) == 0 || (e >= 1 && e <= 93);
  }

  // Words [from, to) may change between tiny floats. A loop of the harness's own: no comparison
  // hook per word (the fuzzer would take the state's bytes for input values worth trying) and
  // no intercepted memcmp.
  FUZZ_PLAIN_LOOP static bool keep(uint32_t* kept, const void* p, size_t words, size_t from, size_t to) {
    bool changed = false;
    for (size_t i = 0; i < words; ++i) {
      uint32_t w;
      std::memcpy(&w, static_cast<const unsigned char*>(p) + i * 4, 4);
      if (w != kept[i] && !(i >= from && i < to && tiny(w) && tiny(kept[i]))) changed = true;
      kept[i] = w;
    }
    return changed;
  }

  static constexpr size_t kVehicleWords = sizeof(CGroundVehicle) / 4;
  static constexpr size_t kControllerWords = sizeof(CVehicleAiController) / 4;
  static constexpr size_t kNodeWords = sizeof(gw_node) / 4;
  CGroundVehicle* vehicle_ = nullptr;
  CVehicleAiController* controller_ = nullptr;
  bool known_ = false;
  int still_ = 0;
  size_t dynamicsFrom_ = 0, dynamicsTo_ = 0;
  uint32_t kept_[kVehicleWords + kControllerWords + kNodeWords] = {};
};

// What an input leaves behind that a later run must match: the vehicle's last pose and
// speed, the nets and entities made, and the reports given.
struct Outcome {
  qMat34 pose{};
  qVec3 velocity{};
  int made = 0, nets = 0, reports = 0;
  bool operator==(const Outcome& o) const {
    return std::memcmp(&pose, &o.pose, sizeof pose) == 0 && std::memcmp(&velocity, &o.velocity, sizeof velocity) == 0 &&
           made == o.made && nets == o.nets && reports == o.reports;
  }
  // The same but for the pose and speed, which may differ by what the decaying rates of a
  // tank at rest still move it.
  bool Near(const Outcome& o) const {
    const qVec3 a[5] = {pose.X, pose.Y, pose.Z, pose.T, velocity},
                b[5] = {o.pose.X, o.pose.Y, o.pose.Z, o.pose.T, o.velocity};
    for (int i = 0; i < 5; ++i)
      if (!(std::fabs(a[i].x - b[i].x) <= 1e-4f && std::fabs(a[i].y - b[i].y) <= 1e-4f &&
            std::fabs(a[i].z - b[i].z) <= 1e-4f))
        return false;
    return made == o.made && nets == o.nets && reports == o.reports;
  }
};

// allFrames: step all 300 frames, also after the tank has come to rest.
Outcome run(const Scene& scene, const uint8_t* data, size_t size, bool allFrames) {
  Outcome out;
  SetNominalGravity(30.0f);
  SetVehicleFrameTime(1.0f / 30.0f);
  qTimerGameTime = 0.0f;
  // Links are chosen at random: the sequence starts from the input's own bytes, so a run
  // depends on its input alone and another input may take other turns.
  uint32_t seed = 2166136261u;
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
  qSRand(seed);
  qVidFrameNumber = 0;

  qRdrValue* top = qRdrParseText(reinterpret_cast<const char*>(data), size);
  if (top) VehiclePathNetLoad(5, top, "fuzz");
  qRdrFree(top);
  for (CVehiclePathNet* n = gVehiclePathNets; n; n = n->next) ++out.nets;

  if (CGroundVehicle* v = CreateGroundVehicle(nullptr, "tank", "patrol")) {
    const qVec3 at{0, 5, 0};
    v->PlaceAt(&at, 0);
    qRdrValue* common = qRdrParseText("health ( 100.0 )", 16);
    v->ReadParameters(common, "patrol", 5);
    qRdrFree(common);
    const char kDyn[] = "mode ( track ) rates ( 20.0 20.0 ) turns ( 4.0 2.0 )";
    qRdrValue* dyn = qRdrParseText(kDyn, sizeof kDyn - 1);
    int32_t probes = 0;
    if (ReadDynamicsParams(v, dyn, "patrol", "tank", &probes)) {
      PlaceCollisionProbes(v);
      v->PlaceAt(&at, 0);
      static FrameState state;
      const bool watch = !allFrames && state.Start(v);
      for (int i = 0; i < 300; ++i) {
        qTimerGameTime += 1.0f / 30.0f;
        ++qVidFrameNumber;
        v->Integrate(1.0f / 30.0f);
        if (watch && state.StillAfterFrame()) break;
      }
    }
    qRdrFree(dyn);
    if (const qMat34* m = gwObject3DGetMatrix(v->GetNode())) out.pose = *m;
    v->GetVelocity(&out.velocity);
  }
  out.made = qEntCount();
  out.reports = static_cast<int>(qErrRecords().size());
  qEntDestroyAll();
  VehiclePathNetDeleteAll();
  gwListPurge();
  qErrClearRecords();
  // Whatever the input made must be gone, or the next input would start on another scene.
  if (gwNodeCountUsed() != scene.baseline) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene scene = (FuzzReaderSetUpOnce("vehiclePathNet"), build());
  static unsigned long inputs = 0;
  const Outcome kept = run(scene, data, size, false);
  // The first inputs of a process and every 256th after them run again on a scene built
  // afresh: the kept scene must give what a fresh one gives, or it has kept something. Then
  // once more for all 300 frames: the frames a run leaves out once the tank is at rest must
  // not have moved it, nor made or reported anything.
  if (inputs < 64 || inputs % 256 == 0) {
    tearDown();
    scene = build();
    if (!(run(scene, data, size, false) == kept)) std::abort();
    if (!run(scene, data, size, true).Near(kept)) std::abort();
  }
  ++inputs;
  return 0;
}
