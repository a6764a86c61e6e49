// The language: tokens, conditions, macros, variables, nested scripts and the limits a
// script may not pass.
#include <cstring>
#include <string>
#include <vector>

#include "interpFixture.h"
#include "testSupport.h"

using interptest::InterpTest;

namespace {

TEST(InterpTokenize, SeparatorsCommentsAndTheTokenLimit) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
    bool ok;
  };
  const Case cases[] = {
      {"a, b", {"a", "b"}, true},
      {"a,,b", {"a", "", "b"}, true},
      {"a   b\t c", {"a", "b", "c"}, true},
      {"", {}, true},
      {"   # only a comment", {}, true},
      {"Keyword arg # the rest is a comment", {"Keyword", "arg"}, true},
      {"a b \r\n", {"a", "b"}, true},
      {"a\nb", {"a"}, true},
      {"0 1 2 3 4 5 6 7 8 9 a b c d e f",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d", "e", "f"},
       true},
      {"0 1 2 3 4 5 6 7 8 9 a b c d e f g", {}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> tokens;
    EXPECT_EQ(qInterpTokenize(c.line, &tokens), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(tokens, c.tokens) << c.line;
    }
  }
}

TEST_F(InterpTest, ConditionsSkipAndRunBlocks) {
  struct Case {
    const char* script;
    int hit;
  };
  const Case cases[] = {
      {"set A true\nifdef A || B\nvar hit = 1\nendif\n", 1},
      {"set A false\nifdef A\nvar hit = 1\nendif\n", 0},
      {"set A yes\nifdef A\nvar hit = 1\nendif\n", 0},
      {"ifdef\nvar hit = 1\nendif\n", 0},
      {"set A true\nset B false\nset C true\nifdef A && B || C\nvar hit = 1\nendif\n", 1},
      // Left to right without precedence: (B || C) && A, not B || (C && A).
      {"set A false\nset B true\nset C false\nifdef B || C && A\nvar hit = 1\nendif\n", 0},
      {"ifdef NOPE\nifdef OTHER\nendif\nvar hit = 1\nendif\n", 1},
      {"ifndef NOPE\nvar hit = 1\nendif\n", 1},
      {"set A true\nifndef A\nvar hit = 1\nendif\n", 0},
      {"\n# only a comment\n   \nvar hit = 1\n", 1},
      {"var hit = 1", 1},  // the last line has no newline
      {"set X 1\nvar hit = %X%%UNDEFINED%\n", 1},
  };
  for (const Case& c : cases) {
    NewInterp();
    hit_ = 0;
    interptest::gOutput.clear();
    EXPECT_TRUE(Run(c.script)) << c.script;
    EXPECT_EQ(hit_, c.hit) << c.script;
    EXPECT_EQ(BadCommands(), 0) << c.script;
    EXPECT_EQ(interp_->SkipDepth(), 0) << c.script;
  }
}

TEST_F(InterpTest, MacrosExpandInEachArgumentOnItsOwn) {
  struct Probe : CQInterp {
    Probe() : CQInterp("interp.qbd", ".;qbd") {}
    bool PreHook(const char* keyword) override {
      if (std::string(keyword) != "probe") return CQInterp::PreHook(keyword);
      const char* a = NextArg();
      const char* b = NextArg();
      first = a, second = b;
      firstAfter = a;  // the first expansion is still intact after the second
      return false;
    }
    std::string first, second, firstAfter;
  } probe;
  probe.SetMacro("A", "one");
  probe.SetMacro("B", "two");
  probe.Execute("probe x%A%y %B%%NOPE%");
  EXPECT_EQ(probe.first, "xoney");
  EXPECT_EQ(probe.second, "two");
  EXPECT_EQ(probe.firstAfter, "xoney");
  probe.Execute("probe 50% 100%");
  EXPECT_EQ(probe.first, "50%");  // a single '%' is no pair
}

