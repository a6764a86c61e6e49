// The lobby's player and team entries as the multiplayer record's score table reads and writes
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A list of the lobby's entries, players or teams, keyed by their network id (the record owns
// one of each). The lookups answer 0, false or null for an id the list does not hold.
template <class Entry>
class CPlayerList : public std::vector<Entry> {
 public:
  using std::vector<Entry>::vector;
  using std::vector<Entry>::operator=;

  Entry* Find(int32_t id) {
    for (Entry& e : *this)
      if (e.id == id) return &e;
    return nullptr;
  }
  const Entry* Find(int32_t id) const {
    for (const Entry& e : *this)
      if (e.id == id) return &e;
    return nullptr;
  }
  // A player's team id (0: none, or an unknown player).
  int32_t GetValue(int32_t id) const {
    const Entry* e = Find(id);
    return e ? e->team : 0;
  }
  // An entry's colour word (0: unknown).
  int32_t GetColour(int32_t id) const {
    const Entry* e = Find(id);
    return e ? static_cast<int32_t>(e->colour) : 0;
  }
  // Whether the player's entry is in that team.
  bool IsMember(int32_t player, int32_t team) const {
    const Entry* e = Find(player);
    return e && e->team == team;
  }
  // The team entry of that id (the list of teams).
  Entry* FindTeam(int32_t id) { return Find(id); }
  const Entry* FindTeam(int32_t id) const { return Find(id); }
  void Clear() { this->clear(); }
};
