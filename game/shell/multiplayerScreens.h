// The drawn screens of network play over "dlgMultiplayer.qrd": the session screen
// (MULTIPLAYER_DIALOG), the lobby room (MULTIPLAYER_HOST_DIALOG) and the new-team screen
// (MULTIPLAYER_NEW_TEAM_DIALOG). Each binds its section's controls and, every frame, shows what
// its screen model holds (texts, rows, selections, which controls are on); what the player
// does (clicks, typing, list choices) goes back to the model as its command ids.
//
// - multiplayerScreens.cpp: the three screens drawn from "dlgMultiplayer.qrd" (MULTIPLAYER_DIALOG,
//   MULTIPLAYER_HOST_DIALOG, MULTIPLAYER_NEW_TEAM_DIALOG). Each binds its controls, copies its
//   model into them every frame (rows, selections, texts, which controls show or are on) and sends
//   what the player does back to the model as its command ids; the name and chat boxes keep the
//   model's text and the player's typing in step and refuse the nine characters a name may not
//   hold. The Multiplayer State makes the shown screen its dialog; without the definition file it
//   keeps the models alone (Escape then cancels).
#pragma once

#include <string>
#include <vector>

#include "qTwoD.h"
#include "ui/widgets.h"

class CMpSessionDialog;
class CMpLobbyDialog;
class CMpNewTeamDialog;
class CMultiplayerState;

// An edit box of these screens: refuses the nine characters a session or team name may not
// hold, and reports Enter as a command of its dialog.
class CMpEditBox : public CEditBox {
 public:
  CMpEditBox(int enterCommand, int maxLength);
  void OnEnter() override;
  int enterCommand;
};

// Keeps a text control in step with a model string both ways: the model's changes are shown,
// the player's typing goes into the model.
struct MpEditLink {
  CMpEditBox* box = nullptr;
  std::string* model = nullptr;
  std::string shown;
  bool locked = false;  // the model's text only
  void Sync();
};

class CMpScreen : public CQTwoDCommandDialog {
 public:
  void Update(float dt) override;
  // Shown again: every control takes the look of its state anew.
  void SetActive(int flag) override;
  // Copies the model into the controls (the frame does it too).
  virtual void Sync() = 0;
  bool loaded = false;

 protected:
  explicit CMpScreen(CMultiplayerState* state);
  // A control shown or hidden (only on a change).
  void Showing(CQTwoDElement& e, bool on);
  // A control on or off (only on a change).
  void Enable(CQTwoDButton& b, bool on);
  // A choice list whose arrows step it or not.
  void Arrows(CCycleButton& c, bool on);
  // A text control's (or a button's) first label.
  void SetLabel(CQTwoDButton& b, const std::string& text);
  static void FillCycle(CCycleButton& c, const std::vector<std::string>& names, const std::vector<int>& values,
                        int selection);
  void FillList(CListControl& l, const std::vector<std::string>& rows, int selection);
  CMultiplayerState* state_;
  bool syncing_ = false;
  bool fresh_ = true;  // the next sync sets every control's look
  std::vector<std::pair<CQTwoDElement*, int>> shown_;
};

class CMpSessionScreen : public CMpScreen {
 public:
  enum { kConnectBox = 100, kTeamBox = 101, kConnectionList = 102, kMaxPlayersList = 103, kCallBox = 104 };
  CMpSessionScreen(CMultiplayerState* state, CMpSessionDialog* model);
  ~CMpSessionScreen() override;
  void OnCommand(int id, int a, intptr_t b) override;
  void Sync() override;
  void BakeBackground();

  CQTwoDImage lines1, lines2;
  CQTwoDImage baked;  // with fast menus: the background and both line pictures in one
  CQTwoDCommandButton cancel{1}, join{2}, host{3}, answer{4}, dial{5}, find{6};
  CListControl sessionList{7};
  CCycleButton connectionList{kConnectionList}, maxPlayersList{kMaxPlayersList};
  CCommandCheckBox connect{kConnectBox}, team{kTeamBox}, call{kCallBox};
  CMpEditBox playerName{-1, 16}, newSessionName{-1, 25}, connectInfo{5, 25};
  CQTwoDCommandButton info1{-1}, info2{-1}, connectInfoLabel{-1};

 private:
  CMpSessionDialog* model_;
  MpEditLink links_[3];
};

class CMpLobbyScreen : public CMpScreen {
 public:
  enum { kChatEnter = 102 };
  CMpLobbyScreen(CMultiplayerState* state, CMpLobbyDialog* model);
  ~CMpLobbyScreen() override;
  void OnCommand(int id, int a, intptr_t b) override;
  void Sync() override;

  CQTwoDImage lines1;
  CQTwoDCommandButton sessionName{-1}, playerName{-1};
  CQTwoDCommandButton start{0}, cancel{1}, joinTeam{4}, removeTeam{5}, kick{6}, newTeam{7}, pickSkin{8}, kick2{9},
      vantry{10}, lock{11};
  CCycleButton database{12}, kills{13}, time{14}, weight{15};
  CCommandCheckBox regen{16}, mobile{17}, stock{18}, ammo{19}, select{20}, ready{21}, chatTeam{-1};
  CListControl teams{22}, players{23}, scores{-1}, chat{-1};
  CMpEditBox chatEntry{kChatEnter, 39};

 private:
  // The colour of each shown row with one (a team, a player in free-for-all), drawn as a swatch
  // at the right end of its row: kSwatches for the visible rows of the two lists.
  static constexpr int kSwatches = 12;
  struct Swatch {
    CQTwoDImage image;
    int colour = 0;
  };
  // Places the swatches from `first` on for the visible rows of the list, whose rows have the
  // colours (0 none); the next unused one.
  int PlaceSwatches(CListControl& list, const std::vector<int>& colours, int first);

  CMpLobbyDialog* model_;
  MpEditLink chatLink_;
  Swatch swatches_[kSwatches];
};

class CMpNewTeamScreen : public CMpScreen {
 public:
  CMpNewTeamScreen(CMultiplayerState* state, CMpNewTeamDialog* model);
  ~CMpNewTeamScreen() override;
  void OnCommand(int id, int a, intptr_t b) override;
  void Sync() override;

  CQTwoDImage skinTextures;
  CQTwoDCommandButton cancel{1}, ok{0};
  CCycleButton skinList{2};
  CCommandCheckBox joinTeam{-1};
  CMpEditBox name{0, 25};

 private:
  CMpNewTeamDialog* model_;
  MpEditLink nameLink_;
  std::string image_;
};
