// The lab's screen: binding, pages, the command table and the refresh.
#include "lab/labMenu.h"

#include <cstdio>

#include "common/shellUtil.h"
#include "lab/labState.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/mechSkin.h"
#include "pilot/pilotRecords.h"
#include "qError.h"
#include "qUtil.h"

namespace {

// The menu that LabMenu() hands out. The constructor sets it, and the destructor clears it only
// while it still points at the dying menu, so a newer menu stays registered.
CLabMenu* gMenu = nullptr;

// Indexed by page number: the order must match the page constants, since icons[i] is bound by
// kIconNames[i] and later enabled or selected by page.
const char* kIconNames[CLabMenu::kPages] = {"ICON_CHASSIS",     "ICON_WEAPONS",     "ICON_EQUIPMENT", "ICON_CRITICALS",
                                            "ICON_WEAPONGROUP", "ICON_MISSIONDATA", "ICON_ACCEPT"};
const char* kPartNames[8] = {"PART_HEAD", "PART_TORSO", "PART_LTORSO", "PART_RTORSO",
                             "PART_LLEG", "PART_RLEG",  "PART_LARM",   "PART_RARM"};

std::string excess(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  DecimalPointToComma(buf);
  return buf;
}

}  // namespace

CLabMenu* LabMenu() { return gMenu; }

CMechConfig* CLabMenu::Config() {
  CMechSlot* s = LabState().CurrentSlot();
  return s ? s->config : nullptr;
}

// The three heap-made panels are created before the definition is loaded because they are needed
// even when loading fails: the ShowPage calls below dereference MECH_DATA and ARMOR_TITLES either
// way.
CLabMenu::CLabMenu(int slots) : slotCount(slots) {
  gMenu = this;
  ARMOR_TITLES = std::make_unique<CLabArmorPage>();
  MECH_DATA = std::make_unique<CLabMechData>();
  CHASSIS_DATA = std::make_unique<CLabChassisData>();
  CONFIG_EDIT.SetMaxLength(CLabConfigEdit::kMaxLength);
  loaded = LoadFile(kLabMenuFile, kLabMenuSection, 1);
  if (loaded) {
    BindPrimitive(&TEMP_BACKGROUND, "TEMP_BACKGROUND");
    BindPrimitive(&PANEL_LEFT, "PANEL_LEFT");
    BindPrimitive(&PANEL_RIGHT, "PANEL_RIGHT");
    BindPrimitive(&PANEL_CENTER, "PANEL_CENTER");
    BindPrimitive(&MESSAGE_AREA, "MESSAGE_AREA");
    BindButton(&CURRENT_CHASSIS, "CURRENT_CHASSIS");
    BindPrimitive(&ICON_GLOW, "ICON_GLOW");
    for (int i = 0; i < kPages; ++i) BindButton(&icons[i], kIconNames[i]);
    BindPrimitive(&PILOT_GLOW, "PILOT_GLOW");
    for (int i = 0; i < 4; ++i) {
      // The four icons send commands 8 to 11, which OnCommand turns back into slots 0 to 3. Their
      // entry names count from 1, so slot 0 is ICON_MECH1.
      mechIcons[i].commandId = kCmdSlot0 + i;
      char name[32];
      std::snprintf(name, sizeof name, "ICON_MECH%d", i + 1);
      BindButton(&mechIcons[i], name);
      Add(&mechIcons[i].nameLabel);
    }
    for (int i = 0; i < 8; ++i) BindButton(&parts[i], kPartNames[i]);
    BindButton(&CHASSIS_LIST, "CHASSIS_LIST");
    BindButton(&CONFIG_LIST, "CONFIG_LIST");
    BindButton(&CONFIG_EDIT, "CONFIG_EDIT");
    BindButton(&ENGINE_TABLE, "ENGINE_TABLE");
    BindButton(&WEAPONS_UNGROUPED, "WEAPONS_UNGROUPED");
    BindButton(&WEAPONS_GROUPED, "WEAPONS_GROUPED");
    BindButton(&SORT_CHASSISMASS, "SORT_CHASSISMASS");
    BindButton(&SORT_CHASSISNAME, "SORT_CHASSISNAME");
    BindButton(&SKIN_LIST, "SKIN_LIST");
    BindButton(&UNASSIGNED_LIST, "UNASSIGNED_LIST");
    BindButton(&ASSIGNED_LIST, "ASSIGNED_LIST");
    BindButton(ARMOR_TITLES.get(), "ARMOR_TITLES");
    BindButton(MECH_DATA.get(), "MECH_DATA");
    BindButton(CHASSIS_DATA.get(), "CHASSIS_DATA");
    BindButton(&LOADOUT_LIST, "LOADOUT_LIST");
    FreeDefinition();
  } else {
    Q_REPORT(1, "%s: no dialog %s; the lab cannot be shown", kLabMenuFile, kLabMenuSection);
  }
  SetActive(1);
  CONFIG_EDIT.Hide();
  ENGINE_TABLE.Hide();
  // Closing each page once hides the widgets that belong to it and deselects its icon. MECH_DATA
  // and CURRENT_CHASSIS stay up, as ShowPage shows them whichever way it is called.
  for (int i = 0; i < kPages; ++i) ShowPage(i, false);
  icons[kMissionData].SetEnabled(0);
  icons[kMissionData].UpdateState();
  // Icons past the slot count are hidden; the index test inside keeps a negative count from
  // reaching outside the array.
  for (int i = slotCount; i < 4; ++i)
    if (i >= 0) mechIcons[i].Hide();
  MESSAGE_AREA.Print(3532);
}

