// The lobby room of a network game: the players and teams of the session listed in the pilot's
// multiplayer record, the host's settings and their lock, colours, teams, readiness, chat, and
// the start with the slot assignment. What the room's controls show is kept here as plain
// values (selected list values, check boxes, which buttons are on, the rows of the lists); a
// screen draws them and sends the command ids. One room per machine behind the network
// layer's current-peer switch.
//
// - multiplayerLobby.cpp: the lobby room (CMpLobbyDialog), per machine. The room keeps what its
//   controls show as plain values (list values, check boxes, buttons on, the rows of the team and
//   player lists) and takes command ids; it rebuilds the record's player and team entries from the
//   session (colour and state from the 8-byte lobby data, teams from the groups with their leader
//   and colour), sends and takes the settings (31, guaranteed, only from the host and only values
//   the lists offer), locks them into the settings block and its CRC-32 (the block is never
//   rewritten afterwards), starts with the slots of message 29 (kept across rebuilds), and handles
//   teams, colours, readiness, kicking, chat, scores and the lab button (EnterLab). The kill list
//   maps a stored unlimited onto its unlimited entry and never carries 0.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qNetwork.h"

class CMultiplayerRecord;
class CPilotProfile;

// The lobby's remote data of a player: colour (1-8, 0 none) and state (0 entered, 1 in the lab,
// 2 not ready, 3 ready).
struct MpLobbyData {
  uint32_t colour = 0, state = 0;
};

// The settings block kept in the record: flags (bit 0 respawn, 1 mobile field base, 2 stock
// only, 3 unlimited ammunition, 4 camera setting, 5 locked), the four list values and a random
// value; its CRC-32 is stored beside it.
struct MpSettingsBlock {
  uint32_t flags = 0;
  uint16_t world = 256, kills = 5, time = 10, weight = 55;
  uint32_t random = 0;
};
void MpWriteSettingsBlock(const MpSettingsBlock& b, uint8_t out[16]);

// The lists' values.
const std::vector<int>& MpLobbyWorldValues();
const std::vector<int>& MpLobbyKillValues(bool teamPlay);
const std::vector<int>& MpLobbyTimeValues();
const std::vector<int>& MpLobbyWeightValues();
// The kill list's value for a stored kill limit: the largest int is the unlimited entry (100);
// a value the list does not carry selects 5, or in team play the nearest item.
int MpLobbyKillValueFor(int32_t killLimit, bool teamPlay);

enum MpLobbyCommand {
  kLobbyStart = 0,
  kLobbyCancel = 1,
  kLobbyChatAll = 2,
  kLobbyChatTeam = 3,
  kLobbyJoinTeam = 4,
  kLobbyRemoveTeam = 5,
  kLobbyKick = 6,
  kLobbyNewTeam = 7,
  kLobbyPickColour = 8,
  kLobbyKick2 = 9,
  kLobbyLab = 10,
  kLobbyLock = 11,
  kLobbyReady = 21,
  kLobbyTeamSelect = 22,
  kLobbyPlayerSelect = 23,
};

class CMpLobbyDialog {
 public:
  // A row of "TP_LIST" or "PLAYERS_LIST": the text and the entry it stands for, and the colour
  // (1..8, 0 none) the screen draws beside a team's name or a player's in free-for-all.
  struct Row {
    std::string text;
    uint32_t id = 0;
    bool team = false;
    int colour = 0;
  };

  explicit CMpLobbyDialog(CPilotProfile* pilot);
  ~CMpLobbyDialog();

  void Enter();
  void Frame();
  void OnCommand(int id);
  // The new-team screen's results.
  bool CreateTeam(const char* name, int colour, bool join);
  void SetColour(int colour);
  // Team play: a team with that colour other than except; 0 when none, for colour == except and
  // always in free-for-all.
  uint32_t TeamWithColour(int colour, int except) const;
  void ReturnFromLab();
  // When the options lock: every chassis within the weight limit (chassis 7 never) goes into
  // the pilot's inventory, and the multiplayer mech that is too heavy (or has none) takes the
  // heaviest of them with its default configuration; with stock only, a configuration that is
  // not one of its chassis' own goes back to the default. The fallback chassis (-1: none).
  int ApplyWeightRule();
  // The default name of a new team: message 3940 with the letter of the smallest free colour
  // ('Z' when all are taken), and the colours a new team may take.
  std::string DefaultTeamName() const;
  std::vector<int> FreeColours() const;

