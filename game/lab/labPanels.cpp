// The lab's info panels and the loadout summary.
#include "lab/labPanels.h"

#include <cmath>
#include <cstdio>

#include "common/shellUtil.h"
#include "lab/labKeys.h"
#include "lab/labMenu.h"
#include "lab/labState.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "pilot/pilotRecords.h"
#include "qImage.h"
#include "qReader.h"
#include "qUtil.h"

namespace {

WinFont* fontNamed(const char* name) {
  WinFont* f = name ? qImgWinFontGet(name) : nullptr;
  if (f) qImgWinFontRelease(f);  // the font table keeps its fonts until it is freed
  return f;
}

std::string number(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  DecimalPointToComma(buf);
  return buf;
}

std::string message(int id) {
  const char* t = qLocGetString(id);
  return t ? t : "";
}

}  // namespace

// The unit is a text id, so the speed rows of the mech data panel use this too.
std::string LabMassText(float value, int unitId) { return number("%.1f", value) + " " + message(unitId); }

// ---- the panel base ----------------------------------------------------------------------------
CLabInfoPanel::CLabInfoPanel(int n) {
  // Each row is allocated on its own, so its address stays fixed; LoadButton hands pointers to the
  // label and value to the dialog.
  for (int i = 0; i < n; ++i) rows.push_back(std::make_unique<CLabInfoRow>());
  alternate.assign(size_t(n), false);
}

CLabInfoPanel::~CLabInfoPanel() = default;

int CLabInfoPanel::LoadButton(const qRdrValue* node, CQTwoDDialog* owner) {
  const int r = CQTwoDButton::LoadButton(node, owner);
  if (const char* n = qRdrGetString(node, "LABEL_FONT")) labelFont = fontNamed(n);
  if (const char* n = qRdrGetString(node, "VALUE_FONT")) valueFont = fontNamed(n);
  if (const char* n = qRdrGetString(node, "ALTERNATE_FONT")) alternateFont = fontNamed(n);
  auto report = [&](const char* key, const char* what) {
    if (owner) owner->ReportEntry(key, what);
  };
  // LabReadInt and LabReadPair answer below 0 for a malformed entry, above 0 for one that was
  // read, and 0 for an absent one, which leaves the default without a report.
  int w = 0;
  if (LabReadInt(node, "WIDTH", &w) < 0)
    report("WIDTH", "is not a number; the default width stays");
  else if (LabReadInt(node, "WIDTH", &w) > 0)
    width = w;
  int xy[2];
  int got = LabReadPair(node, "SPACING", xy);
  // The result is tested before xy[1], because xy has no value when the entry is absent. A pitch
  // below 1 is refused, as the rows would fall on top of each other.
  if (got < 0 || (got > 0 && xy[1] < 1))
    report("SPACING", "is not two numbers with a row pitch of 1 or more; the default spacing stays");
  else if (got > 0)
    spacing[0] = xy[0], spacing[1] = xy[1];
  got = LabReadPair(node, "OFFSET", xy);
  if (got < 0)
    report("OFFSET", "is not two numbers; the default offset stays");
  else if (got > 0)
    offset[0] = xy[0], offset[1] = xy[1];
  got = LabReadPair(node, "POSITION", xy);
  if (got < 0)
    report("POSITION", "is not two numbers; the panel stays where it was");
  else if (got > 0)
    position[0] = xy[0], position[1] = xy[1];
  else
    position[0] = LabLayoutValue(GetX()), position[1] = LabLayoutValue(GetY());
  for (auto& row : rows) {
    if (owner) owner->Add(&row->label), owner->Add(&row->value);
    if (labelFont) row->label.SetFont(labelFont);
    if (valueFont) row->value.SetFont(valueFont);
  }
  // Virtual, so CLabChassisData's own arrangement is applied here. It has to follow the reads
  // above, which set the position, offset and spacing it uses.
  LayoutRows();
  return r;
}

void CLabInfoPanel::PlaceRow(int i, int x, int y) {
  rows[size_t(i)]->label.SetPosition(x, y);
  rows[size_t(i)]->value.SetPosition(x + width, y);
}

