// The weapon groups page and the armour page.
#include "lab/labPages.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "common/shellUtil.h"
#include "lab/labKeys.h"
#include "lab/labMenu.h"
#include "lab/labState.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "qError.h"
#include "qImage.h"
#include "qReader.h"
#include "qUtil.h"

// ---- weapon groups -----------------------------------------------------------------------------

CLabWeaponGroupList::Backdrop::Backdrop() {
  SetSize(172, 12);
  SetColourRGB(25, 25, 25);
  SetAlpha(255);
  location.SetAlignment(2);
  // Starts hidden; Place shows the panel and its text together once a weapon row needs them.
  Hide();
}

void CLabWeaponGroupList::Backdrop::Update(float dt) {
  if (IsHidden()) return;
  CHudPanel::Update(dt);
  location.Update(dt);
}

void CLabWeaponGroupList::Backdrop::Hide() {
  CHudPanel::Hide();
  location.Hide();
}

// The text is set before its width is read, because the right alignment is worked out here from
// GetWidth. With px 10, width 172 and a name 40 pixels wide, the name begins at 10 + 172 - 2 - 40
// = 140, and that x is returned so that Layout can cut the weapon's name before it.
int CLabWeaponGroupList::Backdrop::Place(int px, int py, const char* name, int width) {
  SetPosition(px, py);
  SetSize(width, 12);
  if (WinFont* f = CLabWeaponGroupList::FontNamed("lab_small_green"); f && location.fontRecord != f)
    location.SetFont(f);
  location.SetText(name ? name : "");
  // Level with the row's name, which stands 3 pixels below the backdrop's top.
  const int left = px + width - 2 - location.GetWidth();
  location.SetPosition(left, py + 3);
  Show(-1.0f);
  location.Show(-1.0f);
  return left;
}

CLabWeaponGroupList::~CLabWeaponGroupList() {
  // The rows belong to the base class and outlive the backdrops, which are destroyed with this
  // class's own members. Dropping the links first keeps a row from pointing at a destroyed panel.
  for (auto& r : rows) r->attached = nullptr;
}

int CLabWeaponGroupList::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CListControl::LoadButton(node, d);
  if (const char* name = qRdrGetString(node, "STATIC_FONT")) staticFont = FontNamed(name);
  int w = rowWidth;
  // A width outside 1 to 640 is ignored and the previous row width stays.
  if (qRdrGetInt(node, "WIDTH", &w) && w > 0 && w <= 640) rowWidth = w;
  return 1;
}

CSalvageItem* CLabWeaponGroupList::RowWeapon(int index) const {
  const intptr_t v = GetItemValue(index);
  return index >= 0 && index < ItemCount() && !IsHeader(v) ? reinterpret_cast<CSalvageItem*>(v) : nullptr;
}

int CLabWeaponGroupList::SelectedGroup() const {
  if (selection < 0 || selection >= ItemCount()) return -1;
  const intptr_t v = GetItemValue(selection);
  return IsHeader(v) ? int(v) : -1;
}

void CLabWeaponGroupList::SelectHeader(int group) {
  // Writes the selection directly instead of going through SetSelection, so selecting a header
  // from code plays no sound and starts no rebuild.
  for (int i = 0; i < ItemCount(); ++i)
    if (GetItemValue(i) == group) selection = i;
  Layout();
}

// Empties the list but keeps the row and backdrop objects for the next build. They are unlinked
// and the backdrops hidden here, since the next build may give the same index to a header instead
// of a weapon.
void CLabWeaponGroupList::Clear() {
  for (auto& r : rows) r->attached = nullptr;
  for (auto& b : backdrops)
    if (b) b->Hide();
  if (hoveredRow) hoveredRow->SetHighlight(nullptr);
  hoveredRow = nullptr;
  items.clear();
  selection = -1;
  top = 0;
}

int CLabWeaponGroupList::AddWeapon(CSalvageItem* item) {
  // The item's address is the row value. It lies outside 0..4, which is how IsHeader tells weapon
  // rows from headers.
  const int i = AddItem(item ? item->GetName() : "", reinterpret_cast<intptr_t>(item));
  // Backdrops are indexed by row, headers included. If a header is row 0 and the first weapon row
  // 1, the vector grows to two entries and entry 0 stays null.
  if (int(backdrops.size()) <= i) backdrops.resize(size_t(i) + 1);
  if (!backdrops[size_t(i)]) backdrops[size_t(i)] = std::make_unique<Backdrop>();
  return i;
}

