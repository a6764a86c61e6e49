// The lab's screen: LABMENU of "dlgVantryII.qrd" with its pages, the command table of its
// widgets and the refresh that rebuilds every panel from the current mech slot.
//
// - labMenu.*: CLabMenu, the screen, binds every member by name (a process-wide pointer, LabMenu(),
//   lets the widgets reach it), shows the seven pages, runs the command table 0-32 (a confirmed
//   name edit first; a refused name drops the command) with the engine step and engine kind rules,
//   and Refresh rebuilds every panel from the current slot.
#pragma once

#include <cstdint>
#include <memory>

#include "lab/labItemList.h"
#include "lab/labPages.h"
#include "lab/labPanels.h"
#include "lab/labWidgets.h"
#include "qTwoD.h"
#include "ui/widgets.h"

class CMechConfig;

inline constexpr const char* kLabMenuFile = "dlgVantryII.qrd";
inline constexpr const char* kLabMenuSection = "LABMENU";

class CLabMenu : public CQTwoDCommandDialog {
 public:
  enum Page { kChassis, kWeapons, kEquipment, kCriticals, kWeaponGroups, kMissionData, kAccept, kPages };
  enum Command {
    kCmdAccept = 6,
    kCmdSlot0 = 8,
    kCmdRename = 14,
    kCmdDelete = 15,
    kCmdSave = 16,
    kCmdPart = 18,
    kCmdEngineUp = 19,
    kCmdEngineDown = 20,
    kCmdEngineRight = 21,
    kCmdEngineLeft = 22,
    kCmdSelectAmmo = 23,
    kCmdSelectEquipment = 24,
    kCmdSelectWeapons = 25,
    kCmdSelectArmour = 26,
    kCmdSortItem = 27,
    kCmdSortQuantity = 28,
    kCmdSortItemMass = 29,
    kCmdSortSlots = 30,
    kCmdSortName = 31,
    kCmdSortMass = 32,
  };

  explicit CLabMenu(int slotCount);
  ~CLabMenu() override;
  // Whether LABMENU was found and bound.
  bool Loaded() const { return loaded; }

  void SelectPage(int page);
  void ShowPage(int page, bool show);
  void OnSlotChanged(int slot);
  void Refresh();
  void OnCommand(int id, int a, intptr_t b) override;
  bool CanEdit() const;
  void SetPartToggles(int location);
  int CurrentPage() const { return currentPage; }
  // The current slot's configuration, or null.
  static CMechConfig* Config();
  // The modified step: flag, free slots recomputed, refresh.
  void Modified(CMechConfig* c);

  CQTwoDImage TEMP_BACKGROUND;
  CLabPanelImage PANEL_LEFT, PANEL_RIGHT, PANEL_CENTER;
  CLabMessageArea MESSAGE_AREA;
  CQTwoDButton CURRENT_CHASSIS;
  CQTwoDImage ICON_GLOW, PILOT_GLOW;
  CIconButton icons[kPages] = {CIconButton(0), CIconButton(1), CIconButton(2), CIconButton(3),
                               CIconButton(4), CIconButton(5), CIconButton(6)};
  CMechSlotIcon mechIcons[12];
  CPartToggle parts[8] = {CPartToggle(6), CPartToggle(1), CPartToggle(7), CPartToggle(8),
                          CPartToggle(4), CPartToggle(5), CPartToggle(2), CPartToggle(3)};
  CLabChassisList CHASSIS_LIST;
  CLabConfigList CONFIG_LIST;
  CLabConfigEdit CONFIG_EDIT;
  CLabEngineTable ENGINE_TABLE;
  CLabWeaponGroupList WEAPONS_UNGROUPED{false}, WEAPONS_GROUPED{true};
  CQTwoDCommandButton SORT_CHASSISMASS{kCmdSortMass}, SORT_CHASSISNAME{kCmdSortName};
  CSkinCycle SKIN_LIST;
  CUnassignedList UNASSIGNED_LIST;
  CAssignedList ASSIGNED_LIST;
  std::unique_ptr<CLabArmorPage> ARMOR_TITLES;
  std::unique_ptr<CLabMechData> MECH_DATA;
  std::unique_ptr<CLabChassisData> CHASSIS_DATA;
  CLabLoadoutList LOADOUT_LIST;

 private:
  void EngineStep(CMechConfig* c, bool up);
  void EngineKind(CMechConfig* c);
  void SaveCopy();

  int slotCount;
  int currentPage = -1;
  bool loaded = false;
};

// The screen while the lab runs (null otherwise).
CLabMenu* LabMenu();
