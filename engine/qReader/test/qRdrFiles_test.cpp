// Search-path lists, the reader search path, reader archives and opening files by name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qArchive.h"
#include "qError.h"
#include "qReader.h"
#include "rdrDump.h"
#include "testSupport.h"

namespace {

using korv3test::writeFile;

std::vector<std::string> dirsOf(qList* list) {
  std::vector<std::string> out;
  for (int i = 0; i < qListCount(list); ++i) out.push_back(static_cast<const char*>(qListGetAt(list, i)));
  return out;
}

class PathList : public ::testing::Test {
 protected:
  // The directories must exist before a list is built from them, since a path list leaves out
  // those it cannot find.
  void SetUp() override {
    qListPoolInit(16);
    for (const char* d : {"a", "b", "c"}) std::filesystem::create_directories(d);
  }
  void TearDown() override {
    // Directories of destroyed lists live on in the default list, so without this a later test
    // could find files through them.
    qPathListFreeDefault();
    qListPoolTerm();
  }
};

// Each directory goes to the front: a, then b a, then c b a. The empty part between the semicolons
// and the missing directory add nothing, nor does a repeated or null one later.
TEST_F(PathList, LaterDirectoriesComeFirstAndDuplicatesAreSkipped) {
  qList* list = qPathListCreate("a;;b;missing;c");
  EXPECT_EQ(dirsOf(list), (std::vector<std::string>{"c", "b", "a"}));
  qPathListAdd(list, "a");
  EXPECT_EQ(qListCount(list), 3);
  qPathListAdd(list, nullptr);
  EXPECT_EQ(qListCount(list), 3);
  qPathListDestroy(list);
}

// The directory part of the request is dropped and the name matches without regard to case:
// b/Unit.QRD is found, yet the result carries the name as it was asked for.
TEST_F(PathList, FindUsesOnlyTheNameAndExtension) {
  writeFile("b/Unit.QRD", "x");
  writeFile("a/unit.qrd", "x");
  qList* list = qPathListCreate("a;b");
  EXPECT_STREQ(qPathListFind(list, "c:\\somewhere\\else\\unit.qrd"), "b\\unit.qrd");  // b came last: first
  EXPECT_EQ(qPathListFind(list, "nothing.qrd"), nullptr);
  qPathListDestroy(list);
}

TEST_F(PathList, TrailingBackslashIsDroppedWhenFound) {
  writeFile("a/f.txt", "x");
  qList* list = qPathListCreate("a\\");
  // The result has one backslash between directory and name, and the lookup leaves the list's own
  // entry as "a".
  EXPECT_STREQ(qPathListFind(list, "f.txt"), "a\\f.txt");
  EXPECT_EQ(dirsOf(list), (std::vector<std::string>{"a"}));
  qPathListDestroy(list);
}

// Destroying a list hands its directories to the default list, which a null list stands for. A
// lookup that fails in its own list goes on there, until qPathListClear(nullptr) empties it.
TEST_F(PathList, DirectoriesOutliveTheirListInTheDefaultList) {
  writeFile("c/g.txt", "x");
  qList* list = qPathListCreate("c");
  qPathListDestroy(list);
  EXPECT_STREQ(qPathListFind(nullptr, "g.txt"), "c\\g.txt");
  qList* other = qPathListCreate("a");
  EXPECT_STREQ(qPathListFind(other, "g.txt"), "c\\g.txt");  // then the default list
  FILE* f = qPathListOpen(other, "g.txt", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  qPathListDestroy(other);
  qPathListClear(nullptr);
  EXPECT_EQ(qPathListFind(nullptr, "g.txt"), nullptr);
}

// ---- reader files ------------------------------------------------------------------------------

void writeArchive(const char* path, std::vector<std::pair<const char*, const char*>> entries) {
  CQArchive out;
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(out.Create(path), 1);
  for (auto& [name, text] : entries) {
    qRdrValue* tree = qRdrParseText(text, std::strlen(text));
    ASSERT_NE(tree, nullptr) << name;
    std::vector<uint8_t> bytes;
    // Entries hold the binary form, because qRdrOpen decodes what it finds in an archive with
    // qRdrReadBuffer and never parses it as text.
    qRdrEncode(tree, &bytes);
    qRdrFree(tree);
    out.AddEntry(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
}

// A failed open shows as "null", while a file without definitions gives the empty list "()";
// qRdrFree accepts both results.
std::string openDump(const char* path, const char* extra = nullptr) {
  qRdrValue* tree = qRdrOpen(path, extra, 0);
  std::string out = rdrDump(tree);
  qRdrFree(tree);
  return out;
}

class ReaderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(16);
    writeFile("data/common/qrdr/detail.qrd", "(from loose)\n");
    writeFile("data/common/qrdr/other.qrd", "(other loose)\n");
    std::filesystem::create_directories("run");
    ASSERT_EQ(qRdrInit("data\\common\\qrdr"), 0);
  }
  void TearDown() override {
    // The order matters: qRdrTerm destroys the reader search path, which moves its directories to
    // the default list, so that list is freed next and the pool ends last.
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
  }
};

TEST_F(ReaderFiles, LooseFilesThroughTheSearchPath) {
  EXPECT_EQ(openDump("detail.qrd"), "((\"from\" \"loose\"))");
  // No file exists at this path as written, so the search path is tried with the bare name.
  EXPECT_EQ(openDump("any\\dir\\other.qrd"), "((\"other\" \"loose\"))");
  EXPECT_EQ(openDump("missing.qrd"), "null");
  writeFile("data/common/qrdr/broken.qrd", "(a (b)\n");
  qErrSetEcho(0);
  EXPECT_EQ(openDump("broken.qrd"), "null");
  // qRdrInit returns at once while the archive list exists, so "elsewhere" never reaches
  // qRdrSetPath.
  EXPECT_EQ(qRdrInit("elsewhere"), 0);  // a second call changes nothing
  EXPECT_EQ(openDump("detail.qrd"), "((\"from\" \"loose\"))");
}

// A damaged definition is reported by the file's name: a text that is no text (bytes a text
// never holds) is refused, one cut short too, one that holds nothing is read as it stands, and
// so is one whose last line has no line break (cut between two whole definitions).
TEST_F(ReaderFiles, DamagedFilesAreReportedByName) {
  struct Case {
    const char* name;
    std::string text;
    const char* dump;
    const char* report;
  };
  // Offsets count from 0: "(a " fills 0 to 2, so the bad byte of noise.qrd is at 3. The length 8
  // given for nul.qrd keeps its two NULs in the string. In tabs.qrd the final form feed is skipped
  // as a blank, so the text still ends in a line break. In cut.qrd one line break comes before the
  // end, which makes the last line number 2.
  const Case cases[] = {
      {"noise.qrd", std::string("(a \x01\x9c b)\n"), "null",
       "reader: data\\common\\qrdr\\noise.qrd is no text definition (byte 0x01 at offset 3)"},
      {"nul.qrd", std::string("(a b)\n\0\0", 8), "null",
       "reader: data\\common\\qrdr\\nul.qrd is no text definition (byte 0x00 at offset 6)"},
      {"empty.qrd", "", "()", "reader: data\\common\\qrdr\\empty.qrd holds no definitions"},
      {"comments.qrd", "; only a comment\n", "()", "reader: data\\common\\qrdr\\comments.qrd holds no definitions"},
      {"quote.qrd", "(a \"b)\n", "null",
       "reader: data\\common\\qrdr\\quote.qrd: parentheses do not pair up or nest too deep"},
      {"tabs.qrd", "(a\tb)\r\n\f", "((\"a\" \"b\"))", nullptr},
      {"cut.qrd", "(a b)\n(c d)", "((\"a\" \"b\") (\"c\" \"d\"))",
       "reader: data\\common\\qrdr\\cut.qrd ends inside its line 2: the file may be cut short"},
  };
  qErrSetEcho(0);
  for (const Case& c : cases) {
    writeFile(std::string("data/common/qrdr/") + c.name, c.text);
    // Cleared for each case, so the counts below cover this one file and a null report can demand
    // that nothing was recorded.
    qErrClearRecords();
    const std::string dump = openDump(c.name);
    if (c.dump) {
      EXPECT_EQ(dump, c.dump) << c.name;
    }
    if (c.report)
      EXPECT_EQ(qErrCount(c.report), 1) << c.name;
    else
      EXPECT_EQ(qErrCount(nullptr), 0) << c.name;
  }
}

TEST_F(ReaderFiles, ExtraDirectoriesJoinTheDefaultList) {
  writeFile("mission/m1.qrd", "(mission)\n");
  // This must come before the call with "mission": that call's temporary list passes its directory
  // to the default list when destroyed, and from then on the bare name is found.
  EXPECT_EQ(openDump("m1.qrd"), "null");
  EXPECT_EQ(openDump("m1.qrd", "mission"), "((\"mission\"))");
  EXPECT_STREQ(qRdrFindFile("m1.qrd", nullptr), "mission\\m1.qrd");           // through the default list
  EXPECT_STREQ(qRdrFindFile("mission\\m1.qrd", nullptr), "mission\\m1.qrd");  // the path as given
}

TEST_F(ReaderFiles, SetAndAddPath) {
  writeFile("w1/world.qrd", "(one)\n");
  writeFile("w2/world.qrd", "(two)\n");
  // Setting the path replaces the directories, whereas adding puts w2 ahead of w1, so the same
  // name then opens the other file.
  qRdrSetPath("w1");
  EXPECT_EQ(openDump("world.qrd"), "((\"one\"))");
  qRdrAddPath("w2");
  EXPECT_EQ(openDump("world.qrd"), "((\"two\"))");
}

// Archives are searched in the order they were opened, so the first detail.qrd hides the one in
// second.qbd.
TEST_F(ReaderFiles, ArchiveEntryWinsOverTheLooseFile) {
  writeArchive("run/reader.qbd", {{"detail.qrd", "(from archive)"}});
  writeArchive("run/second.qbd", {{"detail.qrd", "(second)"}, {"extra.qrd", "(extra 1)"}});
  ASSERT_EQ(qRdrOpenArchive("run\\reader.qbd", 1), 1);
  ASSERT_EQ(qRdrOpenArchive("run\\second.qbd", 0), 1);
  EXPECT_EQ(openDump("DETAIL.QRD"), "((\"from\" \"archive\"))");
  // The loose file exists at exactly this path, but qRdrOpen strips the directories and asks the
  // archives first.
  EXPECT_EQ(openDump("data\\common\\qrdr\\detail.qrd"), "((\"from\" \"archive\"))");
  EXPECT_EQ(openDump("extra.qrd"), "((\"extra\" 1))");
  EXPECT_EQ(openDump("other.qrd"), "((\"other\" \"loose\"))");
  uint32_t size = 0;
  EXPECT_NE(qRdrFindInArchives("Extra.Qrd", &size), PL_INVALID_FILE);
  EXPECT_EQ(size, 37u);  // 8 + 8 + (8 + 5) + 8
  EXPECT_EQ(qRdrFindInArchives("none.qrd"), PL_INVALID_FILE);

  qRdrCloseArchives(0);  // the mission's archives go, the kept one stays
  EXPECT_EQ(openDump("extra.qrd"), "null");
  EXPECT_EQ(openDump("detail.qrd"), "((\"from\" \"archive\"))");
  // Closing takes the kept archive off the list and appends it again; a second round shows that it
  // really went back and was not deleted.
  qRdrCloseArchives(0);
  EXPECT_EQ(openDump("detail.qrd"), "((\"from\" \"archive\"))");
  qRdrCloseArchives(1);
  EXPECT_EQ(openDump("detail.qrd"), "((\"from\" \"loose\"))");
}

TEST_F(ReaderFiles, BadArchivesAndEntries) {
  qErrSetEcho(0);
  EXPECT_EQ(qRdrOpenArchive("run\\missing.qbd", 1), 0);
  writeFile("run/bad.qbd", std::string("\x03\x00\x00\x00\xff\xff\xff\xff", 8) + std::string(8, 0));
  {
    CQArchive out;
    ASSERT_EQ(out.Create("run/damaged.qbd"), 1);
    out.AddEntry("detail.qrd", "\x03\x00\x00\x00\xff\xff\xff\xff", 8);  // a string longer than the entry
  }
  ASSERT_EQ(qRdrOpenArchive("run\\damaged.qbd", 0), 1);
  qErrClearRecords();
  // The loose detail.qrd is sound, but a damaged entry ends the open with null and does not fall
  // back to it.
  EXPECT_EQ(openDump("detail.qrd"), "null");
  EXPECT_EQ(qErrCount("detail.qrd is damaged"), 1);
}

}  // namespace

namespace {

// The reader archive that tools/rdrArchive made (with -D FRENCH_BUILD) from the text fixtures
// of the fuzz corpus holds the trees the game reads from those texts.
TEST_F(ReaderFiles, ToolMadeArchiveHoldsTheTextTrees) {
  // The define must be in place before the texts are parsed, so that their conditions take the
  // same branches as when the archive was made. No value is needed, as qRdrIsDefined compares
  // names only.
  qRdrDefine("FRENCH_BUILD", nullptr);
  std::string source = KORV3_SOURCE_DIR;
  ASSERT_EQ(qRdrOpenArchive((source + "/fuzz/corpus/archiveDir/reader.qbd").c_str(), 1), 1);
  int compared = 0;
  for (const auto& file : std::filesystem::directory_iterator(source + "/fuzz/corpus/rdrText")) {
    std::string name = file.path().filename().string();
    std::string text = korv3test::readFile(file.path().string());
    std::string fromText = rdrParseDump(text);
    // Without this check, a text that fails to parse would match an entry that fails to open, both
    // being "null".
    ASSERT_NE(fromText, "null") << name;
    EXPECT_EQ(openDump(name.c_str()), fromText) << name;
    ++compared;
  }
  // The exact count keeps the test from passing with few or no files compared; it has to change
  // along with the fixtures.
  EXPECT_EQ(compared, 6);
}

}  // namespace