int CLabWeaponGroupList::AddHeader(int group) {
  char buf[128];
  // The text counts groups from 1, while the row value stays 0-based: group 0 is shown as 1.
  qLocFormat(buf, sizeof buf, 587, group + 1);
  return AddItem(buf, group);
}

// Handles a click. A header in the grouped list only becomes the target group; a weapon changes
// sides and both lists are rebuilt.
void CLabWeaponGroupList::SetSelection(int index) {
  if (index < 0 || index >= ItemCount()) return;
  CLabMenu* m = LabMenu();
  const intptr_t v = GetItemValue(index);
  if (grouped && IsHeader(v)) {
    selection = index;
    Layout();
    return;
  }
  CSalvageItem* weapon = RowWeapon(index);
  if (!weapon) return;
  PlaySound(1, 1.0f);
  ++sounds;
  // A weapon clicked in the grouped list loses its group. One clicked in the ungrouped list takes
  // the group of the header selected in the other list, so with header 2 selected its aux becomes
  // 2; with no header selected it gets -1 and stays ungrouped.
  weapon->aux = grouped || !m ? -1 : m->WEAPONS_GROUPED.SelectedGroup();
  // This clears and refills the very list that was clicked, so row indices from before the call no
  // longer hold afterwards.
  RefreshWeaponGroups();
}

// Gives every item its own row, so the list does not scroll. Row objects are reused between builds
// and never removed, which is why each pass sets font, width limit and backdrop link anew.
void CLabWeaponGroupList::Layout() {
  if (IsHidden()) return;
  while (int(rows.size()) < ItemCount()) {
    auto r = std::make_unique<CListRow>(this);
    r->rowFont = normalFont;
    if (normalFont) r->SetFont(normalFont);
    r->Hide();
    rows.push_back(std::move(r));
  }
  visibleRows = int(rows.size());
  // The bar is hidden up front and shown again only by a selected header, so it cannot linger at
  // an old place.
  if (barImage) barImage->Hide();
  const int x0 = GetX() + listOffsetX + rowIndent;
  int yy = GetY() + listOffsetY;
  bool firstHeader = true;
  int widest = 0;
  for (int i = 0; i < ItemCount(); ++i) {
    CListRow* r = rows[size_t(i)].get();
    const intptr_t v = GetItemValue(i);
    Backdrop* b = i < int(backdrops.size()) ? backdrops[size_t(i)].get() : nullptr;
    r->SetText(items[size_t(i)].name.c_str());
    r->itemIndex = i;
    r->highlighted = false;
    if (IsHeader(v)) {
      // This row may have shown a weapon in an earlier build; -1 takes away the width limit it was
      // given then.
      if (r->maxWidth != -1) r->SetMaxWidth(-1);
      // Groups stand 5 pixels further apart than rows, whose pitch is 17. With the first header at
      // y 100 and one weapon at 117, the next header lands at 117 + 17 + 5 = 139.
      if (!firstHeader) yy += 5;
      firstHeader = false;
      WinFont* f = i == selection && selectedFont ? selectedFont : staticFont ? staticFont : normalFont;
      r->rowFont = f;
      if (f) r->SetFont(f);
      r->attached = nullptr;
      // An earlier build may have left a backdrop at this index, so a header has to hide it.
      if (b) b->Hide();
      if (i == selection && barImage) {
        barImage->SetPosition(x0 + barOffsetX, yy + barOffsetY);
        barImage->Show(-1.0f);
      }
    } else {
      r->rowFont = normalFont;
      if (normalFont) r->SetFont(normalFont);
      CSalvageItem* w = reinterpret_cast<CSalvageItem*>(v);
      CMechConfig* c = CLabMenu::Config();
      // The weapon's name stands inside its backdrop and is cut where the location's name
      // begins.
      int room = rowWidth - kNameIndent;
      if (b) {
        // Room runs from the name's indent to 6 pixels before the location's name. With a row 172
        // wide and a location name of 40, Place returns x0 + 130, which leaves 130 - 2 - 6 = 122
        // pixels.
        room = b->Place(x0, yy - 3, CMechLib::PartDisplayName(w && c ? w->GetLocation(c->chassis) : -1), rowWidth) -
               x0 - kNameIndent - 6;
        r->attached = b;
      }
      // The limit is held at 1 or more: a long location name could bring the room down to -1, the
      // value headers use for no limit.
      if (r->maxWidth != std::max(room, 1)) r->SetMaxWidth(std::max(room, 1));
      r->SetPosition(x0 + kNameIndent, yy);
      qTwoDRect whole{0, 0, 0, 0};
      r->MeasurePrefix(QTWOD_TEXT_SIZE, &whole);
      static std::set<std::string> reported;  // each cut name once a run
      if (whole.right - whole.left > room && reported.insert(r->text).second)
        Q_REPORT(
            QERR_WARNING,
            "the lab's weapon groups: the text \"%s\" is cut at its box (%d, %d, %d x %d): %d pixels wide, %d room",
            r->text, x0, yy - 3, rowWidth, 12, whole.right - whole.left, room);
    }
    if (IsHeader(v)) r->SetPosition(x0, yy);
    r->Show(-1.0f);
    widest = std::max(widest, std::max(r->GetWidth(), rowWidth));
    yy += 12 + 5;
  }
  // Rows and backdrops left over from a longer build are hidden, not deleted.
  for (size_t j = size_t(ItemCount()); j < rows.size(); ++j) {
    rows[j]->attached = nullptr;
    rows[j]->Hide();
  }
  for (size_t j = size_t(ItemCount()); j < backdrops.size(); ++j)
    if (backdrops[j]) backdrops[j]->Hide();
  // The rows are what takes the mouse, whatever picture the list has.
  listRect = {x0, GetY() + listOffsetY, x0 + widest, yy};
  Invalidate();
}

