// Fuzzes the weapons file: any reader text loaded as "weapons.qrd" onto a small world (a wall
// with damage callbacks, a floor) gives a refused file or types that each fire a shot (or a
// beam) and fly a few frames without reading outside what was loaded; unloading gives back
// every node the module made.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzzScratch.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qMath.h"
#include "qModel.h"
#include "qReader.h"
#include "qUtil.h"
#include "qWeapon.h"

namespace {

gw_node* square(gw_node* world, const char* name, float z, int floor) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwWorldAddChild(world, n);
  Material t{};
  MatlNew(&t);
  Model3D* m = gModModelNew();
  qVec3 wall[4] = {{-20, -20, z}, {20, -20, z}, {20, 20, z}, {-20, 20, z}};
  qVec3 ground[4] = {{-200, z, -200}, {200, z, -200}, {200, z, 200}, {-200, z, 200}};
  gModModelAddPolygon(m, 4, floor ? ground : wall, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1,
                      nullptr, nullptr);
  gwNodeSetModel(n, m);
  return n;
}

int onDamage(void*, const QWepType*, const gw_di_hit* hit, float damage) {
  if (damage > 5) qWepSetKilled(1, hit);
  qWepSetHealthFraction(0.5f);
  return 0;
}

void frames(int n) {
  for (int i = 0; i < n; ++i) {
    qTimerFrameTime = 0.1f;
    gwListRunActionCallbacks();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    const std::filesystem::path d = FuzzScratchDir("weapons");
    return d.string();
  }();
  const std::string path = dir + "/weapons.qrd";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  qMatStackReset();
  qImgInit(nullptr, 0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  qEffInit();
  qWepInit();
  gw_node* world = gwWorldNew();
  gw_node* wall = square(world, "wall", -60, 0);
  square(world, "ground", -1, 1);
  qWepSetDestroyCallback(nullptr, wall, 1, onDamage);
  const int baseline = gwNodeCountUsed();

  if (qWepLoad(world, path.c_str(), nullptr) == 0) {
    const qVec3 from{0, 0, 0}, ahead{0, 0, -1}, down{0, -1, 0};
    const qVec3 lock{5, 0, -60};
    QWepBeam* beams[8] = {};
    int beamCount = 0;
    for (int i = 0; i < qWepTypeCount() && i < 64; ++i) {
      QWepType* t = qWepTypeAt(i);
      if ((t->flags & QWEP_BEAM) && beamCount < 8) {
        beams[beamCount] = qWepBeamCreate(t, nullptr, nullptr, &from, &ahead, 8);
        qWepBeamStart(beams[beamCount++]);
      } else {
        int count = 1;
        qWepSetLockTarget(&count, &lock);
        qWepFireProjectile(t, nullptr, nullptr, &from, (t->flags & QWEP_MINE) ? &down : &ahead, nullptr, 0, nullptr);
        qWepFireProjectile(t, nullptr, nullptr, &from, &ahead, nullptr, 0, nullptr);
        qWepSetLockTarget(nullptr, nullptr);
      }
      float d = 0;
      qWepAimElevation(t, &from, &lock, &d);
    }
    frames(6);
    for (int i = 0; i < qWepTypeCount() && i < 64; ++i) qWepDetonate(qWepTypeAt(i), nullptr, nullptr);
    frames(2);
    for (int i = 0; i < beamCount; ++i) {
      qWepBeamStop(beams[i]);
      qWepBeamFree(beams[i]);
    }
  }
  qWepUnload(nullptr);
  qEffTerminate();
  gwListPurge();
  if (gwNodeCountUsed() != baseline) std::abort();  // every node the module made is gone
  qWepRemoveHitCallbacks(wall);
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  qErrClearRecords();
  return 0;
}
