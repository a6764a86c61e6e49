// The in-game editor's menu panel on the headless screen with scripted mouse input: hovering
// by line, clicks through the select command, the lines another menu leaves behind, the
// overlays' state across the editor, and the commands that open dialogs.
#include <gtest/gtest.h>

#include "../../../engine/qTwoD/test/twodFixture.h"
#include "devtools/devDialog.h"
#include "devtools/devDialogModal.h"
#include "devtools/editorMenu.h"
#include "devtools/mechAiDialog.h"
#include "devtools/netEdit.h"
#include "devtools/openDialogs.h"
#include "devui/plDevUi.h"
#include "hud/hud.h"
#include "hud/hudOverlays.h"
#include "hud/hudParts.h"
#include "input/plInput.h"
#include "qInput.h"
#include "qPathNet.h"
#include "qSettings.h"
#include "testSupport.h"

namespace {

class EditorMenuTest : public twodtest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(qInInit(window, nullptr), 0);
    ASSERT_NE(qInCmdMapInit(167, nullptr), nullptr);
  }
  void TearDown() override {
    if (EditorPanel().active) EditorExit(0, 0, 0);
    if (CMechAiDialog* d = gMechAiDialog) d->Close();
    NetEditMainHolder().Clear();
    gDevDialogModal.answer = nullptr;
    plDevUiShutdown();
    qInCmdMapTerm();
    qSettingsTerm();
    qInTerm();
    PathNetDeleteMissionNets();
    ScreenTest::TearDown();
  }
  // One editor frame with the mouse at (x, y) and the left button as given.
  void frame(int x, int y, bool down = false) {
    plInScriptMouseButton(0, down);
    qInPoll(0);
    qInMouseSetScreenPos(x, y);
    EditorFrame();
  }
  // A click on a line: press, then release over it.
  void click(int line) {
    const int y = CEditorMenuPanel::kTop + CEditorMenuPanel::kLineHeight * line + 4;
    frame(10, y, true);
    frame(10, y, false);
  }
  static int lineY(int line) { return CEditorMenuPanel::kTop + CEditorMenuPanel::kLineHeight * line + 4; }
};

TEST_F(EditorMenuTest, HoverFollowsTheLinesAndTheTitleNeverLightsUp) {
  const int depth = qInCmdMapDepth();
  EditorEnter();
  EXPECT_EQ(qInCmdMapDepth(), depth + 1);
  CEditorMenuPanel& p = EditorPanel();
  EXPECT_STREQ(p.lines[1]->GetText(), " EDIT AI NETS");
  EXPECT_STREQ(p.lines[7]->GetText(), " EXIT GAME EDIT");
  struct Case {
    int x, y, hovered;
    const char* what;
  } cases[] = {
      {10, 90, -1, "above the panel: line 0 by truncation, rejected by its hit test"},
      {10, lineY(0), 0, "the title: hovered, never highlighted"},
      {10, lineY(1), 1, "a command"},
      {10, lineY(4), -1, "an empty row"},
      {10, lineY(7), 7, "the last row"},
      {400, lineY(2), -1, "right of the text"},
  };
  for (const Case& c : cases) {
    frame(c.x, c.y);
    EXPECT_EQ(p.hovered, c.hovered) << c.what;
  }
  frame(10, lineY(2));
  EXPECT_EQ(p.lines[2]->colour, 0xFF00u);
  frame(10, lineY(0));
  EXPECT_EQ(p.lines[0]->colour, p.defaultColours[0]);
  EXPECT_EQ(p.lines[2]->colour, p.defaultColours[0]);  // given back its colours
}

TEST_F(EditorMenuTest, EditWeaponsOnlyDrainsAndExitRestoresTheCommands) {
  const int depth = qInCmdMapDepth();
  EditorEnter();
  click(3);  // " EDIT WEAPONS"
  EXPECT_EQ(EditorPanel().active, 1);
  EXPECT_EQ(EditorPanel().mode, 0);
  EXPECT_EQ(gMechAiDialog, nullptr);
  click(2);  // " EDIT VEHICLES" opens the Mech AI dialog
  EXPECT_NE(gMechAiDialog, nullptr);
  click(7);  // " EXIT GAME EDIT"
  EXPECT_EQ(EditorPanel().active, 0);
  EXPECT_EQ(qInCmdMapDepth(), depth);
}

TEST_F(EditorMenuTest, TheMainMenuAfterTheNetMenuLeavesEmptyLinesNeverHovered) {
  EditorEnter();
  NetEditShowMenu();  // no net being edited
  EditorShowMainMenu();
  CEditorMenuPanel& p = EditorPanel();
  for (int i = 8; i <= 12; ++i) {
    EXPECT_FALSE(p.lines[i]->IsHidden()) << i;
    EXPECT_STREQ(p.lines[i]->GetText(), "") << i;
    frame(10, lineY(i));
    EXPECT_EQ(p.hovered, -1) << i;
  }
  EXPECT_TRUE(p.lines[13]->IsHidden());
  EXPECT_EQ(p.rect.bottom, CEditorMenuPanel::kTop + 12 * 8);
}

// The panel's lines stand where the debug text panel's do: the on-screen overlays (the overlay
// list and the debug panel) go while the editor runs and come back only when they were on. The
// screen's own overlay (the weather, the tint) is not the editor's to touch.
TEST_F(EditorMenuTest, OverlaysKeepTheirStateAcrossTheEditor) {
  qTwoDOverlayList()->SetActive(1);
  for (bool shown : {false, true}) {
    if (shown)
      ShowOverlays();
    else
      HideOverlays();
    EditorEnter();
    EXPECT_FALSE(OverlaysActive()) << shown;
    EXPECT_EQ(HudDebugPanel().active, 0) << shown;
    EditorExit(0, 0, 0);
    EXPECT_EQ(OverlaysActive(), shown);
    EXPECT_EQ(qTwoDOverlayList()->active, 1) << shown;
  }
  qTwoDOverlayList()->SetActive(0);
  HudProcessReset();
}

TEST_F(EditorMenuTest, NetChoiceAndTreeView) {
  korv3test::KeepStreams quiet;
  EditorEnter();
  // Cancelled: nothing changes.
  click(1);
  EXPECT_EQ(EditorPanel().mode, 0);
  // "New Net" without a HUD aim point (no followed vehicle) makes nothing.
  gDevDialogModal.answer = [](CDevDialog&) { return IDOK; };
  click(1);
  EXPECT_EQ(EditorPanel().mode, 0);
  EXPECT_EQ(NetEditMainHolder().Context(), nullptr);
  gDevDialogModal.answer = nullptr;
  // With a net in the main holder: " Tree View" twice opens one window.
  NetEditMainHolder().ShowNetByName("tree_net");
  NetEditShowMenu();
  EXPECT_EQ(EditorPanel().mode, 1);
  click(9);
  click(9);
  EXPECT_EQ(plDevUiWindowCount(), 1);
  // " Exit Net Editor": the context ends, the tree closes, the main menu returns.
  click(12);
  EXPECT_EQ(NetEditMainHolder().Context(), nullptr);
  EXPECT_EQ(plDevUiWindowCount(), 0);
  EXPECT_EQ(EditorPanel().mode, 0);
}

}  // namespace
