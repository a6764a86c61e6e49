// Joystick: set-up and calibration, scaled axes with dead zones, hats, buttons, and a
// joystick plugged in or pulled out while the game runs.
#include <cstring>

#include "inputTest.h"

namespace {

using namespace inputtest;

// A stick with X, Y, Z and X rotation, one hat, twelve buttons and force feedback.
class JoystickTest : public InputTest {
 protected:
  void BeforeInit() override {
    plJoyScriptDevice d;
    d.axes = 4;
    d.hats = 1;
    d.buttons = 12;
    d.haptic = true;
    plInScriptJoyAttach(d);
  }
};

TEST_F(JoystickTest, SetUpAndCalibration) {
  EXPECT_EQ(qInJoyPresent(), 1);
  EXPECT_EQ(qInJoyHasForceFeedback(), 1);
  const qInJoyAxis* axes = qInJoyGetAxes();
  const char* names[6] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "", ""};
  const int deadZones[6] = {1000, 1000, 0, 2500, 2500, 2500};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(axes[i].name, names[i]) << i;
    EXPECT_EQ(axes[i].min, -1000) << i;
    EXPECT_EQ(axes[i].max, 1000) << i;
    EXPECT_EQ(axes[i].deadZone, deadZones[i]) << i;
    EXPECT_FLOAT_EQ(axes[i].scale, 0.001f) << i;
    EXPECT_EQ(axes[i].centre, 0.0f) << i;
  }
  int min = 0, max = 0;
  EXPECT_EQ(qInJoyGetRange(PL_JOY_Y, &min, &max), PL_IN_OK);
  EXPECT_EQ(min, -1000);
  EXPECT_EQ(max, 1000);
  EXPECT_EQ(qInJoyGetRange(PL_JOY_RZ, &min, &max), PL_IN_ERR_NOTFOUND);
}

TEST_F(JoystickTest, AxesAreScaledWithTheirDeadZones) {
  struct Case {
    int axis, raw;
    int32_t qInJoyState::*field;
    int32_t want;
  } cases[] = {
      {0, 32767, &qInJoyState::lX, 1000},   {0, -32768, &qInJoyState::lX, -1000},
      {0, 3000, &qInJoyState::lX, 0},        // inside X's 10% dead zone
      {1, 16384, &qInJoyState::lY, 444},     // (0.5 - 0.1) / 0.9 of the half range
      {2, 3000, &qInJoyState::lZ, 92},       // Z has none
      {3, -16384, &qInJoyState::lRx, -333},  // (0.5 - 0.25) / 0.75
  };
  for (const Case& c : cases) {
    plInScriptJoyAxis(c.axis, c.raw);
    qInPoll(1);
    EXPECT_EQ(qInJoyGetState()->*c.field, c.want) << c.axis << " " << c.raw;
  }
  // Axes the stick does not have read 0.
  EXPECT_EQ(qInJoyGetState()->lRy, 0);
  EXPECT_EQ(qInJoyGetState()->lRz, 0);
}

TEST_F(JoystickTest, HatsAndButtons) {
  qInPoll(1);
  EXPECT_EQ(qInJoyGetState()->rgdwPOV[0], 0xFFFFu);
  EXPECT_EQ(qInJoyGetState()->rgdwPOV[1], 0xFFFFu);  // no second hat
  plInScriptJoyHat(0, 9000);
  std::vector<int> button3;
  plInScriptJoyButton(2, true);
  qInPoll(1);
  EXPECT_EQ(qInJoyGetState()->rgdwPOV[0], 9000u);
  EXPECT_EQ(qInJoyGetState()->rgbButtons[2], 0x80);
  button3.push_back(qInJoyButtonState(3));
  qInPoll(1);
  button3.push_back(qInJoyButtonState(3));
  plInScriptJoyButton(2, false);
  qInPoll(1);
  button3.push_back(qInJoyButtonState(3));
  qInPoll(1);
  button3.push_back(qInJoyButtonState(3));
  EXPECT_EQ(button3, (std::vector<int>{1, 2, 4, 0}));
  EXPECT_EQ(qInJoyButtonState(11), 0);  // only buttons 1..10 are looked at
}

TEST_F(JoystickTest, WaitButtonFindsAPressAndClears) {
  plInScriptJoyButton(4, true);
  qInPoll(1);
  EXPECT_EQ(qInJoyWaitButton(0), 5);
  EXPECT_EQ(qInJoyButtonState(5), 0);
  EXPECT_EQ(qInJoyGetState()->rgdwPOV[0], 0xFFFFu);
  plInScriptJoyButton(4, false);
  plInScriptJoyButton(6, true);
  EXPECT_EQ(qInJoyWaitButton(1), 7);
}

TEST_F(JoystickTest, PulledOutAndPluggedBackIn) {
  plInScriptJoyButton(0, true);
  qInPoll(1);
  EXPECT_EQ(qInJoyButtonState(1), 1);
  plInScriptJoyDetach();
  qInPoll(1);
  EXPECT_EQ(qInJoyPresent(), 0);
  EXPECT_EQ(qInJoyPoll(1), nullptr);
  plJoyScriptDevice d;
  plInScriptJoyAttach(d);  // a plain two-axis stick this time
  qInPoll(1);
  EXPECT_EQ(qInJoyPresent(), 1);
  EXPECT_EQ(qInJoyHasForceFeedback(), 0);
  EXPECT_STREQ(qInJoyGetAxes()[2].name, "");
  plInScriptJoyButton(1, true);
  qInPoll(1);
  EXPECT_EQ(qInJoyButtonState(2), 1);  // still in use: read straight away
}

TEST_F(InputTest, NoJoystickReadsAsUp) {
  EXPECT_EQ(qInJoyPresent(), 0);
  EXPECT_EQ(qInJoyPoll(1), nullptr);
  EXPECT_EQ(qInJoyButtonState(1), 0);
  EXPECT_EQ(qInJoyWaitButton(1), 0);  // nothing to wait for
  EXPECT_EQ(qInJoyGetDevice(), nullptr);
  EXPECT_EQ(qInJoyAcquire(), 0);
}

TEST_F(InputTest, JoystickPluggedInLaterIsTakenIntoUse) {
  plJoyScriptDevice d;
  d.buttons = 2;
  plInScriptJoyAttach(d);
  plInScriptJoyButton(1, true);
  qInPoll(1);
  EXPECT_EQ(qInJoyPresent(), 1);
  qInPoll(1);
  EXPECT_EQ(qInJoyButtonState(2), 2);
  EXPECT_EQ(qInJoyDisable(), 0);  // the start-up's enable was given when it arrived
}

TEST_F(JoystickTest, ForegroundStickIsRetakenWithTheFocus) {
  // With force feedback the stick is exclusive and foreground.
  plInScriptJoyButton(0, true);
  plInScriptFocus(false);
  EXPECT_EQ(qInJoyPoll(0), nullptr);
  EXPECT_EQ(qInJoyPoll(0), nullptr);
  plInScriptFocus(true);
  EXPECT_EQ(qInJoyPoll(0), nullptr);  // taken back; read from the next poll
  EXPECT_NE(qInJoyPoll(0), nullptr);
  EXPECT_EQ(qInJoyGetState()->rgbButtons[0], 0x80);
}

}  // namespace
