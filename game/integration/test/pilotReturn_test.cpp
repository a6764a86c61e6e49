// A pilot's career across two starts of the program. The first start (inside the test, which
// meets the mission's objectives the mission's own way) makes pilot Ann, wins the campaign's
// first mission (campaign_win.keys) and quits; the pilot file then holds the next mission's
// record. The second start is a program of its own, with nothing of the first in memory: the
// pilot screen lists Ann with that record, ACCEPT continues the campaign from it, and the
// pilot file is never replaced by a new one.
// A pilot file whose campaign game names a mission the sample does not have: the pilot screen
// shows the pilot with a message, the game starts again from the first mission, and the pilot's
// other records stay.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../test/gameRun.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "eventLogReader.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "runTreeFixture.h"
#include "world/mission.h"
#include "world/objective.h"

namespace fs = std::filesystem;

namespace {

// The first mission's primary objectives met once it runs.
void meetObjectives(uint64_t, void* ctx) {
  auto* met = static_cast<bool*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (name == "Core State" && !*met && Mission().loaded && Mission().objectives.primary && GetPlayerMech()) {
    for (CObjective* o : Mission().objectives.primary->members) o->SetCompleted(true);
    *met = true;
  }
}

// The second start: the menu, C, the pilot screen as it opens (its picture), ACCEPT with the
// pilot it selected, the mission's cut-scene skipped, the briefing; then ABORT to the menu, Q
// and OK.
const char* kAgain =
    "0 state Main State\n"
    "2 key 0x2E down\n"
    "4 key 0x2E up\n"
    "5 state Pilot State\n"
    "8 picture pilot_again.ppm\n"
    "14 mouse move -2000 -2000\n"
    "15 mouse move 385 331\n"
    "17 mouse button 0 down\n"
    "19 mouse button 0 up\n"
    "24 key 0x39 down\n"
    "25 key 0x39 up\n"
    "30 key 0x39 down\n"
    "31 key 0x39 up\n"
    "32 state Load State\n"
    "60 picture briefing_again.ppm\n"
    "61 quit\n";

class PilotReturn : public integrationtest::RunTreeTest {};

TEST_F(PilotReturn, ASavedPilotIsListedWithItsRecordAndTheCampaignGoesOnFromIt) {
  // ---- the first start ----
  const fs::path top = fs::current_path();
  setenv("KORV3_HOME", Home().c_str(), 1);
  setenv("KORV3_INPUT_SCRIPT", ScriptPath("campaign_win.keys").c_str(), 1);
  setenv("KORV3_EXIT_AFTER_FRAMES", "30000", 1);
  fs::current_path(bin_);
  bool met = false;
  const int first = gametest::run(meetObjectives, &met);
  fs::current_path(top);
  unsetenv("KORV3_INPUT_SCRIPT");
  unsetenv("KORV3_EXIT_AFTER_FRAMES");
  SetCurrentPilot(nullptr);
  PilotProfileFreeAll();
  ASSERT_EQ(first, 0) << Log();
  ASSERT_TRUE(met);
  const std::string file = Home() + "/pilots/Ann.kv3";
  const std::string saved = korv3test::readFile(file);
  {
    CPilotProfile* ann = PilotProfileLoad("Ann");
    ASSERT_NE(ann, nullptr);
    ASSERT_EQ(ann->Campaigns().size(), 2u) << "the next mission filed";
    EXPECT_EQ(ann->Campaigns().back()->GetMission(), 2);
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
  }
  RestoreHome();

  // ---- the second start, a program of its own ----
  const std::string script = (top / "again.keys").string();
  korv3test::writeFile(script, kAgain);
  const std::string events = (top / "events.log").string();
  const int second = integrationtest::run({KORV3_PROGRAM}, bin_,
                                          {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + script,
                                           "KORV3_EXIT_AFTER_FRAMES=30000", "KORV3_EVENT_LOG=" + events});
  EXPECT_EQ(second, 0) << Log();
  // The pilot screen listed the saved pilot, selected, with its two campaign games.
  const auto shown =
      integrationtest::EventsOf(integrationtest::ReadGameEvents(events), "screen",
                                [](const integrationtest::GameEvent& e) { return e["name"] == "Pilot State"; });
  ASSERT_FALSE(shown.empty()) << korv3test::readFile(events);
  EXPECT_EQ(shown.front()["pilots"], "Ann");
  EXPECT_EQ(shown.front()["selected"], "Ann");
  EXPECT_EQ(shown.front()["games"], "2");
  EXPECT_FALSE(korv3test::readFile(bin_ + "/pilot_again.ppm").empty());
  // ACCEPT went on with the campaign's next mission: its briefing, not the first mission's.
  const std::string out = Log();
  EXPECT_NE(out.find("Load State: campaign operation 1, mission 2"), std::string::npos) << out;
  EXPECT_FALSE(korv3test::readFile(bin_ + "/briefing_again.ppm").empty());
  // The file was read, not replaced: it still holds both games.
  setenv("KORV3_HOME", Home().c_str(), 1);
  CPilotProfile* ann = PilotProfileLoad("Ann");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->Campaigns().size(), 2u);
  EXPECT_GE(korv3test::readFile(file).size(), saved.size());
  PilotProfileFreeAll();
  RestoreHome();
}

