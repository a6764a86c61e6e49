// The lab's item lists: the scrolling list with its rows, the item order, fitting items from
// the stock and returning them from the mech's critical slots.
#include "lab/labItemList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <set>
#include <string>

#include "common/shellUtil.h"
#include "lab/labKeys.h"
#include "lab/labMenu.h"
#include "lab/labState.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/weaponDef.h"
#include "qError.h"
#include "qImage.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"

namespace {

// Builds the two item lists of the lab, the stock on offer and the mech's critical slots, and
// moves items between them on a click. A rebuild turns the source into two parallel vectors, items
// (name) and entries (item, value, font, kind), and Layout then binds a fixed pool of row widgets
// to them from `top` on. A click goes from the list to the row under the pointer and on to
// ActivateRow, which changes the configuration and the stock and has the menu refresh. The lists
// depend on each other: selecting a location in the slots list rebuilds the stock list, whose rows
// are lit by what fits there.
constexpr int kCapacity[9] = {0, 12, 12, 12, 6, 6, 6, 12, 12};
// The order in which the slots list shows the locations and LabStepLocation walks them. It also
// decides which locations the ferro-fibrous and endo-steel slots fill first.
constexpr int kLocationOrder[8] = {6, 1, 7, 8, 2, 3, 4, 5};
// The distance between rows on the screen. The HEIGHT read into rowHeight only decides how many
// row widgets are made.
constexpr int kRowPitch = 13;

// One decimal with a comma, so 7.5 shows as "7,5". The stock list's fixed "1,0" for ammunition is
// written to match.
std::string tons(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", double(v));
  DecimalPointToComma(buf);
  return buf;
}

// Gives null for a missing name, so an absent font key leaves the font unset. Callers hold no
// reference and must not release what they get.
WinFont* fontNamed(const char* name) {
  WinFont* f = name ? qImgWinFontGet(name) : nullptr;
  if (f) qImgWinFontRelease(f);  // the font table keeps its fonts until it is freed
  return f;
}

bool isEquipment(const CSalvageItem* i, int id) { return i && i->GetKind() == SALVAGE_EQUIPMENT && i->GetId() == id; }
// Equipment 1 is standard armour and 2 is ferro-fibrous. The tests for `qFerro` further down rest
// on this numbering.
bool isArmour(const CSalvageItem* i) { return isEquipment(i, 1) || isEquipment(i, 2); }
// The tech base an armour item counts with: standard armour is the same for every tech.
int armourTech(const CSalvageItem* i) { return isEquipment(i, 2) ? i->GetSubValue() : 3; }
// Slots that ferro-fibrous armour or endo-steel takes: 7 for tech base 1 (clan), 14 for others.
// Ferro goes by the armour's own tech and endo-steel by the chassis's, so one mech can have 7 for
// the one and 14 for the other.
int specialSlots(int tech) { return tech == 1 ? 7 : 14; }
int ferroSlots(const CMechConfig* c) { return c->ferro ? specialSlots(c->armorKind) : 0; }
int endoSlots(const CMechConfig* c) { return c->endoSteel ? specialSlots(CMechLib::ChassisTechBase(c->chassis)) : 0; }
// The most points the chassis can carry over its armour locations. CanInstall refuses armour whose
// tonnage would give more points than this.
int armourCapacity(int chassis) {
  int sum = 0;
  for (int l = CMechConfig::CT_REAR; l < CMechConfig::kArmorLocations; ++l) sum += MaxArmorPoints(chassis, l);
  return sum;
}
// Spreads the allowed points again when more are placed than the tonnage gives.
void redistributeIfOver(CMechConfig* c) {
  // A spread that still fits its tonnage is left as it is, so the points already placed are only
  // redone when they exceed what the armour now gives.
  if (c->SumArmorPoints() <= CMechConfig::ArmorPointsFromTons(c->armorKind, c->ferro, c->armorTons)) return;
  CMechConfig::ArmorBlock b;
  b.tons = c->armorTons;
  b.kind = c->armorKind;
  b.ferro = c->ferro != 0;
  std::copy(std::begin(c->armorPoints), std::end(c->armorPoints), b.points);
  CMechConfig::DistributeArmor(&b, c->chassis);
  std::copy(std::begin(b.points), std::end(b.points), c->armorPoints);
}

// Belongs after a change to the fitted items and before the redraw: the free slot count decides
// which stock rows are lit and whether the slots list shows ferro and endo-steel rows.
void modified(CMechConfig* c) {
  c->modified = 1;
  c->UpdateFreeSlots();
}

void refresh() {
  if (CLabMenu* m = LabMenu()) m->Refresh();
}

// Reads "key (a b)"; 0 when absent, 1 when read, -1 (reported) when of the wrong shape or
// outside [min, ...).
int readPair(const qRdrValue* node, const char* key, int out[2], int min, CQTwoDDialog* d) {
  const qRdrValue* v = qRdrFind(node, key);
  if (!v) return 0;
  int p[2] = {0, 0};
  // The pair is read into `p` first, so a bad entry leaves `out` at its defaults. With min 1, as
  // for SIZE, the pair (200 0) is refused; with INT32_MIN no number is too small, so offsets may
  // be negative.
  if (!qRdrToInt2(v, p) || p[0] < min || p[1] < min) {
    if (d) d->ReportEntry(key, min > 0 ? "is not a pair of positive numbers" : "is not a pair of numbers");
    return -1;
  }
  // Held to the layout range: the list adds them to its position row after row.
  out[0] = LabLayoutValue(p[0]);
  out[1] = LabLayoutValue(p[1]);
  return 1;
}

}  // namespace

// ---- the order of stock items -------------------------------------------------------------------

bool CompareItems(int kind, const CSalvageItem* a, int valueA, const CSalvageItem* b, int valueB) {
  if (!a || !b) return a == nullptr && b != nullptr;  // text rows first, among themselves equal
  const int ida = a->GetId(), idb = b->GetId();
  switch (kind) {
    case 1: {
      // By mass: ammunition comes after everything else and is ordered by id alone. Other items go
      // from light to heavy, and equal masses fall through to the id, which keeps the order
      // definite for std::sort.
      const bool ammoA = a->GetKind() == SALVAGE_AMMO, ammoB = b->GetKind() == SALVAGE_AMMO;
      if (ammoA != ammoB) return ammoB;
      if (!ammoA) {
        const float ma = a->GetTonnage(1), mb = b->GetTonnage(1);
        if (ma < mb) return true;
        if (mb < ma) return false;
      }
      return ida < idb;
    }
    case 2: {
      // By quantity: limited stock first, from few to many, then the unlimited items by id. Counts
      // of 2, 5 and unlimited come out in that order; an unlimited item's count is not looked at.
      if (a->unlimited != b->unlimited) return b->unlimited;
      if (!a->unlimited && a->count != b->count) return a->count < b->count;
      return ida < idb;
    }
    case 3:
      // By the row's value, which for stock rows is the item's critical slots (AddItemRow fills it
      // in for -1).
      if (valueA != valueB) return valueA < valueB;
      return ida < idb;
    default: return ida < idb;
  }
}

// ---- rows --------------------------------------------------------------------------------------

// Whether a cut name is new (each is reported once a run).
static bool ReportCut(const char* name) {
  static std::set<std::string> reported;
  return reported.insert(name).second;
}

