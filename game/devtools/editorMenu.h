// The in-game editor: a short text menu at the left of the screen, one command a line,
// picked with the mouse or the space bar, while the game camera follows the free-flying debug
// vehicle. Its main menu leads to the AI net editor and the Mech AI dialog.
//
// - The in-game editor's menu panel (editorMenu.*) is called by the mission frame renderers' editor
//   step, once a frame after the world is drawn (the camera's view, flares and transparent
//   polygons) and before the HUD and overlays; a frame that asks for a pause runs it before
//   returning; the developer menu bar (devMenu.*, shown with KORV3_DEVTOOLS=1) runs commands 154
//   (editor), 157 (Mech AI dialog) and 143 (Camera Properties; a modal run, so the menu item queues
//   it with DevUiRunAfterFrame to run after the windows' frame).
#pragma once

#include <memory>
#include <vector>

#include "qTwoD.h"

class CMechText;
class CAiNet;

using EditorMenuHandler = void (*)(int line, int x, int y);
struct EditorMenuRow {
  char label[20];
  EditorMenuHandler handler;
};
// At most 25 rows; row 0 is the title, whose handler takes clicks on it and on hidden lines.
struct EditorMenuTable {
  int count;
  const EditorMenuRow* rows;
};

class CEditorMenuPanel : public CQTwoDElement {
 public:
  static constexpr int kLines = 25, kLeft = 5, kTop = 95, kLineHeight = 12;
  CEditorMenuPanel();
  ~CEditorMenuPanel() override;
  const qTwoDRect* GetRect() override { return &rect; }

  CQTwoDElementList list;
  std::vector<std::unique_ptr<CMechText>> lines;
  qTwoDRect rect{kLeft, kTop, kLeft, kTop};
  uint32_t defaultColours[2] = {0xFFFFFF, 0xFFFFFF};
  int hovered = -1;
  int mode = 0;  // 0 the main menu, 1 the AI net editor
  int active = 0;
  const EditorMenuTable* table = nullptr;
  int overlaysWereShown = 0;
};

// The one panel (made on first use).
CEditorMenuPanel& EditorPanel();

// Called by the developer menu: the editor's commands pushed, the camera on the debug vehicle,
// the overlays hidden, the main menu shown.
void EditorEnter();
// Once a frame from each mission frame renderer, whether or not the editor runs.
void EditorFrame();
// Leaves the editor (also the main menu's last row).
void EditorExit(int line, int x, int y);
// Shows a table; the title and subtitle are taken and not shown.
void EditorShowMenu(int mode, const EditorMenuTable* table, const char* title, const char* subtitle);
void EditorShowMainMenu();
// Runs the AI net choice dialog modally: 1 with the chosen index and net (null for "New
// Net"), 0 when cancelled; pending input is drained either way.
int EditorSelectNetDialog(int* index, CAiNet** net);

// The AI net editor's menu and commands that reach it.
// The AI net editor's menu: goto, net and node parameters, add a vehicle, move, delete, save,
// the tree view and the way out; shown in mode 1 by NetEditShowMenu.
extern const EditorMenuTable NetEditMenu;
void NetEditShowMenu();
void NetEditEditAiNets(int line, int x, int y);
void NetEditEditVehicles(int line, int x, int y);
void NetEditDrawMain(float value);
void NetEditDrawOtherNets(int editorActive);
