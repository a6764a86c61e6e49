// The weapon list and the equipment panel.
#include "hud/hudWeaponList.h"

#include <algorithm>
#include <cstring>

#include "common/eventLog.h"
#include "hud/hud.h"
#include "hud/hudLayout.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qImage.h"
#include "qVideo.h"

// Keeps and draws the HUD's weapon rows and the equipment panel placed by them. A change in a
// weapon set reaches WeaponSetChanged, which flags the lists showing that set; the next Update of
// a visible list rebuilds its rows from the fire groups, refreshes their state and then draws.
// Rebuilding also positions the equipment panel, whose rows are filled by its own Refresh. Both
// panels use one store of lamps, fonts and row pitch, loaded on first use and dropped by
// HudWeaponListReset. Moving either panel empties its rows, so they must be filled again
// afterwards.
const int kHudEquipmentOrder[8] = {0, 12, 3, 8, 14, 6, 7, 4};

namespace {

// Lamps and fonts shared by every row, loaded on first use.
struct Shared {
  // Set before the loading starts, so a picture or font that could not be had stays null and is
  // not asked for again until the reset.
  bool loaded = false;
  Image* lamps[3]{};
  WinFont* fonts[4]{};  // red, green, yellow, grey
  int pitch = 0;        // rows apart, 0 until measured
};
Shared gShared;
const char* const kLampNames[3] = {"hud_light_green", "hud_light_yellow", "hud_light_red"};
const char* const kFontNames[4] = {"wepstring_red", "wepstring_green", "wepstring_yellow", "wepstring_grey"};
// Indexes into kFontNames and Shared::fonts; the order here must match the names above.
enum { FONT_RED, FONT_GREEN, FONT_YELLOW, FONT_GREY };

Shared& shared() {
  if (!gShared.loaded) {
    gShared.loaded = true;
    for (int i = 0; i < 3; ++i) gShared.lamps[i] = qImgLibraryGet(kLampNames[i]);
    for (int i = 0; i < 4; ++i) gShared.fonts[i] = qImgWinFontGet(kFontNames[i]);
  }
  return gShared;
}

// Rows stand 10 pixels apart, or a line of the row font apart when its lines are taller (an
// outline font's line holds its ascent, descent and leading): a name's box then never reaches
// into the next row's, nor the last row's out of the backdrop.
int rowPitch() {
  Shared& s = shared();
  // The measured pitch is kept until the reset. Without the font the 10 is returned but not
  // stored, so a later call can still measure.
  if (s.pitch) return s.pitch;
  if (!s.fonts[FONT_GREEN]) return 10;
  CMechText probe;
  probe.SetWinFont(s.fonts[FONT_GREEN], 1);
  probe.SetText("Mg");
  qTwoDRect r{0, 0, 0, 0};
  probe.GetBounds(&r);
  s.pitch = std::max(10, r.bottom - r.top);
  return s.pitch;
}

}  // namespace

// Leaves the fitting string set in the text and returns it, so a second text can be given the same
// one. A room of zero or less means no limit. Otherwise letters go from the end one at a time,
// each try measured in the text's own font, so the font must be set before the call. Blanks before
// the dots go too: "ER PPC" cut to three letters becomes "ER...".
std::string FitText(CQTwoDTextWindow& text, const std::string& whole, int room) {
  text.SetText(whole.c_str());
  if (room <= 0 || text.GetWidth() <= room) return whole;
  for (size_t n = whole.size(); n-- > 1;) {
    std::string cut = whole.substr(0, n);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    cut += "...";
    text.SetText(cut.c_str());
    if (text.GetWidth() <= room) return cut;
  }
  // Nothing fitted, so the caller gets what the text now holds: the shortest try, even though it
  // is wider than the room.
  return text.GetLastText() ? text.GetLastText() : "";
}

namespace {

void setFont(CMechText& text, int font) {
  if (WinFont* f = shared().fonts[font]) text.SetWinFont(f, 1);
}

void setLamp(CQTwoDImage& lamp, int* colour, int c) {
  *colour = c;
  // A colour outside 0 to 2 clears the lamp's picture instead of reading past the array.
  lamp.SetImage(c >= 0 && c < 3 ? shared().lamps[c] : nullptr);
}

}  // namespace

