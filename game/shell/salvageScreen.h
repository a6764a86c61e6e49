// The salvage screen SALVAGEDIALOG: the player moves salvage between the mission's salvage and
// the pilot's own inventory, taking within the field-base allowance (300 tons and 2 chassis a
// field base), returning freely; the pilot's lance and carried chassis are shown as icons.
//
// - Salvage screen (salvageScreen.*): CSalvageState / CSalvageDialog (SALVAGEDIALOG of
//   "dlgSalvage.qrd"); the moves are SalvageTakeItem / SalvageReturnItem with the units per click
//   of SalvageTakeUnits / SalvageReturnUnits within 300 t and 2 chassis a field base.
#pragma once

#include <memory>
#include <string>

#include "shell/winState.h"
#include "ui/dialogState.h"
#include "ui/salvageList.h"
#include "ui/widgets.h"

class CSalvageInventory;
class CSalvageItem;

// Units one click moves: returning (no allowance) and taking with free tons left (chassis:
// 1; the chassis allowance is the caller's).
int SalvageReturnUnits(const CSalvageItem& item);
int SalvageTakeUnits(const CSalvageItem& item, float freeTons);
// The tonnage of every item of an inventory.
float SalvageInventoryTonnage(const CSalvageInventory& inventory);
// Moves one click's units of the pilot's item back to the mission list; true when moved.
bool SalvageReturnItem(CSalvageItem* item, CSalvageInventory& pilot, CSalvageInventory& mission);
// Moves one click's units of the mission's item to the pilot within the allowance of n field
// bases; true when both allowance checks passed.
bool SalvageTakeItem(CSalvageItem* item, CSalvageInventory& mission, CSalvageInventory& pilot, int allowance);
// "%.1f %s": tons always with one decimal.
std::string SalvageTonsText(float tons, const char* unit);

class CSalvageDialog : public CQTwoDCommandDialog {
 public:
  explicit CSalvageDialog(CDialogState* state);
  ~CSalvageDialog() override;
  void OnCommand(int id, int a, intptr_t row) override;
  void Refresh();

  CSalvageInventory* PilotInventory() const;
  CSalvageInventory* MissionInventory() const;
  int Allowance() const;

  CQTwoDImage background;
  CSalvageList missionList{12}, pilotList{11};
  CQTwoDButton text;
  CIconButton accept{10};
  CWinPilotButton lance[4];
  CWinPilotButton carried[6];
  bool loaded = false;

 private:
  CDialogState* state_;
};

class CSalvageState : public CDialogState {
 public:
  CSalvageState() : CDialogState("Salvage State") {}
  int Enter() override;
  void Exit() override;
  void OnEscape() override {}
};

// The state the briefing pushes.
CSalvageState* GameSalvageState();
