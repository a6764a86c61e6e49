// The compass tape of the cockpit HUD: a 1,300-pixel strip for a full turn seen through the
// window of its frame, the heading's pixel in the middle.
//
// - hudCompass.* (CHudCompass: the tape's source window at truncate(heading x 206.90143) + 184,
//   half a turn further on a map with positive mpp).
#pragma once

#include "qTwoD.h"

struct qRdrValue;

class CHudCompass : public CQTwoDElement {
 public:
  static constexpr float kScale = 206.90143f;  // tape pixels per radian
  static constexpr int kOffset = 184;          // the tape pixel of heading 0

  CHudCompass();
  // "COMPASS" "tape" and "frame" of the layout section (null: keep).
  void Layout(const qRdrValue* section);
  // The tape pixel centred for a heading: a = radians (less pi when the mission's map has a
  // positive metres-per-pixel), raised by 2 pi while negative (one above a turn is not
  // wrapped); truncate(a x scale) + 184.
  static int TapeCentre(float radians, bool flipped);
  // Moves the tape's source window onto the heading.
  void SetHeading(float radians);
  // Unless hidden: the frame, then the tape through its window.
  void Update(float dt) override;

  qTwoDRect source{0, 0, 0, 0};
  int halfWidth = 0;
  CQTwoDImage tape{"hud_compass_fre", 245, 19, 0};
  CQTwoDImage frame{"hud_compass_frame", 245, 11, 0};
  float heading = 0.0f;
};
