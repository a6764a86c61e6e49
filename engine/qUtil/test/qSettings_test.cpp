// The settings store: registration, loading and saving through the registry store, scopes,
// and the installer's option word.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/plRegistry.h"
#include "qError.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

// Checks the settings store against the registry store beneath it. Entries are added with a type,
// size and scope, set through the returned pointer, then saved and loaded under the same key path
// in each scope. A restart empties the store, so a test must add its entries again before loading
// into them. Some tests write or read registry values directly, to plant values the store would
// not write and to see the stored form.
const char* kKey = "SOFTWARE\\Westmoor\\Title\\1.0";

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { qSettingsInit("Westmoor", "Title", "1.0"); }
  void TearDown() override { qSettingsTerm(); }

  // Term and init again: a fresh store, as at the next start of the program.
  static void restart() {
    qSettingsTerm();
    qSettingsInit("Westmoor", "Title", "1.0");
  }

  // Writes a value past the settings store, creating the scope's key if needed; qSettingsLoad
  // wants the keys of both scopes.
  static void storeValue(plRegScope scope, const char* name, uint32_t type, const std::vector<uint8_t>& bytes) {
    plRegKey k = plRegCreate(scope, kKey);
    ASSERT_TRUE(plRegSet(k, name, type, bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(plRegClose(k));
  }
};

TEST_F(Settings, RegistrationKeepsTheFirstEntryOfAName) {
  qSetting* a = qSettingsAdd("Shared", Q_SETTING_INT, 0, Q_SCOPE_USER);
  ASSERT_NE(a, nullptr);
  // The repeat returns the first entry, and its own type and scope are ignored.
  EXPECT_EQ(qSettingsAdd("Shared", Q_SETTING_FLOAT, 0, Q_SCOPE_MACHINE), a);
  EXPECT_EQ(a->type, Q_SETTING_INT);
  EXPECT_EQ(a->scope, Q_SCOPE_USER);
  EXPECT_EQ(qSettingsFind("Shared"), a);
  EXPECT_EQ(qSettingsFind("shared"), nullptr);  // names are exact
  EXPECT_EQ(qSettingsFind("Missing"), nullptr);
  EXPECT_EQ(qSettingsFind(nullptr), nullptr);
  EXPECT_EQ(qSettingsAdd(nullptr, 0, 0, Q_SCOPE_USER), nullptr);
}

TEST_F(Settings, EntriesGetTheSizeOfTheirType) {
  struct Case {
    // Types 0 to 2 have fixed sizes of 4, 4 and 8, so the 99 is ignored; 3 and 7 keep the size
    // asked for; 8 is still registered, but with size 0.
    uint32_t type, size, want;
  } cases[] = {{0, 99, 4}, {1, 99, 4}, {2, 99, 8}, {3, 260, 260}, {7, 12, 12}, {8, 12, 0}};
  int n = 0;
  for (auto& c : cases) {
    std::string name = "S" + std::to_string(n++);
    qSetting* e = qSettingsAdd(name.c_str(), c.type, c.size, Q_SCOPE_USER);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->size, c.want) << name;
    EXPECT_STREQ(e->name, name.c_str());
    // Types 3 to 7 use value.buffer, which must start as zeros; for the others there is no buffer
    // to look at.
    if (c.type >= 3 && c.type <= 7) {
      for (uint32_t i = 0; i < e->size; ++i) ASSERT_EQ(e->value.buffer[i], 0) << name;
    }
  }
  // Newest first.
  EXPECT_EQ(qSettingsFind("S0")->next, nullptr);
  // Each entry links to the one added before it, so S0, the oldest, ends the list.
  EXPECT_EQ(qSettingsFind("S5")->next, qSettingsFind("S4"));
  // A buffer type without a size creates nothing.
  EXPECT_EQ(qSettingsAdd("NoSize", Q_SETTING_TEXT, 0, Q_SCOPE_USER), nullptr);
  EXPECT_EQ(qSettingsFind("NoSize"), nullptr);
}

