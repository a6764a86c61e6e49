// The end of a single-player mission: the Win State with its result screen WINMENU (mission
// title and time, the player's side with each mech's status and kills, the score list and the
// rank), the campaign's booking of a won mission (salvage, lance kill totals, career score,
// debriefing voice), the Win Movie State after the last campaign mission, and the IA Dummy
// State that books an instant-action result and goes back to the instant-action screen.
//
// - Mission end (winState.*): CWinState (static, outside the state table) shows WINMENU of
//   "dlgWin.qrd" through CWinDialog (title, time, up to four CWinPilotButtons with their CHudHtal
//   status widget and leader line, the score list built as labels at fixed columns, the rank icon)
//   and books a won campaign mission (carry-over and mission salvage, progress save, lance totals
//   and career score written again, debriefing voice "c<op>m<n>win"). CWinMovieState plays "c4win"
//   and opens the credits; CIADummyState books an instant-action result (kills by side, type-3/4
//   wins and losses), writes the pilot file and reopens instant action; CTRDummyState marks a
//   passed training scenario, writes the pilot file and reopens training. The booking rules are free
//   functions (WinTimeText, WinRank, InstantActionMissionPoints, IADummyBook, ...) so tests reach
//   them without a mission. A command whose mission unload also unloads the world (the campaign's
//   ABORT, a failed Continue at mission 1 or 4-4) leaves it to the Win State's exit: the world's
//   unload frees every library picture, the screen's own among them. The world's unload first gives
//   the HUD's damage-diagram and weapon-lamp pictures back. The pilot entries read the mech's own
//   GetChassisId (its chassis data); HasPart, IsPartDestroyed and GetFittedConfig answer from its
//   parts and configuration for salvage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hud/hudHtal.h"
#include "lab/labWidgets.h"
#include "ui/dialogState.h"
#include "ui/salvageList.h"

class CMech;
class CCampaignRecord;
class CInstantActionRecord;
class CPilotProfile;
class CSalvageInventory;
class CQFmvScript;
struct QSndVoice;

// ---- rules the screen and the booking follow --------------------------------------------------
// "hh:mm:ss" of a mission time in seconds (3725 -> "01:02:05").
std::string WinTimeText(float seconds);
// score / 100000, 0 when negative, 4 at most.
int WinRank(int score);
// Instant-action mission points: 1000 (0 for a lost battle), or for the wave scenarios (types 1
// and 2) with c waves this run and current wave w (minus 1 unless the run ended in a success)
// 1000 c + sum over i < c of (100 w - 100 i).
int InstantActionMissionPoints(int scenarioType, int wavesThisRun, int currentWave, bool success, bool failed);
// The lance index of a pilot by its display name: 1, 2 or 3 for the lancemates' names
// (messages 3604, 3605, 3585), -1 for any other.
int WinLanceIndex(const char* name);

// The mechs of the mission in vehicle order (those with a chassis).
std::vector<CMech*> WinMissionMechs();
// The pilot entries: the player's mech first (when it has a chassis), then the mechs on the
// player's side in order; four at most.
std::vector<CMech*> WinPilotMechs(CMech* player, const std::vector<CMech*>& mechs);

// A won campaign mission's salvage: the player's mech into the record's carry-over, every other
// mech of the player's side into the mission salvage (none at operation 4, mission 4).
void WinBookCampaignSalvage(CCampaignRecord& record, CMech* player, const std::vector<CMech*>& mechs,
                            CSalvageInventory& missionSalvage);
// The new lance kill totals (index -1: none) and the career score into the record, then the
// pilot file written again so that they survive quitting before the next save.
void WinStoreTotals(CCampaignRecord& record, const int lance[4], const int totals[4], int count, int careerScore,
                    CPilotProfile* pilot);
// The IA Dummy State's booking: the mechs' kills into the record's player, allied and enemy
// counts (and zeroed), the scenario's win or loss counters, the pilot file written.
void IADummyBook(CInstantActionRecord& record, CMech* player, const std::vector<CMech*>& mechs, bool success,
                 bool failed, CPilotProfile* pilot);

