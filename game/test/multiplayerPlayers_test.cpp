// The multiplayer record's player entries: counts set from the host's score table, and the
// lookups of the player and team lists.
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

TEST(MultiplayerPlayers, PlayerAndTeamListsAnswerByNetworkId) {
  CPlayerList<MultiplayerPlayer> players;
  for (const auto& [id, team, colour] : {std::tuple{10, 100, 3u}, std::tuple{11, 0, 5u}, std::tuple{12, 100, 0u}}) {
    MultiplayerPlayer p;
    p.id = id;
    p.team = team;
    p.colour = colour;
    players.push_back(p);
  }
  const struct {
    int32_t id;
    int32_t team, colour;
    bool inTeam100;
  } cases[] = {
      {10, 100, 3, true},
      {11, 0, 5, false},   // no team
      {12, 100, 0, true},  // no colour yet
      {99, 0, 0, false},   // unknown
  };
  for (const auto& c : cases) {
    EXPECT_EQ(players.Find(c.id) != nullptr, c.id != 99) << c.id;
    EXPECT_EQ(players.GetValue(c.id), c.team) << c.id;
    EXPECT_EQ(players.GetColour(c.id), c.colour) << c.id;
    EXPECT_EQ(players.IsMember(c.id, 100), c.inTeam100) << c.id;
  }

  CPlayerList<MultiplayerTeam> teams;
  MultiplayerTeam red;
  red.id = 100;
  red.name = "Red";
  red.colour = 2;
  teams.push_back(red);
  ASSERT_NE(teams.FindTeam(100), nullptr);
  EXPECT_EQ(teams.FindTeam(100)->name, "Red");
  EXPECT_EQ(teams.GetColour(100), 2);
  EXPECT_EQ(teams.FindTeam(101), nullptr);
  teams.Clear();
  EXPECT_EQ(teams.FindTeam(100), nullptr);
}

// The record's colour and team of a player come through its lists: the player's own colour in
// free-for-all, its team's in team play.
TEST(MultiplayerPlayers, TheRecordsColoursAndTeamsFollowItsLists) {
  TwoPlayers room;
  CMultiplayerRecord& r = room.record;
  EXPECT_EQ(r.GetPlayerColour(10), 3);
  EXPECT_EQ(r.GetPlayerColour(99), 0);
  r.teamPlay = true;
  MultiplayerTeam blue;
  blue.id = 200;
  blue.colour = 6;
  r.teams.push_back(blue);
  r.players.Find(11)->team = 200;
  EXPECT_EQ(r.GetPlayerColour(11), 6);
  EXPECT_EQ(r.GetPlayerTeam(11), 6);
  EXPECT_EQ(r.GetPlayerColour(10), 0) << "team play: a player without a team has no colour";
}

}  // namespace
