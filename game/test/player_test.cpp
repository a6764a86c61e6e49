// Vehicle creation from AI vehicle and vehicle-type files over a scene built in code: which
// records become AI mechs, AI vehicles, plain ground vehicles or lance slots; the vehicle-type
// reader's points and values; the campaign lance at launch; instant-action waves.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "ai/aiControllers.h"
#include "common/vehicleDynamicsState.h"
#include "mech/mechLib.h"
#include "pilot/pilotRecordView.h"
#include "qList.h"
#include "qRandom.h"
#include "qReader.h"
#include "qWeapon.h"
#include "sampleChassisFixture.h"
#include "world/aiOrderNets.h"
#include "world/groundVehicle.h"
#include "world/player.h"
#include "world/valves.h"
#include "worldFakes.h"

namespace {

using korv3test::FakeMech;

void writePlayerText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

const char* kVehicleFile =
    "tank ( common_mode ( sounds ( engine hum ) ) dynamics ( "
    "platform ( ( 1 0 2 ) ( -1 0 2 ) ( 1 0 -2 ) ( -1 0 -2 ) ) "
    "collision ( ( 0 1 3 ) ( 0 1 -3 ) ( 2 1 0 ) ) friction ( 100.0 200.0 0.0 ) mass ( 4.0 ) mode ( hover ) ) )\n"
    "boxy ( common_mode ( ) dynamics ( collision ( ( 0 0 0 ) ) ) )\n";

class VehicleCreation : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    qListPoolInit(64);
    qRdrInit(nullptr);
    qWepInit();
    // The AI mechs are built from the sample chassis.
    writeSampleChassis();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(qWepLoad(world_, "weapons.qrd", CWeaponDef::CreateForType), 0);
    ASSERT_TRUE(CQSIScript::OpenArchive("qbd\\motion.qbd"));
    ASSERT_TRUE(sampledata::addLimbStubs(world_));
    ASSERT_EQ(CMechLib::Load(), 1);
    ResetNoPilotRecords();
    writePlayerText("vehicle.qrd", kVehicleFile);
    writePlayerText("player.qrd", "nom_gravity 45.0");
    // The scene's models of the vehicle types, which the vehicles copy.
    for (const char* type : {"tank", "boxy"}) gwNodeSetDescription(gwObject3DNew(), type);
  }
  void TearDown() override {
    UnloadMissionVehicles();
    ResetNoPilotRecords();
    PathNetDeleteMissionNets();
    ValveClearAll();
    CMechData::FreeAll();
    CQSIScript::CloseArchive();
    CMechLib::Unload();
    // The weapons' shot nodes live in the scene's node pool: they go before the world does.
    qWepUnload(CWeaponDef::DestroyForType);
    qWepTerminate();
    WorldTest::TearDown();
    qRdrTerm();
    qListPoolTerm();
  }
  // The registered entity of that name.
  CWorldEntity* entity(const char* name) {
    CQMovingEntity* e = qEntFindByName(name);
    return e ? e->AsWorldEntity() : nullptr;
  }
};

