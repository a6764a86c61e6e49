// The main menu over the sample dialog file: its letter keys, the attract movie after a minute
// and the baked background of FastMenu.
#include <filesystem>
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "common/worldState.h"
#include "input/plInput.h"
#include "pilot/pilotRecordView.h"
#include "qInput.h"
#include "qSettings.h"
#include "qUtil.h"
#include "shell/controlsScreen.h"
#include "shell/mainMenu.h"
#include "shell/optionsScreens.h"
#include "testSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

// Runs the main menu state frame by frame over a dialog fixture, with scripted keys and a frame
// time set by hand, and reads what the menu asked for from its requests list. SetUp turns FastMenu
// off, so a test of the baked background turns it on again before it calls Enter. Baking is
// checked through the dialog's element list, whose head is drawn first, and through each element's
// owner, which is null once the element has left the list. A test that enters the menu also exits
// it.
class MainMenuTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    // Without overwrite_existing the copy throws when the file is already there.
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
    // The tests write this global, so its value is kept here for TearDown to put back.
    savedFrameTime_ = qTimerFrameTime;
  }
  void TearDown() override {
    qTimerFrameTime = savedFrameTime_;
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
  static void key(int scan, bool down) { plInScriptKey(scan, down); }
  float savedFrameTime_ = 0.0f;
  // Keyboard scan codes, not characters.
  enum : int { kO = 24, kQ = 16, kSpace = 57 };
};

TEST_F(MainMenuTest, TwoLettersInOneFrameOnlyTheFirstInOrderActs) {
  CMainState menu;
  ASSERT_EQ(menu.Enter(), 1);
  ASSERT_TRUE(menu.Menu()->loaded);
  qTimerFrameTime = 0.02f;
  // Q goes down first, yet the frame's one request is the options screen: the menu's own order of
  // letters decides, not the order of the key presses.
  key(kQ, true);
  key(kO, true);
  menu.Frame();
  EXPECT_EQ(menu.requests, (std::vector<std::string>{"Game Options State"}));
  key(kQ, false);
  key(kO, false);
  menu.Frame();
  menu.Press(kMenuQuit);
  // Quitting asks for a confirmation instead of a state. The list still holds the request from the
  // first frame, so only its last entry is compared.
  EXPECT_EQ(menu.requests.back(), "confirm exit");
  menu.Exit();
}

TEST_F(MainMenuTest, AMinuteOnTheMenuStartsTheAttractMovieWhateverTheKeys) {
  CMainState menu;
  ASSERT_EQ(menu.Enter(), 1);
  // Each frame counts as one second, so the loop's 59 frames stop one second short of the minute.
  qTimerFrameTime = 1.0f;
  for (int second = 1; second < 60; ++second) {
    // Space goes down on odd seconds and up on even ones. A key event thus falls in each frame of
    // the loop, and none of them may hold the movie back.
    key(kSpace, second % 2 == 1);
    menu.Frame();
  }
  EXPECT_TRUE(menu.requests.empty());
  // The sixtieth frame completes the minute. The movie is requested once, and idle, which runs
  // down, is set back to 60.
  menu.Frame();
  EXPECT_EQ(menu.requests, (std::vector<std::string>{"Attract State"}));
  EXPECT_FLOAT_EQ(menu.idle, 60.0f) << "the count starts again";
  menu.Exit();
}

// The auxiliary picture's offset is added to the button's place in a wider int and the sum held
// to the coordinate range, so that an offset near the int limit places it far off the screen.
TEST_F(MainMenuTest, AnAuxiliaryPictureFarOffAnyScreenIsHeldToTheCoordinateRange) {
  // 10 + 2147483647 is more than an int can hold, while 20 - 2147483647 still fits. Both sums end
  // at the limit, 32768 with the sign of the sum.
  korv3test::writeFile("far.qrd", "D (BUTTONS (B (POSITION (10 20) AUXBITMAP (\"aux.bmp\" 2147483647 -2147483647))))");
  RecordingDialog far;
  ASSERT_TRUE(far.LoadFile("far.qrd", "D", 1));
  CMainMenuButton button(nullptr, 0);
  ASSERT_TRUE(far.BindButton(&button, "B"));
  EXPECT_EQ(button.aux.GetX(), 1 << 15);
  EXPECT_EQ(button.aux.GetY(), -(1 << 15));
}

