// The instant-action set-up screen.
#include "shell/actionDialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/options.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qImage.h"
#include "qReader.h"
#include "qUtil.h"
#include "shell/actionRules.h"
#include "shell/app.h"
#include "shell/mainMenu.h"
#include "shell/states.h"
#include "world/player.h"

namespace {

template <typename... A>
std::string text(int id, const A&... args) {
  char buffer[256] = {};
  // A result of zero or less gives an empty string, whatever the buffer holds by then.
  if (qLocFormat(buffer, sizeof buffer, id, args...) <= 0) return {};
  return buffer;
}

std::string text(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

// Null when the label is not a list, or the key is absent or not a string; LoadButton relies on
// this to notice a missing inactive font.
WinFont* fontOf(const qRdrValue* label, const char* key) {
  const qRdrValue* v = label && label->type == Q_RDR_LIST ? qRdrFind(label, key) : nullptr;
  return v && v->type == Q_RDR_STRING ? qImgWinFontGet(v->s) : nullptr;
}

// A saved index inside the list selects its row; any other selects nothing new.
void selectSaved(CCycleButton& b, int index) {
  if (index >= 0 && index < b.ItemCount()) b.SetSelection(index);
}

// A row the arrows stop at: "none" (-1) or a chassis whose definition the data holds. The list
// names every chassis, but one the data lacks cannot be built when the battle loads.
bool chassisRowPlayable(intptr_t value) { return value == -1 || CMechLib::ChassisDefinition(int(value)) != nullptr; }

// Steps the chassis row over the chassis the data lacks. When no row but the one shown could be
// stopped at, the step is the plain one.
template <typename Step>
void stepOverMissingChassis(CCycleButton& b, int delta, Step step) {
  // Callers use a step of zero to refresh a button, so it must reach the plain step and not search
  // for another row.
  if (delta == 0 || b.ItemCount() == 0) {
    step(delta);
    return;
  }
  const int start = b.GetSelection();
  // Each pass moves one row and stops at the first playable one. From row 0, with row 1 lacking
  // its chassis and row 2 present, two steps are taken and row 2 stays selected. The item count
  // bounds the search.
  for (int i = 0, at = start; i < b.ItemCount(); ++i) {
    step(delta);
    const int now = b.GetSelection();
    if (now == start || now == at) break;  // round to the start, or held at an end
    if (chassisRowPlayable(b.GetItemValue(now))) return;
    at = now;
  }
  // The search may have ended on a missing chassis, so the starting row is put back before the
  // single plain step.
  b.SetSelection(start);
  step(delta);
}

int selectedValue(const CCycleButton& b, int none) {
  const ListItem* it = b.GetItem(b.GetSelection());
  return it ? static_cast<int>(it->value) : none;
}

}  // namespace

// ---- cycle-button variants ------------------------------------------------------------------------------

int CLabelCycleButton::LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) {
  const int r = CCycleButton::LoadButton(node, dialog);
  const qRdrValue* label = node ? qRdrFind(node, "LABEL") : nullptr;
  activeFont = fontOf(label, "font");
  inactiveFont = fontOf(label, "inactive_font");
  // Without a font of its own the inactive label keeps the active one, so SetLabelActive(false)
  // does not set a null font when an active font exists.
  if (!inactiveFont) inactiveFont = activeFont;
  return r;
}

void CLabelCycleButton::SetLabelActive(bool on) {
  labelActive = on;
  SetLabelFont(on ? activeFont : inactiveFont);
}

int CRowCycleButton::LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) {
  const int r = CLabelCycleButton::LoadButton(node, dialog);
  const qRdrValue* v = node ? qRdrFind(node, "OFFSET") : nullptr;
  // The values are read from list[1] and list[2], and both must be integers; otherwise the offset
  // keeps its earlier value.
  if (v && v->type == Q_RDR_LIST && qRdrItemCount(v) >= 2 && v->list[1].type == Q_RDR_INT &&
      v->list[2].type == Q_RDR_INT) {
    offset[0] = v->list[1].i;
    offset[1] = v->list[2].i;
  }
  return r;
}

