// The sample mission played headless: the loader thread builds it while the main thread polls,
// the mission is launched, its objective reached and ended by the mission-complete command,
// and it is unloaded keeping or dropping the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../../tools/animCompile.h"
#include "../../tools/soundSynth.h"
#include "ai/aiControllers.h"
#include "ai/aiRegion.h"
#include "ai/lancemateOrders.h"
#include "ai/pocketState.h"
#include "ai/unitGroup.h"
#include "common/briefingLoad.h"
#include "common/options.h"
#include "common/soundCue.h"
#include "common/soundCueState.h"
#include "core/plCore.h"
#include "hud/hudMessages.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "messageLog.h"
#include "qArchive.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qImage.h"
#include "qModel.h"
#include "qPathNet.h"
#include "qRandom.h"
#include "qSettings.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "sampleChassisFixture.h"
#include "sampleMissionFixture.h"
#include "shell/coreFrameSteps.h"
#include "shell/coreState.h"
#include "testSupport.h"
#include "world/aiNetMechInOut.h"
#include "world/aiOrderNets.h"
#include "world/aiWaynet.h"
#include "world/debugVehicle.h"
#include "world/entities.h"
#include "world/gameInterp.h"
#include "world/groundVehicle.h"
#include "world/inOutNetsState.h"
#include "world/landmine.h"
#include "world/mobileFieldBase.h"
#include "world/objective.h"
#include "world/player.h"
#include "world/turret.h"
#include "world/turretShared.h"
#include "world/vehicleAiController.h"
#include "world/waynetHud.h"

namespace fs = std::filesystem;

