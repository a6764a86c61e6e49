// The game's widgets: edit box, cycle button, list control, inventory list, menu button and
// command check box.
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/options.h"
#include "qError.h"
#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"

namespace {

// The localised text of a message ("" when the library has none).
std::string message(int id) {
  const char* s = qLocGetString(id);
  // A std::string built from a null pointer is undefined, so a missing text becomes "" here,
  // before the conversion.
  return s ? s : "";
}

}  // namespace

// ---- edit box -----------------------------------------------------------------------------------

int CEditBox::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  // While loading is set, GetRect returns null to whatever asks for the rectangle during the base
  // load. With fast menus on, the flag stays 0 and the real rectangle is given throughout.
  loading = !OptionsGetFastMenu();
  const int r = CQTwoDEditField::LoadButton(node, d);
  loading = 0;
  return r;
}

const qTwoDRect* CEditBox::GetRect() { return loading ? nullptr : CQTwoDEditField::GetRect(); }

// Records where the first label stands relative to the field, so it has to run while both are
// still at their loaded places. A field at (100, 50) with its label at (20, 52) gives offsets
// (-80, 2), which SetPosition adds back after each move.
void CEditBox::OnLoaded() {
  if (normalLabels.empty()) return;
  labelOffsetX = normalLabels.front()->GetX() - x;
  labelOffsetY = normalLabels.front()->GetY() - y;
}

// Only the first normal label is carried along. Its place is computed from the stored offsets and
// not from the distance moved, so repeated moves add no drift.
void CEditBox::SetPosition(int px, int py) {
  CQTwoDEditField::SetPosition(px, py);
  if (!normalLabels.empty()) normalLabels.front()->SetPosition(px + labelOffsetX, py + labelOffsetY);
}

// Focus follows the mouse for this class. A field that must hold the keyboard wherever the mouse
// is has to override both handlers, as CFileNameField does.
void CEditBox::OnMouseEnter() { SetFocus(1); }
void CEditBox::OnMouseLeave() { SetFocus(0); }

// ---- cycle button -------------------------------------------------------------------------------

CCycleButton::CCycleButton(int id) : CQTwoDCommandButton(id) {}

// The arrows are members and die with the button, so an owner that still lists one must drop it
// first or it would keep a dangling pointer.
CCycleButton::~CCycleButton() {
  if (leftArrow.owner) leftArrow.owner->Remove(&leftArrow);
  if (rightArrow.owner) rightArrow.owner->Remove(&rightArrow);
}

// The first item added becomes the selection: from -1, Step(1) lands on 0 and sets the label.
// Later items leave the selection alone. No Notify is sent.
int CCycleButton::AddItem(const char* name, intptr_t value) {
  items.push_back({name ? name : "", value});
  if (selection == -1) Step(1);
  return static_cast<int>(items.size()) - 1;
}

void CCycleButton::Clear() {
  items.clear();
  if (!normalLabels.empty()) normalLabels.front()->SetText("");
  // Back to -1, the state in which the next AddItem selects its item.
  selection = -1;
}

// Ends in delete, so the item must come from new. An entry that lives inside a widget's items
// vector must not be passed here. Null is accepted.
void FreeListItem(ListItem* item) {
  if (!item) return;
  item->name.clear();
  item->name.shrink_to_fit();
  delete item;
}

// The pointer refers into the items vector: a later AddItem may move the storage and Clear ends
// it, so it is for immediate use. An index out of range gives null.
const ListItem* CCycleButton::GetItem(int i) const {
  return i >= 0 && i < ItemCount() ? &items[static_cast<size_t>(i)] : nullptr;
}

// An index out of range yields 0, which a caller cannot tell from an item whose value is 0.
intptr_t CCycleButton::GetItemValue(int i) const {
  const ListItem* it = GetItem(i);
  return it ? it->value : 0;
}

// The index is stored unchecked; one without an item, such as -1, blanks the label. Nothing is
// reported to the dialog, so code can set the initial state without triggering a command.
void CCycleButton::SetSelection(int index) {
  selection = index;
  if (normalLabels.empty()) return;
  const ListItem* it = GetItem(index);
  normalLabels.front()->SetText(it ? it->name.c_str() : "");
}

void CCycleButton::Step(int delta) {
  const int n = ItemCount();
  int s = selection + delta;
  // With wrap, three items and the last selected, 2 + 1 = 3 becomes 0, and 0 - 1 = -1 becomes 2
  // below. Without wrap the selection stops at the end. The count is added or taken off just once,
  // so a delta should not exceed the number of items.
  if (s >= n) s = wrap ? s - n : n - 1;
  if (s < 0) s = wrap ? s + n : 0;
  SetSelection(s);
}

// Selects the first item with this value. If there is none, the selection and label stay as they
// were and -1 is returned.
int CCycleButton::SelectValue(intptr_t value) {
  for (int i = 0; i < ItemCount(); ++i) {
    if (items[static_cast<size_t>(i)].value != value) continue;
    SetSelection(i);
    return i;
  }
  return -1;
}

// Appends to what is already there. On an empty button the values equal the positions 0 and 1 and
// the first item becomes selected, so a caller with a stored setting follows this with
// SelectValue.
void CCycleButton::AddTwoItems() {
  OnLoaded();
  AddItem(message(32).c_str(), 0);
  AddItem(message(33).c_str(), 1);
}

void CCycleButton::AddThreeItems() {
  OnLoaded();
  // The message numbers are not in ascending order; the values 0, 1 and 2 follow the order in
  // which the items are added.
  AddItem(message(64).c_str(), 0);
  AddItem(message(57).c_str(), 1);
  AddItem(message(56).c_str(), 2);
}