void CAllyButton::SetSelection(int index) {
  CRowCycleButton::SetSelection(index);
  SetLabelActive(GetItemValue(index) != -1);
}

void CAllyButton::Step(int delta) {
  // The second ally row holds -1 and 10 as a no/yes choice. Its 10 is no chassis number, so it
  // must not go through the chassis test.
  if (!chassisRow) {
    CRowCycleButton::Step(delta);
    return;
  }
  stepOverMissingChassis(*this, delta, [this](int d) { CRowCycleButton::Step(d); });
}

void CEnemyButton::Step(int delta) {
  stepOverMissingChassis(*this, delta, [this](int d) { CRowCycleButton::Step(d); });
}

// Selecting an enemy refills its configuration list and puts that list back on its first row, so a
// saved configuration has to be selected after the enemy. The label font follows the choice in
// free mode; wave mode sets it in FillFromWave.
void CEnemyButton::SetSelection(int index) {
  CRowCycleButton::SetSelection(index);
  const int chassis = static_cast<int>(GetItemValue(index));
  if (owner && owner->freeMode) SetLabelActive(chassis != -1);
  if (owner && configs) owner->FillConfigs(*this);
}

void CScenarioButton::Step(int delta) {
  // The first item added selects itself: no scenario is being left, and the lists are still
  // empty, so nothing is saved over the pilot's selections.
  if (owner && GetSelection() != -1)
    owner->ScenarioStep(delta);
  else
    CLabelCycleButton::Step(delta);
}

void CWaveButton::Step(int delta) {
  CRowCycleButton::Step(delta);
  // The selection is read after the base step, so the enemies match the wave now shown. Wave
  // values count from 0.
  if (owner) owner->FillFromWave(selectedValue(*this, 0));
}

// ---- dialog -----------------------------------------------------------------------------------------------

CActionDialog::CActionDialog(void* state) : CQTwoDCommandDialog(state) {
  loaded = LoadFile("dialog.qrd", "ACTIONDIALOG", OptionsGetFastMenu() ? 0 : 1);
  // The owners and configuration lists are linked before any item is added, because the buttons'
  // Step and SetSelection reach the dialog through them.
  scenarios.owner = this;
  waves.owner = this;
  allies[1].chassisRow = false;
  for (int i = 0; i < 6; ++i) {
    enemies[i].owner = this;
    enemies[i].configs = &configs[i];
    enemies[i].slot = i;
  }
  if (loaded) {
    const char* lineNames[4] = {"LINES", "LINES1", "LINES2", "LINES3"};
    for (int k = 0; k < 4; ++k) BindPrimitive(&lines[k], lineNames[k]);
    BindButton(&allyTitle, "ALLY_TITLE");
    BindButton(&enemyTitle, "ENEMY_TITLE");
    BindButton(&cancel, "CANCEL");
    BindButton(&accept, "ACCEPT");
    BindButton(&worlds, "DATABASE_LIST");
    BindButton(&scenarios, "SCENARIO_LIST");
    BindButton(&descriptions, "SCENARIO_DESC");
    for (int k = 0; k < 5; ++k) {
      BindButton(&allies[k], "ALLY_LIST");
      // All five buttons load the same dialog entry and so start at the same place; each is then
      // moved k offsets on. With an offset of (0, 20) the third one lands 40 lower.
      allies[k].SetPosition(allies[k].GetX() + k * allies[k].offset[0], allies[k].GetY() + k * allies[k].offset[1]);
    }
    for (int k = 0; k < 6; ++k) {
      BindButton(&enemies[k], "ENEMY_LIST");
      enemies[k].SetPosition(enemies[k].GetX() + k * enemies[k].offset[0],
                             enemies[k].GetY() + k * enemies[k].offset[1]);
      BindButton(&configs[k], "ENEMY_CONFIG_LIST");
      configs[k].SetPosition(configs[k].GetX() + k * configs[k].offset[0],
                             configs[k].GetY() + k * configs[k].offset[1]);
      // Hidden until FillConfigs has configurations to list.
      configs[k].Hide();
    }
    BindButton(&waves, "ENEMY_WAVE");
    if (OptionsGetFastMenu()) Bake();
  }
  const auto exists = [](const std::string& p) { return qFileExists(p.c_str()) != 0; };
  // World 0 is listed without a check, the others when their data exists. The item's value keeps
  // the world number, since rows close up: without world 1, world 2 sits in row 1.
  for (int w = 0; w < kActionWorlds; ++w)
    if (w == 0 || ActionWorldHasData(CMechLib::MissionKindName(w), exists))
      worlds.AddItem(text(ActionWorldMessage(w)).c_str(), w);
  // Scenario row 0 is left out, so list row 0 carries value 1. Names and descriptions are added in
  // pairs, which lets both lists share one selection index.
  for (int r = 1; r < kActionScenarioRows; ++r) {
    scenarios.AddItem(text(ActionScenario(r).nameMessage).c_str(), r);
    descriptions.AddItem(text(ActionScenario(r).descriptionMessage).c_str(), r);
  }
  worlds.SetArrows(1, 1);
  scenarios.SetArrows(1, 1);
  SetActive(1);
}

