// The command map: unique bindings, command states and callbacks through keys and buttons,
// the map stack, the persisted bindings, and key names.
#include <cstring>
#include <string>
#include <vector>

#include "inputTest.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

using namespace inputtest;

// Exercises the command map through its public calls, with scripted key, mouse and joystick events
// in place of real devices. Bindings set by one call are read back by command and by key. A
// scripted frame then drives states and callbacks, so a binding is checked from its packed word to
// its effect. The CmdMapTest fixture starts from a fresh eight-command map. Its callbacks append
// to one shared list, so the order of calls is checked along with their number. Command 0 and key
// 0 both mean "none", which leaves commands 1 to 7 for binding.
enum : int { kCommands = 8 };

class CmdMapTest : public InputTest {
 protected:
  // The base set-up runs first, then the map is created without a settings name. The list is
  // static and outlives each fixture object, so it is emptied here or calls from an earlier test
  // would be counted.
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_NE(qInCmdMapInit(kCommands, nullptr), nullptr);
    fired.clear();
  }
  // Static because the map stores plain function pointers, which carry no object. That is why the
  // list it writes to is static as well.
  static void Record(int cmd) { fired.push_back(cmd); }
  static std::vector<int> fired;
};
std::vector<int> CmdMapTest::fired;

TEST_F(CmdMapTest, KeyBelongsToOneCommandAndCommandToOneKey) {
  qInCmdSetKeyA(K_A, 3);
  qInCmdSetKeyA(K_A, 5);
  EXPECT_EQ(qInCmdGetKeyA(3), 0);
  EXPECT_EQ(qInCmdGetKeyA(5), K_A);
  EXPECT_EQ(qInCmdForKeyA(K_A), 5);
  qInCmdSetKeyA(K_ESC, 5);  // the command's old key is freed
  EXPECT_EQ(qInCmdForKeyA(K_A), 0);
  EXPECT_EQ(qInCmdForKeyA(K_ESC), 5);
  // Command 4 has the lower number, yet the lookup over both keys gives 5, so a key A binding wins
  // over a key B binding. Once command 5 is unbound, the same lookup falls through to 4.
  qInCmdSetKeyB(K_ESC, 4);  // a key may be key A of one command and key B of another
  EXPECT_EQ(qInCmdForKey(K_ESC), 5);
  qInCmdSetKeyA(0, 5);  // unbinds the command
  EXPECT_EQ(qInCmdGetKeyA(5), 0);
  EXPECT_EQ(qInCmdForKeyA(K_ESC), 0);
  EXPECT_EQ(qInCmdForKey(K_ESC), 4);
  EXPECT_EQ(qInCmdGetKey(4), K_ESC);
  qInCmdSetKeyB(K_ESC, 0);  // unbinds the key
  EXPECT_EQ(qInCmdGetKeyB(4), 0);
  qInCmdSetJoyButton(3, 2);
  qInCmdSetMouseButton(2, 2);
  // Button 2 moves from command 2 to command 6, so command 2 then reads 0. Its joystick button 3
  // stays, as each kind of binding is kept unique separately.
  qInCmdSetMouseButton(2, 6);
  EXPECT_EQ(qInCmdForJoyButton(3), 2);
  EXPECT_EQ(qInCmdGetMouseButton(2), 0);
  EXPECT_EQ(qInCmdForMouseButton(2), 6);
}

TEST_F(CmdMapTest, OutOfRangeBindingsAreRefused) {
  qErrSetEcho(0);
  // Five bad calls give five reports: a key index one past the table, a negative one, a joystick
  // button too big for four bits, a mouse button too big for two, and a command equal to the map's
  // size.
  qInCmdSetKeyA(Q_KEY_TABLE_SIZE, 2);
  qInCmdSetKeyA(-1, 2);
  qInCmdSetJoyButton(16, 2);
  qInCmdSetMouseButton(4, 2);
  qInCmdSetKeyA(K_A, kCommands);
  qErrSetEcho(1);
  EXPECT_EQ(qErrCount("outside"), 5);
  EXPECT_EQ(qInCmdGetKeyA(2), 0);
  EXPECT_EQ(qInCmdForKeyA(K_A), 0);
  EXPECT_EQ(qInCmdForKeyA(5000), 0);
}