void CCycleButton::SetEnabled(int flag) {
  for (CQTwoDButton* b : {static_cast<CQTwoDButton*>(this), &leftArrow, &rightArrow}) {
    b->SetEnabled(flag);
    b->UpdateState();
  }
}

// A nonzero "anywhere" makes OnLeftUp step forward for a release on any part of the button that
// the left arrow has not taken.
void CCycleButton::SetArrows(int left, int anywhere, int right) {
  leftArrow.SetEnabled(left);
  leftArrow.UpdateState();
  rightArrow.SetEnabled(right);
  rightArrow.UpdateState();
  stepAnywhere = anywhere;
}

void CCycleButton::SetArrows(int left, int right) { SetArrows(left, stepAnywhere, right); }

void CCycleButton::SetLabelFont(WinFont* font) {
  if (font && !normalLabels.empty()) normalLabels.front()->SetFont(font);
}

// LoadButton takes the arrows away from their owner, so nothing else shows them with the button;
// Hide has the same duty.
void CCycleButton::Show(float seconds) {
  CQTwoDCommandButton::Show(seconds);
  leftArrow.Show(seconds);
  rightArrow.Show(seconds);
}

void CCycleButton::Hide() {
  CQTwoDCommandButton::Hide();
  leftArrow.Hide();
  rightArrow.Hide();
}

// An arrow may stand outside the button's own rectangle, so its area counts as part of the button.
// Without that, a click there would not reach OnLeftUp.
int CCycleButton::HitTest(int px, int py) {
  return CQTwoDCommandButton::HitTest(px, py) || leftArrow.HitTest(px, py) || rightArrow.HitTest(px, py);
}

void CCycleButton::Notify(int a, int b) { CQTwoDCommandButton::Notify(a, b); }

int CCycleButton::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CQTwoDCommandButton::LoadButton(node, d);
  struct Arrow {
    const char* key;
    CQTwoDButton* button;
    int *ox, *oy;
  } arrows[] = {{"TOGGLE_LEFT", &leftArrow, &leftOffsetX, &leftOffsetY},
                {"TOGGLE_RIGHT", &rightArrow, &rightOffsetX, &rightOffsetY}};
  for (const Arrow& a : arrows) {
    const qRdrValue* n = qRdrFind(node, a.key);
    // An arrow with no list under its key is skipped and keeps its present offsets and state.
    if (!n || n->type != Q_RDR_LIST) continue;
    a.button->LoadButton(n, d);
    a.button->OnLoaded();
    *a.ox = a.button->GetX();
    *a.oy = a.button->GetY();
    // The cycle button updates and draws its arrows itself.
    if (a.button->owner) a.button->owner->Remove(a.button);
  }
  // Moving the button to where it already is gives a distance of 0, so the label stays, while both
  // arrows go to the button's place plus their offsets.
  SetPosition(GetX(), GetY());
  return 1;
}

void CCycleButton::OnLoaded() {
  // Keeps the hidden bit if it is set and clears all the other flags.
  for (CQTwoDButton* b : {static_cast<CQTwoDButton*>(this), &leftArrow, &rightArrow}) b->flags &= QTWOD_HIDDEN;
}

void CCycleButton::SetPosition(int px, int py) {
  // The distance must be taken before the base call below overwrites x and y. Moving from (100,
  // 40) to (130, 40) takes a label at (110, 44) to (140, 44).
  const int dx = px - x, dy = py - y;
  if (!normalLabels.empty()) {
    CQTwoDLabel* l = normalLabels.front();
    l->SetPosition(l->GetX() + dx, l->GetY() + dy);
  }
  CQTwoDCommandButton::SetPosition(px, py);
  leftArrow.SetPosition(px + leftOffsetX, py + leftOffsetY);
  rightArrow.SetPosition(px + rightOffsetX, py + rightOffsetY);
}

// Drives the arrows as well as the button, since they no longer belong to the dialog. arrowHover
// is 1 over the right arrow, 2 over the left and 0 over neither; comparing it with the hit tests
// sends enter and leave on a change and not on every frame.
void CCycleButton::Update(float dt) {
  const int mx = dialog ? dialog->MouseX() : 0, my = dialog ? dialog->MouseY() : 0;
  const bool overRight = rightArrow.HitTest(mx, my) != 0;
  const bool overLeft = leftArrow.HitTest(mx, my) != 0;
  if ((arrowHover == 1) != overRight) {
    if (overRight) {
      rightArrow.OnMouseEnter();
      arrowHover = 1;
    } else {
      rightArrow.OnMouseLeave();
      arrowHover = 0;
    }
  } else if ((arrowHover == 2) != overLeft) {
    if (overLeft) {
      leftArrow.OnMouseEnter();
      arrowHover = 2;
    } else {
      leftArrow.OnMouseLeave();
      arrowHover = 0;
    }
  }
  CQTwoDElement::Update(dt);
  leftArrow.Update(dt);
  rightArrow.Update(dt);
}

void CCycleButton::OnLeftUp() {
  const int mx = dialog ? dialog->MouseX() : 0, my = dialog ? dialog->MouseY() : 0;
  // The left arrow is tested first, so that with stepAnywhere set a release on it still steps back
  // and does not count as a step forward.
  if (leftArrow.enabled && leftArrow.HitTest(mx, my)) {
    leftArrow.OnLeftUp();
    Step(-1);
    Notify(1, 0);
    return;
  }
  if ((rightArrow.enabled && rightArrow.HitTest(mx, my)) || stepAnywhere) {
    rightArrow.OnLeftUp();
    Step(1);
  }
  // Sent after the step, so the handler reads the new selection. A release on the button's body is
  // reported too, even when nothing was stepped.
  Notify(1, 0);
}