// Gives back the shared pictures and fonts and clears the flag, so the next use loads them again.
void HudWeaponListReset() {
  for (Image*& i : gShared.lamps)
    if (i) i = qImgLibraryRelease(i);
  for (WinFont*& f : gShared.fonts)
    if (f) {
      qImgWinFontRelease(f);
      f = nullptr;
    }
  gShared.loaded = false;
  // The pitch was measured from a font just released and has to be measured anew with its
  // successor.
  gShared.pitch = 0;
}

// ---- one row of the weapon list -----------------------------------------------------------------

CHudWeaponEntry::CHudWeaponEntry() {
  // A row is a button, which a dialog draws only when it changes; the HUD is drawn again over
  // every frame of the world, so the row draws every frame (else the weapon's name shows only
  // while its bar moves, after a shot).
  flags &= ~QTWOD_REDRAW_INVALID;
  Reset();
}

// Empties the row without hiding it. With the weapon cleared, the next SetWeapon can't take its
// early return and so fits the name to the current width again.
void CHudWeaponEntry::Reset() {
  weapon = nullptr;
  // Makes SetState apply its fonts even if both flags already have these values.
  stateApplied = false;
  SetState(false, false);
  dirty = true;
  shownAmmo = 0;
  justFired = false;
  fraction = 1.0f;
}

// Stores the width and moves the parts, but does not cut the name again; that waits for the next
// SetWeapon. Both name texts share one position because they are the two pictures of the same bar.
void CHudWeaponEntry::Layout(int px, int py, int w) {
  width = w;
  CQTwoDSlider::SetPosition(px, py);
  nameBase.SetPosition(px, py);
  nameFill.SetPosition(px, py);
  // Three digits end before the lamp at the row's right edge.
  ammo.SetPosition(px + w - 30, py);
  lamp.SetPosition(px + w - 9, py + 1);
  marker.SetPosition(px - 10, py + 2);
}

void CHudWeaponEntry::SetWeapon(CWeapon* w, Image* markerImage) {
  // A rebuild that keeps the row's weapon keeps its bar: the list's next refresh still sees a
  // shot fired in this frame leave the full state.
  if (w && w == weapon && !IsHidden()) return;
  weapon = w;
  if (w) {
    Show(-1.0f);
    const char* name = CMechLib::WeaponDisplayName(w->GetWeaponId());
    // The name ends before the rounds' column (before the lamp for a weapon without rounds): a
    // longer one loses its last letters to "...".
    const std::string shown = FitText(nameBase, name ? name : "", width - (w->GetRounds() == -1 ? 11 : 32));
    // The fill gets the already shortened string, so its letters match those of the base picture.
    nameFill.SetText(shown.c_str());
    stateApplied = false;
    fraction = 1.0f;
    justFired = false;
    dirty = true;
  } else {
    Hide();
  }
  Refresh(markerImage);
}

// Reads the weapon's present state into the row and returns whether it is still recharging, which
// UpdateRows uses to decide if another refresh is needed.
bool CHudWeaponEntry::Refresh(Image* markerImage) {
  if (!weapon) {
    Hide();
    return false;
  }
  float f = weapon->GetReadyFraction();
  // NaN is the one value unequal to itself; clamp would let it through, so it is turned into 0
  // first.
  f = f != f ? 0.0f : std::clamp(f, 0.0f, 1.0f);
  // True for the one refresh in which the bar leaves full. From 1.0 to 0.2 sets it, and the next
  // refresh at 0.3 clears it because the stored fraction is then 0.2.
  justFired = fraction == 1.0f && f < 1.0f;
  fraction = f;
  SetFraction(f);
  const float d = weapon->GetDamageState();
  // The limits themselves belong to the milder colour: damage of exactly 0.5 is still green.
  setLamp(lamp, &lampColour, d > 0.8f ? HUD_LAMP_RED : d > 0.5f ? HUD_LAMP_YELLOW : HUD_LAMP_GREEN);
  const bool gone = d >= 1.0f;
  marker.SetImage(markerImage);
  if (markerImage)
    marker.Show(-1.0f);
  else
    marker.Hide();
  const int a = weapon->GetRounds();
  if (a != shownAmmo) {
    shownAmmo = a;
    if (a != -1) ammo.Printf("%3d", a);
  }
  // Rounds of -1 count as ready, since only 0 means that the weapon has run out.
  SetState(!gone && weapon->enabled && a != 0, gone);
  return f < 1.0f;
}

