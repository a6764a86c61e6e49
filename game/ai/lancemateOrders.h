// Orders to the lancemates: the command keys and the order menu's commands, each ending as one
// of the AI pilot's radio commands, the table of bound command keys the menu lists, and the
// hidden command-target marker that stands for a picked point.
//
// - Lancemate orders (lancemateOrders.*): PocketCommand(controller, type) maps a command type to an
//   AI pilot radio entry (CAiPilot::RadioCommand, so the pilot answers on the radio). With the
//   order menu closed the marked contact, else the friendly target, is addressed; with it open the
//   ticked rows, and the menu closes. Type 2 opens or closes the menu: CPocketCommander (a
//   CPlayerMechController) takes the mech's drive state, the run's player-controller pointer
//   (CPlayerMechController::SetExisting), camera mode 5 and hides the HUD panels; it drives as the
//   player's controller does but without fire or jumps until its closing sequence (a clicked
//   enabled entry: state 1, camera back 4 frames later, finished 2 after that, then NextController
//   runs the order and hands everything back). CPocketMenu holds the rows (CPocketUnitItem:
//   lancemates seen by the player with a display name, padded to three), the header and the entries
//   of PocketCommandTable (CPocketCommandItem, by kind with its enable rule). Each line is a CPocketItem, a text window
//   in "ia_small_grey" coloured by its state word (over, ticked, enabled); the commander's step routes the mouse over
//   them (a left-button release toggles a line) and takes a trigger release as a target pick: the reticle's aim, or the
//   map point under the reticle while the HUD shows the map. UpdateOverlays calls PocketMenuDraw while a commander is
//   active: the lines, a line from each lancemate row to its unit's screen point (or map pixel), and the target
//   triangle; the activation is then cleared. Orders given are logged ("Lancemate order: follow to NAME, taken");
//   data/sample/lance.keys plays one in the sample mission. CommandMarkerListener (a WorldEventListener) finds the
//   sounds, makes the hidden command-target marker on "cmd_target.flt" and builds the table at mission load, and drops
//   them (closing an open menu) at unload. ForgetEntityEverywhere tells the menu too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/aiCalls.h"
#include "mech/lanceCalls.h"
#include "mech/playerController.h"
#include "qMath.h"
#include "qTwoD.h"

struct gw_node;
class CController;
class CMech;
class CWorldEntity;
class CAiPilot;
class CHud;
class SensorContact;
struct QSndSound;

// Command types: what a command key or a menu entry stands for.
enum PocketCommandType : int {
  POCKET_FOLLOW = 0,
  POCKET_HOLD = 1,
  POCKET_MENU = 2,
  POCKET_ATTACK_A = 3,
  POCKET_ESCORT_A = 4,
  POCKET_GO_TO = 5,
  POCKET_UNAVAILABLE = 6,
  POCKET_REPAIR_A = 7,
  POCKET_FOLLOW_B = 8,
  POCKET_DISENGAGE = 9,
  POCKET_ATTACK = 10,
  POCKET_ESCORT = 11,
  POCKET_REPAIR = 12,
};

// The pilot's radio command entry a command type runs; -1 for the menu toggle and unknown types.
int PocketRadioEntry(int type);
// Whether the type's command takes a target (its contact is built from lancemate and target).
bool PocketTypeTakesTarget(int type);

// One bound command key of the menu.
struct PocketCommandRow {
  char keyName[16] = {};
  char text[64] = {};
  int32_t type = 0;
};
// Built at mission load: one row per bound command, in menu order (at most six).
const std::vector<PocketCommandRow>& PocketCommandTable();
void BuildPocketCommandTable();

// A command without a target. 1 when a lancemate took it, 0 when every one refused, 2 when
// none was given it.
int PocketDispatch(CController* controller, int type);
// A command on the aimed entity (or, with the menu open, the menu's command target).
int PocketDispatchTarget(CController* controller, int type);

// The marker's team fix for a command of the type given to the unit: attacking a point makes
// the marker the unit's lowest enemy team, escorting it the unit's lowest ally team.
void PocketFixMarkerTeam(CWorldEntity* unit, int type);
// The menu's rollover sound (null when missing or outside a mission).
QSndSound* PocketRolloverSound();

// ---- the order menu ------------------------------------------------------------------------

class CPocketCommander;
class CPocketMenu;
class CMapBitmap;

// One line of the menu: the header, a lancemate row (empty when it has no unit) or a command;
// a text window in the font "ia_small_grey" whose colour follows its state word.
class CPocketItem : public CQTwoDTextWindow {
 public:
  enum Kind { kHeader, kUnit, kCommand };
  enum : uint32_t { kMouseOver = 1, kSelected = 2, kEnabled = 4 };
  CPocketItem(CPocketMenu* menu, Kind kind, const std::string& label, int x, int y);

  // The cursor comes onto the line (plays "pckt_rollover") or leaves it.
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  // The state bits the cursor and the pressed flag give (the base refresh).
  void Refresh(int cursorX, int cursorY);
  // Drawn in its state's colour; a lancemate row also draws its line to the unit.
  void Update(float dt) override;
  // The state's text colour (0x00BBGGRR).
  static uint32_t StateColour(uint32_t state);

  CPocketMenu* menu;
  Kind kind;
  CWorldEntity* unit = nullptr;
  int32_t type = 0;
  uint32_t state = 0;
  bool pressed = false;  // the element's own flag: toggled by each click or key
  std::string label;
  CQTwoDLine line{0, 0, 0, 0, 0};  // a lancemate row's line to its unit
  bool lineShown = false;
};

