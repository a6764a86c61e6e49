// The salvage screen and its state.
#include "shell/salvageScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/options.h"
#include "mech/mechLib.h"
#include "mech/mechSalvage.h"
#include "mech/weaponDef.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qUtil.h"
#include "shell/app.h"
#include "world/mission.h"

namespace {

// Armour (equipment 1 and 2) is counted in half tons.
bool halfTonEquipment(const CSalvageItem& item) {
  return item.GetKind() == SALVAGE_EQUIPMENT && (item.GetId() == 1 || item.GetId() == 2);
}

// Null when there is no pilot, no current record, or a record of another kind; the kind is checked
// before the cast because static_cast does no check of its own.
CCampaignRecord* currentCampaign() {
  CPilotProfile* pilot = GetCurrentPilot();
  CPilotRecord* record = pilot ? pilot->CurrentRecord() : nullptr;
  return record && record->GetKind() == PILOT_RECORD_CAMPAIGN ? static_cast<CCampaignRecord*>(record) : nullptr;
}

std::string message(int id) {
  // A null result becomes an empty text, since a std::string must not be built from a null
  // pointer.
  const char* s = qLocGetString(id);
  return s ? s : "";
}

}  // namespace

// ---- rules -----------------------------------------------------------------------------------------

int SalvageReturnUnits(const CSalvageItem& item) {
  switch (item.GetKind()) {
    case SALVAGE_AMMO: return CWeaponDef::MaxAmmo(item.GetId(), item.count);
    case SALVAGE_EQUIPMENT:
      if (halfTonEquipment(item)) {
        // The step is chosen by the stack's weight in tons but returned in half tons: a count of
        // 60 is 30 t, which gives 10 units, or 5 t a click. A count of 19 (9.5 t) still goes one
        // unit at a time.
        const float h = static_cast<float>(item.count) * 0.5f;
        return h < 10 ? 1 : h < 20 ? 2 : h < 50 ? 10 : h < 200 ? 20 : h < 500 ? 40 : 100;
      }
      return 1;
    default: return 1;
  }
}

int SalvageTakeUnits(const CSalvageItem& item, float freeTons) {
  switch (item.GetKind()) {
    case SALVAGE_AMMO: return CWeaponDef::MaxAmmo(item.GetId(), item.count);
    case SALVAGE_EQUIPMENT:
      if (halfTonEquipment(item)) {
        // Only whole free tons count: 3.7 t free gives 3 * 2 = 6 half tons, and 0.9 t or a
        // negative rest gives 0, so the click moves nothing.
        const int halves = freeTons > 0.0f ? static_cast<int>(std::floor(freeTons)) * 2 : 0;
        return std::min(item.count, halves);
      }
      return 1;
    default: return 1;
  }
}

float SalvageInventoryTonnage(const CSalvageInventory& inventory) {
  float tons = 0.0f;
  for (const CSalvageItem* item : inventory.Items())
    if (item) tons += item->GetTonnage(-1);
  return tons;
}

bool SalvageReturnItem(CSalvageItem* item, CSalvageInventory& pilot, CSalvageInventory& mission) {
  if (!item) return false;
  // The step can exceed what is left of the stack, so it is capped at the count; an empty stack
  // stops at the next check.
  const int u = std::min(SalvageReturnUnits(*item), item->count);
  if (u <= 0) return false;
  // The mission's list must accept the units before the pilot loses them, so a refused add leaves
  // the pilot's stack as it was.
  if (!mission.AddItem(item, u)) return false;
  pilot.RemoveItem(item, u);
  return true;
}

bool SalvageTakeItem(CSalvageItem* item, CSalvageInventory& mission, CSalvageInventory& pilot, int allowance) {
  if (!item) return false;
  // Both limits grow with the allowance: two field bases give 600 t and 4 chassis, and with none
  // both limits are zero.
  const float limit = SalvageTonnageFactor() * static_cast<float>(allowance);
  const float used = SalvageInventoryTonnage(pilot);
  int u;
  // Chassis go one at a time while a place is free: with 4 allowed and 3 carried, 4 - 3 leaves
  // one, and with 4 carried the click moves nothing.
  if (item->GetKind() == SALVAGE_CHASSIS)
    u = SalvageCountFactor() * allowance - pilot.CountChassis() >= 1 ? 1 : 0;
  else
    u = std::min(SalvageTakeUnits(*item, limit - used), item->count);
  if (u <= 0) return false;
  // This applies to chassis too, and is needed for the kinds whose step ignores the free tons.
  // Reaching the limit exactly is allowed.
  if (used + item->GetTonnage(u) > limit) return false;
  if (pilot.AddItem(item, u)) mission.RemoveItem(item, u);
  return true;
}

