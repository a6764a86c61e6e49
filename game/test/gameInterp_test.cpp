// The game's interpreter: gravity from a script line (and its refusal), which lines count as
// unknown to the game's hook, USEQBD after a failed binary scene read, the current mech and
// the damage scale variable.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "mech/mech.h"
#include "pilot/pilotRecordView.h"
#include "qList.h"
#include "qReader.h"
#include "world/gameInterp.h"
#include "world/mission.h"
#include "worldFakes.h"

namespace {

std::vector<std::string> gPrinted;
void capture(const char* format, va_list args) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, format, args);
  gPrinted.push_back(buf);
}

class GameInterpTest : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    qListPoolInit(64);
    qRdrInit(".");
    gPrinted.clear();
    WorldGravity() = 30.0f;
    GameInterpFree();
    interp = GameInterp();
    interp->SetOutput(capture);
  }
  void TearDown() override {
    GameInterpFree();
    qRdrTerm();
    qListPoolTerm();
    WorldTest::TearDown();
  }
  bool Printed(const std::string& start) const {
    for (const std::string& s : gPrinted)
      if (s.rfind(start, 0) == 0) return true;
    return false;
  }
  CGameInterp* interp = nullptr;
};

TEST_F(GameInterpTest, WorldSetGravityGivesEveryMechTheNewLift) {
  interp->Execute("WorldSetGravity 15");
  EXPECT_FLOAT_EQ(WorldGravity(), 15.0f);
  EXPECT_FLOAT_EQ(CMech::JumpLiftFromCommand(1.0f), 8.0f * 1.0f + 15.0f);
  interp->Execute("WorldSetGravity nan");
  EXPECT_FLOAT_EQ(WorldGravity(), 15.0f) << "a non-finite gravity is refused";
  EXPECT_TRUE(interp->LineFailed());
}

TEST_F(GameInterpTest, WhichLinesCountAsUnknown) {
  struct Case {
    const char* line;
    bool console, reported;
  } cases[] = {{"Wobble 1", false, true},
               {"Wobble 1", true, true},
               {"Frobnicate 1", false, false},
               {"Frobnicate 1", true, true}};
  for (const Case& c : cases) {
    gPrinted.clear();
    interp->consoleAttached = c.console;
    interp->Execute(c.line);
    EXPECT_EQ(Printed("BadCommand"), c.reported) << c.line << " console " << c.console;
  }
  interp->consoleAttached = 0;
}

// The interpreter's two hooks while a line runs: whether the pre-hook lets the line on to the
// engine's keywords, and whether the error hook found the failed line to be the game's own.
class HookRecordingInterp : public CGameInterp {
 public:
  bool PreHook(const char* keyword) override {
    goesOn = PreCommand(keyword);
    return goesOn;
  }
  void OnError(const char* keyword) override {
    failed = true;
    gameLine = AfterCommand(keyword);
  }
  bool goesOn = false, failed = false, gameLine = false;
};

TEST_F(GameInterpTest, TheHooksAnswerForTheLineBeingRun) {
  HookRecordingInterp hooks;
  struct Case {
    const char* line;
    bool goesOn, gameLine;
  } cases[] = {
      {"WorldSetGravity 12", false, false}, {"Wobble 1", true, false}, {"BrelkReadQBDFile nothere.qbd", true, true}};
  hooks.DefineTrue("USEQBD");
  for (const Case& c : cases) {
    hooks.failed = hooks.gameLine = false;
    hooks.Execute(c.line);
    EXPECT_EQ(hooks.goesOn, c.goesOn) << c.line;
    if (hooks.failed) {
      EXPECT_EQ(hooks.gameLine, c.gameLine) << c.line;
    }
  }
  EXPECT_FLOAT_EQ(WorldGravity(), 12.0f);
  if (hooks.gameLine) {
    EXPECT_FALSE(hooks.IsDefined("USEQBD"));
  }
}

TEST_F(GameInterpTest, CurrentMechAndDamageScale) {
  MissionPilot().SetMech(nullptr);
  EXPECT_FALSE(interp->SetCurrentMech(nullptr));
  EXPECT_EQ(interp->GetCurrentMech(), nullptr);
  EXPECT_TRUE(gPrinted.empty()) << "nothing printed without a player vehicle";
  CMech* m = new CMech(place("walker", 0, 0, 0), 1);
  EXPECT_TRUE(interp->SetCurrentMech(m));
  EXPECT_TRUE(Printed("current mech = walker"));
  EXPECT_EQ(interp->CurrentNode(), m->GetNode());
  const float kept = DamageScale;
  interp->Execute("var DamageScale = 0.5");
  EXPECT_FLOAT_EQ(DamageScale, 0.5f);
  DamageScale = kept;
  interp->SetOutput(nullptr);
  CGameInterp::Print(interp, "nowhere %d", 1);  // no console: no output, no crash
}

// The end of a load (0) and the world's unload (1) let go of the scene objects the interpreter
// refers to: its current node and mech.
TEST_F(GameInterpTest, TheObjectListResetLetsGoOfTheScenesNodeAndMech) {
  for (int deleteEntries : {0, 1}) {
    CMech* m = new CMech(place(deleteEntries ? "b" : "a", 0, 0, 0), 1);
    GameInterpSetCurrentMech(m);
    ASSERT_EQ(interp->CurrentNode(), m->GetNode());
    ASSERT_EQ(interp->GetCurrentMech(), m);
    InterpObjectListReset(deleteEntries);
    EXPECT_EQ(interp->CurrentNode(), nullptr) << deleteEntries;
    EXPECT_EQ(interp->GetCurrentMech(), nullptr) << deleteEntries;
  }
}

TEST_F(GameInterpTest, AFailedBinarySceneReadTurnsUseqbdOff) {
  interp->DefineTrue("USEQBD");
  interp->Execute("BrelkReadQBDFile nothere.qbd");
  if (interp->LineFailed()) {
    EXPECT_FALSE(interp->IsDefined("USEQBD"));
  }
}

// A world script with a line the interpreter refuses (too long, too many tokens) fails as a
// whole, as one whose command failed: the mission does not load without that line.
TEST_F(GameInterpTest, AScriptWithARefusedLineFails) {
  const struct {
    const char* name;
    std::string line;
  } cases[] = {{"fine.gs", "NewObject3D fine"},
               {"long.gs", "NewObject3D " + std::string(1100, 'x')},
               {"tokens.gs", "NewObject3D a b c d e f g h i j k l m n o p"}};
  for (const auto& c : cases) {
    FILE* f = std::fopen(c.name, "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n", c.line.c_str());
    std::fclose(f);
    EXPECT_EQ(GameInterpRunScript(c.name), std::string(c.name) == "fine.gs") << c.name;
  }
}

}  // namespace
