// The Load state on the sample mission: the loader runs while the briefing's frames pass, LAUNCH
// launches the mission and the Core state follows and runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../../tools/soundSynth.h"
#include "ai/aiControllers.h"
#include "ai/aiRegion.h"
#include "common/briefingLoad.h"
#include "core/plCore.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "messageLog.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qImage.h"
#include "qModel.h"
#include "qPathNet.h"
#include "qSave.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "sampleChassisFixture.h"
#include "sampleMissionFixture.h"
#include "shell/briefing.h"
#include "shell/briefingCue.h"
#include "shell/coreState.h"
#include "shell/states.h"
#include "testSupport.h"
#include "world/aiOrderNets.h"
#include "world/aiWaynet.h"
#include "world/entities.h"
#include "world/gameInterp.h"
#include "world/mobileFieldBase.h"

namespace fs = std::filesystem;

namespace {

class LoadState : public missiontest::SampleMissionTest {
 protected:
  // Frames until the state switches (or a minute has passed: the loader runs in real time);
  // LAUNCH is clicked once the briefing shows the mission loaded.
  static int run(CLoadState* s) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s->next < 0 && std::chrono::steady_clock::now() < end) {
      s->Frame();
      if (CBriefingDialog* b = CurrentBriefing(); b && b->loaded) b->OnCommand(CBriefingDialog::kLaunch, 1, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return s->next;
  }
};

TEST_F(LoadState, TheSampleMissionLoadsLaunchesAndGoesToCore) {
  CLoadState load;
  EXPECT_EQ(load.Enter(), 1);
  EXPECT_EQ(load.setName, "brief_c11");
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(&load), GS_CORE);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Launch: brief_c11 ok\n"), std::string::npos);
  EXPECT_TRUE(Mission().loaded);
  EXPECT_NE(GetPlayerMech(), nullptr);
  load.Exit();
}

TEST_F(LoadState, WithoutACutSceneTheBriefingShowsOnTheFirstFrameAndLeavingWaitsForTheLoader) {
  CLoadState load;
  ASSERT_EQ(load.Enter(), 1);
  EXPECT_EQ(load.cutScene, nullptr);
  load.Frame();
  ASSERT_NE(CurrentBriefing(), nullptr);
  EXPECT_EQ(CurrentBriefing()->setName, "brief_c11");
  // Leaving while the mission loads (the window closed): the loader ends first.
  load.Exit();
  EXPECT_EQ(CurrentBriefing(), nullptr);
  EXPECT_TRUE(Mission().WaitForLoad()) << "the loader had finished when the briefing went";
}

TEST_F(LoadState, TheSampleBriefingShowsItsLocatorsAtTheVoicesCuePoints) {
  // The sample's briefing: its spoken voice has a cue point where each part after the first
  // begins (the sound's own cue times, however long the speech came out).
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/briefing.qrd", "../data/common/qrdr/briefing.qrd");
  CLoadState load;
  load.Enter();
  load.Frame();
  CBriefingDialog* b = CurrentBriefing();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->locators.size(), 15u) << "every locator, the waypoints on the mission's waynet";
  const QSndSound* voice = qSndFind("voice_brief_c11");
  ASSERT_NE(voice, nullptr) << "the briefing's sound set holds its voice";
  ASSERT_EQ(voice->cueCount, 3) << "two cue points and the end";
  const float first = voice->cueTimes[0], second = voice->cueTimes[1];
  ASSERT_LT(first + 0.5f, second);
  CQTwoDElement* base = b->locators[5].get();   // marker 0's circle
  CQTwoDElement* bravo = b->locators[9].get();  // marker 1's first waypoint
  const float start = qTimerRealTime;
  auto runTo = [&](float seconds) {
    while (qTimerRealTime < start + seconds) {
      qTimerRealTime += 0.05f;
      qTimerFrameTime = 0.05f;
      load.Frame();
    }
  };
  runTo(first - 0.1f);
  EXPECT_EQ(gBriefingCue.load(), -1);
  EXPECT_TRUE(base->IsHidden());
  runTo(first + 0.45f);  // the first cue and the nine locators of marker 0, a frame each
  EXPECT_EQ(gBriefingCue.load(), 0);
  EXPECT_FALSE(base->IsHidden());
  EXPECT_TRUE(bravo->IsHidden());
  runTo(second + 0.5f);
  EXPECT_EQ(gBriefingCue.load(), 1);
  EXPECT_FALSE(bravo->IsHidden());
  load.Exit();
}

