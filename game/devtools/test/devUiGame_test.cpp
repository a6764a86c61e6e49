// The dialog layer inside the game: a dialog's window drawn over the presented frame, a
// scripted click on its button reaching the model while a click beside it stays the game's,
// and the developer menu's commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../../../engine/qTwoD/test/twodFixture.h"
#include "devtools/cameraProperties.h"
#include "devtools/devDialog.h"
#include "devtools/devDialogModal.h"
#include "devtools/devMenu.h"
#include "devtools/mechAiDialog.h"
#include "devtools/openDialogs.h"
#include "devui/plDevUi.h"
#include "input/plInput.h"
#include "qInput.h"
#include "qSettings.h"
#include "video/plVideo.h"
#include "world/gameCamera.h"

namespace {

class Counter : public CDevDialog {
 public:
  Counter() : CDevDialog(1, "Counter", 160, 80) { Add(500, DevCtlKind::Button, "Count"); }
  void OnControl(int id, bool focusLost) override {
    if (id == 500 && !focusLost) ++count;
    CDevDialog::OnControl(id, focusLost);
  }
  int count = 0;
};

class DevUiGameTest : public twodtest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(qInInit(window, nullptr), 0);
  }
  void TearDown() override {
    if (CMechAiDialog* d = gMechAiDialog) d->Close();
    plDevUiSetMainMenu(nullptr, nullptr);
    plDevUiShutdown();
    qInCmdMapTerm();
    qSettingsTerm();
    qInTerm();
    ScreenTest::TearDown();
  }
  // One game frame: the mouse placed, input polled (the windows take their input), the frame
  // presented (the windows drawn over it).
  void frame(int x, int y, bool down) {
    plInScriptMouseButton(0, down);
    qInMouseSetScreenPos(x, y);
    qInPoll(0);
    qVidUnlockDisplaySurface();
    qVidPresent(nullptr, nullptr, 0, 0);
    qVidLockDisplaySurface();
  }
};

TEST_F(DevUiGameTest, AClickOnTheWindowsButtonReachesTheModelAndBesideItTheGame) {
  Counter d;
  ASSERT_TRUE(d.Create());
  frame(5, 400, false);
  const uint64_t presented = plVidPresentCount();
  frame(5, 400, false);
  EXPECT_GT(plVidPresentCount(), presented);
  // The window sits at (20, 20): its button under the title bar.
  const int bx = 20 + 8 + 10, by = 20 + 19 + 4 + 6;
  frame(bx, by, false);
  EXPECT_TRUE(plDevUiWantsMouse());
  frame(bx, by, true);
  EXPECT_EQ(qInMouseGetState()->button[0], 0);  // the press is the window's, not the game's
  frame(bx, by, false);
  EXPECT_EQ(d.count, 1);
  // Beside the window the game has the mouse.
  frame(400, 400, true);
  EXPECT_FALSE(plDevUiWantsMouse());
  EXPECT_NE(qInMouseGetState()->button[0], 0);
  frame(400, 400, false);
  EXPECT_EQ(d.count, 1);
  // The window is drawn over the shown picture, not into the game's.
  const plVidFrame& shown = plVidLastFrame();
  ASSERT_EQ(shown.width, 640);
  EXPECT_NE(shown.pixels[static_cast<size_t>(30) * 640 + 30], at(30, 30));
  d.Close();
}

// Camera Properties as a window of the layer, answered by a scripted mouse and keyboard: the
// distance edit clicked, its text replaced, then OK or Cancel clicked.
TEST_F(DevUiGameTest, CameraPropertiesOnTheLayerOkWritesCancelKeeps) {
  ASSERT_TRUE(plDevUiInit());
  DevUiInstall();
  auto centre = [](const char* label, int* x, int* y) {
    int left = 0, top = 0, w = 0, h = 0;
    if (!plDevUiItemRect(label, &left, &top, &w, &h)) return false;
    *x = left + w / 2;
    *y = top + h / 2;
    return true;
  };
  auto key = [this](int scan, char text = 0) {
    plInScriptKey(scan, true, text);
    frame(5, 460, false);
    plInScriptKey(scan, false);
    frame(5, 460, false);
  };
  for (const int button : {IDCANCEL, IDOK}) {
    CCameraMode mode(0);
    mode.distance = 12;
    int answers = 0;
    bool found = false;
    gDevDialogModal.answer = [&](CDevDialog&) -> int {
      ++answers;
      frame(5, 460, false);  // the window laid out
      frame(5, 460, false);
      int x = 0, y = 0;
      found = centre("Dist", &x, &y);
      if (!found) return IDCANCEL;
      frame(x, y, false);
      frame(x, y, true);
      frame(x, y, false);
      key(0xCF);  // End, then the old text rubbed out and the new typed
      key(0x0E);
      key(0x0E);
      key(0x04, '3');
      key(0x0B, '0');
      found = centre(button == IDOK ? "OK" : "Cancel", &x, &y);
      if (!found) return IDCANCEL;
      frame(x, y, false);
      frame(x, y, true);
      frame(x, y, false);
      return 0;  // the click answered
    };
    const bool written = CameraPropertiesDialog(&mode);
    gDevDialogModal.answer = nullptr;
    EXPECT_TRUE(found) << "the window's controls were drawn";
    EXPECT_EQ(answers, 1) << "the window's button ended the run";
    EXPECT_EQ(written, button == IDOK);
    EXPECT_FLOAT_EQ(mode.distance, button == IDOK ? 30.0f : 12.0f);
    EXPECT_EQ(plDevUiWindowCount(), 0) << "the window closes with the run";
  }
}