// Key A takes bits 0 to 10, key B 11 to 21, the joystick button 22 to 25 and the mouse button 26
// to 27. The first case packs to 0x8C1CA1E. In the second, oversized values are cut to 0x7FF, 15
// and 3, so they cannot spill into a neighbouring field.
TEST_F(CmdMapTest, PackBindingMasksEachField) {
  EXPECT_EQ(qInCmdPackBinding(0x21E, 0x39, 3, 2), 0x21Eu | (0x39u << 11) | (3u << 22) | (2u << 26));
  EXPECT_EQ(qInCmdPackBinding(0xFFFF, 0, 0xFF, 0xFF), 0x7FFu | (15u << 22) | (3u << 26));
}

// A command's state is the OR of its inputs' states, where 1 is went down, 2 is held and 4 is went
// up. Ctrl+A held (2) with Escape and the mouse button just pressed (1) gives 3. When Ctrl+A is
// let go while those two stay held, the result is 6.
TEST_F(CmdMapTest, StateCombinesKeysAndButtons) {
  qInCmdDefine(1, "Fire", 0x21E, K_ESC, 0, 1);
  Frame({{K_A, true}});
  EXPECT_EQ(qInCmdState(1), 0);  // plain A is not Ctrl+A
  Frame({{K_A, false}, {K_LCTRL, true}, {K_A, true}});
  EXPECT_EQ(qInCmdState(1), 1);
  Frame({});
  EXPECT_EQ(qInCmdState(1), 2);
  // Script buttons count from 0 and bindings from 1, so this is the command's mouse button 1.
  plInScriptMouseButton(0, true);
  Frame({{K_ESC, true}});
  EXPECT_EQ(qInCmdState(1), 3);
  Frame({{K_LCTRL, false}, {K_A, false}});
  EXPECT_EQ(qInCmdState(1), 6);
  qInCmdMapCurrent()->enabled = 0;
  EXPECT_EQ(qInCmdState(1), 0);
  EXPECT_EQ(qInCmdState(0), 0);
  EXPECT_EQ(qInCmdState(kCommands), 0);
}

TEST_F(CmdMapTest, CallbacksFireThroughKeysAndButtons) {
  qInCmdDefine(1, "Quit", K_ESC, 0x21E, 0, 0);
  qInCmdDefine(2, "Zoom", 0, 0, 0, 2);
  // Storing a callback through this call needs a key binding. A mouse button alone is not enough,
  // which is why the map's callback slot is filled directly further down.
  EXPECT_EQ(qInCmdSetCallback(2, Record), 0);  // no key: nothing stored
  EXPECT_EQ(qInCmdFire(2), 0);
  EXPECT_EQ(qInCmdSetCallback(1, Record), 1);
  Frame({{K_ESC, true}});
  // Escape is key A and Ctrl+A is key B of the same command, so this frame adds the second 1 to
  // the list.
  Frame({{K_ESC, false}, {K_LCTRL, true}, {K_A, true}});
  Frame({{K_ESC, true}}, 0);  // not asked to fire
  EXPECT_EQ(fired, (std::vector<int>{1, 1}));
  EXPECT_EQ(qInCmdFire(1), 1);
  EXPECT_EQ(fired.size(), 3u);
  // Mouse-button commands fire through the rebuilt map's callbacks.
  qInCmdMapCurrent()->callbacks[2] = Record;
  plInScriptMouseButton(1, true);
  qInPoll(1);
  qInPoll(1);  // held: once
  EXPECT_EQ(fired, (std::vector<int>{1, 1, 1, 2}));
}

// The stick is attached after start-up, and a single poll both takes it into use and reads its
// button. Script button 1 is joystick button 2, which is bound to command 3.
TEST_F(CmdMapTest, JoystickButtonCommandFires) {
  plJoyScriptDevice d;
  plInScriptJoyAttach(d);
  qInCmdDefine(3, "Target", 0, 0, 2, 0);
  qInCmdMapCurrent()->callbacks[3] = Record;
  plInScriptJoyButton(1, true);
  qInPoll(1);
  EXPECT_EQ(qInCmdState(3), 1);
  EXPECT_EQ(fired, (std::vector<int>{3}));
}