TEST_F(MainMenuTest, FastMenuBakesTheBackgroundUnderTheButtons) {
  // Set before Enter, because the dialog is already baked when Enter returns.
  OptionsSetFastMenu(1);
  CMainState menu;
  ASSERT_EQ(menu.Enter(), 1);
  CMainMenuDialog* d = menu.Menu();
  ASSERT_TRUE(d->loaded);
  EXPECT_EQ(d->background.owner, nullptr) << "BACKGROUND left the list";
  EXPECT_EQ(d->korv3Text.owner, nullptr) << "KORV3TEXT not bound";
  EXPECT_EQ(d->head, &d->bakedBackground);
  for (CMainMenuButton* b : d->buttons) {
    EXPECT_TRUE(b->baked);
    // The button has no picture of its own to draw, as its look is part of the baked one.
    EXPECT_EQ(b->image, nullptr);
  }
  // What erases, erases to the baked picture, not to the snapshot the bake replaced.
  for (CQTwoDElement* e = d->head; e; e = e->next)
    if (e->background) {
      EXPECT_EQ(e->background, d->backgroundImage);
    }
  // A frame has to pass with the buttons' images gone.
  menu.Frame();
  menu.Exit();
}

TEST_F(MainMenuTest, WithoutFastMenuTheTitleTextIsBound) {
  CMainState menu;
  ASSERT_EQ(menu.Enter(), 1);
  CMainMenuDialog* d = menu.Menu();
  EXPECT_EQ(d->background.owner, d);
  EXPECT_EQ(d->korv3Text.owner, d);
  EXPECT_FALSE(d->buttons[0]->baked);
  menu.Exit();
}