// ---- list rows and scroll buttons ---------------------------------------------------------------

CListRow::CListRow(CListControl* owningList) : list(owningList) { halfPeriod = 0.01f; }

void CListRow::Update(float dt) {
  if (attached) attached->Update(dt);
  CQTwoDLabel::Update(dt);
}

void CListRow::OnLeftUp() {
  // itemIndex is the item that Layout last put into this row, so a click picks the right one after
  // scrolling. CanChoose is asked here because SetSelection itself checks only the range.
  if (list && list->CanChoose(itemIndex)) list->SetSelection(itemIndex);
}

void CListRow::OnRightUp() {
  if (attached) attached->OnRightUp();
}

void CListRow::OnMouseEnter() {
  if (attached) attached->OnMouseEnter();
}

void CListRow::OnMouseLeave() {
  if (attached) attached->OnMouseLeave();
}

void CListRow::SetHighlight(WinFont* font) {
  // CStaticText::Layout reads this flag and leaves the font of a highlighted row alone.
  highlighted = font != nullptr;
  // The flash swaps the label's two colours: stopped first, so that the row's own font comes
  // back unswapped.
  StopFlash();
  SetFont(font ? font : rowFont);
  // Highlighted, the row flashes between the rollover font's colour and its second colour at
  // the row's own half period (a font of one colour shows steady).
  if (font) StartColourFlash(font->gradient, 0.0f);
  Invalidate();
}

void CScrollButton::OnLeftUp() {
  CQTwoDButton::OnLeftUp();
  // delta_ is -1 for the up arrow and 1 for the down arrow. The list also calls this method
  // directly to repeat the scroll while the mouse is held.
  if (list_) list_->Scroll(delta_);
}

void CScrollButton::OnLoaded() { flags &= QTWOD_HIDDEN; }

// ---- list control -------------------------------------------------------------------------------

CListControl::CListControl(int id) : CQTwoDCommandButton(id) {}

CListControl::~CListControl() = default;

// The returned pointer is borrowed: the reference is given back at once, so callers must not
// release it again. An unknown or null name gives null.
WinFont* CListControl::FontNamed(const char* name) {
  WinFont* f = name ? qImgWinFontGet(name) : nullptr;
  if (f) qImgWinFontRelease(f);  // the font table keeps its fonts until it is freed
  return f;
}

// Override point for rows that are not to be picked, such as headings. It governs hovering and
// clicking; a SetSelection from code does not ask it.
bool CListControl::CanChoose(int) { return true; }
// Decides only whether the rollover image appears behind a hovered row; the rollover font does not
// depend on it.
bool CListControl::CanHighlight(int) { return true; }
bool CListControl::CanShow(int) { return true; }

// The rows on screen do not change yet. The item appears at the next Layout, which SetSelection,
// Scroll, Show and SetPosition run, so many items can be added cheaply in a row.
int CListControl::AddItem(const char* name, intptr_t value) {
  items.push_back({name ? name : "", value});
  return ItemCount() - 1;
}

// Neither Notify nor Layout runs here, so the rows keep their old texts until the list is laid out
// again.
void CListControl::ClearItems() {
  items.clear();
  selection = -1;
  top = 0;
  hoveredRow = nullptr;
}

intptr_t CListControl::GetItemValue(int index) const {
  return index >= 0 && index < ItemCount() ? items[static_cast<size_t>(index)].value : 0;
}

// An index out of range is ignored with no notice, while -1 clears the selection. The view scrolls
// just far enough: with 5 visible rows and top 0, index 7 gives top 3, showing items 3 to 7.
// Notify(10, index) goes out even if the index has not changed, and before Layout has redrawn the
// rows.
void CListControl::SetSelection(int index) {
  if (index != -1 && (index < 0 || index >= ItemCount())) return;
  selection = index;
  if (index >= 0) {
    if (index < top) {
      top = index;
    } else if (index > top + visibleRows - 1) {
      top = std::max(0, index - visibleRows + 1);
    }
  }
  Notify(10, index);
  Layout();
}

void CListControl::Scroll(int delta) {
  top = std::clamp(top + delta, 0, ItemCount());
  Layout();
}

void CListControl::SetRowFont(int index, WinFont* font) {
  if (index >= 0 && index < ItemCount() && index < static_cast<int>(rows.size())) {
    // Both are set: SetFont changes what shows now, and rowFont is what SetHighlight(nullptr)
    // returns to when the mouse leaves.
    rows[static_cast<size_t>(index)]->rowFont = font;
    rows[static_cast<size_t>(index)]->SetFont(font);
  }
  Layout();
}

void CListControl::SetPosition(int px, int py) {
  CQTwoDCommandButton::SetPosition(px, py);
  if (upButton) upButton->SetPosition(px + upButton->offsetX, py + upButton->offsetY);
  if (downButton) downButton->SetPosition(px + downButton->offsetX, py + downButton->offsetY);
  Layout();
}

void CListControl::Show(float seconds) {
  // The base call comes first because Layout does nothing while the list is hidden.
  CQTwoDCommandButton::Show(seconds);
  Layout();
  if (upButton) upButton->Show(-1.0f);
  if (downButton) downButton->Show(-1.0f);
}