namespace {

// One in-mission frame without drawing: the scene's action callbacks, the sound tick and the
// mission's part of a frame, through the steps the frame renderers call.
void MissionHeadlessFrame(float dt) {
  gwListRunActionCallbacks();
  {
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndUpdate(1);
  }
  gCoreFrameSteps.sensorPass();
  gCoreFrameSteps.missionUpdate(dt);
  gCoreFrameSteps.tickMech(dt);
  gCoreFrameSteps.hudMessagesUpdate();
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class MissionRun : public missiontest::SampleMissionTest {
 protected:
  // One load from the loading state's point of view: waynets, the loader, frames (each a
  // sound tick under the lookup lock) until the event; the progress fractions seen.
  std::vector<float> load() {
    messages.Clear();
    CMission& m = Mission();
    EXPECT_TRUE(m.LoadWaynets());
    EXPECT_TRUE(m.StartLoader());
    std::vector<float> seen;
    while (!m.WaitForLoad()) {
      seen.push_back(BriefingGetLoadProgress());
      std::lock_guard<std::mutex> hold(SoundLookupLock());
      qSndUpdate(0);
    }
    seen.push_back(BriefingGetLoadProgress());
    return seen;
  }
  std::vector<std::string> loadMessages() const { return messages.Messages(); }

  MessageLog messages;  // the messages of the last load and what followed it
  // The sample chassis beside the program, as the run tree holds them: the mission builds its
  // mechs from them (without them it has none).
  // The trees are made in a model array of their own, which the world's load replaces.
  void withSampleChassis() {
    ASSERT_EQ(gModCreateModelArray(), 0);
    writeSampleChassis();
    ASSERT_FALSE(HasFatalFailure());
  }
};

TEST_F(MissionRun, TheSampleMissionLoadsPlaysAndEnds) {
  CMission& m = Mission();
  EXPECT_FALSE(m.WaitForLoad()) << "no loader started yet";
  // The loader waits for the lookup lock at its sound lookups: while the main thread holds
  // it the load cannot be done, and the main thread goes on polling.
  std::vector<float> seen;
  {
    ASSERT_TRUE(m.LoadWaynets());
    std::unique_lock<std::mutex> hold(SoundLookupLock());
    ASSERT_TRUE(m.StartLoader());
    for (int i = 0; i < 50; ++i) {
      EXPECT_FALSE(m.WaitForLoad());
      seen.push_back(BriefingGetLoadProgress());
      plSleepMs(1);
    }
  }
  while (!m.WaitForLoad()) seen.push_back(BriefingGetLoadProgress());
  seen.push_back(BriefingGetLoadProgress());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "progress only grows";
  EXPECT_LE(seen.front(), 0.8f);
  EXPECT_FLOAT_EQ(seen.back(), 1.0f);
  ASSERT_TRUE(m.loaded);
  ASSERT_GE(m.worldKind, 0);
  // The messages, in the order the loader gave them.
  const std::vector<std::string> msgs = loadMessages();
  const std::vector<std::string> order = {"Loading [ c1 ]",      "Loading Effects",    "Loading Animations",
                                          "Loading Weapons",     "Creating Stealth",   "Loading InOut data",
                                          "Creating Objectives", "Post Vehicle Fixup", "Ready To Launch"};
  size_t at = 0;
  for (const std::string& msg : msgs)
    if (at < order.size() && msg == order[at]) ++at;
  EXPECT_EQ(at, order.size()) << "messages out of order or missing";
  // The world settings of m1, the sounds, the objectives.
  EXPECT_FLOAT_EQ(InverseAmbientTemperature(), 1.0f / 20.0f);
  EXPECT_EQ(m.settings.weather, nullptr);  // mission 1 is clear: no snowfall over the view
  EXPECT_TRUE(m.settings.fluctuate);
  EXPECT_FLOAT_EQ(m.settings.fogRange[1], 900.0f);
  EXPECT_NE(m.soundSuccess, nullptr);
  ASSERT_NE(m.objectives.primary, nullptr);
  ASSERT_NE(m.objectives.fail, nullptr);
  EXPECT_NE(gwListFindNode(GW_LIST_ALL, "stealth"), nullptr);
  ASSERT_NE(DebugVehicleGet(), nullptr);
  EXPECT_EQ(CNamedEntity::FindByName("stealth"), static_cast<CWorldEntity*>(DebugVehicleGet()))
      << "the debug vehicle is an entity found by its name";
  // Its node, made in code, has no support or collision nodes: the sample's "stealth" record
  // gives the four support points and four collision points its dynamics stand on.
  const CVehicleController* stealth = DebugVehicleGet()->GetVehicleController();
  ASSERT_NE(stealth, nullptr);
  EXPECT_EQ(stealth->dynamics.params.supportCount, 4);
  EXPECT_EQ(stealth->dynamics.params.probeCount, 4);
  EXPECT_EQ(stealth->dynamics.params.collisionNodes, 0);
  // The sample's radio cue repeats at most every 10 s of mission time.
  QSndSound* radio = qSndFind("radio_check");
  ASSERT_NE(radio, nullptr);
  EXPECT_NE(SoundCuePlay(radio, 1.0f), nullptr);
  EXPECT_EQ(SoundCuePlay(radio, 1.0f), nullptr);
  // A weapon or fitting lost to a critical hit is told in the cockpit: every call the chassis
  // library makes is among the mission's sounds with its subtitle, and weapons that share a call
  // (the lasers, the autocannons) are told once when they go together.
  gSoundCues.subtitles = true;
  messages.Clear();
  for (int id = 0; id < CMechLib::kWeaponCount; ++id) CMechLib::PlayWeaponSound(id);
  for (int sound = 1; sound < 16; ++sound) CMechLib::PlayEquipmentSound(sound);
  gSoundCues.subtitles = false;
  const std::vector<std::string> told = messages.Messages("hud");
  // Thirteen weapon calls (no weapon of the table makes the particle cannon's plain call), fifteen
  // fittings' calls, the target designator's shared by both.
  EXPECT_EQ(told.size(), 27u) << ::testing::PrintToString(told);
  EXPECT_EQ(std::set<std::string>(told.begin(), told.end()).size(), told.size()) << "a call told twice at once";
  for (const char* call : {"Autocannon destroyed.", "Laser destroyed.", "Engine damaged.", "Gyro damaged."})
    EXPECT_TRUE(has(told, call)) << call;

  // A chassis the load failed to set up (the sample has no corrask) is told at the launch.
  EXPECT_EQ(CMechData::Acquire(2, true), nullptr);
  const std::streamoff beforeLaunch = messages.End();
  // A message of the time before the mission: the launch closes the window over it.
  CreateHudMessages();
  HudMessage(30.0f, "before the mission");
  ASSERT_TRUE(HudMessages()->open);
  ASSERT_TRUE(m.Launch());
  EXPECT_FALSE(HudMessages()->open) << "the mission starts with the message window closed";
  EXPECT_EQ(HudMessages()->curY, HudMessages()->closedY);
  const std::vector<MessageLog::Box> boxes = messages.Boxes(beforeLaunch);
  ASSERT_EQ(boxes.size(), 1u) << "the chassis without its model, once";
  EXPECT_NE(boxes[0].text.find("corrask"), std::string::npos) << boxes[0].text;
  ASSERT_NE(m.playerMech, nullptr);
  EXPECT_EQ(CNamedEntity::FindByName("player"), static_cast<CWorldEntity*>(m.playerMech));
  EXPECT_EQ(m.playerMech->holdAim, 0) << "the player's weapons aim where the reticle points from the start";
  MissionHeadlessFrame(0.1f);
  m.OnCommand(113);
  EXPECT_EQ(gEndScreenRequests.count, 0) << "a running mission is not ended by 113";
  const qVec3 beacon{0, 0, -190};
  m.playerMech->SetPosition(&beacon);
  MissionHeadlessFrame(0.1f);
  EXPECT_TRUE(m.finished);
  EXPECT_FALSE(m.failed);
  ASSERT_NE(m.playingVoice, nullptr);
  EXPECT_EQ(m.playingVoice->sound, m.soundSuccess);
  for (int i = 0; i < 10; ++i) MissionHeadlessFrame(0.1f);
  EXPECT_EQ(gEndScreenRequests.count, 0) << "a complete mission waits for the command";
  m.OnCommand(113);
  EXPECT_EQ(gEndScreenRequests.count, 1);
  EXPECT_EQ(gEndScreenRequests.last, END_RESULT);

  // Unload keeping the world: the next load of the kind builds none; dropping it, it does.
  ASSERT_TRUE(m.Unload(false));
  EXPECT_FALSE(m.loaded);
  EXPECT_EQ(m.settings.weather, nullptr);
  load();
  EXPECT_TRUE(m.loaded);
  EXPECT_FALSE(has(loadMessages(), "Loading [ c1 ]"));
  EXPECT_EQ(CNamedEntity::FindByName("stealth"), static_cast<CWorldEntity*>(DebugVehicleGet()))
      << "the mission's unload left the world's debug vehicle registered";
  ASSERT_TRUE(m.Unload(true));
  EXPECT_EQ(m.worldKind, -1);
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "world1"), nullptr);
  load();
  EXPECT_TRUE(has(loadMessages(), "Loading [ c1 ]"));
  EXPECT_NE(gwListFindNode(GW_LIST_ALL, "world1"), nullptr);
}