TEST_F(VehicleCreation, RecordsBecomeMechsVehiclesOrLanceSlots) {
  COrderNet* home = new COrderNet(1);
  (void)home;
  writePlayerText("aiv.qrd",
                  "player ( 0 ( 0 0 0 ) 0 1 )\n"
                  "stealth ( 0 ( 0 50 0 ) 0 0 )\n"
                  "tank_1 ( 7 ( 10 0 -10 ) 90.0 2 )\n"     // no chassis, no order net: a plain vehicle
                  "tank_mech2 ( 7 ( 20 0 -10 ) 0.0 2 )\n"  // the suffix "mech": an AI vehicle, no net
                  "threnn_a ( 1 ( 30 0 -40 ) 180.0 2 )\n"  // a chassis name: an AI mech
                  "threnn_b ( 9 ( 40 0 -40 ) 0.0 2 )\n"    // no order net 9: not made
                  "Ann_1 ( 1 ( 5 0 5 ) 0.0 1 p12 ( threnn 0 0 ) pilot ( Ann can_configure true ) )\n"
                  "boxy_1 ( 7 ( 0 0 0 ) 0.0 2 )\n");  // no supports nor platform: refused
  SetPilotRecord(true, 1);
  CreateMissionVehicles(true);
  EXPECT_EQ(NominalGravity(), 45.0f) << "the nominal gravity of player.qrd";

  CWorldEntity* tank = entity("tank_1");
  ASSERT_NE(tank, nullptr);
  ASSERT_NE(tank->AsVehicle()->AsGroundVehicle(), nullptr);
  EXPECT_EQ(tank->AsVehicle()->GetController()->GetAiParams(), nullptr) << "a plain vehicle";
  EXPECT_EQ(tank->GetWorldPosition()->x, 10.0f);
  EXPECT_EQ(tank->teamMask, 1u << 2);
  const VehicleDynamicsParams& p = tank->AsVehicle()->GetController()->AsVehicleController()->dynamics.params;
  EXPECT_EQ(p.supportCount, 4);
  EXPECT_EQ(p.probeCount, 3);
  EXPECT_EQ(p.collision[2].x, 2.0f);
  EXPECT_EQ(p.friction[1], 90.0f) << "friction (100, 200, 0) becomes (100, 90, 0)";
  EXPECT_EQ(p.inverseMass, 0.25f);
  EXPECT_EQ(p.mode, VM_HOVER);
  EXPECT_EQ(p.probeWorld[0].z, -7.0f);

  CWorldEntity* aiVehicle = entity("tank_mech2");
  ASSERT_NE(aiVehicle, nullptr);
  EXPECT_EQ(aiVehicle->AsVehicle()->GetController()->GetAiParams(), nullptr) << "no order net, no AI controller";

  CWorldEntity* mech = entity("threnn_a");
  ASSERT_NE(mech, nullptr);
  ASSERT_NE(mech->AsMech(), nullptr);
  EXPECT_EQ(mech->AsMech()->GetChassis(), 3);
  CController* c = mech->AsMech()->GetController();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->GetAiParams(), nullptr);
  EXPECT_EQ(dynamic_cast<CAiMechController*>(c)->provider, home);
  EXPECT_EQ(mech->GetWorldPosition()->z, -40.0f);

  EXPECT_EQ(entity("threnn_b"), nullptr);
  EXPECT_EQ(qErrCount("no mech net 9 found for threnn_b (3)"), 1);
  EXPECT_EQ(entity("boxy_1"), nullptr);
  EXPECT_EQ(qErrCount("neither support nodes nor \"platform\""), 1);
  EXPECT_EQ(entity("Ann_1"), nullptr) << "the lancemate waits for the launch";
  EXPECT_EQ(entity("player"), nullptr);
  EXPECT_EQ(entity("stealth"), nullptr);
  EXPECT_EQ(qEntCount(), 3);

  ASSERT_EQ(CampaignRecord().lancemateLimit, 1);
  CMechSlot* slot = CampaignRecord().GetMechSlot(1);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->chassisId, 3);
  EXPECT_EQ(slot->vehicleIndex, 6);

  // The launch: the lancemate joins next to the player with the player's skin.
  CampaignRecord().GetMechSlot(0)->skin = 5;
  FakeMech* player = make<FakeMech>("player", 0, 0, 1);
  SetPlayerMech(player);
  ASSERT_TRUE(CreateLancemates());
  CWorldEntity* mate = entity("Ann_1");
  ASSERT_NE(mate, nullptr);
  EXPECT_EQ(mate->AsMech()->GetSkin(), 5);
  EXPECT_TRUE(player->IsAlly(mate));
  EXPECT_EQ(dynamic_cast<CAiMechController*>(mate->AsMech()->GetController())->provider,
            static_cast<CAiNet*>(player->GetOrderSet()));

  UnloadMissionVehicles();
  EXPECT_EQ(qEntCount(), 0);
  SetPlayerMech(nullptr);
}

