// The input scripts' turn line: the legs turned to face a point or a named place, nothing
// targeted. Its good forms become events; each bad one is reported with its line and what is
// wrong, and the rest of the script plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/eventLog.h"
#include "input/plInputScript.h"
#include "shell/scriptLines.h"

namespace {

TEST(TurnLine, TakesAPointOrANamedPlaceAndALimit) {
  RegisterGameScriptLines();
  plInScript s;
  plInScriptParse(
      "10 turn to -60 -60\n"
      "11 turn to charlie limit 5\n"
      "12 turn to \"Varga Tess\" limit 8\n"
      "13 turn to 12 -2.5\n"
      // the bad ones
      "20 turn\n"
      "21 turn -60 -60\n"
      "22 turn to 0 west\n"
      "23 turn to 0 0 0\n"
      "24 turn to charlie limit soon\n"
      "25 turn to \"Varga Tess\n",
      "turn.keys", &s);
  EventLogSetListener(nullptr, nullptr);
  EXPECT_EQ(s.events.size(), 4u);
  const std::vector<std::string> want = {
      "turn.keys:5: turn: turn takes \"to X Z\" or \"to NAME\", then \"limit S\"",
      "turn.keys:6: turn: turn takes \"to X Z\" or \"to NAME\", then \"limit S\"",
      "turn.keys:7: turn: turn to X Z takes two numbers (a name with blanks goes in quotes)",
      "turn.keys:8: turn: turn takes \"to X Z\" or \"to NAME\", then \"limit S\"",
      "turn.keys:9: turn: limit takes a number of seconds, not \"soon\"",
      "turn.keys:10: turn: a quote is not closed",
  };
  EXPECT_EQ(s.problems, want);
}

}  // namespace
