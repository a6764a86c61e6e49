// Mouse: position, clamping and normalisation, the wheel, buttons, the lost device, and
// relative mode following the cooperative level and the focus.
#include "inputTest.h"

namespace {

using namespace inputtest;

class MouseTest : public InputTest {
 protected:
  void BeforeInit() override { qInSetMouseCooperation(PL_IN_EXCLUSIVE | PL_IN_FOREGROUND); }
  static const qMouseState& S() { return *qInMouseGetState(); }
  static void Move(int dx, int dy) {
    plInScriptMouseMove(dx, dy);
    qInPoll(1);
  }
};

TEST_F(MouseTest, StartsCentredInTheWindow) {
  EXPECT_EQ(S().x, 320);
  EXPECT_EQ(S().y, 240);
  EXPECT_EQ(S().nx, 0.0f);
  int wx = -1, wy = -1;
  // Exclusive: held in relative mode, so the system cursor is not warped.
  EXPECT_TRUE(plInMouseIsCaptured());
  EXPECT_FALSE(plInScriptLastWarp(&wx, &wy));
}

TEST_F(MouseTest, PositionClampsWhileTheDeltaKeepsTheFullMove) {
  qInMouseSetSensitivity(1.0f, 1.0f);
  struct Step {
    int dx, dy;
    int x, y;
  } steps[] = {
      {1000, 0, 639, 240},   // stops at width - 1
      {-5000, 300, 0, 479},  // and at 0; height - 1 below
      {10, -479, 10, 0},
  };
  for (const Step& s : steps) {
    Move(s.dx, s.dy);
    EXPECT_EQ(S().x, s.x);
    EXPECT_EQ(S().y, s.y);
    EXPECT_EQ(S().dx, s.dx);
    EXPECT_EQ(S().dy, s.dy);
  }
  EXPECT_FLOAT_EQ(S().nx, (10 - 320) / 320.0f);
  EXPECT_FLOAT_EQ(S().ny, -1.0f);
  EXPECT_FLOAT_EQ(S().ndx, 10 / 320.0f);
  Move(0, 0);
  EXPECT_EQ(S().dx, 0);
}

TEST_F(MouseTest, SensitivityTruncatesTowardZero) {
  Move(10, -10);  // 1.3 by default
  EXPECT_EQ(S().dx, 13);
  EXPECT_EQ(S().dy, -13);
  qInMouseSetSensitivity(0.5f, 1e30f);
  Move(3, 1);
  EXPECT_EQ(S().dx, 1);
  EXPECT_EQ(S().dy, INT32_MIN);  // out of range: the x86 result, and no overflow
  EXPECT_EQ(S().y, 0);
}

TEST_F(MouseTest, WheelCountsNotches) {
  plInScriptMouseWheel(2);
  qInPoll(1);
  EXPECT_EQ(S().dz, 240);
  EXPECT_EQ(S().z, 240);
  EXPECT_FLOAT_EQ(S().nz, (240 - 500) * 0.002f);
  EXPECT_FLOAT_EQ(S().ndz, 240 * 0.002f);
  plInScriptMouseWheel(-1);
  qInPoll(1);
  EXPECT_EQ(S().z, 120);
}

TEST_F(MouseTest, ButtonStates) {
  std::vector<int> left;
  plInScriptMouseButton(0, true);
  qInPoll(1);
  left.push_back(S().button[0]);
  qInPoll(1);
  left.push_back(S().button[0]);
  plInScriptMouseButton(0, false);
  qInPoll(1);
  left.push_back(S().button[0]);
  qInPoll(1);
  left.push_back(S().button[0]);
  // A click shorter than a frame still shows.
  plInScriptMouseButton(0, true);
  plInScriptMouseButton(0, false);
  qInPoll(1);
  left.push_back(S().button[0]);
  qInPoll(1);
  left.push_back(S().button[0]);
  EXPECT_EQ(left, (std::vector<int>{1, 2, 4, 0, 1, 4}));
  plInScriptMouseButton(3, true);  // the fourth button has a state but no slot in the record
  qInPoll(1);
  EXPECT_EQ(qInMouseButtonState(4), 1);
  EXPECT_EQ(qInMouseButtonState(5), 0);
}

// A press a developer window took reads as up to the game (the query and the record) until
// the read that finds it released; the device state still shows it; a later press is the game's.
TEST_F(MouseTest, HiddenButtonsReadAsUpUntilTheirReleaseIsRead) {
  struct Step {
    bool left, right;  // held during the read
    bool hide;         // the windows took the buttons after the read
    int gameLeft, gameRight, deviceLeft;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"press, hold, release",
       {{true, false, true, 0, 0, 1},
        {true, false, false, 0, 0, 2},
        {false, false, false, 0, 0, 4},
        {false, false, false, 0, 0, 0},
        {true, false, false, 1, 0, 1}}},
      {"pressed again right after the hidden release",
       {{true, false, true, 0, 0, 1}, {false, false, false, 0, 0, 4}, {true, false, false, 1, 0, 1}}},
      {"hiding with no button down hides nothing", {{false, false, true, 0, 0, 0}, {true, false, false, 1, 0, 1}}},
      {"only the buttons down are hidden",
       {{true, false, true, 0, 0, 1},
        {true, true, false, 0, 1, 2},
        {true, true, true, 0, 0, 2},
        {false, false, false, 0, 0, 4},
        {false, true, false, 0, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plInScriptMouseButton(0, false);
    plInScriptMouseButton(1, false);
    qInPoll(1);
    qInPoll(1);
    int n = 0;
    for (const Step& st : c.steps) {
      SCOPED_TRACE(n++);
      plInScriptMouseButton(0, st.left);
      plInScriptMouseButton(1, st.right);
      qInPoll(1);
      if (st.hide) qInMouseHideButtons();
      EXPECT_EQ(qInMouseButtonState(1), st.gameLeft);
      EXPECT_EQ(S().button[0], st.gameLeft);
      EXPECT_EQ(qInMouseButtonState(2), st.gameRight);
      EXPECT_EQ(S().button[1], st.gameRight);
      EXPECT_EQ(qInMouseDeviceButtonState(1), st.deviceLeft);
    }
  }
}

TEST_F(MouseTest, WaitButtonFindsAHeldButton) {
  plInScriptMouseButton(1, true);
  qInPoll(1);
  EXPECT_EQ(qInMouseWaitButton(0), 0);  // went down, not held yet
  qInPoll(1);
  EXPECT_EQ(qInMouseWaitButton(0), 2);
  EXPECT_EQ(S().button[1], 0);  // cleared
  EXPECT_EQ(qInMouseWaitButton(1), 2);
}

TEST_F(MouseTest, NormalisedPlacement) {
  qInMouseSetNormPos(2.0f, -2.0f);
  EXPECT_EQ(S().x, 640);
  EXPECT_EQ(S().y, 0);
  EXPECT_EQ(S().nx, 1.0f);
  EXPECT_EQ(S().ny, -1.0f);
  qInMouseSetScreenPos(100 + 480, 50 + 120);
  EXPECT_EQ(S().x, 480);
  EXPECT_EQ(S().y, 120);
  EXPECT_FLOAT_EQ(S().nx, 0.5f);
  EXPECT_FLOAT_EQ(S().ny, -0.5f);
}

TEST_F(MouseTest, LostWithTheFocusAndBackWithIt) {
  plInScriptFocus(false);
  EXPECT_FALSE(plInMouseIsCaptured());
  plInScriptMouseMove(50, 0);
  qInPoll(1);
  qMouseState copy;
  EXPECT_EQ(qInMouseCopyState(&copy), static_cast<int>(0x8007001E));
  EXPECT_EQ(copy.x, 320);
  qInPoll(1);
  EXPECT_EQ(qInMouseCopyState(nullptr), static_cast<int>(0x8007001E));
  plInScriptFocus(true);
  qInPoll(1);
  EXPECT_EQ(qInMouseCopyState(nullptr), 0);
  EXPECT_TRUE(plInMouseIsCaptured());
  Move(5, 0);
  EXPECT_EQ(S().dx, 6);
}

TEST_F(MouseTest, ReleasedMouseIsNotReadOrCaptured) {
  EXPECT_EQ(qInReleaseMouse(), 1);
  EXPECT_FALSE(plInMouseIsCaptured());
  Move(100, 100);
  EXPECT_EQ(S().x, 320);
  EXPECT_EQ(qInMouseRead(1), PL_IN_ERR_NOTINITIALIZED);
}

TEST_F(MouseTest, UnusedMouseIsNotRead) {
  EXPECT_EQ(qInMouseDisable(), 0);
  Move(100, 0);
  EXPECT_EQ(S().x, 320);
  EXPECT_EQ(qInMouseEnable(), 1);
  Move(10, 0);
  EXPECT_EQ(S().dx, 143);  // the device kept counting meanwhile: 110 * 1.3
}

TEST(MouseCooperation, NonExclusiveLeavesTheCursorFreeAndWarpsIt) {
  ASSERT_TRUE(plCoreInit());
  plWindow w = plWindowCreate("InputTest", "input", plRect{0, 0, 200, 100}, nullptr, nullptr);
  EXPECT_EQ(qInSetMouseCooperation(PL_IN_NONEXCLUSIVE | PL_IN_FOREGROUND), 5);
  ASSERT_EQ(qInInit(w, nullptr), 0);
  EXPECT_FALSE(plInMouseIsCaptured());
  int x = 0, y = 0;
  ASSERT_TRUE(plInScriptLastWarp(&x, &y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  qInMouseSetNormPos(-0.5f, 0.5f);
  ASSERT_TRUE(plInScriptLastWarp(&x, &y));
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 75);
  qInTerm();
  // The level returns to its default with the module.
  EXPECT_EQ(qInSetMouseCooperation(5), 5);
  plWindowDestroy(w);
  plCoreShutdown();
}

}  // namespace