void CLabWeaponGroupList::Hide() {
  CListControl::Hide();
  for (auto& r : rows) r->Hide();
  for (auto& b : backdrops)
    if (b) b->Hide();
}

void CLabWeaponGroupList::Update(float dt) { CListControl::Update(dt); }

// Refills both lists from the weapons' aux values, which are the only record of the grouping. It
// does nothing unless the weapon groups page is the current one.
void RefreshWeaponGroups() {
  CLabMenu* m = LabMenu();
  CMechConfig* c = CLabMenu::Config();
  if (!m || !c || m->CurrentPage() != CLabMenu::kWeaponGroups) return;
  CLabWeaponGroupList& un = m->WEAPONS_UNGROUPED;
  CLabWeaponGroupList& gr = m->WEAPONS_GROUPED;
  // Must be read before Clear, which resets the selection to -1. The group number is kept rather
  // than the row index, because header rows shift as weapons are added above them.
  int remembered = gr.SelectedGroup();
  un.Clear();
  gr.Clear();
  auto groupOf = [](const CSalvageItem* i) {
    return i->aux >= 0 && i->aux < CLabWeaponGroupList::kGroups ? i->aux : -1;
  };
  for (CSalvageItem* i : c->Items())
    if (i->GetKind() == SALVAGE_WEAPON && groupOf(i) == -1) un.AddWeapon(i);
  // Every group gets its header even when it holds no weapon, so an empty group can still be
  // selected as a target.
  for (int g = 0; g < CLabWeaponGroupList::kGroups; ++g) {
    gr.AddHeader(g);
    for (CSalvageItem* i : c->Items())
      if (i->GetKind() == SALVAGE_WEAPON && groupOf(i) == g) gr.AddWeapon(i);
  }
  // When no header was selected, as on the first build, group 0 becomes the target.
  if (remembered < 0 || remembered >= CLabWeaponGroupList::kGroups) remembered = 0;
  un.Layout();
  gr.SelectHeader(remembered);
}

// ---- armour ------------------------------------------------------------------------------------

namespace {

// The armour location paired with another (a torso front with its rear), or -1.
int pairOf(int l) {
  // Locations 0 to 2 pair with 3 to 5 in the same order: 0 with 3, and 4 with 1. Locations 6 to 10
  // stand alone.
  if (l >= 0 && l <= 2) return l + 3;
  if (l >= 3 && l <= 5) return l - 3;
  return -1;
}

int allowedPoints(const CMechConfig* c) {
  return CMechConfig::ArmorPointsFromTons(c->armorKind, c->ferro, c->armorTons);
}

// Modified also refreshes the screen. Without a screen only the flag and the free slots are
// brought up to date.
void modified(CMechConfig* c) {
  if (CLabMenu* m = LabMenu())
    m->Modified(c);
  else
    c->modified = 1, c->UpdateFreeSlots();
}

}  // namespace

