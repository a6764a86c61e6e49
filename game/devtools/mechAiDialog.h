// The Mech AI dialog: a modeless developer window that shows and changes the AI pilot
// parameters of any AI-driven vehicle of the running mission. Apply stores the vehicle's AI
// definition as an edited one (later loads of that record use it) and gives the running pilot
// the new parameters at once; the "Set Value" boxes choose what the running pilot gets for
// its enabled and scan flags, while the definition keeps the "Initial" values.
#pragma once

#include <string>

#include "ai/aiParams.h"
#include "ai/aivReader.h"
#include "devtools/devDialog.h"
#include "devtools/netEdit.h"

class CVehicle;

// The dialog's pages (the control model's page numbers), in tab order.
enum MechAiPage : int {
  MAP_P1 = 1,
  MAP_P2,
  MAP_ATTACK,
  MAP_CIRCLE,
  MAP_DIRECT,
  MAP_JUMP,
  MAP_ZIGZAG,
  MAP_RANDOM,
  MAP_RETREAT,
  MAP_P5,
  MAP_FIRE,
  MAP_VALVE,
  MAP_PAGE_COUNT
};

// Set-value states: which of the running pilot's flags Apply sets (2 leaves it).
enum MechAiSetValue : int { MSV_ENABLED, MSV_SCAN_AIM, MSV_SCAN_HIT, MSV_SCAN_TIME, MSV_HEALTH_RETREAT, MSV_COUNT };

class CMechAiDialog : public CDevDialog {
 public:
  CMechAiDialog();
  ~CMechAiDialog() override;

  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange& dx) override;
  void PostNcDestroy() override;
  void OnControl(int id, bool focusLost) override;
  int CurrentPage(int tabControl) const override;
  void DrawView() override;

  // Tab changes: a page of tab control 1236 (p1, p2, Attack, Retreat, p5, Fire, Valve) or an
  // attack sub-page of 1175 (Circle, Direct, Jump, Zig Zag, Random Move), by tab index.
  void SelectPage(int tab);
  void SelectAttackPage(int tab);
  int PageTab() const { return pageTab_; }

  // The buttons and lists (also reached through OnControl).
  void Apply();
  void Refresh();
  void SelectVehicle(int index);

  // Read by tests.
  const CAiPilotParams& Params() const { return params_; }
  CAiPilotParams& Params() { return params_; }
  int CurrentVehicle() const { return current_; }
  int SetValueState(MechAiSetValue which) const { return setValue_[which]; }
  int Side() const { return side_; }
  const std::string& ChosenValve() const { return valveName_; }
  CNetEditHolder& HomeNetHolder() { return holder_; }

 private:
  CVehicle* VehicleAt(int index);
  CAiPilotParams* RunningParams(CVehicle* vehicle);
  void LoadVehicle(int index);
  void ApplyVehicle(int index);
  void FillVehicles();
  void FillHomeNets();
  void FillChassis();
  void FillStrategies();
  void FillConfigurations();
  void FillValves();
  void FillRegions();
  void SideFromTeamCode();
  void TeamCodeFromSide(int side);
  void ChooseValve();
  CAiParamCondition& CurrentCondition();
  void ExchangePage(CDataExchange& dx, int page);
  // The home net in the holder (when "Show" is set) and the in/out view as the boxes say.
  void ShowHomeNet();

  CNetEditHolder holder_;
  CAiPilotParams params_;
  CAiVehicleDef def_;
  CAiParamCondition scratch_;
  std::string valveName_;
  int current_ = -1;
  int setValue_[MSV_COUNT] = {2, 2, 2, 2, 2};
  int pause_ = 0;
  int side_ = 2;
  int showHomeNet_ = 0;
  int showInOut_ = 0;
  int pageTab_ = -1;    // tab of 1236 shown, -1 none
  int attackTab_ = -1;  // tab of 1175 shown
  int currentPage_ = 0;
  int currentAttack_ = 0;
  // The p2 page's own copies.
  std::string pilotName_;
  int32_t objectiveConditional_ = 0;
  int32_t shutdownOnStart_ = 0;
};

// The open dialog, made modeless when none is open (null when its window cannot be made).
CMechAiDialog* MechAiDialogOpen();