CLabMenu::~CLabMenu() {
  SetActive(0);
  if (gMenu == this) gMenu = nullptr;
}

// The engine commands test this before passing the configuration on, which is why EngineStep and
// EngineKind use their pointer without a null check.
bool CLabMenu::CanEdit() const { return Config() && !Lab().stockOnly; }

// At most the toggles of one location stay checked; a location that no toggle carries clears them
// all.
void CLabMenu::SetPartToggles(int location) {
  for (auto& p : parts) p.SetChecked(p.partId == location);
}

void CLabMenu::SelectPage(int page) {
  // Accept is a command rather than a page: it takes the current slot's chassis out of the
  // inventory, leaves the lab and returns with currentPage unchanged.
  if (page == kAccept) {
    if (CMechSlot* s = LabState().CurrentSlot())
      if (Lab().inventory) Lab().inventory->RemoveChassis(s->chassisId);
    LabState().Leave();
    return;
  }
  if (page < 0 || page >= kPages) return;
  // The old page must close before the new one opens. Both calls write the same shared parts (the
  // assigned list's first title, the ENDOSTEEL arrows, the icon glow), and the last call wins.
  if (currentPage >= 0) ShowPage(currentPage, false);
  currentPage = page;
  ShowPage(page, true);
  Refresh();
}

void CLabMenu::ShowPage(int page, bool show) {
  MECH_DATA->Show(-1.0f);
  CURRENT_CHASSIS.Show(-1.0f);
  // The arrows go off on each call and come back only when the criticals page opens outside
  // stock-only mode, so no other page can inherit them.
  MECH_DATA->ENDOSTEEL.SetArrows(0, 0);
  auto vis = [show](CQTwoDElement& e) {
    if (show)
      e.Show(-1.0f);
    else
      e.Hide();
  };
  switch (page) {
    case kChassis: {
      if (show) PANEL_LEFT.SetLook(2), PANEL_RIGHT.SetLook(2);
      vis(CHASSIS_LIST);
      vis(CONFIG_LIST);
      vis(*CHASSIS_DATA);
      vis(LOADOUT_LIST);
      vis(SORT_CHASSISNAME);
      vis(SORT_CHASSISMASS);
      // The skin list is withheld for a multiplayer record; with no record at all it is still
      // shown.
      CPilotRecord* r = LabRecord();
      if (show && !(r && r->GetKind() == PILOT_RECORD_MULTIPLAYER))
        SKIN_LIST.Show(-1.0f);
      else
        SKIN_LIST.Hide();
      ASSIGNED_LIST.SetLabelId(0, 396);
      break;
    }
    case kCriticals:
      if (show) {
        PANEL_LEFT.SetLook(1), PANEL_RIGHT.SetLook(1);
        if (!Lab().stockOnly) MECH_DATA->ENDOSTEEL.SetArrows(1, 1);
      }
      // Hidden whether the page opens or closes, so the criticals page starts without the armour
      // titles.
      ARMOR_TITLES->Hide();
      vis(ASSIGNED_LIST);
      for (auto& p : parts) vis(p);
      vis(UNASSIGNED_LIST);
      // Passing -1 drops the part highlight that a kCmdPart command may have left on the mech.
      if (!show) LabState().HighlightPart(-1);
      ASSIGNED_LIST.SetLabelId(0, 426);
      break;
    case kWeaponGroups:
      if (show) PANEL_LEFT.SetLook(1), PANEL_RIGHT.SetLook(1);
      vis(WEAPONS_UNGROUPED);
      vis(WEAPONS_GROUPED);
      if (show) RefreshWeaponGroups();
      ASSIGNED_LIST.SetLabelId(0, 397);
      break;
    default:
      if (show) PANEL_LEFT.SetLook(1), PANEL_RIGHT.SetLook(1);
      break;
  }
  // One glow serves all the page icons, so it is hidden first and then lent to the icon of the
  // page being opened.
  ICON_GLOW.Hide();
  if (page >= 0 && page < kPages) icons[page].SetSelected(show, show ? &ICON_GLOW : nullptr);
}

