// The archive file: layout, lookups, reads, string encoding and damaged directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qError.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

using korv3test::readBytes;
using korv3test::writeFile;

// Checks the archive format from both sides: files written by CQArchive are compared byte by byte,
// and files assembled by hand are given to it to open. The layout under test is the entry data,
// then one 148-byte record per entry, then an 8-byte trailer with version and count. The small
// helpers build and decode these little-endian words. Tests write files under fixed names in the
// current directory, and a writing archive has to be closed or destroyed before its file is read
// back.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The inverse of u32At; the string starts with four zero bytes, so embedded zeros survive
// concatenation.
std::string u32(uint32_t v) {
  std::string s(4, 0);
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// A directory entry as the file holds it.
std::string entry(uint32_t offset, uint32_t size, const char* name) {
  // Offset and size take 8 bytes and the name field 64, which makes 72; the remaining 76 bytes,
  // flags, source and time, stay zero. The name must not exceed 64 characters or the copy overruns
  // the field.
  std::string e = u32(offset) + u32(size);
  std::string n(64, 0);
  std::memcpy(n.data(), name, std::strlen(name));
  return e + n + std::string(148 - 72, 0);
}

// Reuses one object and one file name, so it also shows that Create after Close starts afresh:
// neither the entry nor its data byte is carried over.
TEST(Archive, EmptyArchiveIsItsTrailer) {
  CQArchive out;
  ASSERT_EQ(out.Create("empty.qar"), 1);
  out.AddEntry("x", "1", 1);  // an entry makes it dirty ...
  out.Close();
  ASSERT_EQ(out.Create("empty.qar"), 1);  // ... but a fresh one without entries
  EXPECT_EQ(out.Close(), 1);
  auto bytes = readBytes("empty.qar");
  // Just the trailer: 4 bytes of version 1 and 4 bytes of count 0.
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(u32At(bytes, 0), 1u);
  EXPECT_EQ(u32At(bytes, 4), 0u);
  CQArchive in;
  ASSERT_EQ(in.Open("empty.qar"), 1);
  EXPECT_EQ(in.GetCount(), 0);
  EXPECT_EQ(in.Find("x"), -1);
}

TEST(Archive, WrittenArchiveReadsBackIdentical) {
  const char ten[] = "0123456789", five[] = "abcde";
  // The two halves differ, so swapped words would show up in the checks of the stored time.
  plFileTime stamp{0x89ABCDEFu, 0x01D2u};
  {
    CQArchive out;
    ASSERT_EQ(out.Create("three.qar"), 1);
    EXPECT_EQ(out.AddEntry("ten.bin", ten, 10, "src\\ten.txt", &stamp), 1);
    EXPECT_EQ(out.AddEntry("none.bin", nullptr, 0), 1);
    EXPECT_EQ(out.AddEntry("five.bin", five, 5), 1);
  }  // the destructor closes and writes the directory
  auto bytes = readBytes("three.qar");
  // 15 data bytes, three records of 148 and the trailer: 15 + 444 + 8 = 467.
  ASSERT_EQ(bytes.size(), 15u + 3 * 148 + 8);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), "0123456789abcde");
  EXPECT_EQ(u32At(bytes, bytes.size() - 8), 1u);
  EXPECT_EQ(u32At(bytes, bytes.size() - 4), 3u);
  // Field by field at the documented offsets.
  EXPECT_EQ(u32At(bytes, 15 + 72), 2u);  // flags: source recorded
  // The source path starts 76 bytes into the record and is read up to its terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[15 + 76])), "src\\ten.txt");
  EXPECT_EQ(u32At(bytes, 15 + 140), 0x89ABCDEFu);
  EXPECT_EQ(u32At(bytes, 15 + 144), 0x01D2u);
  // The second record begins 148 bytes after the first; it was added without a source, so its
  // flags are 0.
  EXPECT_EQ(u32At(bytes, 15 + 148 + 72), 0u);

  CQArchive in;
  ASSERT_EQ(in.Open("three.qar"), 1);
  ASSERT_EQ(in.GetCount(), 3);
  // The empty entry still has an offset, 10, which is also where the next one starts, since it
  // takes up no data.
  struct Want {
    const char* name;
    uint32_t offset, size;
    const char* data;
  } want[] = {{"ten.bin", 0, 10, ten}, {"none.bin", 10, 0, ""}, {"five.bin", 10, 5, five}};
  for (int i = 0; i < 3; ++i) {
    const qArchiveEntry* e = in.GetEntry(i);
    EXPECT_STREQ(e->name, want[i].name);
    EXPECT_EQ(e->offset, want[i].offset);
    EXPECT_EQ(e->size, want[i].size);
    char buf[16] = {};
    uint32_t size = sizeof buf;
    EXPECT_EQ(in.Read(i, buf, &size), 0);
    EXPECT_EQ(size, want[i].size);
    EXPECT_EQ(std::string(buf, size), want[i].data);
  }
  EXPECT_EQ(in.GetEntry(0)->time.low, stamp.low);
  // Lookup ignores case but needs the whole name, so "ten" does not find "ten.bin".
  EXPECT_EQ(in.Find("TEN.BIN"), 0);
  EXPECT_EQ(in.Find("Five.Bin"), 2);
  EXPECT_EQ(in.Find("ten"), -1);
}

