// The compiled script archive: scripts run from their compiled lines, stale and newer
// sources run from their text, damaged archives (emptied, another kind of file, another version,
// a short directory, a damaged script) are refused whole with one report.
#include <chrono>
#include <filesystem>
#include <string>

#include "../../../tools/interpCompile.h"
#include "interpFixture.h"

using interptest::InterpTest;

namespace {

void put32(std::string* s, uint32_t v) { interpcompile::put32(s, v); }

// Moves the file's own stamp forward instead of waiting, so the order of times does not depend on
// how fast the test runs. The file must exist.
void touchLater(const char* path, int seconds) {
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
}

class InterpArchive : public InterpTest {
 protected:
  // main.gs sources inner.gs between its two variables, so one Source of main reaches two scripts.
  // spare.gs sets other to 9 where main sets 2, which tells their runs apart.
  void SetUp() override {
    InterpTest::SetUp();
    korv3test::writeFile("scripts/main.gs", "var hit = 1\nsource scripts\\inner.gs\nvar other = 2\n");
    korv3test::writeFile("scripts/inner.gs", "# comment only\n\nvar ratio = 2.5\n");
    korv3test::writeFile("scripts/spare.gs", "var other = 9\n");
    std::filesystem::create_directories("qbd");
  }
  // The default path lies in qbd, the second directory of the fixture's search path ".;qbd". A
  // failed ASSERT leaves this helper but not the test that called it.
  void Compile(const std::string& archive = "qbd/interp.qbd") {
    std::string error;
    ASSERT_TRUE(
        interpcompile::write(archive, {{"scripts\\main.gs"}, {"scripts\\inner.gs"}, {"scripts\\spare.gs"}}, &error))
        << error;
  }
};

TEST_F(InterpArchive, ScriptsRunFromTheirCompiledLines) {
  Compile();
  EXPECT_TRUE(interp_->Source("scripts\\main.gs"));
  // The nested inner.gs would count here too, so zero means that its entry was found as well.
  EXPECT_EQ(interp_->TextScriptsOpened(), 0);
  EXPECT_EQ(hit_, 1);
  EXPECT_EQ(other_, 2);
  EXPECT_FLOAT_EQ(ratio_, 2.5f);
  // Another letter case finds the same entry.
  other_ = 0;
  EXPECT_TRUE(interp_->Source("SCRIPTS\\Spare.GS"));
  EXPECT_EQ(other_, 9);
  EXPECT_EQ(interp_->TextScriptsOpened(), 0);
  // A script the archive does not hold runs from its text.
  korv3test::writeFile("loose.gs", "var hit = 4\n");
  EXPECT_TRUE(interp_->Source("loose.gs"));
  EXPECT_EQ(hit_, 4);
  EXPECT_EQ(interp_->TextScriptsOpened(), 1);
}

TEST_F(InterpArchive, ASourceTouchedAfterCompilingMakesTheArchiveUnused) {
  Compile();
  // spare.gs is not sourced in this test, yet its newer time keeps main and inner from their
  // compiled lines.
  touchLater("scripts/spare.gs", 5);
  EXPECT_TRUE(interp_->Source("scripts\\main.gs"));
  EXPECT_EQ(interp_->TextScriptsOpened(), 2);  // main and inner from their text
  EXPECT_EQ(other_, 2);
}

TEST_F(InterpArchive, ASourceNewerThanItsEntryAtLookupRunsAsText) {
  Compile();
  EXPECT_TRUE(interp_->Source("scripts\\spare.gs"));  // opens the archive
  EXPECT_EQ(interp_->TextScriptsOpened(), 0);
  // The archive is already open and accepted here, so this change can only be noticed when the
  // entry is looked up again.
  korv3test::writeFile("scripts/spare.gs", "var other = 10\n");
  touchLater("scripts/spare.gs", 5);
  EXPECT_TRUE(interp_->Source("scripts\\spare.gs"));
  EXPECT_EQ(interp_->TextScriptsOpened(), 1);
  EXPECT_EQ(other_, 10);
}

// Archives written by hand: one entry "a.gs" whose script is the given lines.
std::string archiveOf(const std::string& lines, const std::string& path = "a.gs", uint32_t offsetDelta = 0) {
  std::string bytes;
  put32(&bytes, Q_INTERP_QBD_MAGIC);
  put32(&bytes, Q_INTERP_QBD_VERSION);
  put32(&bytes, 1);
  // Filling with 'x' leaves the zero written below as the one end of the name. A path as long as
  // the field or longer gets no zero at all.
  std::string entry(Q_INTERP_QBD_PATH_SIZE, 'x');
  entry.replace(0, std::min(path.size(), entry.size()), path.substr(0, entry.size()));
  if (path.size() < entry.size()) entry[path.size()] = 0;
  bytes += entry;
  put32(&bytes, 0);  // no source file: its time is not compared
  // The script starts right behind the header and the single entry; a delta of 1000 points it past
  // the end of these small files.
  put32(&bytes, Q_INTERP_QBD_HEADER_SIZE + Q_INTERP_QBD_ENTRY_SIZE + offsetDelta);
  return bytes + lines;
}

// A compiled line is its block's byte length, its token count and the block, where a zero ends
// each token. The count is passed in, not derived, so that a case can give a wrong one.
std::string line(const std::string& block, uint32_t count) {
  std::string s;
  put32(&s, static_cast<uint32_t>(block.size()));
  put32(&s, count);
  return s + block;
}

std::string end() {
  std::string s;
  put32(&s, 0);
  return s;
}

TEST_F(InterpArchive, AFirstLineOfLengthZeroRunsNothing) {
  // The literal is split before the 5 because \05 would be one octal escape, and the length 12 is
  // given because a plain literal would stop at its first zero.
  korv3test::writeFile("interp.qbd", archiveOf(end() +
                                               line(std::string("var\0hit\0=\0"
                                                                "5\0",
                                                                12),
                                                    4) +
                                               end()));
  EXPECT_TRUE(interp_->Source("a.gs"));  // no source file: the compiled copy runs
  EXPECT_EQ(hit_, 0);
  EXPECT_EQ(interp_->TextScriptsOpened(), 0);
}

TEST_F(InterpArchive, DamagedArchivesAreRefusedWholeWithOneReport) {
  // Run from the archive this would set hit to 5, while the text of a.gs sets 3, so the value
  // shows which copy ran.
  const std::string good = line(std::string("var\0hit\0=\0"
                                            "5\0",
                                            12),
                                4);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"line longer than the buffer", archiveOf(line(std::string(1025, '\0'), 1025) + end())},
      {"17 tokens", archiveOf(line(std::string(17, '\0'), 17) + end())},
      {"count differs from the tokens", archiveOf(line(std::string("a\0b\0", 4), 3) + end())},
      {"block not terminated", archiveOf(line("ab", 1) + end())},
      {"no end of script", archiveOf(good)},
      {"line past the end", archiveOf(good.substr(0, good.size() - 3))},
      {"path not terminated", archiveOf(good + end(), std::string(130, 'p'))},
      {"offset outside the file", archiveOf(good + end(), "a.gs", 1000)},
      {"empty", ""},
      {"wrong magic", std::string("\x19\x11\x97\x09\x07\0\0\0\0\0\0\0", 12)},
      {"wrong version", std::string("\x19\x11\x97\x08\x06\0\0\0\0\0\0\0", 12)},
      {"short directory", archiveOf(good + end()).substr(0, 60)},
  };
  for (const Case& c : cases) {
    // A new interpreter opens this case's archive afresh and counts its text scripts from zero.
    NewInterp();
    hit_ = 0;
    qErrClearRecords();
    korv3test::writeFile("interp.qbd", c.bytes);
    korv3test::writeFile("a.gs", "var hit = 3\n");
    EXPECT_TRUE(interp_->Source("a.gs")) << c.what;
    // The second run shows that the refusal is remembered: two scripts from text, but still one
    // report.
    EXPECT_TRUE(interp_->Source("a.gs")) << c.what;
    EXPECT_EQ(hit_, 3) << c.what;
    EXPECT_EQ(interp_->TextScriptsOpened(), 2) << c.what;
    EXPECT_EQ(qErrCount("Compiled script archive interp.qbd is damaged"), 1) << c.what;
  }
}

TEST(InterpCompile, RefusesLinesTheInterpreterWouldRefuse) {
  std::string out, error;
  EXPECT_FALSE(interpcompile::compileText(std::string(1024, 'a') + "\n", &out, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
  EXPECT_FALSE(interpcompile::compileText("ok\n0 1 2 3 4 5 6 7 8 9 a b c d e f g\n", &out, &error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
  out.clear();
  ASSERT_TRUE(interpcompile::compileText("# nothing\n\na,,b # c\n", &out, &error));
  // The comment and the empty line leave nothing behind. "a,,b" keeps its empty middle token: 2 +
  // 1 + 2 = 5 bytes and 3 tokens.
  EXPECT_EQ(out, line(std::string("a\0\0b\0", 5), 3) + end());
}

}  // namespace