// Resets all four icons unselected, with chassis -1 for a slot that is absent or past the slot
// count, then sets the chosen icon a second time with the glow.
void CLabMenu::OnSlotChanged(int slot) {
  CPilotRecord* r = LabRecord();
  for (int i = 0; i < 4; ++i) {
    CMechSlot* s = r && i < slotCount ? r->GetMechSlot(i) : nullptr;
    mechIcons[i].SetChassis(s ? s->chassisId : -1, false, nullptr);
  }
  PILOT_GLOW.Hide();
  if (CMechSlot* s = r ? r->GetMechSlot(slot) : nullptr)
    if (slot >= 0 && slot < 4) mechIcons[slot].SetChassis(s->chassisId, true, &PILOT_GLOW);
  CHASSIS_LIST.SetInventory(Lab().inventory);
  if (CMechSlot* s = LabState().CurrentSlot()) CHASSIS_LIST.SelectChassis(s->chassisId);
  Refresh();
}

void CLabMenu::Refresh() {
  CMechSlot* slot = LabState().CurrentSlot();
  CMechConfig* c = slot ? slot->config : nullptr;
  CONFIG_LIST.ClearItems();
  // A slot without a configuration still supplies its own chassis id, so the skin and
  // configuration lists can be filled and the rebuild below gets the chance to give the slot a
  // default.
  const int chassis = c ? c->chassis : slot ? slot->chassisId : -1;
  if (CMechDefinition* def = CMechLib::ChassisDefinition(chassis)) {
    SKIN_LIST.Clear();
    if (def->skins)
      for (int i = 0; i < def->skins->GetCount(); ++i) {
        CMechSkin* s = def->skins->GetSkin(i);
        // A null skin still gets a blank row. Row numbers therefore equal skin indexes, which the
        // selection below depends on.
        SKIN_LIST.AddQuiet(s ? s->GetName() : "", reinterpret_cast<intptr_t>(s));
      }
    CPilotRecord* r = LabRecord();
    // The index comes from the record's slot 0, whichever slot is current, and is 0 without that
    // slot. A negative index counts as 0; with 3 skins, an index of 3 or more selects no row.
    const CMechSlot* s0 = r ? r->GetMechSlot(0) : nullptr;
    const int index = s0 ? s0->skin : 0;
    const int pick = index < 0 ? 0 : index;
    if (pick < SKIN_LIST.ItemCount())
      SKIN_LIST.SetSelection(pick);
    else
      SKIN_LIST.selection = -1;  // shown as nothing; the preview keeps its skin
    // Starting a name edit turns these arrows off, so a refresh during the edit must not turn them
    // back on.
    if (!CONFIG_EDIT.Editing()) SKIN_LIST.SetArrows(1, 1);
    CONFIG_LIST.Rebuild();
    c = slot ? slot->config : nullptr;  // the rebuild may have given the slot its default
  }
  if (c) {
    // The free slots are recounted before the panels and lists below are filled from this
    // configuration.
    c->UpdateFreeSlots();
    if (c->modified) {
      char buf[256];
      qLocFormat(buf, sizeof buf, 3533, CMechLib::ChassisDisplayName(c->chassis));
      ASSIGNED_LIST.SetLabel(1, buf);
    } else {
      ASSIGNED_LIST.SetLabel(1, (std::string(CMechLib::ChassisDisplayName(c->chassis)) + ": " + c->name).c_str());
    }
    // The bar over the loadout names the mech shown: its chassis and configuration.
    if (!CURRENT_CHASSIS.normalLabels.empty())
      CURRENT_CHASSIS.normalLabels.front()->SetText(
          (std::string(CMechLib::ChassisDisplayName(c->chassis)) + ": " + c->name).c_str());
    CHASSIS_DATA->Set(c);
    MECH_DATA->Set(c);
    LOADOUT_LIST.Fill(c);
    ASSIGNED_LIST.source = c;
    ASSIGNED_LIST.SetConfig(c);
    // A shown critical-slot list rebuilds the stock list when it selects its location; the
    // stock list is rebuilt here only when that did not happen (nothing after it changes what
    // the stock list shows).
    const int stockRebuilds = UNASSIGNED_LIST.rebuilds;
    ASSIGNED_LIST.Rebuild();
    UNASSIGNED_LIST.source = Lab().inventory;
    if (UNASSIGNED_LIST.rebuilds == stockRebuilds) UNASSIGNED_LIST.Rebuild();
    ARMOR_TITLES->Set(c);
    ENGINE_TABLE.Set(c);
    if (currentPage == kWeaponGroups) RefreshWeaponGroups();
  } else {
    ASSIGNED_LIST.SetLabelId(1, 585);
    if (!CURRENT_CHASSIS.normalLabels.empty()) CURRENT_CHASSIS.normalLabels.front()->SetText("");
    CHASSIS_DATA->Set(nullptr);
    MECH_DATA->Set(nullptr);
    LOADOUT_LIST.Fill(nullptr);
    ASSIGNED_LIST.source = nullptr;
    ASSIGNED_LIST.SetConfig(nullptr);
    ASSIGNED_LIST.Rebuild();
    ARMOR_TITLES->Set(nullptr);
  }
  icons[kWeaponGroups].SetEnabled(c != nullptr);
  icons[kCriticals].SetEnabled(c != nullptr);
  // Resets the look of an unselected icon after its enabled state changed. The selected one is
  // skipped because this call would take its selection and glow away.
  for (int p : {int(kWeaponGroups), int(kCriticals)})
    if (!icons[p].selected) icons[p].SetSelected(false, nullptr);
  icons[kWeapons].Hide();
  icons[kEquipment].Hide();
  icons[kMissionData].Hide();
  // Accept needs each configuration in the record's slots to pass IsValid. A slot without a
  // configuration does not block it, and the loop stops at the first failure.
  bool valid = true;
  CPilotRecord* r = LabRecord();
  for (int i = 0; r && i < slotCount && valid; ++i)
    if (CMechSlot* s = r->GetMechSlot(i))
      if (s->config && !s->config->IsValid(false)) valid = false;
  icons[kAccept].SetEnabled(valid);
  icons[kAccept].UpdateState();
}