// Returns false and leaves the fonts alone when nothing changed, so the names are not rendered
// again on each refresh during a recharge.
bool CHudWeaponEntry::SetState(bool isReady, bool isDestroyed) {
  if (stateApplied && isReady == ready && isDestroyed == destroyed) return false;
  stateApplied = true;
  ready = isReady;
  destroyed = isDestroyed;
  state = destroyed ? DESTROYED : ready ? READY : NEITHER;
  // A ready weapon is the one case where base and fill differ: red below, green for the charged
  // part. In the other states both have one colour and the bar can't be told apart.
  const int base = destroyed ? FONT_GREY : ready ? FONT_RED : FONT_YELLOW;
  const int fill = destroyed ? FONT_GREY : ready ? FONT_GREEN : FONT_YELLOW;
  setFont(nameBase, base);
  setFont(nameFill, fill);
  setFont(ammo, fill);
  dirty = true;
  return true;
}

void CHudWeaponEntry::Update(float dt) {
  if (IsHidden()) return;
  if (dirty) {
    dirty = false;
    nameBase.Render();
    nameFill.Render();
    // The slider borrows the pictures that the two texts rendered. Whoever changes a name or its
    // font must set dirty, or the bar goes on with the former pictures.
    baseImage = image = nameBase.rendered;
    fillImage = nameFill.rendered;
    SetFraction(fraction);
  }
  CQTwoDSlider::Update(dt);
  if (shownAmmo != -1) ammo.Update(dt);
  lamp.Update(dt);
  if (!marker.IsHidden() && marker.image) marker.Update(dt);
}

// ---- the list -----------------------------------------------------------------------------------

CHudWeaponList::CHudWeaponList() {
  bracket.colour = qVidRGBToPixel(1, 162, 31);
  bracket.Hide();
  selectImage = qImgLibraryGet("hud_weapon_select");
  chainImage = qImgLibraryGet("hud_weapon_chain");
  backdrop.SetColour(DefaultPanelColour());
  backdrop.SetOpacity(PanelOpacity());
  SetPosition(530, 30);
}

CHudWeaponList::~CHudWeaponList() {
  if (selectImage) qImgLibraryRelease(selectImage);
  if (chainImage) qImgLibraryRelease(chainImage);
}

// Goes up on each reported weapon set change, also when no HUD shows that set.
int& CHudWeaponList::changeCount() {
  static int n = 0;
  return n;
}

CWeaponSet* CHudWeaponList::GetWeaponSet() const { return mech ? mech->weaponSet : nullptr; }

void CHudWeaponList::Layout(CHud* h, const qRdrValue* section) {
  HudLayoutInt(section, "WEAPONS", "width", &width);
  int p[2];
  if (HudLayoutPair(section, "WEAPONS", "position", p))
    SetPosition(p[0], p[1]);
  else
    SetPosition(x, y);
  hud = h;
  mech = h ? h->GetMech() : nullptr;
  // The two pointers are set together or cleared together. With no mech there is no weapon set,
  // and Update then does nothing.
  if (!hud || !mech) {
    hud = nullptr;
    mech = nullptr;
    return;
  }
  for (CHudWeaponEntry& r : rows) r.Reset();
  Refresh();
}

// Lays out every row, used or not, and resets it, so the rows have no weapons until the next
// rebuild.
void CHudWeaponList::SetPosition(int px, int py) {
  CQTwoDElement::SetPosition(px, py);
  for (int i = 0; i < HUD_WEAPON_ROWS; ++i) {
    rows[i].Layout(px, py + rowPitch() * i, width);
    rows[i].Reset();
  }
  backdrop.SetPosition(px, py);
  backdrop.SetSize(width, rowsUsed * rowPitch());
}

