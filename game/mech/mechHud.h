// What the mech asks of the HUD it carries: its chassis record's HUD made and deleted, and the
// radar icons the mech shares. The HUD defines them (hud/hud.cpp).
#pragma once

class CHud;
class CQTwoDImage;

// A HUD not yet placed (its layout is loaded for a mech later).
CHud* HudCreate();
void HudDelete(CHud* hud);
// A radar icon of the named image (drawn by the HUD's radar).
CQTwoDImage* HudRadarIcon(const char* imageName);
