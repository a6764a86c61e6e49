// The input conditions over scripted input: keys with modifiers, mouse buttons; each holds in
// the update in which its key or button went down and stays complete.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../engine/qInput/test/inputTest.h"
#include "common/commands.h"
#include "core/plCore.h"
#include "input/plInput.h"
#include "qReader.h"
#include "world/objective.h"

namespace {

using inputtest::Key;

// Each test scripts raw input, lets the module poll it, then asks an objective whether it holds.
// The objective is built before the press it waits for, and Update runs once after each polled
// frame, so a press is judged in the frame it belongs to.
class InputConditions : public inputtest::InputTest {
 protected:
  // The key names come with the command map.
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_NE(qInCmdMapInit(16, nullptr), nullptr);
  }
  // Null comes back both for text that doesn't parse and for a condition that is refused. The
  // parsed value is freed before the objective is returned, so an objective must keep nothing that
  // points into it.
  static std::unique_ptr<CObjective> parse(const char* type, const std::string& params) {
    qRdrValue* v = qRdrParseText(params.data(), params.size());
    CObjective* o = v ? ParseObjectiveCondition(type, v) : nullptr;
    qRdrFree(v);
    return std::unique_ptr<CObjective>(o);
  }
};

TEST_F(InputConditions, WhichInputPairsGiveAnObjective) {
  char name[32] = {};
  // The name is asked from the input module, so the quoted key in the accepted row matches its
  // table whatever the spelling.
  ASSERT_NE(qInKeyGetName(inputtest::K_A, name, sizeof name), nullptr);
  struct Case {
    const char* type;
    std::string params;
    bool built;
  };
  // A modifier alone is enough for a key condition, button names are case-sensitive, and joystick
  // buttons count from 1, so 0 is refused.
  const Case cases[] = {
      {"key_press", std::string("key ( KEY_CTRL \"") + name + "\" )", true},
      {"key_press", "key ( KEY_CTRL )", true},
      {"key_press", "key ( KEY_NOSUCH \"no such key\" )", false},
      {"key_press", "desc ( x )", false},
      {"mouse_press", "button ( left )", true},
      {"mouse_press", "button ( middle )", true},
      {"mouse_press", "button ( Left )", false},
      {"joystick_press", "button ( 2 )", true},
      {"joystick_press", "button ( 0 )", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params);
    EXPECT_EQ(parse(c.type, c.params) != nullptr, c.built);
  }
}

TEST_F(InputConditions, KeyPressWaitsForTheKeyGoingDownWithItsModifiers) {
  char name[32] = {};
  ASSERT_NE(qInKeyGetName(inputtest::K_A, name, sizeof name), nullptr);
  auto o = parse("key_press", std::string("key ( KEY_CTRL \"") + name + "\" )");
  ASSERT_NE(o, nullptr);
  Frame({{inputtest::K_A, true}, {inputtest::K_A, false}});
  EXPECT_FALSE(o->Update()) << "without Ctrl";
  // Ctrl stays down into the next frame. Alone it completes nothing, and the A pressed earlier
  // without it isn't remembered.
  Frame({{inputtest::K_LCTRL, true}});
  EXPECT_FALSE(o->Update());
  // Down and up again inside one frame still counts.
  Frame({{inputtest::K_A, true}, {inputtest::K_A, false}});
  EXPECT_TRUE(o->Update());
  // With Ctrl up and no new press the condition no longer matches the input, so a true result here
  // can only come from the stored completion.
  Frame({{inputtest::K_LCTRL, false}});
  EXPECT_TRUE(o->Update()) << "complete stays complete";
}

TEST_F(InputConditions, MousePressHoldsWhenItsButtonGoesDown) {
  auto right = parse("mouse_press", "button ( right )");
  auto left = parse("mouse_press", "button ( left )");
  plInScriptMouseButton(1, true);  // the right button (the module counts it as button 2)
  qInPoll(1);
  EXPECT_TRUE(right->Update());
  // The left condition saw the same poll, so this catches a button number that is off by one.
  EXPECT_FALSE(left->Update());
}

TEST_F(InputConditions, UserCommandHoldsByItsKeyJoystickOrMouseButton) {
  plJoyScriptDevice stick;
  plInScriptJoyAttach(stick);
  qInPoll(1);
  // Each command gets at most one binding: the third argument is the key, the fifth the joystick
  // button, the sixth the mouse button. Zero means unbound, so bound buttons count from 1 while
  // the script calls count from 0: joystick binding 2 is script button 1, mouse binding 1 is
  // script button 0.
  CmdRegister(5, 0, inputtest::K_Y, 0, 0, 0, "CMD_TEST_KEY");
  CmdRegister(6, 0, 0, 0, 2, 0, "CMD_TEST_JOY");
  CmdRegister(7, 0, 0, 0, 0, 1, "CMD_TEST_MOUSE");
  CmdRegister(8, 0, 0, 0, 0, 0, "CMD_TEST_UNBOUND");
  struct Case {
    const char* params;
    bool built;
  };
  const Case built[] = {{"cmd ( CMD_TEST_KEY )", true},
                        {"cmd ( CMD_TEST_UNBOUND )", false},
                        {"cmd ( CMD_NO_SUCH )", false},
                        {"desc ( x )", false}};
  for (const Case& c : built) EXPECT_EQ(parse("User_Command", c.params) != nullptr, c.built) << c.params;
  EXPECT_EQ(parse("user_command", "cmd ( CMD_TEST_KEY )"), nullptr) << "type names are case-sensitive";

  auto key = parse("User_Command", "cmd ( CMD_TEST_KEY )");
  auto joy = parse("User_Command", "cmd ( CMD_TEST_JOY )");
  auto mouse = parse("User_Command", "cmd ( CMD_TEST_MOUSE )");
  ASSERT_TRUE(key && joy && mouse);
  // A press and release of the key inside one frame counts.
  Frame({{inputtest::K_Y, true}, {inputtest::K_Y, false}});
  EXPECT_TRUE(key->Update());
  // The inputs come one at a time, so each condition is also shown to ignore the other devices'
  // presses.
  EXPECT_FALSE(joy->Update());
  EXPECT_FALSE(mouse->Update());
  plInScriptJoyButton(1, true);  // the module counts it as button 2
  qInPoll(1);
  EXPECT_TRUE(joy->Update());
  EXPECT_FALSE(mouse->Update());
  plInScriptMouseButton(0, true);  // the left button
  qInPoll(1);
  EXPECT_TRUE(mouse->Update());
  plInScriptJoyDetach();
}

}  // namespace
