// Fuzzes the weapons file: any reader text loaded as "weapons.qrd" onto a small world (a wall
// with damage callbacks, a floor), with the game's weapon definitions built for every type,
// gives a refused file or types that each fire a shot (or a beam) and fly a few frames without
// reading outside what was loaded; a small vehicle then reads a weapon list naming the types,
// and its weapon set fires in each fire mode; unloading gives back every node the module made.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzzKept.h"
#include "fuzzScratch.h"
#include "mech/standingVehicleBase.h"
#include "mech/weapon.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qMath.h"
#include "qModel.h"
#include "qRandom.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"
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

void frames(int n);

class Truck : public StandingVehicle<CVehicle> {
 public:
  explicit Truck(gw_node* node) : StandingVehicle<CVehicle>(node, 0), controller(this) {}
  CController* GetController() override { return &controller; }
  CVehicleController controller;
};

// The fixture vehicle's weapon list: every loaded type (at most 20, so that the set fills up)
// with a few rounds, at its gun.
void fireFromAVehicle(gw_node* world) {
  gw_node* body = gwObject3DNew();
  gwNodeSetDescription(body, "truck");
  gwWorldAddChild(world, body);
  gw_node* gun = gwObject3DNew();
  gwNodeSetDescription(gun, "gun");
  gwNodeAddChild(body, gun);
  std::string text = "weapons (";
  for (int i = 0; i < qWepTypeCount() && i < 20; ++i)
    if (qWepTypeAt(i)->key && !std::strchr(qWepTypeAt(i)->key, '"'))
      text += std::string(" (\"") + qWepTypeAt(i)->key + "\" " + std::to_string(i % 3) + " firepoint \"gun\")";
  text += " )";
  qRdrValue* block = qRdrParseText(text.c_str(), text.size());
  auto* truck = new Truck(body);
  truck->ReadWeapons(block);
  qRdrFree(block);
  CWeaponSet* set = truck->weaponSet;
  const qVec3 aim{0, 0, -60};
  set->SetAimPoint(&aim);
  for (int mode = 0; mode < 3; ++mode) {
    set->SetFireMode(mode);
    for (int f = 0; f < 4; ++f) {
      truck->controller.SetCommandFlag(f != 3);
      truck->UpdateWeapons(0.1f);
      qTimerGameTime += 0.1f;
      frames(1);
    }
    set->NextGroup();
  }
  set->ChooseFire(truck, 0.5f, 1.0f);
  set->FireAll(0.2f);
  set->DestroyWeakest(-1, false);
  set->DestroyAll();
  delete truck;
  gwWorldRemoveChild(world, body);
  gwNodeDeleteTree(body);
}

void frames(int n) {
  for (int i = 0; i < n; ++i) {
    qTimerFrameTime = 0.1f;
    gwListRunActionCallbacks();
  }
}

// What an input leaves that a later run of it must match: the types loaded, the nodes in use
// before unloading, and the reports given.
struct Outcome {
  int loaded = -1, types = 0, nodes = 0, reports = 0;
  bool operator==(const Outcome& o) const {
    return loaded == o.loaded && types == o.types && nodes == o.nodes && reports == o.reports;
  }
};

Outcome run(const std::string& path) {
  Outcome out;
  // Every run starts from the same random numbers and frame count (shots spread by the one,
  // and the check below compares two runs of one input).
  qSRand(1);
  qVidFrameNumber = 0;
  qMatStackReset();
  qImgInit(nullptr, 0);
  qEffInit();
  qWepInit();
  gw_node* world = gwWorldNew();
  gw_node* wall = square(world, "wall", -60, 0);
  square(world, "ground", -1, 1);
  qWepSetDestroyCallback(nullptr, wall, 1, onDamage);
  const int baseline = gwNodeCountUsed();

  out.loaded = qWepLoad(world, path.c_str(), CWeaponDef::CreateForType);
  if (out.loaded == 0) {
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
    fireFromAVehicle(world);
  }
  out.types = qWepTypeCount();
  out.nodes = gwNodeCountUsed();
  out.reports = static_cast<int>(qErrRecords().size());
  qWepUnload(CWeaponDef::DestroyForType);
  qEffTerminate();
  gwListPurge();
  if (gwNodeCountUsed() != baseline) std::abort();  // every node the module made is gone
  qWepRemoveHitCallbacks(wall);
  gwNodeDeleteTree(world);
  gwListPurge();
  gModMatlPurgeUnused();  // the fixture's own material, no longer used by any model
  qImgShutdown();
  qErrClearRecords();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    FuzzStartSceneModules();
    const std::filesystem::path d = FuzzScratchDir("weapons");
    return d.string();
  }();
  const std::string path = dir + "/weapons.qrd";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  const Outcome kept = run(path);
  const bool clean = FuzzSceneModulesAsStarted();
  const bool checked = FuzzCheckThisInput();
  // The first inputs of a process and every 256th after them run again on modules started
  // afresh: the kept modules must give what fresh ones give, or they have kept something.
  if (!clean || checked) {
    FuzzStopSceneModules();
    FuzzStartSceneModules();
    if (clean && (!(run(path) == kept) || !FuzzSceneModulesAsStarted())) std::abort();
  }
  return 0;
}
