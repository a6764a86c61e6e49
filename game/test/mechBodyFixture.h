// A mech body for the part, leg, torso and ground-contact tests: a small world with a floor,
// a steep slope, a water pool and a step, and a mech whose model tree carries every body part
// node (hip, torso with its box, arms with hands, head, legs with calves, feet and toes).
#pragma once

#include <memory>

#include "mech/mechConfig.h"
#include "mech/mechController.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "mech/mechReader.h"
#include "mech/mechSkis.h"
#include "qRandom.h"
#include "world/mission.h"
#include "worldFakes.h"

namespace bodyfixture {

class BodyMech : public StandingVehicle<CMech> {
 public:
  explicit BodyMech(gw_node* node) : StandingVehicle<CMech>(node, 1), controller(this) {}
  CController* GetController() override { return &controller; }
  int IsShutDown() override { return shutDown; }
  bool IsAirborne() override { return airborne; }
  void Destroy() override {
    ++destroyCalls;
    alive = 0;
  }
  bool GetWeaponAimPoint(qVec3* out) override {
    if (hasAimPoint) *out = aimPoint;
    return hasAimPoint;
  }
  bool CritWeaponAt(int location, bool ammo) override {
    critLocation = location;
    critAmmo = ammo;
    return true;
  }
  void DestroyWeaponsAt(int location) override { weaponsLostAt = location; }
  // The body tests see only what the parts ask of the mech.
  void FallByMotion() override { ++falls; }
  bool QueueFallMotion(int kind) override {
    queuedFall = kind;
    return true;
  }
  bool StartLimp(int leg, bool withFall) override {
    limpLeg = leg;
    limpBit = withFall;
    return true;
  }
  CMechController controller;
  int falls = 0, queuedFall = -1, limpBit = 0;
  bool hasAimPoint = false;
  qVec3 aimPoint{};
  int critLocation = -1, weaponsLostAt = -1;
  bool critAmmo = false;
  int shutDown = 0;
  bool airborne = false;
  int destroyCalls = 0;
};

inline gw_node* object(gw_node* parent, const char* name, float x, float y, float z) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwObject3DSetTranslate(n, x, y, z);
  if (parent) gwNodeAddChild(parent, n);
  return n;
}

