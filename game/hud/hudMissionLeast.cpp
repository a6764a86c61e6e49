// The HUD's mission calls, recorded, the objectives panel's passed on to the player's HUD.
#include "hud/hudMissionLeast.h"

#include "hud/hud.h"

// Counts the mission's requests to show, hide and refresh the objectives panel in one record that
// lives for the whole process, then forwards each to the player's HUD when there is one. The
// overlay calls only set or clear a flag.
HudMissionRecord& HudMissionRecordGet() {
  static HudMissionRecord record;
  return record;
}

void HudObjectivesPanelShow() {
  ++HudMissionRecordGet().panelShown;
  if (CHud* hud = PlayerMechHud()) hud->objectives.Show(-1.0f);
}
void HudObjectivesPanelHide() {
  ++HudMissionRecordGet().panelHidden;
  if (CHud* hud = PlayerMechHud()) hud->objectives.Hide();
}
void HudObjectivesPanelRefresh() {
  ++HudMissionRecordGet().panelRefreshed;
  if (CHud* hud = PlayerMechHud()) hud->objectives.Refresh();
}
void HudOverlaysLoad() { HudMissionRecordGet().overlaysLoaded = true; }
void HudOverlaysShow() {}
void HudOverlaysUnload() { HudMissionRecordGet().overlaysLoaded = false; }