// A window with an edit, over a game whose commands fire from the mouse and a key.
class Typed : public CDevDialog {
 public:
  Typed() : CDevDialog(2, "Typed", 200, 90) {
    Add(600, DevCtlKind::Edit, "Text");
    Add(601, DevCtlKind::Button, "Go");
  }
};
int gFired[3] = {};

TEST_F(DevUiGameTest, InputOverAWindowIsTheWindowsNotTheGames) {
  ASSERT_NE(qInCmdMapInit(3, nullptr), nullptr);
  qInCmdDefine(1, nullptr, 0x1F, 0, 0, 1);  // S or the left button
  qInCmdDefine(2, nullptr, 0x04, 0, 0, 0);  // the "3" key
  gFired[1] = gFired[2] = 0;
  for (int cmd : {1, 2}) qInCmdSetCallback(cmd, [](int c) { ++gFired[c]; });
  Typed d;
  ASSERT_TRUE(d.Create());
  // Game frames that fire commands, as the Core state polls.
  auto firing = [](int x, int y, bool down) {
    plInScriptMouseButton(0, down);
    qInMouseSetScreenPos(x, y);
    qInPoll(1);
  };
  auto type = [&](int scan, char text, int x, int y) {
    plInScriptKey(scan, true, text);
    firing(x, y, false);
    const int seen = qInKeyState(scan);
    plInScriptKey(scan, false);
    firing(x, y, false);
    return seen;
  };
  firing(5, 5, false);
  firing(5, 5, false);
  int ex = 0, ey = 0, ew = 0, eh = 0;
  ASSERT_TRUE(plDevUiItemRect("Text", &ex, &ey, &ew, &eh));
  ex += ew / 2;
  ey += eh / 2;
  // Beside the window the game has the button and the key.
  firing(400, 400, true);
  EXPECT_EQ(qInMouseButtonState(1), Q_KEY_DOWN);
  firing(400, 400, false);
  EXPECT_EQ(gFired[1], 1);
  EXPECT_NE(type(0x04, '3', 400, 400), 0);
  EXPECT_EQ(gFired[2], 1);
  // Over the window a press is the window's: the edit takes the focus, no command fires,
  // and a query of the button reads it as up while it is held and as it is released.
  firing(ex, ey, false);
  std::vector<int> queried;
  for (bool down : {true, true, false}) {
    firing(ex, ey, down);
    queried.push_back(qInMouseButtonState(1));
  }
  EXPECT_EQ(queried, (std::vector<int>{0, 0, 0})) << "a press over a window is not the game's";
  EXPECT_EQ(gFired[1], 1) << "a press over a window fires no game command";
  // Typed into the edit: the window's text, no command, and the game reads the key as up.
  EXPECT_EQ(type(0x04, '3', ex, ey), 0);
  EXPECT_EQ(gFired[2], 1) << "a key typed into an edit fires no game command";
  EXPECT_EQ(d.Ctl(600).text, "3");
  d.Close();
  qInPoll(1);
  EXPECT_NE(type(0x04, '3', 400, 400), 0) << "the window gone, the keys are the game's again";
  EXPECT_EQ(gFired[2], 2);
}

TEST_F(DevUiGameTest, DeveloperMenuCommands) {
  EXPECT_FALSE(DevMenuCommand(154));  // no mission world: the editor stays out
  EXPECT_TRUE(DevMenuCommand(157));
  CMechAiDialog* d = gMechAiDialog;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(DevMenuCommand(157));
  EXPECT_EQ(gMechAiDialog, d);
  EXPECT_FALSE(DevMenuCommand(97));
  EXPECT_FALSE(DevMenuCommand(143)) << "no game camera";
  unsetenv("KORV3_DEVTOOLS");
  EXPECT_FALSE(DevMenuAttach());
  setenv("KORV3_DEVTOOLS", "1", 1);
  EXPECT_TRUE(DevMenuAttach());
  EXPECT_TRUE(plDevUiHasMainMenu());
  unsetenv("KORV3_DEVTOOLS");
}

// The developer menu's Camera Properties, chosen with the mouse: the modal run comes after
// the menu's frame, on the game camera's current mode.
TEST_F(DevUiGameTest, TheDeveloperMenuOpensCameraPropertiesOnTheCurrentMode) {
  setenv("KORV3_DEVTOOLS", "1", 1);
  ASSERT_TRUE(DevMenuAttach());
  unsetenv("KORV3_DEVTOOLS");
  CGameCamera camera(nullptr);
  CCameraMode mode(0);
  mode.distance = 12;
  camera.currentMode = &mode;
  int answers = 0;
  gDevDialogModal.answer = [&](CDevDialog& d) -> int {
    ++answers;
    EXPECT_EQ(d.Caption(), "Camera Properties");
    d.SetText(1118, "20");
    return IDOK;
  };
  auto click = [this](const char* label) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!plDevUiItemRect(label, &x, &y, &w, &h)) return false;
    frame(x + w / 2, y + h / 2, false);
    frame(x + w / 2, y + h / 2, true);
    frame(x + w / 2, y + h / 2, false);
    return true;
  };
  frame(300, 300, false);
  ASSERT_TRUE(click("Developer"));
  frame(300, 300, false);  // the menu's items laid out
  ASSERT_TRUE(click("Camera Properties"));
  frame(300, 300, false);
  gDevDialogModal.answer = nullptr;
  EXPECT_EQ(answers, 1);
  EXPECT_FLOAT_EQ(mode.distance, 20.0f);
  camera.currentMode = nullptr;
}

}  // namespace
