// The weapon list of the cockpit HUD: the mech's weapons by fire group, each name painted from
// the not-ready to the ready colour as the weapon recharges, with its rounds, a damage lamp and
// a selection marker; a bracket marks the selected group. The equipment panel below or beside
// it lists the special equipment the mech carries.
//
// - hudWeaponList.*: CHudWeaponEntry (a slider whose base and fill images are the name rendered in
//   the state's fonts), CHudWeaponList (16 rows by fire group, bracket, markers by fire mode,
//   WeaponJustFired; the weapon code's WeaponSetChanged(set) makes every HUD showing that set
//   rebuild at its next update), CHudEquipment / CHudEquipmentEntry (the listed types in order, at
//   most 16 rows, below or left of the list). Rows stand 10 pixels apart, or a line of the row
//   font apart when that is taller; the equipment backdrop gives each row one pixel more.
#pragma once

#include <string>

#include "common/hudCalls.h"
#include "hud/hudParts.h"
#include "qTwoD.h"

class CHud;
class CMech;
class CWeapon;
class CWeaponSet;
struct qRdrValue;
struct WinFont;

enum { HUD_WEAPON_ROWS = 16, HUD_EQUIPMENT_ROWS = 16 };
// Lamp colours.
enum { HUD_LAMP_GREEN, HUD_LAMP_YELLOW, HUD_LAMP_RED, HUD_LAMP_NONE };

class CHudWeaponEntry : public CQTwoDSlider {
 public:
  // Row states: the weapon can fire; it is destroyed; neither (no rounds or disabled).
  enum State { NEITHER, READY, DESTROYED };
  CHudWeaponEntry();

  // A weapon (or null: the row hides) with its marker image (borrowed, null: none).
  void SetWeapon(CWeapon* weapon, Image* marker);
  // Reads the weapon's fraction, damage, rounds and state; true while it is recharging.
  bool Refresh(Image* marker);
  // The fonts of the state when either flag changed; whether anything changed.
  bool SetState(bool ready, bool destroyed);
  void Layout(int x, int y, int width);
  void Reset();
  void Update(float dt) override;

  CMechText nameBase, nameFill;
  CMechText ammo;
  CQTwoDImage lamp, marker;
  int shownAmmo = -1;  // -1: the weapon counts no rounds and no number is drawn
  bool ready = false, destroyed = false, dirty = true, justFired = false;
  bool stateApplied = false;
  State state = NEITHER;
  int lampColour = HUD_LAMP_NONE;
  float fraction = 1.0f;
  CWeapon* weapon = nullptr;
  int width = 110;
};

class CHudWeaponList : public CQTwoDElement {
 public:
  CHudWeaponList();
  ~CHudWeaponList() override;
  // Reads "WEAPONS" "width" and "position" of the section (null: keep), then with a HUD and
  // its owner takes the owner's weapons and refreshes; without them it forgets both.
  void Layout(CHud* hud, const qRdrValue* section);
  void SetPosition(int x, int y) override;
  // Rows from the fire groups, the bracket, the equipment panel below or beside.
  void Rebuild();
  // Each visible row refreshed with its marker; the weapon after the selected one's row (or
  // the first row's).
  CWeapon* UpdateRows();
  CWeapon* Refresh() {
    Rebuild();
    return UpdateRows();
  }
  void SetDirty() { dirty = true; }
  // A visible row shows a weapon of that type (0 .. 36) whose bar just left the full state.
  bool WeaponJustFired(int weaponTypeId) const;
  // The rows as the player reads them after a rebuild, with what asked for it, to the event
  // log ("hud weapons").
  void LogRows();
  void Update(float dt) override;
  void Show(float seconds) override;
  void Hide() override;
  const qTwoDRect* GetRect() override { return &backdrop.rect; }
  CWeaponSet* GetWeaponSet() const;

  // The weapon code tells of a change of groups, selection or rounds: every HUD showing that
  // set rebuilds its list at its next update. Counted (tests).
  static void WeaponSetChanged(const CWeaponSet* set, const char* cause = "weapons");
  static int& changeCount();

  CHud* hud = nullptr;
  CMech* mech = nullptr;
  CQTwoDPolyline bracket;
  Image* selectImage = nullptr;
  Image* chainImage = nullptr;
  CHudWeaponEntry rows[HUD_WEAPON_ROWS];
  CHudPanel backdrop;
  int width = 110;
  int rowsUsed = 0;
  bool dirty = false;
  bool rebuildPending = false;
  std::string pendingCauses;  // what asked for the pending rebuild, "," between causes
  CWeapon* nextWeapon = nullptr;
};

class CHudEquipmentEntry : public CMechText {
 public:
  CHudEquipmentEntry();
  // Type -1 hides the row; otherwise lamp, font and count by type.
  void Set(CMech* mech, int type);
  void Layout(int x, int y, int width);
  void Update(float dt) override;

  CMechText count;
  CQTwoDImage lamp;
  int type = -1;
  int lampColour = HUD_LAMP_NONE;
  std::string font;  // the text's font name
  bool countShown = false;
};

class CHudEquipment : public CQTwoDElement {
 public:
  CHudEquipment();
  // Reads "EQUIPMENT" "width" and "position" (null: keep); with a HUD and owner places the
  // panel and works out whether it stands below the weapon list (weapons + items <= 16).
  bool Layout(CHud* hud, const qRdrValue* section);
  // Below the list: y + extra; beside it: x - (width + 15). Nothing when the place is the same.
  void SetPosition(int x, int y, int extra);
  // Rows in the type order, one per item carried, at most 16.
  void Refresh();
  void Update(float dt) override;
  const qTwoDRect* GetRect() override { return &rect; }
  // Items of the listed types the mech carries (at least 0).
  static int ListedItems(CMech* mech);

  CHud* hud = nullptr;
  CHudEquipmentEntry rows[HUD_EQUIPMENT_ROWS];
  CHudPanel backdrop;
  bool placedBelow = true;
  int width = 110;
  int rowsShown = 0;
  qTwoDRect rect{530, 30, 640, 30};

 private:
  void Place(int x, int y, int extra, bool force);
};

// Sets the text to whole, or when that is wider than room pixels (room > 0) to its longest
// start that fits with "..." after it (at least one letter and the dots); the text set.
std::string FitText(CQTwoDTextWindow& text, const std::string& whole, int room);

// The equipment types the panel lists, in its order.
extern const int kHudEquipmentOrder[8];