TEST_F(Settings, ValuesSurviveASaveAndALoadBitForBit) {
  const uint32_t floatBits = 0x7fc12345;  // a NaN with a payload: only a bit copy keeps it
  const uint64_t wide = 0x0123456789abcdefull;
  uint8_t record[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 255};
  qSettingsAdd("Count", Q_SETTING_INT, 0, Q_SCOPE_USER)->value.i = -7;
  qSettingsAdd("Volume", Q_SETTING_FLOAT, 0, Q_SCOPE_USER)->value.f = std::bit_cast<float>(floatBits);
  qSettingsAdd("Wide", Q_SETTING_QWORD, 0, Q_SCOPE_MACHINE)->value.q = wide;
  std::memcpy(qSettingsAdd("Window", Q_SETTING_BINARY, 12, Q_SCOPE_USER)->value.buffer, record, 12);
  std::strcpy(reinterpret_cast<char*>(qSettingsAdd("KeyMap", Q_SETTING_TEXT, 260, Q_SCOPE_USER)->value.buffer),
              "keys\\default.qrd");
  ASSERT_EQ(qSettingsSave(), 1);

  restart();
  // The entries start with other values, or zeroed buffers, so the checks below pass only if the
  // load really wrote them.
  qSettingsAdd("Count", Q_SETTING_INT, 0, Q_SCOPE_USER)->value.i = 1;
  qSettingsAdd("Volume", Q_SETTING_FLOAT, 0, Q_SCOPE_USER)->value.f = 1.0f;
  qSettingsAdd("Wide", Q_SETTING_QWORD, 0, Q_SCOPE_MACHINE)->value.q = 0;
  qSettingsAdd("Window", Q_SETTING_BINARY, 12, Q_SCOPE_USER);
  qSettingsAdd("KeyMap", Q_SETTING_TEXT, 260, Q_SCOPE_USER);
  ASSERT_EQ(qSettingsLoad(), 1);
  EXPECT_EQ(qSettingsFind("Count")->value.i, -7);
  EXPECT_EQ(std::bit_cast<uint32_t>(qSettingsFind("Volume")->value.f), floatBits);
  EXPECT_EQ(qSettingsFind("Wide")->value.q, wide);
  EXPECT_EQ(std::memcmp(qSettingsFind("Window")->value.buffer, record, 12), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(qSettingsFind("KeyMap")->value.buffer), "keys\\default.qrd");

  // Stored as the registry would hold them: a DWORD for integers, binary of the entry's size
  // otherwise, each in its own scope.
  plRegValue v;
  plRegKey user = plRegOpen(PL_REG_USER, kKey);
  ASSERT_TRUE(plRegQuery(user, "Count", &v));
  EXPECT_EQ(v.type, PL_REG_DWORD);
  ASSERT_TRUE(plRegQuery(user, "Volume", &v));
  EXPECT_EQ(v.type, PL_REG_BINARY);
  // The bits 0x7fc12345 are stored lowest byte first.
  EXPECT_EQ(v.bytes, (std::vector<uint8_t>{0x45, 0x23, 0xc1, 0x7f}));
  ASSERT_TRUE(plRegQuery(user, "KeyMap", &v));
  // The whole buffer is stored, not just the text up to its terminator.
  EXPECT_EQ(v.bytes.size(), 260u);
  // Added with machine scope, so it must not show up under the user key.
  EXPECT_FALSE(plRegQuery(user, "Wide", nullptr));
  plRegClose(user);
}