void CLabInfoPanel::LayoutRows() {
  // The first spacing number indents the whole column and the second is the row pitch. With
  // position 100, offset 5 and pitch 14, row 3 stands at y 100 + 5 + 42 = 147.
  const int x = position[0] + offset[0] + spacing[0];
  for (int i = 0; i < int(rows.size()); ++i) PlaceRow(i, x, position[1] + offset[1] + i * spacing[1]);
}

void CLabInfoPanel::Show(float seconds) {
  CQTwoDButton::Show(seconds);
  for (auto& row : rows) row->label.Show(seconds), row->value.Show(seconds);
}

void CLabInfoPanel::Hide() {
  CQTwoDButton::Hide();
  for (auto& row : rows) row->label.Hide(), row->value.Hide();
}

void CLabInfoPanel::SetRow(int i, const char* label, const char* value, bool alt) {
  // A row number outside the panel is ignored.
  if (i < 0 || i >= int(rows.size())) return;
  CLabInfoRow& row = *rows[size_t(i)];
  row.label.SetText(label ? label : "");
  alternate[size_t(i)] = alt;
  // The font is chosen on every call, so a row that was marked returns to the normal font once alt
  // is false. A font that was not loaded leaves the current one in place.
  WinFont* f = alt ? alternateFont : valueFont;
  if (f) row.value.SetFont(f);
  row.value.SetText(value ? value : "");
}

void CLabInfoPanel::SetRowId(int i, int labelId, const char* value, bool alt) {
  SetRow(i, message(labelId).c_str(), value, alt);
}

// ---- mech data ---------------------------------------------------------------------------------
int CLabMechData::LoadButton(const qRdrValue* node, CQTwoDDialog* owner) {
  const int r = CLabInfoPanel::LoadButton(node, owner);
  LabBindNested(owner, node, &ENDOSTEEL, "ENDOSTEEL");
  ENDOSTEEL.Clear();
  // Each item's value equals its index: 0 without endo steel, 1 with it. Set selects by index and
  // Step reads the value back, so the order matters.
  ENDOSTEEL.AddItem(message(722).c_str(), 0);
  ENDOSTEEL.AddItem(message(604).c_str(), 1);
  ENDOSTEEL.SetWrap(1);
  return r;
}

void CLabMechData::Show(float seconds) {
  CLabInfoPanel::Show(seconds);
  ENDOSTEEL.Show(seconds);
}

void CLabMechData::Hide() {
  CLabInfoPanel::Hide();
  ENDOSTEEL.Hide();
}

void CLabMechData::Set(const CMechConfig* c) {
  // Category 8 is the mass the chassis may carry and -1 the current total. Both speeds are worked
  // out from the first, so they don't change as the mech is loaded.
  const float t = c ? c->GetMass(8) : 0.0f;
  const float total = c ? c->GetMass(-1) : 0.0f;
  SetRowId(0, 583, LabMassText(c ? c->engine.TopSpeed(t, true) : 0.0f, 581).c_str());
  SetRowId(1, 582, LabMassText(c ? c->engine.TopSpeed(t, false) : 0.0f, 581).c_str());
  // The total is drawn in the alternate font while it exceeds the limit.
  SetRowId(2, 602, LabMassText(total, 580).c_str(), total > t);
  SetRowId(3, 603, LabMassText(t, 580).c_str());
  if (ENDOSTEEL.ItemCount() >= 2) ENDOSTEEL.SetSelection(c && c->endoSteel ? 1 : 0);
}

