// The campaign's later missions lost, played by the program from the menu as a new pilot: the
// missions before are won as the player would win them (each one's primary objectives met,
// then the end command), the result screen's Continue leads on to the next briefing and its L
// launches the mission. In the mission to lose the player stands still: the enemies walk in
// and destroy the mech, or first what the mission gives him to keep (the second mission's fuel
// trucks, the third's field base), the result screen follows with the mission failed, the
// campaign stays at that mission, and Continue plays it again from its own briefing. The enemies wear the
// crimson skin, the player's lance its own paint.
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../../test/gameRun.h"
#include "common/worldState.h"
#include "input/plInputScript.h"
#include "mech/mech.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "qEntity.h"
#include "qInput.h"
#include "runTreeFixture.h"
#include "shell/app.h"
#include "shell/briefing.h"
#include "shell/scriptLines.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/objective.h"

namespace fs = std::filesystem;

namespace {

struct LossRoad {
  int lose = 0;      // the mission to lose
  int stage = 0;     // 0 playing the missions before, 1 standing still, 2 on its result screen, 3 done
  int launched = 0;  // the mission the campaign record names when the last mission launched
  bool inMission = false;
  bool playerDied = false, failed = false;
  bool killedByEnemy = false;
  // What the mission gives the player to keep, by entity name: seen alive, then destroyed.
  std::vector<std::string> charges;
  std::vector<bool> chargeSeen, chargeLost;
  // The skins the mission's mechs wear: the enemies', and the player's and his lance's.
  std::vector<int> enemySkins, lanceSkins;
  double diedAt = -1, endedAt = -1;  // mission time
  int missionAfterLoss = 0;          // the campaign record's mission on the result screen
  std::string retryBriefing;         // the briefing Continue opened
  uint64_t clickAt = 0, loadedAt = 0, resultAt = 0;
  std::string picture;
  std::vector<std::string> tops;
  std::string lastTop;
};

// dlgWin.qrd: ICON_CONTINUE at (500, 420); the click lands on its picture.
void clickContinue(LossRoad* r, uint64_t pass) {
  qInMouseSetScreenPos(520, 432);
  if (pass == r->clickAt + 2) plInScriptMouseButton(0, true);
  if (pass == r->clickAt + 3) plInScriptMouseButton(0, false);
}

void onLossPass(uint64_t pass, void* ctx) {
  auto* r = static_cast<LossRoad*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (r->lastTop != name) r->tops.push_back(name + "@" + std::to_string(pass));
  r->lastTop = name;
  CMission& m = Mission();
  const bool inMission = name == "Core State" && m.loaded && m.objectives.primary;
  if (inMission && !r->inMission) r->launched = CampaignRecord().GetMission();
  r->inMission = inMission;
  switch (r->stage) {
    case 0:
      if (inMission && r->launched == r->lose) {
        r->stage = 1;
        break;
      }
      // A mission before: won at once.
      if (inMission && !m.finished)
        for (CObjective* o : m.objectives.primary->members) o->SetCompleted(true);
      if (name == "Core State" && m.finished && !m.failed) m.OnCommand(113);
      if (name == "Win State" && app->QueuedCommands() == 0 && r->clickAt == 0) r->clickAt = pass;
      if (name == "Win State" && r->clickAt) clickContinue(r, pass);
      if (name == "Load State") {
        r->clickAt = 0;
        if (r->loadedAt == 0 && m.WaitForLoad()) r->loadedAt = pass;
        if (r->loadedAt && pass == r->loadedAt + 5) plInScriptKey(0x26, true);
        if (r->loadedAt && pass == r->loadedAt + 6) plInScriptKey(0x26, false);
      } else {
        r->loadedAt = 0;
      }
      break;
    case 1:
      // Standing still: the mission runs until it ends.
      if (inMission && r->enemySkins.empty() && r->lanceSkins.empty())
        if (CWorldEntity* player = GetPlayerMech())
          for (int i = 0; i < qEntCount(); ++i) {
            auto* e = dynamic_cast<CWorldEntity*>(qEntAt(i));
            CMech* mech = e ? e->AsMech() : nullptr;
            if (mech) (player->IsEnemy(e) ? r->enemySkins : r->lanceSkins).push_back(mech->GetSkin());
          }
      if (inMission) {
        CWorldEntity* player = GetPlayerMech();
        CMech* mech = player ? player->AsMech() : nullptr;
        if (mech && !mech->IsAlive() && !r->playerDied) {
          r->playerDied = true;
          r->diedAt = m.elapsed;
          r->killedByEnemy = mech->lastAttacker && player->IsEnemy(mech->lastAttacker);
        }
        if (m.finished) r->failed = m.failed, r->endedAt = m.elapsed;
        for (size_t i = 0; i < r->charges.size(); ++i) {
          CWorldEntity* e = CNamedEntity::FindByName(r->charges[i].c_str());
          if (e && e->IsAlive())
            r->chargeSeen[i] = true;
          else if (r->chargeSeen[i])
            r->chargeLost[i] = true;
        }
      }
      if (name == "Win State" && app->QueuedCommands() == 0) {
        r->missionAfterLoss = CampaignRecord().GetMission();
        r->resultAt = pass;
        r->stage = 2;
      }
      break;
    case 2:
      if (pass == r->resultAt + 10) {
        WritePresentedFrame(r->picture);
        r->clickAt = pass;
      }
      if (r->clickAt) clickContinue(r, pass);
      if (name == "Load State") {
        if (auto* load = dynamic_cast<CLoadState*>(top)) r->retryBriefing = load->setName;
        r->resultAt = pass;
        r->stage = 3;
      }
      break;
    default:
      if (pass == r->resultAt + 10) plMsgPostQuit(0);
      break;
  }
}

class CampaignLoss : public integrationtest::RunTreeTest, public ::testing::WithParamInterface<int> {};

TEST_P(CampaignLoss, StandingStillTheMissionIsLostAndContinuePlaysItAgain) {
  const int mission = GetParam();
  const std::string path = fs::absolute("loss.keys").string();
  korv3test::writeFile(path, integrationtest::kIntoMission);
  LossRoad r;
  r.lose = mission;
  if (mission == 2) r.charges = {"truck_convoy1", "truck_convoy2"};
  if (mission == 3) r.charges = {"mobilehq_01"};
  r.chargeSeen.assign(r.charges.size(), false);
  r.chargeLost.assign(r.charges.size(), false);
  r.picture = fs::absolute("lost.ppm").string();
  const int rc = PlayHere(path, [&] { return gametest::run(onLossPass, &r); });
  SetPilotRecord(false, -1);
  EXPECT_EQ(rc, 0) << Log();
  ASSERT_GE(r.stage, 2) << "the mission's result screen: " << ::testing::PrintToString(r.tops);
  EXPECT_TRUE(r.failed) << "the mission ended failed";
  if (r.charges.empty()) {
    EXPECT_TRUE(r.playerDied) << "the enemies destroyed the player's mech";
    EXPECT_TRUE(r.killedByEnemy) << "killed by an enemy";
  }
  // The charges are lost: the enemies destroy them, or (the second mission's convoy) destroy a
  // truck and kill the player before they have come to the other.
  size_t lost = 0;
  for (size_t i = 0; i < r.charges.size(); ++i) {
    EXPECT_TRUE(r.chargeSeen[i]) << r.charges[i] << " was never in the mission";
    lost += r.chargeLost[i] ? 1 : 0;
  }
  if (!r.charges.empty()) {
    EXPECT_GE(lost, 1u) << "the enemies destroyed none of the player's charges";
    if (lost < r.charges.size()) {
      EXPECT_TRUE(r.playerDied) << "a charge and the player both lived";
    }
  }
  // Team colours: the enemies in crimson (skin 7), the player's lance in the player's paint.
  ASSERT_FALSE(r.enemySkins.empty());
  for (int skin : r.enemySkins) EXPECT_EQ(skin, 7) << "an enemy's skin";
  ASSERT_GE(r.lanceSkins.size(), 2u) << "the player and the lancemate";
  for (int skin : r.lanceSkins) EXPECT_NE(skin, 7) << "a skin of the player's lance";
  EXPECT_EQ(r.missionAfterLoss, mission) << "the campaign stays at the lost mission";
  EXPECT_EQ(r.retryBriefing, "brief_c1" + std::to_string(mission)) << ::testing::PrintToString(r.tops);
  EXPECT_FALSE(korv3test::readFile(r.picture).empty()) << "the result screen's picture";
  std::printf("mission %d: the player died at %.1f s, the mission ended at %.1f s\n", mission, r.diedAt, r.endedAt);
}

INSTANTIATE_TEST_SUITE_P(LaterMissions, CampaignLoss, ::testing::Values(2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& i) { return "Mission" + std::to_string(i.param); });

}  // namespace