std::string SalvageTonsText(float tons, const char* unit) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.1f %s", static_cast<double>(tons), unit ? unit : "");
  return buffer;
}

// ---- list ------------------------------------------------------------------------------------------

void CSalvageList::Fill(const CSalvageInventory* inventory) {
  // The blank row 0 shifts the items to rows from 1 up, which is why row handlers test for row >=
  // 1. Each row's value is the item's raw pointer, so the list must be filled again after the
  // inventory changes.
  ClearItems();
  AddItem("", 0);
  if (inventory)
    for (CSalvageItem* item : inventory->Items())
      if (item) AddItem(item->GetDisplayName(), reinterpret_cast<intptr_t>(item));
  Layout();
}

CSalvageItem* CSalvageList::ItemOfRow(int row) const {
  return row >= 1 ? reinterpret_cast<CSalvageItem*>(GetItemValue(row)) : nullptr;
}

void CSalvageList::Notify(int a, int b) {
  // A chosen row goes to the dialog as a click on that row.
  if (a == 10 && b >= 1) CListControl::Notify(0, b);
}

// ---- dialog ----------------------------------------------------------------------------------------

CSalvageDialog::CSalvageDialog(CDialogState* state) : CQTwoDCommandDialog(state), state_(state) {
  // The returned setting is kept and put back after loading, so the change to 0 lasts only for the
  // load.
  const int fast = OptionsSetFastMenu(0);
  loaded = LoadFile("dlgSalvage.qrd", "SALVAGEDIALOG", 1);
  if (loaded) {
    BindPrimitive(&background, "BACKGROUND");
    BindButton(&missionList, "MISSION_SALVAGE");
    BindButton(&pilotList, "PLAYER_SALVAGE");
    BindButton(&text, "SALVAGE_TEXT");
    BindButton(&accept, "ICON_ACCEPT");
    // All four icons are bound to the same template and would lie on one another, so each is
    // shifted by its index: the third goes 120 to the right. Their command ids 4 to 7 have no case
    // in OnCommand.
    for (int k = 0; k < 4; ++k) {
      BindButton(&lance[k], "ICON_PILOT");
      lance[k].commandId = 4 + k;
      lance[k].SetPosition(lance[k].GetX() + 60 * k, lance[k].GetY() - 70);
    }
    // The carried chassis in two rows of three under the lance, each named below its icon.
    for (int i = 0; i < 6; ++i) {
      BindButton(&carried[i], "ICON_PILOT");
      const int c = i % 3, r = i / 3;
      carried[i].commandId = -1;
      // Icon 4 is column 1, row 1, so it moves by 60 and 130. Its labels have positions of their
      // own and need the same shift.
      const int dx = 60 * c, dy = 30 + 100 * r;
      carried[i].SetPosition(carried[i].GetX() + dx, carried[i].GetY() + dy);
      for (CQTwoDLabel* l : carried[i].normalLabels)
        if (l) l->SetPosition(l->GetX() + dx, l->GetY() + dy);
    }
  }
  OptionsSetFastMenu(fast);
  SetActive(1);
  Refresh();
}

CSalvageDialog::~CSalvageDialog() {
  // The widgets are members and are destroyed before the base class's destructor runs, so they are
  // taken out of the dialog while they still exist.
  Remove(&background);
  Remove(&missionList);
  Remove(&pilotList);
  Remove(&text);
  Remove(&accept);
  for (auto& b : lance) Remove(&b);
  for (auto& b : carried) Remove(&b);
}

CSalvageInventory* CSalvageDialog::PilotInventory() const {
  CPilotProfile* pilot = GetCurrentPilot();
  return pilot ? pilot->GetInventory() : nullptr;
}

CSalvageInventory* CSalvageDialog::MissionInventory() const {
  if (CCampaignRecord* c = currentCampaign()) return &c->missionSalvage;
  return &Mission().salvage;
}

int CSalvageDialog::Allowance() const {
  // Without a campaign record the allowance is 0: chassis cannot be taken, while returning items
  // does not consult it.
  const CCampaignRecord* c = currentCampaign();
  return c ? c->fieldBaseAllowance : 0;
}

