// Least stand-in for what the mission asks of the in-mission HUD's objectives panel and
// overlays until they are built. Each call is recorded, with the last message lines printed
// and the message window's open state, so that tests see what was asked.
#pragma once

#include <string>
#include <vector>

#include "hud/hudMessages.h"

// The objectives panel: shown (without a time-out), hidden, refreshed.
void HudObjectivesPanelShow();
void HudObjectivesPanelHide();
void HudObjectivesPanelRefresh();
// The overlays over the window and display rectangles (mission load) and their removal.
void HudOverlaysLoad();
void HudOverlaysShow();
void HudOverlaysUnload();

struct HudMissionRecord {
  std::vector<std::string> lines;  // the last 256 lines printed
  int panelShown = 0, panelHidden = 0, panelRefreshed = 0;
  int clears = 0;
  bool windowOpen = true;
  bool overlaysLoaded = false;
};
HudMissionRecord& HudMissionRecordGet();
