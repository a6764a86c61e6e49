// The mobile field base and its service: door actions at the deployment ring, hits and losses,
// registration, the single-player service run and the multiplayer deployment rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/motionSample.h"
#include "ai/unitGroup.h"
#include "common/options.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "hud/hudMission.h"
#include "mech/mech.h"
#include "pilot/pilotRecordView.h"
#include "qList.h"
#include "qReader.h"
#include "qSIScript.h"
#include "qVideo.h"
#include "testSupport.h"
#include "world/aiNet.h"
#include "world/aiWaynet.h"
#include "world/mission.h"
#include "world/mobileFieldBase.h"
#include "world/valves.h"
#include "worldFakes.h"

namespace {

constexpr float kFieldDt = 0.05f;

// Throttle and turn as given; the vehicle runs its own update every frame.
class Driver : public CVehicleController {
 public:
  Driver() : CVehicleController(nullptr) {}
  int Update(float) override { return 1; }
  bool IsInert() override { return false; }
};

// A field base on a plain motion model: speed follows the throttle at once when it rises and
// brakes at a fixed deceleration when it falls; hits take health.
class DrivenFieldBase : public CMobileFieldBase {
 public:
  static constexpr float kMaxSpeed = 10, kBraking = 10;
  using CMobileFieldBase::CMobileFieldBase;
  float GetSpeed() override { return speed; }
  float GetStoppingDistance() override { return speed * speed / (2 * kBraking); }
  void DynamicsStep(float dt) override {
    const float target = controller_->GetThrottle() * kMaxSpeed;
    if (std::fabs(target) >= std::fabs(speed) && target * speed >= 0) {
      speed = target;
    } else {
      const float step = kBraking * dt;
      speed = speed > target ? std::max(target, speed - step) : std::min(target, speed + step);
    }
    localVelocity.z = -speed;
    qMat34* m = gwObject3DGetMatrix(GetNode());
    m->T.x -= m->Z.x * speed * dt;
    m->T.z -= m->Z.z * speed * dt;
    Update();
    minThrottle = std::min(minThrottle, controller_->GetThrottle());
    maxThrottle = std::max(maxThrottle, controller_->GetThrottle());
  }
  int BaseWeaponHit(const QWepType*, const gw_di_hit*, float d) override {
    lastDamage = d;
    health -= d;
    if (health <= 0) alive = 0;
    return 1;
  }
  using CMobileFieldBase::Update;

  float speed = 0, minThrottle = 0, maxThrottle = 0;
  float lastDamage = -1, health = 100;
};

// A mech that can shut down, be put somewhere and be repaired.
class ServiceMech : public StandingVehicle<CMech> {
 public:
  using StandingVehicle<CMech>::StandingVehicle;
  int IsShutDown() override { return shutDown; }
  void SetShutdown(bool on) override { shutDown = on; }
  void RepairAndRearm() override { ++repairs; }
  void ResetAt(const qVec3* p) override { SetPosition(p); }
  int shutDown = 0, repairs = 0;
};

class FieldBaseTest : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    qListPoolInit(64);
    qRdrInit(nullptr);
    ValveClearAll();
    WorldLinksGet().cameraMode = WorldLinksGet().previousCameraMode = -1;
    ResetNoPilotRecords();  // three field bases, an empty stock, no network field base
    SetPilotRecord(true, 2);
    Mission().elapsed = 0;
    FieldBaseGroup().MissionInit();
    waynet = MobileBaseWaynet()->AsWaynet();
  }
  void TearDown() override {
    FieldBaseGroup().MissionInit();
    MobileBaseWaynetDelete();
    if (CWaynet* active = ActiveWaynet()) active->Deactivate();
    gFieldBaseServiceRequested = gFieldBaseServiceReady = 0;
    WorldTest::TearDown();
    ValveClearAll();
    qRdrTerm();
    qListPoolTerm();
  }

  // A field base at (x, z) whose front faces the yaw (0: -z), with its door script.
  DrivenFieldBase* base(const char* name, float x, float z, float yaw) {
    drivers.push_back(std::make_unique<Driver>());
    auto* b = new DrivenFieldBase(drivers.back().get(), place(name, x, 0, z));
    qMat34* m = gwObject3DGetMatrix(b->GetNode());
    const float s = std::sin(yaw), c = std::cos(yaw);
    m->X = {c, 0, -s};
    m->Z = {s, 0, c};
    b->Update();
    b->ReadParameters(nullptr, name, 0);
    return b;
  }
  // One frame of the mission: the service, then every field base.
  void frame(const std::vector<DrivenFieldBase*>& bases) {
    ++qVidFrameNumber;
    Mission().elapsed += kFieldDt;
    FieldBaseGroup().Update(kFieldDt);
    for (DrivenFieldBase* b : bases) b->Update(kFieldDt);
  }
  int announced(const char* cue) const {
    const auto& a = FieldBaseGroup().announcements;
    return int(std::count(a.begin(), a.end(), std::string(cue)));
  }

  std::vector<std::unique_ptr<Driver>> drivers;
  CWaynet* waynet = nullptr;
};

