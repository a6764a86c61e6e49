// The chassis page's widgets and the icon buttons of the lab.
#include "lab/labWidgets.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/eventLog.h"
#include "common/msgBox.h"
#include "common/shellUtil.h"
#include "lab/labAnswer.h"
#include "lab/labKeys.h"
#include "lab/labMenu.h"
#include "lab/labState.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/mechSkin.h"
#include "pilot/pilotRecords.h"
#include "qImage.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"

// ---- message line ------------------------------------------------------------------------------
int CLabMessageArea::Load(const qRdrValue* node, CQTwoDDialog* dialog) {
  // Only a SOUND entry sets the sound; without one the pointer keeps the value it had before
  // loading.
  const int r = CQTwoDTextWindow::Load(node, dialog);
  if (const char* name = qRdrGetString(node, "SOUND")) sound = qSndFind(name);
  return r;
}

void CLabMessageArea::VPrint(int messageId, plMsgArgs args) {
  CQTwoDTextWindow::VPrint(messageId, args);
  ++prints;
  qSndPlay(sound, 1.0f);
}

void CLabMessageArea::VPrintf(const char* format, va_list args) {
  CQTwoDTextWindow::VPrintf(format, args);
  ++prints;
  qSndPlay(sound, 1.0f);
}

// ---- icon buttons ------------------------------------------------------------------------------
int CIconButton::LoadButton(const qRdrValue* node, CQTwoDDialog* owner) {
  loading = 1;
  const int r = CQTwoDCommandButton::LoadButton(node, owner);
  int xy[2];
  // LabReadPair's result has three cases here: above zero the offset is taken, below zero the
  // entry is reported as malformed, and at zero the offset stays as it was without a word.
  const int got = LabReadPair(node, "GLOW_OFFSET", xy);
  if (got > 0)
    glowOffset[0] = xy[0], glowOffset[1] = xy[1];
  else if (got < 0 && owner)
    owner->ReportEntry("GLOW_OFFSET", "is not two numbers; the glow stays at the icon");
  if (const qRdrValue* v = qRdrFind(node, "HELP")) {
    // The values of a reader list start at index 1, so three items are list[1] to list[3]. The
    // count is tested first, which keeps the type tests inside the list.
    const bool shaped = v->type == Q_RDR_LIST && qRdrItemCount(v) >= 3 && v->list[1].type == Q_RDR_STRING &&
                        v->list[2].type == Q_RDR_INT && v->list[3].type == Q_RDR_INT;
    if (shaped) {
      auto* label = new CQTwoDLabel();
      label->SetText(qLocString(v->list[1].s));
      // The two numbers are offsets from the icon, so the base LoadButton must already have placed
      // it. The sum is taken once: an icon moved later leaves its help labels behind.
      label->SetPosition(GetX() + LabLayoutValue(v->list[2].i), GetY() + LabLayoutValue(v->list[3].i));
      if (owner) owner->Add(label);
      label->Hide();
      // The dialog gets the label too, but help is what owns it and what the destructor deletes.
      help.push_back(label);
    } else if (owner) {
      owner->ReportEntry("HELP", "is not a label entry (text x y); the icon has no help");
    }
  }
  loading = 0;
  return r;
}

CIconButton::~CIconButton() { DeleteElementVector(&help); }

void CIconButton::OnMouseEnter() {
  // A disabled or selected icon ignores the mouse entirely: no blinking, no help and no base
  // handling.
  if (!enabled || selected) return;
  CQTwoDCommandButton::OnMouseEnter();
  StartBlinking();
  for (CQTwoDElement* l : help) l->Show(-1.0f);
}

// Unlike OnMouseEnter this has no guard, because the icon may have been selected or disabled while
// the mouse was over it; help and blinking must end then too.
void CIconButton::OnMouseLeave() {
  CQTwoDCommandButton::OnMouseLeave();
  for (CQTwoDElement* l : help) l->Hide();
  StopBlinking();
}

void CIconButton::StartBlinking() {
  blinking = true;
  // A timer at zero makes the next Update swap the picture at once instead of after a full period.
  blinkTimer = 0.0f;
}

void CIconButton::StopBlinking() {
  blinking = false;
  // The flag is brought in line with the resting picture, so that the next blink starts with the
  // other one.
  showingActivate = selected;
  ShowPicture(selected ? activateImage : enabled ? normalImage : disabledImage);
}