// The flag is set before the refresh because Refresh chooses the assigned list's title by it. The
// configuration must not be null.
void CLabMenu::Modified(CMechConfig* c) {
  c->modified = 1;
  c->UpdateFreeSlots();
  Refresh();
}

void CLabMenu::EngineStep(CMechConfig* c, bool up) {
  if (up) {
    // The engine is stepped up just to be weighed and then stepped back, so the limit is judged on
    // the real total. With a limit of 50, a total of 50.5 is refused with an excess of 0.5, while
    // exactly 50 goes through.
    const float t = c->GetMass(8);
    c->engine.StepUp();
    const float total = c->GetMass(-1);
    c->engine.StepDown();
    if (total > t) {
      MESSAGE_AREA.Print(3534, excess(total - t).c_str());
      return;
    }
    c->engine.StepUp();
  } else {
    c->engine.StepDown();
  }
  Modified(c);
}

void CLabMenu::EngineKind(CMechConfig* c) {
  const float t = c->GetMass(8);
  if (c->engine.xl) {
    // The standard engine is weighed on a copy, leaving the mech untouched if the change is
    // refused. A total of 50 with an XL engine of 10 and a standard one of 15 gives 55.
    CEngineRating standard = c->engine;
    standard.xl = 0;
    const float total = c->GetMass(-1) - c->engine.GetMass() + standard.GetMass();
    if (total - t >= 0.0f) {
      MESSAGE_AREA.Print(3534, excess(total - t).c_str());
      return;
    }
    c->engine.xl = 0;
  } else {
    const bool clan = CMechLib::ChassisTechBase(c->chassis) == 1;
    // Going XL needs n free slots in each of locations 7 and 8, and twice n free overall. The two
    // tests are separate: with 3 free on both sides but 5 free in the whole mech, the second one
    // refuses.
    const int n = clan ? 2 : 3;
    if (c->GetLocationFreeSlots(7) < n || c->GetLocationFreeSlots(8) < n) {
      MESSAGE_AREA.Print(3535, n);
      return;
    }
    const int whole = clan ? 4 : 6;
    if (c->GetFreeSlots() < whole) {
      MESSAGE_AREA.Print(3536, whole);
      return;
    }
    c->engine.xl = 1;
  }
  Modified(c);
}