// A macro set from an argument that names it twice doubles with every line: each argument's
// expansion is held to Q_INTERP_MAX_EXPANSION characters and the cut is reported.
TEST_F(InterpTest, MacroExpansionsAreHeldToTheirLimit) {
  const int limit = Q_INTERP_MAX_EXPANSION;
  struct Case {
    int half;  // length of A
    const char* line;
    size_t length;  // of B afterwards
    bool cut;
  };
  const Case cases[] = {
      {limit / 2, "set B %A%%A%", size_t(limit), false},
      {limit / 2, "set B %A%%A%!", size_t(limit), true},
      {limit / 2, "set B x%A%%A%", size_t(limit), true},
      {limit, "set B %A%%A%%A%", size_t(limit), true},
      {10, "set B %A%%A%", 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.half) + " " + c.line);
    NewInterp();
    interptest::gOutput.clear();
    interp_->SetMacro("A", std::string(size_t(c.half), 'a').c_str());
    interp_->Execute(c.line);
    ASSERT_NE(interp_->GetMacro("B"), nullptr);
    EXPECT_EQ(std::strlen(interp_->GetMacro("B")), c.length);
    EXPECT_EQ(Printed("cut there"), c.cut);
  }
  // Doubling a macro line after line stays at the limit instead of growing without end.
  NewInterp();
  std::string script = "set A " + std::string(1000, 'a') + "\n";
  for (int i = 0; i < 40; ++i) script += "set A %A%%A%\n";
  EXPECT_TRUE(Run(script.c_str()));
  EXPECT_EQ(std::strlen(interp_->GetMacro("A")), size_t(limit));
}

TEST_F(InterpTest, VariablesAndWho) {
  EXPECT_TRUE(interp_->Execute("var ratio = 2.5"));
  EXPECT_FLOAT_EQ(ratio_, 2.5f);
  EXPECT_TRUE(Printed("ratio = (float) 2.500000"));
  interp_->Execute("var hit set 7");
  EXPECT_EQ(hit_, 7);
  EXPECT_TRUE(Printed("hit = (int) 7"));
  interp_->Execute("var nothing = 1");
  EXPECT_TRUE(Printed("Can't find variable ( nothing )"));
  // No operator or value, or a wrong operator: not understood, the value kept.
  interptest::gOutput.clear();
  interp_->Execute("var hit");
  interp_->Execute("var hit =");
  interp_->Execute("var hit += 2");
  EXPECT_EQ(hit_, 7);
  EXPECT_TRUE(interptest::gOutput.empty());
  // An existing name only gets the new address; its type stays.
  int elsewhere = 0;
  EXPECT_TRUE(interp_->AddVariable("hit", Q_VAR_FLOAT, &elsewhere));
  interp_->Execute("var hit = 3");
  EXPECT_EQ(elsewhere, 3);
  EXPECT_FALSE(interp_->AddVariable(nullptr, Q_VAR_INT, &elsewhere));
  EXPECT_FALSE(interp_->AddVariable("x", Q_VAR_INT, nullptr));

  interptest::gOutput.clear();
  interp_->Execute("set A true");
  interp_->Execute("who");
  ASSERT_GE(interptest::gOutput.size(), 2u);
  EXPECT_EQ(interptest::gOutput[0], "1 Macros");
  EXPECT_EQ(interptest::gOutput[1], "           A: true");
  EXPECT_EQ(interptest::gOutput[2], "3 Variables");
}

TEST_F(InterpTest, QuitEndsOnlyTheInnermostScript) {
  korv3test::writeFile("inner.gs", "var hit = 1\nQuit\nvar hit = 5\n");
  EXPECT_TRUE(Run("source inner.gs\nvar other = 2\n"));
  EXPECT_EQ(hit_, 1);
  EXPECT_EQ(other_, 2);
  EXPECT_FALSE(interp_->Execute("Quit"));
  EXPECT_TRUE(interp_->Execute("QuitNot"));  // "Quit" is compared exactly
  EXPECT_EQ(BadCommands(), 1);
}

TEST_F(InterpTest, MissingScriptsAndDirectories) {
  EXPECT_FALSE(interp_->Source("missing.gs"));
  EXPECT_TRUE(interptest::gOutput.empty());
  interp_->Execute("mkdir made");
  interp_->Execute("mkdir made");  // an existing directory is silent
  EXPECT_TRUE(interptest::gOutput.empty());
  EXPECT_TRUE(plFileExists("made"));
  interp_->Execute("mkdir missing\\below");
  EXPECT_TRUE(Printed("mkdir missing\\below FAILED (errno == 2)"));
}

