// Ground vehicles over a world built in code: flat ground, a plateau with a ledge, a wall, a
// ceiling and a floor of material class 5, each in its own stretch of the world; and a "tank"
// model tree with four supports, twelve collision probes, body, turret, gun with its three
// firepoints, shadow and both tracks, from which the tests make driving vehicles.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/worldLinks.h"
#include "qList.h"
#include "qModel.h"
#include "qPathNet.h"
#include "qRandom.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "world/groundVehicle.h"
#include "world/player.h"
#include "world/vehicleAiController.h"
#include "world/vehicleDynamics.h"
#include "world/vehiclePathNet.h"
#include "worldFakes.h"

namespace vehiclefixture {

inline constexpr float kDt = 1.0f / 30.0f;

// Stretches of the world (x ranges) so that the cases do not meet each other's shapes.
inline constexpr float kFlatX = 0.0f;     // flat ground, -150..150
inline constexpr float kLedgeX = 400.0f;  // plateau at 10 for z > -20, ground at 0 beyond
inline constexpr float kWallX = 800.0f;   // a wall across z = -60
inline constexpr float kCeilingX = 1200.0f;
inline constexpr float kClass5X = 1600.0f;

class VehicleWorld : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Centred on the origin, so that the stretches below lie inside it.
    gwWorldSetOrigin(world_, -2000.0f, 2000.0f);
    gwWorldSetExtents(world_, 4000.0f, -4000.0f);
    gwWorldSetPartition(world_, 100.0f, -100.0f);
    qListPoolInit(64);
    qRdrInit(nullptr);
    qWepInit();
    qSRand(1);
    qTimerGameTime = 0.0f;
    SetNominalGravity(30.0f);
    SetVehicleFrameTime(kDt);
    GameCameraSelectMode(0);
    BuildWorld();
    BuildTankModel();
  }
  void TearDown() override {
    WorldTest::TearDown();
    VehiclePathNetDeleteAll();
    EngineSoundRegistry::StopAll();
    PathNetDeleteMissionNets();
    qWepTerminate();
    qRdrTerm();
    qListPoolTerm();
  }

  Material* Surface(int soil) {
    Material t{};
    MatlNew(&t);
    t.soil = soil;
    t.color[1] = float(100 + soil);
    t.pixel = static_cast<uint16_t>(0x1000 + soil);  // materials of other soils stay apart
    return gModMatlGet(&t);
  }
  gw_node* Quad(const char* name, const qVec3 (&c)[4], int soil, bool ground) {
    Model3D* m = gModModelNew();
    qVec3 p[4] = {c[0], c[1], c[2], c[3]};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, Surface(soil), 0, 0, nullptr, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwNodeSetModel(n, m);
    gwNodeSetAltitudeSurface(n, ground ? 1 : 0);
    gwListFlushUpdates();
    gwNodeAddChild(world_, n);
    return n;
  }
  // Facing up (a ground) over x0..x1, z1..z0 (z1 < z0) at height y.
  gw_node* Floor(float x0, float x1, float z1, float z0, float y, int soil = 0, bool ground = true) {
    const qVec3 c[4] = {{x0, y, z1}, {x0, y, z0}, {x1, y, z0}, {x1, y, z1}};
    return Quad("floor", c, soil, ground);
  }
  // Facing down, not a ground.
  gw_node* Ceiling(float x0, float x1, float z1, float z0, float y) {
    const qVec3 c[4] = {{x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {x0, y, z0}};
    return Quad("ceiling", c, 0, false);
  }
  // Upright across x0..x1 at z, facing +z, from y 0 to h.
  gw_node* Wall(float x0, float x1, float z, float h) {
    const qVec3 c[4] = {{x0, 0, z}, {x1, 0, z}, {x1, h, z}, {x0, h, z}};
    return Quad("wall", c, 0, false);
  }

  void BuildWorld() {
    Floor(kFlatX - 150, kFlatX + 150, -150, 150, 0);
    Floor(kLedgeX - 60, kLedgeX + 60, -20, 120, 10);
    Floor(kLedgeX - 60, kLedgeX + 60, -300, -20, 0);
    Floor(kWallX - 60, kWallX + 60, -150, 150, 0);
    Wall(kWallX - 40, kWallX + 40, -60, 20);
    Floor(kCeilingX - 60, kCeilingX + 60, -60, 60, 0);
    Ceiling(kCeilingX - 20, kCeilingX + 20, -20, 20, 3);
    Floor(kClass5X - 60, kClass5X + 60, -60, 60, 0);
    Floor(kClass5X + 10, kClass5X + 40, -40, -10, 0.5f, 5);  // inside one partition cell
  }

  static gw_node* Child(gw_node* parent, const char* name, float x, float y, float z) {
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwObject3DSetTranslate(n, x, y, z);
    gwNodeAddChild(parent, n);
    return n;
  }

  // The model tree the vehicles copy; not in the world.
  void BuildTankModel() {
    tank_ = gwObject3DNew();
    gwNodeSetDescription(tank_, "tank");
    Child(tank_, "body", 0, 0.5f, 0);
    Child(tank_, "turret", 0, 1.5f, 0);
    gw_node* gun = Child(tank_, "gun", 0, 1.8f, -1.0f);
    Child(gun, "fpnt_c", 0, 0, -2.0f);
    Child(gun, "fpnt_l", -0.3f, 0, -2.0f);
    Child(gun, "fpnt_r", 0.3f, 0, -2.0f);
    Child(tank_, "shadow", 0, 0.05f, 0);
    Child(tank_, "rtracks", 1.5f, 0.3f, 0);
    Child(tank_, "ltracks", -1.5f, 0.3f, 0);
    const float sx[4] = {-1.5f, 1.5f, 1.5f, -1.5f}, sz[4] = {-2.5f, -2.5f, 2.5f, 2.5f};
    char name[24];
    for (int i = 0; i < 4; ++i) {
      std::snprintf(name, sizeof name, "support%02d", i);
      Child(tank_, name, sx[i], 0, sz[i]);
    }
    // Probe slots: 0-2 the front, 3-5 the rear, 6-8 the right side, 9-11 the left side; node
    // numbers 3-5 and 6-8 trade places when read.
    const qVec3 slot[12] = {{-1, 1, -3.2f}, {0, 1, -3.2f}, {1, 1, -3.2f}, {-1, 1, 3.2f},  {0, 1, 3.2f},  {1, 1, 3.2f},
                            {1.8f, 1, -2},  {1.8f, 1, 0},  {1.8f, 1, 2},  {-1.8f, 1, -2}, {-1.8f, 1, 0}, {-1.8f, 1, 2}};
    const int nodeOfSlot[12] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11};
    for (int s = 0; s < 12; ++s) {
      std::snprintf(name, sizeof name, "collide%02d", nodeOfSlot[s]);
      Child(tank_, name, slot[s].x, slot[s].y, slot[s].z);
    }
  }

  static qRdrValue* Parse(const std::string& text) { return qRdrParseText(text.c_str(), text.size()); }

  // A vehicle of the tank model as the mission makes it: placed, its record read (net number),
  // its dynamics read from the text, its probes placed.
  CGroundVehicle* MakeTank(const char* name, float x, float z, float yaw,
                           const std::string& dynamics = "mode ( track )", int net = 0,
                           const std::string& record = "health ( 100.0 )", CVehicleController* controller = nullptr) {
    CGroundVehicle* v = CreateGroundVehicle(controller, "tank", name);
    if (!v) return nullptr;
    const qVec3 at{x, 20.0f, z};
    v->SetPosition(&at);
    v->PlaceAt(&at, yaw);
    qRdrValue* common = Parse(record);
    v->ReadParameters(common, name, net);
    qRdrFree(common);
    qRdrValue* dyn = Parse(dynamics);
    int32_t probes = 0;
    const bool ok = ReadDynamicsParams(v, dyn, name, "tank", &probes);
    qRdrFree(dyn);
    if (!ok) {
      delete v;
      return nullptr;
    }
    PlaceCollisionProbes(v);
    v->PlaceAt(&at, yaw);
    return v;
  }

  static CVehicleController* K(CGroundVehicle* v) { return v->GetVehicleController(); }
  static VehicleDynamics& D(CGroundVehicle* v) { return v->GetVehicleController()->dynamics; }

  // Steps of the dynamics alone with the controller's throttle and turn as they are.
  static void Steps(CGroundVehicle* v, int n) {
    for (int i = 0; i < n; ++i) {
      qTimerGameTime += kDt;
      ++qVidFrameNumber;
      DynamicsStep(v);
    }
  }

  gw_node* tank_ = nullptr;
};

// A version-105 net from text, as the mission loader builds it.
inline CVehiclePathNet* LoadNet(int number, const std::string& text, const char* file = "net_test") {
  qRdrValue* top = qRdrParseText(text.c_str(), text.size());
  CVehiclePathNet* net = VehiclePathNetLoad(number, top, file);
  qRdrFree(top);
  return net;
}

}  // namespace vehiclefixture
