// The player's controller, the game camera and its mech modes, the mech's commands and the
// chat entry, over scripted input: a mech of the sample chassis' camera modes standing in a
// world, driven by the player's controller with the default command map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/qInput/test/inputTest.h"
#include "ai/lancemateOrders.h"
#include "ai/pocketState.h"
#include "common/axes.h"
#include "common/commands.h"
#include "common/messageText.h"
#include "common/options.h"
#include "common/worldState.h"
#include "devtools/cameraProperties.h"
#include "devtools/devDialogModal.h"
#include "devtools/devDialogs.h"
#include "entity/cameraMission.h"
#include "hud/hud.h"
#include "mech/hudValues.h"
#include "mech/mech.h"
#include "mech/mechCamera.h"
#include "mech/mechData.h"
#include "mech/mechParts.h"
#include "mech/playerController.h"
#include "mech/standingVehicleBase.h"
#include "messageCatalogue.h"
#include "net/chatConsole.h"
#include "net/multiplayerGame.h"
#include "net/multiplayerGameState.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/scriptSteering.h"
#include "world/entities.h"
#include "world/gameCamera.h"
#include "world/mapBitmap.h"
#include "world/missionServices.h"
#include "world/sensors.h"
#include "world/valves.h"
#include "world/worldEvents.h"

namespace {

constexpr float kCameraDt = 1.0f / 30;

class CameraMech : public StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
  int IsShutDown() override { return shutDown; }
};

// A controller that records the codes the mech passes on.
class RecordingController : public CMechController {
 public:
  RecordingController() : CController(nullptr), CMechController(nullptr) {}
  void OnCommand(int code) override { codes.push_back(code); }
  bool IsOwnedByVehicle() override { return false; }
  std::vector<int> codes;
};