void CIconButton::Update(float dt) {
  if (blinking) {
    blinkTimer -= dt;
    if (blinkTimer <= 0.0f) {
      // The timer starts afresh rather than carrying the overshoot, so one Update swaps at most
      // once: with a period of 0.05, a dt of 0.2 still gives a single swap.
      blinkTimer = blinkPeriod;
      showingActivate = !showingActivate;
      // A button without an activate picture keeps its normal one: the picture is what takes
      // the clicks, and a blank half of the blink let them fall through.
      ShowPicture(showingActivate && activateImage ? activateImage : normalImage);
    }
  }
  CQTwoDCommandButton::Update(dt);
}

// Selecting ends the blinking and moves the glow to this icon. Deselecting touches neither the
// glow nor the blinking flag, so hiding a glow that no icon needs is up to the caller.
void CIconButton::SetSelected(bool on, CQTwoDElement* glow) {
  selected = on;
  if (on) {
    blinking = false;
    if (glow) {
      glow->SetPosition(GetX() + glowOffset[0], GetY() + glowOffset[1]);
      glow->Show(-1.0f);
    }
  }
  showingActivate = on;
  ShowPicture(on ? activateImage : enabled ? normalImage : disabledImage);
}

// ---- mech-slot icons ---------------------------------------------------------------------------
CMechSlotIcon::~CMechSlotIcon() = default;

void CMechSlotIcon::SetChassis(int id, bool on, CQTwoDElement* glow) {
  // Pictures and name are loaded only when the chassis changes, while the selection below is
  // applied on every call. A new icon starts at kNone, so its first real id counts as a change.
  if (id != chassis) {
    const std::string base = std::string("icon_") + CMechLib::ChassisName(id) + "_";
    normalImage = TakeImage((base + "green").c_str());
    disabledImage = TakeImage((base + "grey").c_str());
    activateImage = TakeImage((base + "red").c_str());
    chassis = id;
    // The chassis name in the lab's small type, centred under the icon; the slots stand at the
    // screen's left edge beside the chassis list, so a name wider than the icon keeps to the
    // room between the screen's edge and the icon's right edge (and is cut there).
    if (WinFont* small = qImgWinFontGet("lab_small_white")) {
      nameLabel.SetFont(small);
      qImgWinFontRelease(small);  // the font table keeps its fonts until it is freed
    }
    const int iconWidth = normalImage ? normalImage->width : 0;
    // Worked example: an icon at x 10, 64 wide, has right 74 and left 0. A 40 wide name is centred
    // at 22; a 70 wide one would start at 7 and pass the right edge, so it moves to 4; a 90 wide
    // one is limited to 74 and starts at 0. An icon left of the screen's edge uses its own x as
    // left.
    const int right = GetX() + iconWidth, left = std::min(GetX(), 0);
    // The limit of the former name is lifted first, so that the new one is measured at its natural
    // width.
    nameLabel.SetMaxWidth(-1);
    nameLabel.SetText(CMechLib::ChassisName(id));
    nameLabel.MeasureIfNeeded();
    int textWidth = nameLabel.GetWidth();
    if (iconWidth > 0 && textWidth > right - left) {
      nameLabel.SetMaxWidth(right - left);
      nameLabel.MeasureIfNeeded();
      // The limit is applied to the measured width as well, so the position below never counts on
      // more room than there is.
      textWidth = std::min(nameLabel.GetWidth(), right - left);
    }
    const int x =
        iconWidth > 0 ? std::max(left, std::min(GetX() + (iconWidth - textWidth) / 2, right - textWidth)) : GetX();
    nameLabel.SetPosition(x, GetY() + (normalImage ? normalImage->height : 0));
    // A slot icon may be set up while its page is hidden; its name then waits for Show.
    if (!IsHidden()) nameLabel.Show(-1.0f);
  }
  SetSelected(on, glow);
}

// The name label is a separate element, so Show and Hide have to pass the call on to it.
void CMechSlotIcon::Show(float seconds) {
  CIconButton::Show(seconds);
  nameLabel.Show(seconds);
}

void CMechSlotIcon::Hide() {
  CIconButton::Hide();
  nameLabel.Hide();
}