void CSalvageDialog::OnCommand(int id, int, intptr_t row) {
  CSalvageInventory* pilot = PilotInventory();
  CSalvageInventory* mission = MissionInventory();
  // The ids are those given to the widgets in the class: 10 accepts, 11 is a row of the pilot's
  // list, which goes back, and 12 a row of the mission's list, which is taken.
  switch (id) {
    case 10:
      if (CQMechApp* app = qMechApp()) app->PopState(0);
      break;
    case 11:
      if (row >= 1 && pilot && mission) {
        SalvageReturnItem(pilotList.ItemOfRow(static_cast<int>(row)), *pilot, *mission);
        Refresh();
      }
      break;
    case 12:
      if (row >= 1 && pilot && mission &&
          SalvageTakeItem(missionList.ItemOfRow(static_cast<int>(row)), *mission, *pilot, Allowance()))
        Refresh();
      break;
    default: break;
  }
}

void CSalvageDialog::Refresh() {
  CPilotProfile* profile = GetCurrentPilot();
  CPilotRecord* record = profile ? profile->CurrentRecord() : nullptr;
  const int n = Allowance();
  const float limit = SalvageTonnageFactor() * static_cast<float>(n);
  const int chassisLimit = SalvageCountFactor() * n;
  // The constructor calls this even when loading failed, so the icons are touched only after a
  // successful load.
  if (loaded) {
    for (int k = 0; k < 4; ++k) {
      CMechSlot* slot = record ? record->GetMechSlot(k) : nullptr;
      if (slot && slot->chassisId >= 0)
        lance[k].SetIcon(slot->chassisId, k < record->GetMechSlotCount() ? 1 : 3);
      else
        lance[k].SetIcon(CMechSlotIcon::kNone, 3);
      for (CQTwoDLabel* l : lance[k].normalLabels)
        if (l) l->Hide();
    }
    // A stack takes one icon per chassis, up to the six there are. With a limit of 2 and one
    // carried, the first icon shows it, the second stands empty and the other four are hidden.
    int used = 0;
    if (CSalvageInventory* inv = PilotInventory())
      for (const CSalvageItem* item : inv->Items())
        for (int u = 0; item && item->GetKind() == SALVAGE_CHASSIS && u < item->count && used < 6; ++u) {
          CWinPilotButton& b = carried[used++];
          b.Show(-1.0f);
          b.SetIcon(item->GetId(), 1);
          b.nameLabel.SetText("");
          if (!b.normalLabels.empty() && b.normalLabels[0])
            b.normalLabels[0]->SetText(CMechLib::ChassisName(item->GetId()));
        }
    for (int i = used; i < 6; ++i) {
      CWinPilotButton& b = carried[i];
      if (i < chassisLimit) {
        b.Show(-1.0f);
        b.SetIcon(CMechSlotIcon::kNone, 3);
        if (!b.normalLabels.empty() && b.normalLabels[0]) b.normalLabels[0]->SetText("");
      } else {
        b.Hide();
      }
    }
  }
  pilotList.Fill(PilotInventory());
  missionList.Fill(MissionInventory());
  // Labels 3 to 5 are written below, so at least six must exist.
  if (text.normalLabels.size() >= 6) {
    const std::string tons = message(580);
    const float carriedTons = PilotInventory() ? SalvageInventoryTonnage(*PilotInventory()) : 0.0f;
    text.normalLabels[3]->SetText(SalvageTonsText(carriedTons, tons.c_str()).c_str());
    text.normalLabels[4]->SetText(SalvageTonsText(limit, tons.c_str()).c_str());
    char buffer[256] = {};
    if (n == 1)
      qLocFormat(buffer, sizeof buffer, 356, 1);
    else
      qLocFormat(buffer, sizeof buffer, 355, n);
    text.normalLabels[5]->SetText(buffer);
  }
}

// ---- state -----------------------------------------------------------------------------------------

int CSalvageState::Enter() {
  // Any earlier dialog goes first, and the new one is in place before the base class enters; Exit
  // runs in the reverse order.
  DropDialog();
  dialog_ = new CSalvageDialog(this);
  return CDialogState::Enter();
}

void CSalvageState::Exit() {
  CDialogState::Exit();
  DropDialog();
}

CSalvageState* GameSalvageState() {
  static CSalvageState state;
  return &state;
}