void CActionDialog::Bake() {
  // The controls whose texts and arrows change stay out of the picture: off the list while it
  // is drawn, back on it (in the same order) afterwards.
  std::vector<CQTwoDElement*> live = {&allyTitle, &enemyTitle, &worlds, &scenarios, &descriptions};
  for (auto& b : allies) live.push_back(&b);
  for (int k = 0; k < 6; ++k) {
    live.push_back(&enemies[k]);
    live.push_back(&configs[k]);
  }
  live.push_back(&waves);
  BakeDialogBackground(this, &bakedBackground, live);
  // The lines are now part of the picture and leave the list. Cancel and accept stay on it with
  // their own pictures hidden, so they remain buttons over the baked image.
  for (auto& l : lines) Remove(&l);
  cancel.SetPictureHidden(1);
  accept.SetPictureHidden(1);
  baked = true;
  SetAllFlags(QTWOD_REDRAW_INVALID);
}

// The elements are members and are destroyed before the base dialog, so they come off its list
// first. After Bake the lines are removed a second time here, so Remove has to accept an element
// already taken off.
CActionDialog::~CActionDialog() {
  Remove(&bakedBackground);
  for (auto& l : lines) Remove(&l);
  Remove(&allyTitle);
  Remove(&enemyTitle);
  Remove(&cancel);
  Remove(&accept);
  Remove(&worlds);
  Remove(&scenarios);
  Remove(&descriptions);
  for (auto& b : allies) Remove(&b);
  for (auto& b : enemies) Remove(&b);
  for (auto& b : configs) Remove(&b);
  Remove(&waves);
}

// Null without a current pilot; the callers then fall back to defaults or skip the saving.
CInstantActionRecord* CActionDialog::Record() const {
  CPilotProfile* pilot = GetCurrentPilot();
  return pilot ? pilot->InstantAction() : nullptr;
}

void CActionDialog::OnCommand(int id, int, intptr_t) {
  CQMechApp* app = qMechApp();
  // Cancelling does not save the pilot file here, but selections that ScenarioStep already wrote
  // to the record stay in it.
  if (id == kCancel) {
    if (app) app->PopState(1);
  } else if (id == kAccept) {
    Accept();
  }
  InvalidateAll();
}