// ---- panels ------------------------------------------------------------------------------------
CLabPanelImage::~CLabPanelImage() {
  // The image on display may be one of the looks freed below, so it is let go first; otherwise the
  // base class would be left with a freed picture.
  SetImage(nullptr);
  for (Image*& l : looks) {
    qImgFree(l);
    l = nullptr;
  }
}

int CLabPanelImage::Load(const qRdrValue* node, CQTwoDDialog* dialog) {
  const int r = CQTwoDImage::Load(node, dialog);
  const char* keys[3] = {"single", "double", "double2"};
  for (int i = 0; i < 3; ++i)
    if (const char* name = qRdrGetString(node, keys[i])) {
      // A second Load replaces only the looks its definition names, freeing the old picture first;
      // the others stay.
      qImgFree(looks[i]);
      looks[i] = qImgFindImage(name);
    }
  return r;
}

void CLabPanelImage::SetLook(int l) {
  // Looks are numbered from 1 while the array starts at 0: look 2 is looks[1], the "double" one.
  // Any other number leaves the panel unchanged.
  if (l < 1 || l > 3) return;
  look = l;
  SetImage(looks[l - 1]);
}

// ---- questions ---------------------------------------------------------------------------------
int (*gLabAnswerHook)(int) = nullptr;

int LabAsk(int textId, const char* a, const char* b) {
  // An installed hook answers instead of the message box. It receives only the text id, not the
  // two texts.
  if (gLabAnswerHook) return gLabAnswerHook(textId);
  // The texts go in only as a pair; a single one is dropped and the plain question is shown.
  if (a && b) return GameMessageBox(1, 311, textId, a, b);
  return GameMessageBox(1, 311, textId);
}

// ---- chassis list ------------------------------------------------------------------------------
static CMechSlot* currentSlot() { return LabState().CurrentSlot(); }

void CLabChassisList::SetInventory(CSalvageInventory* inv) {
  inventory = inv;
  Rebuild();
}

void CLabChassisList::SetSortMode(int mode) {
  sortMode = mode;
  Rebuild();
}

const CSalvageItem* CLabChassisList::RowItem(int row) const {
  // Rows borrow the stock's own items, so the list has to be rebuilt before an item it shows goes
  // away. A null item is the row for an empty slot.
  return reinterpret_cast<const CSalvageItem*>(GetItemValue(row));
}

int CLabChassisList::RowChassis(int row) const {
  const CSalvageItem* item = RowItem(row);
  return item ? item->GetId() : -1;
}

void CLabChassisList::Rebuild() {
  // The rows are gathered apart, sorted, added, and the slot's chassis is selected again. Without
  // a current slot the list stays empty.
  ClearItems();
  CMechSlot* slot = currentSlot();
  if (!slot) return;
  struct Row {
    std::string name;
    const CSalvageItem* item;
  };
  std::vector<Row> rows;
  CPilotRecord* record = LabRecord();
  // In a campaign every slot but the first gets a row without a chassis, by which it can be
  // emptied.
  if (record && record->GetKind() == PILOT_RECORD_CAMPAIGN && LabState().CurrentSlotIndex() != 0)
    rows.push_back({qLocGetString(573) ? qLocGetString(573) : "", nullptr});
  // A chassis whose definition the data lacks cannot be fitted or built for a mission: only
  // the slot's own chassis is listed without one, so that the list still shows what it is.
  const auto offered = [&](int id) { return id == slot->chassisId || CMechLib::ChassisDefinition(id) != nullptr; };
  if (inventory)
    for (const CSalvageItem* item : inventory->Items())
      if (item->GetKind() == SALVAGE_CHASSIS && offered(item->GetId()))
        rows.push_back({CMechLib::ChassisDisplayName(item->GetId()), item});
  auto id = [](const Row& r) { return r.item ? r.item->GetId() : -1; };
  // The empty row counts as id -1 and 0 tons, which keeps it at the top in both orders. By
  // tonnage, equal weights fall back to the id: 35 tons with id 1 and 20 tons with id 3 list as 1,
  // 3 in mode 0 and as 3, 1 in mode 1. Items of the same chassis keep their stock order.
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    if (sortMode == 1) {
      const float ta = a.item ? CMechLib::ChassisTonnage(id(a)) : 0.0f;
      const float tb = b.item ? CMechLib::ChassisTonnage(id(b)) : 0.0f;
      if (ta != tb) return ta < tb;
    }
    return id(a) < id(b);
  });
  for (const Row& r : rows) AddItem(r.name.c_str(), reinterpret_cast<intptr_t>(r.item));
  SelectChassis(slot->chassisId);
}

