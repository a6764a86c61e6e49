// Least stand-in for the Load state until the briefing and loading screen exists: it runs the
// mission loader on the current record's mission, launches the mission when the loader is done
// and switches to the Core state (to Main when loading or launching fails).
#pragma once

#include "qGame.h"

class CLoadState : public CQGameState {
 public:
  CLoadState() : CQGameState("Load State") {}
  int Enter() override;
  int Frame() override;
  void Exit() override;

  // The state it switched to (the Core or Main id), -1 while the loader runs.
  int next = -1;

 private:
  bool started_ = false;
};
