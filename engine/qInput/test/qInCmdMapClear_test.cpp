// Clearing a given command map: the current one loses its bindings (and its callbacks when
// asked) and its keys stop firing; a map saved under a pushed one is emptied without taking
// the current map's keys away; null changes nothing.
#include <vector>

#include "inputTest.h"

namespace {

using namespace inputtest;

std::vector<int> gClearFired;
void recordClearFire(int cmd) { gClearFired.push_back(cmd); }

class CmdMapClearTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_NE(qInCmdMapInit(6, nullptr), nullptr);
    gClearFired.clear();
  }
  // Presses and releases the key; the commands fired by its callback.
  static std::vector<int> Press(int key) {
    gClearFired.clear();
    Frame({{key, true}});
    Frame({{key, false}});
    return gClearFired;
  }
};

TEST_F(CmdMapClearTest, CurrentMap) {
  struct Case {
    int clearCallbacks;
    int fireAfter;  // what qInCmdFire answers after the clear
  };
  for (const Case c : {Case{0, 1}, Case{1, 0}}) {
    qInCmdDefine(2, "Fire", K_A, 0, 3, 1);
    ASSERT_EQ(qInCmdSetCallback(2, recordClearFire), 1);
    ASSERT_EQ(Press(K_A), std::vector<int>{2});
    qInCmdMapClear(qInCmdMapCurrent(), c.clearCallbacks);
    EXPECT_EQ(qInCmdGetKeyA(2), 0);
    EXPECT_EQ(qInCmdGetJoyButton(2), 0);
    EXPECT_EQ(qInCmdGetMouseButton(2), 0);
    EXPECT_EQ(qInCmdForKeyA(K_A), 0);
    EXPECT_EQ(Press(K_A), std::vector<int>{}) << "the key no longer fires";
    EXPECT_EQ(qInCmdFire(2), c.fireAfter);
  }
}

TEST_F(CmdMapClearTest, SavedMapIsEmptiedAndTheCurrentOneKeepsItsKeys) {
  CQCmdMap* saved = qInCmdMapCurrent();
  qInCmdDefine(1, "Quit", K_ESC, 0, 0, 0);
  qInCmdSetCallback(1, recordClearFire);
  CQCmdMap* copy = qInCmdMapPush(nullptr);
  ASSERT_NE(copy, saved);

  qInCmdMapClear(saved, 1);
  EXPECT_EQ(saved->GetKeyA(1), 0);
  EXPECT_EQ(saved->ForKeyA(K_ESC), 0);
  EXPECT_EQ(saved->Fire(1), 0);
  EXPECT_EQ(qInCmdGetKeyA(1), K_ESC) << "the copy in use keeps its binding";
  EXPECT_EQ(Press(K_ESC), std::vector<int>{1}) << "and its key's callback";

  qInCmdMapClear(nullptr, 1);
  qInCmdMapPop();
  EXPECT_EQ(qInCmdMapCurrent(), saved);
  EXPECT_EQ(qInCmdGetKeyA(1), 0);
  EXPECT_EQ(Press(K_ESC), std::vector<int>{});
}

}  // namespace
