// The HUD's texts and their boxes.
#include "hud/hudTextBoxes.h"

#include <cstdio>

#include "common/eventLog.h"
#include "hud/hud.h"
#include "qImage.h"
#include "qVideo.h"

namespace {

// Collects the laid-out boxes of the HUD's visible texts and gauge pictures and writes them to the
// event log as "screen" events. HudLogTextBoxes drives the work: status widgets first, then
// gauges, then the cockpit's cover if it is recent, and the texts last. Positions are read from
// the instruments as they stand, so the layout must be done before the call. The cockpit's boxes
// come instead from one static record shared by the whole program, and its frame number tells
// whether they still apply.
std::string RectText(const qTwoDRect& r) {
  char out[64];
  std::snprintf(out, sizeof out, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
  return out;
}

// Drops a text that is hidden, empty or has a box without area, so callers pass instruments
// without checking them first. A non-null panel is copied into the entry and marks it as a row
// that has a backdrop.
void Add(std::vector<HudTextBox>& out, const char* what, CQTwoDTextWindow& t, const qTwoDRect* panel = nullptr) {
  if (t.IsHidden()) return;
  const char* text = t.GetLastText();
  if (!text || !*text) return;
  HudTextBox b;
  b.what = what;
  b.text = text;
  t.GetBounds(&b.box);
  if (b.box.right <= b.box.left || b.box.bottom <= b.box.top) return;
  if (panel) {
    b.inPanel = true;
    b.panel = *panel;
  }
  out.push_back(std::move(b));
}

// The captions belong to the status widget, so they count only in mode 3 with something shown, the
// same test LogStatus makes.
void AddDisplay(std::vector<HudTextBox>& out, CHudSideDisplay& d, const char* what) {
  if (d.IsHidden()) return;
  if (d.TitleShown()) Add(out, what, d.title);
  if (d.GetMode() == 3 && d.shown)
    for (CQTwoDTextWindow& c : d.htal.captions) Add(out, "status caption", c);
}

}  // namespace

std::vector<HudTextBox> HudTextBoxes(CHud& hud) {
  std::vector<HudTextBox> out;
  Add(out, "timer", hud.timer);
  Add(out, "radar range", hud.radar.rangeText);
  Add(out, "radar nav", hud.radar.navText);
  Add(out, "coolant", hud.gauges.coolantLabel);
  Add(out, "heat", hud.gauges.heatLabel);
  Add(out, "speed", hud.gauges.speedText);
  AddDisplay(out, hud.side, "side title");
  AddDisplay(out, hud.target, "target title");
  if (!hud.target.IsHidden())
    for (CQTwoDTextWindow& l : hud.target.lines) Add(out, "target line", l);
  if (hud.WeaponListVisible())
    for (CHudWeaponEntry& r : hud.weapons.rows) {
      // Rows without a weapon are skipped one by one, while the equipment loop below stops at its
      // first hidden row because that panel fills its rows from the top without gaps.
      if (r.IsHidden() || !r.weapon) continue;
      Add(out, "weapon", r.nameBase, &hud.weapons.backdrop.rect);
      // A count of -1 marks a weapon without rounds, whose ammunition text is not drawn.
      if (r.shownAmmo != -1) Add(out, "ammunition", r.ammo, &hud.weapons.backdrop.rect);
    }
  if (hud.WeaponListVisible() && !hud.equipment.IsHidden())
    for (CHudEquipmentEntry& r : hud.equipment.rows) {
      if (r.IsHidden()) break;
      Add(out, "equipment", r, &hud.equipment.backdrop.rect);
      if (r.countShown) Add(out, "equipment count", r.count, &hud.equipment.backdrop.rect);
    }
  return out;
}

std::vector<HudGaugeBox> HudGaugeBoxes(CHud& hud) {
  std::vector<HudGaugeBox> out;
  if (hud.gauges.IsHidden()) return out;
  // The box is the picture's own size set at its top left corner, so a gauge whose picture is not
  // loaded has no box and is left out.
  auto add = [&](const char* what, CQTwoDImage& i) {
    if (!i.image) return;
    out.push_back({what, {i.GetX(), i.GetY(), i.GetX() + i.image->width, i.GetY() + i.image->height}});
  };
  add("heat", hud.gauges.heatMeter);
  add("coolant", hud.gauges.coolantFrame);
  add("speed", hud.gauges.speedFrame);
  if (hud.gauges.fuelShown) add("fuel", hud.gauges.fuelFrame);
  return out;
}

HudCockpitCover& HudCockpitCoverNow() {
  static HudCockpitCover cover;
  return cover;
}

namespace {

// The status widget of a display showing one: its box, the display's and each bar as "x y
// width length intact", ";" between bars.
void LogStatus(CHudSideDisplay& d, const char* which) {
  if (d.IsHidden() || d.GetMode() != 3 || !d.shown) return;
  std::string bars;
  for (const CHudHtalBar& b : d.htal.bars) {
    char one[80];
    // A bar at 10, 20 that is 4 wide and 30 long with 25 filled gives "10 20 4 30 25"; the
    // separator goes before every bar but the first.
    std::snprintf(one, sizeof one, "%s%d %d %d %d %d", bars.empty() ? "" : ";", b.x, b.y, b.width, b.length, b.filled);
    bars += one;
  }
  EventLog("screen", {{"name", "hud status"},
                      {"display", which},
                      {"box", RectText(d.htal.rect)},
                      {"display box", RectText(d.rect)},
                      {"bars", bars}});
}

}  // namespace

void HudLogTextBoxes(CHud& hud) {
  // Leaves before any box is gathered, so a call costs next to nothing with the log off.
  if (!EventLogOn()) return;
  LogStatus(hud.side, "side");
  LogStatus(hud.target, "target");
  for (const HudGaugeBox& g : HudGaugeBoxes(hud))
    EventLog("screen", {{"name", "hud gauge"}, {"what", g.what}, {"box", RectText(g.box)}});
  const HudCockpitCover& cockpit = HudCockpitCoverNow();
  // The cover stays valid for two presented frames after it was drawn: one from frame 100 is still
  // logged at 102 but not at 103, after the cockpit view has been left.
  if (cockpit.drawn && cockpit.frame + 2 >= qVidFrameNumber) {
    std::string arms;
    for (const qTwoDRect& r : cockpit.arms) arms += (arms.empty() ? "" : ";") + RectText(r);
    EventLog("screen", {{"name", "hud cockpit"}, {"arms", arms}, {"console", RectText(cockpit.console)}});
  }
  for (const HudTextBox& b : HudTextBoxes(hud)) {
    if (b.inPanel)
      EventLog("screen", {{"name", "hud text"},
                          {"what", b.what},
                          {"text", b.text},
                          {"box", RectText(b.box)},
                          {"panel", RectText(b.panel)}});
    else
      EventLog("screen", {{"name", "hud text"}, {"what", b.what}, {"text", b.text}, {"box", RectText(b.box)}});
  }
}
