// What the mech asks of the HUD it carries: its chassis record's HUD made and deleted, the radar
// icons the mech shares, and the HUD's part in the mech's commands. The HUD defines them
// (hud/hud.cpp, hud/mechHudHooks.cpp).
#pragma once

class CHud;
class CQTwoDImage;

// A HUD not yet placed (its layout is loaded for a mech later).
CHud* HudCreate();
void HudDelete(CHud* hud);
// A radar icon of the named image (drawn by the HUD's radar).
CQTwoDImage* HudRadarIcon(const char* imageName);

class CMech;
// The HUD's game commands for the mech's command handler: 20 and 72 target what the reticle
// aims at, 21 zoom window, 67 objectives, 104 radar size, 107 HUD on/off (not while the mech is
// shut down), 116/117 side and target display modes, 165 radar map view, 166 message window.
// True when the command was the HUD's.
bool HudCommand(CHud* hud, int command);
// The entity under the HUD's reticle becomes the mech's target: a contact not on the mech's
// side (unless the side test is off), when the vehicle interface does not refuse it.
void HudTargetUnderReticle(CMech* mech, CHud* hud, bool sideTest);
// The HUD's highlighted weapon becomes its group's current weapon when the group can be selected.
void HudSelectHighlightedWeapon(CMech* mech, CHud* hud);
// The HUD shown (1) or hidden (0) with the camera on its mech.
void HudSetActive(CHud* hud, int on);
