// Least stand-in for what the mission asks of the in-mission HUD until the HUD exists: its
// message lines, the message window, the objectives panel and the overlays. Each call is
// recorded so that tests (and the real HUD, when it replaces this file) see what was asked.
#pragma once

#include <string>
#include <vector>

// One line for the message window for the given seconds (0: the window's own time-out).
void HudPrint(const char* text, float seconds = 0.0f);
// Clears the 25 message lines.
void HudMessagesClear();
void HudMessagesSetOpen(bool open);
// The objectives panel: shown (without a time-out), hidden, refreshed.
void HudObjectivesPanelShow();
void HudObjectivesPanelHide();
void HudObjectivesPanelRefresh();
// The overlays over the window and display rectangles (mission load) and their removal.
void HudOverlaysLoad();
void HudOverlaysShow();
void HudOverlaysUnload();
void HudRadarReset();

struct HudMissionRecord {
  std::vector<std::string> lines;
  int panelShown = 0, panelHidden = 0, panelRefreshed = 0;
  int clears = 0;
  bool windowOpen = true;
  bool overlaysLoaded = false;
};
HudMissionRecord& HudMissionRecordGet();