// Lists the weapons group after group, one row each, until the rows run out; the rest of the rows
// are hidden. The markers are left null here, and because dirty is set at the end, UpdateRows
// fills them in within the same Update.
void CHudWeaponList::Rebuild() {
  rebuildPending = false;
  CWeaponSet* set = GetWeaponSet();
  const int s = set ? set->selectedGroup : -1;
  bracket.Hide();
  rowsUsed = 0;
  const int pitch = rowPitch();
  int py = y;
  for (int g = 0; set && g < CWeaponSet::kGroups; ++g) {
    const CFireGroup* group = set->GetGroup(g);
    if (!group) continue;
    const int n = std::min<int>(group->count, CFireGroup::kMaxWeapons);
    if (g == s) {
      // The bracket runs from x + 11 out to x - 11, down the group's height and back. With the
      // list at y 30, a pitch of 10 and three weapons in earlier groups, a selected group of two
      // spans 60 to 80.
      bracket.pointCount = 0;
      bracket.SetPoint(0, x + 11, py);
      bracket.SetPoint(1, x - 11, py);
      bracket.SetPoint(2, x - 11, py + pitch * n);
      bracket.SetPoint(3, x + 11, py + pitch * n);
      bracket.Show(-1.0f);
    }
    for (int i = 0; i < n && rowsUsed < HUD_WEAPON_ROWS; ++i) {
      rows[rowsUsed++].SetWeapon(group->weapons[i], nullptr);
      py += pitch;
    }
  }
  for (int i = rowsUsed; i < HUD_WEAPON_ROWS; ++i) rows[i].SetWeapon(nullptr, nullptr);
  backdrop.SetPosition(x, y);
  backdrop.SetSize(width, rowsUsed * pitch);
  if (hud) {
    // The third argument is the list's height plus a gap of 6 pixels, which the panel uses only
    // when it stands below the list.
    hud->equipment.SetPosition(x, y, rowsUsed * pitch + 6);
    // A lock can't outlive the selection of a lock-on weapon.
    if (!set || !set->SelectedIsLockOn()) hud->reticle.ResetLock();
  }
  backdrop.Show(-1.0f);
  dirty = true;
}

// Refreshes the rows in use, gives each its marker and works out which weapon comes after the
// selected one.
CWeapon* CHudWeaponList::UpdateRows() {
  CWeaponSet* set = GetWeaponSet();
  if (!set) return nullptr;
  const int sel = set->selectedGroup;
  const CFireGroup* group = set->GetGroup(sel);
  const CWeapon* selected = set->GetSelectedWeapon();
  const int mode = set->fireMode;
  bool recharging = false;
  int selectedRow = -1;
  for (int i = 0; i < HUD_WEAPON_ROWS; ++i) {
    CHudWeaponEntry& r = rows[i];
    if (r.IsHidden() || !r.weapon) continue;
    Image* m = nullptr;
    // In chain mode the selected weapon has the select picture and the others of its group the
    // chain picture. In group mode the whole group has the select picture, and in other modes just
    // the selected weapon.
    if (group && group->Contains(r.weapon)) {
      if (mode == CWeaponSet::CHAIN)
        m = r.weapon == selected ? selectImage : chainImage;
      else if (mode == CWeaponSet::GROUP || r.weapon == selected)
        m = selectImage;
    }
    if (r.weapon == selected) selectedRow = i;
    recharging |= r.Refresh(m);
  }
  // Stays set while a bar is filling, so the rows are refreshed each frame; once all are full the
  // refreshing stops until something sets it again.
  dirty = recharging;
  CWeapon* next = nullptr;
  if (selectedRow >= 0 && selectedRow + 1 < HUD_WEAPON_ROWS && !rows[selectedRow + 1].IsHidden())
    next = rows[selectedRow + 1].weapon;
  // After the last row in use the choice wraps round to the first, which is also taken when no row
  // holds the selected weapon.
  if (!next && !rows[0].IsHidden()) next = rows[0].weapon;
  nextWeapon = next;
  return next;
}

void CHudWeaponList::LogRows() {
  // The causes are taken and cleared before the log is checked, so they don't pile up while it is
  // off.
  const std::string causes = std::move(pendingCauses);
  pendingCauses.clear();
  if (!EventLogOn()) return;
  std::string shown;
  for (CHudWeaponEntry& r : rows) {
    if (r.IsHidden() || !r.weapon) continue;
    const char* name = r.nameBase.GetLastText();
    // Tested in order of weight: a destroyed weapon is named so even if it is also off or empty.
    const char* state = r.destroyed ? "destroyed" : r.ready ? "ready" : !r.weapon->enabled ? "off" : "no rounds";
    shown += (shown.empty() ? "" : "; ") + std::string(name ? name : "") + " " + state;
  }
  CWeaponSet* set = GetWeaponSet();
  // Groups are logged from 1, which leaves 0 for a mech without a weapon set.
  EventLog("screen",
           {{"name", "hud weapons"}, {"cause", causes}, {"rows", shown}, {"group", set ? set->selectedGroup + 1 : 0}});
}

