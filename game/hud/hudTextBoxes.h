// Where the HUD's texts stand: each visible text with its laid-out box and, for the weapon
// list's and equipment panel's rows, the backdrop it must stay inside. With the event log on,
// the HUD logs them once after each layout, so a scripted run can check that no two texts of
// a video mode's layout overlap and that none runs past its backdrop.
#pragma once

#include <cstdint>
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

// Where the gauges' pictures stand (the heat meter, the coolant, fuel and speed frames), each
// with its instrument's name; the fuel frame only while it shows.
struct HudGaugeBox {
  std::string what;
  qTwoDRect box{0, 0, 0, 0};
};
std::vector<HudGaugeBox> HudGaugeBoxes(CHud& hud);

// What the cockpit covered of the screen in its last frame: a box round each arm the pilot
// sees and one round the console, from their models' corners through the view they were drawn
// with. The cockpit's drawing sets it each cockpit frame; empty until one is drawn.
struct HudCockpitCover {
  std::vector<qTwoDRect> arms;
  qTwoDRect console{0, 0, 0, 0};
  bool drawn = false;
  uint32_t frame = 0;  // the presented-frame count it was drawn at
};
HudCockpitCover& HudCockpitCoverNow();
// One "screen" event a text: name "hud text", the instrument, the text, "box" and (for rows of
// a backdrop) "panel" as "left top right bottom". Before them, for each display showing the
// status widget, name "hud status": the display ("side", "target"), the widget's "box", the
// "display box" and its "bars" ("x y width length intact" each, ";" between them); one event a
// gauge, name "hud gauge" with "what" and "box"; and in the cockpit view name "hud cockpit"
// with "arms" (the arms' boxes, ";" between them) and "console".
void HudLogTextBoxes(CHud& hud);