TEST_F(VehicleCreation, CollisionAndSupportNodes) {
  writePlayerText("aiv.qrd", "tank_1 ( 7 ( 0 0 0 ) 0.0 2 )");
  CGroundVehicle* v = CreateGroundVehicle(nullptr, "tank", "t");
  ASSERT_NE(v, nullptr);
  char name[16];
  for (int i = 0; i < 12; ++i) {
    std::snprintf(name, sizeof name, "collide%02d", i);
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwObject3DSetTranslate(n, static_cast<float>(i), 0, 0);
    gwNodeAddChild(v->GetNode(), n);
  }
  for (int i = 0; i < 3; ++i) {  // three supports: no fourth node, so the platform list
    std::snprintf(name, sizeof name, "support%02d", i);
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwNodeAddChild(v->GetNode(), n);
  }
  qRdrValue* dyn = qRdrParseText("platform ( ( 0 0 1 ) ( 0 0 -1 ) ( 1 0 0 ) )", 44);
  ASSERT_NE(dyn, nullptr);
  int32_t probes = -1;
  ASSERT_TRUE(ReadDynamicsParams(v, dyn, "t", "tank", &probes));
  const VehicleDynamicsParams& p = v->GetController()->AsVehicleController()->dynamics.params;
  const int expected[12] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11};
  for (int slot = 0; slot < 12; ++slot) EXPECT_EQ(p.collision[slot].x, expected[slot]) << "slot " << slot;
  EXPECT_EQ(probes, 0) << "nodes leave the probe count";
  EXPECT_EQ(p.supportCount, 3);
  EXPECT_EQ(p.mode, VM_BASIC) << "a tracked vehicle without four supports runs BASIC";
  EXPECT_EQ(qErrCount("Cannot find support points for t!"), 1);
  EXPECT_EQ(qErrCount("needs four support points, not 3"), 1);
  qRdrFree(dyn);

  // A collision list longer than twelve: twelve probes, the rest reported.
  std::string text = "platform ( ( 0 0 1 ) ( 0 0 -1 ) ( 1 0 0 ) ( -1 0 0 ) ) collision (";
  for (int i = 0; i < 14; ++i) text += " ( " + std::to_string(i) + " 0 0 )";
  text += " )";
  CGroundVehicle* w = CreateGroundVehicle(nullptr, "tank", "w");
  dyn = qRdrParseText(text.c_str(), text.size());
  ASSERT_TRUE(ReadDynamicsParams(w, dyn, "w", "tank", &probes));
  EXPECT_EQ(probes, 12);
  EXPECT_EQ(w->GetController()->AsVehicleController()->dynamics.params.mode, VM_TRACK);
  EXPECT_EQ(qErrCount("collision: 14 points, only the first 12 are used"), 1);
  // A tree without any of the nodes stands on its record's lists without a word.
  EXPECT_EQ(qErrCount("Cannot find support points for w!"), 0);
  EXPECT_EQ(qErrCount("Cannot find collision points for w!"), 0);
  qRdrFree(dyn);
}

