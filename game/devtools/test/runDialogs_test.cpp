// Dialogs run over the game: each runs once, modally, and gives its result; the vehicle node
// dialog's fields are there for the caller afterwards.
#include <gtest/gtest.h>

#include "devtools/devDialog.h"
#include "devtools/devDialogModal.h"
#include "devtools/devDialogs.h"
#include "devtools/shellDialogs.h"
#include "devui/plDevUi.h"

namespace {

class RunDialogs : public ::testing::Test {
 protected:
  void TearDown() override {
    gDevDialogModal.answer = nullptr;
    plDevUiShutdown();
  }
};

TEST_F(RunDialogs, EachRunsOnceAndGivesItsResult) {
  for (const int answer : {IDOK, IDCANCEL}) {
    gDevDialogModal.answer = [answer](CDevDialog& dlg) {
      dlg.SetText(1203, "-90");
      dlg.Select(1086, 1);
      return answer;
    };
    const int before = gDevDialogModal.runs;
    CVehicleNodeDialog node;
    EXPECT_EQ(RunVehicleNodeDialog(&node), answer);
    EXPECT_EQ(gDevDialogModal.runs, before + 1);
    if (answer == IDOK) {
      EXPECT_NEAR(node.yaw, -3.14159265f / 2, 1e-6f) << "the caller reads the dialog's fields";
      EXPECT_FALSE(node.typeName.empty());
    }
    CVehicleNodeDialog over;
    EXPECT_EQ(RunDialogOverGame(&over), answer);
    EXPECT_EQ(gDevDialogModal.runs, before + 2);
  }
  EXPECT_EQ(RunVehicleNodeDialog(nullptr), 0);
  EXPECT_EQ(RunDialogOverGame(nullptr), 0);
}

}  // namespace