TEST_F(MissionRun, TheSampleNetsAreBuiltAndTheNavPointsStepped) {
  CMission& m = Mission();
  load();
  ASSERT_TRUE(m.loaded);
  ASSERT_TRUE(m.Launch());
  // Net 1: a travel order per node and one chain order per action (wait, speed, valve).
  CQPathNet* built = PathNetFind(1);
  ASSERT_NE(built, nullptr);
  COrderNet* net = built->AsAiNet()->AsOrderNet();
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->ChildCount(), 7);
  // The mission's waynet: three labelled points, stepped by the nav-point command.
  ASSERT_NE(m.waynet, nullptr);
  ASSERT_EQ(m.waynet, m.missionWaynet);
  ASSERT_EQ(m.waynet->ChildCount(), 3);
  EXPECT_STREQ(m.waynet->MarkerAt(0)->GetLabel(), "alpha");
  EXPECT_TRUE(m.waynet->MarkerAt(1)->autonext);
  EXPECT_EQ(m.waynet->currentIndex, 0);
  EXPECT_TRUE(WaynetCommand(54, m.playerMech));
  EXPECT_EQ(m.waynet->currentIndex, 1);
  // Reaching bravo moves the selection on to charlie by itself.
  const qVec3 bravo = m.waynet->MarkerPosition(1);
  m.playerMech->SetPosition(&bravo);
  MissionHeadlessFrame(0.1f);
  EXPECT_TRUE(m.waynet->MarkerAt(1)->reached);
  EXPECT_EQ(m.waynet->currentIndex, 2);
  ASSERT_TRUE(m.Unload(false));
  EXPECT_EQ(m.waynet, nullptr);
  EXPECT_EQ(gWaynetHud.holders, 0);
}

TEST_F(MissionRun, ShootingTheTowerSetsItsValvesAndCompletesTheSecondaryObjective) {
  CMission& m = Mission();
  load();
  ASSERT_TRUE(m.loaded);
  ASSERT_TRUE(m.Launch());
  gw_node* tower = gwListFindNode(GW_LIST_ALL, "tower1");
  ASSERT_NE(tower, nullptr);
  CWorldEntity* target = CNamedEntity::FindByName("tower1");
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->AsTarget(), nullptr);
  CObjectiveGroup* secondary = m.objectives.secondary;
  ASSERT_NE(secondary, nullptr);
  ASSERT_EQ(secondary->members.size(), 2u);
  auto valve = [](const char* name) { return ValveFindOrCreate(name)->GetValue(); };
  qTimerFrameTime = 0.1f;  // the animations' frame clock
  for (int i = 0; i < 3; ++i) MissionHeadlessFrame(0.1f);
  EXPECT_EQ(secondary->members[0]->GetText(false), "Destroy the radio tower") << "named after the target";
  EXPECT_FALSE(secondary->completed);
  EXPECT_EQ(valve("door_frame"), 1) << "the door's animation opened its valve";

  auto shoot = [&](float damage) {
    gw_di_hit h{};
    h.node = tower;
    qWepApplyDamage(nullptr, nullptr, nullptr, &h, damage);
  };
  shoot(30);
  EXPECT_EQ(valve("tower_hit"), 1);
  EXPECT_EQ(valve("door_open_after_hit"), 1) << "the door stands open and the tower was hit";
  EXPECT_EQ(valve("tower_burning"), 0);
  shoot(40);
  EXPECT_EQ(valve("tower_burning"), 1);
  shoot(40);
  EXPECT_FALSE(target->IsAlive());
  MissionHeadlessFrame(0.1f);
  EXPECT_TRUE(secondary->members[0]->completed);
  EXPECT_FALSE(secondary->completed) << "the alarm follows two seconds later";
  EXPECT_EQ(valve("tower_alarm"), 0);
  bool doorShut = false;  // after two seconds of opening and one and a half open
  for (int i = 0; i < 40; ++i) {
    MissionHeadlessFrame(0.1f);
    doorShut = doorShut || valve("door_frame") == 0;
  }
  EXPECT_EQ(valve("tower_alarm"), 1);
  EXPECT_TRUE(secondary->completed);
  EXPECT_TRUE(doorShut) << "the door's animation shut its valve again";
  EXPECT_FALSE(m.finished) << "the primary objective is still open";
  qTimerFrameTime = 0;
}

