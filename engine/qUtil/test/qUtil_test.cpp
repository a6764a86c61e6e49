// Utility module: message library, sockets test, CRC, file helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "core/plCore.h"
#include "qError.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

class LocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    korv3test::writeFile("korv3Msg.msg",
                         "# test catalogue\n"
                         "version 1536\n"
                         "100 MSG_HELLO Hello\n"
                         "101 MSG_SCORE %1 scored %2!d! points\n"
                         "102 MSG_SWAP %2 before %1\n"
                         "103 MSG_NOBREAK no break%0\n"
                         "104 MSG_LINES one\\ntwo%%\n"
                         "105 MSG_TWICE %1 units (%1!d!) of %2\n");
    // The catalogue is written as korv3Msg.msg but opened under a .dll name. A failed ASSERT here
    // keeps the test body from running without messages.
    ASSERT_EQ(qLocInit("korv3Msg.dll"), 1);
  }
  void TearDown() override { qLocTerm(); }
};

TEST_F(LocTest, NamesMapToIds) {
  EXPECT_EQ(qLocVersion(), 1536);
  EXPECT_EQ(qLocGetId("MSG_HELLO"), 100);
  EXPECT_EQ(qLocGetId("MSG_UNKNOWN"), 0);
  EXPECT_EQ(qLocGetId(nullptr), 0);
}

TEST_F(LocTest, FormatCutsTrailingBreakButCountsIt) {
  char buf[64];
  // "Hello" is 5 characters; the line break that ends a message adds 2 to the count, giving 7,
  // though it is cut from the text.
  int n = qLocFormat(buf, sizeof buf, 100);
  EXPECT_STREQ(buf, "Hello");
  EXPECT_EQ(n, 7);
}

TEST_F(LocTest, InsertsExpand) {
  struct Case {
    int id;
    const char* want;
  } cases[] = {{101, "Ann scored 42 points"}, {102, "42x before Ann"}};
  char buf[128];
  // A plain insert reads its argument as text, while !d! reads it as an int, so the argument types
  // must match the message.
  qLocFormat(buf, sizeof buf, 101, "Ann", 42);
  EXPECT_STREQ(buf, cases[0].want);
  // The digit picks the argument, not the place in the text: message 102 names %2 first, so "42x"
  // comes out before "Ann".
  qLocFormat(buf, sizeof buf, 102, "Ann", "42x");
  EXPECT_STREQ(buf, cases[1].want);
}

TEST_F(LocTest, EscapesAndEndMarker) {
  char buf[64];
  // %0 ends the message without a line break, so the count is just the 8 characters of "no break".
  EXPECT_EQ(qLocFormat(buf, sizeof buf, 103), 8);
  EXPECT_STREQ(buf, "no break");
  // The file holds a backslash and an n, which become one newline in the text, and %% becomes a
  // single percent sign.
  qLocFormat(buf, sizeof buf, 104);
  EXPECT_STREQ(buf, "one\ntwo%");
}

TEST_F(LocTest, InsertsTheArgumentsCannotFillAreWrittenAndReportedOnce) {
  char buf[128];
  // Records are cleared first so that the count below covers only this test's reports.
  qErrClearRecords();
  for (int i = 0; i < 3; ++i) {
    // Argument 1 is used as text and again as a number. "six" fits only the first use and %2 has
    // no argument, so two inserts stay as written; three calls still give one report.
    EXPECT_GT(qLocFormat(buf, sizeof buf, 105, "six"), 0);
    EXPECT_STREQ(buf, "six units (%1!d!) of %2");
  }
  EXPECT_EQ(qErrCount("Message 105: 2 insert(s) do not fit the arguments given and are shown as written"), 1);
  qLocFormat(buf, sizeof buf, 101, "Ann");
  EXPECT_STREQ(buf, "Ann scored %2!d! points");
}

TEST_F(LocTest, TooSmallBufferFails) {
  char buf[4];
  // "Hello" needs 6 bytes with its terminator; the call returns 0 rather than a shortened text.
  EXPECT_EQ(qLocFormat(buf, sizeof buf, 100), 0);
}

