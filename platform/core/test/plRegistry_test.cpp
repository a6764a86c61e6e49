// The registry store: typed values in one file per scope, found whatever their case, written
// atomically.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/plCore.h"
#include "core/plRegistry.h"
#include "testSupport.h"

namespace {

// Drives the registry store through its key handles and checks both the values read back and the
// text file behind them. A key is created or opened in a scope and values are set on the handle,
// but only closing it writes them to that scope's file; hence the tests check the result of
// plRegClose and open the key again to read. The files lie under KORV3_HOME, and several tests
// rely on finding none there at the start. The last test covers replacing a file as a whole, the
// same promise the store makes for its own.
const char* kKey = "SOFTWARE\\Westmoor\\Title\\1.0";

std::vector<uint8_t> bytesOf(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

// Opens a handle of its own, so it sees what has been stored, not changes still pending in another
// handle. If the value is absent the test is marked failed and the default value is returned.
plRegValue query(plRegScope scope, const char* path, const char* name) {
  plRegValue v;
  plRegKey k = plRegOpen(scope, path);
  EXPECT_NE(k, nullptr) << path;
  EXPECT_TRUE(plRegQuery(k, name, &v)) << name;
  plRegClose(k);
  return v;
}

TEST(Registry, ScopesAreFilesInTheUserDirectory) {
  std::string home = std::getenv("KORV3_HOME");
  EXPECT_EQ(plRegFilePath(PL_REG_USER), home + "/user.reg");
  EXPECT_EQ(plRegFilePath(PL_REG_MACHINE), home + "/machine.reg");
}

TEST(Registry, ValuesSurviveInTheirScopeWithTypeAndSize) {
  struct Case {
    plRegScope scope;
    const char* name;
    uint32_t type;
    // Type and bytes are kept as given, even where they disagree: a two-byte dword and the type
    // number 7 must come back unchanged.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {PL_REG_USER, "MuteSound", PL_REG_DWORD, bytesOf({1, 0, 0, 0})},
      {PL_REG_USER, "SoundVolume", PL_REG_BINARY, bytesOf({0, 0, 0x80, 0x3f})},
      {PL_REG_USER, "Empty", PL_REG_BINARY, {}},
      {PL_REG_USER, "Odd type", 7, bytesOf({0xff, 0x10})},
      {PL_REG_USER, "Short dword", PL_REG_DWORD, bytesOf({9, 9})},
      {PL_REG_USER, "Quote\"and\\slash", PL_REG_BINARY, bytesOf({5})},
      {PL_REG_MACHINE, "InstallOptions", PL_REG_DWORD, bytesOf({0xff, 0xff, 0, 0x80})},
  };
  for (auto& c : cases) {
    // A new handle for each value, so every close has to keep what the earlier ones stored.
    plRegKey k = plRegCreate(c.scope, kKey);
    ASSERT_NE(k, nullptr);
    // For the empty value data() may be null, which has to be accepted along with a size of zero.
    EXPECT_TRUE(plRegSet(k, c.name, c.type, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
    EXPECT_TRUE(plRegClose(k));
  }
  for (auto& c : cases) {
    plRegValue v = query(c.scope, kKey, c.name);
    EXPECT_EQ(v.type, c.type) << c.name;
    EXPECT_EQ(v.bytes, c.bytes) << c.name;
  }
  // Each scope holds only its own values.
  plRegKey k = plRegOpen(PL_REG_MACHINE, kKey);
  EXPECT_FALSE(plRegQuery(k, "MuteSound", nullptr));
  plRegClose(k);
  std::string text = korv3test::readFile(plRegFilePath(PL_REG_USER));
  // A dword is written as a number, highest digit first, so the bytes 1, 0, 0, 0 read 00000001;
  // binary values keep their byte order.
  EXPECT_NE(text.find("\"MuteSound\"=dword:00000001\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"SoundVolume\"=hex:00,00,80,3f\n"), std::string::npos) << text;
}

TEST(Registry, KeysAndNamesAreFoundWhateverTheirCase) {
  plRegKey k = plRegCreate(PL_REG_USER, "Software\\Westmoor\\Title\\1.0");
  uint32_t one = 1;
  plRegSet(k, "CDAudio", PL_REG_DWORD, &one, 4);
  plRegSet(k, "cdaudio", PL_REG_DWORD, &one, 4);  // the same value
  ASSERT_TRUE(plRegClose(k));
  // Leading, doubled and trailing separators do not count as parts of the path.
  plRegValue v = query(PL_REG_USER, "\\SOFTWARE\\westmoor\\\\TITLE\\1.0\\", "CDAUDIO");
  EXPECT_EQ(v.bytes, bytesOf({1, 0, 0, 0}));
  std::string text = korv3test::readFile(plRegFilePath(PL_REG_USER));
  // The first and last match are the same one, so the second spelling replaced the value instead
  // of adding another.
  EXPECT_EQ(text.find("=dword:"), text.rfind("=dword:")) << text;
}

TEST(Registry, KeysExistOnceCreatedEvenWithoutValues) {
  EXPECT_EQ(plRegOpen(PL_REG_MACHINE, kKey), nullptr);
  // Closing a key that was given no values still stores the key itself.
  ASSERT_TRUE(plRegClose(plRegCreate(PL_REG_MACHINE, kKey)));
  plRegKey k = plRegOpen(PL_REG_MACHINE, kKey);
  EXPECT_NE(k, nullptr);
  plRegClose(k);
  // A parent of an existing key exists too; a sibling does not.
  k = plRegOpen(PL_REG_MACHINE, "SOFTWARE\\Westmoor");
  EXPECT_NE(k, nullptr);
  plRegClose(k);
  // "West" is the beginning of "Westmoor" but not a whole part of the path, so comparing by plain
  // text prefix would wrongly find it.
  EXPECT_EQ(plRegOpen(PL_REG_MACHINE, "SOFTWARE\\West"), nullptr);
  EXPECT_EQ(plRegOpen(PL_REG_USER, kKey), nullptr);
  // Separators alone name no key, and a line break in a name would break up the line-based file.
  EXPECT_EQ(plRegCreate(PL_REG_USER, "\\\\"), nullptr);
  EXPECT_EQ(plRegCreate(PL_REG_USER, "A\nB"), nullptr);
}

TEST(Registry, ChangesAreStoredAtCloseAndMergedWithOtherWriters) {
  plRegKey first = plRegCreate(PL_REG_USER, kKey);
  // Both handles are open before either is closed. If the second close wrote back the file as it
  // stood when opened, A would be lost.
  plRegKey second = plRegCreate(PL_REG_USER, "SOFTWARE\\Other");
  uint32_t a = 10, b = 20;
  ASSERT_TRUE(plRegSet(first, "A", PL_REG_DWORD, &a, 4));
  ASSERT_TRUE(plRegSet(second, "B", PL_REG_DWORD, &b, 4));
  // Not stored until closed, but visible through the key itself.
  EXPECT_EQ(plRegOpen(PL_REG_USER, kKey), nullptr);
  EXPECT_TRUE(plRegQuery(first, "A", nullptr));
  EXPECT_TRUE(plRegClose(first));
  EXPECT_TRUE(plRegClose(second));
  EXPECT_EQ(query(PL_REG_USER, kKey, "A").bytes, bytesOf({10, 0, 0, 0}));
  EXPECT_EQ(query(PL_REG_USER, "SOFTWARE\\Other", "B").bytes, bytesOf({20, 0, 0, 0}));
  // A key opened for reading cannot be written.
  plRegKey reader = plRegOpen(PL_REG_USER, kKey);
  EXPECT_FALSE(plRegSet(reader, "A", PL_REG_DWORD, &b, 4));
  // A refused write leaves nothing pending, so closing the reader still succeeds.
  EXPECT_TRUE(plRegClose(reader));
}

TEST(Registry, DamagedLinesAreSkippedAndTheRestRead) {
  // Written directly to the file, since plRegSet would not produce such lines. The key line ends
  // in "\r\n" and must still match, and "[unclosed" must not start a new key, because "Spaced" and
  // "Typed" after it are looked up in the first one.
  korv3test::writeFile(plRegFilePath(PL_REG_USER),
                       "\"Orphan\"=dword:00000001\n"  // before any key
                       "[SOFTWARE\\Westmoor\\Title\\1.0]\r\n"
                       "  # comment\n"
                       "\"Good\"=dword:0000002a\n"
                       "\"ShortDword\"=dword:2a\n"
                       "\"BadHex\"=hex:0g\n"
                       "\"Trailing\"=hex:01,\n"
                       "\"Unclosed=hex:01\n"
                       "\"BadEscape\\n\"=hex:01\n"
                       "\"NoType\"=01\n"
                       "\"HugeType\"=hex(123456789):01\n"
                       "garbage\n"
                       "[unclosed\n"
                       "\"Spaced\" = hex: 01 , 02 \n"
                       "\"Typed\"=hex(7):\n");
  plRegKey k = plRegOpen(PL_REG_USER, kKey);
  ASSERT_NE(k, nullptr);
  // HugeType's nine hex digits need more than 32 bits, and ShortDword has only two digits.
  for (const char* bad : {"Orphan", "ShortDword", "BadHex", "Trailing", "Unclosed", "BadEscape", "NoType", "HugeType"})
    EXPECT_FALSE(plRegQuery(k, bad, nullptr)) << bad;
  plRegValue v;
  ASSERT_TRUE(plRegQuery(k, "Good", &v));
  // Hexadecimal 2a is 42, stored lowest byte first.
  EXPECT_EQ(v.bytes, bytesOf({42, 0, 0, 0}));
  ASSERT_TRUE(plRegQuery(k, "Spaced", &v));
  EXPECT_EQ(v.bytes, bytesOf({1, 2}));
  ASSERT_TRUE(plRegQuery(k, "Typed", &v));
  EXPECT_EQ(v.type, 7u);
  // v still held the two bytes of "Spaced", so a query has to replace the old contents.
  EXPECT_TRUE(v.bytes.empty());
  plRegClose(k);
}

TEST(Registry, AFailedWriteLeavesThePreviousFile) {
  plRegKey k = plRegCreate(PL_REG_USER, kKey);
  uint32_t one = 1;
  plRegSet(k, "Small", PL_REG_DWORD, &one, 4);
  ASSERT_TRUE(plRegClose(k));
  std::string before = korv3test::readFile(plRegFilePath(PL_REG_USER));

  std::vector<uint8_t> big(4096, 0xab);
  k = plRegCreate(PL_REG_USER, kKey);
  // Setting succeeds because nothing is written yet; the failure can only show at the close.
  ASSERT_TRUE(plRegSet(k, "Big", PL_REG_BINARY, big.data(), static_cast<uint32_t>(big.size())));
  {
    // The old size plus 100 bytes is far too little: 4096 bytes in hex, at two digits and a comma
    // each, take about 12 KB.
    korv3test::FileSizeLimit limit(before.size() + 100);
    EXPECT_FALSE(plRegClose(k));
  }
  EXPECT_EQ(korv3test::readFile(plRegFilePath(PL_REG_USER)), before);
  // No temporary file is left beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(std::getenv("KORV3_HOME"))) files += e.is_regular_file();
  // The one file is user.reg itself.
  EXPECT_EQ(files, 1);
}

TEST(AtomicFile, WriteReplacesWholeOrNotAtAll) {
  // The directory "out" does not exist yet and is made along the way.
  ASSERT_TRUE(plWriteFileAtomic("out\\Data.bin", "first"));
  EXPECT_EQ(korv3test::readFile("out/Data.bin"), "first");
  ASSERT_TRUE(plWriteFileAtomic("OUT\\data.BIN", "second"));
  EXPECT_EQ(korv3test::readFile("out/Data.bin"), "second");
  {
    // Three bytes are fewer than the 16 to be written, so this write has to fail partway.
    korv3test::FileSizeLimit limit(3);
    EXPECT_FALSE(plWriteFileAtomic("out\\Data.bin", "third and longer"));
  }
  EXPECT_EQ(korv3test::readFile("out/Data.bin"), "second");
  std::string tmp = plCreateTempBeside("out\\Data.bin");
  ASSERT_FALSE(tmp.empty());
  // The temporary file must share the target's directory, as a rename can replace a file in one
  // step only within one file system.
  EXPECT_EQ(std::filesystem::path(tmp).parent_path(), "out");
  korv3test::writeFile(tmp, "streamed");
  ASSERT_TRUE(plCommitFile(tmp.c_str(), "out\\Data.bin"));
  EXPECT_EQ(korv3test::readFile("out/Data.bin"), "streamed");
  EXPECT_FALSE(std::filesystem::exists(tmp));
  // A single entry shows that neither a temporary file nor a second spelling of Data.bin was left
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("out"), std::filesystem::directory_iterator()), 1);
}

}  // namespace