float distanceToOrigin(CWorldEntity* e) {
  const qVec3 p = *e->GetWorldPosition();
  return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

TEST_F(FieldBaseTest, DoorActionsBackUpToTheRingAndOpen) {
  gFieldBaseServiceRequested = 1;
  const struct {
    float start;
    bool drives;
  } cases[] = {{10.0f, false}, {20.0f, true}};
  for (const auto& c : cases) {
    // Facing away from the centre, so that backing up closes in.
    DrivenFieldBase* b = base("mobilehq_01", 0, c.start, 3.14159265f);
    b->centre = {0, 0, 0};
    CDoorAction open(b, true);
    b->PushAction(&open);
    float t = 0;
    while (!b->actions.empty() && t < 30) {
      b->Update(kFieldDt);
      t += kFieldDt;
    }
    EXPECT_TRUE(b->actions.empty()) << c.start;
    EXPECT_FLOAT_EQ(b->doorScript->position, 1.0f);
    if (!c.drives) {
      // Already inside the ring: never driven, done once the doors are open after 5 s.
      EXPECT_EQ(b->minThrottle, 0.0f);
      EXPECT_NEAR(distanceToOrigin(b), 10.0f, 1e-4f);
      EXPECT_GE(t, 5.0f);
      EXPECT_LE(t, 5.0f + 4 * kFieldDt);
    } else {
      EXPECT_FLOAT_EQ(b->minThrottle, -0.25f);
      EXPECT_EQ(b->maxThrottle, 0.0f);
      EXPECT_TRUE(open.IsArrived());
      EXPECT_LE(distanceToOrigin(b), 15.6f);
      EXPECT_GT(distanceToOrigin(b), 15.0f);
    }
    delete b;
  }
}

TEST_F(FieldBaseTest, PartsFollowTheDoorScriptAsTheDoorsOpen) {
  korv3test::writeFile("anims/mobilehq.qan", motionsample::fieldBaseDoors());
  CQSIScript::AddPaths("anims");
  drivers.push_back(std::make_unique<Driver>());
  gw_node* hull = place("mobilehq_01", 0, 0, 0);
  gw_node* parts[2] = {gwObject3DNew(), gwObject3DNew()};
  gwNodeSetDescription(parts[0], "cover_left");
  gwNodeSetDescription(parts[1], "cover_middle");
  for (gw_node* p : parts) gwNodeAddChild(hull, p);
  auto* b = new DrivenFieldBase(drivers.back().get(), hull);
  b->ReadParameters(nullptr, "mobilehq_01", 0);
  ASSERT_NE(b->tracks[4], nullptr);
  EXPECT_EQ(b->parts[0], nullptr);  // the script moves arms the model lacks: left alone
  const struct {
    float seconds;
    float left, middle;  // x of the left cover, y of the middle one
  } cases[] = {{2.5f, -6.0f, 6.5f}, {5.0f, -8.0f, 7.5f}};
  b->doorScript->SetTarget(true);
  float t = 0;
  for (const auto& c : cases) {
    for (; t < c.seconds - 1e-3f; t += kFieldDt) b->AnimateParts(kFieldDt);
    EXPECT_NEAR(gwObject3DGetMatrix(parts[0])->T.x, c.left, 0.05f) << c.seconds;
    EXPECT_NEAR(gwObject3DGetMatrix(parts[1])->T.y, c.middle, 0.05f) << c.seconds;
  }
  CQSIScript::ClearPaths();
  delete b;
}

TEST_F(FieldBaseTest, AClosingFieldBaseDrivesOutToItsFarPoint) {
  gFieldBaseServiceRequested = 1;
  DrivenFieldBase* b = base("mobilehq_01", 0, 15.4f, 3.14159265f);  // facing out along +z
  const qVec3 far{0, 0, 45.4f};
  b->farPoint = &far;
  b->doorScript->position = b->doorScript->target = 1.0f;
  CDoorAction close(b, false);
  b->PushAction(&close);
  for (int k = 0; k < 800 && !b->actions.empty(); ++k) b->Update(kFieldDt);
  EXPECT_TRUE(b->actions.empty());
  EXPECT_FLOAT_EQ(b->maxThrottle, 0.25f);
  EXPECT_NEAR(distanceToOrigin(b), 45.4f, 0.3f);
  EXPECT_EQ(b->doorScript->position, 0.0f);
}

TEST_F(FieldBaseTest, HitsAndLosses) {
  OptionsSetIntensity(0);
  const float friendly = OptionsGetIntensityBlock().factor[2];
  ASSERT_NE(friendly, 1.0f);
  auto* player = make<ServiceMech>("player", 100, 100, 0);
  player->allies = 1;  // the field bases' team
  SetPlayerMech(player);
  DrivenFieldBase* a = base("mobilehq_01", 0, 0, 0);
  DrivenFieldBase* b = base("mobilehq_02", 50, 0, 0);
  // An ally's hit is softened in single play only.
  const struct {
    int kind;
    float damage;
  } cases[] = {{2, 10.0f * friendly}, {1, 10.0f * friendly}, {3, 10.0f}};
  for (const auto& c : cases) {
    SetPilotRecord(true, c.kind);
    a->OnWeaponHit(nullptr, nullptr, 10.0f);
    EXPECT_FLOAT_EQ(a->lastDamage, c.damage) << c.kind;
  }
  SetPilotRecord(true, 2);
  // The first loss is announced; the last one resets the field base's waynet instead.
  CMobileBaseWaynet* mcb = waynet->AsMobileBaseWaynet();
  ASSERT_NE(mcb, nullptr);
  mcb->commandState = 2;  // a request stands
  a->OnWeaponHit(nullptr, nullptr, 1000.0f);
  EXPECT_EQ(announced("mcb_lost_vehicle"), 1);
  EXPECT_EQ(FieldBaseGroup().CountAlive(), 1);
  EXPECT_EQ(mcb->commandState, 2);
  b->OnWeaponHit(nullptr, nullptr, 1000.0f);
  EXPECT_EQ(announced("mcb_lost_vehicle"), 1);
  EXPECT_EQ(mcb->commandState, 0);
  EXPECT_EQ(a->OnWeaponHit(nullptr, nullptr, 10.0f), 0);  // the dead take no hits
  OptionsSetIntensity(1);
}

TEST_F(FieldBaseTest, CampaignLossesTrimTheStock) {
  SetPilotRecord(true, 1);
  const struct {
    int bases;
    int chassisLeft;
    float tonsLeft;
  } cases[] = {
      {3, 4, 10.0f},  // k = 2: keep min(ceil(0.7 x 5), 4) chassis; at most 0.7 x 15 tons
      {1, 5, 15.0f},  // the last one lost costs nothing
  };
  for (const auto& c : cases) {
    CCampaignRecord& r = CampaignRecord();
    r.fieldBaseAllowance = c.bases;
    r.inventory.Clear();
    r.held.Clear();
    for (int id : {0, 1, 2, 3, 3}) r.inventory.AddChassis(id);
    r.inventory.AddEquipment(9, 2, 10);  // ten tons of heat sinks
    r.inventory.AddEquipment(3, 2, 5);   // five of fire control
    FieldBaseGroup().MissionInit();
    DrivenFieldBase* b = base("mobilehq_01", 0, 0, 0);
    b->Destroy();
    EXPECT_EQ(r.fieldBaseAllowance, c.bases - 1);
    EXPECT_EQ(r.inventory.CountChassis(), c.chassisLeft) << c.bases;
    EXPECT_EQ(r.held.CountChassis(), 5 - c.chassisLeft) << c.bases;
    float tons = 0;
    for (const CSalvageItem* i : r.inventory.Items()) tons += i->GetTonnage(-1);
    EXPECT_FLOAT_EQ(tons, c.tonsLeft) << c.bases;
    delete b;
  }
  CampaignRecord().inventory.Clear();
  CampaignRecord().held.Clear();
}

TEST_F(FieldBaseTest, ACampaignWithOneBaseLeftSwitchesTheOthersOff) {
  SetPilotRecord(true, 1);
  CampaignRecord().fieldBaseAllowance = 1;
  FieldBaseGroup().MissionInit();
  DrivenFieldBase* b[4] = {base("mobilehq_01", 0, 0, 0), base("mobilehq_02", 40, 0, 0), base("mobilehq_03", 80, 0, 0),
                           base("mobilehq_04", 120, 0, 0)};
  CUnitGroup& g = FieldBaseGroup();
  EXPECT_EQ(g.count, 3);
  EXPECT_EQ(g.CountAlive(), 1);
  EXPECT_TRUE(b[0]->alive);
  EXPECT_NE(g.arrivalValves[0], nullptr);
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(b[i]->alive) << i;
  EXPECT_EQ(g.bases[2], b[2]);
  EXPECT_EQ(g.arrivalValves[1], nullptr);
  for (DrivenFieldBase* x : b) delete x;
  CampaignRecord().fieldBaseAllowance = 3;
}

// The service with three field bases at their near points, facing out, and a mech.
class ServiceRun : public FieldBaseTest {
 protected:
  void SetUp() override {
    FieldBaseTest::SetUp();
    waynet->AppendMarker(new CNavMarker(nullptr, "point1", {0, 0, 0}, nullptr, 0, true, false, true, false, false));
    waynet->SelectIndex(0);
    CUnitGroup& g = FieldBaseGroup();
    g.ComputeFormation(&waynet->MarkerAt(0)->position);
    for (int i = 0; i < 3; ++i) {
      const qVec3 p = g.nearPoints[i];
      char name[32];
      std::snprintf(name, sizeof name, "mobilehq_0%d", i + 1);
      bases.push_back(base(name, p.x, p.z, std::atan2(p.x, p.z) + 3.14159265f));
    }
    mech = make<ServiceMech>("mech", 0, 30, 0);
    SetFollowedEntity(mech);
    GameCameraSelectMode(1);
  }
  // The group at mission start again with the same field bases.
  void restart() {
    CUnitGroup& g = FieldBaseGroup();
    g.MissionInit();
    for (DrivenFieldBase* b : bases) {
      b->actions.clear();
      g.Register(b);
    }
    g.ComputeFormation(&waynet->MarkerAt(0)->position);
    waynet->SelectIndex(0);
    mech->shutDown = 0;
  }
  // Runs frames until the service's current state is the state (or the limit).
  bool runUntil(CFieldBaseAction* state, int limit = 2000) {
    for (int k = 0; k < limit; ++k) {
      if (!FieldBaseGroup().queue.empty() && FieldBaseGroup().queue.front() == state) return true;
      frame(bases);
    }
    return false;
  }
  // Accepted, every field base at its place, the mech near the point.
  void toWaiting(float distance) {
    CUnitGroup& g = FieldBaseGroup();
    frame(bases);
    ASSERT_EQ(g.Request(mech), mech);
    ASSERT_TRUE(runUntil(&g.contact));
    for (int k = 0; k < 10; ++k) frame(bases);
    for (CValve* v : g.arrivalValves) v->SetValue(1);  // the deploy orders' arrivals
    const qVec3 at{0, 0, distance};
    mech->SetPosition(&at);
    ASSERT_TRUE(runUntil(&g.waiting));
  }

  std::vector<DrivenFieldBase*> bases;
  ServiceMech* mech = nullptr;
};

TEST_F(ServiceRun, TheContactAndWaitingAnnouncementsComeOnTime) {
  CUnitGroup& g = FieldBaseGroup();
  frame(bases);
  g.Request(mech);
  EXPECT_EQ(gFieldBaseServiceRequested, 1);
  EXPECT_EQ(ValveFind("mcbdeploy")->GetValue(), 1);
  ASSERT_TRUE(runUntil(&g.contact));
  const uint32_t started = qVidFrameNumber;
  while (!announced("mcb_contact") && qVidFrameNumber < started + 20) frame(bases);
  EXPECT_EQ(qVidFrameNumber, started + 6);
  const float contactAt = MissionElapsedTime();
  for (CValve* v : g.arrivalValves) v->SetValue(1);
  while (!announced("mcb_waiting") && MissionElapsedTime() < contactAt + 10) frame(bases);
  EXPECT_NEAR(MissionElapsedTime() - contactAt, 5.0f, 2 * kFieldDt);
}

TEST_F(ServiceRun, WaitingEndsOnlyForAShutDownMechWithinTwelveUnits) {
  const struct {
    float distance;
    bool shutDown;
    bool ends;
  } cases[] = {{11.9f, true, true}, {12.0f, true, false}, {5.0f, false, false}};
  for (const auto& c : cases) {
    restart();
    toWaiting(c.distance);
    mech->shutDown = c.shutDown;
    CUnitGroup& g = FieldBaseGroup();
    for (int k = 0; k < 10; ++k) frame(bases);
    EXPECT_EQ(g.queue.front() != &g.waiting, c.ends) << c.distance;
  }
}

TEST_F(ServiceRun, AFullRunRepairsOnceAndReturnsToIdle) {
  CUnitGroup& g = FieldBaseGroup();
  toWaiting(3.0f);
  mech->shutDown = 1;
  ASSERT_TRUE(runUntil(&g.deploy));
  EXPECT_EQ(GameCameraModeId(), 4);
  EXPECT_NEAR(distanceToOrigin(mech), 0.0f, 1e-4f);  // put on the point
  ASSERT_TRUE(runUntil(&g.service));
  EXPECT_EQ(announced("mcb_deploy"), 1);
  const float serviceAt = MissionElapsedTime();
  // A second requester is turned away.
  auto* other = make<ServiceMech>("other", 50, 50, 0);
  EXPECT_EQ(g.Request(other), mech);
  EXPECT_EQ(announced("mcb_occupied"), 1);
  ASSERT_TRUE(runUntil(&g.retract));
  EXPECT_NEAR(MissionElapsedTime() - serviceAt, 12.0f, 3 * kFieldDt);
  EXPECT_EQ(mech->repairs, 1);
  EXPECT_EQ(announced("mcb_complete"), 1);
  ASSERT_TRUE(runUntil(&g.idle));
  EXPECT_EQ(GameCameraModeId(), 1);
  EXPECT_EQ(gFieldBaseServiceRequested, 0);
  EXPECT_EQ(gFieldBaseServiceReady, 0);
  EXPECT_EQ(ValveFind("mcbdeploy")->GetValue(), 0);
  for (DrivenFieldBase* b : bases) EXPECT_NEAR(distanceToOrigin(b), 45.4f, 0.5f);
  EXPECT_EQ(mech->repairs, 1);
  // Idle again: a new request is heard.
  frame(bases);
  frame(bases);
  waynet->SelectIndex(0);
  g.Request(mech);
  EXPECT_EQ(gFieldBaseServiceRequested, 1);
}

TEST_F(ServiceRun, StartingTheMechDuringServiceAborts) {
  CUnitGroup& g = FieldBaseGroup();
  toWaiting(3.0f);
  mech->shutDown = 1;
  ASSERT_TRUE(runUntil(&g.service));
  for (int k = 0; k < 40; ++k) frame(bases);
  mech->shutDown = 0;
  frame(bases);
  EXPECT_EQ(g.queue.front(), &g.retract);
  EXPECT_EQ(announced("mcb_abort"), 1);
  ASSERT_TRUE(runUntil(&g.idle));
  EXPECT_EQ(mech->repairs, 0);
  EXPECT_EQ(announced("mcb_complete"), 0);
}

TEST_F(ServiceRun, CancelsAndRefusedRequests) {
  CUnitGroup& g = FieldBaseGroup();
  // No point chosen (the current index names no marker): not accepted; a cancel then keeps
  // the idle state listening.
  waynet->currentIndex = -1;
  frame(bases);
  g.Request(mech);
  EXPECT_EQ(gFieldBaseServiceRequested, 0);
  g.Cancel();
  for (int k = 0; k < 3; ++k) frame(bases);
  ASSERT_FALSE(g.queue.empty());
  EXPECT_EQ(g.queue.front(), &g.idle);
  waynet->SelectIndex(0);
  g.Request(mech);
  EXPECT_EQ(gFieldBaseServiceRequested, 1);
  // Cancelled while waiting: back to idle through the reset.
  ASSERT_TRUE(runUntil(&g.contact));
  for (int k = 0; k < 10; ++k) frame(bases);
  for (CValve* v : g.arrivalValves) v->SetValue(1);
  ASSERT_TRUE(runUntil(&g.waiting));
  g.Cancel();
  EXPECT_EQ(announced("mcb_pos_cancel"), 1);
  EXPECT_EQ(g.queue.front(), &g.reset);
  ASSERT_TRUE(runUntil(&g.idle, 5));
  EXPECT_EQ(gFieldBaseServiceRequested, 0);
}

TEST_F(ServiceRun, TheNextVoiceTimeStartsOverWithEachMission) {
  toWaiting(30.0f);
  for (int k = 0; k < 200; ++k) frame(bases);
  EXPECT_GT(gFieldBaseNextVoiceTime, 1e30f);  // held back while waiting
  FieldBaseGroup().MissionInit();
  EXPECT_EQ(gFieldBaseNextVoiceTime, 0.0f);
}

TEST_F(FieldBaseTest, MultiplayerDeploymentNeedsAShutDownMechNearAPoint) {
  SetPilotRecord(true, 3);
  NoPilotProfile().Multiplayer()->mobile = 1;
  waynet->AppendMarker(new CNavMarker(nullptr, "deploy_a", {0, 0, 0}, nullptr, 0, true, false, true, false, false));
  waynet->Activate();
  auto* m = make<ServiceMech>("player", 0, 6.6f, 0);
  SetPlayerMech(m);
  m->shutDown = 1;
  const struct {
    float distance;
    size_t lines;
  } cases[] = {{6.6f, 1}, {20.0f, 0}, {6.5f, 0}};  // 6.5: no animation of that name here
  for (const auto& c : cases) {
    HudMissionRecordGet().lines.clear();
    const qVec3 at{0, 0, c.distance};
    m->SetPosition(&at);
    FieldBaseGroup().Update(kFieldDt);
    ASSERT_EQ(HudMissionRecordGet().lines.size(), c.lines) << c.distance;
    if (c.lines) {
      EXPECT_EQ(HudMissionRecordGet().lines[0], "too far from MFB depolyment point");
    }
    EXPECT_FALSE(m->servicing);
  }
}

}  // namespace

