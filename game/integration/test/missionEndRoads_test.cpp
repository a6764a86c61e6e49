// The mission's end on the sample data, the game running inside the test (driven by the sample
// input scripts where there are screens to play), the test meeting the mission's objectives the
// mission's own way:
// - instant action (action.keys): the menu, a new pilot, the set-up screen's ACCEPT, the
//   briefing and LAUNCH; every enemy mech destroyed, credited to the player; the pause screen's
//   QUIT ends the battle, which fades into the result screen; ABORT books the battle and opens
//   the set-up screen again;
// - the campaign's first mission (campaign_win.keys): its primary objective met, the result
//   screen plays the debriefing voice, and the next record is filed with the score;
// - the campaign's last mission: Continue plays the sample's "c4win" and the credits open.
// - instant action's wave battle: the set-up screen's scenario stepped to the waves; each wave
//   destroyed brings the next, and ABORT books the best wave into the pilot file.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../../test/gameRun.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "qEntity.h"
#include "runTreeFixture.h"
#include "shell/winState.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/objective.h"

namespace fs = std::filesystem;

namespace {

struct Road {
  std::vector<std::string> tops;  // the states on top, one entry per change
  int destroyed = -1;             // enemy mechs destroyed, -1 before the mission ran
};

void onPass(uint64_t, void* ctx) {
  auto* road = static_cast<Road*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (road->tops.empty() || road->tops.back() != name) road->tops.push_back(name);
  if (name != "Core State" || road->destroyed >= 0 || !Mission().loaded) return;
  CWorldEntity* player = GetPlayerMech();
  if (!player) return;
  road->destroyed = gametest::destroyEnemyMechs(player);
}

class ActionRoad : public integrationtest::RunTreeTest {};

TEST_F(ActionRoad, AWonBattleFadesIntoTheResultScreenAndAbortReturnsToTheSetUpScreen) {
  Road road;
  const int rc = PlayHere(ScriptPath("action.keys"), [&] { return gametest::run(onPass, &road); });
  ASSERT_EQ(rc, 0) << Log();
  const std::string out = Log();
  // The battle's briefing while the mission loaded (with the battle's waypoints), then LAUNCH.
  const size_t briefing = out.find("Briefing: brief_iac11, ");
  EXPECT_NE(briefing, std::string::npos) << out;
  EXPECT_GT(out.find("Launch: brief_iac11 ok"), briefing) << out;
  EXPECT_GE(road.destroyed, 1) << "the set-up screen's enemy took part";
  EXPECT_FALSE(korv3test::readFile(bin_ + "/action_win.ppm").empty()) << "the result screen's picture";

  // The road, with the pass-through states left out.
  std::vector<std::string> seen;
  for (const std::string& t : road.tops)
    if (t == "Main State" || t == "Pilot State" || t == "Action State" || t == "Core State" || t == "Win State")
      if (seen.empty() || seen.back() != t) seen.push_back(t);
  // (The Action State shows for a pass before it pushes the pilot screen; its ACCEPT pops it
  // and then the menu switches to the Load State.)
  const std::vector<std::string> expected = {"Main State", "Action State", "Pilot State", "Action State", "Main State",
                                             "Core State", "Win State",    "Main State",  "Action State", "Main State"};
  EXPECT_EQ(seen, expected);
  // The result screen came through the fade of the mission's end.
  const auto win = std::find(road.tops.begin(), road.tops.end(), "Win State");
  ASSERT_NE(win, road.tops.begin());
  EXPECT_EQ(*(win - 1), "Fade State");

  // ABORT booked the player's kills into the pilot file.
  CPilotProfile* ann = PilotProfileLoad("Ann");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->InstantAction()->playerKills, road.destroyed);
  PilotProfileFreeAll();
  RestoreHome();
}

struct Waves {
  std::vector<int> destroyed;  // the enemy mechs of each wave destroyed
  int after = 0;               // the enemy mechs of the wave that came after them
  int wave = -1, best = -1;    // the mission's count as they came
};