// The three options screens the menu makes stand on the menu's own picture; with FastMenu the
// picture, their decoration and their menu buttons are baked into one image under the controls.
TEST_F(MainMenuTest, TheOptionsScreensStandOnTheMenusPicture) {
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/dlgOptions.qrd", "dlgOptions.qrd",
                fs::copy_options::overwrite_existing);
  for (int fast : {0, 1}) {
    SCOPED_TRACE(fast ? "FastMenu on" : "FastMenu off");
    OptionsSetFastMenu(fast);
    CMainState menu;
    ASSERT_EQ(menu.Enter(), 1);
    // With FastMenu this element has left the menu's list but remains a member with its image and
    // position, so the screens can be compared with it in both passes.
    const CQTwoDImage& menuPicture = menu.Menu()->background;
    ASSERT_NE(menuPicture.image, nullptr);
    // The casts are unchecked: kMenuOptions must give the game options state, and the other two
    // screens are reached through its members.
    auto* game = static_cast<CGameOptionsState*>(menu.FrontEndState(kMenuOptions));
    ASSERT_NE(game, nullptr);
    auto* gfx = static_cast<CGfxAndAudioOptionsState*>(game->gfxAudioState);
    auto* controls = static_cast<CControlsConfigureState*>(game->controlsState);
    ASSERT_NE(gfx, nullptr);
    ASSERT_NE(controls, nullptr);
    CGameOptionsDialog* g = game->Screen();
    CGfxAudioOptionsDialog* a = gfx->Screen();
    CControlsConfigDialog* c = controls->Screen();
    ASSERT_TRUE(g->loaded && a->loaded && c->loaded);
    // One row for each screen. Baking must take the decoration out of the list, while the buttons
    // lose only their image, so the two are listed apart.
    struct Screen {
      const char* name;
      CQTwoDDialog* dialog;
      COptionsBackdrop* backdrop;
      std::vector<CQTwoDElement*> decoration;
      std::vector<CMenuButton*> buttons;
    } screens[] = {
        {"game options", g, &g->backdrop, {&g->lines, &g->lines1}, {&g->accept, &g->back, &g->gfxAudio, &g->controls}},
        {"graphics and audio", a, &a->backdrop, {&a->lines, &a->lines1}, {&a->accept, &a->back}},
        {"controls", c, &c->backdrop, {&c->lines}, {&c->accept, &c->cancel, &c->resetMouse, &c->resetJoystick}},
    };
    for (const Screen& s : screens) {
      frame(*s.dialog, 630, 470);  // drawn (and erased) once
      const COptionsBackdrop& b = *s.backdrop;
      EXPECT_EQ(b.picture.image, menuPicture.image) << s.name;
      EXPECT_EQ(b.picture.x, menuPicture.x) << s.name;
      EXPECT_EQ(b.picture.y, menuPicture.y) << s.name;
      if (!fast) {
        EXPECT_EQ(s.dialog->head, &b.picture) << s.name << ": the picture is drawn first";
        for (CQTwoDElement* e : s.decoration) EXPECT_EQ(e->owner, s.dialog) << s.name;
        for (CMenuButton* m : s.buttons) EXPECT_NE(m->image, nullptr) << s.name;
        // The checks below hold only for a baked screen.
        continue;
      }
      EXPECT_EQ(s.dialog->head, &b.baked) << s.name << ": the baked image is drawn first";
      ASSERT_NE(b.baked.image, nullptr) << s.name;
      // The picture has left the list but keeps the image and position compared above.
      EXPECT_EQ(b.picture.owner, nullptr) << s.name;
      for (CQTwoDElement* e : s.decoration) EXPECT_EQ(e->owner, nullptr) << s.name << ": decoration left the list";
      for (CMenuButton* m : s.buttons) {
        EXPECT_EQ(m->image, nullptr) << s.name << ": the baked look";
        // The button's picture is put aside here and not dropped, although image is null.
        EXPECT_NE(m->hiddenPicture, nullptr) << s.name;
      }
      for (CQTwoDElement* e = s.dialog->head; e; e = e->next)
        if (e->background) {
          EXPECT_EQ(e->background, s.dialog->backgroundImage) << s.name << ": erases to the baked image";
        }
      // The baked image holds the menu's picture where it stands.
      const Image& baked = *b.baked.image;
      const Image& picture = *menuPicture.image;
      const int px = 5, py = 5;
      // The picture's pixel (5, 5) lies in row y + 5, column x + 5 of the baked image. Each side
      // steps its rows by its own stride, since the two images may differ in width.
      EXPECT_EQ(baked.pixels[(menuPicture.y + py) * baked.stride + menuPicture.x + px],
                picture.pixels[py * picture.stride + px])
          << s.name;
    }
    // The pause screen's set, made while a mission runs, has no picture.
    gw_node* world = reinterpret_cast<gw_node*>(&menu);  // only compared with null here
    // The world must be set before the state below is made, and cleared afterwards so that the
    // next pass makes its screens with the menu's picture again.
    SetMissionWorld(world);
    CGameOptionsState paused;
    EXPECT_EQ(paused.Screen()->backdrop.picture.image, nullptr);
    EXPECT_EQ(paused.Screen()->backdrop.picture.owner, nullptr);
    SetMissionWorld(nullptr);
    menu.Exit();
  }
}

TEST_F(MainMenuTest, EachButtonPushesItsFrontEndState) {
  // kMenuQuit is not in the table because it asks for a confirmation and pushes no state.
  const struct {
    int button;
    const char* state;
  } cases[] = {{kMenuAction, "Action State"},           {kMenuCampaign, "Campaign State"},
               {kMenuMultiplayer, "Multiplayer State"}, {kMenuTraining, "Training State"},
               {kMenuOptions, "Game Options State"},    {kMenuCredits, "Credits State"}};
  CMainState menu;
  ASSERT_EQ(menu.Enter(), 1);
  for (const auto& c : cases) {
    // Emptied before each press, so that the comparison also shows that one press makes exactly
    // one request.
    menu.requests.clear();
    menu.Press(c.button);
    EXPECT_EQ(menu.requests, (std::vector<std::string>{c.state}));
  }
  menu.Exit();
}

}  // namespace
