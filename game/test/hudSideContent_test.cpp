// The side display's content rectangle follows its mode: the view window, the damage diagram
// or the status widget, none in mode 0.
#include <gtest/gtest.h>

#include "common/options.h"
#include "hud/hud.h"
#include "worldFakes.h"

namespace {

class HudSideContent : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    OptionsSetDisplaySize(640, 480);
    CHudSideDisplay::ResetRememberedModes();
  }
  void TearDown() override {
    HudProcessReset();
    CHudSideDisplay::ResetRememberedModes();
    WorldTest::TearDown();
  }
};

TEST_F(HudSideContent, TheRectangleOfTheModeShown) {
  CHudSideDisplay side(10, 20, 75, 100);
  const struct {
    int mode;
    const qTwoDRect* expected;
  } cases[] = {{1, &side.view.rect}, {2, &side.diagram.rect}, {3, &side.htal.rect}, {0, nullptr}, {7, nullptr}};
  for (const auto& c : cases) {
    side.SetMode(c.mode);
    EXPECT_EQ(side.GetContentRect(), c.expected) << c.mode;
  }
  // The view window's rectangle is the display's own.
  side.SetMode(1);
  const qTwoDRect* view = side.GetContentRect();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->left, 10);
  EXPECT_EQ(view->top, 20);
  EXPECT_EQ(view->right, 85);
  EXPECT_EQ(view->bottom, 120);
}

}  // namespace