TEST_F(MissionRun, TheSampleMissionHasItsTurretAndBoundaries) {
  load();
  ASSERT_TRUE(Mission().loaded);
  // The boundary models became the first mission's nets and left the scene.
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "inout"), nullptr);
  ASSERT_NE(gInOutNets.active, nullptr);
  ASSERT_EQ(gInOutNets.active->nets.size(), 2u);
  EXPECT_EQ(gInOutNets.active->nets[0]->type, 2);
  EXPECT_EQ(gInOutNets.active->nets[1]->name, "_pond");
  // The AI may not drive out of the base area.
  const qVec3 inside{0, 0, 0}, beyond{800, 0, 0};
  qVec3 out{};
  EXPECT_TRUE(gInOutNets.active->Clamp(inside, beyond, &out));
  EXPECT_LT(out.x, 450.0f);
  CQMovingEntity* gun = qEntFindByName("gun1");
  ASSERT_NE(gun, nullptr);
  CTurret* t = gun->AsWorldEntity()->AsTurret();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->alive);
  EXPECT_EQ(t->firepointCount, 2);
  EXPECT_NE(t->effect, nullptr);
  EXPECT_FLOAT_EQ(t->damageScale, 1.0f / 3.0f);
  EXPECT_EQ(gTurrets.count, 1);
}

TEST_F(MissionRun, TheSampleMissionLaysItsLandminesAndTakesThemAway) {
  const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/sample/";
  for (const char* f : {"weapons.qrd", "landmines.qrd"})
    fs::copy_file(src + f, std::string("../data/common/qrdr/") + f);
  load();
  ASSERT_TRUE(Mission().loaded);
  EXPECT_EQ(LandmineField().points.size(), 3u) << "the m1 section of the sample";
  EXPECT_NE(LandmineField().weapon, nullptr);
  Mission().Unload(true);
  EXPECT_TRUE(LandmineField().points.empty());
}

TEST_F(MissionRun, TheSampleMissionHasItsEnemyLance) {
  CMission& m = Mission();
  withSampleChassis();
  load();
  ASSERT_TRUE(m.loaded);
  // Four enemy mechs at their starts, of the chassis their names begin with, homed on the
  // order net of net 1.
  struct Start {
    const char* name;
    int chassis;
    float x, z;
  } starts[] = {{"threnn_alpha", 3, -60, -60},
                {"quenlet_bravo", 8, 60, -60},
                {"grondar_charlie", 0, 60, -140},
                {"threnn_delta", 3, -60, -140}};
  CQPathNet* home = PathNetFind(1);
  ASSERT_NE(home, nullptr);
  for (const Start& s : starts) {
    CQMovingEntity* e = qEntFindByName(s.name);
    ASSERT_NE(e, nullptr) << s.name;
    CMech* mech = e->AsWorldEntity()->AsMech();
    ASSERT_NE(mech, nullptr) << s.name;
    EXPECT_EQ(mech->GetChassis(), s.chassis) << s.name;
    EXPECT_EQ(mech->teamMask, 1u << 2) << s.name;
    EXPECT_FLOAT_EQ(mech->GetWorldPosition()->x, s.x) << s.name;
    EXPECT_FLOAT_EQ(mech->GetWorldPosition()->z, s.z) << s.name;
    auto* c = dynamic_cast<CAiMechController*>(mech->GetController());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<CQPathNet*>(c->provider), home) << s.name;
  }
  // The lancemate has a mech of its own (no slot of the record): it stands with the vehicles.
  EXPECT_EQ(CampaignRecord().lancemateLimit, 0);
  ASSERT_TRUE(m.Launch());
  CQMovingEntity* mate = qEntFindByName("Selka_Dov");
  ASSERT_NE(mate, nullptr);
  EXPECT_TRUE(m.playerMech->IsAlly(mate->AsWorldEntity()));
  const CAiPilotParams* p = mate->AsWorldEntity()->AsMech()->GetController()->GetAiParams();
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->soundTag.c_str(), "selka");
  ASSERT_NE(p->conditions, nullptr);
  ASSERT_NE(p->conditions->items[0].region, nullptr) << "the base region of the net files";
  EXPECT_STREQ(p->conditions->items[0].region->GetName(), "reg_inside_base");
  EXPECT_EQ(qEntCount(), 10) << "the player, the lance of four, the lancemate, the turret, the tank on net 5, "
                                "the field base and the debug vehicle";
  ASSERT_TRUE(m.Unload(false));
  EXPECT_EQ(qEntCount(), 1) << "the world's debug vehicle stays";
  EXPECT_EQ(PathNetFind(1), nullptr) << "the mission's nets are swept";
}