// A box model from (x0, y0, z0) to (x1, y1, z1): its six faces.
inline Model3D* boxModel(float x0, float y0, float z0, float x1, float y1, float z1) {
  Material t{};
  MatlNew(&t);
  Material* m = gModMatlGet(&t);
  Model3D* model = gModModelNew();
  qVec3 faces[6][4] = {
      {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
      {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
      {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
      {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
      {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
  };
  for (auto& f : faces)
    gModModelAddPolygon(model, 4, f, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 1, nullptr, nullptr);
  return model;
}

struct Options {
  bool hands = true;
  float shin = 2.5f;  // calf-to-foot length
};

// The model tree under the mech's node; hip 5 above the node, feet 0 above it.
inline void buildBody(gw_node* mechNode, const Options& o) {
  gw_node* hip = object(mechNode, "hip", 0, 5, 0);
  gw_node* torso = object(hip, "torso", 0, 0.5f, 0);
  gw_node* polys = object(torso, "torso_polys", 0, 0, 0);
  gwNodeSetModel(polys, boxModel(-2, 0, -1.5f, 2, 2, 1.5f));
  gw_node* larm = object(torso, "larm", -2.5f, 1, 0);
  gw_node* rarm = object(torso, "rarm", 2.5f, 1, 0);
  if (o.hands) {
    object(larm, "lhand", 0, -1.5f, -0.5f);
    object(rarm, "rhand", 0, -1.5f, -0.5f);
  }
  object(torso, "head", 0, 2.2f, 0);
  for (int side = 0; side < 2; ++side) {
    const char* names[4][2] = {{"lthigh", "rthigh"}, {"lcalf", "rcalf"}, {"lfoot", "rfoot"}, {"ltoe01", "rtoe01"}};
    gw_node* thigh = object(hip, names[0][side], side == 0 ? -1.0f : 1.0f, 0, 0);
    gw_node* calf = object(thigh, names[1][side], 0, -2.5f, 0);
    gw_node* foot = object(calf, names[2][side], 0, -o.shin, 0);
    gwNodeSetModel(foot, boxModel(-0.4f, -0.3f, -0.6f, 0.4f, 0.2f, 0.6f));
    object(foot, names[3][side], 0, 0, -0.6f);
  }
}

class BodyTest : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    qSRand(1);
    WorldGravity() = 30.0f;
    JetCeiling() = 150.0f;
  }
  void TearDown() override {
    DeleteParts();
    WorldTest::TearDown();
  }

  // A mech at (x, y, z) with every part made, initialised and set up from a configuration
  // with the given armour points in every location.
  BodyMech* MakeMech(float x, float y, float z, int armourPoints = 20, const Options& o = {}) {
    gw_node* n = place("mech", x, y, z);
    mech = new BodyMech(n);
    mech->Update();
    mech->chassis = 4;
    buildBody(n, o);
    gwNodeUpdateSubtree(n);
    mech->modelTrees[0] = n;
    config = std::make_unique<CMechConfig>(mech->chassis, "test");
    for (int& p : config->armorPoints) p = armourPoints;
    mech->config = config.get();
    auto d = [](int id) {
      CMechPartDescriptor desc;
      desc.Init(id);
      return desc;
    };
    const CMechPartDescriptor hipD = d(PART_HIP), torsoD = d(PART_TORSO), headD = d(PART_HEAD);
    mech->hip = new CMechHip(mech, &hipD);
    mech->torso = new CMechTorso(mech, &torsoD);
    mech->head = new CMechHead(mech, &headD);
    for (int s = 0; s < 2; ++s) {
      const CMechPartDescriptor arm = d(PART_LARM + s), hand = d(PART_LHAND + s);
      mech->arms[s] = new CMechArm(mech, &arm, o.hands ? &hand : nullptr);
      const CMechPartDescriptor thigh = d(PART_LTHIGH + s), calf = d(PART_LCALF + s), foot = d(PART_LFOOT + s);
      mech->legs[s] = new CMechLeg(mech, &thigh, &calf, &foot);
    }
    for (CMechPart* p : Owned()) {
      p->Init();
      p->SetupFromConfig(config.get());
    }
    for (CMechArm* a : mech->arms)
      if (a->hand) a->hand->SetupFromConfig(config.get());
    return mech;
  }

  std::vector<CMechPart*> Owned() const {
    if (!mech) return {};
    return {mech->hip, mech->torso, mech->head, mech->arms[0], mech->arms[1], mech->legs[0], mech->legs[1]};
  }

  void DeleteParts() {
    if (!mech) return;
    for (CMechPart* p : Owned()) delete p;
    mech->hip = nullptr;
    mech->torso = nullptr;
    mech->head = nullptr;
    mech->arms[0] = mech->arms[1] = nullptr;
    mech->legs[0] = mech->legs[1] = nullptr;
    delete mech->skis;
    mech->skis = nullptr;
    mech->parts.clear();
  }

  // A seed whose first roll (0..1, by 32767) lies in [lo, hi).
  static uint32_t SeedForRoll(float lo, float hi) {
    for (uint32_t s = 1; s < 2000000; ++s) {
      qSRand(s);
      const float r = float(qRand()) / 32767.0f;
      if (r >= lo && r < hi) return s;
    }
    return 0;
  }

  // ---- ground ----
  Material* Surface(int soil) {
    Material t{};
    MatlNew(&t);
    t.soil = soil;
    t.color[1] = float(100 + soil);  // keep the materials apart
    return gModMatlGet(&t);
  }
  // A ground quad with its four corners given (counter-clockwise from above), as an altitude
  // surface of the world.
  gw_node* Ground(const char* name, const qVec3 (&corners)[4], int soil = 0) {
    Model3D* m = gModModelNew();
    qVec3 p[4] = {corners[0], corners[1], corners[2], corners[3]};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, Surface(soil), 0, 0, nullptr, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwNodeSetModel(n, m);
    gwNodeSetAltitudeSurface(n, 1);
    gwListFlushUpdates();
    gwNodeAddChild(world_, n);
    return n;
  }
  // A flat floor at height y over x0..x1, z1..z0 (z0 > z1).
  gw_node* Floor(float x0, float x1, float z1, float z0, float y, int soil = 0, const char* name = "floor") {
    const qVec3 c[4] = {{x0, y, z1}, {x0, y, z0}, {x1, y, z0}, {x1, y, z1}};
    return Ground(name, c, soil);
  }

  BodyMech* mech = nullptr;
  std::unique_ptr<CMechConfig> config;
};

}  // namespace bodyfixture