// The SIZE width once the list has read one, the built-in width until then. It is asked anew at
// each placing, since the stock list changes its size with the category.
int CLabItemRow::BarWidth() const { return owner && owner->size[0] > 0 ? owner->size[0] : int(kBarWidth); }

CLabItemRow::CLabItemRow(CLabItemList* list) : CListRow(list), owner(list) {
  bar.SetSize(BarWidth(), kBarHeight);
  bar.SetColourRGB(25, 25, 25);
  bar.SetAlpha(255);
  bar.Hide();
  leader.SetSize(1, 1);
  leader.SetAlpha(255);
  leader.Hide();
  for (CQTwoDTextWindow* t : {&slots, &mass, &quantity, &rest}) t->Hide();
}

void CLabItemRow::SetPosition(int px, int py) {
  // The base is moved first because PlaceParts reads the row's position back to place the bar, the
  // columns and the leader around the name.
  CListRow::SetPosition(px + kNameIndent, py);
  PlaceParts();
}

void CLabItemRow::PlaceParts() {
  const int px = Left(), py = GetY();
  // The number columns end at their places, so that the row stays within its bar; the name
  // ends where the first shown column (or a header's leader) begins. A longer name takes the
  // whole bar and the columns go a line lower; one longer than the bar breaks between words,
  // the last ones standing on the second line before the columns. What still does not fit is
  // cut, and reported.
  int room = header ? ColumnEnd(kLeaderEnd) - 4 : BarWidth();
  // Each column is held by its right edge, so numbers of different widths line up at their last
  // digit.
  const struct {
    CQTwoDTextWindow* text;
    int end;
  } columns[] = {{&slots, ColumnEnd(kSlotsX)}, {&mass, ColumnEnd(kMassX)}, {&quantity, ColumnEnd(kCountX)}};
  // A hidden or empty column takes no room. A column ending at 200 with a text 30 wide leaves the
  // name 166, less the indent taken off below.
  for (const auto& c : columns)
    if (!header && !c.text->IsHidden() && c.text->GetWidth() > 0) room = std::min(room, c.end - c.text->GetWidth() - 4);
  room -= kNameIndent;
  // Kept for the second line, which has to stop before the columns, while `room` is widened to the
  // whole bar for the first line.
  const int beforeColumns = room;
  qTwoDRect whole{0, 0, 0, 0};
  MeasurePrefix(QTWOD_TEXT_SIZE, &whole);
  int shownWidth = whole.right - whole.left;
  const int fullRoom = BarWidth() - 2 * kNameIndent;
  // Two lines are used only when the name is too wide beside the columns and moving them down
  // gains room. Headers stay on one line.
  twoLines = !header && *text && shownWidth > room && room < fullRoom;
  wrapAt = 0;
  if (twoLines) {
    room = fullRoom;
    // Walks back from the end over the blanks and stops at the first one whose prefix fits, which
    // gives the longest first line. When no blank fits, wrapAt stays 0 and the name is cut at the
    // full width. A blank at the very start is not a break.
    for (int i = int(std::strlen(text)) - 1; shownWidth > fullRoom && i > 0; --i) {
      if (text[i] != ' ') continue;
      qTwoDRect first{0, 0, 0, 0};
      MeasurePrefix(i, &first);
      if (first.right - first.left <= fullRoom) {
        wrapAt = i;
        shownWidth = first.right - first.left;
        // The first line ends with its last word: the blank after it is not drawn.
        room = shownWidth;
      }
    }
  }
  const int columnsY = twoLines ? py + kBarHeight : py;
  for (const auto& c : columns) c.text->SetPosition(px + c.end - c.text->GetWidth(), columnsY);
  bar.SetSize(BarWidth(), twoLines ? 2 * kBarHeight : kBarHeight);
  bar.SetPosition(px, py);
  // The limit is kept at 1 or more, since wide columns can bring the room to zero or below.
  if (maxWidth != std::max(room, 1)) SetMaxWidth(std::max(room, 1));
  // Show compares these two to tell whether the text was cut. They describe the first line here
  // and are replaced below when it is the second line that does not fit.
  nameWidth = *text ? shownWidth : 0;
  nameRoom = room;
  if (wrapAt > 0) {
    const char* words = text + wrapAt;
    while (*words == ' ') ++words;
    if (rest.fontRecord != fontRecord && fontRecord) rest.SetFont(fontRecord);
    rest.SetText(words);
    rest.SetPosition(GetX(), columnsY);
    rest.SetMaxWidth(std::max(beforeColumns, 1));
    qTwoDRect r{0, 0, 0, 0};
    rest.MeasurePrefix(QTWOD_TEXT_SIZE, &r);
    if (r.right - r.left > beforeColumns) {
      nameWidth = r.right - r.left;
      nameRoom = beforeColumns;
    }
    // Placing also happens while the row is hidden, and the second line must not appear without
    // its row.
    if (!IsHidden()) rest.Show(-1.0f);
  } else {
    rest.SetText("");
    rest.Hide();
  }
  const int from = GetX() + GetWidth() + 2;
  // The leader runs from just behind the name to its fixed end. A name reaching past that end
  // gives a length of 0 instead of a negative one.
  const int to = px + ColumnEnd(kLeaderEnd);
  leader.SetPosition(from, py + 6);
  leader.SetSize(std::max(0, to - from), 1);
}

void CLabItemRow::Show(float seconds) {
  CListRow::Show(seconds);
  if (wrapAt > 0) {
    if (fontRecord && rest.fontRecord != fontRecord) rest.SetFont(fontRecord);
    rest.Show(seconds);
  }
  // Tested when the row is shown, after its text and columns have their final widths. ReportCut
  // stands last so that only names really cut enter its set.
  if (nameWidth > nameRoom && ReportCut(text))
    Q_REPORT(QERR_WARNING,
             "the lab's list: the text \"%s\" is cut at its box (%d, %d, %d x %d): %d pixels wide, %d room", text,
             Left(), GetY(), BarWidth(), int(kBarHeight), nameWidth, nameRoom);
  if (barShown) bar.Show(seconds);
  if (header) leader.Show(seconds);
}

// Show does not bring the three number columns back; their setters do. A row that was hidden must
// therefore be decorated again before it is shown, as Layout does.
void CLabItemRow::Hide() {
  CListRow::Hide();
  bar.Hide();
  leader.Hide();
  slots.Hide();
  mass.Hide();
  quantity.Hide();
  rest.Hide();
}

int CLabItemRow::HitTest(int px, int py) {
  if (IsHidden()) return 0;
  const int rx = Left(), ry = GetY();
  // The whole width of the bar takes the pointer, not only the name, and the second line counts
  // when there is one. The edges are inclusive.
  return px >= rx && px <= rx + BarWidth() && py >= ry &&
         py <= ry + std::max(1, GetTextHeight()) + (twoLines ? int(kBarHeight) : 0);
}

// A null text hides the column, and a null font leaves the one it has.
static void setColumn(CQTwoDTextWindow* t, const char* text, WinFont* font) {
  if (!text) {
    t->Hide();
    return;
  }
  if (font) t->SetFont(font);
  t->SetText(text);
  t->Show(-1.0f);
}