class Player : public inputtest::InputTest {
 protected:
  void BeforeInit() override {
    if (withJoystick) {
      plJoyScriptDevice d;
      d.axes = 6;
      d.hats = 1;
      d.buttons = 12;
      plInScriptJoyAttach(d);
    }
  }
  void SetUp() override {
    InputTest::SetUp();
    qListPoolInit(64);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qImgInit(nullptr, 0);
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
    world = gwWorldNew();
    gwWorldSetOrigin(world, 0, 0);
    gwWorldSetExtents(world, 4000.0f, -4000.0f);
    gwWorldSetPartition(world, 100, -100);
    SetMissionWorld(world);
    ASSERT_NE(qInCmdMapInit(CMD_COUNT, nullptr), nullptr);
    CmdMapSetDefaults();
    AxisMapInit();
    SetPilotRecord(false, -1);
    CameraMission() = CameraMissionSets{};
    CameraForceCockpit() = false;
    MpCurrentGame().hudLines.clear();
    PlayerControlModeSetting() = 0;
    data = new CMechData(3, "threnn");
    data->SetupCameras(nullptr, 1.0f);
    mech = new CameraMech(node("player", 500, 0, -500), 1);
    mech->chassisData = data;
    mech->isPlayer = 1;
    mech->Update();
    SetPlayerMech(mech);
    controller = CPlayerMechController::Get(withJoystick ? 4u : 3u);
    mech->controller = controller;
    controller->SetOwner(mech);
    cameraNode = gwCameraNew();
    gwCameraSetWorld(cameraNode, world);
    gwNodeAddChild(world, cameraNode);
    camera = std::make_unique<CGameCamera>(cameraNode);
  }
  void TearDown() override {
    mech->CloseChat();
    camera.reset();
    CPlayerMechController::Destroy();
    mech->controller = nullptr;
    SetPlayerMech(nullptr);
    qEntDestroyAll();
    delete data;
    SetPilotRecord(false, -1);
    SetMissionWorld(nullptr);
    gClsTerminate();
    gModShutdown();
    qImgShutdown();
    qListPoolTerm();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
    InputTest::TearDown();
  }
  gw_node* node(const char* name, float x, float y, float z) {
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwObject3DSetTranslate(n, x, y, z);
    gwNodeAddChild(world, n);
    return n;
  }
  // A flat square of the world at height y round (cx, cz); kind 1 is water: the water soil (its
  // polygon's attribute word, the zone set, reads 1 too, as the lake's does).
  gw_node* Square(float y, uint32_t kind, float cx = 500, float cz = -500, float half = 200) {
    const gw_zone_set water{1, {0, 0, 0}};
    return ZonedSquare(y, kind == 1 ? &water : nullptr, cx, cz, half, kind == 1 ? 1 : 0);
  }
  gw_node* ZonedSquare(float y, const gw_zone_set* zones, float cx = 500, float cz = -500, float half = 200,
                       int soil = 0) {
    Material t{};
    MatlNew(&t);
    t.soil = soil;
    Model3D* m = gModModelNew();
    qVec3 p[4] = {
        {cx - half, y, cz - half}, {cx - half, y, cz + half}, {cx + half, y, cz + half}, {cx + half, y, cz - half}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, zones, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeSetModel(n, m);
    gwNodeSetAltitudeSurface(n, 1);
    gwNodeAddChild(world, n);
    gwListFlushUpdates();
    return n;
  }
  // A wall across z at that depth, 40 wide and high round x 500.
  void Wall(float z) {
    Material t{};
    MatlNew(&t);
    Model3D* m = gModModelNew();
    qVec3 p[4] = {{480, -20, z}, {480, 20, z}, {520, 20, z}, {520, -20, z}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeSetModel(n, m);
    gwNodeAddChild(world, n);
    gwListFlushUpdates();
  }
  // One frame of keys (scan code, down) and the controller's update.
  void Frame(std::initializer_list<inputtest::Key> keys = {}) {
    inputtest::InputTest::Frame(keys);
    controller->Update(kCameraDt);
  }
  void Follow(int modeId) { camera->SetTarget(mech, data->FindCameraMode(modeId)); }

  bool withJoystick = false;
  gw_node* world = nullptr;
  gw_node* cameraNode = nullptr;
  CMechData* data = nullptr;
  CameraMech* mech = nullptr;
  CPlayerMechController* controller = nullptr;
  std::unique_ptr<CGameCamera> camera;
};

// Keys of the default map.
enum : int { K_THROTTLE_UP = 0xC8, K_REVERSE = 0x0E, K_5 = 0x06 };

// ---- the input table ---------------------------------------------------------------------------

TEST_F(Player, ReverseNegatesACommandAndOnlyTogglesAtZero) {
  controller->SetThrottle(0.6f);
  controller->OnCommand(CMD_THROTTLE_REV);
  EXPECT_FLOAT_EQ(controller->throttleCommand, -0.6f);
  EXPECT_EQ(controller->reverse, 1);
  controller->SetThrottle(0);
  controller->reverse = 0;
  // Through the keys: Backspace at 0 toggles, then "5" gives -0.5 as a preset.
  Frame({{K_REVERSE, true}, {K_REVERSE, false}});
  EXPECT_EQ(controller->reverse, 1);
  EXPECT_FLOAT_EQ(controller->throttleCommand, 0.0f);
  Frame({{K_5, true}, {K_5, false}});
  EXPECT_FLOAT_EQ(controller->throttleCommand, -0.5f);
  EXPECT_EQ(controller->throttlePreset, 1);
  // A shut-down mech takes none of them.
  mech->shutDown = 1;
  controller->OnCommand(CMD_THROTTLE0);
  EXPECT_FLOAT_EQ(controller->throttleCommand, -0.5f);
}

// In a mission the camera follows the player's mech, which hands the keys' commands on to its
// controller: Backspace reverses the walk once, and a preset after it walks backwards.
TEST_F(Player, BackspaceReversesTheMechInView) {
  Follow(1);
  Frame({{0x07, true}, {0x07, false}});  // "6"
  EXPECT_FLOAT_EQ(controller->throttleCommand, 0.6f);
  Frame({{K_REVERSE, true}, {K_REVERSE, false}});
  EXPECT_FLOAT_EQ(controller->throttleCommand, -0.6f);
  Frame({{K_5, true}, {K_5, false}});
  EXPECT_FLOAT_EQ(controller->throttleCommand, -0.5f);
  Frame({{K_REVERSE, true}, {K_REVERSE, false}});
  EXPECT_FLOAT_EQ(controller->throttleCommand, 0.5f);
}

// The input scripts' throttle line presses the preset key it judges nearest its setting and
// waits for the throttle it expects that key to give: each key gives just that here.
TEST_F(Player, TheScriptsThrottlePresetsGiveTheThrottleTheyExpect) {
  for (float setting : {0.0f, 0.1f, 0.2f, 0.4f, 0.5f, 0.8f, 0.9f, 1.0f}) {
    controller->SetThrottle(0.33f);
    const int key = SteerThrottleKey(setting);
    Frame({{key, true}, {key, false}});
    EXPECT_FLOAT_EQ(controller->throttleCommand, SteerThrottleOfKey(key)) << "throttle " << setting;
    if (setting >= 0.2f) {
      EXPECT_NEAR(controller->throttleCommand, setting, 0.051f) << "throttle " << setting;
    }
  }
}

TEST_F(Player, ReleasingThrottleUpLetsTheCommandDecayToZeroUnlessAPresetWasGiven) {
  for (int i = 0; i < 100 && controller->throttleCommand < 0.5f; ++i) Frame({{K_THROTTLE_UP, true}});
  EXPECT_NEAR(controller->throttleCommand, 0.5f, 0.03f);
  Frame({{K_THROTTLE_UP, false}});
  int frames = 0;
  float last = controller->throttleCommand;
  while (controller->throttleCommand != 0.0f && frames < 600) {
    Frame();
    EXPECT_LE(controller->throttleCommand, last);
    last = controller->throttleCommand;
    ++frames;
  }
  EXPECT_EQ(controller->throttleCommand, 0.0f);
  EXPECT_GT(frames, 30) << "a decay over seconds, not a drop";
  // A preset holds.
  Frame({{K_5, true}, {K_5, false}});
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_FLOAT_EQ(controller->throttleCommand, 0.5f);
}

TEST_F(Player, TheConstantThrottleOptionHoldsAReleasedThrottleAndOffLetsItRunDown) {
  OptionsSetThrottleConst(1);
  EXPECT_EQ(controller->throttleSpringsBack, 0);
  for (int i = 0; i < 100 && controller->throttleCommand < 0.5f; ++i) Frame({{K_THROTTLE_UP, true}});
  Frame({{K_THROTTLE_UP, false}});
  const float held = controller->throttleCommand;
  EXPECT_NEAR(held, 0.5f, 0.03f);
  for (int i = 0; i < 300; ++i) Frame();
  EXPECT_FLOAT_EQ(controller->throttleCommand, held) << "ten seconds after the key went up";
  // Switched off in the middle of the mission (the pause screen's options): the held throttle
  // runs down from there.
  OptionsSetThrottleConst(0);
  EXPECT_EQ(controller->throttleSpringsBack, 1);
  for (int i = 0; i < 300; ++i) Frame();
  EXPECT_EQ(controller->throttleCommand, 0.0f);
}

// The side whose weapons bear: the camera looking left or right, else (with the creation mode
// word at 1..3) the torso turned more than 35 degrees from the legs; -1 lets every side fire.
TEST_F(Player, TheWeaponsThatBearAreTheSideTheCameraLooksAtOrTheTurnedTorsoFaces) {
  Follow(1);
  ASSERT_NE(camera->GetMode(), nullptr);
  mech->torso = new CMechTorso(mech);
  struct Case {
    int view, modeWord;
    float twistDegrees;
    int side;
  };
  const Case cases[] = {
      {2, 0, 0, -1},  {0, 0, 0, 2},   {1, 0, 0, 3},  {2, 0, 50, -1},  // the game's mechs: the view only
      {2, 1, 50, 2},  {2, 1, -50, 3}, {2, 3, 50, 2}, {2, 1, 30, -1},  // turned left, right, not enough
      {2, 4, 50, -1}, {1, 1, 50, 3},                                  // no such word; the view first
  };
  for (const Case& c : cases) {
    camera->GetMode()->view = c.view;
    mech->createModeWord = c.modeWord;
    qQuatFromAngleY(&mech->torso->twistRotation, c.twistDegrees * 3.14159265f / 180.0f);
    EXPECT_EQ(mech->WeaponArcSide(), c.side)
        << "view " << c.view << ", word " << c.modeWord << ", twist " << c.twistDegrees;
  }
  // The view of a camera that follows another mech is not this mech's.
  camera->GetMode()->view = 0;
  mech->createModeWord = 0;
  camera->target = nullptr;
  EXPECT_EQ(mech->WeaponArcSide(), -1);
  delete mech->torso;
  mech->torso = nullptr;
}

// The target under the crosshair is taken again every frame it stays there: the weapon list is
// built again only when the target changes (taken, another one, dropped).
TEST_F(Player, OnlyANewTargetBuildsTheWeaponListAgain) {
  data->valid = 1;
  Follow(0);
  camera->Update(kCameraDt);
  ASSERT_EQ(mech->viewedWithHud, 1);
  SensorContact a, b;
  struct Step {
    SensorContact* contact;
    int refreshes;
  };
  const Step steps[] = {{&a, 1}, {&a, 0}, {&a, 0}, {&b, 1}, {&b, 0}, {nullptr, 1}, {nullptr, 0}};
  for (const Step& s : steps) {
    const int before = mech->hudRefreshes;
    mech->SetTarget(s.contact, false);
    EXPECT_EQ(mech->hudRefreshes - before, s.refreshes) << (s.contact == &a ? "a" : s.contact ? "b" : "none");
  }
}

class PlayerJoystick : public Player {
 protected:
  void SetUp() override {
    withJoystick = true;
    Player::SetUp();
  }
};

TEST_F(PlayerJoystick, AStillThrottleLeavesTheKeysInChargeUntilItMoves) {
  ASSERT_TRUE(qInJoyPresent());
  ASSERT_EQ(AxisMapGet().record[AXIS_THROTTLE].source, 3) << "joystick defaults";
  Frame();
  Frame({{K_5, true}, {K_5, false}});
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FLOAT_EQ(controller->throttleCommand, 0.5f) << "the still axis does not override the keys";
  EXPECT_EQ(controller->throttleAxisActive, 0);
  plInScriptJoyAxis(2, -32768);  // Z pushed all the way forward
  Frame();
  EXPECT_EQ(controller->throttleAxisActive, 1);
  EXPECT_NEAR(controller->throttleCommand, 1.0f, 0.01f);
  // A throttle key takes the throttle back.
  Frame({{K_THROTTLE_UP, true}});
  EXPECT_EQ(controller->throttleAxisActive, 0);
}

TEST_F(PlayerJoystick, TheHatLooksOncePerChangeAndReturnsToTheFront) {
  Follow(0);
  std::vector<int>* seen = new std::vector<int>;
  static std::vector<int>* gSeen = nullptr;
  gSeen = seen;
  for (int id : {CMD_LOOK_LEFT, CMD_LOOK_RIGHT, CMD_LOOK_FRONT, CMD_LOOK_UP, CMD_LOOK_DOWN})
    qInCmdSetCallback(id, [](int cmd) { gSeen->push_back(cmd); });
  auto hat = [&](uint32_t v) {
    plInScriptJoyHat(0, v);
    Frame();
  };
  controller->controlMode = 0;
  hat(27000);  // left
  hat(27000);  // still left: nothing
  EXPECT_EQ(*seen, (std::vector<int>{CMD_LOOK_LEFT}));
  camera->GetMode()->view = 0;  // looking left
  hat(9000);                    // right: back to the front
  EXPECT_EQ(seen->back(), CMD_LOOK_FRONT);
  hat(0xFFFF);  // centred: nothing
  EXPECT_EQ(seen->size(), 2u);
  controller->controlMode = 1;  // torso mode ignores the hat
  hat(18000);
  EXPECT_EQ(seen->size(), 2u);
  gSeen = nullptr;
  delete seen;
}

TEST_F(PlayerJoystick, FreeAndCursorLookWithJoystickFlagsBecomeMode0) {
  for (uint32_t mode : {2u, 3u}) {
    MechControllerSetControlMode(controller, mode);
    EXPECT_EQ(controller->controlMode, 0u) << mode;
  }
  MechControllerSetControlFlags(controller, 3);
  MechControllerSetControlMode(controller, 3);
  EXPECT_EQ(controller->controlMode, 3u);
}

TEST_F(Player, AFrameOfNoLengthReadsNoMouseMovement) {
  ASSERT_EQ(AxisMapGet().record[AXIS_TWIST].source, AXIS_SOURCE_MOUSE_X) << "mouse defaults";
  controller->controlMode = 0;
  plInScriptMouseMove(60, -20);
  qInPoll(1);
  controller->ReadAxes(0.0f);
  EXPECT_EQ(controller->twistDemand, 0.0f);
  EXPECT_EQ(controller->pitchDemand, 0.0f);
  plInScriptMouseMove(60, -20);
  qInPoll(1);
  controller->ReadAxes(kCameraDt);
  EXPECT_TRUE(std::isfinite(controller->twistDemand));
  EXPECT_LT(controller->twistDemand, 0.0f) << "moving right twists right";
}

// ---- cameras --------------------------------------------------------------------------------------------

TEST_F(Player, ATetherAtAStandstillKeepsItsDistanceAndItsSpeedFallsSlowlyAfterAStop) {
  Follow(0);
  auto* tether = static_cast<CMechTetherCamera*>(camera->GetMode());
  for (int i = 0; i < 30; ++i) camera->Update(kCameraDt);
  EXPECT_GE(camera->lastDistance, 0.9f * tether->distance - 1e-4f);
  mech->velocity = {mech->forward.x * 10, 0, mech->forward.z * 10};
  camera->Update(kCameraDt);
  EXPECT_NEAR(tether->smoothedSpeed, 10.0f, 1e-3f) << "a rise is taken at once";
  mech->velocity = {0, 0, 0};
  camera->Update(kCameraDt);
  EXPECT_NEAR(tether->smoothedSpeed, 10.0f - 10.0f * 0.15f * kCameraDt, 1e-4f);
}

TEST_F(Player, SelectingAModeTheMechLacksChangesNothing) {
  Follow(0);
  camera->SelectMode(2);
  EXPECT_EQ(camera->GetMode()->id, 2);
  EXPECT_EQ(camera->previousModeId, 0);
  camera->SelectMode(42);
  EXPECT_EQ(camera->GetMode()->id, 2);
  EXPECT_EQ(camera->previousModeId, 0);
  // A game forcing the cockpit lets only the cockpit be chosen.
  CameraForceCockpit() = true;
  for (int id : {0, 3, 4, 5}) {
    camera->SelectMode(id);
    EXPECT_EQ(camera->GetMode()->id, 2) << id;
  }
  camera->SelectMode(1);
  EXPECT_EQ(camera->GetMode()->id, 1);
}

// CMD_CYCLE_CAM goes through the view-command handler: the current mode's kind is recorded in
// the options (mode 0 -> 1, 1 -> 2 unless a game forces the cockpit, others -> 0).
TEST_F(Player, TheCycleCameraViewCommandRecordsTheCurrentModesKind) {
  ASSERT_EQ(OptionsInit(nullptr), 1);  // the options live in the fixture's settings store
  const struct {
    int modeId;
    bool forceCockpit;
    int before, after;
  } rows[] = {{0, false, 0, 1}, {1, false, 0, 2}, {2, false, 1, 0}, {3, false, 1, 0}, {1, true, 0, 0}};
  for (const auto& r : rows) {
    // The options' camera mode selects the camera's mode too: it is set before the camera
    // follows the mech in the row's mode.
    OptionsSetCameraMode(r.before);
    Follow(r.modeId);
    ASSERT_EQ(camera->GetMode()->id, r.modeId);
    CameraForceCockpit() = r.forceCockpit;
    ViewCommand(97);
    EXPECT_EQ(OptionsGetCameraMode(), r.after) << "mode " << r.modeId << (r.forceCockpit ? ", cockpit forced" : "");
  }
  CameraForceCockpit() = false;
  // Without a game camera the command does nothing.
  camera.reset();
  OptionsSetCameraMode(2);
  ViewCommand(97);
  EXPECT_EQ(OptionsGetCameraMode(), 2);
  OptionsShutdown();
}

// The options' camera mode (the options screen's CAMERA, applied again as each mission starts)
// selects that mode of the game camera: 1 the cockpit, 0 the chase view.
TEST_F(Player, TheOptionsCameraModeSelectsTheGameCamerasMode) {
  ASSERT_EQ(OptionsInit(nullptr), 1);
  Follow(0);
  ASSERT_EQ(camera->GetMode()->id, 0);
  OptionsSetCameraMode(1);
  EXPECT_EQ(camera->GetMode()->id, 1) << "the cockpit";
  OptionsSetCameraMode(0);
  EXPECT_EQ(camera->GetMode()->id, 0) << "the chase view";
  OptionsShutdown();
}

TEST_F(Player, DistanceZeroSitsAtAnchorPlusOffsetWithoutAvoidance) {
  CCameraMode plain(0);
  plain.distance = 0;
  plain.desiredPosition = {1, 2, 3};
  camera->SetTarget(mech, &plain);
  gw_node* wallNode = node("wall", 500, 0, -498);  // would stop any avoidance line
  (void)wallNode;
  camera->lastFrameTime = kCameraDt;
  camera->MoveTowards({500, 0, -500}, 0.0f, {0.7071f, 0, 0.7071f, 0}, plain.desiredPosition, {1, 0, 0, 0},
                      {1, 0, 0, 0});
  EXPECT_FLOAT_EQ(camera->cameraPosition.x, 501);
  EXPECT_FLOAT_EQ(camera->cameraPosition.y, 2);
  EXPECT_FLOAT_EQ(camera->cameraPosition.z, -497);
  camera->SetTarget(nullptr, nullptr);
}

TEST_F(Player, ObstaclesBetweenTheCameraAndTheMechPullTheCameraInButTheGroundUnderTheMechDoesNot) {
  Square(0, 0);
  Follow(0);
  const qVec3 anchor{500, 0, -500};
  const qVec3 dir{0, -0.6f, -0.8f};  // from the camera to the anchor
  qVec3 at{500, 6, -492};
  camera->AvoidObstacles(&at, anchor, dir);
  EXPECT_FLOAT_EQ(at.z, -492.0f) << "only the ground the mech stands on lies on the line";
  EXPECT_FLOAT_EQ(at.y, 6.0f);
  Wall(-495);
  camera->AvoidObstacles(&at, anchor, dir);
  EXPECT_LT(at.z, -495.0f) << "pulled in front of the wall";
  EXPECT_GT(at.z, -500.0f);
}

TEST_F(Player, BelowTheGroundTheCameraRisesToHalfAMetreAboveItExceptInTheCockpit) {
  Square(0, 0);
  for (int id : {0, 1}) {
    Follow(id);
    gwCameraSetTranslate(cameraNode, 510, -3, -510);
    ASSERT_TRUE(camera->CheckClearance()) << id;
    float x, y, z;
    gwCameraGetTranslate(cameraNode, &x, &y, &z);
    EXPECT_FLOAT_EQ(y, id == 1 ? -3.0f : 0.5f) << id;
  }
}

TEST_F(Player, EnteringWaterSwitchesTheFogOnce) {
  Square(0, 0);
  Square(5, 1);  // water surface above the ground
  Follow(0);
  const float underNear = CameraMission().underwaterFog.range[0], normalNear = CameraMission().normalFog.range[0];
  auto fogNear = [&] {
    float nearRange = 0, farRange = 0;
    gwWorldGetFogRange(camera->World(), &nearRange, &farRange);
    return nearRange;
  };
  gwCameraSetTranslate(cameraNode, 510, 3, -510);
  camera->CheckClearance();
  EXPECT_EQ(camera->underWater, 1);
  EXPECT_FLOAT_EQ(fogNear(), underNear);
  gwWorldSetFogRange(camera->World(), 7, 8);  // marks the fog: only a switch would overwrite it
  gwCameraSetTranslate(cameraNode, 511, 2, -510);
  camera->CheckClearance();
  EXPECT_FLOAT_EQ(fogNear(), 7.0f) << "staying under water does not set it again";
  gwCameraSetTranslate(cameraNode, 511, 8, -510);
  camera->CheckClearance();
  EXPECT_EQ(camera->underWater, 0);
  EXPECT_FLOAT_EQ(fogNear(), normalNear);
}

TEST_F(Player, TheGroundZoneUnderTheCameraGoesToTheCameraTheMechAndTheEffects) {
  qEffAnimInit();  // no zone gating yet
  const gw_zone_set ground{2, {7, 9, 255}}, roof{1, {4, 255, 255}}, wildcard{1, {255, 255, 255}};
  ZonedSquare(0, &ground);
  ZonedSquare(30, &roof);  // above the camera by more than the mech's step: not its ground
  ZonedSquare(0, &wildcard, 1000, -500, 100);
  Follow(0);
  const auto* data = static_cast<const gw_camera*>(cameraNode->class_data);
  gwCameraSetTranslate(cameraNode, 510, 3, -510);
  ASSERT_TRUE(camera->CheckClearance());
  uint32_t word = 0;
  std::memcpy(&word, &ground, sizeof word);
  EXPECT_EQ(data->zone_set, 1u);
  EXPECT_EQ(std::memcmp(data->zone, &ground, 4), 0) << "the camera takes the ground's zone set";
  EXPECT_EQ(camera->cameraZone, word);
  EXPECT_EQ(mech->GroundWord(), word) << "the followed mech's ground information";
  int zone = -1;
  gwNodeGetZoneID(mech->GetNode(), &zone);
  EXPECT_EQ(zone, 7);
  gw_zone_set gating{};
  ASSERT_EQ(qEffAnimGetZoneSet(&gating), 1);
  EXPECT_EQ(std::memcmp(&gating, &ground, 3), 0) << "the effects' zone gating";
  // Ground of a wildcard zone: the camera keeps the zone it had, and so do the others.
  gwCameraSetTranslate(cameraNode, 1000, 3, -500);
  ASSERT_TRUE(camera->CheckClearance());
  EXPECT_EQ(std::memcmp(data->zone, &ground, 4), 0);
  EXPECT_EQ(mech->GroundWord(), word);
  qEffAnimTerminate();
}

TEST_F(Player, TheSkyOverlayShowsUnderAnOpenSkyAndHidesUnderARoof) {
  CQTwoDElement overlay;
  overlay.Hide();
  CameraMission().overlay = &overlay;
  Follow(0);
  gwCameraSetTranslate(cameraNode, 510, 3, -510);
  camera->UpdateSkyOverlay();  // nothing above: the query finds nothing, an open sky
  EXPECT_FALSE(overlay.IsHidden());
  Square(40, 0);
  camera->UpdateSkyOverlay();
  EXPECT_TRUE(overlay.IsHidden());
  CameraMission().overlay = nullptr;
}

TEST(MechCameraModes, DefaultLookLimitsAndListsOfTheWrongShape) {
  qListPoolInit(64);
  CMechTetherCamera m(0);
  constexpr float kDeg = 180.0f / 3.14159265f;
  EXPECT_NEAR(m.leftLimit * kDeg, 89.0f, 1e-3f);
  EXPECT_NEAR(m.rightLimit * kDeg, -89.0f, 1e-3f);
  EXPECT_NEAR(m.upLimit * kDeg, 45.0f, 1e-3f);
  EXPECT_NEAR(m.downLimit * kDeg, -15.0f, 1e-3f);
  const struct {
    const char* text;
    bool changed;
  } cases[] = {
      {"( look_limits ( 60 -60 30 -10 ) )", true},
      {"( look_limits ( 60 -60 30 ) )", false},
      {"( look_limits ( 60 x 30 -10 ) )", false},
      {"( desired_pos ( 1 2 ) dist x )", false},
  };
  for (const auto& c : cases) {
    CMechTetherCamera mode(0);
    qRdrValue* v = qRdrParseText(c.text, std::strlen(c.text));
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_TRUE(mode.ReadParams(v));
    qRdrFree(v);
    EXPECT_EQ(mode.leftLimit != m.leftLimit, c.changed) << c.text;
    EXPECT_FLOAT_EQ(mode.distance, 15.0f) << c.text;
    EXPECT_FLOAT_EQ(mode.desiredPosition.x, 0.0f) << c.text;
  }
  qListPoolTerm();
}

// The dialog's answer: the controls shown are kept for the test, then the entries given
// replace the edits' texts (by label), and OK or Cancel.
struct DialogScript {
  std::vector<CDevControl> shown;
  std::vector<std::pair<std::string, std::string>> entries;
  int answer = IDOK;
  std::string refusal;
};

TEST(CameraProperties, ShowsTheValuesAndOkWritesThemBackCancelKeepsThem) {
  CCameraMode mode(0);
  mode.distance = 12;
  mode.desiredPosition = {0, 0.5f, 0.93f};
  qQuatFromAngleX(&mode.deltaRotation, -5.0f * 3.14159265f / 180.0f);
  DialogScript f;
  gDevDialogModal.answer = [&f](CDevDialog& d) {
    EXPECT_EQ(d.Caption(), "Camera Properties");
    EXPECT_EQ(d.TemplateId(), 106);
    f.shown.clear();
    for (const CDevControl& c : d.Controls())
      if (c.kind == DevCtlKind::Edit) f.shown.push_back(c);
    for (CDevControl& c : d.Controls())
      for (const auto& [label, text] : f.entries)
        if (c.label == label) d.SetText(c.id, text);
    return f.answer;
  };
  f.answer = IDCANCEL;
  f.entries = {{"Dist", "30"}};
  EXPECT_FALSE(CameraPropertiesDialog(&mode));
  EXPECT_FLOAT_EQ(mode.distance, 12.0f) << "Cancel keeps the mode";
  ASSERT_EQ(f.shown.size(), 10u);
  EXPECT_EQ(f.shown[0].label, "Dist");
  EXPECT_EQ(f.shown[0].id, 1118);
  EXPECT_EQ(f.shown[0].text, "12");
  EXPECT_EQ(f.shown[3].id, 1015) << "Delta Rot Z";
  float shown = std::strtof(f.shown[1].text.c_str(), nullptr);
  EXPECT_NEAR(std::fabs(shown), 5.0f, 1e-3f) << "the delta rotation in degrees";
  EXPECT_EQ(f.shown[6].text, "0.93");
  f.answer = IDOK;
  f.entries = {{"Dist", "30"},         {"Desired Pos Y", "nan"}, {"Dist Vary", "lots"}, {"Dist Factor", "0.25"},
               {"Delta Rot X", "-10"}, {"Delta Rot Y", "0"},     {"Delta Rot Z", "0"}};
  EXPECT_TRUE(CameraPropertiesDialog(&mode));
  EXPECT_FLOAT_EQ(mode.distance, 30.0f);
  EXPECT_FLOAT_EQ(mode.desiredPosition.y, 0.5f) << "no finite number: the field stays";
  EXPECT_FLOAT_EQ(mode.distanceVary, 0.1f);
  EXPECT_FLOAT_EQ(mode.distanceFactor, 0.25f);
  qQuat tilt{};
  qQuatFromAngleX(&tilt, -10.0f * 3.14159265f / 180.0f);
  EXPECT_NEAR(std::fabs(mode.deltaRotation.w), std::fabs(tilt.w), 1e-4f);
  EXPECT_NEAR(std::fabs(mode.deltaRotation.x), std::fabs(tilt.x), 1e-4f);
  // The dialog says which entries it kept.
  CCameraPropertiesDialog d(&mode);
  d.OnInitDialog();
  d.SetText(CCameraPropertiesDialog::kVary, "lots");
  EXPECT_TRUE(d.UpdateData(true));
  EXPECT_NE(d.Refusal().find("Dist Vary"), std::string::npos) << d.Refusal();
  gDevDialogModal.answer = nullptr;
  EXPECT_FALSE(CameraPropertiesDialog(&mode)) << "nobody to answer: cancelled";
  EXPECT_FALSE(CameraPropertiesDialog(nullptr));
}

TEST_F(Player, TheAiConditionsOfThePlayersBlockSetTheirValvesEachFrame) {
  CAiParamCondition cond;
  cond.flags = AIC_HEALTH | AIC_VALUE;
  cond.healthThreshold = 2.0f;  // whatever the mech's health
  cond.valve = ValveFindOrCreate("player_hurt");
  controller->GetAiParams()->EnsureConditions()->Add(cond);
  Frame();
  EXPECT_EQ(cond.valve->GetValue(), 1) << "the frame update evaluates them";
  controller->EndMission();
  cond.valve->SetValue(0);
  Frame();
  EXPECT_EQ(cond.valve->GetValue(), 0) << "the mission's end cleared them";
  ValveClearAll();
}

// ---- the mech's commands -----------------------------------------------------------------------------

TEST_F(Player, TheRadarRangeStepsUpThenToShortWithTheFlagAndBack) {
  mech->SetSensorRange(500);
  const struct {
    float range;
    bool flag;
  } steps[] = {{1000, false}, {500, true}, {500, false}};
  for (const auto& s : steps) {
    mech->OnCommand(CMD_RADAR_RANGE);
    EXPECT_FLOAT_EQ(mech->sensorRange, s.range);
    EXPECT_EQ((mech->entityFlags & ENT_RADAR_OFF) != 0, s.flag);
  }
}

TEST_F(Player, ADeadMechIgnoresItsOwnCommandsButPassesEveryCodeOn) {
  RecordingController rec;
  mech->controller = &rec;
  rec.SetOwner(mech);
  mech->alive = 0;
  mech->SetSensorRange(500);
  for (int code : {int(CMD_RADAR_RANGE), int(CMD_CENTER_TORSO), 83, int(CMD_CHAT_ALL), 73, 166}) mech->OnCommand(code);
  EXPECT_FLOAT_EQ(mech->sensorRange, 500.0f);
  EXPECT_EQ(mech->controller, &rec);
  EXPECT_EQ(rec.codes, (std::vector<int>{CMD_RADAR_RANGE, CMD_CENTER_TORSO, 83, CMD_CHAT_ALL, 73, 166}));
  mech->controller = controller;
}

TEST_F(Player, LanceOrdersGoOutOnlyOutsideANetworkGame) {
  SetPilotRecord(true, 3);
  mech->OnCommand(79);  // the order menu
  EXPECT_EQ(mech->controller, controller);
  EXPECT_EQ(ActivePocketCommander(), nullptr);
  SetPilotRecord(true, 1);
  mech->OnCommand(82);  // follow: nobody to address, nothing changes
  EXPECT_EQ(mech->controller, controller);
  mech->OnCommand(79);
  CPocketCommander* pc = ActivePocketCommander();
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(mech->controller, static_cast<CController*>(pc));
  EXPECT_EQ(CPlayerMechController::Existing(), pc);
  mech->OnCommand(79);
  EXPECT_EQ(mech->controller, controller);
  EXPECT_EQ(ActivePocketCommander(), nullptr);
  EXPECT_EQ(CPlayerMechController::Existing(), controller);
}

TEST_F(Player, AnOrderMenuTriggerReleasePicksTheAimedOrTheMapsPointForTheMarker) {
  gw_node* ground = Square(0, 0);
  ASSERT_TRUE(korv3test::OpenMessageCatalogue({{2205, "nav point"}}));
  WorldEventsMissionLoaded();
  data->valid = 1;
  Follow(0);
  CHud* hud = data->GetHud();
  ASSERT_NE(hud, nullptr);
  mech->OnCommand(79);
  CPocketCommander* pc = ActivePocketCommander();
  ASSERT_NE(pc, nullptr);
  CWorldEntity* marker = gPocket.marker;
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(marker->GetNode()->flags & GW_NODE_ACTIVE);
  EXPECT_TRUE(hud->commandDisplay);
  auto release = [&] {
    inputtest::InputTest::Frame({{0x39, true}});
    pc->Update(kCameraDt);
    EXPECT_EQ(gPocket.commandTarget, nullptr) << "a press picks nothing";
    inputtest::InputTest::Frame({{0x39, false}});
    pc->Update(kCameraDt);
  };
  // The reticle on open ground: the marker moves there, shows and is the command target.
  hud->reticle.hit.node = ground;
  hud->reticle.hit.point = {510, 0, -520};
  release();
  EXPECT_EQ(gPocket.commandTarget, marker);
  EXPECT_TRUE(marker->GetNode()->flags & GW_NODE_ACTIVE);
  EXPECT_FLOAT_EQ(marker->GetWorldPosition()->x, 510.0f);
  EXPECT_FLOAT_EQ(marker->GetWorldPosition()->z, -520.0f);
  EXPECT_EQ(pc->menu->header.label, "   nav point");
  ASSERT_NE(pc->targetPoint, nullptr);
  // The HUD shows the map: the ground under the reticle's pixel of the map (1 m a pixel).
  CMapBitmap map(nullptr);
  map.offset = {800, 0, -200};
  map.mpp = map.inverseMpp = 1.0f;
  map.clip = {0, 0, 640, 640};
  SetCurrentMap(&map);
  hud->radar.mapView = 1;
  hud->reticle.x = 300;  // the map pixel over the ground's (500, -450)
  hud->reticle.y = 250;
  int rx = 0, ry = 0;
  hud->reticle.GetPosition(&rx, &ry);
  gPocket.commandTarget = nullptr;
  release();
  EXPECT_EQ(pc->mapBitmap, &map);
  EXPECT_EQ(gPocket.commandTarget, marker);
  EXPECT_FLOAT_EQ(marker->GetWorldPosition()->x, 800.0f - float(rx));
  EXPECT_FLOAT_EQ(marker->GetWorldPosition()->z, -200.0f - float(ry));
  hud->radar.mapView = 0;
  SetCurrentMap(nullptr);
  mech->OnCommand(79);
  EXPECT_FALSE(hud->commandDisplay);
  WorldEventsMissionUnloaded();
  NamedEntityListDeleteAll();  // the marker, as the mission's unload deletes it
  qLocTerm();
}

TEST_F(Player, ZoomLockAlsoTargetsWhatTheReticleCovers) {
  auto* enemy = new CameraMech(node("enemy", 520, 0, -540), 2);
  enemy->Update();
  mech->enemies = enemy->teamMask;
  auto* contact = new SensorContact(mech, enemy);
  contact->flags |= 1;
  mech->contacts.push_back(contact);
  data->valid = 1;
  Follow(0);
  CHud* hud = data->GetHud();
  ASSERT_NE(hud, nullptr);
  hud->LoadLayout(mech);
  hud->reticle.hit.node = enemy->GetNode();
  mech->OnCommand(CMD_ZOOM_LOCK);
  EXPECT_EQ(mech->zoomLock, 1);
  EXPECT_FALSE(hud->reticle.zoom.IsHidden()) << "the HUD's zoom window opens";
  ASSERT_NE(mech->currentTarget, nullptr);
  EXPECT_EQ(mech->currentTarget->other, enemy);
}

TEST_F(Player, TheCameraHandsTheReticleItsCameraAndLeavesTheCockpitWhenTheMechDies) {
  data->valid = 1;
  CHud* hud = PlayerMechHud();
  ASSERT_NE(hud, nullptr);
  Follow(1);
  camera->Update(kCameraDt);
  EXPECT_EQ(hud->reticle.camera, cameraNode);
  // The aim point is the reticle's; hold-aim 0 aims the weapons there.
  hud->reticle.aimPoint = {1, 2, 3};
  qVec3 out{};
  ASSERT_EQ(mech->GetHudAimPoint(&out), &out);
  EXPECT_EQ(out.z, 3.0f);
  EXPECT_EQ(mech->GetHudAimPoint(nullptr), &hud->reticle.aimPoint);
  hud->ShowPanels(true);
  hud->reticle.zoom.Show(-1.0f);
  ASSERT_TRUE(hud->active);
  mech->Destroy();
  EXPECT_EQ(camera->GetMode()->id, 2) << "out of the cockpit";
  EXPECT_FALSE(hud->active);
  EXPECT_TRUE(hud->damageScreen);
  EXPECT_TRUE(hud->weapons.IsHidden());
  EXPECT_TRUE(hud->reticle.zoom.IsHidden());
  camera.reset();
  EXPECT_EQ(hud->reticle.camera, nullptr) << "no pick through a camera that is gone";
}

// While the camera follows the player's mech its cockpit display takes what the mech tells it:
// hits on the arms and torso as static, heat as haze, and it goes dark while the mech is shut
// down and comes back when it starts again. A mech the camera left tells it nothing.
TEST_F(Player, TheFollowedMechsHitsHeatAndShutdownReachItsCockpitDisplay) {
  data->valid = 1;
  CHud* hud = PlayerMechHud();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(mech->viewedWithHud, 0);
  Follow(0);
  camera->Update(kCameraDt);
  ASSERT_EQ(mech->viewedWithHud, 1);
  ASSERT_TRUE(hud->active);

  HudAddValue(mech, HUD_KIND_ALL, 0.4f, 1.0f);  // a torso hit
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(hud->Value(k), 0.4f) << k;
  HudAddValue(mech, HUD_KIND_PANELS, 0.2f, 1.0f);  // an arm hit: the weapon list
  EXPECT_FLOAT_EQ(hud->Value(HUD_KIND_PANELS), 0.6f);
  hud->ResetValues();
  HudRaiseValue(mech, HUD_KIND_RANDOM, 0.5f, 0.0f);  // heat haze on one instrument
  float raised = 0;
  for (int k = 0; k < 4; ++k) raised = std::max(raised, hud->Value(k));
  EXPECT_FLOAT_EQ(raised, 0.5f);

  mech->SetShutdown(true);
  mech->CheckShutdown();
  ASSERT_TRUE(mech->IsShutDown());
  EXPECT_FALSE(hud->active) << "the display is dark while shut down";
  mech->SetShutdown(false);
  EXPECT_TRUE(hud->active) << "and back once the mech starts again";

  camera->SetTarget(nullptr, nullptr);
  EXPECT_EQ(mech->viewedWithHud, 0);
}

TEST_F(Player, LookCommandsTurnTheCurrentModesView) {
  Follow(0);
  const struct {
    int code, view;
  } rows[] = {{CMD_LOOK_LEFT, 0}, {CMD_LOOK_RIGHT, 1}, {CMD_LOOK_UP, 4},
              {CMD_LOOK_DOWN, 5}, {CMD_LOOK_REAR, 3},  {CMD_LOOK_FRONT, 2}};
  for (const auto& r : rows) {
    mech->OnCommand(r.code);
    EXPECT_EQ(camera->GetMode()->view, r.view) << r.code;
  }
}

TEST_F(Player, FreeLookAndTorsoModeCommandsSwitchAndStoreTheControlMode) {
  Follow(1);
  const struct {
    int code;
    uint32_t before, after;
  } rows[] = {{CMD_FREELOOK, 0, 1},     {CMD_FREELOOK, 1, 0},     {CMD_FREELOOK, 2, 3},     {CMD_FREELOOK, 3, 2},
              {CMD_TOGGLE_TMODE, 0, 2}, {CMD_TOGGLE_TMODE, 1, 2}, {CMD_TOGGLE_TMODE, 2, 0}, {CMD_TOGGLE_TMODE, 3, 0}};
  for (const auto& r : rows) {
    controller->controlMode = r.before;
    camera->GetMode()->view = 0;
    mech->alive = 0;  // the second table works for a dead mech too
    mech->OnCommand(r.code);
    EXPECT_EQ(controller->controlMode, r.after) << r.code << " from " << r.before;
    EXPECT_EQ(PlayerControlModeSetting(), r.after);
  }
  mech->alive = 1;
  controller->controlMode = 1;
  camera->GetMode()->view = 0;
  mech->OnCommand(CMD_FREELOOK);
  EXPECT_EQ(camera->GetMode()->view, 2) << "leaving torso mode looks ahead again";
  mech->active = 0;  // a mech that is not active keeps its view
  controller->controlMode = 1;
  camera->GetMode()->view = 0;
  mech->OnCommand(CMD_FREELOOK);
  EXPECT_EQ(camera->GetMode()->view, 0);
  mech->active = 1;
}

TEST_F(Player, TheMissionsCameraFollowsThePlayersMechInItsDefaultMode) {
  gw_node* missionCamera = gwCameraNew();
  gwCameraSetWorld(missionCamera, world);
  gwNodeAddChild(world, missionCamera);
  camera.reset();
  GameCameraCreate(missionCamera, world);
  CGameCamera* cam = CGameCamera::Get();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->camera, missionCamera);
  GameCameraSetTarget(mech);
  EXPECT_EQ(cam->target, mech);
  ASSERT_NE(cam->GetMode(), nullptr);
  EXPECT_EQ(cam->GetMode()->id, 0);
  GameCameraSetMode(1);
  EXPECT_EQ(cam->GetMode()->id, 1);
  GameCameraSetTarget(nullptr);
  EXPECT_EQ(cam->target, nullptr);
  GameCameraDelete();
  EXPECT_EQ(CGameCamera::Get(), nullptr);
}

// ---- chat -------------------------------------------------------------------------------------------------

TEST_F(Player, ChatInANetworkGame) {
  mech->OnCommand(CMD_CHAT_TEAM);
  EXPECT_EQ(mech->chatEntry, nullptr) << "outside a network game nothing happens";
  SetPilotRecord(true, 3);
  mech->OnCommand(CMD_CHAT_TEAM);
  ASSERT_NE(mech->chatEntry, nullptr);
  EXPECT_EQ(mech->chatEntry->toAll, 1) << "team play is off: a line to all";
  // A second open starts afresh.
  mech->chatEntry->SetCurrentLine("> half a line");
  mech->OnCommand(CMD_CHAT_ALL);
  ASSERT_NE(mech->chatEntry, nullptr);
  EXPECT_STRNE(mech->chatEntry->GetCurrentLine(), "> half a line");
  // Enter sends the trimmed text after the first ">" and closes the console.
  mech->chatEntry->SetCurrentLine(">   go > left  ");
  mech->chatEntry->OnEnter();
  EXPECT_EQ(mech->chatEntry, nullptr);
  // The line sent shows on the own screen too, after the sender and the audience.
  ASSERT_EQ(MpCurrentGame().hudLines.size(), 1u);
  const std::string& shown = MpCurrentGame().hudLines[0];
  ASSERT_GE(shown.size(), 11u);
  EXPECT_EQ(shown.substr(shown.size() - 11), "> go > left") << shown;
  // Blanks send nothing, and still close.
  mech->OnCommand(CMD_CHAT_ALL);
  mech->chatEntry->SetCurrentLine(">     ");
  mech->chatEntry->OnEnter();
  EXPECT_EQ(mech->chatEntry, nullptr);
  EXPECT_EQ(MpCurrentGame().hudLines.size(), 1u);
}

}  // namespace