TEST(Archive, ReadSeekAndBadIndexes) {
  {
    CQArchive out;
    ASSERT_EQ(out.Create("r.qar"), 1);
    // Padding, so that the entry under test starts at offset 3 and a read that ignored the offset
    // would return wrong bytes.
    out.AddEntry("pad", "xyz", 3);
    out.AddEntry("ten", "0123456789", 10);
  }
  CQArchive in;
  ASSERT_EQ(in.Open("r.qar"), 1);
  char buf[10];
  uint32_t size = 4;
  // A buffer of 4 for 10 bytes is refused, and size comes back as the room needed, ready for a
  // second try.
  EXPECT_EQ(in.Read(1, buf, &size), Q_ARCHIVE_TOO_SMALL);
  EXPECT_EQ(size, 10u);
  size = 10;
  EXPECT_EQ(in.Read(1, buf, &size), 0);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  size = 10;
  EXPECT_EQ(in.Read(1, nullptr, &size), 0);  // only the size
  // An arbitrary mark that must survive both calls: a bad index leaves the caller's size alone.
  // With two entries, index 2 is the first one past the end.
  size = 77;
  EXPECT_EQ(in.Read(2, buf, &size), Q_ARCHIVE_BAD_INDEX);
  EXPECT_EQ(in.Read(-1, buf, &size), Q_ARCHIVE_BAD_INDEX);
  EXPECT_EQ(size, 77u);
  // Seek hands out the archive's own handle at the entry's data: the position is shared.
  uint32_t entrySize = 0;
  plFileHandle h = in.Seek(1, &entrySize);
  ASSERT_EQ(h, in.GetHandle());
  EXPECT_EQ(entrySize, 10u);
  char two[2];
  plFileRead(h, two, 2, nullptr);
  EXPECT_EQ(std::string(two, 2), "01");
  // The entry starts at 3 and two bytes were read, so the shared position is 5.
  EXPECT_EQ(plFileSeek(h, 0, PL_SEEK_CURRENT), 5);
  EXPECT_EQ(in.Seek(2, nullptr), PL_INVALID_FILE);
  EXPECT_EQ(in.Seek(-1, nullptr), PL_INVALID_FILE);
}

// Counts its calls through user, so the test can tell that the archive ran it exactly once.
uint32_t writeHello(plFileHandle file, void* user) {
  *static_cast<int*>(user) += 1;
  return static_cast<uint32_t>(qFileWriteString(file, "hello"));
}

TEST(Archive, EntryWriterAndStrings) {
  int calls = 0;
  {
    CQArchive out;
    ASSERT_EQ(out.Create("w.qar"), 1);
    out.AddEntry("first", "ab", 2);
    EXPECT_EQ(out.AddEntryWith("greeting", writeHello, &calls, "hello.txt"), 1);
    // A string is stored as a 4-byte length and its characters without a terminator: 4 + 5 = 9.
    // The entry can be inspected before the archive is closed.
    EXPECT_EQ(out.GetEntry(1)->size, 9u);
    EXPECT_NE(out.GetEntry(1)->time.high, 0u);  // the archive's own time
  }
  EXPECT_EQ(calls, 1);
  CQArchive in;
  ASSERT_EQ(in.Open("w.qar"), 1);
  plFileHandle h = in.Seek(in.Find("greeting"), nullptr);
  char* text = nullptr;
  EXPECT_EQ(qFileReadString(h, &text), 9);
  EXPECT_STREQ(text, "hello");
  // The reader allocates the text with malloc's family, so the caller releases it with free.
  std::free(text);
}