void CLabItemRow::SetSlots(const char* text, WinFont* font) {
  setColumn(&slots, text, font);
  // A column's width, or its absence, changes the room left for the name and can turn the row into
  // two lines, so the setters place the parts again.
  PlaceParts();
}
void CLabItemRow::SetMass(const char* text, WinFont* font) {
  setColumn(&mass, text, font);
  PlaceParts();
}
void CLabItemRow::SetCount(const char* text, WinFont* font) {
  setColumn(&quantity, text, font);
  PlaceParts();
}

void CLabItemRow::SetHeader(bool on, uint32_t lineColour) {
  // A header has a leader and no bar; other rows have a bar and no leader. barShown is kept so
  // that a later Show brings back the right one.
  header = on;
  barShown = !on;
  if (on) {
    // The colour is packed as 0xRRGGBB: 0x102030 gives red 16, green 32 and blue 48.
    leader.SetColourRGB(uint8_t(lineColour >> 16), uint8_t(lineColour >> 8), uint8_t(lineColour));
    PlaceParts();
    leader.Show(-1.0f);
    bar.Hide();
  } else {
    // The parts are not placed again on this path. DecorateRow's SetSlots, which follows, does it
    // with the row no longer a header.
    leader.Hide();
    bar.Show(-1.0f);
  }
}

void CLabItemRow::Update(float dt) {
  if (IsHidden()) return;
  bar.Update(dt);
  CListRow::Update(dt);
  leader.Update(dt);
  slots.Update(dt);
  mass.Update(dt);
  quantity.Update(dt);
  if (wrapAt > 0) {
    // The second line takes the name's font and colours as they change (rollover, selection,
    // the rollover's flash).
    if (fontRecord && rest.fontRecord != fontRecord) rest.SetFont(fontRecord);
    rest.SetColors(colour, colour2);
    rest.Update(dt);
  }
}

void CLabItemRow::OnLeftUp() {
  // itemIndex is the index into the list that Layout gave this widget, not its place on the
  // screen. What the click does is up to the list.
  if (owner) owner->ActivateRow(itemIndex);
}

// ---- the list ----------------------------------------------------------------------------------

CLabItemList::CLabItemList() : CListControl(-1) {}
CLabItemList::~CLabItemList() = default;

int CLabItemList::AddTextRow(const char* text, int value) {
  // items and entries must grow and shrink together, since one index serves both. The returned
  // index lets the caller set the new row's font.
  items.push_back({text ? text : "", value});
  entries.push_back({nullptr, value, nullptr, kTextRow});
  return ItemCount() - 1;
}

int CLabItemList::AddItemRow(CSalvageItem* item, int value) {
  // Without an item the row becomes a plain text row, so an item row has an item behind it.
  if (!item) return AddTextRow("", value);
  std::string text = item->GetName();
  if (item->GetKind() == SALVAGE_AMMO) {
    char buf[256];
    qLocFormat(buf, sizeof buf, 3929, text.c_str());
    text = buf;
  }
  // -1 asks for the item's own critical slots. Any other value is taken as given: the slots list
  // passes 0 for items that take no slots of their own.
  if (value == -1) value = item->GetCriticalSlots();
  items.push_back({text, value});
  entries.push_back({item, value, nullptr, kItemRow});
  return ItemCount() - 1;
}

int CLabItemList::AddLocationRow(int part) {
  items.push_back({CMechLib::PartDisplayName(part), part});
  entries.push_back({nullptr, part, nullptr, kLocationRow});
  return ItemCount() - 1;
}

CSalvageItem* CLabItemList::RowItem(int index) const {
  return index >= 0 && index < int(entries.size()) ? entries[size_t(index)].item : nullptr;
}
CLabItemList::RowKind CLabItemList::RowKindOf(int index) const {
  // An index outside the list counts as a text row, which the slots list treats as neither enabled
  // nor hoverable.
  return index >= 0 && index < int(entries.size()) ? entries[size_t(index)].kind : kTextRow;
}

void CLabItemList::SetRowFont(int index, WinFont* font) {
  if (index >= 0 && index < int(entries.size())) entries[size_t(index)].font = font;
}

void CLabItemList::ClearRows() {
  items.clear();
  entries.clear();
  // The highlight is taken off before the pointer is dropped; the row widgets outlive the entries
  // and would keep it for the next item they show.
  if (hoveredRow) hoveredRow->SetHighlight(nullptr);
  hoveredRow = nullptr;
  if (selection >= 0) selection = -1;
}

void CLabItemList::ScrollBy(int delta) {
  // The clamp uses the count before the rebuild. Rebuild then reads the source again and lays the
  // rows out from the new `top`.
  top = std::clamp(top + delta, 0, ItemCount());
  Rebuild();
}

void CLabItemList::ActivateRow(int index) {
  // The plain list only marks the row. The stock and slots lists override this to move items.
  if (index < 0 || index >= ItemCount()) return;
  selection = index;
  Layout();
}

void CLabItemList::Rebuild() {
  ClearRows();
  if (source) {
    // A copy: a filter may not change the stock, but the stock's list is not ours.
    const std::vector<CSalvageItem*> stock = source->Items();
    for (CSalvageItem* i : stock)
      if (!filter || filter(i, filterContext)) AddItemRow(i, -1);
  }
  Layout();
}

int CLabItemList::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CQTwoDCommandButton::LoadButton(node, d);
  normalFont = fontNamed(qRdrGetString(node, "NORMAL_FONT"));
  selectedFont = fontNamed(qRdrGetString(node, "SELECTED_FONT"));
  // A selected row without its own font looks like the others instead of having none.
  if (!selectedFont) selectedFont = normalFont;
  largeFont = fontNamed(qRdrGetString(node, "LARGE_FONT"));
  staticFont = fontNamed(qRdrGetString(node, "STATIC_FONT"));
  massFont = fontNamed(qRdrGetString(node, "MASS_FONT"));
  countFont = fontNamed(qRdrGetString(node, "COUNT_FONT"));
  greyFont = fontNamed(qRdrGetString(node, "GREY_FONT"));
  if (const char* name = qRdrGetString(node, "ROLLOVER_SOUND")) sounds[0] = qSndFind(name);
  if (const char* name = qRdrGetString(node, "SELECT_SOUND")) sounds[1] = qSndFind(name);
  readPair(node, "SPACING", spacing, INT32_MIN, d);
  readPair(node, "OFFSET", offset, INT32_MIN, d);
  readPair(node, "SIZE", size, 1, d);
  if (const qRdrValue* v = qRdrFind(node, "HEIGHT")) {
    int h = 0;
    // A list is refused here even if a number could be read from it, and a refused height leaves
    // rowHeight at its default.
    if (!qRdrGetInt(node, "HEIGHT", &h) || h < 1 || v->type == Q_RDR_LIST) {
      if (d) d->ReportEntry("HEIGHT", "is not a positive row height");
    } else {
      rowHeight = LabLayoutValue(h);
    }
  }
  auto picture = [&](const char* key, std::unique_ptr<CQTwoDImage>* out, int* ox, int* oy) -> const qRdrValue* {
    const qRdrValue* n = qRdrFind(node, key);
    // An absent or misshapen entry leaves the picture null, and its users test for that before
    // drawing.
    if (!n || n->type != Q_RDR_LIST) return nullptr;
    if (const char* name = qRdrGetString(n, "BITMAP")) {
      *out = std::make_unique<CQTwoDImage>(name, 0, 0, 0);
      (*out)->Hide();
    }
    int o[2] = {0, 0};
    if (readPair(n, "OFFSET", o, INT32_MIN, d) > 0) *ox = o[0], *oy = o[1];
    return n;
  };
  picture("BAR", &barImage, &barOffsetX, &barOffsetY);
  picture("ITEMROLLOVER", &rolloverImage, &rolloverOffsetX, &rolloverOffsetY);
  // FONT in the list's own entry is read first, so that a FONT inside ITEMROLLOVER replaces it.
  if (const char* name = qRdrGetString(node, "FONT")) rolloverFont = fontNamed(name);
  if (const qRdrValue* n = qRdrFind(node, "ITEMROLLOVER"); n && n->type == Q_RDR_LIST)
    if (const char* name = qRdrGetString(n, "FONT")) rolloverFont = fontNamed(name);
  struct Arrow {
    const char* key;
    std::unique_ptr<CLabArrowButton>* button;
    int* offset;
  } arrows[] = {{"UP", &up, upOffset}, {"DOWN", &down, downOffset}};
  for (const Arrow& a : arrows) {
    const qRdrValue* n = qRdrFind(node, a.key);
    if (!n || n->type != Q_RDR_LIST) continue;
    *a.button = std::make_unique<CLabArrowButton>();
    CLabArrowButton* b = a.button->get();
    b->LoadButton(n, d);
    // The arrow's loaded position includes the dialog's origin, so that is taken off to get an
    // offset from the list. With the origin at 100, an arrow at 115 has offset 15 and stands at
    // 315 once the list is placed at 300.
    a.offset[0] = b->GetX() - (d ? d->originX : 0);
    a.offset[1] = b->GetY() - (d ? d->originY : 0);
    // The list draws and clicks its arrows itself.
    if (b->owner) b->owner->Remove(b);
  }
  MakeRows();  // the button's loader may have made them before SIZE and HEIGHT were read
  return 1;
}

