// Fuzzes the vehicle path net reader: any text is read as the top list of a version-105 net
// file, then a tank with supports and probes patrols the net for 300 frames over flat ground.
#include <cstdint>
#include <cstdio>

#include "fuzzReader.h"
#include "groundVehicle.h"
#include "player.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qList.h"
#include "qModel.h"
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FuzzReaderSetUpOnce("vehiclePathNet")) {
    // Each input makes and frees a scene: the pools keep their storage for the next one.
    gClsKeepPoolStorage(1);
    gModKeepModelStorage(1);
  }
  gClsInit();
  gClsStartScene();
  gModInit();
  gModCreateModelArray();
  gw_node* world = gwWorldNew();
  gwWorldSetOrigin(world, -2048, 2048);
  gwWorldSetExtents(world, 4096, -4096);
  gwWorldSetPartition(world, 256, -256);
  SetMissionWorld(world);
  ground(world);
  tankModel();
  SetNominalGravity(30.0f);
  SetVehicleFrameTime(1.0f / 30.0f);
  qTimerGameTime = 0.0f;

  qRdrValue* top = qRdrParseText(reinterpret_cast<const char*>(data), size);
  if (top) VehiclePathNetLoad(5, top, "fuzz");
  qRdrFree(top);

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
  }
  qEntDestroyAll();
  VehiclePathNetDeleteAll();
  SetMissionWorld(nullptr);
  gClsTerminate();
  gModShutdown();
  qErrClearRecords();
  return 0;
}