// The rows need no hiding of their own: Update returns at once for a hidden list and so does not
// reach them.
void CListControl::Hide() {
  CQTwoDCommandButton::Hide();
  if (upButton) upButton->Hide();
  if (downButton) downButton->Hide();
  if (rolloverImage) rolloverImage->Hide();
  if (barImage) barImage->Hide();
}

// The edges count as inside. listRect comes from the background image in LoadButton, or from the
// rows' extent in Layout when there is no image.
int CListControl::HitTest(int px, int py) {
  if (!(flags & QTWOD_HIDDEN) && listRect.left <= px && px <= listRect.right && listRect.top <= py &&
      py <= listRect.bottom)
    return 1;
  return (upButton && upButton->HitTest(px, py)) || (downButton && downButton->HitTest(px, py));
}

// Index 0 is the rollover sound and 1 the select sound. The voice is kept so that StopSound can
// end this very playback.
void CListControl::PlaySound(int index, float volume) {
  if (index < 0 || index > 1) return;
  voices[index] = StartSound(sounds[index], volume);
}

void CListControl::StopSound(int index) {
  if (index < 0 || index > 1) return;
  if (voices[index]) CQTwoDButton::StopSound(voices[index]);
  voices[index] = nullptr;
}

// Reads the definition; the rows themselves are made by OnLoaded, which must therefore come
// afterwards. A missing or rejected entry leaves the value already held in place.
int CListControl::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CQTwoDCommandButton::LoadButton(node, d);
  if (const char* name = qRdrGetString(node, "NORMAL_FONT")) normalFont = FontNamed(name);
  if (const char* name = qRdrGetString(node, "SELECTED_FONT")) selectedFont = FontNamed(name);
  if (const qRdrValue* v = qRdrFind(node, "SPACING")) {
    int s[2] = {0, 0};
    // The vertical pitch must be positive, otherwise the rows would lie on top of each other or
    // run upwards.
    if (!qRdrToInt2(v, s) || s[1] <= 0) {
      if (dialog) dialog->ReportEntry("SPACING", "is not (x pitch, positive y pitch)");
    } else {
      // Screen pixels, held to the coordinate range so that the rows' places stay inside an int.
      rowIndent = qTwoDCoord(s[0]);
      rowPitch = qTwoDCoord(s[1]);
    }
  }
  if (const qRdrValue* v = qRdrFind(node, "OFFSET")) {
    int o[2] = {0, 0};
    if (qRdrToInt2(v, o)) {
      listOffsetX = qTwoDCoord(o[0]);
      listOffsetY = qTwoDCoord(o[1]);
    }
  }
  int size = visibleRows;
  if (qRdrGetInt(node, "SIZE", &size)) {
    if (size > 0 && size <= 256)
      visibleRows = size;
    else if (dialog)
      dialog->ReportEntry("SIZE", "is not a row count of 1..256");
  }
  if (const char* name = qRdrGetString(node, "ROLLOVER_SOUND")) sounds[0] = qSndFind(name);
  if (const char* name = qRdrGetString(node, "SELECT_SOUND")) sounds[1] = qSndFind(name);
  // Loads a picture hidden, with its offset, and returns its section so that the caller can read
  // further keys from it, as ITEMROLLOVER does for FONT. The result is null when the section is
  // missing or is not a list.
  auto picture = [&](const char* key, std::unique_ptr<CQTwoDImage>* out, int* ox, int* oy) -> const qRdrValue* {
    const qRdrValue* n = qRdrFind(node, key);
    if (!n || n->type != Q_RDR_LIST) return nullptr;
    if (const char* name = qRdrGetString(n, "BITMAP")) {
      *out = std::make_unique<CQTwoDImage>(name, 0, 0, 0);
      (*out)->Hide();
    }
    int o[2] = {0, 0};
    if (qRdrGetInt2(n, "OFFSET", o)) {
      *ox = qTwoDCoord(o[0]);
      *oy = qTwoDCoord(o[1]);
    }
    return n;
  };
  picture("BAR", &barImage, &barOffsetX, &barOffsetY);
  if (const qRdrValue* n = picture("ITEMROLLOVER", &rolloverImage, &rolloverOffsetX, &rolloverOffsetY))
    if (const char* name = qRdrGetString(n, "FONT")) rolloverFont = FontNamed(name);
  struct Arrow {
    const char* key;
    std::unique_ptr<CScrollButton>* button;
    int delta;
  } arrows[] = {{"UP", &upButton, -1}, {"DOWN", &downButton, 1}};
  for (const Arrow& a : arrows) {
    const qRdrValue* n = qRdrFind(node, a.key);
    if (!n || n->type != Q_RDR_LIST) continue;
    *a.button = std::make_unique<CScrollButton>(this, a.delta);
    CScrollButton* b = a.button->get();
    b->LoadButton(n, d);
    b->OnLoaded();
    // SetPosition adds this offset to the list's own place, so the dialog's origin has to come off
    // first: an arrow loaded at x 340 in a dialog at 300 has offset 40.
    b->offsetX = b->GetX() - (d ? d->originX : 0);
    b->offsetY = b->GetY() - (d ? d->originY : 0);
    // The list updates its arrows itself.
    if (b->owner) b->owner->Remove(b);
  }
  // With a background image the clickable area is the whole image; Layout measures it from the
  // rows only when there is none.
  if (image) listRect = {x, y, x + image->width, y + image->height};
  return 1;
}

