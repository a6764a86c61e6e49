// Fuzzes the vehicle path net reader: any text is read as the top list of a version-105 net
// file, then a tank with supports and probes patrols the net for 300 frames over flat ground.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzzReader.h"
#include "groundVehicle.h"
#include "player.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qList.h"
#include "qModel.h"
#include "qRandom.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"
#include "vehicleAiController.h"
#include "vehicleDynamics.h"
#include "vehiclePathNet.h"
#include "worldLeast.h"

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
};

Outcome run(const Scene& scene, const uint8_t* data, size_t size) {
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
  for (CVehiclePathNet* n = VehiclePathNetFirst(); n; n = n->next) ++out.nets;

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
      for (int i = 0; i < 300; ++i) {
        qTimerGameTime += 1.0f / 30.0f;
        ++qVidFrameNumber;
        v->Integrate(1.0f / 30.0f);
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
  const Outcome kept = run(scene, data, size);
  // The first inputs of a process and every 256th after them run again on a scene built
  // afresh: the kept scene must give what a fresh one gives, or it has kept something.
  if (inputs < 64 || inputs % 256 == 0) {
    tearDown();
    scene = build();
    if (!(run(scene, data, size) == kept)) std::abort();
  }
  ++inputs;
  return 0;
}
