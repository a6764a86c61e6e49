// The input tests' fixture: the headless backend, a 640x480 window whose client area starts at
// (100, 50) on the screen, the input module started, and frames of scripted events.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/plCore.h"
#include "qError.h"
#include "qInput.h"
#include "qSettings.h"

namespace inputtest {

// Scan codes used by the tests.
enum : int {
  K_ESC = 0x01,
  K_Y = 0x15,
  K_LCTRL = 0x1D,
  K_A = 0x1E,
  K_LSHIFT = 0x2A,
  K_LALT = 0x38,
  K_F4 = 0x3E,
  K_RCTRL = 0x9D,
  K_LEFT = 0xCB,
  K_RIGHT = 0xCD,
  K_DELETE = 0xD3,
  K_POWER = 0xDE,
};

struct Key {
  int scan;
  bool down;
  char text = 0;
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    window_ = plWindowCreate("InputTest", "input", plRect{100, 50, 740, 530}, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    BeforeInit();
    ASSERT_EQ(qInInit(window_, nullptr), 0);
    qErrClearRecords();
  }
  void TearDown() override {
    qInSetTextHook(nullptr, nullptr);
    qInCmdMapTerm();
    qSettingsTerm();  // the start-up map's bindings live in a setting
    EXPECT_EQ(qInTerm(), 0);
    plWindowDestroy(window_);
    plCoreShutdown();
  }
  // Runs before qInInit (a test may attach a joystick there).
  virtual void BeforeInit() {}

  // One frame: the keys arrive in order, then the module polls.
  static void Frame(std::initializer_list<Key> keys, int fire = 1) {
    for (const Key& k : keys) plInScriptKey(k.scan, k.down, k.text);
    qInPoll(fire);
  }

  plWindow window_ = nullptr;
};

}  // namespace inputtest