// ---- the pilot entry button --------------------------------------------------------------------
// A mech-slot icon with, when its definition holds HTAL (pos, height, width, space), the status
// widget of its mech and a white leader line.
class CWinPilotButton : public CMechSlotIcon {
 public:
  ~CWinPilotButton() override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  // The chassis icon in look 1 (green) or 3 (grey).
  void SetIcon(int chassis, int look);
  void SetMech(CMech* mech);
  void Update(float dt) override;
  void Show(float seconds) override;
  void Hide() override;

  std::unique_ptr<CHudHtal> htal;
  CQTwoDLine leader{0, 0, 0, 0, 0xFFFF};
  CMech* mech = nullptr;
  int iconChassis = -1;
  int iconLook = 0;
};

class CWinState;

// The rank icon: an icon button whose picture is chosen by name.
class CWinRankIcon : public CIconButton {
 public:
  CWinRankIcon() : CIconButton(-1) {}
  void SetImage(const char* name) {
    imageName = name;
    if (Image* picture = TakeImage(name)) {
      normalImage = picture;
      ShowPicture(picture);
    }
  }
  std::string imageName;
};

// ---- the result screen ---------------------------------------------------------------------------
class CWinDialog : public CQTwoDCommandDialog {
 public:
  // Label column, value column, item indent, first row, header and item advances, career block.
  enum {
    kLabelX = 270,
    kValueX = 270 + 189,
    kIndent = 15,
    kFirstY = 70,
    kHeaderStep = 16,
    kItemStep = 14,
    kCareerY = 240,
    kValueGap = 8  // between an objective's text and its value
  };
  CWinDialog(CWinState* state, int operation, int mission, bool finalMission);
  ~CWinDialog() override;
  void OnCommand(int id, int a, intptr_t b) override;

  CQTwoDImage background;
  CIconButton abortIcon{2}, replayIcon{1}, continueIcon{0};
  CWinPilotButton players[4];
  CQTwoDButton title;
  CSalvageList salvageList{-1};
  CWinRankIcon rankIcon;
  CQTwoDLine rules[2]{{0, 0, 0, 0, 0xFFFF}, {0, 0, 0, 0, 0xFFFF}};
  std::vector<std::unique_ptr<CQTwoDLabel>> scoreLabels;

  bool loaded = false;
  int entryCount = 0;
  int careerScore = 0;
  int missionScore = 0;
  int rank = 0;
  int lance[4] = {-1, -1, -1, -1};
  int newTotals[4] = {};
  std::string timeText;

 private:
  // A score label added to the dialog; wrapWidth > 0 breaks its text into lines that wide.
  // Its height.
  int AddScore(const char* text, int x, int y, const char* font, int wrapWidth = 0);
  // The mission's unload; one that also unloads the world waits for the Win State's exit.
  void unload(bool alsoWorld);
  CWinState* state_;
  int operation_, mission_;
};

class CWinState : public CDialogState {
 public:
  CWinState() : CDialogState("Win State") {}
  int Enter() override;
  void Exit() override;
  // Stops the debriefing voice and plays "c<op>m<mission>win" again.
  void ReplayVoice();
  CWinDialog* WinDialog() const { return static_cast<CWinDialog*>(dialog_); }

  bool finalMission = false;
  // Set by a command whose unload also unloads the world: done once the screen is gone.
  bool unloadWorldOnExit = false;
  std::string soundSet;
  QSndVoice* voice = nullptr;
  int operation = 0, mission = 0;
};

class CWinMovieState : public CQGameState {
 public:
  CWinMovieState() : CQGameState("Win Movie State") {}
  int Enter() override;
  int Frame() override;
  void Exit() override;
  CQFmvScript* script = nullptr;
};

class CIADummyState : public CQGameState {
 public:
  CIADummyState() : CQGameState("IA Dummy State") {}
  int Enter() override;
};

// The end of a training mission: a passed scenario (the mission finished and not failed) is
// marked in the training record and the pilot file written; the mission and its world are
// unloaded and the main menu opens training again by itself.
class CTRDummyState : public CQGameState {
 public:
  CTRDummyState() : CQGameState("TR Dummy State") {}
  int Enter() override;
};

CWinState* GameWinState();
CWinMovieState* GameWinMovieState();
CIADummyState* GameIADummyState();
CTRDummyState* GameTRDummyState();
