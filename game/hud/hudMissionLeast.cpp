// The HUD's mission calls, recorded until the in-mission HUD exists.
#include "hudMissionLeast.h"

HudMissionRecord& HudMissionRecordGet() {
  static HudMissionRecord record;
  return record;
}

void HudObjectivesPanelShow() { ++HudMissionRecordGet().panelShown; }
void HudObjectivesPanelHide() { ++HudMissionRecordGet().panelHidden; }
void HudObjectivesPanelRefresh() { ++HudMissionRecordGet().panelRefreshed; }
void HudOverlaysLoad() { HudMissionRecordGet().overlaysLoaded = true; }
void HudOverlaysShow() {}
void HudOverlaysUnload() { HudMissionRecordGet().overlaysLoaded = false; }