CLabChassisList::~CLabChassisList() {
  // The dialog holds plain pointers to the labels, so each is taken out of it before the vector
  // frees them.
  for (auto& t : tonnage)
    if (t->owner) t->owner->Remove(t.get());
}

void CLabChassisList::Hide() {
  CLabList::Hide();
  for (auto& t : tonnage) t->Hide();
}

void CLabChassisList::Layout() {
  CLabList::Layout();
  if (IsHidden()) return;
  // There is one label for each row element and one more for the selected row, in a font of its
  // own. They are made again only when the number of row elements changes.
  if (tonnage.size() != rows.size() + 1) {
    for (auto& t : tonnage)
      if (t->owner) t->owner->Remove(t.get());
    tonnage.clear();
    for (size_t i = 0; i <= rows.size(); ++i) {
      auto t = std::make_unique<CQTwoDTextWindow>();
      const char* font = i == rows.size() ? "lab_large_whiteR" : "lab_large_greenR";
      if (WinFont* f = FontNamed(font)) t->SetFont(f);
      if (dialog) dialog->Add(t.get());
      t->Hide();
      tonnage.push_back(std::move(t));
    }
  }
  // Only rows that really hold an item get a label: with 12 items, top at 8 and 6 visible rows, 4
  // are shown. A top beyond the end gives 0.
  const int shown = std::max(0, std::min(ItemCount() - top, std::min(visibleRows, int(rows.size()))));
  // All labels are hidden first, so that none lingers from a row that was scrolled away, emptied
  // or selected since the last layout.
  for (auto& t : tonnage) t->Hide();
  for (int j = 0; j < shown; ++j) {
    const int index = top + j;
    const CSalvageItem* item = RowItem(index);
    if (!item) continue;
    // The selected row borrows the extra label at the end, and its ordinary one stays hidden.
    CQTwoDTextWindow* t = index == selection ? tonnage.back().get() : tonnage[size_t(j)].get();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(CMechLib::ChassisTonnage(item->GetId())));
    DecimalPointToComma(buf);
    t->SetText(buf);
    // rx is the right edge of a box 60 wide. With the list at x 100, an offset of 5 and an indent
    // of 10, rx is 290 and the box runs from 230 to 290.
    const int rx = GetX() + listOffsetX + rowIndent + 175, ry = GetY() + listOffsetY + j * rowPitch;
    const qTwoDRect box{rx - 60, ry, rx, ry + rowPitch};
    t->SetLayoutRect(&box);
    t->SetPosition(rx - 60, ry);
    t->Show(-1.0f);
  }
}

void CLabChassisList::SelectChassis(int id) {
  // Row 0 is the fallback when no row has the chassis. For an empty slot that is the empty row
  // where there is one, as rows without an item never match. Of several equal chassis the first is
  // taken.
  int row = 0;
  for (int i = 0; i < ItemCount(); ++i)
    if (RowItem(i) && RowChassis(i) == id) {
      row = i;
      break;
    }
  if (ItemCount() > 0) SelectQuiet(row);
}

void CLabChassisList::OnItemSelected(int row) {
  CLabMenu* menu = LabMenu();
  if (menu && menu->CONFIG_EDIT.Editing() && !menu->CONFIG_EDIT.EndEdit(false)) return;
  CMechSlot* slot = currentSlot();
  if (!slot) return;
  const int id = RowChassis(row);
  const int before = chosen;
  SelectQuiet(before);  // the click already moved the bar; it moves for good only below
  if (slot->config) {
    // Clicking the chassis the slot already has changes nothing, and the bar is back on its old
    // row by now.
    if (slot->config->chassis == id) return;
    // Unsaved changes would be lost with the chassis, so any answer but 1 leaves slot and bar as
    // they were.
    if (slot->config->modified &&
        LabAsk(493, CMechLib::ChassisDisplayName(slot->config->chassis), slot->config->name.c_str()) != 1)
      return;
  }
  PlaySound(1, 1.0f);
  SelectQuiet(row);
  // The empty row passes -1 here.
  LabState().SetChassis(id);
}

// ---- configuration list ------------------------------------------------------------------------
CMechConfigList* LabConfigList(int chassis) {
  // The list belongs to the chassis definition, so callers only borrow it, and slots with the same
  // chassis share it.
  CMechDefinition* def = CMechLib::ChassisDefinition(chassis);
  return def ? def->configs.get() : nullptr;
}