TEST_F(LoadState, TheLaunchedMissionRunsInTheCoreState) {
  CLoadState load;
  load.Enter();
  ASSERT_EQ(run(&load), GS_CORE);
  load.Exit();
  CCoreState core;
  EXPECT_EQ(core.Enter(), 1);
  ASSERT_NE(core.Renderer(), nullptr);
  EXPECT_EQ(core.active, 1);
  qTimerFrameTime = 0.05f;
  for (int i = 0; i < 100; ++i) core.Frame();
  EXPECT_GT(MissionElapsedTime(), 0.0f) << "the mission's clock ran in the Core frames";
  testing::internal::CaptureStdout();
  core.Exit();
  // The frames and time, then the ground the player's mech covered (it stood).
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Core State: 100 frames, mission time 5.00 s\nPlayer mech: walked 0 m, state stand\n");
}

// A pilot's campaign game played from the front end: the Load state and the mission take the
// mission and its kind, the player's chassis and skin and the stock from the pilot's record, a
// lost field base costs that record a field base and a share of its stock, and the won
// mission's next game carries what is left into the pilot file.
TEST_F(LoadState, ThePilotsCampaignGameIsWhatTheMissionPlaysAndTheFileKeepsItsProgress) {
  const std::string oldHome = std::getenv("KORV3_HOME") ? std::getenv("KORV3_HOME") : "";
  setenv("KORV3_HOME", fs::absolute("home").string().c_str(), 1);
  qSaveInit();
  plMkdirs(PilotGamesDirectory().c_str());
  ASSERT_EQ(gModCreateModelArray(), 0);
  writeSampleChassis();
  ASSERT_FALSE(HasFatalFailure());
  CPilotProfile* ann = PilotProfileCreate("Ann");
  ASSERT_NE(ann, nullptr);
  CCampaignRecord* game = ann->GetCampaignRecord();
  ASSERT_NE(game, nullptr);
  game->mission = 2;
  game->fieldBaseAllowance = 3;
  game->playerSlot.chassisId = 8;
  game->playerSlot.skin = 2;
  // The slot holds a fitting of the pilot's own, as the lab leaves it.
  const CMechDefinition* def = CMechLib::ChassisDefinition(8);
  ASSERT_NE(def, nullptr);
  ASSERT_TRUE(def->configs && def->configs->GetCount() > 0);
  CMechConfig* chosen = CMechConfig::CreateCopy("Ann's scout", def->configs->Get(0));
  ASSERT_NE(chosen, nullptr);
  ASSERT_TRUE(game->playerSlot.SetConfig(chosen));
  delete chosen;
  // The player's chassis comes out of the stock; five more chassis and fifteen tons stay.
  game->inventory.Clear();
  for (int id : {8, 0, 1, 2, 3, 3}) game->inventory.AddChassis(id);
  game->inventory.AddEquipment(9, 2, 10);  // ten tons of heat sinks
  game->inventory.AddEquipment(3, 2, 5);   // five of fire control
  SetCurrentPilot(ann);
  SetPilotRecord(false, -1);  // the kind comes from the pilot's record
  // Mission 2's waynet beside the sample's first: the same net under its own name.
  const std::string waynet = korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/c1/qrdr/aipath/waynet_1.qrd");
  const size_t named = waynet.find("waynet_1");
  ASSERT_NE(named, std::string::npos);
  korv3test::writeFile("../data/c1/qrdr/aipath/waynet_2.qrd", std::string(waynet).replace(named, 8, "waynet_2"));

  MessageLog messages;
  CLoadState load;
  ASSERT_EQ(load.Enter(), 1);
  EXPECT_EQ(GetPilotRecordKind(), PILOT_RECORD_CAMPAIGN);
  EXPECT_EQ(load.setName, "brief_c12");
  ASSERT_EQ(run(&load), GS_CORE);
  EXPECT_FALSE(messages.Said("Saved Game Loaded")) << "no game was filed for mission 2";
  CMission& m = Mission();
  EXPECT_EQ(m.missionNumber, 2);
  EXPECT_EQ(m.kindName, "c1");
  ASSERT_NE(m.missionWaynet, nullptr) << "the waynet of mission 2";
  EXPECT_EQ(std::string(m.missionWaynet->GetName()), "waynet_2");
  CWorldEntity* player = GetPlayerMech();
  ASSERT_NE(player, nullptr);
  CMech* mech = player->AsMech();
  ASSERT_NE(mech, nullptr);
  EXPECT_EQ(mech->GetChassis(), 8) << "the pilot's mech slot";
  ASSERT_NE(mech->GetConfig(), nullptr);
  EXPECT_EQ(mech->GetConfig(), game->playerSlot.config) << "the slot's fitting, not the chassis' first";
  EXPECT_EQ(mech->GetConfig()->name, "Ann's scout");
  EXPECT_EQ(mech->GetSkin(), 2) << "the slot's paint";
  EXPECT_EQ(ann->GetMech(), mech) << "the pilot holds the launched mech";
  ASSERT_EQ(game->inventory.CountChassis(), 5);
  auto tonnage = [](const CSalvageInventory& inv) {
    float tons = 0;
    for (const CSalvageItem* i : inv.Items()) tons += i->GetTonnage(-1);
    return tons;
  };
  const float before = tonnage(game->inventory);
  ASSERT_GT(before, 0.0f);

  // The field base lost with two left: four of the five chassis and at most 0.7 of the tons
  // stay; what goes is held apart from the stock.
  CQMovingEntity* e = qEntFindByName("mobilehq_01");
  ASSERT_NE(e, nullptr);
  CMobileFieldBase* base = e->AsWorldEntity()->AsVehicle()->AsFieldBase();
  ASSERT_NE(base, nullptr);
  base->Destroy();
  EXPECT_EQ(game->fieldBaseAllowance, 2);
  EXPECT_EQ(game->inventory.CountChassis(), 4);
  EXPECT_EQ(game->held.CountChassis(), 1);
  const float after = tonnage(game->inventory);
  EXPECT_LE(after, 0.7f * before + 1e-3f);
  EXPECT_FLOAT_EQ(after + tonnage(game->held), before);
  load.Exit();

  // Won: the result screen files the next game, which keeps the field bases and stock left.
  EXPECT_FALSE(ann->SaveProgress(true));
  CCampaignRecord* next = ann->GetCampaignRecord();
  ASSERT_NE(next, game);
  EXPECT_EQ(next->mission, 3);
  EXPECT_EQ(next->fieldBaseAllowance, 2);
  EXPECT_EQ(next->inventory.CountChassis(), 4);
  ASSERT_TRUE(m.Unload(true));
  EXPECT_EQ(ann->GetMech(), nullptr) << "the unload takes the mech from the pilot";
  SetCurrentPilot(nullptr);
  PilotProfileFreeAll();
  CPilotProfile* back = PilotProfileLoad("Ann");
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Campaigns().size(), 2u) << "the new game and the filed one";
  const CCampaignRecord* filed = back->Campaigns().back();
  EXPECT_EQ(filed->operation, 1);
  EXPECT_EQ(filed->mission, 3);
  EXPECT_EQ(filed->playerSlot.chassisId, 8);
  EXPECT_EQ(filed->playerSlot.skin, 2);
  EXPECT_EQ(filed->inventory.CountChassis(), 4);
  EXPECT_FLOAT_EQ(tonnage(filed->inventory), after);

  // Played on after the program starts again, the filed game brings back the game saved with
  // it when mission 2 was won, and the mission loads on from there.
  ASSERT_TRUE(back->Campaigns().back()->HasSavedGame());
  ASSERT_TRUE(back->SelectCampaign(1));
  SetCurrentPilot(back);
  SetPilotRecord(false, -1);
  messages.Clear();
  CLoadState again;
  ASSERT_EQ(again.Enter(), 1);
  EXPECT_EQ(again.setName, "brief_c13");
  ASSERT_EQ(run(&again), GS_CORE);
  EXPECT_EQ(Mission().missionNumber, 3);
  EXPECT_TRUE(messages.Said("Saved Game Loaded"));
  again.Exit();
  ASSERT_TRUE(Mission().Unload(true));
  SetCurrentPilot(nullptr);

  PilotProfileFreeAll();
  qSaveTerm();
  oldHome.empty() ? unsetenv("KORV3_HOME") : setenv("KORV3_HOME", oldHome.c_str(), 1);
}

TEST(BriefingSetName, ByRecordKind) {
  const struct {
    int kind;
    const char* kindName;
    int mission;
    const char* name;
  } cases[] = {{1, "c1", 1, "brief_c11"},   {4, "t1", 3, "brief_t13"}, {2, "c3", 2, "brief_iac32"},
               {3, "c2", 4, "brief_mpc24"}, {0, "lab", 1, "default"},  {-1, "c1", 1, "default"}};
  for (const auto& c : cases) EXPECT_EQ(BriefingSetName(c.kind, c.kindName, c.mission), c.name) << c.kind;
}

}  // namespace