int aliveEnemies(CWorldEntity* player, bool destroy) {
  int n = 0;
  for (int i = 0; i < qEntCount(); ++i) {
    auto* e = dynamic_cast<CWorldEntity*>(qEntAt(i));
    CMech* m = e ? e->AsMech() : nullptr;
    if (!m || e == player || !player->IsEnemy(e) || !m->IsAlive()) continue;
    ++n;
    if (destroy) {
      m->lastAttacker = player;
      m->Destroy();
    }
  }
  return n;
}

// Waves 1 and 2 destroyed as each comes; then the third wave's mechs counted once they come.
void onWavePass(uint64_t, void* ctx) {
  auto* w = static_cast<Waves*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  CWorldEntity* player = GetPlayerMech();
  if (name != "Core State" || !Mission().loaded || !player || aliveEnemies(player, false) == 0) return;
  if (w->destroyed.size() < 2) {
    w->destroyed.push_back(aliveEnemies(player, true));
  } else if (w->after == 0) {
    w->after = aliveEnemies(player, false);
    w->wave = InstantActionRecord().currentWave;
    w->best = InstantActionRecord().highestWave;
  }
}

TEST_F(ActionRoad, TheNextWaveComesOnceOneIsDestroyedAndTheBestWaveIsBooked) {
  // action.keys with the set-up screen's scenario stepped twice to the right (its arrow at
  // (280, 72)): the wave battle on the sample world; the battle runs four seconds more before
  // the pause screen's QUIT.
  std::string script;
  {
    std::istringstream in(korv3test::readFile(ScriptPath("action.keys")));
    for (std::string line; std::getline(in, line);) {
      int frame = 0;
      size_t used = 0;
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) frame = std::stoi(line, &used);
      if (frame >= 60) line = std::to_string(frame + 120) + line.substr(used);
      script += line + "\n";
    }
  }
  // Each move in a frame of its own (a frame's moves add up); L once the briefing is there.
  const std::pair<std::string, std::string> edits[] = {
      {"20 state Action State\n22 mouse move -2000 -2000\n23 mouse move 385 331\n25 mouse button 0 down\n"
       "27 mouse button 0 up\n",
       "20 state Action State\n21 mouse move -2000 -2000\n22 mouse move 219 59\n23 mouse button 0 down\n"
       "24 mouse button 0 up\n25 mouse button 0 down\n26 mouse button 0 up\n27 mouse move -2000 -2000\n"
       "28 mouse move 385 331\n29 mouse button 0 down\n30 mouse button 0 up\n"},
      {"30 key 0x26 down\n31 state Core State\n32 key 0x26 up\n",
       "31 state Load State\n40 key 0x26 down\n41 state Core State\n42 key 0x26 up\n"},
  };
  for (const auto& [from, to] : edits) {
    const size_t at = script.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    script.replace(at, from.size(), to);
  }
  const std::string path = (fs::current_path() / "waves.keys").string();
  korv3test::writeFile(path, script);
  Waves waves;
  const int rc = PlayHere(path, [&] { return gametest::run(onWavePass, &waves); });
  ASSERT_EQ(rc, 0) << Log();
  ASSERT_EQ(waves.destroyed.size(), 2u) << "waves 1 and 2 came";
  EXPECT_GE(waves.destroyed[0], 1);
  EXPECT_GE(waves.destroyed[1], 1);
  EXPECT_GE(waves.after, 1) << "wave 3 came after wave 2 was destroyed";
  EXPECT_EQ(waves.wave, 2) << "the waves completed, counted from 0";
  EXPECT_EQ(waves.best, 1) << "the best wave completed, counted from 0";
  SetCurrentPilot(nullptr);
  PilotProfileFreeAll();
  CPilotProfile* ann = PilotProfileLoad("Ann");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->InstantAction()->highestWave, 1) << "the best wave is in the pilot file";
  PilotProfileFreeAll();
  RestoreHome();
}

