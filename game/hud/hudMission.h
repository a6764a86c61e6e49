// What the mission asks of the in-mission HUD: the objectives panel and the overlays (declared
// in common/hudCalls.h). The panel's calls are counted, and the last 256 lines printed to the
// message window kept, for the mission's tests to read.
#pragma once

#include <string>
#include <vector>

#include "common/hudCalls.h"
#include "hud/hudMessages.h"

struct HudMissionRecord {
  std::vector<std::string> lines;  // the last 256 lines printed
  int panelShown = 0, panelHidden = 0, panelRefreshed = 0;
  int clears = 0;
};
HudMissionRecord& HudMissionRecordGet();