TEST_F(CmdMapTest, PushedCopyIsPrivateUntilPopped) {
  qInCmdDefine(1, "Quit", K_ESC, 0, 0, 0);
  qInCmdSetCallback(1, Record);
  CQCmdMap* root = qInCmdMapCurrent();
  CQCmdMap* copy = qInCmdMapPush(nullptr);
  ASSERT_NE(copy, root);
  EXPECT_EQ(copy->ownedCopy, 1);
  EXPECT_EQ(qInCmdMapDepth(), 1);
  // Disabling the map makes command states read 0, but callbacks still run: pressing A below fires
  // command 1 while its state would read as up.
  copy->enabled = 0;  // as the console does
  qInCmdSetKeyA(K_A, 1);
  qInCmdMapRebuild();
  EXPECT_EQ(root->GetKeyA(1), K_ESC);
  Frame({{K_ESC, true}});
  EXPECT_EQ(qInCmdState(1), 0);
  Frame({{K_A, true}});
  EXPECT_EQ(fired, (std::vector<int>{1}));  // the copy's callbacks dispatch its keys
  qInCmdMapPop();
  EXPECT_EQ(qInCmdMapCurrent(), root);
  EXPECT_EQ(qInCmdMapDepth(), 0);
  EXPECT_EQ(qInCmdGetKeyA(1), K_ESC);
  // Escape is still held from the earlier frame, and a callback fires only on going down, so it
  // has to be released before it can count as a new press.
  Frame({{K_ESC, false}, {K_ESC, true}});
  EXPECT_EQ(qInCmdState(1), 1);
  EXPECT_EQ(fired, (std::vector<int>{1, 1}));
  // A map pushed by pointer stays its owner's.
  CQCmdMap* mine = CQCmdMap::Create(kCommands);
  EXPECT_EQ(qInCmdMapPush(mine), mine);
  // The stack now holds the root, the caller's map and an owned copy on top, so ending the module
  // has to tell the two kinds of ownership apart.
  qInCmdMapPush(nullptr);
  qInCmdMapTerm();  // frees the copy and the root, not mine
  EXPECT_EQ(qInCmdMapCurrent(), nullptr);
  delete mine;
}

TEST_F(CmdMapTest, BindingsSurviveASaveAndALoad) {
  qInCmdSetKeyA(0x21E, 1);
  qInCmdSetKeyB(K_ESC, 1);
  qInCmdSetJoyButton(9, 1);
  qInCmdSetMouseButton(3, 7);
  qInCmdSetKeyA(0x7DD, 7);
  // One byte short of four per command: the call returns 0 instead of writing part of the map.
  uint8_t small[kCommands * 4 - 1];
  EXPECT_EQ(qInCmdMapToBytes(small, sizeof small), 0);
  uint8_t blob[kCommands * 4];
  ASSERT_EQ(qInCmdMapToBytes(blob, sizeof blob), kCommands * 4);
  // Little-endian words, one per command.
  EXPECT_EQ(blob[4], 0x1E);
  // Key B starts at bit 11, which is bit 3 of the word's second byte. With Escape as 1 the byte is
  // 0x02 | 0x08 = 0x0A.
  EXPECT_EQ(blob[5], 0x02 | (K_ESC << 3));
  qInCmdMapTerm();
  ASSERT_NE(qInCmdMapInit(kCommands, "CmdMap"), nullptr);
  EXPECT_EQ(qInCmdGetKeyA(1), 0);
  ASSERT_EQ(qInCmdMapFromBytes(blob, sizeof blob), 1);
  EXPECT_EQ(qInCmdGetKeyA(1), 0x21E);
  EXPECT_EQ(qInCmdGetKeyB(1), K_ESC);
  EXPECT_EQ(qInCmdGetJoyButton(1), 9);
  EXPECT_EQ(qInCmdForMouseButton(3), 7);
  EXPECT_EQ(qInCmdForKeyA(0x7DD), 7);
  Frame({{K_LCTRL, true}, {K_A, true}});
  EXPECT_EQ(qInCmdState(1), 1);
  EXPECT_STREQ(qInCmdMapCurrent()->settingName, "CmdMap");
}

