// The customisation lab: the context EnterLab sets (pilot, stock, stock-only), the one lab
// state with its mech slots and chassis switching, the preview's per-chassis model records,
// and the import and export of configurations through the file dialogs.
//
// - The sample mission kind "lab" (data/lab): lab.gs builds "world1", "camera1", "window1",
//   "display", the light "lab_light" (a directed light whose dark blue shade colour darkens the
//   faces it reaches less, down to half their colour) and "lab_floor", 8 x 8 steel plates of 1.5
//   units in two shades at height 0; support\labsize.gw sizes the model array. cmake/data.cmake
//   copies both into the run directory (target sample_lab, a dependency of sample_mission).
//
// - labState.*: EnterLab stores the lab context (Lab(): profile, stock, stock-only) and queues the
//   push of the one static CLabState ("Lab State"). Enter refuses without a profile and also when
//   LABMENU of "dlgVantryII.qrd" is missing (the lab's frame offers no Escape, so a screen without
//   widgets could never be left); it loads the VANTRY sounds, counts the record's friendly slots,
//   makes 19 CLabMechModel records and the menu, selects slot 0 and shows the chassis page.
//   SelectSlot hands the edited slot's chassis to the stock while it is edited (so the chassis list
//   offers it) and takes it back on leaving the slot; SetChassis empties the slot's configuration
//   into the stock and sets the pending chassis, which the next Frame turns into the current model
//   and a refresh. Ctrl+X/Ctrl+I export and import through CMechConfig::ExportDialog/ImportDialog
//   (the game's file dialog, in the player's data folder), each logged with the loadout's print
//   (LoadoutPrint), as a configuration chosen for a slot is; FileImported puts an imported configuration into its own
//   chassis' list (none without a definition: reported and dropped) and renames a taken name with qRand numbers until
//   it is free.
//   Leave detaches the slots' mechs and pops with 4.
//
// - The 3-D preview: BuildPreview loads the mission world of kind "lab" when no scene runs (the
//   lobby; CMission::LoadWorld, kept loaded for the next mission to replace) and its script
//   "lab.gs" is there (without it this is reported and no world loaded; a script that fails is
//   taken down by the mission, which gives back only the pictures the load read, so the caller's
//   screen keeps its own), makes the world "labworld", the window "labwindow" over (210, 52)-(430,
//   288) and the camera "labcam" (at (0, 5, -11), turned by pi, near/far 1/500), and takes the lab
//   world's "lab_floor" and "lab_light" when the running world has them (the light is added to
//   "labworld"); over a mission's world (the briefing) it makes a floor of its own like the lab
//   world's (when the model array has room). RenderPreview turns the current model
//   by 0.8 rad/s and renders the floor, then the model, through the camera (gwCameraRenderNode).
//   FreePreview frees them. Each CLabMechModel is a private copy of the chassis model
//   (gwNodeCopyTree with its own models and materials) wearing its own instance of a skin of the
//   chassis (MakeTreeInstance for skin 0, ApplyToTrees for a change), so paint and highlight tints
//   never reach the library's model; a shown chassis wears the skin kept in slot 0. Reference
//   pictures: labPreview.ppm (the model alone), labWorld.ppm (on the lab floor), labSkin.ppm (the
//   sample mech in its desert paint).
//
// - Sample data: data/sample/dlgVantryII.qrd, the lab_* fonts in data/fonts.qrd, the lab's pictures
//   in the screen-art archive (imgsample::labPictures), the VANTRY sound set and the lab message
//   texts. Tests: game/lab/test (test_game_lab, fixture in labFixture.h); fuzz target labMenu
//   (fits, returns, armour and groups over a stock of every item kind and damaged entries).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/dialogState.h"

class CPilotProfile;
class CPilotRecord;
class CMechSlot;
class CMechConfig;
class CMechSkin;
class CSalvageInventory;
class CLabMenu;
struct QSndSound;
struct gw_node;

// What the lab edits, set by EnterLab and cleared when the lab closes.
struct LabContext {
  CPilotProfile* profile = nullptr;
  CSalvageInventory* inventory = nullptr;
  bool stockOnly = false;
};
LabContext& Lab();
// The profile's current record, or null.
CPilotRecord* LabRecord();

// Stores the context and queues the push of the lab state; false (nothing happens) without a
// profile or a stock.
bool EnterLab(CPilotProfile* profile, CSalvageInventory* inventory, bool stockOnly);

// The preview's model of one chassis: a private copy of the library's model, wearing its own
// instance of one of the chassis' skins.
class CLabMechModel {
 public:
  explicit CLabMechModel(int chassis) : chassis(chassis) {}
  ~CLabMechModel() { Free(); }
  CLabMechModel(const CLabMechModel&) = delete;
  CLabMechModel& operator=(const CLabMechModel&) = delete;
  // Copies the chassis model on first use, wearing skin 0 when the chassis has skins; null
  // without a model.
  gw_node* Get();
  // Makes the model wear skin i of the chassis' skin list; false (nothing changes) when it
  // cannot.
  bool SetSkin(int i);
  // Deletes the copy and its skin instance.
  void Free();