void CLabItemList::MakeRows() {
  // At least one row, whatever the sizes: a height of 200 with rows of 13 gives 15. Row widgets
  // already made are kept.
  const int n = std::max(1, size[1] / std::max(1, rowHeight));
  if (int(rows.size()) > n) {
    // The hovered row may be among those about to be destroyed, so the pointer goes before the
    // resize.
    if (hoveredRow) hoveredRow->SetHighlight(nullptr);
    hoveredRow = nullptr;
    rows.resize(size_t(n));
  }
  while (int(rows.size()) < n) {
    auto r = std::make_unique<CLabItemRow>(this);
    r->rowFont = normalFont;
    if (normalFont) r->SetFont(normalFont);
    r->Hide();
    rows.push_back(std::move(r));
  }
  visibleRows = int(rows.size());
}

void CLabItemList::OnLoaded() {
  MakeRows();
  SetPosition(x, y);
}

void CLabItemList::SetPosition(int px, int py) {
  CQTwoDCommandButton::SetPosition(px, py);
  if (up) up->SetPosition(px + upOffset[0], py + upOffset[1]);
  if (down) down->SetPosition(px + downOffset[0], py + downOffset[1]);
  Layout();
}

void CLabItemList::Show(float seconds) {
  // The list must count as shown before Rebuild runs, because Layout does nothing while it is
  // hidden.
  CQTwoDCommandButton::Show(seconds);
  if (rows.empty()) MakeRows();
  if (up) up->Show(-1.0f);
  if (down) down->Show(-1.0f);
  // Whatever the rows pointed at may have gone while the list was hidden.
  Rebuild();
}

void CLabItemList::Hide() {
  CQTwoDCommandButton::Hide();
  if (up) up->Hide();
  if (down) down->Hide();
  if (rolloverImage) rolloverImage->Hide();
  if (barImage) barImage->Hide();
  for (auto& r : rows) r->Hide();
  // The entries hold bare item pointers, which must not be kept while the stock and the mech can
  // change unseen.
  ClearRows();
}

int CLabItemList::HitTest(int px, int py) {
  if (IsHidden()) return 0;
  // `area` is what Layout last filled with rows, so the empty space under a short list takes no
  // clicks. The arrows may stand outside it and are tested separately.
  if (area.left <= px && px <= area.right && area.top <= py && py <= area.bottom) return 1;
  return (up && up->HitTest(px, py)) || (down && down->HitTest(px, py));
}

void CLabItemList::DecorateRow(CLabItemRow* row, int index) {
  const Entry& e = entries[size_t(index)];
  if (e.font) row->SetFont(e.font);
  char buf[32];
  if (e.kind == kLocationRow) {
    row->SetHeader(true, row->colour);
    // Stands in for the counts that the slots list writes over it, since only that list knows the
    // configuration.
    std::snprintf(buf, sizeof buf, "%2d/%2d", 0, 0);
    row->SetSlots(buf, nullptr);
  } else {
    row->SetHeader(false, 0);
    std::snprintf(buf, sizeof buf, "%02d", e.value);
    row->SetSlots(buf, nullptr);
  }
  // Row widgets are reused for other items as the list scrolls, so columns left from the former
  // item have to be hidden here. Derived lists fill them afterwards.
  row->SetMass(nullptr, nullptr);
  row->SetCount(nullptr, nullptr);
}

void CLabItemList::Layout() {
  if (IsHidden()) return;
  if (barImage) barImage->Hide();
  if (rolloverImage) rolloverImage->Hide();
  const int left = GetX() + offset[0] + spacing[0];
  const int topY = GetY() + offset[1];
  const int bottom = topY + size[1];
  const int n = ItemCount();
  int yy = topY, filled = 0, widest = 0, lastY = topY;
  for (auto& base : rows) {
    auto* r = static_cast<CLabItemRow*>(base.get());
    const int index = top + filled;
    // A row may start up to 3 pixels below the list's bottom edge and still be shown.
    if (index >= n || yy > bottom + 3) break;
    const bool selected = index == selection;
    WinFont* f = selected && selectedFont ? selectedFont : normalFont;
    r->rowFont = f;
    if (f) r->SetFont(f);
    r->highlighted = false;
    r->SetText(items[size_t(index)].name.c_str());
    r->itemIndex = index;
    DecorateRow(r, index);
    // Placed only after the text, the fonts and the columns are set, since their widths decide
    // whether the row takes two lines.
    r->SetPosition(left, yy);
    // A two-line row whose second line would stand below the list waits for the next scroll.
    if (r->twoLines && filled > 0 && yy + kRowPitch > bottom + 3) break;
    r->Show(-1.0f);
    if (selected && barImage) {
      barImage->SetPosition(left + barOffsetX, yy + barOffsetY);
      barImage->Show(-1.0f);
    }
    widest = std::max(widest, std::max(r->GetWidth(), r->BarWidth()));
    const int lines = r->twoLines ? 2 : 1;
    lastY = yy + std::max(r->GetTextHeight(), kRowPitch) + (lines - 1) * kRowPitch;
    // With a spacing of 2, a one-line row moves the next one down by 15 and a two-line row by 28.
    yy += spacing[1] + lines * kRowPitch;
    ++filled;
  }
  // The index after the last row shown. Update enables the down arrow as long as this is below the
  // item count.
  lastShown = top + filled;
  // Hides the widgets that got no item, including one that was filled but put off because its
  // second line did not fit.
  for (size_t j = size_t(filled); j < rows.size(); ++j) {
    if (hoveredRow == rows[j].get()) {
      hoveredRow->SetHighlight(nullptr);
      hoveredRow = nullptr;
    }
    rows[j]->Hide();
  }
  area = {left, topY, left + widest, lastY};
  Invalidate();
}

