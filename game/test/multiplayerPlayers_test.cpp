// The multiplayer record's player entries: counts set from the host's score table.
#include <gtest/gtest.h>

#include <tuple>

#include "pilot/pilotRecords.h"

namespace {

// Two players in free-for-all: Ana (id 10, colour 3) and Bo (id 11, colour 5).
struct TwoPlayers {
  TwoPlayers() {
    for (const auto& [id, name, colour] : {std::tuple{10, "Ana", 3u}, std::tuple{11, "Bo", 5u}}) {
      MultiplayerPlayer p;
      p.id = id;
      p.name = name;
      p.colour = colour;
      record.players.push_back(p);
    }
  }
  CMultiplayerRecord record{nullptr};
};

TEST(MultiplayerPlayers, SetKillsAndSelfKillsTakeTheHostsCounts) {
  TwoPlayers room;
  CMultiplayerRecord& r = room.record;
  const struct {
    int32_t id;
    int kills, selfKills;
    int killsAnswer, selfAnswer;  // what the setters give
  } cases[] = {
      {10, 4, 1, 4, 1},
      {10, 2, 0, 2, 0},  // a count may go down: the host's table is the truth
      {11, 0, 3, 0, 3},
      {99, 7, 7, -1, -1},  // an unknown player changes nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.SetKills(c.id, c.kills), c.killsAnswer) << c.id;
    EXPECT_EQ(r.SetSelfKills(c.id, c.selfKills), c.selfAnswer) << c.id;
  }
  EXPECT_EQ(r.GetKills(10), 2);
  EXPECT_EQ(r.GetSelfKills(10), 0);
  EXPECT_EQ(r.GetKills(11), 0);
  EXPECT_EQ(r.GetSelfKills(11), 3);
  EXPECT_EQ(r.GetKills(99), -1);
  // The score rows follow at once: Ana 2, Bo held at 0.
  EXPECT_EQ(r.players[0].row.score, 2);
  EXPECT_EQ(r.players[1].row.score, 0);
}

}  // namespace