// Grows or shrinks the pool of row labels; a negative count is taken as 0. Rows are held by
// unique_ptr, so pointers to the remaining ones stay good when the vector grows. New rows stay
// hidden until the next Layout.
void CListControl::SetVisibleRows(int n) {
  n = std::max(n, 0);
  while (static_cast<int>(rows.size()) < n) {
    auto r = std::make_unique<CListRow>(this);
    r->rowFont = normalFont;
    if (normalFont) r->SetFont(normalFont);
    r->Hide();
    rows.push_back(std::move(r));
  }
  while (static_cast<int>(rows.size()) > n) {
    // hoveredRow is a plain pointer into the pool and would dangle once its row is destroyed.
    if (hoveredRow == rows.back().get()) hoveredRow = nullptr;
    rows.pop_back();
  }
  visibleRows = n;
}

// Makes the row labels and one extra label, selectedRow, which stands in for the row of the
// selected item in its own font. The closing SetPosition places the arrows and lays out the rows.
void CListControl::OnLoaded() {
  SetVisibleRows(visibleRows);
  selectedRow = std::make_unique<CListRow>(this);
  WinFont* f = selectedFont ? selectedFont : normalFont;
  selectedRow->rowFont = f;
  if (f) selectedRow->SetFont(f);
  selectedRow->Hide();
  SetPosition(x, y);
}

// Maps the items from top onwards onto the fixed pool of rows. Whatever changes items, top,
// selection or position must be followed by this before the screen agrees with it.
void CListControl::Layout() {
  if (flags & QTWOD_HIDDEN) return;
  const int x0 = GetX() + listOffsetX, y0 = GetY() + listOffsetY;
  const int rowCount = std::min(visibleRows, static_cast<int>(rows.size()));
  // The last page may be short: 12 items with top 10 and 5 rows give 2 shown rows. The outer max
  // keeps the count from going negative.
  const int shown = std::max(0, std::min(ItemCount() - top, rowCount));
  if (selectedRow) selectedRow->Hide();
  if (barImage) barImage->Hide();
  int widest = 0, tallest = 0;
  for (int j = 0; j < shown; ++j) {
    CListRow* r = rows[static_cast<size_t>(j)].get();
    const int index = top + j;
    // Rows are placed from the list's corner: with y 100, listOffsetY 10 and rowPitch 18, row 2
    // stands at 100 + 10 + 36 = 146.
    const int rx = x0 + rowIndent, ry = y0 + j * rowPitch;
    r->SetText(items[static_cast<size_t>(index)].name.c_str());
    if (cutToRow && image) {
      // Characters come off the end until the text fits the row.
      const int room = image->width - listOffsetX - rowIndent;
      // A copy is shortened, so the item keeps its full name.
      std::string text = items[static_cast<size_t>(index)].name;
      while (!text.empty() && r->GetWidth() > room) {
        text.pop_back();
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        r->SetText(text.c_str());
      }
    }
    r->itemIndex = index;
    r->SetPosition(rx, ry);
    r->Show(-1.0f);
    widest = std::max(widest, r->GetWidth());
    tallest = std::max(tallest, r->GetHeight());
    if (index == selection && selectedRow) {
      // The text is taken from the row and not from the item, so that a name cut to the row's
      // width looks the same when selected.
      selectedRow->SetText(r->GetText());
      selectedRow->itemIndex = index;
      selectedRow->SetPosition(rx, ry);
      selectedRow->Show(-1.0f);
      // selectedRow now stands in this place, and both would be drawn over each other. The row was
      // shown and measured first, so its size still counts towards widest and tallest.
      r->Hide();
      if (barImage) {
        barImage->SetPosition(rx + barOffsetX, ry + barOffsetY);
        barImage->Show(-1.0f);
      }
    }
  }
  for (int j = shown; j < static_cast<int>(rows.size()); ++j) rows[static_cast<size_t>(j)]->Hide();
  // With 3 rows, a pitch of 18 and a height of 16, the bottom is y0 + 36 + 16 = y0 + 52. With no
  // rows and a positive pitch it falls above the top, so HitTest finds nothing inside.
  if (!image) listRect = {x0, y0, x0 + widest, y0 + (shown - 1) * rowPitch + tallest};
  Invalidate();
}

// The row behind the selected item is hidden, so that place is answered by selectedRow. The result
// may thus be a label outside the rows vector; use its itemIndex to find the item. The list owns
// it.
CListRow* CListControl::RowAt(int px, int py) {
  for (auto& r : rows) {
    if (r->IsHidden()) continue;
    if (r->HitTest(px, py) || (r->attached && r->attached->HitTest(px, py))) return r.get();
  }
  if (selectedRow && !selectedRow->IsHidden() && selectedRow->HitTest(px, py)) return selectedRow.get();
  return nullptr;
}

void CListControl::OnDrag(int px, int py) {
  CListRow* r = RowAt(px, py);
  // A row that cannot be chosen counts as no row, so moving onto a heading ends the previous
  // highlight and starts none.
  if (r && !CanChoose(r->itemIndex)) r = nullptr;
  if (r == hoveredRow) return;
  if (hoveredRow) {
    // The old row is left completely before the new one is entered, since both use rollover voice
    // 0 and a later stop would silence the new sound.
    StopSound(0);
    hoveredRow->OnMouseLeave();
    hoveredRow->SetHighlight(nullptr);
  }
  hoveredRow = nullptr;
  if (r) {
    PlaySound(0, 1.0f);
    r->OnMouseEnter();
    hoveredRow = r;
    if (rolloverFont) r->SetHighlight(rolloverFont);
  }
  Invalidate();
}