namespace {

// The player's field-base command on the mission's waynet of two points.
class PointCommand : public ServiceRun {
 protected:
  void SetUp() override {
    ServiceRun::SetUp();
    own = new CWaynet(PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, -1), "own");
    for (float x : {100.0f, 200.0f})
      own->AppendMarker(new CNavMarker(nullptr, "nav", {x, 0, 0}, nullptr, 0, false, true, false, false, false));
    own->SelectIndex(1);
    Mission().SetWaynet(own);
    mcb = waynet->AsMobileBaseWaynet();
  }
  void TearDown() override {
    if (mcb) mcb->Reset();
    Mission().waynet = nullptr;
    delete own;
    ServiceRun::TearDown();
  }
  CWaynet* own = nullptr;
  CMobileBaseWaynet* mcb = nullptr;
};

TEST_F(PointCommand, ABusyGroupRefusesAChosenPointJoinsTheMissionsWaynet) {
  ASSERT_NE(mcb, nullptr);
  CUnitGroup& g = FieldBaseGroup();
  g.accepting = false;
  mcb->Command(mech);
  EXPECT_EQ(announced("mcb_occupied"), 1);
  EXPECT_EQ(mcb->commandState, 0);
  EXPECT_EQ(Mission().waynet, own);

  g.accepting = true;
  mcb->Command(mech);  // choosing: the field base's points are stepped through
  EXPECT_EQ(mcb->commandState, 1);
  EXPECT_EQ(Mission().waynet, mcb);
  EXPECT_EQ(announced("mcb_pos_wait"), 1);
  mcb->Command(mech);  // chosen: requested, and the point is the mission's last, selected
  EXPECT_EQ(mcb->commandState, 2);
  EXPECT_EQ(Mission().waynet, own);
  ASSERT_EQ(own->ChildCount(), 3);
  EXPECT_EQ(own->currentIndex, 2);
  EXPECT_STREQ(own->MarkerAt(2)->GetLabel(), "point1");
  EXPECT_TRUE(own->MarkerAt(2)->mobileBase);
  // The reset takes it out again and puts the old selection back.
  mcb->Reset();
  EXPECT_EQ(own->ChildCount(), 2);
  EXPECT_EQ(own->currentIndex, 1);
  EXPECT_EQ(mcb->commandState, 0);
}