void CActionDialog::FillWaves(int highest) {
  const int w = ActionLastWaveRow(highest);
  waves.Clear();
  // Values count from 0 and labels from 1: a last row of 2 gives three rows labelled with 1, 2 and
  // 3, and the third is selected.
  for (int n = 0; n <= w; ++n) waves.AddItem(text(3512, n + 1).c_str(), n);
  waves.SetSelection(w);
  const bool many = waves.ItemCount() > 1;
  waves.SetArrows(many ? 1 : 0, many ? 1 : 0);
  waves.SetLabelActive(many);
}

void CActionDialog::Refresh() {
  CInstantActionRecord* record = Record();
  // A copy, so that without a record the default selections serve the same code below.
  const InstantActionSelections saved = record ? record->selections : InstantActionSelections{};
  selectSaved(worlds, saved.world);
  selectSaved(scenarios, saved.scenario);
  selectSaved(descriptions, saved.scenario);
  for (auto& b : allies) b.Clear();
  for (auto& b : enemies) b.Clear();
  CMechSlot* slot = GetCurrentMechSlot();
  // Chassis 7 is skipped, so rows and chassis numbers part from there: chassis 8 is in row 7. Code
  // that needs the chassis must read the item's value, not the row.
  for (int c = 0; c <= 18; ++c)
    if (c != 7) allies[0].AddItem(text(395, CMechLib::ChassisDisplayName(c)).c_str(), c);
  if (slot) allies[0].SelectValue(slot->chassisId);
  allies[1].AddItem(text(650).c_str(), -1);
  allies[1].AddItem(text(651).c_str(), 10);
  allies[1].SetSelection(0);
  // Row 0 is "none" here, which moves the chassis down by one: chassis 0 is in row 1, and chassis
  // 8 in row 8 because 7 is skipped.
  for (int k = 2; k < 5; ++k) {
    allies[k].AddItem(text(652).c_str(), -1);
    for (int c = 0; c <= 18; ++c)
      if (c != 7) allies[k].AddItem(text(653, CMechLib::ChassisDisplayName(c)).c_str(), c);
    allies[k].SetSelection(0);
  }
  // Depends on the scenario selected above. Type 2 takes its enemies from the wave table; other
  // types let the player choose them.
  const bool waveScenario = ActionScenario(selectedValue(scenarios, 1)).type == 2;
  if (waveScenario) {
    currentWave = record ? record->highestWave : 0;
    FillWaves(currentWave);
    FillFromWave(ActionLastWaveRow(currentWave));
  } else {
    FreeEnemies();
  }
  // Saved rows can be selected only now that the lists are filled.
  for (int k = 0; k < 5; ++k) selectSaved(allies[k], saved.allies[k]);
  if (waveScenario) {
    // Takes the later of the saved wave and the highest one, held to the last row. With four rows,
    // a saved 1 and a highest of 4 give row 3.
    selectSaved(waves, std::min(std::max(saved.wave, record ? record->highestWave : 0), waves.ItemCount() - 1));
    // The zero step runs CWaveButton::Step, which refills the enemies for the row just selected.
    waves.Step(0);
  }
}

void CActionDialog::FreeEnemies() {
  // Set before the lists are filled, because the SetSelection calls below read it to choose the
  // label font and the configurations.
  freeMode = 1;
  waves.Hide();
  CInstantActionRecord* record = Record();
  CMechSlot* slot = GetCurrentMechSlot();
  for (int i = 0; i < 6; ++i) {
    CEnemyButton& e = enemies[i];
    e.Clear();
    // The first enemy has no "none" row, so a free battle offers at least one opponent. There a
    // chassis number equals its row; in the other five it is one row further down.
    if (i > 0) e.AddItem(text(654).c_str(), -1);
    for (int c = 0; c <= 18; ++c) e.AddItem(text(655, CMechLib::ChassisDisplayName(c)).c_str(), c);
    e.SetArrows(1, 1);
    e.SetLabelActive(true);
    if (i == 0 && slot)
      e.SelectValue(slot->chassisId);
    else
      e.SetSelection(0);
  }
  if (!record) return;
  for (int i = 0; i < 6; ++i) {
    // -1 means no row was saved, and the default selected above stays. The "none" choice of a
    // later enemy is row 0 and is restored like any other.
    if (record->selections.enemies[i][0] == -1) continue;
    selectSaved(enemies[i], record->selections.enemies[i][0]);
    selectSaved(configs[i], record->selections.enemies[i][1]);
  }
}