// The menu, C; the pilot screen's box about the game, its OK (172, 282); ACCEPT (500, 430);
// the cut-scenes skipped; the briefing.
const char* kBadGame =
    "0 state Main State\n"
    "2 key 0x2E down\n"
    "4 key 0x2E up\n"
    "5 state Pilot State\n"
    "8 picture pilot_box.ppm\n"
    "10 mouse move -2000 -2000\n"
    "11 mouse move 155 226\n"
    "13 mouse button 0 down\n"
    "15 mouse button 0 up\n"
    "18 picture pilot_after.ppm\n"
    "20 mouse move -2000 -2000\n"
    "21 mouse move 385 331\n"
    "23 mouse button 0 down\n"
    "25 mouse button 0 up\n"
    "30 key 0x39 down\n"
    "31 key 0x39 up\n"
    "36 key 0x39 down\n"
    "37 key 0x39 up\n"
    "38 state Load State\n"
    "60 quit\n";

TEST_F(PilotReturn, ACampaignGameAtAMissionNotInTheDataStartsAgainAndTheOtherRecordsStay) {
  // The pilot file, made here: Ann's newest campaign game at mission 9 of operation 1 (the
  // sample's first operation has four), her instant-action kills and a passed training lesson.
  setenv("KORV3_HOME", Home().c_str(), 1);
  {
    CPilotProfile* ann = PilotProfileCreate("Ann");
    ASSERT_NE(ann, nullptr);
    ann->InstantAction()->playerKills = 7;
    ann->Training()->MarkPassed(1);
    // Games after the first are filed in the pilot file with their saved games; the first is
    // the campaign's start.
    const_cast<std::vector<CCampaignRecord*>&>(ann->Campaigns()).push_back(new CCampaignRecord(ann, 1, 9));
    plMkdirs(PilotGamesDirectory().c_str());
    korv3test::writeFile(PilotSavedGamePath("Ann", 1, 9), "saved");
    ASSERT_TRUE(ann->SaveFile());
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
    CPilotProfile* read = PilotProfileLoad("Ann");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Campaigns().size(), 2u);
    ASSERT_EQ(read->Campaigns().back()->GetMission(), 9);
    PilotProfileFreeAll();
  }
  RestoreHome();

  const fs::path top = fs::current_path();
  const std::string script = (top / "badGame.keys").string();
  korv3test::writeFile(script, kBadGame);
  const std::string events = (top / "events.log").string();
  ASSERT_EQ(integrationtest::run({KORV3_PROGRAM}, bin_,
                                 {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + script,
                                  "KORV3_EXIT_AFTER_FRAMES=30000", "KORV3_EVENT_LOG=" + events}),
            0)
      << Log();
  const auto all = integrationtest::ReadGameEvents(events);
  const auto named = integrationtest::EventsOf(
      all, "error", [](const integrationtest::GameEvent& e) { return e["pilot"] == "Ann" && e["mission"] == "9"; });
  EXPECT_EQ(named.size(), 1u) << korv3test::readFile(events);
  const auto boxes = integrationtest::EventsOf(all, "message", [](const integrationtest::GameEvent& e) {
    return e["where"] == "box" && e["text"].find("operation 1, mission 9") != std::string::npos;
  });
  EXPECT_EQ(boxes.size(), 1u) << "the pilot screen named the game in its box";
  const auto shown = integrationtest::EventsOf(
      all, "screen", [](const integrationtest::GameEvent& e) { return e["name"] == "Pilot State"; });
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front()["selected"], "Ann") << "the pilot is shown";
  const std::string out = Log();
  EXPECT_NE(out.find("Load State: campaign operation 1, mission 1 of pilot Ann"), std::string::npos) << out;

  setenv("KORV3_HOME", Home().c_str(), 1);
  CPilotProfile* ann = PilotProfileLoad("Ann");
  ASSERT_NE(ann, nullptr);
  for (CCampaignRecord* c : ann->Campaigns()) EXPECT_NE(c->GetMission(), 9) << "the game started again";
  EXPECT_EQ(ann->Campaigns().back()->GetOperation(), 1);
  EXPECT_EQ(ann->Campaigns().back()->GetMission(), 1);
  EXPECT_EQ(ann->InstantAction()->playerKills, 7);
  EXPECT_TRUE(ann->Training()->Passed(1));
  PilotProfileFreeAll();
  RestoreHome();
}

}  // namespace
