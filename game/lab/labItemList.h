// The criticals page's lists: the lab's scrolling item list (rows with a dark bar, name and
// three number columns, selection bar, rollover with sound, UP and DOWN with auto-repeat,
// greyed rows), the sort order of stock items, the inventory list that fits items into the
// mech (UNASSIGNED_LIST) and the mech's critical slots by location (ASSIGNED_LIST).
//
// - labItemList.*: CLabItemList (over CListControl's rows, sounds and rollover; row elements made
//   once from SIZE / HEIGHT and reused, each a CLabItemRow with its dark bar, three number columns
//   and leader line; UP and DOWN are the list's own arrows with a 0.5 s / 0.15 s repeat; greyed
//   rows get no rollover but their clicks reach ActivateRow; a list rebuilds on Show and drops its
//   rows on Hide, so it never holds items that went while it was hidden). CompareItems is a strict
//   weak order for every kind (ammunition after the rest by mass, unlimited after counted items by
//   quantity). CUnassignedList (categories, armour mode, sorting, every fitting rule and message,
//   one ton's worth of ammunition, the armour swap, the mount scan alternating ends; a missile
//   weapon only onto a mount with a radius) and CAssignedList (fixed rows, fillers on a full mech,
//   "%2d/%2d" headers, StepLocation, items returned whole; it always lists the current slot's
//   configuration).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hud/hudParts.h"
#include "qTwoD.h"
#include "ui/widgets.h"

class CMechConfig;
class CSalvageInventory;
class CSalvageItem;
class CLabItemList;

// The order of stock items in the inventory list: 0 by id, 1 by mass of one unit, 2 by
// count, 3 by the row value (critical slots). Every kind is a strict weak order: kind 1 puts
// ammunition after the rest, kind 2 unlimited items after the counted ones.
bool CompareItems(int kind, const CSalvageItem* a, int valueA, const CSalvageItem* b, int valueB);

// An UP or DOWN arrow of a lab list: the list handles its clicks, it reports nothing.
class CLabArrowButton : public CQTwoDCommandButton {
 public:
  CLabArrowButton() : CQTwoDCommandButton(-1) {}
  void Notify(int, int) override {}
};

// One visible row: the name with a dark bar behind, the critical-slot, mass and quantity
// columns and a leader line from the name to the columns. The bar is as wide as its list
// (its SIZE; 172 without a list) and the columns end at fixed distances from its right end.
class CLabItemRow : public CListRow {
 public:
  enum { kBarWidth = 172, kBarHeight = 13, kSlotsX = 172, kMassX = 154, kCountX = 126, kLeaderEnd = 137 };
  // The name stands this far inside the row's bar, clear of its edge.
  enum { kNameIndent = 2 };
  explicit CLabItemRow(CLabItemList* list);
  void Update(float dt) override;
  void OnLeftUp() override;
  void Show(float seconds) override;
  void Hide() override;
  int HitTest(int x, int y) override;
  void SetPosition(int x, int y) override;
  // Number columns: text (null hides) and font.
  void SetSlots(const char* text, WinFont* font);
  void SetMass(const char* text, WinFont* font);
  void SetCount(const char* text, WinFont* font);
  void SetHeader(bool on, uint32_t lineColour);
  // The row's left edge (its bar's), which its name stands inside.
  int Left() { return GetX() - kNameIndent; }
  // The bar's width: the list's; a column placed at kSlotsX, kMassX, kCountX or kLeaderEnd of
  // the 172-pixel row stands as far from the right end of this one.
  int BarWidth() const;
  int ColumnEnd(int x172) const { return BarWidth() - (int(kBarWidth) - x172); }

  CLabItemList* owner;
  CHudPanel bar, leader;
  CQTwoDTextWindow slots, mass, quantity;
  // The words of a name wider than the whole bar that go on the second line, before the columns.
  CQTwoDTextWindow rest;
  bool header = false;
  bool barShown = false;
  // A name too long to end before the number columns takes the bar's whole width and the
  // columns stand on a second line under it: the row is two lines tall. A name wider than the
  // bar breaks at its last blank that lets the first line fit (wrapAt, the blank's index; 0
  // when it does not break), its other words standing on the second line.
  bool twoLines = false;
  int wrapAt = 0;
  // The width of what the row shows of the name, and the room it has; wider is cut (reported
  // as the row shows).
  int nameWidth = 0, nameRoom = 0;

 private:
  void PlaceParts();
};

// A scrolling list of item rows over a source inventory.
class CLabItemList : public CListControl {
 public:
  enum RowKind { kTextRow, kItemRow, kLocationRow };
  struct Entry {
    CSalvageItem* item = nullptr;  // borrowed; null for text, filler and header rows
    int value = 0;
    WinFont* font = nullptr;  // null: the row default
    RowKind kind = kTextRow;
  };

  CLabItemList();
  ~CLabItemList() override;

  virtual int AddTextRow(const char* text, int value);
  virtual int AddItemRow(CSalvageItem* item, int value);
  virtual int AddLocationRow(int part);
  virtual void ScrollBy(int delta);
  virtual bool IsRowEnabled(int index) { return true; }
  virtual void ActivateRow(int index);
  virtual bool IsRowHoverable(int index) { return true; }
  virtual void Rebuild();
  // The arrows: scroll by one row (the assigned list steps through locations instead).
  virtual void OnArrow(int delta) { ScrollBy(delta); }

