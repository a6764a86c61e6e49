// The game shell's developer dialogs that the editors open: the AI net choice, the vehicle
// node dialog, the scene tree and the node parameter window; each a model on the developer
// dialog base.
#pragma once

#include <string>
#include <vector>

#include "ai/netEditCalls.h"
#include "devtools/devDialog.h"

class CAiNet;
class CAiNetNode;
struct gw_node;

// Template 139 "AI Network Editor": combo 1072 lists "New Net" (no net) and every registered
// AI net by name; the choice is kept when the window closes.
class CAiNetSelectDialog : public CDevDialog {
 public:
  CAiNetSelectDialog();
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  int selectedIndex = 0;
  CAiNet* selectedNet = nullptr;

 private:
  void Keep();
};

// Template 141 "Node Edit - Vehicle": the vehicle type (combo 1086), x, y, z, yaw in degrees
// (-360..360), the team id (1111) and its side (radios 1041..1043 Friend, Foe, Other).
class CVehicleNodeDialog : public CDevDialog {
 public:
  CVehicleNodeDialog();
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;
  void OnControl(int id, bool focusLost) override;
  // Chooses the radio of the team: Friend when its bit is in the player's friend mask, else
  // Foe when in the enemy mask, else Other (and Other for ids outside 0..31).
  void SetTeam(int team);
  // The type names: the chassis names then the definitions of vehicle.qrd (made once).
  static const std::vector<std::string>& TypeNames();

  float x = 0, y = 0, z = 0;
  float yaw = 0;  // degrees while shown; radians after OK
  int32_t team = 0;
  int32_t side = 0;
  std::string typeName;  // empty for "None"
};

// Runs the vehicle node dialog modally, then flushes the input the dialog's keys and clicks
// left; its result (the caller reads the fields).
int RunVehicleNodeDialog(CVehicleNodeDialog* dialog);

// Template 155: the current world's scene graph as a tree of node names, then "area r c"
// items holding the nodes placed in each cell. Modeless; clears the owner's pointer when its
// window goes.
class CSceneTreeDialog : public CDevDialog {
 public:
  struct Item {
    std::string text;
    std::vector<Item> children;
  };
  CSceneTreeDialog(CSceneTreeDialog** owner);
  bool OnInitDialog() override;
  void PostNcDestroy() override;
  void DrawView() override;
  Item root;

 private:
  CSceneTreeDialog** owner_;
};

// Template 180 "Node Parameters": one modeless window a run; the node shown is kept.
class CNodeParamsDialog : public CDevDialog {
 public:
  CNodeParamsDialog();
  void PostNcDestroy() override;
  CAiNetNode* node = nullptr;
};