void CLabItemList::OnDrag(int px, int py) {
  CListRow* before = hoveredRow;
  CListControl::OnDrag(px, py);
  // Counts only moves onto another row; staying on one or leaving the rows does not count.
  if (hoveredRow && hoveredRow != before) ++rollovers;
}

void CLabItemList::ClickArrow(int which) {
  CLabArrowButton* b = which == 1 ? up.get() : down.get();
  if (!b) return;
  // Calls the base button's handler by name, past any override in the arrow class, so that the
  // list alone decides what the click does.
  b->CQTwoDButton::OnLeftUp();
  ++clicks;
  OnArrow(which == 1 ? -1 : 1);
}

void CLabItemList::Update(float dt) {
  if (IsHidden()) return;
  CQTwoDElement::Update(dt);
  const int mx = dialog ? dialog->MouseX() : 0, my = dialog ? dialog->MouseY() : 0;
  if (mouseOver) OnDrag(mx, my);
  int over = 0;
  if (up && !up->IsHidden() && up->HitTest(mx, my))
    over = 1;
  else if (down && !down->IsHidden() && down->HitTest(mx, my))
    over = 2;
  // Sliding from one arrow to the other fails this test for one update, which resets `held` and
  // the delay, so the second arrow starts afresh.
  if (dialog && dialog->leftState == 2 && over && (held == 0 || held == over)) {
    held = over;
    repeatTimer -= dt;
    // With a delay of 0.5 and an interval of 0.1, a held arrow clicks at 0.5, 0.6, 0.7 and so on.
    // Adding the interval instead of setting it carries the overshoot over, so long frames do not
    // slow the pace; the small margin absorbs rounding.
    if (repeatTimer <= 1e-4f) {
      ClickArrow(over);
      repeatTimer += repeatInterval;
    }
  } else {
    held = 0;
    repeatTimer = repeatDelay;
  }
  if (barImage) barImage->Update(dt);
  if (rolloverImage) {
    if (hoveredRow && !hoveredRow->IsHidden() && IsRowEnabled(hoveredRow->itemIndex)) {
      rolloverImage->SetPosition(static_cast<CLabItemRow*>(hoveredRow)->Left() + rolloverOffsetX,
                                 hoveredRow->GetY() + rolloverOffsetY);
      rolloverImage->Show(-1.0f);
    } else {
      rolloverImage->Hide();
    }
    rolloverImage->Update(dt);
  }
  for (auto& r : rows) r->Update(dt);
  if (up) {
    // Set on every update, because scrolling, fitting and a change of category all move the ends
    // of the list.
    up->SetEnabled(top > 0);
    up->UpdateState();
    up->Update(dt);
  }
  if (down) {
    down->SetEnabled(lastShown < ItemCount());
    down->UpdateState();
    down->Update(dt);
  }
}

void CLabItemList::OnLeftUp() {
  const int mx = dialog ? dialog->MouseX() : 0, my = dialog ? dialog->MouseY() : 0;
  // Rows come before the arrows, so a row lying under an arrow takes the click.
  if (CListRow* r = RowAt(mx, my)) {
    r->OnLeftUp();
    return;
  }
  if (up && up->HitTest(mx, my))
    ClickArrow(1);
  else if (down && down->HitTest(mx, my))
    ClickArrow(2);
}

// ---- the stock list ----------------------------------------------------------------------------

CUnassignedList::CUnassignedList() {
  filter = [](const CSalvageItem* i, void* context) {
    // The filter captures nothing and reaches the list through filterContext, which is `this`. The
    // list must therefore stay at its address.
    const auto* list = static_cast<const CUnassignedList*>(context);
    if (list->armourMode) return isArmour(i);
    if (isArmour(i)) return false;
    // A weapon whose type the data lacks has no mass, slots or rounds to fit by, and cannot fire
    // in a mission: neither it nor its ammunition is offered.
    const bool weaponData = CWeaponDef::ForWeaponId(i->GetId()) != nullptr;
    switch (list->category) {
      case kWeapons: return i->GetKind() == SALVAGE_WEAPON && weaponData;
      case kAmmo: return i->GetKind() == SALVAGE_AMMO && weaponData;
      default: return i->GetKind() == SALVAGE_EQUIPMENT;
    }
  };
  filterContext = this;
}
CUnassignedList::~CUnassignedList() = default;

int CUnassignedList::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CLabItemList::LoadButton(node, d);
  fullSize[0] = size[0], fullSize[1] = size[1];
  // Without a SHORT_SIZE, equipment and armour use the full size.
  shortSize[0] = size[0], shortSize[1] = size[1];
  readPair(node, "SHORT_SIZE", shortSize, 1, d);
  // The gap between the list's bottom and its down arrow. With a height of 200 and the arrow at
  // 205 it is 5, so at a short height of 120 SetCategory moves the arrow to 125.
  downBelow = down ? downOffset[1] - size[1] : 0;
  const char* checkNames[4] = {"SELECT_WEAPON", "SELECT_AMMO", "SELECT_EQUIP", "SELECT_ARMOR"};
  for (int i = 0; i < 4; ++i) LabBindNested(d, node, &checks[i], checkNames[i]);
  const char* sortNames[4] = {"SORT_ITEM", "SORT_QTY", "SORT_MASS", "SORT_CRIT"};
  for (int i = 0; i < 4; ++i) LabBindNested(d, node, &sorts[i], sortNames[i]);
  LabBindNested(d, node, &titles, "ALIST_TITLES");
  return 1;
}

void CUnassignedList::SetCategory(int newCategory, bool armour) {
  if (newCategory < kWeapons || newCategory > kEquipment) newCategory = kWeapons;
  // The scroll position belongs to the old selection of items, so it is kept only when nothing
  // changes.
  if (newCategory != category || armour != armourMode) top = 0;
  category = newCategory;
  armourMode = armour;
  if (!IsHidden()) {
    checks[0].SetChecked(category == kWeapons);
    checks[1].SetChecked(category == kAmmo);
    checks[2].SetChecked(category == kEquipment && !armourMode);
    checks[3].SetChecked(category == kEquipment && armourMode);
  }
  const bool shortList = category == kEquipment;
  const int* s = shortList ? shortSize : fullSize;
  // The row widgets are not made anew; Layout stops at the new bottom edge. This method must not
  // call Rebuild either, since Rebuild calls it.
  size[0] = s[0], size[1] = s[1];
  CLabMenu* m = LabMenu();
  if (m && !IsHidden()) {
    if (category == kEquipment && !armourMode)
      m->ENGINE_TABLE.Show(-1.0f);
    else
      m->ENGINE_TABLE.Hide();
    m->PANEL_RIGHT.SetLook(1);
  }
  downOffset[1] = size[1] + downBelow;
  if (down) down->SetPosition(GetX() + downOffset[0], GetY() + downOffset[1]);
}

void CUnassignedList::SetSort(int kind) {
  sortKind = std::clamp(kind, 0, 3);
  Rebuild();
}