// The start-up map's words are its settings entry, so bindings travel with the settings.
TEST_F(CmdMapTest, BindingsSurviveASettingsSaveAndLoad) {
  // The fixture's map is ended before the settings, because a named map keeps its words in a
  // settings entry. The same order is used again after the save.
  qInCmdMapTerm();
  qSettingsTerm();
  ASSERT_EQ(qSettingsInit("Korv3 Team", "korv3", "1.0"), 0);
  ASSERT_NE(qInCmdMapInit(kCommands, "CmdMap"), nullptr);
  qInCmdSetKeyA(0x21E, 3);
  qInCmdSetMouseButton(2, 5);
  ASSERT_EQ(qSettingsSave(), 1);
  qInCmdMapTerm();
  qSettingsTerm();

  ASSERT_EQ(qSettingsInit("Korv3 Team", "korv3", "1.0"), 0);
  ASSERT_NE(qInCmdMapInit(kCommands, "CmdMap"), nullptr);
  // Still 0, as creating the named map does not read the saved file; only the load below brings
  // the binding back.
  EXPECT_EQ(qInCmdGetKeyA(3), 0);
  ASSERT_EQ(qSettingsLoad(), 1);
  // The load changes the words underneath the map, so the rebuild must follow before bindings are
  // looked up.
  qInCmdMapRebuild();
  EXPECT_EQ(qInCmdGetKeyA(3), 0x21E);
  EXPECT_EQ(qInCmdForKeyA(0x21E), 3);
  EXPECT_EQ(qInCmdForMouseButton(2), 5);
  // A pushed copy edits its own words; the stored ones stay.
  qInCmdMapPush(nullptr);
  qInCmdSetKeyA(K_Y, 3);
  qInCmdMapPop();
  EXPECT_EQ(qInCmdGetKeyA(3), 0x21E);
}

TEST_F(CmdMapTest, StoredKeysOutsideTheTableAreDropped) {
  qErrSetEcho(0);
  qInCmdSetKeyA(K_A, 3);
  uint8_t blob[kCommands * 4];
  ASSERT_EQ(qInCmdMapToBytes(blob, sizeof blob), kCommands * 4);
  auto put = [&](int cmd, uint32_t word) {
    for (int i = 0; i < 4; ++i) blob[cmd * 4 + i] = static_cast<uint8_t>(word >> (8 * i));
  };
  // Eleven bits hold up to 2047 but the table ends at 2013, so a packed word can carry a key that
  // has no entry. Loading clears just that key, reports it and still returns 1.
  put(1, qInCmdPackBinding(0x7FF, K_ESC, 2, 1));  // key A 2047
  put(2, qInCmdPackBinding(K_Y, 0x7DE, 0, 0));    // key B one past the table
  // The top four bits belong to no field, and loading must clear them.
  put(4, 0xF0000000u | qInCmdPackBinding(0x39, 0, 0, 0));
  ASSERT_EQ(qInCmdMapFromBytes(blob, sizeof blob), 1);
  EXPECT_EQ(qErrCount("outside the key table"), 2);
  EXPECT_EQ(qInCmdGetKeyA(1), 0);
  EXPECT_EQ(qInCmdGetKeyB(1), K_ESC);  // the rest of the word is kept
  EXPECT_EQ(qInCmdGetJoyButton(1), 2);
  EXPECT_EQ(qInCmdGetKeyA(2), K_Y);
  EXPECT_EQ(qInCmdGetKeyB(2), 0);
  EXPECT_EQ(qInCmdGetKeyA(3), K_A);
  EXPECT_EQ(qInCmdGetKeyA(4), 0x39);
  EXPECT_EQ(qInCmdMapCurrent()->words[4] >> 28, 0u);
  EXPECT_EQ(qInCmdForKey(0x7FF), 0);
  EXPECT_EQ(qInCmdState(1), 0);
  // A blob of another size is ignored.
  EXPECT_EQ(qInCmdMapFromBytes(blob, sizeof blob - 4), 0);
  EXPECT_EQ(qInCmdGetKeyA(3), K_A);
  // Words changed in place are checked by the rebuild too.
  qInCmdMapCurrent()->words[5] = 0x7FF;
  qInCmdMapRebuild();
  EXPECT_EQ(qInCmdGetKeyA(5), 0);
  qErrSetEcho(1);
}

TEST_F(CmdMapTest, ResetClearsBindingsAndCallbacksOnRequest) {
  qInCmdDefine(1, "Quit", K_ESC, 0, 0, 0);
  qInCmdSetCallback(1, Record);
  // Without the request only the bindings go. The callback survives and can still be fired
  // directly, although its command no longer has a key.
  qInCmdMapReset(0);
  EXPECT_EQ(qInCmdGetKeyA(1), 0);
  EXPECT_EQ(qInCmdFire(1), 1);
  qInCmdMapReset(1);
  EXPECT_EQ(qInCmdFire(1), 0);
}

