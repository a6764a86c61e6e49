// Least stand-in for the Load state until the briefing screen exists: a campaign mission first
// plays its cut-scene ("c<operation>m<mission>" of "fmv.qrd") when movies are on; then the state
// runs the mission loader on the current record's mission, launches the mission when the
// loader is done and switches to the Core state (to Main when loading or launching fails). Each
// launch is logged as "Launch: <briefing set name> ok" (or "failed").
#pragma once

#include <string>

#include "qGame.h"

class CQFmvScript;

class CLoadState : public CQGameState {
 public:
  CLoadState() : CQGameState("Load State") {}
  ~CLoadState() override;
  int Enter() override;
  int Frame() override;
  void Exit() override;

  // The state it switched to (the Core or Main id), -1 while the loader runs.
  int next = -1;
  // The briefing set name of the current record ("brief_c11" for campaign mission c1, 1).
  std::string setName;
  CQFmvScript* cutScene = nullptr;

 private:
  bool started_ = false;
  bool pending_ = false;  // the cut-scene is still to be started
};

// The briefing set name of a career record: "brief_%s%d" (campaign, training), "brief_ia%s%d"
// (instant action), "brief_mp%s%d" (multiplayer) with the mission kind's name and the mission
// number, "default" for any other kind.
std::string BriefingSetName(int recordKind, const char* kindName, int mission);
// The stand-in career fields the mission reads follow the current pilot's current record.
void LoadStateFollowCurrentRecord();
