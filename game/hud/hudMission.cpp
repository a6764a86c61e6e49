// The HUD's mission calls: the objectives panel of the player's HUD and the overlays.
#include "hud/hudMission.h"

#include "hud/hud.h"
#include "hud/hudOverlays.h"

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
// The loaded mission's overlays (the overlay list and the debug panel) draw; the unload stops them.
void HudOverlaysShow() { ShowOverlays(); }
void HudOverlaysUnload() { HideOverlays(); }
