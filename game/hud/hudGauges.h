// The gauges of the cockpit: speed (number and throttle bar), heat (a bar filling upward and
// an arrow that runs ahead of the trend), coolant and jump-jet fuel.
//
// - hudGauges.* (CHudGauges: speed "%0.1f\n<471>", throttle bar with reverse at 52.5 %, heat bar
//   and arrow, coolant smoothed process-wide, fuel only with jump jets), hudHtal.* (CHudHtal:
//   eleven bars by width and gap, a scale that only grows; a definition without maxima gives bars
//   of length 0), hudObjectives.* (HudObjectiveRows builds the rows from the mission's sets;
//   CHudObjectives prints them in two columns above the message window), hudMessages.*
//   (CHudMessages: four lines sliding at 60 px/s with the fractions of a pixel carried; HudMessage,
//   HudMessageFmt, HudPrint (text never a format), toggles, HudMessagesUpdate). The engine start
//   makes the message window and reads "maps.qrd"; the shutdown frees both.
#pragma once

#include "common/hudCalls.h"
#include "hud/hudParts.h"
#include "qTwoD.h"

struct qRdrValue;

class CHudGauges : public CQTwoDElement {
 public:
  CHudGauges();
  ~CHudGauges() override;

  // The "GAUGES" keys of a layout section (null: keep), then the placements derived from
  // the frames.
  void Layout(const qRdrValue* section);
  // Metres per second; shown in km/h over the unit text, red when backwards.
  void SetSpeed(float metresPerSecond);
  // -1 .. 1; reverse draws red below the base line at 52.5 % of the forward length.
  void SetThrottle(float throttle);
  void SetHeat(float level, float trend);
  void SetFuel(bool hasJumpJets, float fraction);
  // Moves the smoothed coolant a tenth of the way toward the level (once a frame).
  void SetCoolant(float level);
  void Update(float dt) override;

  CQTwoDTextWindow coolantLabel;
  CQTwoDTextWindow heatLabel{nullptr, 30, 277};
  CMechText speedText;
  CHudBar throttleBar;
  CHudBar fuelBar;
  CHudBar coolantBar;
  float speed = 0.0f;
  CQTwoDImage speedFrame{"hud_speed_frame", 575, 256, 0};
  CQTwoDImage coolantFrame{"hud_coolant_frame", 8, 290, 0};
  CQTwoDImage fuelFrame{"hud_fuel_frame", 527, 296, 0};
  CQTwoDImage heatBar{"hud_heat_bar", 18, 163, 0};
  CQTwoDImage heatMeter{"hud_heat_meter", 16, 163, 0};
  CQTwoDImage heatArrow{"lab_toggler_green", 10, 150, 0};
  qTwoDRect heatSource{0, 0, 0, 0};  // the part of the bar image shown
  int heatFill = 0;                  // its height in pixels
  int heatBarBottom = 0;
  int arrowBaseY = 0;
  int throttleBottom = 0, fuelBottom = 0, coolantBottom = 0;
  int fuelHeight = 0, coolantHeight = 0;
  bool fuelShown = false;
  bool speedBackward = false;

 private:
  void Derive();
};

// The coolant level the gauges show, shared by every HUD of the process, back to 1.
void HudSmoothedCoolantReset();

// Pixels from fractions: the top edge of a bar filled to fraction of height.
int HudBarFill(float fraction, int height);
