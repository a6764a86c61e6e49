// A small mission world for the game's entity tests: a started scene graph with a world node
// of 40 x 40 cells of 100 units (from (0, 0) toward +x and -z), an optional wall, and fake
// vehicles and mechs that stand in for the real ones. Entities are deleted before the scene.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ai/aiPilot.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "qClass.h"
#include "qError.h"
#include "qModel.h"
#include "qUtil.h"
#include "qVideo.h"
#include "standingVehicle.h"
#include "world/entities.h"
#include "world/vehicles.h"

namespace korv3test {

class FakePilot : public CAiPilot {
 public:
  FakePilot() : CAiPilot(nullptr, CAiPilotParams()) {}
  void AfterThink(float) override {}
  int GetLancemateState() const override { return lancemateState; }
  const char* GetPilotName() const override { return name.c_str(); }
  int lancemateState = 0;
  std::string name;
};

class FakeController : public CController {
 public:
  CAiPilot* GetAiPilot() override { return pilot; }
  CAiPilot* pilot = nullptr;
};

// A vehicle that is or is not a mech, standing still, with a shut-down switch.
template <class Base>
class FakeOf : public StandingVehicle<Base> {
 public:
  FakeOf(gw_node* node, uint32_t team) : StandingVehicle<Base>(node, team) { controller.SetOwner(this); }
  CController* GetController() override { return &controller; }
  int IsShutDown() override { return shutDown; }
  bool IsHidden() override { return hidden; }
  bool IsSensorActive() override { return sensing && Base::IsSensorActive(); }
  FakeController controller;
  int shutDown = 0;
  bool hidden = false;
  bool sensing = true;
};
using FakeVehicle = FakeOf<CVehicle>;

class FakeMech : public FakeOf<CMech> {
 public:
  using FakeOf<CMech>::FakeOf;
  int EquipmentCount(const char* name) const override {
    const std::string n = name;
    return n == "bap" ? probe : n == "c3" ? c3 : n == "c3slave" ? c3slave : n == "ecm" ? ecm : 0;
  }
  int probe = 0, c3 = 0, c3slave = 0, ecm = 0;
};

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    qMatStackReset();
    qVidFrameNumber = 0;
    qTimerFrameTime = 0;
    gClsInit();
    gClsStartScene();
    gModInit();
    gModCreateModelArray();
    world_ = gwWorldNew();
    gwNodeSetDescription(world_, "world1");
    gwWorldSetOrigin(world_, 0, 0);
    gwWorldSetExtents(world_, 4000.0f, -4000.0f);
    gwWorldSetPartition(world_, 100, -100);
    SetMissionWorld(world_);
    SetPlayerMech(nullptr);
    SetDebugVehicle(nullptr);
    SetFollowedEntity(nullptr);
    SetPilotRecord(false, -1);
  }
  void TearDown() override {
    NamedEntityListDeleteAll();
    qEntDestroyAll();
    SetMissionWorld(nullptr);
    SetPlayerMech(nullptr);
    SetDebugVehicle(nullptr);
    SetFollowedEntity(nullptr);
    gClsTerminate();
    gModShutdown();
  }
  // An Object3d in the world at the point.
  gw_node* place(const char* name, float x, float y, float z) {
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwObject3DSetTranslate(n, x, y, z);
    gwNodeAddChild(world_, n);
    return n;
  }
  // A two-sided wall in the y, z plane at x, half size h, centred on (x, 0, z).
  gw_node* wall(float x, float z, float h, const char* name = "wall") {
    Material t{};
    MatlNew(&t);
    Model3D* m = gModModelNew();
    qVec3 p[4] = {{0, -h, -h}, {0, h, -h}, {0, h, h}, {0, -h, h}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwObject3DSetTranslate(n, x, 0, z);
    gwNodeSetModel(n, m);
    gwListFlushUpdates();
    gwNodeAddChild(world_, n);
    return n;
  }
  template <class T>
  T* make(const char* name, float x, float z, uint32_t team) {
    T* e = new T(place(name, x, 0, z), team);
    e->Update();
    return e;
  }
  gw_node* world_ = nullptr;
};

}  // namespace korv3test