TEST_F(MissionRun, TheSampleMissionHasTheOrderMenusMarkerSoundsAndLancemate) {
  CMission& m = Mission();
  withSampleChassis();
  load();
  ASSERT_TRUE(m.loaded);
  // The marker is the scene's own node, a model the menu shows on a picked point.
  CWorldEntity* marker = gPocket.marker;
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(marker->GetNode(), nullptr);
  EXPECT_STREQ(marker->GetNode()->description, "cmd_target.flt");
  EXPECT_NE(marker->GetNode()->graphics_data, nullptr) << "found in the scene, not made empty";
  EXPECT_FALSE(marker->GetNode()->flags & GW_NODE_ACTIVE);
  // Neither ground to stand on nor something the reticle aims at, wherever it is shown.
  EXPECT_FALSE(marker->GetNode()->flags & (GW_NODE_ALTITUDE_SURFACE | GW_NODE_INTERSECT_SURFACE));
  EXPECT_NE(gPocket.select, nullptr);
  EXPECT_NE(PocketRolloverSound(), nullptr);
  // The lancemate, once the entities are in priority order, is the menu's row with its name.
  ASSERT_TRUE(m.Launch());
  SortEntitiesByPriority();
  CQMovingEntity* mate = qEntFindByName("Selka_Dov");
  ASSERT_NE(mate, nullptr);
  EXPECT_TRUE(mate->AsWorldEntity()->entityFlags & ENT_LANCEMATE);
  EXPECT_STREQ(mate->AsWorldEntity()->GetDisplayName(), "Selka Dov");
  ASSERT_TRUE(m.Unload(false));
  EXPECT_EQ(gPocket.marker, nullptr);
}

// The record's kind and mission number name the waynet, the reader archive and the mines'
// section a load reads. Each mission's own files lie beside the sample: a waynet under its
// name, an archive holding an entry of its own, and a section of mines of its own count.
TEST_F(MissionRun, RecordKindsAndNumbersNameWhatIsRead) {
  const struct Case {
    int recordKind, number;
    std::string waynet, archive, entry;
    size_t mines;
  } cases[] = {
      {2, 2, "waynet_ia2", "readeria2.qbd", "only_ia2.qrd", 2},
      {1, 3, "waynet_3", "readerm3.qbd", "only_m3.qrd", 3},
  };
  const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/";
  fs::copy_file(src + "sample/weapons.qrd", "../data/common/qrdr/weapons.qrd");
  missiontest::writeText("../data/c1/qrdr/landmines.qrd",
                         "weapon (Landmine)\n"
                         "m1 ((10.0 0.0 10.0))\n"
                         "ia2 ((10.0 0.0 10.0) (20.0 0.0 20.0))\n"
                         "m3 ((10.0 0.0 10.0) (20.0 0.0 20.0) (30.0 0.0 30.0))\n"
                         "m2 ((10.0 0.0 10.0) (20.0 0.0 20.0) (30.0 0.0 30.0) (40.0 0.0 40.0))\n");
  const std::string waynet = korv3test::readFile(src + "c1/qrdr/aipath/waynet_1.qrd");
  const size_t named = waynet.find("waynet_1");
  ASSERT_NE(named, std::string::npos);
  for (const Case& c : cases) {
    missiontest::writeText("../data/c1/qrdr/aipath/" + c.waynet + ".qrd",
                           std::string(waynet).replace(named, 8, c.waynet));
    CQArchive archive;
    ASSERT_EQ(archive.Create(("qbd/c1/" + c.archive).c_str()), 1);
    ASSERT_EQ(archive.AddEntry(c.entry.c_str(), "(x)", 3), 1);
    ASSERT_NE(archive.Close(), 0);
  }
  for (const Case& c : cases) {
    SetPilotRecord(true, c.recordKind);
    if (c.recordKind == PILOT_RECORD_INSTANT_ACTION)
      InstantActionRecord().iaNumber = c.number;
    else
      CampaignRecord().mission = c.number;
    load();
    ASSERT_TRUE(Mission().loaded) << c.waynet;
    ASSERT_NE(Mission().missionWaynet, nullptr) << c.waynet;
    EXPECT_EQ(std::string(Mission().missionWaynet->GetName()), c.waynet);
    for (const Case& other : cases)
      EXPECT_EQ(qRdrFindInArchives(other.entry.c_str()) != PL_INVALID_FILE, &other == &c)
          << c.archive << " open, " << other.archive << " not";
    EXPECT_EQ(LandmineField().points.size(), c.mines) << c.waynet;
    EXPECT_TRUE(Mission().Unload(false));
  }
}

