// A long network game keeps only the last lines it showed on the HUD, and a new game starts
// without the last one's.
#include <gtest/gtest.h>

#include <string>

#include "mpPeers.h"
#include "net/multiplayerGame.h"

namespace {

TEST(NetHudLines, ALongMatchKeepsTheLastLinesAndANewGameNone) {
  MpResetForTests();
  const std::vector<std::string>& lines = MpCurrentGame().hudLines;
  constexpr int kLines = 1000;
  for (int i = 0; i < kLines; ++i) {
    MpSendChat(("line " + std::to_string(i)).c_str(), true);
    ASSERT_LE(lines.size(), kMpHudLinesKept) << i;
  }
  ASSERT_EQ(lines.size(), kMpHudLinesKept);
  EXPECT_NE(lines.back().find("line 999"), std::string::npos) << lines.back();
  EXPECT_NE(lines.front().find("line " + std::to_string(kLines - kMpHudLinesKept)), std::string::npos) << lines.front();
  MpStartGame(nullptr, 0.0f);
  EXPECT_TRUE(lines.empty());
  MpResetForTests();
}

}  // namespace