void CListControl::TrackScrollHover(int px, int py) {
  CScrollButton* buttons[2] = {upButton.get(), downButton.get()};
  for (int i = 0; i < 2; ++i) {
    CScrollButton* b = buttons[i];
    if (!b) continue;
    const bool over = b->HitTest(px, py) != 0;
    // scrollHover holds 1 for the up arrow and 2 for the down arrow; an arrow whose state agrees
    // with it needs no call.
    if ((scrollHover == i + 1) == over) continue;
    if (over) {
      b->OnMouseEnter();
      scrollHover = i + 1;
    } else {
      b->OnMouseLeave();
      scrollHover = 0;
    }
    break;
  }
}

// Runs hovering, held scrolling, the rollover image, the rows and the arrows, in that order. The
// arrows come last so that their enabled state reflects any scrolling done in this frame.
void CListControl::Update(float dt) {
  if (flags & QTWOD_HIDDEN) return;
  CQTwoDElement::Update(dt);
  const int mx = dialog ? dialog->MouseX() : 0, my = dialog ? dialog->MouseY() : 0;
  if (mouseOver) {
    OnDrag(mx, my);
    TrackScrollHover(mx, my);
  }
  if (!noRepeat) {
    if (dialog && dialog->leftState == 2 && mouseOver) {
      // The timer starts at repeatDelay. The frame that takes it below zero only sets repeating;
      // the next one scrolls and reloads repeatInterval, which then spaces the further steps. If
      // neither arrow is under the mouse at such a step, repeating is cleared.
      repeatTimer -= dt;
      if (repeatTimer < 0.0f) {
        if (!repeating) {
          repeating = 1;
        } else {
          repeatTimer = repeatInterval;
          if (upButton && upButton->HitTest(mx, my))
            upButton->OnLeftUp();
          else if (downButton && downButton->HitTest(mx, my))
            downButton->OnLeftUp();
          else
            repeating = 0;
        }
      }
    } else {
      // Reloaded on every frame without a hold, so each new press waits the full delay.
      repeatTimer = repeatDelay;
      repeating = 0;
    }
  }
  if (barImage) barImage->Update(dt);
  if (rolloverImage) {
    if (hoveredRow && CanHighlight(hoveredRow->itemIndex)) {
      rolloverImage->SetPosition(hoveredRow->GetX() + rolloverOffsetX, hoveredRow->GetY() + rolloverOffsetY);
      rolloverImage->Show(-1.0f);
    } else {
      rolloverImage->Hide();
    }
    rolloverImage->Update(dt);
  }
  for (auto& r : rows) r->Update(dt);
  if (selectedRow) selectedRow->Update(dt);
  const int n = ItemCount();
  if (upButton) {
    upButton->SetEnabled(top != 0);
    upButton->UpdateState();
    upButton->Update(dt);
  }
  if (downButton) {
    // With 12 items and 5 visible rows, the down arrow is enabled up to top 6 and disabled at 7,
    // where the last item is in view.
    downButton->SetEnabled(top + visibleRows < n);
    downButton->UpdateState();
    downButton->Update(dt);
  }
}

void CListControl::OnLeftUp() {
  const int mx = dialog ? dialog->MouseX() : 0, my = dialog ? dialog->MouseY() : 0;
  if (CListRow* r = RowAt(mx, my)) {
    // This may call SetSelection, which sends Notify(10, index); the Notify(1, 0) below comes
    // second, when the selection is already set. That one is also sent for a row CanChoose
    // refuses, so a receiver should look at the selection and not assume a change.
    r->OnLeftUp();
    if (enabled) {
      CQTwoDButton::OnLeftUp();
      Notify(1, 0);
    }
    return;
  }
  // The hold has already scrolled the list, so the release that ends it adds no further step.
  if (repeating) return;
  if (upButton && upButton->HitTest(mx, my))
    upButton->OnLeftUp();
  else if (downButton && downButton->HitTest(mx, my))
    downButton->OnLeftUp();
}

void CListControl::OnRightUp() {
  const int mx = dialog ? dialog->MouseX() : 0, my = dialog ? dialog->MouseY() : 0;
  if (CListRow* r = RowAt(mx, my)) r->OnRightUp();
}

void CListControl::OnMouseEnter() {
  CQTwoDCommandButton::OnMouseEnter();
  mouseOver = 1;
}

void CListControl::OnMouseLeave() {
  CQTwoDCommandButton::OnMouseLeave();
  mouseOver = 0;
  // Once mouseOver is 0, Update no longer calls OnDrag, so the hovered row has to be reset here or
  // it would stay highlighted.
  if (hoveredRow) {
    StopSound(0);
    hoveredRow->OnMouseLeave();
    hoveredRow->SetHighlight(nullptr);
  }
  hoveredRow = nullptr;
}

// ---- inventory list -----------------------------------------------------------------------------

CStaticText::CStaticText(const std::vector<CStockItemView*>* inv, int category) : CListControl(-1), inventory(inv) {
  // Categories 0 to 3 switch on one group and 5 all four. Other values leave the list with no
  // group until EnableCategory is called.
  if (category >= 0 && category <= 3) categories[category] = 1;
  if (category == 5) {
    for (uint8_t& c : categories) c = 1;
    allCategories = 1;
  }
}

void CStaticText::EnableCategory(int category) {
  if (category >= 0 && category <= 3) categories[category] = 1;
}

void CStaticText::ClearCategories() {
  for (uint8_t& c : categories) c = 0;
  allCategories = 0;
}

