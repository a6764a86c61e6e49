// Least stand-in for what the mission asks of the in-mission HUD's objectives panel and
// overlays until they are built. Each call is recorded, with the last message lines printed
// and the message window's open state, so that tests see what was asked.
#pragma once

#include <string>
#include <vector>

#include "common/hudCalls.h"
#include "hud/hudMessages.h"

struct HudMissionRecord {
  std::vector<std::string> lines;  // the last 256 lines printed
  int panelShown = 0, panelHidden = 0, panelRefreshed = 0;
  int clears = 0;
  bool windowOpen = true;
  bool overlaysLoaded = false;
};
HudMissionRecord& HudMissionRecordGet();
