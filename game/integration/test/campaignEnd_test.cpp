// The campaign's end, played on a copy of the run tree whose data is cut down to a campaign of
// one mission, by the program itself:
// - winning the data's last mission makes the result screen's Continue the finale: the closing
//   movie plays and the credits open by themselves, and no next game is filed;
// - a next mission whose world is missing from the data (its settings there, its scene not)
//   ends in the briefing with a message box that names the world and the main menu, not a
//   crash: the world of the won mission goes before the next briefing is built, so the failed
//   load frees none of the briefing's pictures.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../test/gameRun.h"
#include "../../test/messageLog.h"
#include "common/worldState.h"
#include "input/plInputScript.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qError.h"
#include "qInput.h"
#include "runTreeFixture.h"
#include "shell/app.h"
#include "shell/briefing.h"
#include "shell/winState.h"
#include "world/mission.h"
#include "world/objective.h"

namespace fs = std::filesystem;

namespace {

using integrationtest::kIntoMission;

// The first mission won at once (its primary objectives met, then the end command), Continue
// clicked on the result screen (dlgWin.qrd: ICON_CONTINUE at (500, 420)); what follows.
struct EndRoad {
  int stage = 0;
  uint64_t clickedAt = 0, briefingLoadedAt = 0, boxAt = 0, endAt = 0;
  bool finalMission = false;
  std::string continueCaption, briefing, endState;
  const MessageLog* messages = nullptr;  // the message boxes shown
  std::streamoff boxesFrom = 0;          // where the log stood as the next briefing began
  uint64_t lastPass = 0;
  std::vector<std::string> tops;
  std::string lastTop;
};

void onEndPass(uint64_t pass, void* ctx) {
  auto* r = static_cast<EndRoad*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  CMission& m = Mission();
  if (r->lastTop != name) r->tops.push_back(name + "@" + std::to_string(pass));
  r->lastTop = name;
  r->lastPass = pass;
  if (pass > 20000) plMsgPostQuit(0);
  switch (r->stage) {
    case 0:
      if (name == "Core State" && m.loaded && m.objectives.primary) {
        for (CObjective* o : m.objectives.primary->members) o->SetCompleted(true);
        r->stage = 1;
      }
      break;
    case 1:
      if (name == "Core State" && m.finished) m.OnCommand(113);
      if (name == "Win State" && app->QueuedCommands() == 0) {
        if (auto* win = dynamic_cast<CWinState*>(top)) {
          r->finalMission = win->finalMission;
          if (CWinDialog* d = win->WinDialog(); d && !d->continueIcon.normalLabels.empty())
            if (const char* t = d->continueIcon.normalLabels.front()->GetText()) r->continueCaption = t;
        }
        r->stage = 2;
        r->clickedAt = pass;
      }
      break;
    case 2:
      qInMouseSetScreenPos(520, 432);
      if (pass == r->clickedAt + 2) plInScriptMouseButton(0, true);
      if (pass == r->clickedAt + 3) plInScriptMouseButton(0, false);
      if (name == "Credits State") {
        r->endState = name;
        r->endAt = pass;
        r->stage = 4;
      } else if (name == "Load State") {
        if (auto* load = dynamic_cast<CLoadState*>(top)) r->briefing = load->setName;
        r->boxesFrom = r->messages->End();
        r->stage = 3;
      }
      break;
    case 3:
      // The briefing once its load has ended: L launches; the box that follows is answered
      // with its OK (dlgMessage.qrd: MB_OK at (172, 282)); then the main menu.
      if (r->briefingLoadedAt == 0 && name == "Load State" && m.WaitForLoad()) r->briefingLoadedAt = pass;
      if (r->briefingLoadedAt && pass == r->briefingLoadedAt + 5) plInScriptKey(0x26, true);
      if (r->briefingLoadedAt && pass == r->briefingLoadedAt + 6) plInScriptKey(0x26, false);
      if (r->boxAt == 0 && !r->messages->Boxes(r->boxesFrom).empty()) r->boxAt = pass;
      if (r->boxAt) qInMouseSetScreenPos(192, 292);
      if (r->boxAt && pass == r->boxAt + 5) plInScriptMouseButton(0, true);
      if (r->boxAt && pass == r->boxAt + 6) plInScriptMouseButton(0, false);
      if (name == "Main State") {
        r->endState = name;
        r->endAt = pass;
        r->stage = 4;
      }
      break;
    case 4:
      if (pass == r->endAt + 10) plMsgPostQuit(0);
      break;
    default: break;
  }
}

class CampaignEnd : public integrationtest::RunTreeTest {
 protected:
  // The sample's world settings of the first world with only its first mission's entry (and
  // the instant-action battle's) left: the data's campaign is that one mission.
  void CutCampaignToOneMission() {
    const std::string path = bin_ + "/../data/c1/qrdr/world.qrd";
    const std::string text = korv3test::readFile(path);
    ASSERT_FALSE(text.empty()) << path;
    std::string kept;
    bool keep = true;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line[0] != ' ' && line[0] != ';' && line[0] != ')')
        keep = line.rfind("m1 ", 0) == 0 || line.rfind("ia", 0) == 0;
      if (keep) kept += line + "\n";
    }
    ASSERT_NE(kept.find("m1 ("), std::string::npos);
    ASSERT_EQ(kept.find("m2 ("), std::string::npos);
    korv3test::writeFile(path, kept);
  }
  EndRoad Play() {
    const std::string path = fs::absolute("end.keys").string();
    korv3test::writeFile(path, kIntoMission);
    EndRoad r;
    r.messages = &messages_;
    const int rc = PlayHere(path, [&] { return gametest::run(onEndPass, &r); });
    SetPilotRecord(false, -1);
    EXPECT_EQ(rc, 0) << Log();
    return r;
  }

  MessageLog messages_;
};

