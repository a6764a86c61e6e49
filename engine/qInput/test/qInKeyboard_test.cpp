// Keyboard: per-frame key states, modifier combinations, callbacks, the text hook, and the
// module's start, stop and suspension.
#include <string>
#include <vector>

#include "inputTest.h"

namespace {

using namespace inputtest;

using KeyboardTest = InputTest;

// A script of frames and the state of one key index after each.
struct StateCase {
  const char* name;
  // The index is the scan code plus 0x100 for Alt, 0x200 for Ctrl and 0x400 for Shift, so Ctrl+A
  // is 0x21E and has an entry separate from plain A.
  int key;
  std::vector<std::vector<Key>> frames;
  // One value per frame, as the whole lists are compared. The bits are 1 for went down, 2 for held
  // and 4 for went up: a tap inside one frame reads 5, and a held key reads 6 in the frame that
  // releases it.
  std::vector<int> states;
};

TEST_F(KeyboardTest, StatesAcrossFrames) {
  const StateCase cases[] = {
      {"tap between two polls", K_A, {{{K_A, true}, {K_A, false}}, {}}, {5, 0}},
      {"held over three frames, then released", K_A, {{{K_A, true}}, {}, {}, {{K_A, false}}, {}}, {1, 2, 2, 6, 0}},
      {"second press before the mark aged", K_A, {{{K_A, true}, {K_A, true}}, {}}, {3, 2}},
      {"Ctrl+A drives the combination", 0x21E, {{{K_LCTRL, true}, {K_A, true}}, {}}, {1, 2}},
      {"Ctrl+A leaves plain A alone", K_A, {{{K_LCTRL, true}, {K_A, true}}, {}}, {0, 0}},
      {"Ctrl itself", K_LCTRL, {{{K_LCTRL, true}, {K_A, true}}, {}}, {1, 2}},
      {"right Ctrl is Ctrl too", 0x21E, {{{K_RCTRL, true}, {K_A, true}}}, {1}},
      {"Ctrl-Alt-Shift-A", 0x71E, {{{K_LCTRL, true}, {K_LALT, true}, {K_LSHIFT, true}, {K_A, true}}}, {1}},
      // A held, then Ctrl pressed and A released: both entries read "went up" for that frame.
      {"held A released under Ctrl: plain",
       K_A,
       {{{K_A, true}}, {}, {{K_LCTRL, true}, {K_A, false}}, {}},
       {1, 2, 4, 0}},
      {"held A released under Ctrl: Ctrl+A",
       0x21E,
       {{{K_A, true}}, {}, {{K_LCTRL, true}, {K_A, false}}, {}},
       {0, 0, 4, 0}},
      // Ctrl released before A: the up event carries no modifier, yet Ctrl+A goes up with it.
      {"Ctrl released before A: Ctrl+A",
       0x21E,
       {{{K_LCTRL, true}, {K_A, true}}, {}, {{K_LCTRL, false}}, {{K_A, false}}, {}, {}},
       {1, 2, 2, 6, 0, 0}},
      {"Ctrl released before A: plain A",
       K_A,
       {{{K_LCTRL, true}, {K_A, true}}, {}, {{K_LCTRL, false}}, {{K_A, false}}, {}},
       {0, 0, 0, 4, 0}},
  };
  for (const StateCase& c : cases) {
    // Some cases end with keys or Ctrl still down. Without the flush the next case would start
    // with them held and read a different index.
    qInKbdFlush();
    std::vector<int> got;
    for (const auto& f : c.frames) {
      // All events of a frame are queued before the single poll. An empty frame still polls, which
      // is what turns 1 into 2 and clears a release.
      for (const Key& k : f) plInScriptKey(k.scan, k.down, k.text);
      qInPoll(1);
      got.push_back(qInKeyState(c.key));
    }
    EXPECT_EQ(got, c.states) << c.name;
  }
}

// A's up event arrives without Ctrl, so it must also release the Ctrl+A entry that its press set.
// The last empty frame ages the release marks away, after which every index in the table must read
// 0.
TEST_F(KeyboardTest, NothingStaysHeldAfterCtrlIsReleasedFirst) {
  Frame({{K_LCTRL, true}, {K_A, true}});
  Frame({{K_LCTRL, false}});
  Frame({{K_A, false}});
  Frame({});
  for (int key = 0; key < Q_KEY_TABLE_SIZE; ++key) EXPECT_EQ(qInKeyState(key), 0) << std::hex << key;
}

TEST_F(KeyboardTest, ScanCodesBeyondTheTableAreIgnored) {
  int calls = 0;
  // The callbacks are plain function pointers, so their lambdas cannot capture the local count and
  // reach it through this static pointer.
  static int* counter;
  counter = &calls;
  // The largest key index is 0x7DD; the power key with every modifier would be 0x7DE.
  for (int key = 0x7D0; key <= 0x7DD; ++key) ASSERT_EQ(qInKeySetCallback(key, [](int) { ++*counter; }), 0);
  Frame({{K_LCTRL, true}, {K_LALT, true}, {K_LSHIFT, true}, {K_POWER, true}, {0xFF, true}, {K_POWER, false}});
  Frame({});
  EXPECT_EQ(calls, 0);
  // Scan code 0xDE is dropped under any modifiers, even though indices such as 0xDE and 0x6DE lie
  // inside the table. Only 0x7DE would fall outside.
  for (int key = 0xDE; key < Q_KEY_TABLE_SIZE; key += 0x100) EXPECT_EQ(qInKeyState(key), 0);
  EXPECT_EQ(qInKeyState(-1), 0);
  EXPECT_EQ(qInKeyState(Q_KEY_TABLE_SIZE), 0);
  EXPECT_EQ(qInKeySetCallback(Q_KEY_TABLE_SIZE, [](int) {}), -1);
  // The keyboard carries on normally.
  Frame({{K_A, true}});
  // The three modifiers pressed above were never released, so A lands on the combined index and
  // not on plain A.
  EXPECT_EQ(qInKeyState(0x71E), 1);
}

TEST_F(KeyboardTest, CallbacksFireOnKeyDownOnlyWhenAsked) {
  static std::vector<int> fired;
  fired.clear();
  ASSERT_EQ(qInKeySetCallback(K_A, [](int k) { fired.push_back(k); }), 0);
  EXPECT_EQ(qInKeySetCallback(K_A, [](int) { fired.push_back(-1); }), -1);  // the first one stays
  ASSERT_EQ(qInKeySetCallback(0x21E, [](int k) { fired.push_back(k); }), 0);
  Frame({{K_A, true}}, 0);
  EXPECT_TRUE(fired.empty());
  Frame({{K_A, false}});
  Frame({{K_A, true}, {K_A, false}});  // a tap still fires
  // The combination has its own callback, and this press calls that one alone; plain A is not
  // called as well.
  Frame({{K_LCTRL, true}, {K_A, true}});
  Frame({});  // held: no more calls
  EXPECT_EQ(fired, (std::vector<int>{K_A, 0x21E}));
  qInKeyClearCallbacks();
  Frame({{K_A, false}, {K_LCTRL, false}, {K_A, true}});
  EXPECT_EQ(fired.size(), 2u);
}

struct TextRecord {
  std::vector<std::pair<int, int>> chars;  // (character, key index)
};

// The context pointer carries the record, so no static is needed here. Going through unsigned char
// keeps characters above 127 from turning negative where char is signed.
void recordText(char ch, int key, void* ctx) {
  static_cast<TextRecord*>(ctx)->chars.push_back({static_cast<unsigned char>(ch), key});
}

// Of the fourteen events, seven give a character. Releases and modifiers give none, the cursor
// keys give control codes, and Ctrl+A gives 1. While the hook is set, the callback on A stays
// silent even though firing is asked for.
TEST_F(KeyboardTest, TextHookGetsCharactersAndBlocksCallbacks) {
  TextRecord rec;
  static int keyCalls;
  keyCalls = 0;
  qInKeySetCallback(K_A, [](int) { ++keyCalls; });
  qInSetTextHook(recordText, &rec);
  Frame({{K_LEFT, true},
         {K_RIGHT, true},
         {K_DELETE, true},
         {K_A, true},
         {K_A, false},
         {K_LSHIFT, true},
         {K_A, true},
         {K_A, false},
         {K_LSHIFT, false},
         {K_Y, true, 'z'},  // the system's layout gave 'z' for this key
         {K_LCTRL, true},
         {K_A, true},
         {K_LCTRL, false},
         {K_LSHIFT, true}});  // modifiers give no character
  EXPECT_EQ(rec.chars,
            (std::vector<std::pair<int, int>>{
                {2, K_LEFT}, {6, K_RIGHT}, {127, K_DELETE}, {'a', K_A}, {'A', 0x41E}, {'z', K_Y}, {1, 0x21E}}));
  EXPECT_EQ(keyCalls, 0);
  qInSetTextHook(nullptr, nullptr);
  // A was last pressed and never released, and Shift is still down. Both go up first so that the
  // new press is a fresh plain A.
  Frame({{K_A, false}, {K_LSHIFT, false}, {K_A, true}});
  EXPECT_EQ(keyCalls, 1);
}

// Alt-F4 is the exception to two rules: it is served while a text hook is set and when the poll is
// told not to fire. The callback counts a call only if it receives index 0x13E, which is Alt plus
// F4.
TEST_F(KeyboardTest, AltF4IsServedWithTextHookAndWithoutFire) {
  static int closes;
  closes = 0;
  ASSERT_EQ(qInKeySetCallback(Q_KEY_ALT_F4, [](int k) { closes += k == 0x13E; }), 0);
  TextRecord rec;
  qInSetTextHook(recordText, &rec);
  Frame({{K_LALT, true}, {K_F4, true}});
  EXPECT_EQ(closes, 1);
  qInSetTextHook(nullptr, nullptr);
  // Alt is still held from the first frame, so F4 alone is enough to make the combination again.
  Frame({{K_F4, false}, {K_F4, true}}, 0);
  EXPECT_EQ(closes, 2);
  Frame({});  // held: served once per press
  EXPECT_EQ(closes, 2);
}

TEST_F(KeyboardTest, ReadKeyTakesOneEventAtATime) {
  plInScriptKey(K_LCTRL, true);
  plInScriptKey(K_A, true);
  plInScriptKey(K_A, false);
  // A result of 0 does not mean the buffer is empty: modifiers and releases are taken from it and
  // return 0 too.
  EXPECT_EQ(qInKbdReadKey(0), 0);  // a modifier
  EXPECT_EQ(qInKbdReadKey(0), 0x21E);
  EXPECT_EQ(qInKeyState(0x21E), 1);
  EXPECT_EQ(qInKbdReadKey(0), 0);  // an up event
  // Each read ages the states as a poll does. The press has become held (2) before the release
  // adds 4, giving 6 where one poll taking both events would give 5.
  EXPECT_EQ(qInKeyState(0x21E), 6);
  plInScriptKey(K_ESC, true);
  // Ctrl was never released, so Escape comes back as 0x201.
  EXPECT_EQ(qInKbdReadKey(1), 0x201);
}

TEST_F(KeyboardTest, FlushForgetsStatesAndBufferedEvents) {
  Frame({{K_LCTRL, true}, {K_A, true}});
  plInScriptKey(K_ESC, true);
  qInKbdFlush();
  EXPECT_EQ(qInKeyState(0x21E), 0);
  EXPECT_EQ(qInKeyState(K_LCTRL), 0);
  Frame({{K_A, true}});
  EXPECT_EQ(qInKeyState(K_ESC), 0);
  EXPECT_EQ(qInKeyState(K_A), 1);  // the modifiers were forgotten too
}

// The loop queues 200 events and Escape is the 201st. The first poll takes 128 and leaves 73, so
// Escape shows only after the second.
TEST_F(KeyboardTest, AtMost128EventsPerRead) {
  for (int i = 0; i < 100; ++i) {
    plInScriptKey(K_A, true);
    plInScriptKey(K_A, false);
  }
  plInScriptKey(K_ESC, true);
  qInPoll(1);
  EXPECT_EQ(qInKeyState(K_ESC), 0);
  qInPoll(1);
  EXPECT_EQ(qInKeyState(K_ESC), 1);
}

TEST_F(KeyboardTest, SuspendedWhileInactiveAndCleanOnReturn) {
  Frame({{K_A, true}});
  qInUnacquire();
  EXPECT_EQ(qInKbdIsActive(), 0);
  EXPECT_EQ(qInMouseIsActive(), 0);
  Frame({{K_ESC, true}});
  EXPECT_EQ(qInKeyState(K_ESC), 0);
  // States freeze while the input is suspended: A still reads 1, not 2, although another frame has
  // passed. Taking the devices back clears them, so a key released meanwhile cannot stay stuck.
  EXPECT_EQ(qInKeyState(K_A), 1);
  qInAcquire();
  EXPECT_EQ(qInKbdIsActive(), 1);
  EXPECT_EQ(qInKeyState(K_A), 0);
  Frame({});
  EXPECT_EQ(qInKeyState(K_ESC), 0);  // pressed while inactive: not seen
}

// Start-up already counts one use of the keyboard and the mouse, so enabling the keyboard gives 2.
// Enabling the mouse after two disables gives 1, which shows that the count stopped at 0.
TEST_F(KeyboardTest, DeviceUseCounts) {
  EXPECT_EQ(qInKbdEnable(), 2);
  EXPECT_EQ(qInMouseDisable(), 0);
  EXPECT_EQ(qInMouseDisable(), 0);  // not below 0
  EXPECT_EQ(qInMouseEnable(), 1);
  EXPECT_EQ(qInJoyEnable(), 0);  // no joystick: nothing to count
}

// Runs without the fixture because it starts and stops the module itself. A second start returns 1
// and needs no extra stop. A is left down at each stop, so the second round shows that no key
// state carries over.
TEST(InputModule, StartsAndStopsWithoutTrace) {
  ASSERT_TRUE(plCoreInit());
  qInAcquire();  // before qInInit: nothing
  qInUnacquire();
  EXPECT_EQ(qInTerm(), 1);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    EXPECT_EQ(qInInit(nullptr, nullptr), 1);
    EXPECT_EQ(qInKbdIsActive(), 1);
    plInScriptKey(K_A, true);
    qInPoll(1);
    EXPECT_EQ(qInKeyState(K_A), 1);
    EXPECT_STREQ(plInBackendName(), "headless");
    EXPECT_EQ(qInTerm(), 0);
    EXPECT_EQ(qInKeyState(K_A), 0);
  }
  plCoreShutdown();
}