// A scene script fails the load with a command that fails, and with a line the interpreter
// refuses (over 1023 characters, or 17 tokens): the mission never loads without that line.
TEST_F(MissionRun, AFailingSceneScriptLeavesNothingBehind) {
  const struct {
    const char* what;
    std::string line;
  } cases[] = {{"a failed command", "FindNode no_such_node"},
               {"a line of 1024 characters", "NewObject3D " + std::string(1012, 'x')},
               {"a line of 17 tokens", "NewObject3D a b c d e f g h i j k l m n o p"}};
  CMission& m = Mission();
  for (const auto& c : cases) {
    missiontest::writeText("c2.gs", "NewWorld world1\nNewCamera camera1\n" + c.line + "\n");
    CampaignRecord().operation = 2;  // kind "c2"
    load();
    EXPECT_FALSE(m.loaded) << c.what;
    EXPECT_EQ(m.worldKind, -1) << c.what;
    EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "world1"), nullptr) << c.what << ": the half-built world is gone";
    EXPECT_FALSE(m.Launch()) << c.what << ": no launch after a failed load";
    EXPECT_FALSE(m.Unload(true)) << c.what;
  }
  // A good kind then loads from an empty scene.
  CampaignRecord().operation = 1;
  load();
  EXPECT_TRUE(m.loaded);
  EXPECT_NE(gwListFindNode(GW_LIST_ALL, "world1"), nullptr);
}

TEST_F(MissionRun, ShutdownWaitsForALoaderStillRunning) {
  CMission& m = Mission();
  ASSERT_TRUE(m.LoadWaynets());
  ASSERT_TRUE(m.StartLoader());
  MissionJoinLoader();  // what the engine shutdown does before it stops the modules
  EXPECT_TRUE(m.WaitForLoad());
  EXPECT_TRUE(m.loaded);
}

// The sample tank patrols net 5 (a line of three nodes): in 900 frames it reaches them in
// order, and two runs drive it alike.
// The first mission's field base: a copy of the scene's "mobilehq" tree on its own net (net 2),
// a ground vehicle whose supports, collision probes and parts its tree gives, its pilot set up
// to drive a field base (no engaging, no scans), taken into the service's first slot; the
// service point "service" is the one marker of the field base's waynet, 40 units from its place.
TEST_F(MissionRun, TheSampleMissionHasItsFieldBaseOnItsNet) {
  load();
  ASSERT_TRUE(Mission().loaded);
  CQMovingEntity* e = qEntFindByName("mobilehq_01");
  ASSERT_NE(e, nullptr) << "the scene holds the field base's tree";
  CVehicle* v = e->AsWorldEntity()->AsVehicle();
  ASSERT_NE(v, nullptr);
  CMobileFieldBase* base = v->AsFieldBase();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(FieldBaseGroup().bases[0], base);
  EXPECT_EQ(FieldBaseCountAlive(), 1);
  EXPECT_FLOAT_EQ(base->GetWorldPosition()->x, -110.0f);
  EXPECT_FLOAT_EQ(base->GetWorldPosition()->z, 230.0f);
  for (int i = 0; i < CMobileFieldBase::kPartCount; ++i) EXPECT_NE(base->parts[i], nullptr) << kFieldBasePartNames[i];
  ASSERT_NE(base->doorScript, nullptr);
  const CVehicleController* k = base->GetVehicleController();
  ASSERT_NE(k, nullptr) << "the ground family's dynamics and hits run on its controller";
  EXPECT_EQ(k->dynamics.params.supportCount, 4);
  EXPECT_EQ(k->dynamics.params.collisionNodes, 1);
  EXPECT_EQ(k->dynamics.params.mode, VM_TRACK);
  EXPECT_FLOAT_EQ(k->maxHealth, 40.0f);
  CAiPilot* pilot = base->GetController()->GetAiPilot();
  ASSERT_NE(pilot, nullptr);
  EXPECT_EQ(pilot->block.enabled, 0);
  EXPECT_EQ(pilot->block.scanOnTime, 0);
  EXPECT_EQ(pilot->block.scanOnHit, 0);
  EXPECT_EQ(pilot->block.alwaysActive, 1);
  CWaynet* points = FieldBaseWaynet();
  ASSERT_NE(points, nullptr);
  CNavMarker* service = points->FindNodeByName("service");
  ASSERT_NE(service, nullptr);
  EXPECT_FLOAT_EQ(service->GetPosition()->x, 0.0f);
  EXPECT_FLOAT_EQ(service->GetPosition()->z, 100.0f);
  ASSERT_TRUE(Mission().Unload(false));
}