void CArmorToggle::SetValue(const CMechConfig* c) {
  // With no configuration the row stays without items, and Step then refuses to act on it.
  Clear();
  if (!c) {
    if (maxLabel) maxLabel->SetText("");
    return;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", c->armorPoints[location]);
  // Straight into the items: AddItem would step the selection, which here edits the armour.
  items.push_back({buf, c->armorPoints[location]});
  SetSelection(0);
  if (maxLabel) {
    std::snprintf(buf, sizeof buf, "%d", MaxArmorPoints(c->chassis, location));
    maxLabel->SetText(buf);
  }
}

// Takes one point off, or adds one within two limits: the location's maximum, shared with its
// pair, and the points the armour tonnage allows. When either limit is reached, the point is moved
// over from the paired location instead.
void CArmorToggle::Step(int delta) {
  CMechConfig* c = CLabMenu::Config();
  if (!c || ItemCount() == 0 || Lab().stockOnly) return;
  int* p = c->armorPoints;
  const int h = location;
  if (delta < 0) {
    p[h] = std::max(0, p[h] - 1);
  } else {
    const int d = MaxArmorPoints(c->chassis, h);
    const int l = pairOf(h);
    const int e = p[h], m = l >= 0 ? p[l] : 0;
    // At the maximum with nothing on the paired side there is no point to move. With a maximum of
    // 20, 15 in front and 5 behind, a step up in front gives 16 and 4; with 20 and 0 it stops
    // here.
    if (e + m == d && m <= 0) return;
    if (e + m < d && allowedPoints(c) != c->SumArmorPoints()) {
      ++p[h];
    } else if (l >= 0 && m > 0) {
      --p[l];
      ++p[h];
    }
  }
  modified(c);
}

void CArmorButton::OnLeftUp() {
  if (!enabled || !page) return;
  // Calls CQTwoDButton's handler directly, passing over CQTwoDCommandButton's; the click's work is
  // done by the page below.
  CQTwoDButton::OnLeftUp();
  if (distribute)
    page->Distribute();
  else
    page->RemoveUnit();
}

CLabArmorPage::CLabArmorPage() : CQTwoDCommandButton(0) {
  // The row number doubles as the index into the configuration's armorPoints.
  for (int i = 0; i < kRows; ++i) rows[i].location = i;
}

CQTwoDLabel* CLabArmorPage::Label(int i) const {
  return i >= 0 && i < int(normalLabels.size()) ? normalLabels[size_t(i)] : nullptr;
}

int CLabArmorPage::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  // The base loads first, because the rows below are placed from the page's position and take
  // their maximum labels from its label list.
  CQTwoDCommandButton::LoadButton(node, d);
  LabBindNested(d, node, &ARMOR_REMOVE, "ARMOR_REMOVE");
  LabBindNested(d, node, &ARMOR_DISTRIBUTE, "ARMOR_DISTRIBUTE");
  const qRdrValue* toggle = qRdrFind(node, "ARMOR_TOGGLE");
  // Line and column of every armour location, and the page label showing its maximum.
  struct Place {
    int line;
    bool rear;
    int label;
  };
  const Place places[kRows] = {{1, false, 20}, {2, false, 21}, {3, false, 22}, {1, true, -1},
                               {2, true, -1},  {3, true, -1},  {0, false, 19}, {4, false, 23},
                               {5, false, 24}, {6, false, 25}, {7, false, 26}};
  const int X = GetX(), Y = GetY();
  for (int i = 0; i < kRows; ++i) {
    if (toggle) LabBindNested(d, node, &rows[i], "ARMOR_TOGGLE");
    rows[i].SetPosition(X + (places[i].rear ? 172 : 112), Y + 145 + places[i].line * kPitch);
    rows[i].maxLabel = Label(places[i].label);
  }
  return 1;
}