TEST(InputModule, ReportsNameTheDeviceResult) {
  qErrClearRecords();
  qErrSetEcho(0);
  struct Case {
    int result;
    const char* text;
  } cases[] = {
      {PL_IN_ERR_INPUTLOST, "DirectInput Error [DIERR_INPUTLOST]"},
      {PL_IN_ERR_NOTACQUIRED, "DirectInput Error [DIERR_NOTACQUIRED]"},
      {PL_IN_ERR_OTHERAPPHASPRIO, "DirectInput Error [DIERR_READONLY]"},
      {PL_IN_ERR_NOTFOUND, "DirectInput Error [DIERR_OBJECTNOTFOUND]"},
      {PL_IN_ERR_GENERIC, "DirectInput Error [DIERR_GENERIC]"},
      {0x12345, "DirectInput Error [Unknown Error]"},
  };
  // Result 0 is success: the call returns 1 and records nothing. Failures return 0 and leave one
  // record.
  EXPECT_EQ(qInReportError(0, "qin_kbd", 1), 1);
  EXPECT_TRUE(qErrRecords().empty());
  for (const Case& c : cases) {
    // Cleared for each case, so that the single record checked below belongs to this result.
    qErrClearRecords();
    EXPECT_EQ(qInReportError(c.result, "qin_kbd", 42), 0);
    ASSERT_EQ(qErrRecords().size(), 1u);
    EXPECT_EQ(qErrRecords()[0].message, c.text);
    EXPECT_EQ(qErrRecords()[0].errClass, 0x800);
    EXPECT_EQ(qErrRecords()[0].file, "qin_kbd");
    EXPECT_EQ(qErrRecords()[0].line, 42);
  }
  // The echo setting is shared by the whole program, so it is switched back on for the tests that
  // follow.
  qErrSetEcho(1);
}

}  // namespace
