// The light fade's state: the light in use (null when the fade is off), the records that exist
// in turn order, whose turn it is, the frame last turned and the player's option.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/lightOcclusion.h"

inline constexpr uint32_t kLightFadeNoFrame = 2147483647u;

struct LightOcclusionGlobals {
  gw_light* light = nullptr;
  std::vector<LightFadeRecord*> records;  // existing records, in turn order
  int turn = 0;
  uint32_t lastFrame = kLightFadeNoFrame;
  bool option = false;
};
extern LightOcclusionGlobals gLightFade;
