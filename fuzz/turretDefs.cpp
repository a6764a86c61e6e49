// Fuzzes the turret definitions: any text is read as "aiTurrets.qrd" and the turrets made over
// a small fixture world (two turret models, a power node, the player ahead of them), then 300
// updates run with the player seen; the turrets go with the world.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/worldState.h"
#include "fuzzInput.h"
#include "fuzzKept.h"
#include "fuzzReader.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qRandom.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "world/entities.h"
#include "world/sensors.h"
#include "world/turret.h"

namespace {

gw_node* object(gw_node* parent, const char* name, float x, float y, float z) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwObject3DSetTranslate(n, x, y, z);
  if (parent->class_type == GW_CLASS_WORLD)
    gwWorldAddChild(parent, n);
  else
    gwNodeAddChild(parent, n);
  return n;
}

void turretModel(gw_node* world, const char* name, float x) {
  gw_node* n = object(world, name, x, 0, 0);
  object(n, "healthy", 0, 0, 0);
  gw_node* base = object(n, "base", 0, 0, 0);
  gw_node* barrel = object(base, "barrel", 0, 1, 0);
  object(barrel, "fp1", -0.5f, 0, -2);
  object(barrel, "fp2", 0.5f, 0, -2);
  object(barrel, "flash", 0, 0, -2);
}

// What an input leaves that a later run of it must match: the entities made, where each
// ended, and the reports given.
struct Outcome {
  std::vector<qMat34> poses;
  int made = 0, reports = 0;
  bool operator==(const Outcome& o) const {
    return made == o.made && reports == o.reports && poses.size() == o.poses.size() &&
           (poses.empty() || std::memcmp(poses.data(), o.poses.data(), poses.size() * sizeof(qMat34)) == 0);
  }
};

Outcome run(const uint8_t* data, size_t size) {
  Outcome out;
  // Every run starts from the same random numbers and frame count: a turret's aim and fire
  // draw on both, and the check below compares two runs of one input.
  qSRand(1);
  qVidFrameNumber = 0;
  FuzzWriteFile("aiTurrets.qrd", data, size);
  qEffInit();
  qWepInit();
  gw_node* world = gwWorldNew();
  gwNodeSetDescription(world, "world1");
  SetMissionWorld(world);
  turretModel(world, "gun1", 0);
  turretModel(world, "gun2", 20);
  object(object(world, "power", 0, 0, 0), "switch", 0, 0, 0);
  auto* player = new CWorldEntity(object(world, "player", 0, 1, -50), 1);
  player->Update();
  SetPlayerMech(player);
  const int before = qEntCount();
  CreateTurrets("aiTurrets.qrd");
  for (int i = before; i < qEntCount(); ++i)
    if (CWorldEntity* w = qEntAt(i)->AsWorldEntity())
      if (w->AsTurret()) w->contacts.push_back(new SensorContact(w, player));
  qTimerGameTime = 0;
  // An input that made no entity would only step the player, the same for every such input
  // (most of the inputs the fuzzer tries): the frames run when the input made one.
  for (int frame = 0; frame < (qEntCount() > before ? 300 : 0); ++frame) {
    ++qVidFrameNumber;
    qTimerFrameTime = 0.05f;
    qTimerGameTime += 0.05f;
    for (int i = 0; i < qEntCount(); ++i) qEntAt(i)->Integrate(0.05f);
    if (frame == 150) gwNodeSetActive(gwListFindNode(GW_LIST_ALL, "power"), 0);
  }
  out.made = qEntCount();
  for (int i = 0; i < qEntCount(); ++i)
    if (const qMat34* m = gwObject3DGetMatrix(qEntAt(i)->GetNode())) out.poses.push_back(*m);
  out.reports = static_cast<int>(qErrRecords().size());
  SetPlayerMech(nullptr);
  qEntDestroyAll();
  UnloadTurrets();
  SetMissionWorld(nullptr);
  qWepUnload(nullptr);
  qEffTerminate();
  gwNodeDeleteTree(world);
  gwListPurge();
  qErrClearRecords();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  if (FuzzReaderSetUpOnce("turretDefs")) {
    qImgInit(nullptr, 0);
    FuzzStartSceneModules();
  }
  const Outcome kept = run(data, size);
  const bool clean = FuzzSceneModulesAsStarted();
  const bool checked = FuzzCheckThisInput();
  // The first inputs of a process and every 256th after them run again on modules started
  // afresh: the kept modules must give what fresh ones give, or they have kept something.
  if (!clean || checked) {
    FuzzStopSceneModules();
    FuzzStartSceneModules();
    if (clean && !(run(data, size) == kept)) std::abort();
    if (clean && !FuzzSceneModulesAsStarted()) std::abort();
    if (!FuzzSceneModulesAsStarted()) {
      FuzzStopSceneModules();
      FuzzStartSceneModules();
    }
  }
  return 0;
}
