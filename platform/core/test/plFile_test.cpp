// File handles: open, create, read/write/seek, size, time and error codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "core/plFile.h"
#include "testSupport.h"

namespace {

// Takes file handles through creating, reading, writing and seeking on real files, then through
// their failures. A failed call answers with false, -1 or PL_INVALID_FILE, and the reason is
// fetched afterwards with plFileLastError. Handles are plain values with no owner, so a test that
// opens one closes it itself.
TEST(FileHandle, CreateTruncatesAndReadsBackThroughWindowsPaths) {
  korv3test::writeFile("Data/Old.bin", "old contents that are long");
  plFileHandle f = plFileCreate("data\\OLD.BIN");  // an existing file found whatever its case
  ASSERT_NE(f, PL_INVALID_FILE);
  EXPECT_EQ(plFileSize(f), 0);
  uint32_t put = 0;
  EXPECT_TRUE(plFileWrite(f, "hello world", 11, &put));
  EXPECT_EQ(put, 11u);
  // Five back from the end of 11 bytes is position 6, where "world" begins.
  EXPECT_EQ(plFileSeek(f, -5, PL_SEEK_END), 6);
  char buf[16] = {};
  uint32_t got = 0;
  EXPECT_TRUE(plFileRead(f, buf, sizeof buf, &got));
  EXPECT_EQ(got, 5u);  // short only at the end of the file
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(plFileSeek(f, -100, PL_SEEK_CURRENT), -1);  // before the start: refused
  EXPECT_EQ(plFileSeek(f, 0, PL_SEEK_CURRENT), 11);     // and the position is kept
  EXPECT_TRUE(plFileClose(f));
  // Read under the original spelling: the contents were replaced in place.
  EXPECT_EQ(korv3test::readFile("Data/Old.bin"), "hello world");
}

TEST(FileHandle, ReadersOfOneHandleShareItsPosition) {
  korv3test::writeFile("p.bin", "abcdef");
  plFileHandle f = plFileOpenRead("p.bin");
  ASSERT_NE(f, PL_INVALID_FILE);
  // Copying the handle opens nothing new, so the second read continues after the first and gets
  // 'b'.
  plFileHandle same = f;
  char c;
  plFileRead(f, &c, 1, nullptr);
  plFileRead(same, &c, 1, nullptr);
  EXPECT_EQ(c, 'b');
  EXPECT_FALSE(plFileWrite(f, "x", 1, nullptr));  // opened for reading only
  plFileClose(f);
}

TEST(FileHandle, LastWriteTimeCountsFrom1601) {
  korv3test::writeFile("t.bin", "x");
  // The first entry is the access time, the second the write time under test.
  struct timespec times[2] = {{0, 0}, {1000000000, 500}};  // 2001-09-09T01:46:40Z + 500 ns
  ASSERT_EQ(::utimensat(AT_FDCWD, "t.bin", times, 0), 0);
  plFileHandle f = plFileOpenRead("t.bin");
  plFileTime t{};
  ASSERT_TRUE(plFileGetTime(f, &t));
  uint64_t ticks = (static_cast<uint64_t>(t.high) << 32) | t.low;
  // Ticks are 100 ns long: the span from 1601 to 1970, then 1000000000 seconds of 10000000 ticks,
  // then 500 ns as 5 ticks.
  EXPECT_EQ(ticks, 116444736000000000ull + 1000000000ull * 10000000ull + 5);
  plFileClose(f);
}

TEST(FileHandle, FailuresLeaveWindowsCodes) {
  struct Case {
    const char* path;
    uint32_t code;
  } cases[] = {{"missing.bin", 2}, {".", 5}};
  for (auto& c : cases) {
    EXPECT_EQ(plFileOpenRead(c.path), PL_INVALID_FILE) << c.path;
    EXPECT_EQ(plFileLastError(), c.code) << c.path;
    EXPECT_STRNE(plFileLastErrorText(), "") << c.path;
  }
  EXPECT_FALSE(plFileClose(PL_INVALID_FILE));
  EXPECT_EQ(plFileLastError(), 6u);
  // -1 keeps a bad handle apart from an empty file, whose size is 0.
  EXPECT_EQ(plFileSize(PL_INVALID_FILE), -1);
}

}  // namespace
