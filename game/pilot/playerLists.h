// The lobby's player and team entries as the multiplayer record's score table reads and writes
// them.
#pragma once

#include <cstdint>
#include <string>

// The lobby's name record: one row of the score list.
struct ScoreRow {
  std::string text;
  int32_t score = 0;
  int32_t key = 0;
};
// A player of the game: the entries the score table needs.
struct MultiplayerPlayer {
  int32_t id = 0, team = 0;
  std::string name;
  uint32_t colour = 0;
  int32_t slot = 1;
  int32_t kills = 0, selfKills = 0;
  bool host = false;
  int32_t state = 2;  // lobby: 0 entered, 1 in the lab, 2 not ready, 3 ready
  ScoreRow row;
};
struct MultiplayerTeam {
  int32_t id = 0;
  std::string name;
  int32_t colour = 0;
  int32_t killTotal = 0;
  uint32_t leader = 0;
  int32_t members = 0;
  ScoreRow row;
};
