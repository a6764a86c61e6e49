// The weapon groups page (the ungrouped weapons and the five groups) and the armour page (the
// eleven armour locations with their arrows, distributing and removing armour).
//
// - labPages.*: the weapon group lists (CLabWeaponGroupList: headers 0..4, weapon items in the
//   rows' pointer-wide values, a backdrop with the location's name under every weapon row; a weapon
//   group outside 0..4 counts as ungrouped), RefreshWeaponGroups, and the armour page
//   (CLabArmorPage with eleven CArmorToggle rows bound to one ARMOR_TOGGLE entry and placed by the
//   page; ARMOR_REMOVE and ARMOR_DISTRIBUTE are CArmorButtons).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hud/hudParts.h"
#include "qTwoD.h"
#include "ui/widgets.h"

class CMechConfig;
class CSalvageItem;

// WEAPONS_UNGROUPED or WEAPONS_GROUPED. Row values: 0..4 a group header, anything else the
// weapon item (pointer-wide).
class CLabWeaponGroupList : public CListControl {
 public:
  enum { kGroups = 5 };
  explicit CLabWeaponGroupList(bool grouped) : CListControl(0), grouped(grouped) {}
  ~CLabWeaponGroupList() override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void Notify(int, int) override {}
  // A click on a row (the program selects headers with SelectHeader).
  void SetSelection(int index) override;
  void Layout() override;
  void Hide() override;
  void Update(float dt) override;

  static bool IsHeader(intptr_t value) { return value >= 0 && value < kGroups; }
  CSalvageItem* RowWeapon(int index) const;
  // The group of the selected row: its number for a header, -1 for a weapon row or none.
  int SelectedGroup() const;
  void SelectHeader(int group);
  void Clear();
  int AddWeapon(CSalvageItem* item);
  int AddHeader(int group);

  // A weapon row's backdrop: a dark panel with the body location's name right-aligned in it,
  // drawn under its row.
  struct Backdrop : CHudPanel {
    Backdrop();
    void Update(float dt) override;
    void Hide() override;
    // Shows the backdrop at (x, y), `width` wide, with the location's name at its right end;
    // where that name begins.
    int Place(int x, int y, const char* name, int width = 172);
    CQTwoDTextWindow location;
  };
  std::vector<std::unique_ptr<Backdrop>> backdrops;  // one per item; null for headers
  static constexpr int kNameIndent = 2;              // a weapon's name inside its backdrop
  int rowWidth = 172;                                // "WIDTH": a weapon row's backdrop
  WinFont* staticFont = nullptr;
  bool grouped;
  int sounds = 0;  // select sounds played, for whoever watches the list
};

// Rebuilds both weapon group lists from the current slot's configuration when the weapon
// groups page is shown.
void RefreshWeaponGroups();

class CLabArmorPage;

// One armour location: a cycle button with the location's points as its one item.
class CArmorToggle : public CCycleButton {
 public:
  CArmorToggle() : CCycleButton(0) {}
  void Step(int delta) override;
  void Notify(int, int) override {}
  void SetValue(const CMechConfig* c);

  int location = 0;
  CQTwoDLabel* maxLabel = nullptr;  // the page's, or none
};

// ARMOR_REMOVE and ARMOR_DISTRIBUTE: their clicks go to the page.
class CArmorButton : public CQTwoDCommandButton {
 public:
  CArmorButton(CLabArmorPage* page, bool distribute) : CQTwoDCommandButton(0), page(page), distribute(distribute) {}
  void OnLeftUp() override;
  void Notify(int, int) override {}
  CLabArmorPage* page;
  bool distribute;
};

class CLabArmorPage : public CQTwoDCommandButton {
 public:
  enum { kRows = 11, kPitch = 15 };
  CLabArmorPage();
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void Notify(int, int) override {}
  void Show(float seconds) override;
  void Hide() override;
  void Set(const CMechConfig* c);
  void SetConfig(const CMechConfig* c) { Set(c); }
  void Distribute();
  void RemoveUnit();
  // The page's label i (0-based), or null.
  CQTwoDLabel* Label(int i) const;

  CArmorButton ARMOR_REMOVE{this, false};
  CArmorToggle rows[kRows];
  CArmorButton ARMOR_DISTRIBUTE{this, true};
};