// Rebuilds the items from the inventory, grouped by category and, within one, in the inventory's
// order. It has to run again after the inventory, the filter or the categories change.
void CStaticText::Refresh() {
  // Read before the items go, since it looks into them. It is the selected item's address, used
  // only for comparison below; 0 means a heading or no selection.
  const intptr_t remembered = GetSelectedValue();
  // Only the items are cleared: ClearItems would also set top to 0 and lose the player's scroll
  // position.
  items.clear();
  hoveredRow = nullptr;
  int noted = -1;
  for (int category = 0; category < 4; ++category) {
    if (!categories[category]) continue;
    if (showHeaders) AddItem(message(660 + category).c_str(), 0);
    if (!inventory) continue;
    for (CStockItemView* it : *inventory) {
      if (!it || it->Kind() != category) continue;
      if (filter && !filter(it)) continue;
      // An item is kept if it shares at least one bit with kindMask: with mask 6, flags 4 pass and
      // flags 1 do not. Category 1 is tested on Flags1 and category 3 on Flags2; the other two
      // ignore the mask.
      if (category == 1 && !(it->Flags1() & static_cast<uint32_t>(kindMask))) continue;
      if (category == 3 && !(it->Flags2() & static_cast<uint32_t>(kindMask))) continue;
      char text[QTWOD_TEXT_SIZE] = "";
      if (category == 2) {
        if (it->Unlimited())
          qLocFormat(text, sizeof text, 451, it->Name());
        else
          qLocFormat(text, sizeof text, 452, it->Name(), it->Count());
        text[sizeof text - 1] = '\0';
      } else {
        std::snprintf(text, sizeof text, "%s", it->DisplayName() ? it->DisplayName() : "");
      }
      // The value is the view's own address. The list does not own it, so the items must be
      // refreshed before anyone uses a value whose view has been deleted.
      const int index = AddItem(text, reinterpret_cast<intptr_t>(it));
      if (remembered && reinterpret_cast<intptr_t>(it) == remembered) noted = index;
    }
  }
  if (showTotal) {
    // The total covers the whole inventory, including items that the filter or the categories keep
    // off the list.
    float mass = 0.0f;
    if (inventory)
      for (CStockItemView* it : *inventory)
        if (it) mass += it->Mass();
    char number[64];
    // Printed with two decimals and then given a decimal comma, so 12.5 shows as "12,50".
    std::snprintf(number, sizeof number, "%.2f", static_cast<double>(mass));
    for (char* c = number; *c; ++c)
      if (*c == '.') *c = ',';
    totalText.Print(665, number);
  }
  const int old = selection;
  selection = -1;
  // The same item is selected again wherever it now stands; otherwise the old index is kept if it
  // still exists, and if not the selection is cleared. With old index 7 and 5 items left, that is
  // -1. Each refresh therefore sends a Notify(10, ...).
  SetSelection(noted >= 0 ? noted : (old < ItemCount() ? old : -1));
}

// A row label shows different items as the list scrolls, so its font is chosen anew at each
// layout: normalFont for an item that can be chosen, staticFont for one that cannot.
void CStaticText::Layout() {
  CListControl::Layout();
  for (auto& r : rows) {
    if (r->IsHidden()) continue;
    WinFont* f = CanChoose(r->itemIndex) ? normalFont : staticFont;
    if (f && !r->highlighted) r->SetFont(f);
  }
}

void CStaticText::Update(float dt) {
  CListControl::Update(dt);
  if (showTotal)
    totalText.Show(-1.0f);
  else
    totalText.Hide();
  totalText.Update(dt);
}

int CStaticText::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CListControl::LoadButton(node, d);
  if (const char* name = qRdrGetString(node, "STATIC_FONT")) staticFont = FontNamed(name);
  return 1;
}

void CStaticText::OnLoaded() {
  // The base makes the row labels that the layout inside Refresh fills, so it must come first.
  CListControl::OnLoaded();
  Refresh();
  if (normalFont) totalText.SetFont(normalFont);
  // The total stands 12 pixels below the top of the down arrow, or of the list if there is no such
  // arrow: an arrow at y 300 puts it at 312.
  totalText.SetPosition(x, (downButton ? downButton->GetY() : y) + 12);
  totalText.Hide();
}

// ---- menu button --------------------------------------------------------------------------------

CMenuButton::CMenuButton(int id) : CQTwoDCommandButton(id) {}

CMenuButton::~CMenuButton() = default;

int CMenuButton::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CQTwoDCommandButton::LoadButton(node, d);
  // Both are screen pixels: a radius beyond the coordinate range (or one too large for a float)
  // would overflow the ring's rectangle, a negative largest radius leaves no room to grow.
  constexpr float kLimit = qTwoDCoordLimit;
  float r = 20.0f;
  // NaN and infinity are skipped because the clamp would let a NaN through, and converting that to
  // int in OnLoaded is undefined.
  if (qRdrGetFloat(node, "RADIUS", &r) && std::isfinite(r)) ringRadius = std::clamp(r, -kLimit, kLimit);
  int m = 200;
  if (qRdrGetInt(node, "MAXRADIUS", &m)) maxRadius = std::max(0, qTwoDCoord(m));
  ringRadiusSquared = ringRadius * ringRadius;
  return 1;
}

// Finds the picture's centre and sets the ring's rectangle and the ripple around it. At x 100 with
// a picture 64 wide and a radius of 20, the centre is 132 and the ring runs from 112 to 152.
// hiddenPicture stands in while image is null, so hiding the picture does not shift the centre.
void CMenuButton::OnLoaded() {
  Image* picture = image ? image : hiddenPicture;
  const int cx = x + (picture ? picture->width / 2 : 0), cy = y + (picture ? picture->height / 2 : 0);
  const int r = static_cast<int>(ringRadius);
  ringRect = {cx - r, cy - r, cx + r, cy + r};
  ripple.SetPosition(cx, cy);
  SetRippleStyle();
}

