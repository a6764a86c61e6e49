// What the rooms below the HUD ask of it: lines on the message window, the objectives panel,
// the overlays, the debug panel's lines, the resets of a mission's launch and unload, what the
// weapons and the mission's conditions ask of the player's HUD, and the game camera's node for
// the reticle. The HUD defines them (hud/hudMessages.cpp, hud/hudMission.cpp, hud/hud.cpp,
// ...); the rooms below include this header and never the HUD's own.
#pragma once

#include <string>

class CMech;
class CWeaponSet;
class CWorldEntity;
struct gw_di_hit;
struct gw_node;
struct ViewRect;

// ---- the message window ----
// One line; with seconds > 0 the window is shown for them, otherwise it is printed only.
void HudPrint(const char* text, float seconds = 0.0f);
// Game command 166 and the message toggle: open <-> closed; a window that was open loses its time.
void HudMessagesToggle();
void HudMessagesSetOpen(bool open);
// Clears the four lines.
void HudMessagesClear();

// ---- the objectives panel and the overlays ----
// The objectives panel: shown (without a time-out), hidden, refreshed.
void HudObjectivesPanelShow();
void HudObjectivesPanelHide();
void HudObjectivesPanelRefresh();
// A loaded mission's overlays: the HUD message window laid out for the display, empty and
// closed, so nothing of an earlier mission shows in it.
void InitOverlays();
// The overlays laid out anew for the display and the render rectangle (a change of video
// mode): the message window's places follow the display's size.
void SetOverlayLayout(const ViewRect* hud, const ViewRect* messages);
// A step of the mission's load for a progress table of the loading screen; the game's loading
// screen keeps none, so the step shows nothing.
void LoadingProgressStep(const char* message);
// The overlays (overlay list, debug panel) made active when a mission has loaded, inactive
// when it unloads.
void HudOverlaysShow();
void HudOverlaysUnload();
// The vehicles' status lines on the global debug panel (0 .. 24).
void HudDebugPanelSetLine(int line, const std::string& text);
void HudDebugPanelClear();

// ---- a mission's launch and unload ----
// The radar of the player mech's HUD at mission launch: map view off, the small placement,
// the mission's region outlines loaded.
void HudRadarReset();
// Mission unload: the radar forgets its outlines before the regions go.
void HudRadarForgetRegions();
// Releases the damage images (shutdown, tests); the next HUD loads them again.
void HudDamageImagesReset();
// Releases the weapon list's and equipment panel's process-wide lamps and fonts.
void HudWeaponListReset();
// Every HUD forgets the mech (its destructor tells them).
void HudForgetMech(CMech* mech);
// The mech's own HUD sets its values back to their start (a mech placed anew); nothing without one.
void HudResetValues(CMech* mech);

// ---- what the weapons and the mission's conditions ask of the player's HUD ----
// The weapon set changed (a weapon fitted, lost or out of ammunition; the target, the view,
// water, a critical, a repair, the weapons' arcs): every HUD showing it rebuilds its list. The
// cause names the change in the list's event.
void HudWeaponSetChanged(const CWeaponSet* set, const char* cause = "weapons");
// The speed gauge's value the mission's conditions compare: the vehicle's world speed x 3.6;
// 0 without a vehicle.
float HudShownSpeed(CWorldEntity* vehicle);
// What the player mech's reticle is on (null: nothing, or no player HUD).
const gw_di_hit* HudPlayerAimTarget();
// Whether the player mech's weapon list shows a weapon of the type as just fired (false
// without a player HUD).
bool HudPlayerWeaponJustFired(int weaponTypeId);

// ---- the game camera ----
// The camera node the mech's HUD reticle picks through: given by the game camera every frame,
// taken from every HUD when that camera goes.
void HudSetReticleCamera(CMech* mech, gw_node* camera);
void HudForgetReticleCamera(const gw_node* camera);
