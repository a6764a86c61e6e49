// The program's start-up application until the game shell takes over: a frame named
// "korv3", the engine started, and one state that shows the sample world from a camera
// circling it until the window closes.
#pragma once

#include <cstdint>

#include "qClass.h"
#include "qGame.h"
#include "qModel.h"

class CBootState : public CQGameState {
 public:
  CBootState() : CQGameState("Boot State") {}
  int Frame() override;
  // Lets go of the scene (before the engine stops) and prints the frame rate to the log.
  void Finish();

 private:
  // Loads the sample world and the walker once the display is open; false when there is none.
  bool LoadScene();
  void Render();

  bool loaded_ = false;
  bool tried_ = false;
  gw_node* camera_ = nullptr;
  gw_node* walker_ = nullptr;
  gw_node* world_ = nullptr;
  gModPuffer* smoke_ = nullptr;     // smoke over a house
  ShadowCaster* shadow_ = nullptr;  // the walker's shadow (hardware mode)
  CNodeTreeArchive library_;
  float angle_ = 0;
  uint64_t frames_ = 0;
  uint64_t firstMicros_ = 0, lastMicros_ = 0;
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
