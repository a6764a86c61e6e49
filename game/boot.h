// The program's start-up application until the game shell takes over: a frame named
// "korv3", the engine started, and one state that keeps the window open until it closes.
#pragma once

#include "qGame.h"

class CBootState : public CQGameState {
 public:
  CBootState() : CQGameState("Boot State") {}
  int Frame() override;
};

class CBootFrame : public CQGameFrame {
 public:
  CBootFrame();
  bool Make();
};

class CBootApp : public CQGameApp {
 public:
  CBootApp();
  int InitInstance() override;
  int ExitInstance() override;
  CQGameFrame* CreateMainFrame() override;

 private:
  std::unique_ptr<CBootFrame> frame_;
  CBootState bootState_;
  bool engineStarted_ = false;
};
