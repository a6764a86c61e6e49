// The input devices below the engine: the keyboard buffer, US-layout characters, the mouse's
// acquisition and cooperation, the joystick's axis scaling, and the SDL key table.
#include <gtest/gtest.h>

#include <set>

#include "input/plInputDriver.h"

namespace {

// Drives the input devices through their public calls and compares what they report with fixed
// values. The fixture starts the core and the input module for the device tests, which script an
// event and then read the device that should have received it. Order matters there: a device is
// created, then acquired, and only then delivers data. The translation, axis-scaling and SDL
// key-table tests call their functions without the fixture, since they start no backend.
class PlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    ASSERT_TRUE(plInInit());
  }
  // Shutting input down releases the devices and clears the scripted state, so a test that ends
  // with the focus off or a joystick attached does not affect the next one. The core stops last
  // because input runs on it.
  void TearDown() override {
    plInShutdown();
    plCoreShutdown();
  }
};

// The count passed to plInKbdGetData is both the capacity and the result, so it is set again
// before each read.
TEST_F(PlInput, KeyboardBuffersEventsInOrderOnlyWhileAcquired) {
  ASSERT_EQ(plInKbdCreate(128), PL_IN_OK);
  plInScriptKey(0x1E, true);  // not acquired yet: lost
  int count = 8;
  plKeyEvent ev[8];
  EXPECT_EQ(plInKbdGetData(ev, &count), PL_IN_ERR_NOTACQUIRED);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(plInKbdAcquire(), PL_IN_OK);
  plInScriptKey(0x1E, true, 'q');
  plInScriptKey(0x1E, false);
  plInScriptKey(0xDE, true);  // keys beyond the named ones are delivered as they come
  // Three events are waiting and room is given for two; the third must stay buffered for the next
  // read.
  count = 2;
  ASSERT_EQ(plInKbdGetData(ev, &count), PL_IN_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ev[0].scan, 0x1E);
  EXPECT_EQ(ev[0].data, 0x80);
  EXPECT_EQ(ev[0].text, 'q');
  EXPECT_EQ(ev[1].data, 0);
  EXPECT_EQ(ev[1].sequence, ev[0].sequence + 1);
  count = 8;
  ASSERT_EQ(plInKbdGetData(ev, &count), PL_IN_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ev[0].scan, 0xDE);
  // Text belongs to the press it follows, never to a release.
  plInScriptKey(0x1E, false);
  plInFeedText('x');
  count = 8;
  plInKbdGetData(ev, &count);
  EXPECT_EQ(ev[0].text, 0);
}