void CLabArmorPage::Show(float seconds) {
  CQTwoDCommandButton::Show(seconds);
  const bool edit = !Lab().stockOnly;
  ARMOR_REMOVE.Show(seconds);
  // Removing and the arrows depend on stockOnly. ARMOR_DISTRIBUTE gets its enabled state in Set,
  // from the points.
  ARMOR_REMOVE.SetEnabled(edit);
  ARMOR_REMOVE.UpdateState();
  ARMOR_DISTRIBUTE.Show(seconds);
  for (auto& r : rows) {
    r.Show(seconds);
    r.SetArrows(edit, edit);
  }
}

void CLabArmorPage::Hide() {
  CQTwoDCommandButton::Hide();
  ARMOR_REMOVE.Hide();
  ARMOR_DISTRIBUTE.Hide();
  for (auto& r : rows) r.Hide();
}

void CLabArmorPage::Set(const CMechConfig* c) {
  // Every row is set even for a null configuration, which blanks them; the other labels then keep
  // their last text.
  for (auto& r : rows) r.SetValue(c);
  if (!c) return;
  const int P = allowedPoints(c), S = c->SumArmorPoints();
  char buf[256];
  std::snprintf(buf, sizeof buf, "%.1f", double(c->armorTons));
  DecimalPointToComma(buf);
  const std::string tonsText = std::string(buf) + " " + (qLocGetString(3896) ? qLocGetString(3896) : "");
  if (!ARMOR_REMOVE.normalLabels.empty()) ARMOR_REMOVE.normalLabels[0]->SetText(tonsText.c_str());
  if (CQTwoDLabel* l = Label(4)) {
    qLocFormat(buf, sizeof buf, 3895, P);
    l->SetText(buf);
  }
  if (CQTwoDLabel* l = Label(6)) {
    // Points still to be placed: with 160 allowed and 150 set, this shows 10.
    qLocFormat(buf, sizeof buf, 3895, P - S);
    l->SetText(buf);
  }
  if (CQTwoDLabel* l = Label(3)) {
    // The chassis tech base is tested first, so for base 1 the ferro flag has no effect on this
    // label.
    const int id = CMechLib::ChassisTechBase(c->chassis) == 1 ? 4017 : c->ferro ? 437 : 722;
    l->SetTextId(id);
  }
  ARMOR_DISTRIBUTE.SetEnabled(P != S);
  ARMOR_DISTRIBUTE.UpdateState();
}

// DistributeArmor works on a block, so the tonnage, kind and points are copied in. Only the points
// are copied back.
void CLabArmorPage::Distribute() {
  CMechConfig* c = CLabMenu::Config();
  if (!c) return;
  CMechConfig::ArmorBlock b;
  b.tons = c->armorTons;
  b.kind = c->armorKind;
  b.ferro = c->ferro != 0;
  std::copy(std::begin(c->armorPoints), std::end(c->armorPoints), b.points);
  CMechConfig::DistributeArmor(&b, c->chassis);
  std::copy(std::begin(b.points), std::end(b.points), c->armorPoints);
  modified(c);
}

void CLabArmorPage::RemoveUnit() {
  CMechConfig* c = CLabMenu::Config();
  CSalvageInventory* inv = Lab().inventory;
  if (!c || !inv || Lab().stockOnly) return;
  CSalvageEquipment key;
  // The key has to match how the fitted armour is stored: id 2 with the armour kind as its tech
  // for ferro, id 1 with tech 3 otherwise. If no such item is fitted, nothing changes.
  key.id = c->ferro ? 2 : 1;
  key.tech = c->ferro ? c->armorKind : 3;
  CSalvageItem* item = c->FindItem(key);
  if (!item) return;
  // The inventory takes its unit first, while the configuration still holds the item.
  inv->AddItem(item, 1);
  c->RemoveItem(item, 1);
  // The points are spread anew only if they no longer fit the smaller tonnage. If the allowance
  // falls to 144, a total of 150 is redistributed, while a total of 140 keeps the player's layout.
  if (c->SumArmorPoints() > allowedPoints(c)) {
    CMechConfig::ArmorBlock b;
    b.tons = c->armorTons;
    b.kind = c->armorKind;
    b.ferro = c->ferro != 0;
    std::copy(std::begin(c->armorPoints), std::end(c->armorPoints), b.points);
    CMechConfig::DistributeArmor(&b, c->chassis);
    std::copy(std::begin(b.points), std::end(b.points), c->armorPoints);
  }
  modified(c);
}