void CUnassignedList::Show(float seconds) {
  // The titles are shown before the list, because the rebuild at the end shows their labels only
  // when the titles themselves are visible.
  titles.Show(seconds);
  for (auto& c : checks) c.Show(seconds);
  for (auto& b : sorts) b.Show(seconds);
  CLabItemList::Show(seconds);  // rebuilds, which re-applies the category
}

void CUnassignedList::Hide() {
  CLabItemList::Hide();
  titles.Hide();
  for (auto& c : checks) {
    c.SetChecked(0);
    c.Hide();
  }
  for (auto& b : sorts) b.Hide();
  if (CLabMenu* m = LabMenu()) m->ENGINE_TABLE.Hide();
}

bool CUnassignedList::CanInstall(int row) {
  const CSalvageItem* q = RowItem(row);
  CMechConfig* c = CLabMenu::Config();
  if (!q || !c) return false;
  if (Lab().stockOnly) return false;
  const float tonnage = c->GetMass(8);
  const float total = c->GetMass(-1);
  // Absorbs float rounding, so that an item bringing the mech exactly to its limit still fits.
  constexpr float kSlack = 1e-4f;
  if (!armourMode) {
    // Ammunition is counted as one full ton. At 49.5 of 50 tons an item of 0.5 fits, but
    // ammunition does not.
    const float added = q->GetKind() == SALVAGE_AMMO ? 1.0f : q->GetTonnage(1);
    if (tonnage + kSlack < total + added) return false;
  } else {
    if (!isArmour(q)) return false;
    const bool qFerro = isEquipment(q, 2);
    const int qTech = armourTech(q);
    const bool same = qFerro == (c->ferro != 0) && (!qFerro || qTech == c->armorKind);
    // More of the armour already worn adds half a ton. Another kind replaces it at the same
    // tonnage and adds nothing, though it may still give more points than the chassis holds.
    const float g = same ? 0.5f : 0.0f;
    if (armourCapacity(c->chassis) < CMechConfig::ArmorPointsFromTons(qTech, qFerro, c->armorTons + g)) return false;
    if (tonnage + kSlack < total + g) return false;
    const int needed = qFerro ? specialSlots(qTech) : 0;
    // A swap gives back the slots of the ferro-fibrous armour worn now. With 0 free and 14 in use,
    // a kind needing 7 fits; from standard armour with 10 free, one needing 14 does not.
    return c->GetFreeSlots() + ferroSlots(c) >= needed;
  }
  const int id = q->GetId();
  const bool equipment = q->GetKind() == SALVAGE_EQUIPMENT;
  // Equipment 13 shares the limit of 16 with the weapons.
  if ((q->GetKind() == SALVAGE_WEAPON || (equipment && id == 13)) && c->CountWeaponsAndTag() >= 16) return false;
  if (equipment) {
    const int same = c->CountEquipment(id, 3);
    // Equipment 0 and 3 may be fitted up to five times, the next group once, and 6 and 7 exclude
    // each other as well as themselves. Ids not named here have no limit of number.
    switch (id) {
      case 0:
      case 3:
        if (same >= 5) return false;
        break;
      case 4:
      case 8:
      case 12:
      case 13:
      case 14:
        if (same > 0) return false;
        break;
      case 6:
      case 7:
        if (same > 0 || c->CountEquipment(id == 6 ? 7 : 6, 3) > 0) return false;
        break;
      default: break;
    }
  }
  const int L = LabMenu() ? LabMenu()->ASSIGNED_LIST.SelectedLocation() : -1;
  // Without a selected location only the rules for the whole mech apply, so a row may be lit
  // although no place for it has been chosen yet.
  if (L == -1) return true;
  // Equipment 11 is the jump jets, which locations 2, 3 and 6 do not take.
  if (equipment && id == 11 && (L == 2 || L == 3 || L == 6)) return false;
  // Both counts must suffice: a location can have room while ferro-fibrous and endo-steel have
  // used up the mech's total.
  const int F = c->GetFreeSlots(), FL = c->GetLocationFreeSlots(L), n = q->GetCriticalSlots();
  if (isArmour(q)) {
    const int ff = ferroSlots(c);
    if (isEquipment(q, 1) ? F < ff : F - ff < specialSlots(armourTech(q))) return false;
  } else if (FL < n || F < n) {
    return false;
  }
  if (q->GetKind() != SALVAGE_WEAPON) return true;
  const CMechDefinition* def = CMechLib::ChassisDefinition(c->chassis);
  if (!def) return false;
  // A weapon needs a mount in the selected location, and a missile weapon one with a radius above
  // 0. ActivateRow picks its mount by the same test, and the two must agree.
  const bool missile = LabIsMissileWeapon(id);
  for (const auto& fp : def->firepoints)
    if (fp && fp->location == L && (!missile || fp->radius > 0.0f)) return true;
  return false;
}

// The ranges include both ends: 20 and 26 are missile weapons, 21 to 25 are not.
bool LabIsMissileWeapon(int id) { return (id >= 17 && id <= 20) || (id >= 26 && id <= 31); }