TEST(Archive, StringEncoding) {
  plFileHandle f = plFileCreate("s.bin");
  ASSERT_NE(f, PL_INVALID_FILE);
  // A null text is written as a bare length, 4 bytes; "abc" takes 4 + 3 = 7 and therefore starts
  // at offset 4.
  EXPECT_EQ(qFileWriteString(f, nullptr), 4);
  EXPECT_EQ(qFileWriteString(f, "abc"), 7);
  // A length that does not fit the bytes left.
  std::string bad = u32(0xFFFFFFFFu);
  plFileWrite(f, bad.data(), 4, nullptr);
  plFileSeek(f, 0, PL_SEEK_BEGIN);
  char* text = nullptr;
  EXPECT_EQ(qFileReadString(f, &text), 4);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");  // a NULL text reads back empty, not null
  std::free(text);
  EXPECT_EQ(qFileReadString(f, &text, 2), -1);  // longer than the caller allows
  // Back to the start of "abc", because the refused read may have moved the position.
  plFileSeek(f, 4, PL_SEEK_BEGIN);
  EXPECT_EQ(qFileReadString(f, &text), 7);
  EXPECT_STREQ(text, "abc");
  std::free(text);
  qErrSetEcho(0);
  // The position is now 11, at the length 0xFFFFFFFF with nothing behind it. The refusal must also
  // reset text to null, so the caller has nothing to free.
  EXPECT_EQ(qFileReadString(f, &text), -1);
  EXPECT_EQ(text, nullptr);
  plFileClose(f);
}

// Damaged or foreign files are refused with a report instead of being trusted.
TEST(Archive, DamagedFilesAreRefused) {
  std::string data = "0123456789";
  // The data is 10 bytes, so the directory starts at offset 10: 8 + 5 = 13 and 0 + 11 both pass
  // it. The two overflow cases need wide arithmetic: 0x80000000 records of 148 bytes come to 0 in
  // 32 bits, and 0xFFFFFFF0 + 0x20 wraps to 0x10.
  struct Case {
    const char* what;
    std::string bytes;
    const char* report;
  } cases[] = {
      {"too short", "1234567", "too short"},
      {"version 2", u32(2) + u32(0), "version 2"},
      {"count beyond the file", data + u32(1) + u32(1000), "does not fit"},
      {"count that overflows", u32(1) + u32(0x80000000u), "does not fit"},
      {"entry past the data", data + entry(8, 5, "a") + u32(1) + u32(1), "outside"},
      {"entry in the directory", data + entry(0, 11, "a") + u32(1) + u32(1), "outside"},
      {"offset wrapping", data + entry(0xFFFFFFF0u, 0x20, "a") + u32(1) + u32(1), "outside"},
  };
  qErrSetEcho(0);
  for (auto& c : cases) {
    writeFile("bad.qar", c.bytes);
    // Cleared per case, so the count of 1 below belongs to this file alone.
    qErrClearRecords();
    CQArchive in;
    EXPECT_EQ(in.Open("bad.qar"), 0) << c.what;
    // A refused archive must look empty, not half loaded, so a caller that ignores the result
    // finds no entries.
    EXPECT_EQ(in.GetCount(), 0) << c.what;
    EXPECT_EQ(qErrCount(c.report), 1) << c.what;
    EXPECT_EQ(in.Find("a"), -1) << c.what;
  }
  // A well-formed neighbour of the last cases opens.
  writeFile("good.qar", data + entry(0, 10, "a") + u32(1) + u32(1));
  CQArchive good;
  EXPECT_EQ(good.Open("good.qar"), 1);
  EXPECT_EQ(good.Find("A"), 0);
}

TEST(Archive, OpenAndCreateFailuresAreReported) {
  qErrSetEcho(0);
  qErrClearRecords();
  CQArchive a;
  EXPECT_EQ(a.Open("no\\such.qar"), 0);
  EXPECT_EQ(qErrCount("file(no\\such.qar), GetLastError(0x00000002)"), 1);
  // A failed open leaves no path behind.
  EXPECT_EQ(a.GetPath(), nullptr);
  EXPECT_EQ(a.Create("no_dir\\x.qar"), 0);
  // The records were not cleared in between, so this shorter text matches the report of the failed
  // open as well as the new one.
  EXPECT_EQ(qErrCount("GetLastError(0x00000002)"), 2);
}

// A name of 64 characters fills the field and leaves no room for a terminator, so the comparison
// has to stop at the field's end.
TEST(Archive, NameOf64CharactersMatchesWholly) {
  std::string name64(64, 'n');
  {
    CQArchive out;
    ASSERT_EQ(out.Create("long.qar"), 1);
    out.AddEntry(name64.c_str(), "x", 1);
  }
  CQArchive in;
  ASSERT_EQ(in.Open("long.qar"), 1);
  EXPECT_EQ(in.Find(name64.c_str()), 0);
  // One character more or one less must both miss; a comparison limited to 64 characters would
  // wrongly accept the longer name.
  EXPECT_EQ(in.Find((name64 + "x").c_str()), -1);
  EXPECT_EQ(in.Find(name64.substr(0, 63).c_str()), -1);
}

}  // namespace
