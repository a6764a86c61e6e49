// Where the HUD's texts stand: each visible text with its laid-out box and, for the weapon
// list's and equipment panel's rows, the backdrop it must stay inside. With the event log on,
// the HUD logs them once after each layout, so a scripted run can check that no two texts of
// a video mode's layout overlap and that none runs past its backdrop.
#pragma once

#include <string>
#include <vector>

#include "qTwoD.h"

class CHud;

struct HudTextBox {
  std::string what;  // the instrument ("weapon", "ammunition", "timer" ...)
  std::string text;
  qTwoDRect box{0, 0, 0, 0};
  bool inPanel = false;
  qTwoDRect panel{0, 0, 0, 0};
};

// The visible, non-empty texts of the HUD in drawing order.
std::vector<HudTextBox> HudTextBoxes(CHud& hud);
// One "screen" event a text: name "hud text", the instrument, the text, "box" and (for rows of
// a backdrop) "panel" as "left top right bottom". Before them, for each display showing the
// status widget, name "hud status": the display ("side", "target"), the widget's "box", the
// "display box" and its "bars" ("x y width length intact" each, ";" between them).
void HudLogTextBoxes(CHud& hud);
