// The cockpit gauges: speed, throttle, heat, coolant and jump-jet fuel.
#include "hud/hudGauges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hud/hudCompass.h"
#include "hud/hudCoolant.h"
#include "hud/hudLayout.h"
#include "qImage.h"
#include "qUtil.h"
#include "qVideo.h"
#include "world/entities.h"

float gHudSmoothedCoolant = 1.0f;

namespace {

uint16_t Pixel(int r, int g, int b) { return static_cast<uint16_t>(qVidRGBToPixel(r, g, b)); }

// Every text of the gauges: the small Arial font, green with a dark drop shadow.
void StyleText(CQTwoDTextWindow* t) {
  t->CreateFont("Arial", 8, 300, 6, 0, 0, 2);
  t->SetColors(qTwoDColorRef(1, 162, 31), qTwoDColorRef(1, 162, 31));
  t->SetShadow(1, 1, 1);
  t->SetBackgroundMode(0, qTwoDColorRef(24, 78, 24));
}

int ImageHeight(const CQTwoDImage& i) { return i.image ? i.image->height : 0; }
int ImageWidth(const CQTwoDImage& i) { return i.image ? i.image->width : 0; }

// Moves the top edge of a bar so that it shows fraction of its height above bottom.
void SetBarTop(CHudBar* bar, int bottom, int top) {
  // Corners 0 and 3 are the top edge of the bar, 1 and 2 the bottom edge.
  bar->SetPoint(0, bar->points[0].x, float(top));
  bar->SetPoint(3, bar->points[3].x, float(top));
  bar->points[1].y = bar->points[2].y = float(bottom);
}

}  // namespace

void HudSmoothedCoolantReset() { gHudSmoothedCoolant = 1.0f; }

// Rounding up lets any fraction above 0 show at least one pixel: 0.01 of 47 gives 1. Negative
// fractions round toward 0, so -0.525 of 47 gives -24.
int HudBarFill(float fraction, int height) { return int(std::ceil(double(fraction) * height)); }

CHudGauges::CHudGauges() : throttleBar(Pixel(195, 173, 3)), fuelBar(Pixel(1, 162, 31)), coolantBar(Pixel(0, 0, 255)) {
  coolantLabel.SetTextId(469);
  heatLabel.SetTextId(470);
  for (CQTwoDTextWindow* t : {&coolantLabel, &heatLabel, static_cast<CQTwoDTextWindow*>(&speedText)}) StyleText(t);
  // Gives the bars and texts a geometry even if Layout is never called.
  Derive();
  SetSpeed(0.0f);
}

CHudGauges::~CHudGauges() = default;

// A key the section lacks leaves its element in place. Texts and bars have no keys of their own;
// Derive places them from their frames, so it must run after the loop.
void CHudGauges::Layout(const qRdrValue* section) {
  struct Key {
    const char* key;
    CQTwoDElement* element;
  } keys[] = {{"speed_frame", &speedFrame},    {"fuel_frame", &fuelFrame}, {"heat_bar", &heatBar},
              {"heat_meter", &heatMeter},      {"heat_text", &heatLabel},  {"heat_arrow", &heatArrow},
              {"coolant_frame", &coolantFrame}};
  int p[2];
  for (const Key& k : keys)
    if (HudLayoutPair(section, "GAUGES", k.key, p)) k.element->SetPosition(p[0], p[1]);
  Derive();
}

// Must run again whenever a frame moves or an image changes size, as the setters work from the
// values stored here.
void CHudGauges::Derive() {
  const int sx = speedFrame.GetX(), sy = speedFrame.GetY();
  speedText.SetPosition(sx + 27, sy + 48);
  coolantLabel.SetPosition(coolantFrame.GetX() + 22, coolantFrame.GetY() + 33);
  throttleBar.SetRect(sx + 15, sy + 5, 4, 47);
  throttleBottom = sy + 5 + 47;
  coolantHeight = ImageHeight(coolantFrame) - 8;
  coolantBar.SetRect(coolantFrame.GetX() + 9, coolantFrame.GetY() + 7, 4, coolantHeight);
  coolantBottom = coolantFrame.GetY() + 7 + coolantHeight;
  fuelHeight = ImageHeight(fuelFrame) - 8;
  fuelBar.SetRect(fuelFrame.GetX() + 16, fuelFrame.GetY() + 5, 4, fuelHeight);
  fuelBottom = fuelFrame.GetY() + 5 + fuelHeight;
  // Puts the middle of the arrow on the last row of the meter: a meter at 100, 60 high, with an
  // arrow 9 high gives 155.
  arrowBaseY = heatMeter.GetY() + ImageHeight(heatMeter) - ImageHeight(heatArrow) / 2 - 1;
  // Expects the bar at its layout position, because SetHeat moves it afterwards.
  heatBarBottom = heatBar.GetY() + ImageHeight(heatBar);
  heatSource = {0, 0, ImageWidth(heatBar), ImageHeight(heatBar)};
  // The image points at the member, so SetHeat only has to change heatSource.
  heatBar.sourceRect = &heatSource;
}

