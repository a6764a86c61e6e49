// The reader text syntax: tokens, atoms, comments, quoting, parentheses and sections.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../qRdrPrivate.h"
#include "qError.h"
#include "qReader.h"
#include "rdrDump.h"

namespace {

struct Case {
  const char* what;
  std::string text;
  std::string tree;
};

void runCases(const std::vector<Case>& cases) {
  qErrSetEcho(0);
  for (auto& c : cases) EXPECT_EQ(rdrParseDump(c.text), c.tree) << c.what;
}

TEST(RdrText, Syntax) {
  std::string a255(255, 'a'), a256(256, 'a');
  runCases({
      {"empty file", "", "()"},
      {"only comments", "; one\n;two\n", "()"},
      {"one list of six items", "(a 1 b 2.5 c \"x y\")\n", "((\"a\" 1 \"b\" 2.5f \"c\" \"x y\"))"},
      {"nested lists", "(a (b (c)) ())\n", "((\"a\" (\"b\" (\"c\")) ()))"},
      {"atoms touching parentheses", "(a(b)c)\n", "((\"a\" (\"b\") \"c\"))"},
      {"atom kinds", "12abc 1e3 -7 \"12\"\n", "(\"12abc\" 1000f -7 \"12\")"},
      {"quoted parentheses, comment and hash", "(\"(x)\" \";y\" \"#ifdef\")\n", "((\"(x)\" \";y\" \"#ifdef\"))"},
      {"quoted white space kept", "\"a\tb\nc\"\n", "(\"a\tb\nc\")"},
      {"bytes around a quoted string", "pre\"in side\"post x\n", "(\"prein side\" \"x\")"},
      {"empty quoted string", "\"\" x\n", "(\"\" \"x\")"},
      {"comment splices a token", "ab;comment ( \"\ncd ef\n", "(\"abcd\" \"ef\")"},
      {"comment between tokens", "a ;x\n b\n", "(\"a\" \"b\")"},
      {"hash inside a token", "a#b c\n", "(\"a#b\" \"c\")"},
      {"unknown directive skipped", "#pragma x\n", "(\"x\")"},
      {"255-byte token", a255 + " x\n", "(\"" + a255 + "\" \"x\")"},
      {"256-byte token ends its list", "(x " + a256 + "y) z\n", "((\"x\") \"y\")"},
      {"256-byte quoted token", "\"" + a256 + "\" q\n", "()"},
      {"last token without a line break", "a 1", "(\"a\" 1)"},
      {"quoted string never closed", "a \"bc", "(\"a\")"},
      {"CR LF line ends", "(a 1)\r\n(b 2)\r\n", "((\"a\" 1) (\"b\" 2))"},
      {"high bytes are ordinary bytes", "\xe9t\xe9 x\n", "(\"\xe9t\xe9\" \"x\")"},
  });
}

TEST(RdrText, Numbers) {
  runCases({
      {"integer limits clamp", "99999999999 -99999999999 2147483647 -2147483648\n",
       "(2147483647 -2147483648 2147483647 -2147483648)"},
      {"signs and points", "+5 -0 1. .5 -.25 +1e2 2E-1\n", "(5 0 1f 0.5f -0.25f 100f 0.2f)"},
      {"not numbers", ". - + 1e 1e+ e5 0x10 inf nan 1,5 1.2.3\n",
       "(\".\" \"-\" \"+\" \"1e\" \"1e+\" \"e5\" \"0x10\" \"inf\" \"nan\" \"1,5\" \"1.2.3\")"},
      {"float rounding and overflow", "0.1 1e39 -1e39 1e-50\n", "(0.1f inff -inff 0f)"},
  });
}

TEST(RdrText, UnbalancedParenthesesGiveNoTree) {
  runCases({
      {"one ( too many", "(a (b)\n", "null"},
      {"one ) too many", "(a))\n", "null"},
      {"closing before opening", ")(\n", "null"},
      {"quoted ) does not count", "(\")\")\n", "((\")\"))"},
      {"commented ) does not count", "(a ; )\n)\n", "((\"a\"))"},
      {"CR ends a comment for the check", "(a ;x\r)\n", "((\"a\"))"},
  });
}

TEST(RdrText, ParenthesesCountWhereTheParseDoesNotLook) {
  // Parentheses in skipped sections, in directive words and after a carriage return in a
  // comment count for the pairing, though the parse reads past them.
  runCases({
      {"( in a skipped section", "#ifdef NOPE\n(\n#endif\na\n", "null"},
      {") in a skipped section pairs a ( read", "(a\n#ifdef NOPE\n)\n#endif\n", "((\"a\"))"},
      {"pair split by a skipped section", "#ifdef NOPE\n(\n#endif\na)\n", "(\"a\")"},
      {"quote in a skipped section pairs with one read", "(a\n#ifdef NOPE\n\"\n#endif\n\")\"\n)\n", "((\"a\" \")\"))"},
      {"paired ( ) in a skipped section", "#ifdef NOPE\n(x)\n#endif\na\n", "(\"a\")"},
      {"( in a directive word", "#ifdef(\na\n", "null"},
      {"( in the name after ifdef", "#ifdef NO(PE\na\n#endif\n", "null"},
      {"( after a CR in a comment", "a ;x\r(\nb\n", "null"},
      {"( ) after a CR in a comment", "a ;x\r()\nb\n", "(\"a\" \"b\")"},
      {"CR LF after a comment", "(a ;x\r\nb)\r\n", "((\"a\" \"b\"))"},
      {"comment at the end without a line feed", "(a) ;x\r(", "null"},
      {"list left open at the end", "(a (b", "null"},
      {"one ) too many after a list", "(a) b)\n", "null"},
  });
}

TEST(RdrText, RefusedTextPrintsAndReportsNothing) {
  // A text whose parentheses do not pair up gives no tree before anything is said about it.
  qErrSetEcho(0);
  qErrClearRecords();
  const std::vector<std::string> texts = {
      "(" + std::string(300, 'z') + "\n",
      "#" + std::string(300, 'w') + " (\n",
      "(\"abc",
      std::string(Q_RDR_MAX_DEPTH + 1, '(') + std::string(Q_RDR_MAX_DEPTH, ')'),
  };
  for (const std::string& text : texts) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(rdrParseDump(text), "null") << text.substr(0, 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << text.substr(0, 20);
  }
  EXPECT_EQ(qErrCount(), 0);
}

// A name no test defines: defines last for the whole process.
TEST(RdrText, SectionsWithoutTheName) {
  runCases({
      {"else branch read", "#ifdef GERMAN_BUILD\nfr\n#else\nen\n#endif\nall\n", "(\"en\" \"all\")"},
      {"no else", "#ifdef GERMAN_BUILD\n(fr)\n#endif\nall\n", "(\"all\")"},
      {"nested section in skipped text stays skipped",
       "#ifdef NOPE\n#ifdef GERMAN_BUILD\na\n#else\nb\n#endif\nc\n#else\nd\n#endif\n", "(\"d\")"},
      {"hash in a skipped comment is a directive", "#ifdef NOPE\n; #else\nx\n#endif\n", "(\"x\")"},
      {"hash in a skipped string is a directive", "#ifdef NOPE\n\"a #endif\nb\n", "(\"b\")"},
      {"inside a list", "(a\n#ifdef NOPE\nb\n#endif\nc)\n", "((\"a\" \"c\"))"},
      {"stray else and endif ignored", "#endif\na\n#else\nb\n", "(\"a\" \"b\")"},
  });
}

TEST(RdrText, SectionsWithTheName) {
  qRdrDefine("FRENCH_BUILD", nullptr);
  runCases({
      {"if branch read", "#ifdef FRENCH_BUILD\nfr\n#else\nen\n#endif\nall\n", "(\"fr\" \"all\")"},
      {"nested else read", "#ifdef FRENCH_BUILD\n#ifdef NOPE\na\n#else\nb\n#endif\n#else\nc\n#endif\n", "(\"b\")"},
      {"names compare exactly", "#ifdef french_build\nx\n#endif\n#ifdef FRENCH_BUILDX\ny\n#endif\n", "()"},
  });
}

TEST(RdrText, NestingIsBounded) {
  qErrSetEcho(0);
  auto nested = [](int depth) { return std::string(depth, '(') + std::string(depth, ')'); };
  std::string deepest = rdrParseDump(nested(Q_RDR_MAX_DEPTH));
  EXPECT_EQ(deepest.size(), 2u * Q_RDR_MAX_DEPTH + 2);
  EXPECT_EQ(rdrParseDump(nested(Q_RDR_MAX_DEPTH + 1)), "null");
  EXPECT_EQ(qErrCount("nested deeper"), 1);
  EXPECT_EQ(rdrParseDump(nested(100000)), "null");
}

TEST(RdrText, TooLongTokenIsPrinted) {
  // A token too long ends the top-level list: the rest of the file is not read.
  testing::internal::CaptureStdout();
  EXPECT_EQ(rdrParseDump("a " + std::string(300, 'z') + " b\n"), "(\"a\")");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "token[" + std::string(255, 'z') + "] too long\n");
  // A directive word too long is skipped as an unknown directive.
  testing::internal::CaptureStdout();
  EXPECT_EQ(rdrParseDump("#" + std::string(300, 'w') + " b\n"), "(\"b\")");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "token[" + std::string(255, 'w') + "] too long\n");
}