// Matches the weapon type, not one particular weapon, and holds until the row's next refresh.
bool CHudWeaponList::WeaponJustFired(int weaponTypeId) const {
  for (const CHudWeaponEntry& r : rows)
    if (!r.IsHidden() && r.weapon && r.justFired && r.weapon->GetWeaponId() == weaponTypeId) return true;
  return false;
}

void CHudWeaponList::Update(float dt) {
  // A pending rebuild is kept while the list is hidden and done when it is visible again.
  if (IsHidden() || !GetWeaponSet()) return;
  const bool rebuilt = rebuildPending;
  if (rebuildPending) Rebuild();
  if (dirty) UpdateRows();
  // Logged after UpdateRows, so the states written are those about to be drawn.
  if (rebuilt) LogRows();
  backdrop.Update(dt);
  for (CHudWeaponEntry& r : rows) r.Update(dt);
  if (!bracket.IsHidden()) bracket.Update(dt);
}

void CHudWeaponList::Show(float seconds) {
  CQTwoDElement::Show(seconds);
  dirty = true;
  if (GetWeaponSet()) Refresh();
}

void CHudWeaponList::Hide() {
  CQTwoDElement::Hide();
  dirty = false;
}

// ---- equipment ----------------------------------------------------------------------------------

CHudEquipmentEntry::CHudEquipmentEntry() { Hide(); }

void CHudEquipmentEntry::Layout(int px, int py, int w) {
  SetPosition(px, py);
  count.SetPosition(px + w - 30, py);
  lamp.SetPosition(px + w - 9, py + 1);
}

// Type -1 empties the row and forgets its type, so the next item put here sets its name and fonts
// afresh.
void CHudEquipmentEntry::Set(CMech* mech, int t) {
  if (t == -1) {
    type = -1;
    Hide();
    return;
  }
  Show(-1.0f);
  if (t != type) {
    type = t;
    const char* name = CMechLib::EquipmentDisplayName(t);
    SetText(name ? name : "");
    // The count goes with the name's font from the start (else it keeps the HUD's default
    // font, larger than the row, until the state first changes).
    setFont(*this, FONT_GREEN);
    setFont(count, FONT_GREEN);
    font = kFontNames[FONT_GREEN];
  }
  countShown = false;
  int f = FONT_GREEN;
  int l = HUD_LAMP_GREEN;
  // For type 0, a mech that counts no "ams" gets a red lamp, grey text and no count.
  if (t == 0) {
    if (mech && mech->EquipmentCount("ams") > 0) {
      // The anti-missile system counts its rounds; it is on while it has any.
      const bool on = mech->antiMissileRounds > 0;
      l = on ? HUD_LAMP_GREEN : HUD_LAMP_YELLOW;
      f = on ? FONT_GREEN : FONT_YELLOW;
      char text[16];
      std::snprintf(text, sizeof text, "%d", mech->antiMissileRounds);
      // The count's text is set only when the digits differ, and a text not yet set compares as
      // empty.
      if (std::strcmp(count.GetLastText() ? count.GetLastText() : "", text) != 0) count.SetText(text);
      countShown = true;
    } else {
      l = HUD_LAMP_RED;
      f = FONT_GREY;
    }
  } else if (t == 12) {
    const bool on = mech && mech->mascLevel > 0.0f;
    l = on ? HUD_LAMP_GREEN : HUD_LAMP_YELLOW;
    f = on ? FONT_GREEN : FONT_YELLOW;
  }
  // Compares pointers, not letters, which works because font is assigned from kFontNames.
  if (font != kFontNames[f]) {
    setFont(*this, f);
    setFont(count, f);
    font = kFontNames[f];
  }
  setLamp(lamp, &lampColour, l);
}

void CHudEquipmentEntry::Update(float dt) {
  if (IsHidden()) return;
  CMechText::Update(dt);
  if (countShown) count.Update(dt);
  lamp.Update(dt);
}

CHudEquipment::CHudEquipment() {
  backdrop.SetColour(DefaultPanelColour());
  backdrop.SetOpacity(PanelOpacity());
  for (int i = 0; i < HUD_EQUIPMENT_ROWS; ++i) rows[i].Layout(530, 30 + 10 * i, width);
  CQTwoDElement::SetPosition(530, 30);
  backdrop.SetPosition(530, 30);
  Hide();
}