  gw_node* tree = nullptr;    // owned, unless handed in from outside (ownsTree clear)
  CMechSkin* skin = nullptr;  // owned: the instance the copy wears
  int chassis;
  int skinIndex = -1;
  bool ownsTree = true;
  bool tried = false;  // the library was asked once; a chassis without a model is not asked again
};

class CLabState : public CDialogState {
 public:
  enum { kNoChassis = 19, kHotKeyExport = 0x22D, kHotKeyImport = 0x217 };
  static constexpr int kPreviewRect[4] = {210, 52, 430, 288};

  CLabState();
  ~CLabState() override;
  int Enter() override;
  int Frame() override;
  void Exit() override;

  bool SelectSlot(int i);
  bool SetChassis(int id);
  bool Leave();
  // Tints the model nodes of a body location green (-1: none).
  void HighlightPart(int location);
  // Shows the model of the pending chassis (the frame after a chassis change), wearing the
  // skin kept in slot 0, and refreshes the screen; nothing while none is pending.
  void ShowPendingChassis();
  // The hot keys of a frame: export or import the current slot's configuration.
  void HandleHotKeys(bool ctrlX, bool ctrlI);
  // Files an imported configuration into the list of its own chassis, renamed with a number
  // when the name is taken; false (the configuration deleted, reported) when it has no list.
  // A print of a configuration's loadout (its items, armour and engine; not its name), as the
  // event log shows an export and an import.
  static std::string LoadoutPrint(const CMechConfig& config);
  static bool FileImported(CMechConfig* config);
  // Counts the slots, builds the preview and the screen (what Enter does beyond sounds,
  // textures and display modes); false when the screen's definition is missing.
  bool Open();
  // Builds the screen: the menu for the slot count, slot 0, page 0; false when the screen's
  // definition is missing.
  bool CreateMenu();
  void FreeMenu();

  CMechSlot* CurrentSlot() const;
  int CurrentSlotIndex() const { return currentSlot; }
  int SlotCount() const { return slotCount; }
  int PendingChassis() const { return pendingChassis; }
  CLabMechModel* CurrentModel() const { return currentModel; }
  void SetCurrentModel(CLabMechModel* m) { currentModel = m; }
  CLabMenu* Menu() const { return menu; }
  // Renders the current model through the lab camera into the preview window, turning it by
  // 0.8 radians a second; nothing without a model or a camera.
  void RenderPreview(float dt, bool hardware = false);
  gw_node* PreviewCamera() const { return camera; }
  gw_node* PreviewWindow() const { return window; }
  gw_node* PreviewWorld() const { return world; }
  // The lab world's floor drawn under the model and the light added to the preview world;
  // null when the running world has none.
  gw_node* PreviewFloor() const { return floor; }
  gw_node* PreviewLight() const { return light; }
  // Whether opening the preview had to load the lab's own world.
  bool WorldLoadedHere() const { return worldLoadedHere; }
  float ModelYaw() const { return modelYaw; }

  // The preview scene: the world "labworld", the window "labwindow" over the preview
  // rectangle and the camera "labcam", and the 19 model records; freed again.
  void BuildPreview();
  void FreePreview();

 private:
  std::vector<std::unique_ptr<CLabMechModel>> models;
  CLabMechModel* currentModel = nullptr;
  int currentSlot = -1;
  int slotCount = 0;
  int pendingChassis = kNoChassis;
  float cameraPosition[3] = {0.0f, 5.0f, -11.0f};
  float cameraRotation[3] = {0.02f, 3.14159265f, 0.0f};
  float modelYaw = 0.0f;
  gw_node* world = nullptr;   // "labworld"
  gw_node* window = nullptr;  // "labwindow"
  gw_node* camera = nullptr;  // "labcam"
  gw_node* floor = nullptr;   // "lab_floor" of the lab world, borrowed, or the lab's own
  gw_node* light = nullptr;   // "lab_light" of the lab world, borrowed, or the lab's own
  bool ownFloor = false;      // the floor was made here over a mission's world: freed here
  bool worldLoadedHere = false;
  int savedClear = -1;  // the screen clearing before the preview; -1 while none is built
  CLabMenu* menu = nullptr;
  int savedFastMenu = 0;
  // The frame stamp of the lab's last presented frame; the screen is drawn whole when another
  // frame came between (or none was shown yet).
  uint32_t shownFrame_ = 0;
  bool shownOnce_ = false;
  QSndSound* sounds[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The one lab state.
CLabState& LabState();