TEST(RdrText, LargeTreesLiveInAFewBlocks) {
  // A list longer than a block, strings of many lengths and many short lists: each value is
  // where it belongs, in a few blocks freed together (the sanitizer sees any block lost or any
  // value written past its room). Allocated one by one, the tree would take one allocation per
  // string and per list: three a record and two more.
  for (int items : {1, 200, 20000}) {
    SCOPED_TRACE(items);
    auto word = [](int k) { return std::string(1 + k % 40, static_cast<char>('a' + k % 26)); };
    std::string text = "(";
    for (int k = 0; k < items; ++k) text += word(k) + " " + std::to_string(k) + " (x " + std::to_string(k) + ".5)\n";
    text += ")\n";
    qRdrValue* root = qRdrParseText(text.data(), text.size());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(qRdrItemCount(root), 1);
    const qRdrValue* list = &root->list[1];
    ASSERT_EQ(qRdrItemCount(list), 3 * items);
    for (int k = 0; k < items; ++k) {
      const qRdrValue* v = &list->list[1 + 3 * k];
      ASSERT_EQ(v[0].type, Q_RDR_STRING);
      ASSERT_EQ(std::string(v[0].s), word(k));
      ASSERT_EQ(v[1].type, Q_RDR_INT);
      ASSERT_EQ(v[1].i, k);
      ASSERT_EQ(rdrDump(&v[2]), "(\"x\" " + std::to_string(k) + ".5f)");
    }
    const int oneByOne = 3 * items + 2;
    EXPECT_GE(qRdrArenaBlockCount(root), 1);
    EXPECT_LE(qRdrArenaBlockCount(root), 2 + oneByOne / 1000);
    qRdrFree(root);
  }
}

TEST(RdrText, TreesOfSeveralThreadsStayApart) {
  // The mission loader parses on its own thread while the main thread parses and frees.
  const std::string text = "(a 1 (b 2.5) \"c d\")\n; note\n(e (f (g)))\n";
  const std::string expected = rdrParseDump(text);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 300; ++k)
        if (rdrParseDump(text) != expected) ++wrong[t];
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