void CUnassignedList::ActivateRow(int index) {
  CSalvageItem* q = RowItem(index);
  CMechConfig* c = CLabMenu::Config();
  CLabMenu* m = LabMenu();
  CSalvageInventory* inv = Lab().inventory;
  if (!q || !c || !m || !inv || !CanInstall(index) || !m->CanEdit()) return;
  const int kind = q->GetKind(), id = q->GetId();
  int n = 1;
  // Ammunition is taken by the load, not by the unit: as many rounds as MaxAmmo allows for what
  // the stock holds, with a large figure standing for unlimited stock.
  if (kind == SALVAGE_AMMO)
    n = CWeaponDef::MaxAmmo(id, inv->IsUnlimited() || q->unlimited ? 100000 : std::max(0, q->count));
  if (n <= 0) return;
  if (kind == SALVAGE_WEAPON && c->CountWeaponsAndTag() > 15) {
    m->MESSAGE_AREA.Printf("%s", "Only 16 weapons are allowed");
    return;
  }
  if (isArmour(q)) {
    const bool qFerro = isEquipment(q, 2);
    const int qTech = armourTech(q);
    CSalvageEquipment key;
    key.id = id;
    key.tech = qTech;
    CSalvageEquipment current;
    current.id = c->ferro ? 2 : 1;
    // 3 is the tech that armourTech gives standard armour. The two must match for FindItem to find
    // what the mech wears.
    current.tech = c->ferro ? c->armorKind : 3;
    CSalvageItem* held = c->FindItem(current);
    const bool same = held && qFerro == (c->ferro != 0) && (!qFerro || qTech == c->armorKind);
    if (same) {
      c->AddEquipment(id, qTech, 1);
      inv->RemoveItem(q, 1);
    } else if (held) {
      // A swap returns the whole of the old armour and takes as many units of the new. The count
      // is read first, as it is still needed after the item has been removed.
      const int h = held->count;
      inv->AddItem(held, h);
      c->RemoveItem(held, h);
      // The stock item may have received the returned units: look the clicked one up again.
      CSalvageItem* stock = inv->FindItem(key);
      int k = h;
      // Limited stock caps the swap: with 20 units returned and 12 of the new kind in stock, the
      // mech gets 12 and its armour becomes lighter.
      if (stock && !inv->IsUnlimited() && !stock->unlimited) k = std::min(k, stock->count);
      if (!stock) k = 0;
      if (k > 0) {
        c->AddEquipment(id, qTech, k);
        inv->RemoveItem(stock, k);
      }
      modified(c);
      // Fewer units or another kind can give fewer points than are placed, so they are spread
      // again after the swap.
      redistributeIfOver(c);
    } else {
      c->AddEquipment(id, qTech, 1);
      inv->RemoveItem(q, 1);
    }
    modified(c);
    PlaySound(1, 1.0f);
    m->Refresh();
    return;
  }
  if (kind == SALVAGE_EQUIPMENT && (id == 9 || id == 10)) {
    bool any = false, match = false;
    // Equipment 9 and 10 form one group of which a mech carries a single kind. More of the same id
    // and sub-value is allowed; another kind is refused with a message.
    for (const CSalvageItem* i : c->Items())
      if (isEquipment(i, 9) || isEquipment(i, 10)) {
        any = true;
        if (i->GetId() == id && i->GetSubValue() == q->GetSubValue()) match = true;
      }
    if (any && !match) {
      m->MESSAGE_AREA.Print(3842);
      return;
    }
  }
  // CanInstall does not test this limit, so the row stays lit and the click explains the refusal.
  if (kind == SALVAGE_EQUIPMENT && id == 11 && c->CountJumpJets() >= c->MaxJumpJets()) {
    m->MESSAGE_AREA.Print(4033, CMechLib::ChassisDisplayName(c->chassis), c->MaxJumpJets());
    return;
  }
  const int L = m->ASSIGNED_LIST.SelectedLocation();
  int place = L;
  if (kind == SALVAGE_WEAPON) {
    // For a weapon the stored place is the index of a mount in the chassis, not a location number
    // as for other items. Only mounts in the selected location qualify, so without a selection
    // nothing is fitted.
    const CMechDefinition* def = CMechLib::ChassisDefinition(c->chassis);
    std::vector<int> mounts;
    if (def)
      for (size_t k = 0; k < def->firepoints.size(); ++k) {
        const auto& fp = def->firepoints[k];
        if (fp && fp->location == L && L != -1 && (!LabIsMissileWeapon(id) || fp->radius > 0.0f))
          mounts.push_back(int(k));
      }
    if (mounts.empty()) return;
    // Successive weapons take the last and the first matching mount by turns, which spreads them
    // over the location.
    place = mountFromEnd ? mounts.back() : mounts.front();
    mountFromEnd = !mountFromEnd;
  }
  CSalvageItem* added = kind == SALVAGE_AMMO ? c->AddAmmo(id, n) : c->AddItem(q, n);
  // The stock is reduced only once the mech has taken the item, so a refused item is not lost.
  if (added) {
    PlaySound(1, 1.0f);
    added->SetLocation(place);
    inv->RemoveItem(q, n);
    modified(c);
  }
  m->Refresh();
}

void CUnassignedList::DecorateRow(CLabItemRow* row, int index) {
  CLabItemList::DecorateRow(row, index);
  const CSalvageItem* q = RowItem(index);
  if (!q) return;
  // Depends on the location selected in the slots list, which is why SelectLocation rebuilds this
  // list.
  const bool can = CanInstall(index);
  if (!can && greyFont) row->SetFont(greyFont);
  WinFont* numbers = can ? massFont : countFont;
  row->SetMass(q->GetKind() == SALVAGE_AMMO ? "1,0" : tons(q->GetTonnage(1)).c_str(), numbers);
  if (q->unlimited) {
    row->SetCount(nullptr, nullptr);
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", q->count);
    row->SetCount(buf, numbers);
  }
}

void CUnassignedList::Rebuild() {
  ++rebuilds;
  CMechConfig* c = CLabMenu::Config();
  // Titles: free slots, then the slots endo-steel and ferro-fibrous take.
  std::string texts[3];
  int t = 0;
  char buf[256];
  if (c) {
    qLocFormat(buf, sizeof buf, 3931, c->GetFreeSlots());
    texts[t++] = buf;
    if (const int e = endoSlots(c)) {
      qLocFormat(buf, sizeof buf, 588, e);
      texts[t++] = buf;
    }
    if (const int f = ferroSlots(c)) {
      qLocFormat(buf, sizeof buf, 589, f);
      texts[t++] = buf;
    }
  }
  // The titles are brought up to date even when the list is hidden, and labels beyond the texts in
  // use are hidden, so a former endo-steel or ferro line does not stay.
  for (int k = 0; k < 3; ++k) {
    titleTexts[k] = texts[k];
    if (k < int(titles.normalLabels.size())) {
      CQTwoDLabel* l = titles.normalLabels[size_t(k)];
      if (k < t) {
        l->SetText(texts[k].c_str());
        if (!titles.IsHidden()) l->Show(-1.0f);
      } else {
        l->Hide();
      }
    }
  }
  SetCategory(category, armourMode);
  source = Lab().inventory;
  // Stops a hidden list from collecting pointers to stock items.
  if (IsHidden() || !source) return;
  ClearRows();
  const std::vector<CSalvageItem*> stock = source->Items();
  for (CSalvageItem* i : stock)
    if (filter(i, filterContext)) AddItemRow(i, -1);
  // An order of indices is sorted, not the rows themselves, so that entries and items are
  // rearranged alike and stay parallel.
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return CompareItems(sortKind, entries[a].item, entries[a].value, entries[b].item, entries[b].value);
  });
  std::vector<Entry> sortedEntries;
  std::vector<ListItem> sortedItems;
  for (size_t k : order) {
    sortedEntries.push_back(entries[k]);
    sortedItems.push_back(items[k]);
  }
  entries = std::move(sortedEntries);
  items = std::move(sortedItems);
  top = std::clamp(top, 0, ItemCount());
  Layout();
  CLabMenu* m = LabMenu();
  if (!m) return;
  if (armourMode) {
    LabState().HighlightPart(-1);
    m->ASSIGNED_LIST.Hide();
  } else if (m->ASSIGNED_LIST.IsHidden()) {
    m->ASSIGNED_LIST.Show(-1.0f);  // rebuilds it
  }
  for (auto& p : m->parts) {
    if (armourMode)
      p.Hide();
    else
      p.Show(-1.0f);
  }
  if (armourMode)
    m->ARMOR_TITLES->Show(-1.0f);
  else
    m->ARMOR_TITLES->Hide();
}

// ---- the mech's critical slots -----------------------------------------------------------------

int LabStepLocation(int location, int delta) {
  int at = -1;
  for (int k = 0; k < 8; ++k)
    if (kLocationOrder[k] == location) at = k;
  // An unknown location, such as -1 for no selection, starts at 6, the first in the order.
  if (at < 0) return 6;
  // The ends hold: from 1 a step forward gives 7, from 5 it stays at 5, and a step back from 6
  // stays at 6. A delta not above 0 steps back.
  return kLocationOrder[std::clamp(delta > 0 ? at + 1 : at - 1, 0, 7)];
}

CAssignedList::CAssignedList() = default;

void CAssignedList::SetLabel(int index, const char* text) {
  if (index < 0 || index >= 2) return;
  // The text is kept even when the button has no such label.
  labels[index] = text ? text : "";
  if (index < int(normalLabels.size())) normalLabels[size_t(index)]->SetText(labels[index].c_str());
}

void CAssignedList::SetLabelId(int index, int messageId) {
  const char* t = qLocGetString(messageId);
  SetLabel(index, t ? t : "");
}