// Spare configurations are never listed, and the player's own are left out in stock-only mode.
static bool listed(const CMechConfig* c) { return !c->spare && !(Lab().stockOnly && c->user); }

void PickDefaultConfig(CMechSlot* slot, CSalvageInventory* inventory) {
  CMechConfigList* list = slot ? LabConfigList(slot->chassisId) : nullptr;
  if (!list || list->GetCount() == 0) return;
  for (int i = 0; i < list->GetCount(); ++i) {
    CMechConfig* c = list->Get(i);
    if (!listed(c)) continue;
    // Without an inventory the first listed configuration is accepted unchecked.
    if (!inventory || inventory->CheckConfiguration(slot->chassisId, slot->config, c)) {
      slot->SetConfig(c, inventory, true);
      return;
    }
  }
  // Nothing passed, so the first entry is taken without asking whether it is listed or in stock;
  // the slot is still given a configuration.
  slot->SetConfig(list->Get(0), inventory, true);
}

CLabConfigList::CLabConfigList() = default;

int CLabConfigList::LoadButton(const qRdrValue* node, CQTwoDDialog* owner) {
  const int r = CListControl::LoadButton(node, owner);
  const char* names[4] = {"CONFIG_ADD", "CONFIG_RENAME", "CONFIG_DELETE", "CONFIG_SAVE"};
  for (int i = 0; i < 4; ++i) LabBindNested(owner, node, &buttons[i], names[i]);
  return r;
}

void CLabConfigList::Show(float seconds) {
  CListControl::Show(seconds);
  for (auto& b : buttons) b.Show(seconds);
}

void CLabConfigList::Hide() {
  CListControl::Hide();
  for (auto& b : buttons) b.Hide();
}

CMechConfig* CLabConfigList::RowConfig(int row) const { return reinterpret_cast<CMechConfig*>(GetItemValue(row)); }

void CLabConfigList::Rebuild() {
  // A hidden list keeps its old rows, so a page has to show the list before it calls Rebuild.
  if (IsHidden()) return;
  ClearItems();
  CMechSlot* slot = currentSlot();
  CMechConfigList* list = slot ? LabConfigList(slot->chassisId) : nullptr;
  if (!list) {
    UpdateButtons();
    return;
  }
  CSalvageInventory* inv = Lab().inventory;
  // The default has to be chosen before the rows are built, as the stock check and the selection
  // below both read the slot's configuration.
  if (!slot->config) PickDefaultConfig(slot, inv);
  for (int i = 0; i < list->GetCount(); ++i) {
    CMechConfig* c = list->Get(i);
    if (!listed(c)) continue;
    std::string text = c->name;
    // A configuration the stock cannot fill is only marked by an added text; its row can still be
    // clicked.
    if (inv && !inv->IsUnlimited() && !inv->CheckConfiguration(slot->chassisId, slot->config, c))
      if (const char* more = qLocGetString(574)) text += more;
    AddItem(text.c_str(), reinterpret_cast<intptr_t>(c));
  }
  SelectConfig(slot->config);
  UpdateButtons();
}

void CLabConfigList::SelectConfig(const CMechConfig* c) {
  // The slot's configuration may be a different object from the listed one, so rows are matched by
  // name. A modified one matches no saved entry and leaves no row selected.
  SelectQuiet(-1);
  if (!c || c->modified) return;
  for (int i = 0; i < ItemCount(); ++i)
    if (RowConfig(i)->name == c->name) SelectQuiet(i);
}

void CLabConfigList::UpdateButtons() {
  CMechSlot* slot = currentSlot();
  const CMechConfig* sel = SelectedConfig();
  buttons[kAdd].SetEnabled(0);
  buttons[kRename].SetEnabled(sel && sel->user);
  buttons[kDelete].SetEnabled(sel && sel->user);
  // Saving needs no selected row, unlike renaming and deleting: a modified configuration has none,
  // and it is the one worth saving.
  buttons[kSave].SetEnabled(slot && slot->config && !Lab().stockOnly);
  for (auto& b : buttons) b.UpdateState();
}