// Callers show the buffer whatever the length: a message that cannot be given leaves an empty
// text, never what the buffer held before (uninitialised stack text, no terminator).
TEST_F(LocTest, AFailedFormatLeavesAnEmptyText) {
  struct Case {
    const char* what;
    bool library;
    int id, size;
  } cases[] = {{"too small", true, 100, 4}, {"unknown id", true, 999, 64}, {"no library", false, 100, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case without a library must stay last, because nothing loads the catalogue again within
    // the loop.
    if (!c.library) qLocTerm();
    char buf[64];
    // Filling the whole buffer leaves no terminator, so the empty text seen below can only come
    // from the call itself.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(qLocFormat(buf, c.size, c.id, 3), 0);
    EXPECT_STREQ(buf, "");
  }
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(plMsgCatalogFormat(nullptr, 100, buf, sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(LocTest, StringsAndFallbacks) {
  EXPECT_STREQ(qLocString("MSG_HELLO"), "Hello");
  qErrClearRecords();
  // A string that is no known message name is handed back as the text and reported, whereas a
  // lookup by an unknown id gives null.
  EXPECT_STREQ(qLocString("Plain text"), "Plain text");
  EXPECT_EQ(qErrCount("Using non-localized string (Plain text)"), 1);
  EXPECT_EQ(qLocGetString(999), nullptr);
}

TEST_F(LocTest, RingKeepsSixteenTexts) {
  const char* first = qLocGetString(100);
  // The first text and these 15 fill the ring's 16 places; the 17th call below reuses the first
  // place, so a returned pointer is good for only 15 further calls.
  for (int i = 0; i < 15; ++i) qLocGetString(101);
  EXPECT_STREQ(first, "Hello");
  qLocGetString(101);
  EXPECT_STRNE(first, "Hello");
}

TEST(LocMissing, EverythingDegrades) {
  // An earlier test may have left a library loaded, so it is dropped before the failing load.
  qLocTerm();
  EXPECT_EQ(qLocInit("nothere.dll"), 0);
  EXPECT_EQ(qLocGetId("MSG_HELLO"), 0);
  EXPECT_STREQ(qLocString("MSG_HELLO"), "MSG_HELLO");
  char buf[16];
  EXPECT_EQ(qLocFormat(buf, sizeof buf, 1), 0);
  EXPECT_EQ(qLocGetString(1), nullptr);
}

TEST(Winsock, VersionCheck) {
  struct Case {
    int offeredMajor, offeredMinor, askMajor, askMinor, result, gotMajor, gotMinor;
  } cases[] = {
      {2, 2, 2, 0, 1, 2, 0},
      {1, 1, 2, 0, 0, 1, 1},
      {2, 2, 0, 5, 0, 0, 0},
  };
  for (auto& c : cases) {
    plWinsockSetOffered(c.offeredMajor, c.offeredMinor);
    // Both numbers go in as the version asked for and come back as the version obtained: asking
    // 2.0 where 1.1 is offered fails and yields 1.1.
    int major = c.askMajor, minor = c.askMinor;
    EXPECT_EQ(qUtlCheckWinsock(&major, &minor), c.result);
    EXPECT_EQ(major, c.gotMajor);
    EXPECT_EQ(minor, c.gotMinor);
  }
  // The offered version outlives this test, so 2.2 is set again for whatever runs next.
  plWinsockSetOffered(2, 2);
}

TEST(Crc, PublishedValues) {
  struct Case {
    const char* text;
    unsigned want;
  } cases[] = {{"abc", 0x9B73448Cu}, {"123456789", 0x0376E6E7u}};
  for (auto& c : cases) {
    // The caller supplies the all-ones start value, and the result is both returned and stored
    // back. No final inversion is applied, so the values differ from those of zlib's crc32.
    unsigned crc = 0xFFFFFFFFu;
    EXPECT_EQ(qCrc32(&crc, c.text, static_cast<int>(std::strlen(c.text))), c.want) << c.text;
    EXPECT_EQ(crc, c.want);
  }
  unsigned crc = 5;
  EXPECT_EQ(qCrc32(&crc, "x", 0), 5u);
}

TEST(Files, SizeKeepsPosition) {
  korv3test::writeFile("f.bin", "0123456789");
  FILE* f = std::fopen("f.bin", "rb");
  // Starting at offset 3, neither start nor end, shows up a size query that fails to put the
  // position back.
  std::fseek(f, 3, SEEK_SET);
  EXPECT_EQ(qFileSize(f), 10);
  EXPECT_EQ(std::ftell(f), 3);
  std::fclose(f);
  EXPECT_EQ(qFileSize(nullptr), 0);
  // The file was written as f.bin, so the lookup has to ignore case even where the file system
  // does not.
  EXPECT_EQ(qFileExists("F.BIN"), 1);
  EXPECT_EQ(qFileExists("g.bin"), 0);
}

}  // namespace
