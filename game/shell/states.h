// The game's state table and the states that need no dialog: Intro (the start state), Attract,
// Exit and Multi-Exit; the menu state Main (the main menu, mainMenu.h); the Pause state
// (pause.h); the Core state (coreState.h); the Load state (briefing.h).
//
// - States (states.cpp): GameStateId 0-6 and 12 are static objects (Attract, Intro, Main, Pause,
//   Exit, Core, Load; 12 is Main); Intro asks for the movie sections "INTRO" (unless "-nofmv" or a
//   quick start) and "SPLASH" (unless a quick start) of "fmv.qrd", then switches to Main. Main is
//   the main menu (mainMenu.cpp), which prints "first frame after N ms" (since program start) on
//   its first frame. The Load state (loadState.cpp, briefing.h): the mission reads
//   the current pilot's record (pilot/pilotRecordView.h); a campaign mission first plays
//   its cut-scene "c<op>m<mission>"; then it sets the texture folders, loads the waynets and the
//   set's sounds, builds the briefing and starts the mission loader. LAUNCH (or L once loaded)
//   launches the mission, logs "Launch: <briefing set name> ok|failed" and switches to Core (Main
//   when that fails); ABORT rolls the campaign back and goes to Main. Leaving joins the loader
//   first, so the loader never prints into a deleted console.
#pragma once

#include "qFMV.h"
#include "qGame.h"
#include "shell/briefing.h"
#include "shell/coreState.h"
#include "shell/mainMenu.h"
#include "shell/pause.h"

// The fixed ids of the game's states.
enum GameStateId : int {
  GS_ATTRACT = 0,
  GS_INTRO = 1,
  GS_MAIN = 2,
  GS_PAUSE = 3,
  GS_EXIT = 4,
  GS_CORE = 5,
  GS_LOAD = 6,
  GS_MENU = 12,  // the application's menu state: Main
};

class CIntroState : public CQGameState {
 public:
  CIntroState() : CQGameState("Intro State") {}
  ~CIntroState() override;
  int Enter() override;
  int Frame() override;
  void Exit() override;

 private:
  CQFmvScript* intro_ = nullptr;
  CQFmvScript* splash_ = nullptr;
  bool splashShown_ = false;  // SPLASH is asked for once per entry
};

class CAttractState : public CQGameState {
 public:
  CAttractState() : CQGameState("Attract State") {}
  ~CAttractState() override;
  int Enter() override;
  int Frame() override;
  void Exit() override;

 private:
  CQFmvScript* script_ = nullptr;
  bool popQueued_ = false;
};

class CExitState : public CQGameState {
 public:
  CExitState() : CQGameState("Exit State") {}
  int Enter() override;
  int Frame() override { return 1; }
};

class CMultiExitState : public CQGameState {
 public:
  CMultiExitState() : CQGameState("Multi-Exit State") {}
  int Enter() override;
};

// The static state of an id (0-6, and 12 for the menu state); null for any other id.
CQGameState* GameStateGet(int id);
// The two Multi-Exit states.
CMultiExitState* GameMultiExitState(int which);