// Takes a wave counted from 0, while the table is asked for wave + 1. Mode and wave are stored
// first because selecting an enemy calls FillConfigs, which reads both. Each enemy list gets one
// fixed entry without arrows, and a missing table row makes all six "none".
void CActionDialog::FillFromWave(int wave) {
  freeMode = 0;
  currentWave = wave;
  waves.Show(-1.0f);
  const WaveEntry* row = InstantActionWaveRow(wave + 1);
  for (int i = 0; i < 6; ++i) {
    currentSlot = i;
    CEnemyButton& e = enemies[i];
    e.Clear();
    const int chassis = row ? row[i].chassis : -1;
    if (chassis == -1)
      e.AddItem(text(654).c_str(), -1);
    else
      e.AddItem(text(655, CMechLib::ChassisDisplayName(chassis)).c_str(), chassis);
    e.SetArrows(0, 0);
    e.SetSelection(0);
    e.SetLabelActive(false);
  }
}

void CActionDialog::FillConfigs(CEnemyButton& enemy) {
  CRowCycleButton& list = *enemy.configs;
  const int chassis = static_cast<int>(enemy.GetItemValue(enemy.GetSelection()));
  CMechDefinition* def = chassis == -1 ? nullptr : CMechLib::ChassisDefinition(chassis);
  list.Clear();
  // The list is left empty as well as hidden, so Accept finds no item in it and passes a null
  // configuration.
  if (!def || !def->configs) {
    list.Hide();
    return;
  }
  list.Show(-1.0f);
  if (freeMode) {
    // The item's value is the configuration's address, which Accept casts back, so the definition
    // must outlive the list. Spare ones are passed over, so rows can differ from indexes: if
    // configuration 0 is spare, 1 is in row 0.
    for (int k = 0; k < def->configs->GetCount(); ++k)
      if (CMechConfig* c = def->configs->Get(k); c && !c->spare)
        list.AddItem(c->name.c_str(), reinterpret_cast<intptr_t>(c));
  } else {
    // In wave mode the table names one configuration per enemy slot, and the list offers that one
    // alone.
    const WaveEntry* row = InstantActionWaveRow(currentWave + 1);
    CMechConfig* c = row ? def->configs->Get(row[enemy.slot].config) : nullptr;
    if (c && !c->spare) list.AddItem(c->name.c_str(), reinterpret_cast<intptr_t>(c));
  }
  const bool many = list.ItemCount() > 1;
  list.SetArrows(many ? 1 : 0, many ? 1 : 0);
  list.SetLabelActive(many);
  list.SetSelection(list.ItemCount() > 0 ? 0 : -1);
}

void CActionDialog::ScenarioStep(int delta) {
  CInstantActionRecord* record = Record();
  // Read before the step below, while the old scenario is still selected.
  const int leaving = ActionScenario(selectedValue(scenarios, 1)).type;
  // In a wave scenario the enemy lists hold one row each, so saving them would replace the
  // player's free choices with row 0. The rows saved here are what FreeEnemies selects again on
  // return.
  if (record && leaving != -1 && leaving != 2) {
    for (int k = 0; k < 5; ++k) record->selections.allies[k] = allies[k].GetSelection();
    for (int i = 0; i < 6; ++i) {
      record->selections.enemies[i][0] = enemies[i].GetSelection();
      record->selections.enemies[i][1] = configs[i].GetSelection();
    }
  }
  // The base step is named outright: CScenarioButton::Step would call this method again without
  // end.
  scenarios.CLabelCycleButton::Step(delta);
  descriptions.SetSelection(scenarios.GetSelection());
  for (auto& e : enemies) {
    e.Show(-1.0f);
    e.Step(0);
  }
  // The same lookup as above now answers for the scenario just reached.
  if (ActionScenario(selectedValue(scenarios, 1)).type == 2) {
    const int w = ActionLastWaveRow(record ? record->highestWave : 0);
    FillWaves(w);
    FillFromWave(w);
  } else {
    FreeEnemies();
  }
}

