// The compass tape.
#include "hud/hudCompass.h"

#include <algorithm>
#include <cmath>

#include "hud/hudLayout.h"
#include "qImage.h"
#include "world/mapBitmap.h"

CHudCompass::CHudCompass() {
  tape.sourceRect = &source;
  halfWidth = frame.image ? frame.image->width / 2 : 0;
  source.bottom = tape.image ? tape.image->height : 0;
  SetHeading(0.0f);
}

void CHudCompass::Layout(const qRdrValue* section) {
  int p[2];
  if (HudLayoutPair(section, "COMPASS", "tape", p)) tape.SetPosition(p[0], p[1]);
  if (HudLayoutPair(section, "COMPASS", "frame", p)) frame.SetPosition(p[0], p[1]);
}

int CHudCompass::TapeCentre(float radians, bool flipped) {
  double a = radians;
  if (!std::isfinite(a)) a = 0.0;
  if (flipped) a -= M_PI;
  // A negative heading is raised by whole turns, all at once (a huge one must not loop for
  // ever); one above a turn is not wrapped and lies beyond the tape's turn, held short of the
  // int range so that the window's edges around it still fit.
  if (a < 0.0) a = std::fmod(a, 2.0 * M_PI);
  if (a < 0.0) a += 2.0 * M_PI;
  return int(std::min(float(a) * kScale, 1.0e9f)) + kOffset;
}

void CHudCompass::SetHeading(float radians) {
  heading = radians;
  const CMapBitmap* map = CurrentMap();
  const int c = TapeCentre(radians, map && map->mpp > 0.0f);
  source.left = c - halfWidth;
  source.right = c + halfWidth;
  // A tape narrower than the window draws what it has.
  const int tapeWidth = tape.image ? tape.image->width : 0;
  source.left = std::clamp(source.left, 0, tapeWidth);
  source.right = std::clamp(source.right, source.left, tapeWidth);
  tape.Invalidate();
}

void CHudCompass::Update(float dt) {
  if (IsHidden()) return;
  frame.Invalidate();
  frame.Update(dt);
  if (source.right > source.left) {
    tape.Invalidate();
    tape.Update(dt);
  }
}