void CLabMenu::SaveCopy() {
  CMechSlot* slot = LabState().CurrentSlot();
  if (!slot || !slot->config) return;
  CMechConfigList* list = LabConfigList(slot->config->chassis);
  if (!list) return;
  // Looked up before the append, since afterwards the copy itself would be found under that name.
  const bool existed = list->Find(slot->config->name.c_str()) != nullptr;
  auto* copy = new CMechConfig(*slot->config);
  copy->user = 1;
  list->Append(copy);
  // With a new name the copy is saved at once and both configurations count as unmodified. With a
  // name already taken nothing is written here; the name edit opens on the copy at the end
  // instead.
  if (!existed) {
    copy->modified = 0;
    slot->config->modified = 0;
    list->Save();
  }
  Refresh();
  // The refresh has just rebuilt the rows, so the copy is searched for now, and by pointer because
  // another row may bear the same name.
  for (int i = 0; i < CONFIG_LIST.ItemCount(); ++i)
    if (CONFIG_LIST.RowConfig(i) == copy) CONFIG_LIST.SelectQuiet(i);
  CONFIG_LIST.UpdateButtons();
  if (existed) {
    SKIN_LIST.SetArrows(0, 0);
    CONFIG_EDIT.BeginEdit(&CONFIG_LIST, false);
  }
}

void CLabMenu::OnCommand(int id, int a, intptr_t b) {
  // An open name edit is finished before any other command runs, and the command is dropped if the
  // edit refuses to end. Save is exempt because its own case ends the edit.
  if (id != kCmdSave && CONFIG_EDIT.Editing() && !CONFIG_EDIT.EndEdit(false)) return;
  CMechConfig* c = Config();
  switch (id) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    // Page commands use the page number as their id, so it is passed straight on.
    case kCmdAccept: SelectPage(id); break;
    case 8:
    case 9:
    case 10:
    case 11: LabState().SelectSlot(id - kCmdSlot0); break;
    case kCmdRename:
      if (c) {
        SKIN_LIST.SetArrows(0, 0);
        CONFIG_EDIT.BeginEdit(&CONFIG_LIST, true);
      }
      break;
    case kCmdDelete:
      // Only user configurations can be deleted. The list lets go of the object before it is
      // freed, the save then writes the list without it, and the refresh replaces the rows that
      // still refer to it.
      if (CMechConfig* sel = CONFIG_LIST.SelectedConfig(); sel && sel->user) {
        if (CMechConfigList* list = LabConfigList(sel->chassis)) {
          list->Remove(sel);
          delete sel;
          list->Save();
        }
        Refresh();
      }
      break;
    case kCmdSave:
      if (CONFIG_EDIT.Editing())
        CONFIG_EDIT.EndEdit(false);
      else
        SaveCopy();
      break;
    case kCmdPart:
      // The location is set before the rebuild, which lists the slots for it; the toggles and the
      // highlight then follow the same location.
      ASSIGNED_LIST.location = int(b);
      ASSIGNED_LIST.Rebuild();
      SetPartToggles(int(b));
      LabState().HighlightPart(int(b));
      break;
    case kCmdSelectAmmo:
    case kCmdSelectEquipment:
    case kCmdSelectWeapons:
    case kCmdSelectArmour: {
      // Indexed by distance from kCmdSelectAmmo, so the four command ids must stay consecutive in
      // this order. Armour shares the equipment category and differs by the armour mode flag.
      const int category[4] = {CUnassignedList::kAmmo, CUnassignedList::kEquipment, CUnassignedList::kWeapons,
                               CUnassignedList::kEquipment};
      UNASSIGNED_LIST.SetCategory(category[id - kCmdSelectAmmo], id == kCmdSelectArmour);
      UNASSIGNED_LIST.Rebuild();
      break;
    }
    // The numbers are CompareItems' kinds, which do not follow the order of the commands: quantity
    // is 2 and mass is 1.
    case kCmdSortItem: UNASSIGNED_LIST.SetSort(0); break;
    case kCmdSortQuantity: UNASSIGNED_LIST.SetSort(2); break;
    case kCmdSortItemMass: UNASSIGNED_LIST.SetSort(1); break;
    case kCmdSortSlots: UNASSIGNED_LIST.SetSort(3); break;
    case kCmdEngineUp:
    case kCmdEngineDown:
      if (CanEdit()) EngineStep(c, id == kCmdEngineUp);
      break;
    // Left and right do the same thing, as there are just two engine kinds to switch between.
    case kCmdEngineRight:
    case kCmdEngineLeft:
      if (CanEdit()) EngineKind(c);
      break;
    case kCmdSortName: CHASSIS_LIST.SetSortMode(0); break;
    case kCmdSortMass: CHASSIS_LIST.SetSortMode(1); break;
    default: break;  // 7, 12, 13, 17
  }
  (void)a;
}
