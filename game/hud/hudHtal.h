// The mech status widget: one bar per armour location in four groups (head; six torso
// sections; arms; legs) under captions, each bar the widget's full height for a whole location
// and split into what is intact (green) and what is lost (red). The side and target displays
// and the mission result screen show it.
#pragma once

#include "hud/hudParts.h"
#include "qTwoD.h"

class CMech;

inline constexpr int kHtalBars = 11;

class CHudHtalBar {
 public:
  CHudHtalBar();
  // Both quads on one column: intact the whole length, lost empty; style 1 is the darker
  // colouring of the rear torso bars.
  void SetRect(int x, int y, int width, int length, int style);
  // floor(length x fraction) intact from the top, the rest lost below it.
  void SetFill(float fraction);
  void Draw();

  CHudBar intact;
  CHudBar lost;
  int x = 0, y = 0, width = 0, length = 0;
  int filled = 0;
};

class CHudHtal : public CQTwoDLine {
 public:
  CHudHtal(int x, int y, int height, int barWidth, int gap);
  // Takes effect at the next SetMech.
  void SetLayout(int x, int y, int height, int barWidth, int gap);
  // Lays the bars out for the mech's eleven maxima; the right edge + 1 (0 for a null mech).
  int SetMech(CMech* mech);
  // The same from the maxima themselves (head, torso sections, arms, legs in the mech
  // definition's order M0 .. M10).
  int SetMaxima(const int maxima[kHtalBars]);
  // Every bar's fill from the mech's parts; a null mech does nothing.
  void Refresh(CMech* mech);
  // Fills in drawing order (head, torso LF LR CF CR RF RR, arms, legs).
  void SetFills(const float fills[kHtalBars]);
  void Update(float dt) override;

  CHudHtalBar bars[kHtalBars];
  int x, y;
  qTwoDRect rect{0, 0, 0, 0};
  int height;
  // The place the layout gave: the first caption row stands right above it; captions that need
  // more rows push the bars down (and make them shorter) instead of rising over what is above.
  int layoutY, layoutHeight;
  int barWidth;
  int gap;
  CQTwoDTextWindow captions[4];
  CQTwoDLine baseLine;
};

// The width the bars of bar width e and group gap take, and the widest bars (3 .. 16) whose
// span stays inside a display of that width.
int HudHtalSpan(int barWidth, int gap);
int HudHtalBarWidthFor(int width, int gap);

// The eleven maxima of a mech (armour and structure of each location, M0 .. M10) and the
// health fractions of the bars in drawing order; 1 where a part is missing.
void HudMechMaxima(CMech* mech, int out[kHtalBars]);
void HudMechFills(CMech* mech, float out[kHtalBars]);
