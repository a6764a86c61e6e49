// The sample world seen from a camera circling it, or following the player's mech through it
// when the sample chassis can be built: what the menu state shows until the game has screens
// of its own.
#pragma once

#include <cstdint>

#include "shell/bootPlayer.h"
#include "qClass.h"
#include "qGame.h"
#include "qModel.h"

class CBootState : public CQGameState {
 public:
  CBootState() : CQGameState("Boot State") {}
  int Frame() override;
  // One frame of the sample world (loaded on the first); 1 when the display cannot be opened.
  int DrawFrame();
  // Lets go of the scene (before the engine stops) and prints the frame rate to the log.
  void Finish();

 protected:
  explicit CBootState(const char* name) : CQGameState(name) {}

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
  int threads_ = 1;     // threads the software rasteriser drew with
  CBootPlayer player_;  // the player's mech, walking the world, and the game camera
};