TEST_F(VehicleCreation, InstantActionWaves) {
  // Eight candidates from the third record on: enemies of team 2 and allies of team 1, all
  // threnn (size class 1), at growing distances from the player.
  std::string aiv = "player ( 0 ( 0 0 0 ) 0 1 ) stealth ( 0 ( 0 0 0 ) 0 0 )\n";
  for (int i = 0; i < 8; ++i)
    aiv += "threnn_e" + std::to_string(i) + " ( 1 ( 0 0 " + std::to_string(-100 * (i + 1)) +
           " ) 0.0 2 p12 ( threnn 0 0 ) )\n";
  for (int i = 0; i < 5; ++i)
    aiv += "threnn_f" + std::to_string(i) + " ( 1 ( 10 0 " + std::to_string(10 * i) + " ) 0.0 1 p12 ( threnn 0 0 ) )\n";
  writePlayerText("aiv.qrd", aiv);
  new COrderNet(1);
  SetPilotRecord(true, 2);
  FakeMech* player = make<FakeMech>("player", 0, 0, 1);
  SetPlayerMech(player);
  CInstantActionRecord& r = InstantActionRecord();
  r.scenarioType = 2;
  r.currentWave = 2;  // three entries of the sample chassis: (8,0) (8,0) (3,0)
  r.GetMechSlot(0)->skin = 3;
  for (int i = 0; i < 5; ++i) ASSERT_NE(r.AddMech(3, true, nullptr, 0), nullptr);
  qSRand(7);
  ASSERT_TRUE(InstantAction(true));
  ASSERT_EQ(r.extraSlotCount, 8) << "five allies and the three opponents";
  for (int j = 6; j <= 8; ++j) EXPECT_FALSE(r.IsFriendly(j));
  EXPECT_EQ(r.GetMechSlot(6)->chassisId, 8);
  EXPECT_EQ(r.GetMechSlot(8)->chassisId, 3);
  int allies = 0, enemies = 0;
  std::set<std::string> names;
  for (int i = 0; i < qEntCount(); ++i) {
    CWorldEntity* e = qEntAt(i)->AsWorldEntity();
    if (e == player) continue;
    names.insert(e->GetName());
    if (player->IsAlly(e)) {
      ++allies;
      EXPECT_EQ(e->AsMech()->GetSkin(), 3);
    } else {
      ++enemies;
      EXPECT_EQ(e->AsMech()->GetSkin(), 2) << "(3 + 7) mod 8";
    }
  }
  EXPECT_EQ(allies, 5);
  // Size classes: threnn 1 and quenlet lie within three classes, all candidates; every
  // opponent is built from its chassis.
  EXPECT_EQ(qErrCount("InstantAction: Unable to Create"), 0);
  EXPECT_EQ(enemies, 3);

  // The next wave: opponents at the unused starts farthest from the player, in slot order.
  UnloadMissionVehicles();
  player = make<FakeMech>("player", 0, 0, 1);
  SetPlayerMech(player);
  r.currentWave = 2;
  ASSERT_TRUE(InstantAction(false));
  std::vector<std::string> made;
  for (int i = 0; i < qEntCount(); ++i)
    if (qEntAt(i)->AsWorldEntity() != player) made.push_back(qEntAt(i)->AsWorldEntity()->GetName());
  ASSERT_EQ(made.size(), 3u) << "the allies are made at the first call only";
  EXPECT_EQ(made[0], "threnn_e7");
  EXPECT_EQ(made[1], "threnn_e6");
  EXPECT_EQ(made[2], "threnn_e5");

  // Two opponents but one enemy definition: the second slot gets none, reported.
  UnloadMissionVehicles();
  writePlayerText(
      "aiv.qrd",
      "player ( 0 ( 0 0 0 ) 0 1 ) stealth ( 0 ( 0 0 0 ) 0 0 ) threnn_x ( 1 ( 0 0 -50 ) 0.0 2 p12 ( threnn 0 0 ) )");
  player = make<FakeMech>("player", 0, 0, 1);
  SetPlayerMech(player);
  r.SetExtraSlotCount(0);
  r.scenarioType = 0;
  r.AddMech(3, false, nullptr, 0);
  r.AddMech(3, false, nullptr, 0);
  qErrClearRecords();
  ASSERT_TRUE(InstantAction(true));
  EXPECT_EQ(qErrCount("InstantAction: Unable to Create [threnn]"), 1);
  EXPECT_EQ(qEntCount(), 2);
  EXPECT_EQ(r.GetMechSlot(1)->mech, nullptr) << "live mechs are cleared";
  SetPlayerMech(nullptr);
}

TEST(WaveTable, RowsClampToTwenty) {
  EXPECT_EQ(InstantActionWaveRow(1)[1].chassis, 11);
  EXPECT_EQ(InstantActionWaveRow(1)[2].chassis, -1);
  EXPECT_EQ(InstantActionWaveRow(25), InstantActionWaveRow(20));
  EXPECT_EQ(InstantActionWaveRow(20)[5].config, 2);
}

}  // namespace