void CMenuButton::SetPosition(int px, int py) {
  CQTwoDCommandButton::SetPosition(px, py);
  // The ring and the ripple are held in screen coordinates, so they are computed again after each
  // move.
  OnLoaded();
}

void CMenuButton::SetRippleStyle() {
  wavelength = 12.0f;
  speed = 120.0f;
}

// Restarts the ripple from its smallest ring at full strength. With fast menus on, animating stays
// 0 and Update draws no ripple.
void CMenuButton::StartRipple() {
  radius = 20;
  phase = 0.0f;
  amplitude = 7.0f;
  animating = !OptionsGetFastMenu();
}

void CMenuButton::OnMouseEnter() {
  StartRipple();
  CQTwoDCommandButton::OnMouseEnter();
}

void CMenuButton::OnMouseLeave() {
  animating = 0;
  CQTwoDCommandButton::OnMouseLeave();
}

const qTwoDRect* CMenuButton::GetRect() {
  if (loading) return nullptr;
  if (!hiddenPicture) return CQTwoDCommandButton::GetRect();
  Image* keep = image;
  // The hidden picture is put in just for the base call, so the button keeps the same area with
  // its picture hidden, and is taken out again before returning.
  image = hiddenPicture;
  const qTwoDRect* r = CQTwoDCommandButton::GetRect();
  image = keep;
  return r;
}

int CMenuButton::HitTest(int px, int py) {
  if (flags & QTWOD_HIDDEN) return 0;
  const qTwoDRect* r = GetRect();
  return r && r->left <= px && px <= r->right && r->top <= py && py <= r->bottom;
}

void CMenuButton::SetPictureHidden(int flag) {
  if (flag) {
    // The picture is remembered only on the first call; a second one would otherwise store the
    // null that now stands in its place, and showing it again would fail.
    if (!hiddenPicture) hiddenPicture = normalImage ? normalImage : image;
    ShowPicture(nullptr);
  } else if (hiddenPicture) {
    ShowPicture(hiddenPicture);
    hiddenPicture = nullptr;
  }
}

// Advances the ripple and draws it after the element's own update. The strength falls by 0.3 a
// frame, from 7.0 to 1.9 in 17 frames, so the number of frames is fixed, while the growth of the
// ring depends on dt.
void CMenuButton::Update(float dt) {
  if (animating) Invalidate();
  CQTwoDElement::Update(dt);
  if (!animating) return;
  if (amplitude > 2.0f) {
    const float step = speed * dt;
    // The radius grows by whole pixels: at speed 120 and dt 0.02 the step is 2.4 and adds 2, while
    // the phase takes the full 2.4 / 12 of pi.
    radius = std::clamp(radius + static_cast<int>(step), 0, maxRadius);
    amplitude -= 0.3f;
    phase += step / wavelength * 3.14159265359f;
  } else {
    animating = 0;
    return;
  }
  ripple.clipRect = nullptr;
  // The ring is three wavelengths wide: at wavelength 12 and radius 60 it spans 24 to 60.
  ripple.SetRipple(ripple.x, ripple.y, radius - static_cast<int>(3.0f * wavelength), radius,
                   static_cast<int>(amplitude), wavelength, phase);
  ripple.Render();
}

// ---- command check box --------------------------------------------------------------------------

CCommandCheckBox::CCommandCheckBox(int id) : commandId(id) {}

void CCommandCheckBox::Notify(int a, intptr_t b) {
  // With no dialog, or one that takes no commands, the cast gives null and the notice is dropped.
  if (auto* d = dynamic_cast<CQTwoDCommandDialog*>(dialog)) d->OnCommand(commandId, a, b);
}

void CCommandCheckBox::OnLeftUp() {
  if (!enabled || !notify) return;
  // The base handles the release before the dialog is told, so the command handler runs after it.
  CQTwoDCheckBox::OnLeftUp();
  Notify(1, 0);
}

CPartToggle::CPartToggle(int part) : CCommandCheckBox(kCommand), partId(part) {}

int CPartToggle::SetChecked(int flag) {
  const int old = CCommandCheckBox::SetChecked(flag);
  // Run after the change because which labels are visible depends on the checked state.
  UpdateState();
  return old;
}

// A checked toggle shows none of its labels. The base call goes first since it sets the labels for
// the current state, which would undo the hiding.
void CPartToggle::UpdateState() {
  CCommandCheckBox::UpdateState();
  if (!IsChecked()) return;
  for (auto* v : {&normalLabels, &disabledLabels, &rolloverLabels, &activateLabels})
    for (CQTwoDLabel* l : *v) l->Hide();
}

void CPartToggle::OnLeftUp() {
  // Tested again here because the return inside the base method ends only that method, and the
  // notice below would still go out.
  if (!enabled || !notify) return;
  CCommandCheckBox::OnLeftUp();
  UpdateState();  // the button's release shows its labels again
  // The second notice of this click: the base has already sent Notify(1, 0). This one tells the
  // dialog which part was toggled.
  Notify(1, partId);
}

// The labels are moved after the base has loaded them, as their width is needed: a label given x
// 200 and 60 wide starts at 140.
int CCommandCheckBox::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CQTwoDCheckBox::LoadButton(node, d);
  // Each label ends at the x the definition gives it.
  for (auto* v : {&normalLabels, &disabledLabels, &rolloverLabels, &activateLabels})
    for (CQTwoDLabel* l : *v) l->SetPosition(l->GetX() - l->GetWidth(), l->GetY());
  return 1;
}