// A lancemate row, or the header: always enabled; pressed it is ticked (the selected count
// grows), pressed again unticked. Either way the command entries are decided again.
class CPocketUnitItem : public CPocketItem {
 public:
  CPocketUnitItem(CPocketMenu* menu, Kind kind, const std::string& label, int x, int y);
  void OnPress() override;
  void OnPressCancel() override;
};

// A command row: its type, run when it is pressed while enabled (activation 1; disabled,
// activation 2). Each kind decides when it is enabled.
class CPocketCommandItem : public CPocketItem {
 public:
  CPocketCommandItem(CPocketMenu* menu, int32_t type, const std::string& label, int x, int y);
  void OnPress() override;
  void OnPressCancel() override;
  // The enabled bit decided again (selected lancemates, command target, target point).
  void RefreshEnabled();
  // Whether the command can be given now.
  virtual bool IsEnabledNow() const { return false; }
};

// Attack (types 3, 10): a ticked lancemate and a command target that is the picked point or
// not on the player's side.
class CPocketAttackItem : public CPocketCommandItem {
 public:
  using CPocketCommandItem::CPocketCommandItem;
  bool IsEnabledNow() const override;
};
// Defend (4, 11): a ticked lancemate and a command target that is the picked point or on the
// player's side.
class CPocketDefendItem : public CPocketCommandItem {
 public:
  using CPocketCommandItem::CPocketCommandItem;
  bool IsEnabledNow() const override;
};
// To a point (5, 9): a ticked lancemate and a target point.
class CPocketPointItem : public CPocketCommandItem {
 public:
  using CPocketCommandItem::CPocketCommandItem;
  bool IsEnabledNow() const override;
};
// A plain order (0, 1, 8): a ticked lancemate.
class CPocketOrderItem : public CPocketCommandItem {
 public:
  using CPocketCommandItem::CPocketCommandItem;
  bool IsEnabledNow() const override;
};
// Repair (7, 12): exactly one ticked lancemate and a field base alive.
class CPocketRepairItem : public CPocketCommandItem {
 public:
  using CPocketCommandItem::CPocketCommandItem;
  bool IsEnabledNow() const override;
};

// The lines of the menu and the lancemates ticked on it.
class CPocketMenu {
 public:
  CPocketMenu(CPocketCommander* commander, int x, int y, int lineHeight = 12);
  ~CPocketMenu();
  CPocketMenu(const CPocketMenu&) = delete;
  CPocketMenu& operator=(const CPocketMenu&) = delete;
  // A click: the line's pressed flag flips, then its OnPress (now pressed) or OnPressCancel.
  void Toggle(CPocketItem& item);
  // Every command entry's enabled bit decided again.
  void RefreshCommands();
  void ForgetEntity(CWorldEntity* entity);
  // The mouse's part of the menu step: each line hears the cursor enter, stay and leave; a
  // left-button release toggles the line under the cursor.
  void RouteMouse();
  // The lines (and their lines to the units) and the target triangle, clipped to the window.
  void Draw(float dt);
  // The screen point of a world point (on the map's picture while the HUD shows the map);
  // false when it lies behind the view.
  bool ScreenPoint(const qVec3& world, int* sx, int* sy, float* depth, uint32_t* edges) const;

  CPocketCommander* commander;
  int x, y, right = 0, bottom = 0, lineHeight;
  int candidates = 0, rows = 0, selected = 0;
  CPocketUnitItem header;
  CWorldEntity* headerTarget = nullptr;
  std::vector<std::unique_ptr<CPocketItem>> entries;  // rows (padded), then commands
  // The cursor of the last routing.
  int cursorX = -1, cursorY = -1;
  CQTwoDTriangle triangle{0, 0, 0.0f, 0};
  bool triangleShown = false;
  qTwoDRect clip{0, 0, 0, 0};
};

// The controller of the player's mech while the order menu is open: drives the mech as the
// player's controller does, but the mouse and the trigger work the menu, and the mech cannot
// fire or jump until the closing sequence has put the camera back.
class CPocketCommander : public CPlayerMechController {
 public:
  CPocketCommander(CController* previous, CPlayerMechController* previousPlayer);
  ~CPocketCommander() override;

  // What the mech takes over when the closing sequence has finished: the chosen type run
  // (PocketCommand), which closes the commander and hands back the previous controller.
  CControlInput* NextController() override;
  CPocketCommander* AsPocketCommander() override { return this; }
  void SetOwner(CVehicle* vehicle) override;
  int Update(float dt) override;
  void OnCommand(int code) override;
  void OnOwnerDestroyed() override;
  // Closes the commander and lets the restored controller release itself (deleted when it
  // answers true). True.
  bool Release();
  // Closes: the mech gets the previous controller back; the commander is deleted. Answers the
  // previous controller.
  CController* Close();
  void ForgetEntity(CWorldEntity* entity) override;

  int32_t closingState = 0, closingCounter = 0;
  int32_t savedCameraMode = -1;
  int32_t flags = 0;
  CController* previous;
  CPlayerMechController* previousPlayer;
  int32_t chosenType = POCKET_MENU;
  gw_node* targetNode = nullptr;
  const qVec3* targetPoint = nullptr;
  qVec3 pickedPoint{};
  int32_t menuX, menuY = 95;
  std::unique_ptr<CPocketMenu> menu;
  int32_t activation = 0;
  // The entity of the mech's current target at the last step (a change retargets the menu).
  const void* rememberedTarget = nullptr;
  void* rememberedNavPoint = nullptr;
  // The HUD's map picture while the HUD shows its map, else null.
  CMapBitmap* mapBitmap = nullptr;

 private:
  CHud* panelsHidden = nullptr;  // the HUD whose panels the menu hid
  int lastRowKey = 0;
  uint32_t lastRowKeyFrame = 0;
  void MenuStep();
  void ChooseTarget(CWorldEntity* entity, const qVec3* point);
};