// Modifiers are bits added together, so 0x600 is Ctrl with Shift. Ctrl turns a letter into its
// control code (A gives 1, Z gives 26) and 0x1A, the left bracket, into 27, but gives nothing for
// the digit 1. Alt leaves the character as it is.
TEST(PlInputTranslate, UsLayout) {
  struct Case {
    int scan, mods, ch;
  } cases[] = {
      {0x1E, 0, 'a'},    {0x1E, 0x400, 'A'}, {0x02, 0x400, '!'}, {0x0B, 0, '0'},  {0x29, 0x400, '~'}, {0x39, 0, ' '},
      {0x1C, 0, '\r'},   {0x0E, 0, 8},       {0x0F, 0, 9},       {0x01, 0, 27},   {0x1E, 0x200, 1},   {0x2C, 0x600, 26},
      {0x1A, 0x200, 27}, {0x02, 0x200, 0},   {0x1E, 0x100, 'a'}, {0x9C, 0, '\r'}, {0xB5, 0, '/'},     {0x4E, 0, '+'},
      {0x47, 0, 0},      {0xC8, 0, 0},       {0x2A, 0, 0},       {0xDE, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plInKbdTranslate(c.scan, c.mods), c.ch) << c.scan << " " << c.mods;
}

TEST_F(PlInput, MouseAccumulatesUntilRead) {
  ASSERT_EQ(plInMouseCreate(PL_IN_NONEXCLUSIVE | PL_IN_BACKGROUND), PL_IN_OK);
  plMouseData d;
  EXPECT_EQ(plInMouseGetState(&d), PL_IN_ERR_NOTACQUIRED);
  ASSERT_EQ(plInMouseAcquire(), PL_IN_OK);
  EXPECT_FALSE(plInMouseIsCaptured());
  plInScriptMouseMove(3, -4);
  plInScriptMouseMove(10, 0);
  plInScriptMouseWheel(-2);
  plInScriptMouseButton(2, true);
  ASSERT_EQ(plInMouseGetState(&d), PL_IN_OK);
  EXPECT_EQ(d.dx, 13);
  EXPECT_EQ(d.dy, -4);
  EXPECT_EQ(d.dz, -240);
  EXPECT_EQ(d.buttons[2], 0x80);
  // A read takes the movement but not the button, which stays down until a release arrives.
  ASSERT_EQ(plInMouseGetState(&d), PL_IN_OK);
  EXPECT_EQ(d.dx, 0);
  EXPECT_EQ(d.buttons[2], 0x80);  // still held
  // The sum of these two moves does not fit in 32 bits; it must stop at INT32_MAX, since wrapping
  // round would turn a move to the right into one to the left.
  plInScriptMouseMove(INT32_MAX, 0);
  plInScriptMouseMove(INT32_MAX, 0);
  ASSERT_EQ(plInMouseGetState(&d), PL_IN_OK);
  EXPECT_EQ(d.dx, INT32_MAX);
  // Background cooperation keeps the mouse without the focus.
  plInScriptFocus(false);
  EXPECT_EQ(plInMouseGetState(&d), PL_IN_OK);
}

TEST_F(PlInput, CooperativeLevels) {
  // A level needs exactly one of exclusive and nonexclusive together with foreground or
  // background; the first call gives both of a pair, the second leaves one pair out.
  EXPECT_EQ(plInMouseCreate(PL_IN_EXCLUSIVE | PL_IN_NONEXCLUSIVE | PL_IN_FOREGROUND), PL_IN_ERR_INVALIDPARAM);
  EXPECT_EQ(plInMouseCreate(PL_IN_EXCLUSIVE), PL_IN_ERR_INVALIDPARAM);
  ASSERT_EQ(plInMouseCreate(PL_IN_EXCLUSIVE | PL_IN_FOREGROUND), PL_IN_OK);
  plInScriptFocus(false);
  EXPECT_EQ(plInMouseAcquire(), PL_IN_ERR_OTHERAPPHASPRIO);
  EXPECT_FALSE(plInMouseIsCaptured());
  plInScriptFocus(true);
  ASSERT_EQ(plInMouseAcquire(), PL_IN_OK);
  EXPECT_TRUE(plInMouseIsCaptured());
  // Losing the focus frees the pointer at once, before any read has reported the loss.
  plInScriptFocus(false);
  EXPECT_FALSE(plInMouseIsCaptured());
  plMouseData d;
  EXPECT_EQ(plInMouseGetState(&d), PL_IN_ERR_INPUTLOST);
  EXPECT_EQ(plInMouseGetState(&d), PL_IN_ERR_NOTACQUIRED);
  plInScriptFocus(true);
  ASSERT_EQ(plInMouseAcquire(), PL_IN_OK);
  // The mouse is still acquired here, so the release itself has to end the relative mode.
  plInMouseRelease();
  EXPECT_FALSE(plInMouseIsCaptured());
  EXPECT_EQ(plInMouseGetState(&d), PL_IN_ERR_NOTINITIALIZED);
}

// The dead zone is in ten-thousandths of the half range: 1000 covers raw values up to about
// 3276.7. So 3276 is inside it, while 3277 is just outside and still rounds to 0 because the
// stretch starts from the centre. A zone of 10000 leaves only the centre. In 0..65535 the middle,
// 32767.5, is reported as 32768.
TEST(PlInputJoystick, AxisScaling) {
  struct Case {
    int raw, min, max, deadZone, want;
  } cases[] = {
      {0, -1000, 1000, 0, 0},           {32767, -1000, 1000, 0, 1000},      {-32768, -1000, 1000, 0, -1000},
      {16384, -1000, 1000, 0, 500},     {3276, -1000, 1000, 1000, 0},       {3277, -1000, 1000, 1000, 0},
      {32767, -1000, 1000, 1000, 1000}, {-32768, -1000, 1000, 2500, -1000}, {20000, -1000, 1000, 10000, 0},
      {0, 0, 65535, 0, 32768},          {-32768, 0, 65535, 0, 0},           {32767, 0, 65535, 0, 65535},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plInJoyScaleAxis(c.raw, c.min, c.max, c.deadZone), c.want) << c.raw << " dz " << c.deadZone;
}

TEST_F(PlInput, JoystickDevice) {
  EXPECT_EQ(plInJoyCreate(), PL_IN_ERR_NOTFOUND);
  plJoyScriptDevice dev;
  dev.axes = 8;
  dev.hats = 2;
  dev.buttons = 3;
  // Later checks compare with this starting value, so they do not depend on what the counter held
  // before.
  uint32_t epoch = plInJoyDeviceEpoch();
  plInScriptJoyAttach(dev);
  EXPECT_EQ(plInJoyDeviceEpoch(), epoch + 1);
  ASSERT_EQ(plInJoyCreate(), PL_IN_OK);
  EXPECT_EQ(plInJoyCaps(), 0u);
  char name[32];
  EXPECT_EQ(plInJoyGetAxisName(PL_JOY_SLIDER1, name, sizeof name), PL_IN_OK);
  EXPECT_STREQ(name, "Slider");
  // Offset 2 lies inside the four bytes of lX; only the start of an axis field names an axis.
  EXPECT_EQ(plInJoyGetAxisName(2, name, sizeof name), PL_IN_ERR_NOTFOUND);  // not an axis offset
  EXPECT_EQ(plInJoySetRange(PL_JOY_X, 5, 5), PL_IN_ERR_INVALIDPARAM);
  EXPECT_EQ(plInJoySetDeadZone(PL_JOY_X, 10001), PL_IN_ERR_INVALIDPARAM);
  ASSERT_EQ(plInJoySetRange(PL_JOY_X, -100, 100), PL_IN_OK);
  plJoyState s;
  EXPECT_EQ(plInJoyPoll(&s), PL_IN_ERR_NOTACQUIRED);
  ASSERT_EQ(plInJoyAcquire(), PL_IN_OK);
  // The cooperative level cannot be changed while the joystick is acquired.
  EXPECT_EQ(plInJoySetCooperation(PL_IN_EXCLUSIVE | PL_IN_FOREGROUND), PL_IN_ERR_ACQUIRED);
  plInScriptJoyAxis(0, 32767);
  // Axis 7 is the second slider, which keeps the default range, so its lowest raw value reads as
  // 0.
  plInScriptJoyAxis(7, -32768);
  plInScriptJoyHat(1, 27000);
  plInScriptJoyButton(2, true);
  plInScriptJoyButton(5, true);  // beyond the device's buttons: never seen
  ASSERT_EQ(plInJoyPoll(&s), PL_IN_OK);
  EXPECT_EQ(s.lX, 100);
  EXPECT_EQ(s.lY, 32768);  // default range 0..65535
  EXPECT_EQ(s.rglSlider[1], 0);
  // Hat 0 exists but was never moved, and hat 2 is beyond the two the device has; both must read
  // as centred, because 0 would mean up.
  EXPECT_EQ(s.rgdwPOV[0], 0xFFFFu);
  EXPECT_EQ(s.rgdwPOV[1], 27000u);
  EXPECT_EQ(s.rgdwPOV[2], 0xFFFFu);
  EXPECT_EQ(s.rgbButtons[2], 0x80);
  EXPECT_EQ(s.rgbButtons[5], 0);
  plInScriptJoyDetach();
  EXPECT_EQ(plInJoyDeviceEpoch(), epoch + 2);
  EXPECT_FALSE(plInJoyAttached());
  // Polling a joystick that was acquired reports the loss, while acquiring it again finds no
  // device.
  EXPECT_EQ(plInJoyPoll(&s), PL_IN_ERR_INPUTLOST);
  EXPECT_EQ(plInJoyAcquire(), PL_IN_ERR_NOTFOUND);
}

// The SDL backend's key table: every named key reaches its scan code, and no code is claimed
// by two different keys except the documented aliases.
TEST(PlInputSdlKeys, ScanCodeTable) {
  const plInputDriver* sdl = plInputSdlDriver();
  if (!sdl) GTEST_SKIP() << "built without SDL2";
  struct Case {
    int sdlScancode, scan;
  } cases[] = {
      {4, 0x1E},    // A
      {41, 0x01},   // Escape
      {39, 0x0B},   // 0
      {40, 0x1C},   // Return
      {88, 0x9C},   // keypad Enter
      {228, 0x9D},  // right Ctrl
      {84, 0xB5},   // keypad divide
      {70, 0xB7},   // Print Screen
      {230, 0xB8},  // right Alt
      {74, 0xC7},   // Home
      {82, 0xC8},   // Up
      {76, 0xD3},   // Delete
      {227, 0xDB},  // left Windows
      {101, 0xDD},  // Apps
      {226, 0x38},  // left Alt
      {98, 0x52},   // keypad 0
      {102, 0xDE},  // Power: above the named keys
      {0, 0},       // unknown
      {300, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sdl->keyToScan(c.sdlScancode), c.scan) << c.sdlScancode;
  std::set<int> scans;
  // Walks the whole range of SDL scan codes. Codes without a scan code give 0 and are skipped, or
  // they would count as duplicates of each other.
  for (int code = 0; code < 512; ++code) {
    int scan = sdl->keyToScan(code);
    if (!scan) continue;
    bool alias = scan == 0x2B || scan == 0xA0 || scan == 0xB7;  // ISO hash, mute, SysRq
    EXPECT_TRUE(scans.insert(scan).second || alias) << "scan " << scan << " from " << code;
  }
  // Guards the loop above, which would also pass with a nearly empty table.
  EXPECT_GE(scans.size(), 110u);
}

}  // namespace