TEST_F(CampaignEnd, WinningTheDatasLastMissionPlaysTheFinaleAndOpensTheCredits) {
  CutCampaignToOneMission();
  const EndRoad r = Play();
  ASSERT_GE(r.stage, 2) << ::testing::PrintToString(r.tops);
  EXPECT_TRUE(r.finalMission) << "the won mission is the campaign's last";
  EXPECT_EQ(r.continueCaption, "Finale");
  EXPECT_EQ(r.endState, "Credits State") << ::testing::PrintToString(r.tops);
  EXPECT_NE(std::find_if(r.tops.begin(), r.tops.end(),
                         [](const std::string& t) { return t.rfind("Win Movie State@", 0) == 0; }),
            r.tops.end())
      << "the closing movie played: " << ::testing::PrintToString(r.tops);
  // No game of a next mission was filed.
  for (const auto& e : fs::recursive_directory_iterator(Home()))
    EXPECT_EQ(e.path().filename().string().find("0102"), std::string::npos) << e.path();
}

TEST_F(CampaignEnd, ANextMissionWithoutItsWorldEndsInAMessageAndTheMenu) {
  CutCampaignToOneMission();
  // The second world's settings name its first mission; its scene is not there (the sample's
  // second world has one, for its battle: it is taken away).
  korv3test::writeFile(bin_ + "/../data/c2/qrdr/world.qrd", "m1 ( ambient_temperature 8 )\n");
  fs::remove(bin_ + "/c2.gs");
  ASSERT_FALSE(fs::exists(bin_ + "/c2.gs"));
  const EndRoad r = Play();
  ASSERT_GE(r.stage, 2) << ::testing::PrintToString(r.tops);
  EXPECT_FALSE(r.finalMission) << "the data names a next mission";
  EXPECT_EQ(r.briefing, "brief_c21") << ::testing::PrintToString(r.tops);
  ASSERT_NE(r.boxAt, 0u) << "no message box: " << ::testing::PrintToString(r.tops);
  const std::string text = messages_.Boxes(r.boxesFrom)[0].text;
  EXPECT_NE(text.find("\"c2\""), std::string::npos) << text;
  EXPECT_EQ(r.endState, "Main State") << ::testing::PrintToString(r.tops) << " box at " << r.boxAt << " loaded at "
                                      << r.briefingLoadedAt << " last " << r.lastPass;
  EXPECT_GT(qErrCount("Failed to Interpret: c2"), 0) << "the error log names the world that failed";
}

}  // namespace