// The game intensity of the options scales what a hit takes off the mission's ground vehicles:
// the sample tank, hit through the damage entry the mission hangs on its node (the one every
// shot reaches), loses twice the damage when easy, the damage at medium and half when hard.
TEST_F(MissionRun, TheGameIntensityScalesTheDamageTheSampleTankTakes) {
  qSettingsInit("Westmoor", "Korvath 3", "1.0");
  std::filesystem::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(OptionsInit("detail.qrd"), 1);
  const struct {
    int intensity;
    float left;
  } cases[] = {{0, 130.0f}, {1, 140.0f}, {2, 145.0f}};
  for (const auto& c : cases) {
    OptionsSetIntensity(c.intensity);
    load();
    ASSERT_TRUE(Mission().loaded);
    CQMovingEntity* e = qEntFindByName("tank_01");
    ASSERT_NE(e, nullptr);
    CGroundVehicle* tank = e->AsWorldEntity()->AsVehicle()->AsGroundVehicle();
    ASSERT_NE(tank, nullptr);
    const CVehicleController* k = tank->GetVehicleController();
    ASSERT_FLOAT_EQ(k->health, 150.0f);
    gw_di_hit hit{};
    hit.node = tank->GetNode();
    hit.point = *tank->GetWorldPosition();
    qWepApplyDamage(nullptr, nullptr, &hit.point, &hit, 10.0f);
    EXPECT_FLOAT_EQ(k->health, c.left) << "intensity " << c.intensity;
    ASSERT_TRUE(Mission().Unload(false));
  }
  OptionsShutdown();
}

// The sample kind's ground vehicles, the tank and the depot's armoured carrier and supply truck
// (parked here beside the start, as a later mission parks them): each copies its type's tree
// with its parts, four supports and twelve collision probes, takes its health from its type,
// shows its pilot name, and when a hit takes the last of its health bursts with the destroy
// animation named after its type, which leaves its wreck in place of its parts.
TEST_F(MissionRun, TheSampleGroundVehiclesAreBuiltNamedAndBurstWhenDestroyed) {
  {
    std::ofstream aiv("../data/c1/qrdr/aiv.qrd", std::ios::app);
    aiv << "apc_parked ( 0 ( 30.0 0.0 120.0 ) 90.0 2 pilot ( \"MSG_NAME_APC\" ) )\n"
           "truck_parked ( 0 ( -30.0 0.0 120.0 ) 270.0 2 pilot ( \"MSG_NAME_SUPPLY_TRUCK\" ) )\n";
  }
  load();
  ASSERT_TRUE(Mission().loaded);
  const struct {
    const char* name;
    std::vector<const char*> parts;
    float health;
    const char* shown;
    const char* wreck;
  } cases[] = {
      {"tank_01", {"body", "turret", "gun", "ltracks", "rtracks", "shadow"}, 150.0f, "Patrol Tank", "tank_wreck"},
      {"apc_parked", {"apc_hull", "apc_wheels", "shadow"}, 100.0f, "Armoured Carrier", "apc_wreck"},
      {"truck_parked", {"truck_cab", "truck_bed", "truck_wheels", "shadow"}, 35.0f, "Supply Truck", "truck_wreck"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CQMovingEntity* e = qEntFindByName(c.name);
    ASSERT_NE(e, nullptr) << "not made";
    CGroundVehicle* v = e->AsWorldEntity()->AsVehicle()->AsGroundVehicle();
    ASSERT_NE(v, nullptr);
    for (const char* part : c.parts) EXPECT_NE(gwNodeFindByName(v->GetNode(), part), nullptr) << part;
    const CVehicleController* k = v->GetVehicleController();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->dynamics.params.supportCount, 4);
    EXPECT_EQ(k->dynamics.params.collisionNodes, 1);
    EXPECT_FLOAT_EQ(k->maxHealth, c.health);
    EXPECT_STREQ(ShownName(v), c.shown);
    ASSERT_NE(k->dynamics.params.destroyAnimation, nullptr) << "no destroy animation";
    gw_di_hit hit{};
    hit.node = v->GetNode();
    hit.point = *v->GetWorldPosition();
    qWepApplyDamage(nullptr, nullptr, &hit.point, &hit, 1000.0f);
    EXPECT_FALSE(v->alive);
    EXPECT_EQ(k->dynamics.params.destroyAnimation->state, ANIM_STATE_RUNNING);
    gw_node* wreck = gwNodeFindByName(v->GetNode(), c.wreck);
    ASSERT_NE(wreck, nullptr);
    EXPECT_FALSE(wreck->flags & GW_NODE_ACTIVE) << "the wreck waits hidden for the end";
  }
  // Once the bursts are over, each stands as its burnt-out wreck.
  qTimerFrameTime = 1.0f / 30.0f;
  for (int f = 0; f < 30; ++f) gwListRunActionCallbacks();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gw_node* node = qEntFindByName(c.name)->GetNode();
    EXPECT_TRUE(gwNodeFindByName(node, c.wreck)->flags & GW_NODE_ACTIVE);
    EXPECT_FALSE(gwNodeFindByName(node, c.parts[0])->flags & GW_NODE_ACTIVE);
  }
  ASSERT_TRUE(Mission().Unload(false));
}

