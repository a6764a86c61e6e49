// The sample world seen from a camera circling it, or following the player's mech through it
// when the sample chassis can be built: a state the tests switch to from the menu to look at the
// engine's drawing of a whole world (effects, animations, sounds, both rendering paths) without a
// mission. The game itself never enters it.
//
// - sampleWorldState.cpp opens the display when it is
//   not open yet (the start-up opens it); on its first frame it reads the sample world
//   "qbd\world1.qbd" and the walker of the node-tree library "qbd\mechlib.qbd" (paths of the run
//   directory bin/, as "qbd\reader.qbd" is), loads their textures from the image archive family
//   "world" on "..\data\common\textures", and draws the world each pass with gwCameraRender from
//   its camera turning round the world's centre (0.12 radians a second of frame time) into the
//   render surface, the sky in the fog's colour. Without the world it says so on stderr (the .err
//   log) and ends the program with status 1; a missing library or texture archive is reported and
//   the program goes on. It opens the sound configuration "..\data\common\qrdr\sounds.qrd", loads
//   the set "world", lets the world's sound nodes find their sounds again and ticks the sound
//   module each pass (qSndUpdate(0)). At exit it writes the frames per second of the drawn passes
//   to korv3.out.
//
// - The sample world is made by tools/sampleData from the text sources data/sample/world.qrd and
//   data/sample/walker.qrd (textures as procedural patterns, the ground a height field of 8 x 8
//   tiles over 4 x 4 cells, buildings as boxes, a sun, linear fog, the walker's looping hum as a
//   sound node, the camera as the sound listener) with the engine's own writers; cmake/data.cmake
//   makes it for every build, so tests find it in the run tree too.
#pragma once

#include <cstdint>

#include "qClass.h"
#include "qGame.h"
#include "qModel.h"
#include "sampleWorldPlayer.h"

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

// The sample world from its circling camera; Escape asks to leave.
class CSampleWorldState : public CBootState {
 public:
  CSampleWorldState() : CBootState("Sample World State") {}
  int Enter() override;
  int Frame() override;
  void Exit() override;
};

// The sample world viewer the tests switch to.
extern CSampleWorldState gSampleWorld;
