// The instant-action set-up screen ACTIONDIALOG of "dialog.qrd": world, scenario, the player's
// chassis, a mobile field base, up to three allies, and either six enemies with their
// configurations or, in the wave scenario, the wave to start from. ACCEPT writes the choices
// into the pilot's instant-action record, saves the pilot file and goes on to the Load state.
#pragma once

#include "qTwoD.h"
#include "ui/widgets.h"

class CActionDialog;
class CInstantActionRecord;

// A cycle button whose label switches between an active and an inactive font ("font" and
// "inactive_font" of its LABEL; the inactive one defaults to the active one).
class CLabelCycleButton : public CCycleButton {
 public:
  explicit CLabelCycleButton(int id = -1) : CCycleButton(id) {}
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void SetLabelActive(bool on);
  WinFont* activeFont = nullptr;
  WinFont* inactiveFont = nullptr;
  bool labelActive = true;
};

// A label cycle button with the step between its copies (OFFSET x y).
class CRowCycleButton : public CLabelCycleButton {
 public:
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  int offset[2] = {0, 0};
};

// The arrows of the chassis rows pass over the chassis the data set lacks.
class CAllyButton : public CRowCycleButton {
 public:
  void SetSelection(int index) override;
  void Step(int delta) override;
  bool chassisRow = true;  // false for the field-base row, whose values are no chassis
};

class CEnemyButton : public CRowCycleButton {
 public:
  void SetSelection(int index) override;
  void Step(int delta) override;
  CActionDialog* owner = nullptr;
  CRowCycleButton* configs = nullptr;
  int slot = 0;
};

class CScenarioButton : public CLabelCycleButton {
 public:
  void Step(int delta) override;
  CActionDialog* owner = nullptr;
};

class CWaveButton : public CRowCycleButton {
 public:
  void Step(int delta) override;
  CActionDialog* owner = nullptr;
};

class CActionDialog : public CQTwoDCommandDialog {
 public:
  enum : int { kCancel = 3, kAccept = 4 };
  explicit CActionDialog(void* state);
  ~CActionDialog() override;
  void OnCommand(int commandId, int a, intptr_t b) override;
  // Refills every list from the current pilot and the saved selections.
  void Refresh();
  void FreeEnemies();
  void FillFromWave(int wave);
  // Fills ENEMY_WAVE with waves 1 .. w + 1 (w capped at the last row) and selects w.
  void FillWaves(int highest);
  void ScenarioStep(int delta);
  void Accept();
  // FastMenu: the lines, the menu buttons' pictures and what lies under them become one
  // picture under the controls; the lines leave the list and the menu buttons draw no picture.
  void Bake();
  // The configuration list of an enemy for its chassis (free or wave mode).
  void FillConfigs(CEnemyButton& enemy);
  // The pilot's instant-action record, null without a pilot.
  CInstantActionRecord* Record() const;

  bool loaded = false;
  CMenuButton cancel{kCancel}, accept{kAccept};
  CQTwoDCommandButton allyTitle{-1};
  CLabelCycleButton enemyTitle;
  CLabelCycleButton worlds;
  CScenarioButton scenarios;
  CLabelCycleButton descriptions;
  CAllyButton allies[5];
  CEnemyButton enemies[6];
  CRowCycleButton configs[6];
  CWaveButton waves;
  CQTwoDImage lines[4];
  CQTwoDImage bakedBackground;
  bool baked = false;

  int freeMode = 1;
  int currentWave = 0;
  int currentSlot = 0;
};