  CMultiplayerRecord* Record() const;
  // The Multiplayer State gives the room the chosen pilot.
  void SetPilot(CPilotProfile* pilot) { pilot_ = pilot; }

  // What the controls show.
  int worldValue = 256, killValue = 5, timeValue = 10, weightValue = 55;
  bool regen = true, mobile = false, stock = false, ammo = false, select = false;
  bool ready = false, chatTeam = false;
  std::string chatEntry;
  std::vector<std::string> chatLines;
  std::vector<Row> teamRows, playerRows;
  // "SCORES_LIST": "name ( score )" per player (and per team in team play), or message 701.
  std::vector<std::string> scoreLines;
  int teamSelection = -1, playerSelection = -1;
  bool hostControls = false, startOn = false, vantryOn = false, readyOn = false, newTeamOn = false, joinOn = false,
       removeOn = false, kickOn = false, kick2On = false, pickSkinOn = false;

  // The room's flags.
  bool settingsChanged = false, removal = false, optionsLocked = false, allReady = false, slotsFixed = false,
       start = false, entered = false;
  uint32_t savedState = 0;
  // The slots message 29 gave, kept across rebuilds until the start.
  uint32_t slotIds[8] = {};

  // What the room asks of the others (tests set them): a confirmation (caption, text) -> 1 for
  // yes; the start of the game; the lab.
  static std::function<int(int caption, int text)> ask;
  static std::function<void()> startGame;
  static std::function<bool(CPilotProfile*, bool stockOnly)> enterLab;

  // Handlers (public for the dispatcher of the room's messages).
  void Rebuild();
  void UpdateButtons();
  void RefreshScores();
  void SendSettings();
  void OnSettings(uint32_t from, const NetMsgHeader* m);
  void OnSlots(uint32_t from, const NetMsgHeader* m);
  void OnChat(uint32_t from, const NetMsgHeader* m);
  void OnScores(uint32_t from, const NetMsgHeader* m);
  void OnRemoved();
  void OnHost();

 private:
  void Lock();
  void Start();
  void Cancel();
  void Join(uint32_t team);
  void Kick(const Row* row);
  void SendChat(bool team);
  void ShowChat(const char* name, bool team, const char* text);
  MpLobbyData LocalData() const;
  void SetLocalData(const MpLobbyData& d);
  void BuildSettingsBlock(bool fresh);

  CPilotProfile* pilot_;
  // Kills and self-kills by player id, kept over the rebuilds of the lists until a match starts.
  std::map<uint32_t, std::pair<int32_t, int32_t>> scoresKept_;
};

// The room of this machine (null when none).
CMpLobbyDialog* MpLobby();
void MpRegisterLobbyHandlers(CMpLobbyDialog* room);
void MpUnregisterLobbyHandlers();
// The room's handlers (each does nothing without a room): this player removed by the host (type
// 7: the warning, then the room leaves the session), the host changed (13: the host's controls
// again), a chat line (30), the host's settings (31), the slots fixed at the start (29) and the
// host's score table (20).
int MpLobbyOnRemoved(uint32_t from, const NetMsgHeader* message);
int MpLobbyOnHost(uint32_t from, const NetMsgHeader* message);
int MpLobbyShowChat(uint32_t from, const NetMsgHeader* message);
int MpLobbyOnSettings(uint32_t from, const NetMsgHeader* message);
int MpLobbyOnSlots(uint32_t from, const NetMsgHeader* message);
int MpLobbyOnScores(uint32_t from, const NetMsgHeader* message);