TEST_F(CmdMapTest, CommandNames) {
  char out[80] = "untouched";
  qInCmdDefine(2, "Fire group 1", 0, 0, 0, 0);
  qInCmdDefine(2, "", 0, 0, 0, 0);  // an empty name keeps the old one
  EXPECT_STREQ(qInCmdGetName(2, out, sizeof out), "Fire group 1");
  // The size includes the terminator, so 5 leaves room for four characters. Likewise the
  // 200-character name fills the 80-byte buffer with 79.
  EXPECT_STREQ(qInCmdGetName(2, out, 5), "Fire");
  std::string longName(200, 'x');
  qInCmdDefine(3, longName.c_str(), 0, 0, 0, 0);
  EXPECT_EQ(std::strlen(qInCmdGetName(3, out, sizeof out)), 79u);
  EXPECT_EQ(qInCmdGetName(kCommands, out, sizeof out), nullptr);
}

// Modifiers are prefixed in the order Ctrl, Alt, Shift, whatever their bit values. A modifier key
// on its own, such as 0x38, gets its plain name and no prefix.
TEST_F(CmdMapTest, KeyNamesWithDefaultTexts) {
  char out[64];
  struct Case {
    int key;
    const char* name;
  } cases[] = {
      {0x71E, "Ctrl-Alt-Shift-A"},
      {0x21E, "Ctrl-A"},
      {0x439, "Shift-SPACE"},
      {0x01, "ESCAPE"},
      {0xC9, "PAGE UP"},
      {0xD1, "PAGE DOWN"},
      {0x38, "LMENU"},
      {0x0B, "0"},
      {0xDD, "APPS"},
  };
  for (const Case& c : cases) EXPECT_STREQ(qInKeyGetName(c.key, out, sizeof out), c.name) << c.key;
  std::strcpy(out, "untouched");
  // A key without a name returns an empty string and leaves the buffer alone, so callers must use
  // the returned pointer and not the buffer.
  EXPECT_STREQ(qInKeyGetName(0x54, out, sizeof out), "");
  EXPECT_STREQ(out, "untouched");
  EXPECT_STREQ(qInKeyGetName(0x7DE, out, sizeof out), "");
  char tiny[8];
  EXPECT_STREQ(qInKeyGetName(0x71E, tiny, sizeof tiny), "Ctrl-Al");
  EXPECT_EQ(qInKeyFindByName("SPACE"), 0x39);
  EXPECT_EQ(qInKeyFindByName("space"), -1);
  EXPECT_EQ(qInKeyFindByName("PAGE UP"), 0xC9);
  EXPECT_EQ(qInKeyFindByName(nullptr), -1);
  EXPECT_STREQ(qInJoyButtonGetName(10, out, sizeof out), "Button 10");
  std::strcpy(out, "untouched");
  EXPECT_STREQ(qInJoyButtonGetName(11, out, sizeof out), "");
  EXPECT_STREQ(out, "untouched");
  EXPECT_STREQ(qInMouseButtonGetName(3, out, sizeof out), "Middle");
  EXPECT_STREQ(qInMouseButtonGetName(0, out, sizeof out), "");
}

// Built on the base fixture so that the catalogue is loaded before the map is created. Each text
// falls back on its own: "Strg+" replaces the whole "Ctrl-" prefix, separator included, while
// "Alt-" has no entry and keeps its default. Name lookup follows the catalogue too, so "SPACE" is
// no longer found.
TEST_F(InputTest, KeyNamesComeFromTheMessageCatalogue) {
  korv3test::writeFile("korv3Msg.msg",
                       "version 1536\n"
                       "900 MSG_KEY_SPACE Leertaste\n"
                       "901 MSG_KEY_CTRL Strg+\n"
                       "902 MSG_KEY_LMENU Alt links\n"
                       "903 MSG_JBTN_2 Knopf 2\n"
                       "904 MSG_MBTN_LEFT Links\n");
  ASSERT_EQ(qLocInit("korv3Msg.dll"), 1);
  ASSERT_NE(qInCmdMapInit(4, nullptr), nullptr);
  char out[64];
  EXPECT_STREQ(qInKeyGetName(0x239, out, sizeof out), "Strg+Leertaste");
  EXPECT_STREQ(qInKeyGetName(0x138, out, sizeof out), "Alt-Alt links");
  EXPECT_EQ(qInKeyFindByName("Leertaste"), 0x39);
  EXPECT_EQ(qInKeyFindByName("SPACE"), -1);
  EXPECT_STREQ(qInJoyButtonGetName(2, out, sizeof out), "Knopf 2");
  EXPECT_STREQ(qInJoyButtonGetName(3, out, sizeof out), "Button 3");
  EXPECT_STREQ(qInMouseButtonGetName(1, out, sizeof out), "Links");
  qInCmdMapTerm();
  qLocTerm();
}

}  // namespace