struct Finale {
  std::vector<std::string> tops;
  int moviePasses = 0;
  bool won = false, continued = false, finalFlag = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// The campaign's last mission (operation 4, mission 6) won: the result screen, its Continue.
void onFinalePass(uint64_t, void* ctx) {
  auto* f = static_cast<Finale*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (f->tops.empty() || f->tops.back() != name) f->tops.push_back(name);
  if (name == "Win Movie State") ++f->moviePasses;
  if (!f->won && name == "Main State") {
    SetPilotRecord(true, PILOT_RECORD_CAMPAIGN);
    CampaignRecord().operation = 4;
    CampaignRecord().mission = 6;
    Mission().finished = true;
    Mission().failed = Mission().cheat = false;
    app->SwitchState(GameWinState(), 0);
    f->won = true;
  }
  if (!f->continued && name == "Win State") {
    f->finalFlag = GameWinState()->finalMission;
    GameWinState()->WinDialog()->OnCommand(0, 1, 0);
    f->continued = true;
  }
  // The movie plays in real time: a bound generous enough for a loaded machine, should the
  // credits never come.
  if (name == "Credits State" || std::chrono::steady_clock::now() - f->start > std::chrono::seconds(600))
    plMsgPostQuit(0);
}

TEST_F(ActionRoad, TheLastMissionsContinuePlaysTheSampleFinaleAndTheCreditsOpenByThemselves) {
  const fs::path top = fs::current_path();
  setenv("KORV3_HOME", Home().c_str(), 1);
  fs::current_path(bin_);
  Finale f;
  const int rc = gametest::run(onFinalePass, &f);
  fs::current_path(top);
  RestoreHome();
  SetPilotRecord(false, -1);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(f.finalFlag) << "operation 4, mission 6 won is the final mission";
  EXPECT_GE(f.moviePasses, 2) << "the movie played for a while";
  const auto win = std::find(f.tops.begin(), f.tops.end(), "Win State");
  ASSERT_NE(win, f.tops.end());
  const std::vector<std::string> after(win + 1, f.tops.end());
  EXPECT_EQ(after, (std::vector<std::string>{"Win Movie State", "Main State", "Credits State"}));
}

// ---- the campaign's first mission -------------------------------------------------------------

struct CampaignWin {
  std::vector<std::string> tops;
  bool met = false;
  std::string voiceSet;
  bool voicePlays = false;
  int missionScore = -1;
};

// The mission's primary objectives met their own way (each completed), once the mission runs;
// what the result screen shows and plays.
void onCampaignPass(uint64_t, void* ctx) {
  auto* c = static_cast<CampaignWin*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (c->tops.empty() || c->tops.back() != name) c->tops.push_back(name);
  if (name == "Core State" && !c->met && Mission().loaded && Mission().objectives.primary && GetPlayerMech()) {
    for (CObjective* o : Mission().objectives.primary->members) o->SetCompleted(true);
    c->met = true;
  }
  if (name == "Win State" && c->missionScore < 0) {
    c->voiceSet = GameWinState()->soundSet;
    c->voicePlays = GameWinState()->voice != nullptr;
    c->missionScore = GameWinState()->WinDialog()->missionScore;
  }
}

class CampaignRoad : public integrationtest::RunTreeTest {};

TEST_F(CampaignRoad, AWonFirstMissionPlaysItsDebriefingAndFilesTheNextRecord) {
  CampaignWin c;
  const int rc = PlayHere(ScriptPath("campaign_win.keys"), [&] { return gametest::run(onCampaignPass, &c); });
  ASSERT_EQ(rc, 0) << Log();
  EXPECT_NE(Log().find("Launch: brief_c11 ok"), std::string::npos) << Log();
  EXPECT_TRUE(c.met);
  EXPECT_EQ(c.voiceSet, "c1m1win");
  EXPECT_TRUE(c.voicePlays) << "the sample's debriefing voice";
  EXPECT_EQ(c.missionScore, 2500) << "the reached beacon";
  EXPECT_FALSE(korv3test::readFile(bin_ + "/campaign_win.ppm").empty());
  const auto win = std::find(c.tops.begin(), c.tops.end(), "Win State");
  ASSERT_NE(win, c.tops.end());
  EXPECT_EQ(*(win - 1), "Fade State");
  // The won mission filed the next record, with the score, on disk.
  CPilotProfile* ann = PilotProfileLoad("Ann");
  ASSERT_NE(ann, nullptr);
  ASSERT_EQ(ann->Campaigns().size(), 2u);
  EXPECT_EQ(ann->Campaigns().back()->score, 2500);
  PilotProfileFreeAll();
  RestoreHome();
}

}  // namespace
