// The instant-action set-up's rules: the wave rows a pilot sees and the scenario fall-back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/actionRules.h"
#include "world/player.h"

namespace {

TEST(ActionRules, APilotPastTheLastWaveStartsAtTheLastRow) {
  const struct { int highest, last; } cases[] = {{0, 0}, {5, 5}, {19, 19}, {20, 19}, {25, 19}, {-3, 0}};
  for (const auto& c : cases) EXPECT_EQ(ActionLastWaveRow(c.highest), c.last) << c.highest;
  // Wave 20's enemies (waves count from 1) are the table's last row.
  const WaveEntry* last = InstantActionWaveRow(ActionLastWaveRow(25) + 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last[0].chassis, 6);
  EXPECT_EQ(last[5].config, 2);
}

TEST(ActionRules, AScenarioFallsBackToTheNearestRowWithData) {
  // World "c1" holds ia 1 and ia 2 (one by its directory, one by its archive), not ia 3.
  const std::set<std::string> present = {ActionProbeDirectory("c1", 1), ActionProbeArchive("c1", 2)};
  auto exists = [&](const std::string& p) { return present.count(p) != 0; };
  const struct {
    int row;
    const char* kind;
    int start;
  } cases[] = {
      {5, "c1", 4},    {4, "c1", 4}, {3, "c1", 3},    {1, "c1", 1}, {5, "c2", 1},  // no data at all: row 1 all the same
      {5, "../c1", 1}, {5, "", 1},   {5, nullptr, 1},                              // only plain kind names are probed
  };
  for (const auto& c : cases) EXPECT_EQ(ActionScenarioWithData(c.row, c.kind, exists), c.start) << c.row;
  EXPECT_EQ(ActionProbeDirectory("c1", 2), "..\\data\\c1\\qrdr\\aipath\\ia2");
  EXPECT_EQ(ActionProbeArchive("c4", 3), ".\\qbd\\c4\\readeria3.qbd");
  EXPECT_EQ(ActionScenario(5).type, 4);
  EXPECT_EQ(ActionScenario(3).type, 2);
  EXPECT_EQ(ActionWorldMessage(3), 3638);
}

TEST(ActionRules, AWorldIsOfferedOnlyWithTheDataOfOneOfItsScenarios) {
  const std::set<std::string> present = {ActionProbeDirectory("c1", 1), ActionProbeArchive("c3", 2)};
  auto exists = [&](const std::string& p) { return present.count(p) != 0; };
  const struct {
    const char* kind;
    bool offered;
  } cases[] = {{"c1", true},     {"c3", true}, {"c2", false},   {"c4", false},
               {"../c1", false}, {"", false},  {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(ActionWorldHasData(c.kind, exists), c.offered) << (c.kind ? c.kind : "null");
}

}  // namespace
