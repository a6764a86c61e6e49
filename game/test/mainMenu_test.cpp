// The main menu over the sample dialog file: its letter keys, the attract movie after a minute
// and the baked background of FastMenu.
#include <filesystem>
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "input/plInput.h"
#include "mainMenu.h"
#include "options.h"
#include "pilotRecordsLeast.h"
#include "qInput.h"
#include "qSettings.h"
#include "qUtil.h"
#include "worldLeast.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

class MainMenuTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
    savedFrameTime_ = qTimerFrameTime;
  }
  void TearDown() override {
    qTimerFrameTime = savedFrameTime_;
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
  static void key(int scan, bool down) { plInScriptKey(scan, down); }
  float savedFrameTime_ = 0.0f;
  enum : int { kO = 24, kQ = 16, kSpace = 57 };
};

TEST_F(MainMenuTest, TwoLettersInOneFrameOnlyTheFirstInOrderActs) {
  CMainMenuState menu;
  ASSERT_EQ(menu.Enter(), 1);
  ASSERT_TRUE(menu.Menu()->loaded);
  qTimerFrameTime = 0.02f;
  key(kQ, true);
  key(kO, true);
  menu.Frame();
  EXPECT_EQ(menu.requests, (std::vector<std::string>{"Game Options State"}));
  key(kQ, false);
  key(kO, false);
  menu.Frame();
  menu.Press(kMenuQuit);
  EXPECT_EQ(menu.requests.back(), "confirm exit");
  menu.Exit();
}

TEST_F(MainMenuTest, AMinuteOnTheMenuStartsTheAttractMovieWhateverTheKeys) {
  CMainMenuState menu;
  ASSERT_EQ(menu.Enter(), 1);
  qTimerFrameTime = 1.0f;
  for (int second = 1; second < 60; ++second) {
    key(kSpace, second % 2 == 1);
    menu.Frame();
  }
  EXPECT_TRUE(menu.requests.empty());
  menu.Frame();
  EXPECT_EQ(menu.requests, (std::vector<std::string>{"Attract State"}));
  EXPECT_FLOAT_EQ(menu.idle, 60.0f) << "the count starts again";
  menu.Exit();
}

TEST_F(MainMenuTest, FastMenuBakesTheBackgroundUnderTheButtons) {
  OptionsSetFastMenu(1);
  CMainMenuState menu;
  ASSERT_EQ(menu.Enter(), 1);
  CMainMenuDialog* d = menu.Menu();
  ASSERT_TRUE(d->loaded);
  EXPECT_EQ(d->background.owner, nullptr) << "BACKGROUND left the list";
  EXPECT_EQ(d->korv3Text.owner, nullptr) << "KORV3TEXT not bound";
  EXPECT_EQ(d->head, &d->bakedBackground);
  for (CMainMenuButton* b : d->buttons) {
    EXPECT_TRUE(b->baked);
    EXPECT_EQ(b->image, nullptr);
  }
  menu.Frame();
  menu.Exit();
}

TEST_F(MainMenuTest, WithoutFastMenuTheTitleTextIsBound) {
  CMainMenuState menu;
  ASSERT_EQ(menu.Enter(), 1);
  CMainMenuDialog* d = menu.Menu();
  EXPECT_EQ(d->background.owner, d);
  EXPECT_EQ(d->korv3Text.owner, d);
  EXPECT_FALSE(d->buttons[0]->baked);
  menu.Exit();
}

TEST_F(MainMenuTest, EachButtonPushesItsFrontEndState) {
  const struct {
    int button;
    const char* state;
  } cases[] = {{kMenuAction, "Action State"},           {kMenuCampaign, "Campaign State"},
               {kMenuMultiplayer, "Multiplayer State"}, {kMenuTraining, "Training State"},
               {kMenuOptions, "Game Options State"},    {kMenuCredits, "Credits State"}};
  CMainMenuState menu;
  ASSERT_EQ(menu.Enter(), 1);
  for (const auto& c : cases) {
    menu.requests.clear();
    menu.Press(c.button);
    EXPECT_EQ(menu.requests, (std::vector<std::string>{c.state}));
  }
  menu.Exit();
}

}  // namespace