int CHudEquipment::ListedItems(CMech* mech) {
  int n = 0;
  if (!mech) return 0;
  // The table's entries are indexes into equipmentCounts and also the types given to the rows; a
  // negative count adds nothing.
  for (int t : kHudEquipmentOrder) n += std::max(0, mech->equipmentCounts[t]);
  return n;
}

bool CHudEquipment::Layout(CHud* h, const qRdrValue* section) {
  HudLayoutInt(section, "EQUIPMENT", "width", &width);
  int p[2] = {x, y};
  const bool moved = HudLayoutPair(section, "EQUIPMENT", "position", p);
  CMech* mech = h ? h->GetMech() : nullptr;
  hud = mech ? h : nullptr;
  if (mech) {
    const CWeaponSet* set = mech->weaponSet;
    // Ten weapons and six items make 16 and put the panel below the list; a seventh item moves it
    // to the left. This has to be settled before Place, which reads it.
    placedBelow = (set ? set->count : 0) + ListedItems(mech) <= 16;
    for (CHudEquipmentEntry& r : rows) r.Set(nullptr, -1);
    backdrop.SetOpacity(PanelOpacity());
    backdrop.SetColour(DefaultPanelColour());
  }
  // Forced, since the width may be new even where the position is not.
  if (moved || mech) Place(p[0], p[1], 0, true);
  rect.right = rect.left + width;
  return placedBelow;
}

void CHudEquipment::SetPosition(int px, int py, int extra) { Place(px, py, extra, false); }

// Either moves down by extra or left by the panel's width plus 15: at x 530 with a width of 90 it
// lands at 425. An unchanged place returns early and keeps the rows' contents; otherwise they are
// emptied and need a Refresh.
void CHudEquipment::Place(int px, int py, int extra, bool force) {
  if (placedBelow)
    py += extra;
  else
    px -= width + 15;
  if (!force && px == x && py == y) return;
  CQTwoDElement::SetPosition(px, py);
  backdrop.SetPosition(px, py);
  for (int i = 0; i < HUD_EQUIPMENT_ROWS; ++i) {
    rows[i].Layout(px, py + rowPitch() * i, width);
    rows[i].Set(nullptr, -1);
  }
  rect = {px, py, px + width, py + rowsShown * (rowPitch() + 1)};
}

// Gives each item its own row, so two of a type take two rows. Used rows are packed at the top,
// which lets Update stop at the first hidden one.
void CHudEquipment::Refresh() {
  CMech* mech = hud ? hud->GetMech() : nullptr;
  int n = 0;
  for (int t : kHudEquipmentOrder) {
    const int items = mech ? mech->equipmentCounts[t] : 0;
    for (int k = 0; k < items && n < HUD_EQUIPMENT_ROWS; ++k) rows[n++].Set(mech, t);
  }
  for (int i = n; i < HUD_EQUIPMENT_ROWS; ++i) rows[i].Set(mech, -1);
  rowsShown = n;
  // The backdrop gives each row a pixel more than the rows stand apart.
  const int h = n * (rowPitch() + 1);
  rect = {x, y, x + width, y + h};
  if (n) {
    backdrop.SetSize(width, h);
    backdrop.Show(-1.0f);
    Show(-1.0f);
  } else {
    Hide();
  }
}

void CHudEquipment::Update(float dt) {
  if (IsHidden()) return;
  backdrop.Update(dt);
  for (CHudEquipmentEntry& r : rows) {
    if (r.IsHidden()) break;
    r.Update(dt);
  }
}

// Only marks the lists, so several changes before the next Update cost one rebuild. A null set
// matches no HUD.
void CHudWeaponList::WeaponSetChanged(const CWeaponSet* set, const char* cause) {
  ++changeCount();
  HudForEach([set, cause](CHud* h) {
    if (set && h->weapons.GetWeaponSet() == set) {
      CHudWeaponList& list = h->weapons;
      list.rebuildPending = true;
      list.dirty = true;
      const std::string why = cause && *cause ? cause : "weapons";
      // The commas on both sides make the search match whole causes: "ammo" is not taken as
      // present because "ammobay" is.
      if (("," + list.pendingCauses + ",").find("," + why + ",") == std::string::npos)
        list.pendingCauses += (list.pendingCauses.empty() ? "" : ",") + why;
    }
  });
}

void HudWeaponSetChanged(const CWeaponSet* set, const char* cause) { CHudWeaponList::WeaponSetChanged(set, cause); }