// Both checks come before the button steps, so a refusal leaves the button and the configuration
// in agreement.
void CEndoSteelToggle::Step(int delta) {
  CLabMenu* menu = LabMenu();
  CMechConfig* c = CLabMenu::Config();
  if (!c || selection < 0) return;
  const float t = c->GetMass(8);
  if (c->endoSteel) {
    // Taking endo steel out replaces mass category 3 with a tenth of the limit. At a limit of 50
    // with a total of 50 and 2.5 in category 3, the result is 50 - 2.5 + 5 = 52.5, so the change
    // is refused and 2.5 is reported as the excess.
    const float total = c->GetMass(-1) - c->GetMass(3) + t * 0.1f;
    if (total > t) {
      if (menu) menu->MESSAGE_AREA.Print(3538, number("%.1f", total - t).c_str());
      return;
    }
  } else {
    // Putting endo steel in needs 7 free slots on a tech base 1 chassis and 14 on others. With 6
    // free on the former, the message names 7 and 6.
    const int needed = CMechLib::ChassisTechBase(c->chassis) == 1 ? 7 : 14;
    const int free = c->GetFreeSlots();
    if (free < needed) {
      if (menu) menu->MESSAGE_AREA.Print(3537, needed, free);
      return;
    }
  }
  CCycleButton::Step(delta);
  // Read after the base step, when the selection already holds the new choice. The free slots are
  // recomputed after that, from the changed flag.
  c->endoSteel = uint8_t(GetItemValue(selection) != 0);
  c->modified = 1;
  c->UpdateFreeSlots();
  if (menu) menu->Refresh();
}

// ---- mass breakdown ----------------------------------------------------------------------------
void CLabChassisData::LayoutRows() {
  const int x = position[0] + offset[0] + spacing[0];
  const int y0 = position[1] + offset[1];
  for (int i = 0; i < 8 && i < int(rows.size()); ++i) PlaceRow(i, x, y0 + i * spacing[1]);
  if (rows.size() >= 10) {
    // The last two rows, total and limit, are set off by half a pitch. With a pitch of 14, row 7
    // is at 98, row 8 at 112 + 7 = 119 and row 9 at 133.
    const int y9 = y0 + 8 * spacing[1] + spacing[1] / 2;
    PlaceRow(8, x, y9);
    PlaceRow(9, x, y9 + spacing[1]);
  }
}

void CLabChassisData::Set(const CMechConfig* c) {
  // Pairs each row's label text with its GetMass category, in row order. The last two must stay
  // the total (-1) and the limit (8), since LayoutRows sets those rows apart.
  static const struct {
    int label, category;
  } table[10] = {{595, 0}, {605, 1}, {726, 2}, {606, 3}, {607, 4}, {661, 5}, {662, 6}, {663, 7}, {602, -1}, {608, 8}};
  for (int i = 0; i < 10; ++i)
    SetRowId(i, table[i].label, LabMassText(c ? c->GetMass(table[i].category) : 0.0f, 580).c_str());
}

// ---- engine table ------------------------------------------------------------------------------
CLabEngineTable::CLabEngineTable() : CLabInfoPanel(5) {}

int CLabEngineTable::LoadButton(const qRdrValue* node, CQTwoDDialog* owner) {
  const int r = CLabInfoPanel::LoadButton(node, owner);
  // One entry in the file serves two arrows. Even indices point right and odd ones left; 0 and 1
  // belong to the rating, 2 and 3 to the engine kind.
  if (qRdrFind(node, "TOGGLE_RIGHT")) {
    LabBindNested(owner, node, &arrows[0], "TOGGLE_RIGHT");
    LabBindNested(owner, node, &arrows[2], "TOGGLE_RIGHT");
  }
  if (qRdrFind(node, "TOGGLE_LEFT")) {
    LabBindNested(owner, node, &arrows[1], "TOGGLE_LEFT");
    LabBindNested(owner, node, &arrows[3], "TOGGLE_LEFT");
  }
  return r;
}

void CLabEngineTable::Show(float seconds) {
  CLabInfoPanel::Show(seconds);
  for (auto& a : arrows) a.Show(seconds);
}

void CLabEngineTable::Hide() {
  CLabInfoPanel::Hide();
  for (auto& a : arrows) a.Hide();
}