// The lance's mechs die in their chassis' own death animations, each bound to the dying mech's
// tree: standing still a mech collapses in "<chassis>_disable", blown apart (a special kill) it
// bursts in "<chassis>_destroy", and a second mech of a chassis whose death is still playing
// runs a copy of its own. The fireballs and sparks burst about each torso, and the animations
// end within two seconds.
TEST_F(MissionRun, TheLancesMechsDieInTheirChassisDeathAnimations) {
  withSampleChassis();
  load();
  ASSERT_TRUE(Mission().loaded);
  const struct {
    const char* name;
    int mode;  // the torso's destruction: 0 destroyed in place, 1 blown apart
    const char* animation;
    int bursts;  // fireballs and sparks
  } cases[] = {{"threnn_alpha", 0, "threnn_disable", 6},
               {"quenlet_bravo", 0, "quenlet_disable", 6},
               {"grondar_charlie", 1, "grondar_destroy", 7},
               {"threnn_delta", 0, "threnn_disable", 6}};
  std::vector<CMechTorso*> torsos;
  int created = 0, reused = 0, spawnedBefore = 0, pooled = 0;
  qEffEffectCounters(&created, &reused, &spawnedBefore, &pooled);
  int bursts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CQMovingEntity* e = qEntFindByName(c.name);
    ASSERT_NE(e, nullptr);
    CMech* mech = e->AsWorldEntity()->AsMech();
    ASSERT_NE(mech, nullptr);
    ASSERT_NE(mech->torso, nullptr);
    gw_node* torsoNode = gwNodeFindByName(mech->GetNode(), "torso");
    ASSERT_NE(torsoNode, nullptr);
    mech->torso->OnDestroyed(c.mode, 0);
    const QEffAnimation* a = mech->torso->deathEffects[1];
    ASSERT_NE(a, nullptr) << "no death animation";
    EXPECT_STREQ(a->name, c.animation);
    EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
    EXPECT_EQ(a->root, mech->GetNode());
    ASSERT_EQ(a->nodeRefCount, 2);
    EXPECT_EQ(a->nodeRefs[1].node, torsoNode) << "the fireballs' point is the dying mech's torso";
    torsos.push_back(mech->torso);
    bursts += c.bursts;
  }
  EXPECT_NE(torsos[0]->deathEffects[1], torsos[3]->deathEffects[1]) << "two threnns, two runs";
  qTimerFrameTime = 1.0f / 30.0f;
  for (int f = 0; f < 60; ++f) gwListRunActionCallbacks();
  int spawned = 0;
  qEffEffectCounters(&created, &reused, &spawned, &pooled);
  EXPECT_EQ(spawned - spawnedBefore, bursts);
  for (CMechTorso* t : torsos) EXPECT_EQ(t->deathEffects[1], nullptr) << "a death animation still running";
  ASSERT_TRUE(Mission().Unload(false));
}

TEST_F(MissionRun, TheSampleTankPatrolsItsNet) {
  std::vector<std::vector<int>> goals;
  std::vector<std::vector<float>> tracks;
  for (int run = 0; run < 2; ++run) {
    qSRand(1);
    load();
    ASSERT_TRUE(Mission().loaded);
    ASSERT_TRUE(Mission().Launch());
    CQMovingEntity* e = qEntFindByName("tank_01");
    ASSERT_NE(e, nullptr);
    CGroundVehicle* tank = e->AsWorldEntity()->AsVehicle()->AsGroundVehicle();
    ASSERT_NE(tank, nullptr);
    // It drives without an AI pilot; the target display and the log name it by its
    // definition's pilot name, not by its node's.
    EXPECT_STRNE(ShownName(tank), "tank_01");
    EXPECT_STRNE(ShownName(tank), "");
    CVehicleAiController* k = CVehicleAiController::Of(tank);
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->IsDriving());
    std::vector<int> seen{k->GetGoalNodeId()};
    std::vector<float> track;
    qTimerFrameTime = 1.0f / 30.0f;
    for (int i = 0; i < 900; ++i) {
      qTimerGameTime += qTimerFrameTime;
      MissionHeadlessFrame(qTimerFrameTime);
      if (k->GetGoalNodeId() != seen.back()) seen.push_back(k->GetGoalNodeId());
      if (i % 30 == 0) track.push_back(tank->GetWorldPosition()->x + 1000.0f * tank->GetWorldPosition()->z);
    }
    EXPECT_TRUE(tank->alive);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 3), (std::vector<int>{0, 1, 2}));
    goals.push_back(seen);
    tracks.push_back(track);
    ASSERT_TRUE(Mission().Unload(false));
  }
  EXPECT_EQ(goals[0], goals[1]);
  EXPECT_EQ(tracks[0], tracks[1]);
}

}  // namespace