TEST_F(Settings, StoredValuesOfAnotherSizeAreIgnored) {
  // Makes the per-machine key, without which qSettingsLoad would return 0 and read nothing.
  storeValue(PL_REG_MACHINE, "Unrelated", PL_REG_DWORD, {0, 0, 0, 0});
  struct Case {
    const char* name;
    uint32_t type, size;
    std::vector<uint8_t> stored;
  } cases[] = {
      {"KeyMap", Q_SETTING_TEXT, 260, std::vector<uint8_t>(100, 'x')},
      {"Count", Q_SETTING_INT, 0, {1, 2}},
      {"Wide", Q_SETTING_QWORD, 0, {1, 2, 3, 4}},
      {"Volume", Q_SETTING_FLOAT, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (auto& c : cases) storeValue(PL_REG_USER, c.name, PL_REG_BINARY, c.stored);
  for (auto& c : cases) {
    qSetting* e = qSettingsAdd(c.name, c.type, c.size, Q_SCOPE_USER);
    // Fills eight bytes even for the four-byte types, so a partial or overlong copy would show in
    // the later comparison.
    if (c.type <= 2) e->value.q = 0x5a5a5a5a5a5a5a5aull;
    if (c.type == Q_SETTING_TEXT) e->value.buffer[0] = 'd';
  }
  ASSERT_EQ(qSettingsLoad(), 1);
  for (auto& c : cases) {
    qSetting* e = qSettingsFind(c.name);
    if (c.type <= 2)
      EXPECT_EQ(e->value.q, 0x5a5a5a5a5a5a5a5aull) << c.name;
    else
      EXPECT_EQ(e->value.buffer[0], 'd') << c.name;
  }
  // The next save overwrites them with the right size.
  ASSERT_EQ(qSettingsSave(), 1);
  plRegKey k = plRegOpen(PL_REG_USER, kKey);
  plRegValue v;
  ASSERT_TRUE(plRegQuery(k, "KeyMap", &v));
  EXPECT_EQ(v.bytes.size(), 260u);
  plRegClose(k);
}

TEST_F(Settings, MemoryOnlyScopesNeverPersist) {
  qSettingsAdd("Session", Q_SETTING_INT, 0, Q_SCOPE_MEMORY)->value.i = 5;
  // Scope 7 is treated like Q_SCOPE_MEMORY, and type 9 below keeps an entry out of the files even
  // with user scope.
  qSettingsAdd("Other", Q_SETTING_INT, 0, 7)->value.i = 6;
  qSettingsAdd("Untyped", 9, 4, Q_SCOPE_USER);
  ASSERT_EQ(qSettingsSave(), 1);
  for (plRegScope s : {PL_REG_USER, PL_REG_MACHINE}) {
    std::string text = korv3test::readFile(plRegFilePath(s));
    EXPECT_EQ(text.find("Session"), std::string::npos) << text;
    EXPECT_EQ(text.find("Other"), std::string::npos) << text;
    EXPECT_EQ(text.find("Untyped"), std::string::npos) << text;
  }
  // Nor are they read when a value of that name is stored.
  storeValue(PL_REG_USER, "Session", PL_REG_DWORD, {9, 0, 0, 0});
  storeValue(PL_REG_MACHINE, "Session", PL_REG_DWORD, {9, 0, 0, 0});
  ASSERT_EQ(qSettingsLoad(), 1);
  EXPECT_EQ(qSettingsFind("Session")->value.i, 5);
}

TEST_F(Settings, LoadNeedsBothKeysAndTheFirstSaveMakesThem) {
  qSettingsAdd("Count", Q_SETTING_INT, 0, Q_SCOPE_USER)->value.i = 3;
  EXPECT_EQ(qSettingsLoad(), 0);
  storeValue(PL_REG_USER, "Count", PL_REG_DWORD, {8, 0, 0, 0});
  EXPECT_EQ(qSettingsLoad(), 0);  // the per-machine key is still missing: nothing read
  EXPECT_EQ(qSettingsFind("Count")->value.i, 3);
  // Saving with only per-user settings still makes the per-machine key.
  ASSERT_EQ(qSettingsSave(), 1);
  EXPECT_EQ(qSettingsLoad(), 1);
  // The save replaced the stored 8 with the 3 in memory, so the load brings back 3.
  EXPECT_EQ(qSettingsFind("Count")->value.i, 3);
}

TEST_F(Settings, SaveFailsWithoutKeyNamesOrAWritableStore) {
  qSettingsAdd("Count", Q_SETTING_INT, 0, Q_SCOPE_USER)->value.i = 3;
  qSettingsTerm();
  // After qSettingsTerm the three names given to qSettingsInit no longer form a key, so save and
  // load both return 0 even with an entry added.
  qSettingsAdd("Count", Q_SETTING_INT, 0, Q_SCOPE_USER);
  EXPECT_EQ(qSettingsSave(), 0);
  EXPECT_EQ(qSettingsLoad(), 0);
  qSettingsInit("Westmoor", "Title", "1.0");
  qSettingsAdd("Count", Q_SETTING_INT, 0, Q_SCOPE_USER);

  // The per-user directory lies below a plain file: nothing can be written.
  std::string home = std::getenv("KORV3_HOME");
  korv3test::writeFile("blocker", "");
  ::setenv("KORV3_HOME", "blocker/home", 1);
  qErrClearRecords();
  EXPECT_EQ(qSettingsSave(), 0);
  EXPECT_EQ(qErrCount("Settings not saved"), 1);
  ::setenv("KORV3_HOME", home.c_str(), 1);
  // A failed save leaves the store usable: once the folder is back, the same entry saves.
  EXPECT_EQ(qSettingsSave(), 1);
}

TEST_F(Settings, InstallOptionsAreAPerMachineDwordReadAtInit) {
  struct Case {
    std::vector<uint8_t> stored;  // empty: no value
    // The result is the stored word masked, not a yes or no: ff 01 00 00 is 0x1FF, which gives
    // 0xFF under 0xFF and 0x100 under 0xFF00.
    uint32_t mask, want;
  } cases[] = {
      {{}, 0xFF, 0},
      {{0xff, 0x01, 0, 0}, 0xFF, 0xFF},
      {{0xff, 0x01, 0, 0}, 0xFF00, 0x100},
      {{0x00, 0x00, 0x04, 0x00}, 0x40000, 0x40000},
      {{0xff, 0x01}, 0xFFFFFFFF, 0},  // not 4 bytes
  };
  for (auto& c : cases) {
    // Starts each case from an empty per-machine store, so no value is carried over from the case
    // before.
    std::remove(plRegFilePath(PL_REG_MACHINE).c_str());
    if (!c.stored.empty()) storeValue(PL_REG_MACHINE, "InstallOptions", PL_REG_DWORD, c.stored);
    restart();
    EXPECT_EQ(qInstallOptionTest(c.mask), c.want) << c.stored.size() << " " << std::hex << c.mask;
  }
  // Read once: a later change is seen at the next start only.
  storeValue(PL_REG_MACHINE, "InstallOptions", PL_REG_DWORD, {1, 0, 0, 0});
  // The last case left a two-byte value, which counts as 0, and the 1 stored since has not been
  // picked up.
  EXPECT_EQ(qInstallOptionTest(0xFF), 0u);
  // A per-user value of that name is not the installer's.
  std::remove(plRegFilePath(PL_REG_MACHINE).c_str());
  storeValue(PL_REG_USER, "InstallOptions", PL_REG_DWORD, {1, 0, 0, 0});
  restart();
  EXPECT_EQ(qInstallOptionTest(0xFF), 0u);
}

}  // namespace