void CLabEngineTable::Set(const CMechConfig* c) {
  if (!c) {
    for (int i = 0; i < 5; ++i) SetRow(i, "", "");
    return;
  }
  const CEngineRating& e = c->engine;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d", e.GetRating());
  SetRowId(0, 575, buf);
  SetRowId(1, 576, e.GetName());
  SetRowId(2, 578, message(e.xl ? 577 : 722).c_str());
  SetRowId(3, 579, LabMassText(e.GetMass(), 580).c_str());
  std::snprintf(buf, sizeof buf, "%d", e.GetCriticalSlots(CMechLib::ChassisTechBase(c->chassis)));
  SetRowId(4, 584, buf);
  // Read from the placed rows, so the arrows follow whatever position and spacing were loaded. For
  // a value at x 200 they go to 250 and 190.
  const int vx1 = rows[0]->value.GetX(), vy1 = rows[0]->value.GetY();
  const int vx3 = rows[2]->value.GetX(), vy3 = rows[2]->value.GetY();
  // Each pair brackets its value: up (right) 50 pixels after the value's start, down (left)
  // 10 pixels before it.
  arrows[0].SetPosition(vx1 + 50, vy1 + 2);
  arrows[1].SetPosition(vx1 - 10, vy1 + 2);
  arrows[2].SetPosition(vx3 + 50, vy3 + 2);
  arrows[3].SetPosition(vx3 - 10, vy3 + 2);
  const CMechDefinition* def = CMechLib::ChassisDefinition(c->chassis);
  const int rating = e.GetRating();
  // The rating arrows stop at the chassis limits: with limits of 100 and 300, an engine rated 300
  // can only go down. Without a chassis definition both are disabled.
  arrows[0].SetEnabled(def && rating < def->engineMax);
  arrows[1].SetEnabled(def && def->engineMin < rating);
  // The engine kind can be changed only on a configuration whose user flag is set.
  arrows[2].SetEnabled(c->user != 0);
  arrows[3].SetEnabled(c->user != 0);
  for (auto& a : arrows) a.UpdateState();
}

// ---- loadout -----------------------------------------------------------------------------------
void CLabLoadoutList::Fill(const CMechConfig* c) {
  ClearItems();
  if (!c) return;
  char buf[256];
  // Gives one row per weapon id and tech. Two of tech 1 and one of tech 2 with 20 rounds between
  // them make two rows, counting 2 and 1, and both show 20.
  for (int id = 0; id < CMechLib::kWeaponCount; ++id)
    for (int tech = 1; tech <= 2; ++tech) {
      // Rounds carry no tech base: the weapon's rows of either tech show all its rounds.
      int n = 0, rounds = 0;
      for (const CSalvageItem* it : c->Items()) {
        if (it->GetKind() == SALVAGE_WEAPON && it->GetId() == id && it->GetSubValue() == tech)
          n += std::max(1, it->count);
        if (it->GetKind() == SALVAGE_AMMO && it->GetId() == id) rounds += it->count;
      }
      if (n == 0) continue;
      if (CMechLib::WeaponUsesAmmo(id))
        qLocFormat(buf, sizeof buf, 453, n, CMechLib::WeaponDisplayName(id), rounds);
      else
        std::snprintf(buf, sizeof buf, "%2d %s", n, CMechLib::WeaponDisplayName(id));
      AddItem(buf, 0);
    }
  AddItem("", 0);
  // The engine's own ten sinks count with those fitted: the mech cools with all of them.
  qLocFormat(buf, sizeof buf, 3915, c->CountHeatSinks() + CMechConfig::BaseHeatSinks(),
             message(c->doubleSinks ? 464 : 463).c_str());
  AddItem(buf, 0);
  for (int id = 0; id < CMechLib::kEquipmentCount; ++id) {
    // These ids are left out of the summary; 1 and 2 are the ones RemoveUnit on the armour page
    // looks up as armour.
    if (id == 1 || id == 2 || id == 9 || id == 10) continue;
    for (int tech = 1; tech <= 2; ++tech) {
      int n = 0;
      for (const CSalvageItem* it : c->Items())
        if (it->GetKind() == SALVAGE_EQUIPMENT && it->GetId() == id && it->GetSubValue() == tech)
          n += std::max(1, it->count);
      if (n == 0) continue;
      std::snprintf(buf, sizeof buf, "%2d %s", n, CMechLib::EquipmentDisplayName(id));
      AddItem(buf, 0);
    }
  }
}
