// The mech status widget's layout and fills.
#include "hud/hudHtal.h"

#include <algorithm>
#include <cmath>

#include "hud/hudDisplays.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "qImage.h"
#include "qVideo.h"

namespace {

uint16_t Pixel(int r, int g, int b) { return static_cast<uint16_t>(qVidRGBToPixel(r, g, b)); }

// The bars in drawing order: which maximum gives the length, which part and section the
// fill, and the style.
struct BarSource {
  int maximum, part, section, style;
};
constexpr BarSource kBars[kHtalBars] = {
    {6, PART_HEAD, 0, 0},  {1, PART_TORSO, 1, 0},  {4, PART_TORSO, 4, 1},   {0, PART_TORSO, 0, 0},
    {3, PART_TORSO, 3, 1}, {2, PART_TORSO, 2, 0},  {5, PART_TORSO, 5, 1},   {7, PART_LARM, 0, 0},
    {8, PART_RARM, 0, 0},  {9, PART_LTHIGH, 0, 0}, {10, PART_RTHIGH, 0, 0},
};
// The definition's order M0 .. M10 as parts and sections.
constexpr int kMaxPart[kHtalBars][2] = {{PART_TORSO, 0}, {PART_TORSO, 1},  {PART_TORSO, 2}, {PART_TORSO, 3},
                                        {PART_TORSO, 4}, {PART_TORSO, 5},  {PART_HEAD, 0},  {PART_LARM, 0},
                                        {PART_RARM, 0},  {PART_LTHIGH, 0}, {PART_RTHIGH, 0}};

}  // namespace

CHudHtalBar::CHudHtalBar() : intact(Pixel(0, 255, 0)), lost(Pixel(255, 0, 0)) {}

void CHudHtalBar::SetRect(int px, int py, int w, int len, int style) {
  x = px;
  y = py;
  width = w;
  length = std::max(0, len);
  intact.colour = style ? Pixel(0, 170, 0) : Pixel(0, 255, 0);
  lost.colour = style ? Pixel(170, 0, 0) : Pixel(255, 0, 0);
  SetFill(1.0f);
}

void CHudHtalBar::SetFill(float fraction) {
  float k = std::isfinite(fraction) ? std::floor(length * fraction) : 0.0f;
  filled = int(std::clamp(k, 0.0f, float(length)));
  intact.SetRect(x, y, width, filled);
  lost.SetRect(x, y + filled, width, length - filled);
}

void CHudHtalBar::Draw() {
  if (filled > 0) intact.Draw();
  if (length - filled > 0) lost.Draw();
}

CHudHtal::CHudHtal(int px, int py, int h, int e, int g)
    : CQTwoDLine(px, py, px, py, Pixel(1, 162, 31)),
      x(px),
      y(py),
      height(h),
      layoutY(py),
      layoutHeight(h),
      barWidth(e),
      gap(g),
      baseLine(px, py, px, py, Pixel(1, 162, 31)) {
  WinFont* font = qImgWinFontGet("hud_htal");
  for (int i = 0; i < 4; ++i) {
    if (font) captions[i].SetWinFont(font, 1);
    captions[i].SetTextId(3899 + i);
  }
  if (font) qImgWinFontRelease(font);
}

void CHudHtal::SetLayout(int px, int py, int h, int e, int g) {
  x = px;
  y = layoutY = py;
  height = layoutHeight = h;
  barWidth = e;
  gap = g;
}

int CHudHtal::SetMech(CMech* mech) {
  if (!mech) return 0;
  int maxima[kHtalBars];
  HudMechMaxima(mech, maxima);
  return SetMaxima(maxima);
}

int CHudHtal::SetMaxima(const int m[kHtalBars]) {
  for (int i = 0; i < kHtalBars; ++i) largest = std::max(largest, m[i]);
  const int e = barWidth, g = e / 2, s = e < 12 ? 2 : g / 2, mm = g + s;
  const int th = captions[0].GetTextHeight();
  // Narrow bars leave less room than a caption needs: a caption that would run into the one
  // before it goes a line lower, so that no two overlap; the bars start below the lowest line
  // and are that much shorter, so no caption rises over what stands above the display.
  const int cx[4] = {x, x + gap + e + 3 * mm, x + gap + e + 3 * mm + 2 * mm + g + gap + g,
                     x + gap + e + 3 * mm + 2 * mm + g + gap + s + e + e + gap + g};
  int row[4] = {0, 0, 0, 0};
  int rows = 1;
  for (int i = 1; i < 4; ++i) {
    for (int r = 0; r < 4; ++r) {
      bool clear = true;
      for (int k = 0; k < i; ++k)
        if (row[k] == r && cx[k] + captions[k].GetWidth() + 2 > cx[i]) clear = false;
      if (clear) {
        row[i] = r;
        rows = std::max(rows, r + 1);
        break;
      }
    }
  }
  y = layoutY + th * (rows - 1);
  height = std::max(0, layoutHeight - th * (rows - 1));
  // No location with any maximum yet: every bar has length 0 rather than an infinite one.
  scale = largest > 0 ? float(height) / float(largest) : 0.0f;
  for (int i = 0; i < 4; ++i) captions[i].SetPosition(cx[i], layoutY - th + th * row[i]);
  auto len = [&](int bar) { return int(scale * float(m[kBars[bar].maximum])); };
  auto place = [&](int bar, int px, int w) { bars[bar].SetRect(px, y, w, len(bar), kBars[bar].style); };
  place(0, x, e);
  int l = x + gap + e;
  place(1, l, g);
  place(2, l + mm, g);
  place(3, l + 2 * mm, g);
  l += 3 * mm;
  place(4, l, g);
  place(5, l + mm, g);
  place(6, l + 2 * mm, g);
  l += 2 * mm + g + gap;
  place(7, l, e);
  place(8, l + s + e, e);
  l += s + e + e + gap;
  place(9, l, e);
  place(10, l + s + e, e);
  l += s + e + e;
  baseLine.SetEndpoints(x, y, l, y);
  rect = {x, y, l + 1, y + height};
  return rect.right + 1;
}

void CHudHtal::Refresh(CMech* mech) {
  if (!mech) return;
  float fills[kHtalBars];
  HudMechFills(mech, fills);
  SetFills(fills);
}

void CHudHtal::SetFills(const float fills[kHtalBars]) {
  for (int i = 0; i < kHtalBars; ++i) bars[i].SetFill(fills[i]);
}

void CHudHtal::Update(float dt) {
  if (IsHidden()) return;
  for (CHudHtalBar& b : bars) b.Draw();
  baseLine.Draw();
  for (CQTwoDTextWindow& c : captions) c.Update(dt);
}

void HudMechMaxima(CMech* mech, int out[kHtalBars]) {
  // A part's scales turn damage into the share of its armour or structure left: 100 / points.
  auto points = [](float scale) { return scale > 0.0f && std::isfinite(scale) ? 100.0f / scale : 0.0f; };
  for (int i = 0; i < kHtalBars; ++i) {
    CMechPart* part = mech ? mech->GetPart(kMaxPart[i][0]) : nullptr;
    const int s = kMaxPart[i][1];
    const float full = part ? points(part->GetArmorScale(s)) + points(part->GetInternalScale(s)) : 0.0f;
    out[i] = std::isfinite(full) && full > 0.0f && full < 1e9f ? int(std::lround(full)) : 0;
  }
}

void HudMechFills(CMech* mech, float out[kHtalBars]) {
  for (int i = 0; i < kHtalBars; ++i) out[i] = HudSectionHealth(mech, kBars[i].part, kBars[i].section);
}