int CAssignedList::SelectedLocation() const {
  if (selection < 0 || selection >= int(entries.size())) return -1;
  const Entry& e = entries[size_t(selection)];
  // Only a heading counts as a selected location; a selected item row gives -1.
  return e.kind == kLocationRow ? e.value : -1;
}

void CAssignedList::SelectLocation(int loc) {
  for (int i = 0; i < ItemCount(); ++i)
    if (entries[size_t(i)].kind == kLocationRow && entries[size_t(i)].value == loc) {
      location = loc;
      selection = i;
      // Scrolls the location's heading to the top, so its items follow directly below.
      top = i;
      Layout();
      break;
    }
  // While hidden, the list leaves the part display and the stock list alone.
  if (IsHidden()) return;
  LabState().HighlightPart(loc);
  if (CLabMenu* m = LabMenu()) {
    m->SetPartToggles(loc);
    m->UNASSIGNED_LIST.Rebuild();
  }
}

void CAssignedList::StepLocation(int delta) {
  // Only the wish is stored here; Rebuild selects the heading for it.
  location = LabStepLocation(SelectedLocation(), delta);
  Rebuild();
}

bool CAssignedList::IsRowEnabled(int index) {
  switch (RowKindOf(index)) {
    case kLocationRow: return true;
    // Items can be taken off only from a user configuration, and not while the lab shows stock
    // mechs only.
    case kItemRow: return config && config->user && !Lab().stockOnly;
    default: return false;
  }
}

bool CAssignedList::IsRowHoverable(int index) { return IsRowEnabled(index); }

void CAssignedList::ActivateRow(int index) {
  if (index < 0 || index >= ItemCount()) return;
  const Entry& e = entries[size_t(index)];
  if (e.kind == kLocationRow) {
    // `e` refers into entries, which Rebuild clears, so the value is copied out first and `e` is
    // not used afterwards.
    location = e.value;
    Rebuild();
    return;
  }
  if (e.kind != kItemRow || !e.item || !config || Lab().stockOnly) return;
  CSalvageInventory* inv = Lab().inventory;
  CSalvageItem* item = e.item;
  // The stock takes the item before the mech gives it up, so an item the stock refuses stays
  // fitted.
  if (inv && inv->AddItem(item, item->count)) {
    config->RemoveItem(item, std::max(1, item->count));
    modified(config);
    PlaySound(1, 1.0f);
  }
  refresh();
}

void CAssignedList::Rebuild() {
  // ClearRows drops the selection, so the location is remembered apart from it. Anything outside 1
  // to 8 falls back to 6.
  const int remembered = location >= 1 && location <= 8 ? location : 6;
  ClearRows();
  if (LabMenu()) config = CLabMenu::Config();  // the slot's configuration is the one to list
  CMechConfig* c = config;
  if (!c) {
    Layout();
    return;
  }
  c->UpdateFreeSlots();
  // Ferro-fibrous and endo-steel slots are tied to locations only when no free slot is left. Until
  // then they could still go anywhere and appear only in the stock list's titles.
  const bool full = c->GetFreeSlots() <= 0;
  int ferroLeft = full ? ferroSlots(c) : 0, endoLeft = full ? endoSlots(c) : 0;
  const bool clan = CMechLib::ChassisTechBase(c->chassis) == 1;
  WinFont* itemFont = c->user && !Lab().stockOnly ? normalFont : staticFont;
  // Adds a row for a part built into the mech: text from the message table and the slots it takes.
  // It has no item, so it cannot be clicked off.
  auto fixed = [&](int id, int slots, const char* insert = nullptr) {
    char buf[256];
    if (insert)
      qLocFormat(buf, sizeof buf, id, insert);
    else
      qLocFormat(buf, sizeof buf, id);
    const int i = AddTextRow(buf, slots);
    entries[size_t(i)].font = staticFont;
  };
  for (int loc : kLocationOrder) {
    const int header = AddLocationRow(loc);
    entries[size_t(header)].font = loc == remembered && selectedFont ? selectedFont : largeFont;
    switch (loc) {
      case 6: fixed(590, 2), fixed(591, 2), fixed(592, 1); break;
      case 1: fixed(593, 6, c->engine.GetDisplayName()), fixed(594, 4); break;
      case 7:
      case 8:
        // An XL engine also takes slots in both of these locations, 2 each for clan chassis and 3
        // for others.
        if (c->engine.xl) fixed(595, clan ? 2 : 3);
        break;
      case 2:
      case 3: fixed(597, 1), fixed(598, 1); break;
      default: fixed(725, 1), fixed(599, 1), fixed(600, 1), fixed(601, 1); break;
    }
    if (full) {
      int free = std::max(0, c->GetLocationFreeSlots(loc));
      // Fills the locations in display order, ferro before endo-steel. With 14 ferro slots, 1 free
      // in the first location and 2 in the second, rows of 1 and 2 are added and 11 remain for the
      // later ones.
      const int f = std::min(free, ferroLeft);
      if (f > 0) {
        const int i = AddTextRow(CMechLib::EquipmentDisplayName(2), f);
        entries[size_t(i)].font = staticFont;
        ferroLeft -= f;
        free -= f;
      }
      const int e = std::min(free, endoLeft);
      if (e > 0) {
        const int i = AddTextRow("Endo-Steel Internals", e);
        entries[size_t(i)].font = staticFont;
        endoLeft -= e;
      }
    }
    for (CSalvageItem* i : c->Items()) {
      // The chassis is passed because a weapon's place is a mount index, which has to be turned
      // into a location.
      if (i->GetLocation(c->chassis) != loc) continue;
      const int slots = (isEquipment(i, 9) || isEquipment(i, 10)) && i->aux == -1 ? 0 : i->GetCriticalSlots();
      const int row = AddItemRow(i, slots);
      entries[size_t(row)].font = itemFont;
    }
  }
  location = remembered;
  // Selecting the location lays the list out (every location has its row); nothing it does
  // after that changes this list's rows, so the list is laid out again only without one.
  SelectLocation(remembered);
  if (selection < 0) Layout();
}

void CAssignedList::DecorateRow(CLabItemRow* row, int index) {
  CLabItemList::DecorateRow(row, index);
  const Entry& e = entries[size_t(index)];
  char buf[32];
  if (e.kind == kLocationRow) {
    const int loc = e.value;
    // Locations are numbered from 1, so entry 0 of the table is not a location.
    const int cap = loc >= 1 && loc <= 8 ? kCapacity[loc] : 0;
    const bool full = config && config->GetFreeSlots() <= 0;
    // With no free slots left the ferro and endo-steel rows fill what the items do not, so the
    // heading reads full, for example 12/12.
    const int used = full ? cap : (config ? config->GetLocationUsedSlots(loc) : 0);
    std::snprintf(buf, sizeof buf, "%2d/%2d", used, cap);
    row->SetSlots(buf, nullptr);
    return;
  }
  if (e.kind != kItemRow || !e.item) return;
  WinFont* numbers = Lab().stockOnly ? countFont : massFont;
  row->SetMass(tons(e.item->GetTonnage(-1)).c_str(), numbers);
  // The count column then stays hidden, as the base decoration left it.
  if (e.item->unlimited) return;
  std::snprintf(buf, sizeof buf, "%d", e.item->count);
  row->SetCount(buf, numbers);
}