void CLabConfigList::OnItemSelected(int row) {
  CLabMenu* menu = LabMenu();
  if (menu && menu->CONFIG_EDIT.Editing() && !menu->CONFIG_EDIT.EndEdit(false)) return;
  CMechSlot* slot = currentSlot();
  CMechConfig* c = RowConfig(row);
  SelectQuiet(chosen);
  if (!slot || !c) return;
  // There is no early return for the row already in use, so clicking the name of a modified
  // configuration sets the listed one again, after the question.
  if (slot->config && slot->config->modified &&
      LabAsk(493, CMechLib::ChassisDisplayName(slot->chassisId), slot->config->name.c_str()) != 1)
    return;
  PlaySound(1, 1.0f);
  SelectQuiet(row);
  slot->SetConfig(c, Lab().inventory, true);
  if (EventLogOn() && slot->config)
    EventLog("state", {{"lab", "chosen"},
                       {"slot", LabState().CurrentSlotIndex()},
                       {"config", slot->config->name},
                       {"loadout", CLabState::LoadoutPrint(*slot->config)}});
  if (menu) menu->Refresh();
}

// ---- name entry --------------------------------------------------------------------------------
void CLabConfigEdit::SetText(const char* text) { buffer.SetText(std::string(text).substr(0, kMaxLength).c_str()); }

void CLabConfigEdit::BeginEdit(CLabConfigList* list, bool rename) {
  if (!list) return;
  CMechConfig* c = list->SelectedConfig();
  // The entry opens only on a selected row. From here on a non-null config means that editing is
  // under way.
  if (!c) return;
  config = c;
  renameMode = rename;
  SetText(c->name.c_str());
  if (list->selectedRow) {
    // The entry takes the place of the selected row, which is hidden so that the two texts don't
    // overlap.
    SetPosition(list->selectedRow->GetX(), list->selectedRow->GetY());
    list->selectedRow->Hide();
  }
  Show(-1.0f);
}

// True means the entry is closed, or was never open. False means the name was refused: the entry
// stays open and config is kept, so callers must drop what they were about to do.
bool CLabConfigEdit::EndEdit(bool cancel) {
  if (!config) return true;
  CMechSlot* slot = currentSlot();
  CMechConfigList* list = LabConfigList(config->chassis);
  const std::string text = GetText();
  CLabMenu* menu = LabMenu();
  if (!cancel && !text.empty() && list) {
    CMechConfig* clash = nullptr;
    for (int i = 0; i < list->GetCount(); ++i) {
      CMechConfig* other = list->Get(i);
      if (other->name != text) continue;
      // A configuration never clashes with itself, and renaming to the unchanged name passes.
      // Renaming "A" to "B" clashes only if another entry is called "B".
      if (renameMode && (text == config->name || other == config)) continue;
      if (!renameMode && other == config) continue;
      clash = other;
      break;
    }
    // A built-in configuration cannot be replaced; one of the player's own can, once the question
    // is answered with 1.
    if (clash && !clash->user) {
      if (menu) menu->MESSAGE_AREA.Print(4018);
      return false;
    }
    if (clash && LabAsk(3531) != 1) return false;
    if (clash && clash != config) {
      list->Remove(clash);
      delete clash;
    }
    config->name = text;
    config->modified = 0;
    config->UpdateFreeSlots();
    // When the slot works on its own copy, it takes the new name and counts as saved too;
    // otherwise SelectConfig would find no row for it in the refresh.
    if (slot && slot->config && slot->config != config) {
      slot->config->name = text;
      slot->config->modified = 0;
      slot->config->UpdateFreeSlots();
    }
    list->Save();
  } else if (!renameMode && list) {
    // A new entry that was cancelled or left without a name is thrown away again. A cancelled
    // rename never gets here and keeps its old name.
    list->Remove(config);
    delete config;
  }
  Hide();
  // This comes before Refresh, so that Editing() is already false while the page is rebuilt and no
  // deleted configuration can be reached through the entry.
  config = nullptr;
  if (menu) menu->Refresh();
  return true;
}

// ---- skins -------------------------------------------------------------------------------------
void CSkinCycle::Step(int delta) {
  // The base class moves the selection, so it has to run before model and record read it.
  CCycleButton::Step(delta);
  if (CLabMechModel* m = LabState().CurrentModel()) m->SetSkin(selection);
  if (CPilotRecord* r = LabRecord())
    if (CMechSlot* s0 = r->GetMechSlot(0)) s0->skin = selection;
}
