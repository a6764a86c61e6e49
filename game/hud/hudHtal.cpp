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

int HudHtalSpan(int e, int gap) {
  const int g = e / 2, s = e < 12 ? 2 : g / 2, mm = g + s;
  return gap + e + 3 * mm + 2 * mm + g + gap + s + e + e + gap + s + e + e;
}

int HudHtalBarWidthFor(int width, int gap) {
  int e = 3;
  while (e < 16 && HudHtalSpan(e + 1, gap) < width) ++e;
  return e;
}

int CHudHtal::SetMaxima(const int m[kHtalBars]) {
  const int e = barWidth, g = e / 2, s = e < 12 ? 2 : g / 2, mm = g + s;
  const int th = captions[0].GetTextHeight();
  const int widthOfBars = HudHtalSpan(e, gap);
  // Narrow bars leave less room than a caption needs. Each caption takes the first line where
  // it runs into none before it (their spans two pixels apart): moved back to end inside the
  // bars' right end when that is clear on the line, else where its group starts. So no two
  // overlap and none leaves the display while a line has room; the bars start below the lowest
  // line and are that much shorter, so no caption rises over what stands above the display.
  const int cx[4] = {x, x + gap + e + 3 * mm, x + gap + e + 3 * mm + 2 * mm + g + gap + g,
                     x + gap + e + 3 * mm + 2 * mm + g + gap + s + e + e + gap + g};
  int at[4] = {cx[0], 0, 0, 0};
  int row[4] = {0, 0, 0, 0};
  int rows = 1;
  auto clear = [&](int i, int r, int px) {
    for (int k = 0; k < i; ++k)
      if (row[k] == r && at[k] < px + captions[i].GetWidth() + 2 && px < at[k] + captions[k].GetWidth() + 2)
        return false;
    return true;
  };
  for (int i = 1; i < 4; ++i) {
    const int inside = std::max(x, std::min(cx[i], x + widthOfBars + 1 - captions[i].GetWidth()));
    for (int r = 0; r < 4; ++r) {
      const int px = clear(i, r, inside) ? inside : clear(i, r, cx[i]) ? cx[i] : -1;
      if (px < 0 && r < 3) continue;
      at[i] = px < 0 ? cx[i] : px;
      row[i] = r;
      rows = std::max(rows, r + 1);
      break;
    }
  }
  y = layoutY + th * (rows - 1);
  height = std::max(0, layoutHeight - th * (rows - 1));
  for (int i = 0; i < 4; ++i) captions[i].SetPosition(at[i], layoutY - th + th * row[i]);
  // Every location's bar is the full height while the location is whole, whatever its armour
  // weighs against the others': bars of the locations' own lengths read as a mech already
  // damaged (a whole head showed a stub a quarter of the torso's). A location without any
  // armour or structure has no bar.
  auto len = [&](int bar) { return m[kBars[bar].maximum] > 0 ? height : 0; };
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