TEST_F(PointCommand, TheMechsFieldBaseCommandGoesToTheFieldBasesWaynet) {
  ASSERT_NE(mcb, nullptr);
  FieldBaseGroup().accepting = true;
  mech->alive = 0;
  mech->OnCommand(115);  // CMD_MCB_COMMAND
  EXPECT_EQ(mcb->commandState, 0) << "a dead mech gives no orders";
  mech->alive = 1;
  mech->OnCommand(115);
  EXPECT_EQ(mcb->commandState, 1);
  EXPECT_EQ(Mission().waynet, mcb) << "the field base's points are stepped through";
  mech->OnCommand(54);  // the nav-point commands step through them
  mech->OnCommand(115);
  EXPECT_EQ(mcb->commandState, 2);
}

TEST_F(PointCommand, AResetWhileChoosingGivesTheMissionItsWaynetBack) {
  ASSERT_NE(mcb, nullptr);
  FieldBaseGroup().accepting = true;
  mcb->Command(mech);
  ASSERT_EQ(Mission().waynet, mcb);
  ResetMobileBaseWaynet();
  EXPECT_EQ(Mission().waynet, own);
  EXPECT_EQ(own->ChildCount(), 2);
  EXPECT_EQ(mcb->commandState, 0);
}

}  // namespace