void CActionDialog::Accept() {
  CPilotProfile* pilot = GetCurrentPilot();
  CInstantActionRecord* record = Record();
  if (!record) return;
  // Set to zero before the AddMech calls, so mechs from an earlier launch are not counted with the
  // new ones.
  record->SetExtraSlotCount(0);
  const int world = selectedValue(worlds, 0);
  // The scenario played is chosen with the world's data in view and may differ from the one on
  // screen. The record's type, name and number come from this row, while the saved selection keeps
  // the player's.
  const int row = ActionScenarioWithData(selectedValue(scenarios, 1), CMechLib::MissionKindName(world),
                                         [](const std::string& p) { return qFileExists(p.c_str()) != 0; });
  const ActionScenarioRow& s = ActionScenario(row);
  record->scenarioType = s.type;
  const ListItem* worldItem = worlds.GetItem(worlds.GetSelection());
  record->SetTitle(worldItem ? worldItem->name.c_str() : "");
  record->SetScenarioName(text(s.nameMessage).c_str());
  record->SetScenarioDescription(text(s.descriptionMessage).c_str());
  record->mobileFieldBase = selectedValue(allies[1], -1) != -1 ? 1 : 0;
  if (CMechSlot* own = record->GetMechSlot(0)) own->chassisId = selectedValue(allies[0], own->chassisId);
  for (int k = 2; k < 5; ++k)
    if (const int c = selectedValue(allies[k], -1); c != -1) record->AddMech(c, true, nullptr, 0);
  if (s.type == 2) {
    const ListItem* w = waves.GetItem(waves.GetSelection());
    // From the list's count from 0 to the record's count from 1: the third wave has value 2 and is
    // stored as 3.
    record->currentWave = w ? static_cast<int>(w->value) + 1 : 1;
  } else {
    record->currentWave = 1;
    for (int i = 0; i < 6; ++i) {
      const int c = selectedValue(enemies[i], -1);
      // "None" adds no slot, so the enemies' slots close up.
      if (c == -1) continue;
      const ListItem* config = configs[i].GetItem(configs[i].GetSelection());
      record->AddMech(c, false, config ? reinterpret_cast<const CMechConfig*>(config->value) : nullptr, 0);
    }
  }
  record->wavesThisRun = 0;
  record->world = world;
  record->iaNumber = s.iaNumber;
  InstantActionSelections& saved = record->selections;
  // These are list rows, as selectSaved expects, whereas record->world above holds the world
  // number.
  saved.world = worlds.GetSelection();
  saved.scenario = scenarios.GetSelection();
  for (int k = 0; k < 5; ++k) saved.allies[k] = allies[k].GetSelection();
  // Tests the scenario on screen, not s, because the lists were filled for that one. In wave mode
  // the saved enemy rows are left alone.
  if (ActionScenario(selectedValue(scenarios, 1)).type == 2) {
    saved.wave = waves.GetSelection();
  } else {
    for (int i = 0; i < 6; ++i) {
      saved.enemies[i][0] = enemies[i].GetSelection();
      saved.enemies[i][1] = configs[i].GetSelection();
    }
  }
  // Saved once the record is complete and before the state changes to loading.
  if (pilot) pilot->SaveFile();
  if (CQMechApp* app = qMechApp()) {
    app->PopState(0);
    app->SwitchState(CQMechApp::GetState(GS_LOAD), 0);
  }
}