void CHudGauges::SetSpeed(float metresPerSecond) {
  speed = metresPerSecond * 3.6f;
  char unit[64] = "";
  if (const char* s = qLocGetString(471)) std::snprintf(unit, sizeof unit, "%s", s);
  char text[96];
  std::snprintf(text, sizeof text, "%0.1f\n%s", double(speed), unit);
  speedText.SetText(text);
  const bool backward = speed < 0.0f;
  // Colours are set only when the direction changes.
  if (backward != speedBackward) {
    speedBackward = backward;
    const uint32_t c = backward ? qTwoDColorRef(255, 0, 0) : qTwoDColorRef(1, 162, 31);
    speedText.SetColors(c, c);
  }
}

void CHudGauges::SetThrottle(float t) {
  t = std::clamp(t, -1.0f, 1.0f);
  // Reverse is drawn below the base line in red: -1 becomes -0.525 and reaches 24 pixels down.
  const float c = t >= 0.0f ? t : t * 0.525f;
  throttleBar.colour = c >= 0.0f ? Pixel(195, 173, 3) : Pixel(255, 0, 0);
  SetBarTop(&throttleBar, throttleBottom, throttleBottom - HudBarFill(c, 47));
}

void CHudGauges::SetHeat(float level, float trend) {
  const float a = std::clamp(level, 0.0f, 1.0f);
  const int h = ImageHeight(heatBar);
  const int f = HudBarFill(a, h);
  // Source and position move together, so the picture stays put while it is uncovered from below.
  // With 60 rows and a level of 0.25, rows 45 to 59 appear 15 above the bottom.
  heatSource.top = h - f;
  heatFill = f;
  heatBar.SetPosition(heatBar.GetX(), heatBarBottom - f);
  // The arrow shows the level with its trend added, or the bottom of the meter when the sum is not
  // finite.
  const float ahead = std::isfinite(level + trend) ? std::clamp(level + trend, 0.0f, 1.0f) : 0.0f;
  heatArrow.SetPosition(heatArrow.GetX(), arrowBaseY - HudBarFill(ahead, ImageHeight(heatMeter)));
}

void CHudGauges::SetFuel(bool hasJumpJets, float fraction) {
  fuelShown = hasJumpJets;
  if (!hasJumpJets) return;
  const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
  SetBarTop(&fuelBar, fuelBottom, fuelBottom - HudBarFill(f, fuelHeight));
}

void CHudGauges::SetCoolant(float level) {
  // From 1 toward 0 the value runs 0.9, 0.81 and so on, per call and not per second. A level that
  // is not finite is skipped, as it would stay in the running value.
  if (std::isfinite(level)) gHudSmoothedCoolant += (level - gHudSmoothedCoolant) * 0.1f;
  SetBarTop(&coolantBar, coolantBottom, coolantBottom - HudBarFill(gHudSmoothedCoolant, coolantHeight));
}

void CHudGauges::Update(float dt) {
  if (IsHidden()) return;
  speedText.Update(dt);
  coolantLabel.Update(dt);
  heatLabel.Update(dt);
  // Each bar is drawn before its frame so that the frame lies on top.
  throttleBar.Draw();
  speedFrame.Draw();
  if (fuelShown) {
    fuelBar.Draw();
    fuelFrame.Draw();
  }
  coolantBar.Draw();
  coolantFrame.Draw();
  if (heatFill > 0) heatBar.Draw();
  heatMeter.Draw();
  heatArrow.Draw();
}

// The length of the whole velocity, so it is never negative, and already multiplied by 3.6;
// SetSpeed does that itself.
float HudShownSpeed(CWorldEntity* vehicle) {
  if (!vehicle) return 0.0f;
  const qVec3* v = vehicle->VelocityPtr();
  return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z) * 3.6f;
}
