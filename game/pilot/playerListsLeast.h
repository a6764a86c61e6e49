// Least stand-in for the lobby's player and team lists, until the network game lands: the
// entries the multiplayer record's score table reads and writes.
#pragma once

#include <cstdint>
#include <string>

// The lobby's name record: one row of the score list.
struct ScoreRow {
  std::string text;
  int32_t score = 0;
  int32_t key = 0;
};
// Until the lobby's player lists exist: the entries the score table needs.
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
