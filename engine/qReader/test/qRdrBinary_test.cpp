// The binary form of reader values: the documented encoding, round trips and damaged data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qError.h"
#include "qReader.h"
#include "rdrDump.h"
#include "testSupport.h"

namespace {

// Writes v low byte first: the shift brings byte i down and the cast keeps its low eight bits, so
// u32(0x0102) gives 02 01 00 00.
std::string u32(uint32_t v) {
  std::string s(4, 0);
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::vector<uint8_t> encode(const qRdrValue* v) {
  std::vector<uint8_t> out;
  qRdrEncode(v, &out);
  return out;
}

// Reads bytes as one value and dumps it; "fail" when the read fails.
std::string readDump(const std::string& bytes, int* consumed = nullptr) {
  qRdrValue v;
  int n = qRdrReadBuffer(bytes.data(), bytes.size(), &v);
  if (consumed) *consumed = n;
  if (n < 0) return "fail";
  std::string out = rdrDump(&v);
  qRdrFreeContents(&v);
  return out;
}

// A stored list count includes slot 0, so it is one more than the number of items. The outer list
// takes 8 bytes (type 4, count 2), the inner one 8 (type 4, count 3), the word 9 (type 3, length
// 1, its letter) and the number 8 (type 1, its value): 8 + 8 + 9 + 8 = 33.
TEST(RdrBinary, OneListOfAWordAndANumberIs33Bytes) {
  qRdrValue* root = qRdrParseText("(a 1)\n", 6);
  ASSERT_NE(root, nullptr);
  std::string want = u32(4) + u32(2) + u32(4) + u32(3) + u32(3) + u32(1) + "a" + u32(1) + u32(1);
  ASSERT_EQ(want.size(), 33u);
  auto bytes = encode(root);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), want);
  int consumed = 0;
  EXPECT_EQ(readDump(want, &consumed), "((\"a\" 1))");
  EXPECT_EQ(consumed, 33);
  qRdrFree(root);
}

TEST(RdrBinary, RoundTripKeepsEveryValue) {
  const char* text = "(name \"two words\" n -5 f 0.1 (deep (deeper ())) \"\" 1e39)\nkey 2147483647\n";
  qRdrValue* root = qRdrParseText(text, std::strlen(text));
  ASSERT_NE(root, nullptr);
  auto bytes = encode(root);
  std::string asRead = readDump(std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(asRead, rdrDump(root));
  qRdrValue back;
  ASSERT_EQ(qRdrReadBuffer(bytes.data(), bytes.size(), &back), static_cast<int>(bytes.size()));
  // Comparing the second encoding byte by byte catches a change that the dump's text might not
  // show.
  EXPECT_EQ(encode(&back), bytes);  // floats keep their bits
  qRdrFreeContents(&back);
  qRdrFree(root);
}

// An empty list has count 1, for slot 0 alone. The unknown type 9 takes only its four type bytes,
// so the next eight are read as the integer 5 and the list still holds two items.
TEST(RdrBinary, EdgeValues) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string tree;
  } cases[] = {
      {"empty list", u32(4) + u32(1), "()"},
      {"empty string is a text", u32(3) + u32(0), "\"\""},
      {"bytes after the value are not looked at", u32(1) + u32(7) + "junk", "7"},
      {"unknown type keeps its place", u32(4) + u32(3) + u32(9) + u32(1) + u32(5), "(?9 5)"},
  };
  qErrSetEcho(0);
  for (auto& c : cases) EXPECT_EQ(readDump(c.bytes), c.tree) << c.what;
  // Only the last case holds an unknown type, so one report is expected.
  EXPECT_EQ(qErrCount("Invalid reader node type in qRdrRead()"), 1);
}

// Every length and count is bounded by the bytes left; damaged data fails the read whole.
TEST(RdrBinary, DamagedDataFailsTheRead) {
  std::string deep;
  // The loop runs Q_RDR_MAX_DEPTH + 2 times, each round opening a list of one item; the integer 0
  // added after it is the innermost item.
  for (int i = 0; i <= Q_RDR_MAX_DEPTH + 1; ++i) deep += u32(4) + u32(2);
  deep += u32(1) + u32(0);
  // A length of 0xFFFFFFFF wraps to a small number if a size is added to it in 32 bits, and
  // 0x80000001 is negative as a 32-bit int.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"type cut short", "\x01\x00"},
      {"integer cut short", u32(1) + "\x01"},
      {"string length wrapping", u32(3) + u32(0xFFFFFFFFu) + "abc"},
      {"string longer than the data", u32(3) + u32(10) + "abc"},
      {"list of no elements", u32(4) + u32(0)},
      {"list count beyond the data", u32(4) + u32(0x40000000u) + u32(1) + u32(1)},
      {"list count beyond int", u32(4) + u32(0x80000001u)},
      {"item cut short after good ones", u32(4) + u32(4) + u32(3) + u32(1) + "a" + u32(1) + u32(2) + u32(3) + u32(5)},
      {"nesting too deep", deep},
  };
  qErrSetEcho(0);
  for (auto& c : cases) EXPECT_EQ(readDump(c.bytes), "fail") << c.what;
  // The same depth minus two levels reads.
  std::string ok;
  for (int i = 0; i < Q_RDR_MAX_DEPTH; ++i) ok += u32(4) + u32(2);
  ok += u32(1) + u32(0);
  EXPECT_NE(readDump(ok), "fail");
}

TEST(RdrBinary, ReadsFromAFileHandleBoundedByTheFile) {
  // The first value takes 8 + 8 + 2 = 18 bytes; after it comes only a string header that promises
  // 1000 bytes.
  korv3test::writeFile("v.bin", u32(4) + u32(2) + u32(3) + u32(2) + "hi" + u32(3) + u32(1000));
  plFileHandle f = plFileOpenRead("v.bin");
  ASSERT_NE(f, PL_INVALID_FILE);
  qRdrValue v;
  EXPECT_EQ(qRdrRead(f, &v), 18);
  EXPECT_EQ(rdrDump(&v), "(\"hi\")");
  EXPECT_EQ(plFileSeek(f, 0, PL_SEEK_CURRENT), 18);  // positioned after the value
  qRdrFreeContents(&v);
  qErrSetEcho(0);
  EXPECT_EQ(qRdrRead(f, &v), -1);  // a string of 1000 bytes in a file with none left
  plFileClose(f);
}

}  // namespace