  CSalvageItem* RowItem(int index) const;
  RowKind RowKindOf(int index) const;
  void ClearRows();
  void SetRowFont(int index, WinFont* font) override;
  int ScrollIndex() const { return top; }
  int LastShown() const { return lastShown; }
  int RowElements() const { return int(rows.size()); }

  bool CanChoose(int index) override { return IsRowEnabled(index) && IsRowHoverable(index); }
  bool CanHighlight(int index) override { return IsRowEnabled(index) && IsRowHoverable(index); }
  void Layout() override;
  void Notify(int, int) override {}
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void OnLoaded() override;
  void SetPosition(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  int HitTest(int x, int y) override;
  void Update(float dt) override;
  void OnLeftUp() override;
  void OnRightUp() override {}

  // Gives the row element of a shown item its look (names, fonts, columns).
  virtual void DecorateRow(CLabItemRow* row, int index);

  std::vector<Entry> entries;  // parallel to the base's items
  CSalvageInventory* source = nullptr;
  CMechConfig* config = nullptr;
  bool (*filter)(const CSalvageItem* item, void* context) = nullptr;
  void* filterContext = nullptr;
  int rowHeight = 12;
  int size[2] = {172, 180};
  int spacing[2] = {0, 0};
  int offset[2] = {0, 0};
  WinFont* largeFont = nullptr;
  WinFont* staticFont = nullptr;
  WinFont* massFont = nullptr;
  WinFont* countFont = nullptr;
  WinFont* greyFont = nullptr;
  int lastShown = 0;
  int held = 0;  // 0 none, 1 UP, 2 DOWN under a held button
  qTwoDRect area{0, 0, 0, 0};
  std::unique_ptr<CLabArrowButton> up, down;
  int upOffset[2] = {0, 0}, downOffset[2] = {0, 0};
  int clicks = 0;     // arrow clicks, for whoever watches the list
  int rollovers = 0;  // rollover highlights started
  void OnDrag(int x, int y) override;

 protected:
  void ClickArrow(int which);
  void MakeRows();
};

// The inventory items of one category that can be fitted into the current mech.
class CUnassignedList : public CLabItemList {
 public:
  enum { kWeapons = 1, kAmmo = 2, kEquipment = 3 };
  CUnassignedList();
  ~CUnassignedList() override;
  void SetCategory(int category, bool armourMode);
  void SetSort(int kind);
  bool CanInstall(int row);
  void Install(int row) { ActivateRow(row); }
  bool IsRowEnabled(int index) override { return CanInstall(index); }
  bool IsRowHoverable(int index) override { return RowItem(index) != nullptr; }
  void ActivateRow(int index) override;
  void Rebuild() override;
  void DecorateRow(CLabItemRow* row, int index) override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void Show(float seconds) override;
  void Hide() override;
  void SetConfig(CMechConfig*) {}  // the list always works on the current slot's configuration

  int category = kWeapons;
  bool armourMode = false;
  int sortKind = 0;
  int shortSize[2] = {172, 100};
  int fullSize[2] = {172, 180};
  int downBelow = 0;  // DOWN's distance below the rows
  bool haveSizes = false;
  // SELECT_WEAPON, SELECT_AMMO, SELECT_EQUIP, SELECT_ARMOR
  CCommandCheckBox checks[4] = {CCommandCheckBox(25), CCommandCheckBox(23), CCommandCheckBox(24), CCommandCheckBox(26)};
  // SORT_ITEM, SORT_QTY, SORT_MASS, SORT_CRIT
  CQTwoDCommandButton sorts[4] = {CQTwoDCommandButton(27), CQTwoDCommandButton(28), CQTwoDCommandButton(29),
                                  CQTwoDCommandButton(30)};
  CQTwoDButton titles;  // ALIST_TITLES: its labels are the titles
  std::string titleTexts[3];
  bool mountFromEnd = true;  // the mount scan alternates its direction with every fit
  int rebuilds = 0;          // times rebuilt: lets a refresh skip a rebuild the cascade already made
};

// The mech's critical slots, location by location.
class CAssignedList : public CLabItemList {
 public:
  CAssignedList();
  void SelectLocation(int location);
  int SelectedLocation() const;
  void StepLocation(int delta);
  void OnRowClicked(int row) { ActivateRow(row); }
  bool IsRowEnabled(int index) override;
  bool IsRowHoverable(int index) override;
  void ActivateRow(int index) override;
  void Rebuild() override;
  void OnArrow(int delta) override { StepLocation(delta); }
  void DecorateRow(CLabItemRow* row, int index) override;
  void SetConfig(CMechConfig* c) { config = c; }
  // The list's two title labels.
  void SetLabel(int index, const char* text);
  void SetLabelId(int index, int messageId);

  int location = 6;  // the location being built / selected
  std::string labels[2];
};

// The location after (delta > 0) or before (delta <= 0) another in the list's order
// 6, 1, 7, 8, 2, 3, 4, 5; stops at both ends; from none (-1) both give the head.
int LabStepLocation(int location, int delta);
// Whether a weapon id is a missile weapon (it needs a mount with a radius above 0).
bool LabIsMissileWeapon(int id);
