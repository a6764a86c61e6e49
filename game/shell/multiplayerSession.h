// The session screen of network play (pick a connection, find, join or host a session) and the
// new-team screen of the lobby room (name a team, pick a colour). What their controls show is
// kept as plain values (texts, which controls are shown, the rows of the session list); a
// screen draws them and sends the command ids.
//
// - multiplayerSession.cpp: the session screen (CMpSessionDialog: connections, find or dial and
//   hang up, the session list with its started and closed rows, join with the taken-name and
//   version checks, host) and the new-team screen (CMpNewTeamDialog: free colours, the default
//   name, its refusals), both as plain values like the room.
#pragma once

#include <string>
#include <vector>

class CMpLobbyDialog;
class CNetConnection;
class CPilotProfile;

enum MpSessionCommand {
  kSessionCancel = 1,
  kSessionJoin = 2,
  kSessionHost = 3,
  kSessionAnswer = 4,
  kSessionDial = 5,
  kSessionFind = 6,
  kSessionSelect = 7,
};

class CMpSessionDialog {
 public:
  struct Row {
    std::string text;
    int index = 0;
  };

  CMpSessionDialog();
  ~CMpSessionDialog();

  void SetProfile(CPilotProfile* profile);
  // true: use the selected connection (false when it cannot be used); false: reset the screen.
  bool SelectConnection(bool use);
  // The session list's refresh while a connection exists.
  void Frame(float dt);
  void RebuildSessionList(int count);
  void OnCommand(int id);
  // Whether the session of the selected row may be joined.
  bool SelectedJoinable() const;

  // What the controls show.
  std::vector<std::string> connectionNames;
  int connectionSelection = 0;
  bool connectChecked = false, connectionListEnabled = true, teamChecked = false;
  std::string playerName, newSessionName, connectInfo, connectInfoLabel, infoText1, infoText2, findLabel, dialLabel;
  bool connectInfoShown = false, connectInfoLocked = false;
  bool hostShown = false, answerShown = false, dialShown = false, findShown = false, joinShown = false;
  std::vector<int> maxPlayers;
  int maxPlayersSelection = 0;
  std::vector<Row> sessions;
  int sessionSelection = -1;

  // The screen's state.
  CPilotProfile* profile = nullptr;
  CNetConnection* connection = nullptr;
  float countdown = 0;
  bool firstPress = true;
  int kind = -1;  // the connection's kind: 0 modem, 1 IPX, 2 TCP/IP
  // What the screen asked of the Multiplayer State: screen 2 (the lobby room) with its enter
  // flag, or to leave network play.
  int requestedScreen = 0;
  bool leave = false;

 private:
  void Join();
  void Host();
  void DialOrFind();
  void Leave();
  void LeaveRefusedSession();
  void FillMaxPlayers(bool modem);
};

class CMpNewTeamDialog {
 public:
  // Mode flags as the Multiplayer State keeps them: a name is entered, a colour is picked, the
  // new team is joined.
  void Init(CMpLobbyDialog* room, bool newTeam, bool pickColour, bool join);
  void OnCommand(int id);

  std::vector<int> colours;  // "SKIN_LIST": the colours no team uses
  int colourSelection = -1;
  std::string name;  // "NEW_TEAM_NAME_EDIT"
  bool nameShown = false, colourListEnabled = false, joinShown = false, joinChecked = false;
  std::string image;  // "popup_box%d" of the selected colour
  bool done = false;  // back to the lobby room

 private:
  void ShowImage();
  CMpLobbyDialog* room_ = nullptr;
  bool newTeam_ = false, pickColour_ = false;
};