// A damaged text script is named by its path: one that holds nothing or bytes no text holds is
// refused (counted, its lines not run), one whose last line has no line break or that ends
// inside a polygon (cut short) runs with a warning.
TEST_F(InterpTest, DamagedScriptsAreReportedByPath) {
  struct Case {
    const char* name;
    std::string text;
    bool runs;
    const char* report;
  };
  const Case cases[] = {
      {"empty.gs", "", false, "script empty.gs is empty; it is not run"},
      {"noise.gs", std::string("var hit = 4\n\x01\x9c\n", 15), false,
       "script noise.gs is no text (byte 0x01 at offset 12); it is not run"},
      {"nul.gs", std::string("var hit = 4\n\0", 13), false, "script nul.gs is no text (byte 0x00 at offset 12)"},
      {"cut.gs", "# two lines\nvar hit = 4", true, "script cut.gs ends inside its line 2: the file may be cut short"},
      {"open.gs", "var hit = 4\nModelPolygonBegin\nModelPolygonVertex 0 0 0\n", true,
       "script open.gs ends inside a polygon begun at its line 2: the file may be cut short"},
      {"whole.gs", "var hit = 4\r\n\tvar other = 1\f\n", true, nullptr},
  };
  for (const Case& c : cases) {
    korv3test::writeFile(c.name, c.text);
    qErrClearRecords();
    hit_ = 0;
    const int refused = interp_->ScriptsRefused();
    EXPECT_EQ(interp_->Source(c.name), c.runs) << c.name;
    EXPECT_EQ(hit_, c.runs ? 4 : 0) << c.name;
    EXPECT_EQ(interp_->ScriptsRefused() - refused, c.runs ? 0 : 1) << c.name;
    if (c.report)
      EXPECT_EQ(qErrCount(c.report), 1) << c.name;
    else
      EXPECT_EQ(qErrCount(nullptr), 0) << c.name;
  }
}

TEST_F(InterpTest, ScriptsSourcingThemselvesStopAtTheNestingLimit) {
  EXPECT_TRUE(Run("var hit = 1\nsource test.gs\n"));
  EXPECT_EQ(interp_->TextScriptsOpened(), Q_INTERP_MAX_NESTING + 1);
  EXPECT_TRUE(Printed("scripts nested more than 32 deep"));
}

// A line over 1023 characters or with more than 16 tokens is refused whole, with the script
// and line named; the lines after it run.
TEST_F(InterpTest, LinesBeyondTheLimitsAreRefused) {
  const std::string longLine = "var hit = 7 " + std::string(1100, 'x');
  const std::string manyTokens = "var hit = 8 a b c d e f g h i j k l m n";
  EXPECT_TRUE(Run("\n" + longLine + "\n" + manyTokens + "\nvar other = 3\n", "limits.gs"));
  EXPECT_EQ(hit_, 0);
  EXPECT_EQ(other_, 3);
  EXPECT_TRUE(Printed("limits.gs(2): line longer than 1023 characters refused"));
  EXPECT_TRUE(Printed("limits.gs(3): line with more than 16 tokens refused"));
  interptest::gOutput.clear();
  interp_->Execute(longLine.c_str());
  EXPECT_EQ(hit_, 0);
  EXPECT_TRUE(Printed("refused"));
}

TEST_F(InterpTest, ErrorsReachTheErrorHook) {
  struct Hooked : CQInterp {
    Hooked() : CQInterp("interp.qbd", ".;qbd") {}
    void OnError(const char* keyword) override { errors.push_back(keyword); }
    std::vector<std::string> errors;
  } hooked;
  hooked.Execute("FindNode nowhere");
  hooked.Execute("NewObject3D fine");
  ASSERT_EQ(hooked.errors.size(), 1u);
  EXPECT_EQ(hooked.errors[0], "FindNode");
  // A line refused for its length or its tokens failed too: the hook hears of it with the
  // line's first word, from a script as from a single line.
  hooked.errors.clear();
  hooked.Execute(("LightNew " + std::string(1100, 'x')).c_str());
  hooked.Execute("NewObject3D a b c d e f g h i j k l m n o p");
  korv3test::writeFile("refused.gs",
                       "  ModelNew " + std::string(1100, 'y') + "\nMatlNew 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n");
  hooked.Source("refused.gs");
  EXPECT_EQ(hooked.errors, (std::vector<std::string>{"LightNew", "NewObject3D", "ModelNew", "MatlNew"}));
}

}  // namespace
