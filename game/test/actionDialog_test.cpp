// The instant-action set-up screen over the sample ACTIONDIALOG: the chassis offered to the
// player, the allies and the enemies, the wave scenario's fixed enemies, ACCEPT writing the
// record and the pilot file, CANCEL writing neither, and the picture FastMenu bakes.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mech/mechLib.h"
#include "pilotDialogFixture.h"
#include "shell/actionDialog.h"
#include "testSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

class ActionDialogTest : public PilotDialogTest {
 protected:
  void SetUp() override {
    SetUpPilot("dialog.qrd", "actionhome", "Ace");
    if (HasFatalFailure()) return;
    pilot->GetRecord(PILOT_RECORD_INSTANT_ACTION);
    SetCurrentPilot(pilot);
    ia = pilot->InstantAction();
  }
  CInstantActionRecord* ia = nullptr;
};

TEST_F(ActionDialogTest, ThePlayersChassisRowIsSelectedAndChassisSevenIsAnEnemyOnly) {
  CActionDialog d(nullptr);
  ASSERT_TRUE(d.loaded);
  for (int id = 0; id <= 18; ++id) {
    ia->playerSlot.chassisId = id;
    d.Refresh();
    ASSERT_EQ(d.allies[0].ItemCount(), 18);
    const int value = static_cast<int>(d.allies[0].GetItemValue(d.allies[0].GetSelection()));
    if (id == 7)
      EXPECT_NE(value, 7) << "chassis 7 has no row";
    else
      EXPECT_EQ(value, id) << id;
  }
  for (int k = 2; k < 5; ++k) EXPECT_EQ(d.allies[k].SelectValue(7), -1);
  EXPECT_GE(d.enemies[1].SelectValue(7), 0) << "an enemy may be chassis 7";
  EXPECT_EQ(d.enemies[0].ItemCount(), 19);
  EXPECT_EQ(d.enemies[1].ItemCount(), 20) << "a none row first";
}

TEST_F(ActionDialogTest, APilotPastTheLastWaveSeesTwentyWavesAndTheLastWavesEnemies) {
  ia->highestWave = 25;
  ia->selections.scenario = 2;  // row 3: the wave scenario
  CActionDialog d(nullptr);
  ASSERT_TRUE(d.loaded);
  d.Refresh();
  EXPECT_EQ(d.freeMode, 0);
  ASSERT_EQ(d.waves.ItemCount(), 20);
  EXPECT_EQ(d.waves.GetSelection(), 19);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d.enemies[i].ItemCount(), 1) << i;
    EXPECT_EQ(d.enemies[i].GetItemValue(0), 6) << "wave 20 is six mechs of chassis 6";
  }
  // Another wave changes them.
  d.waves.SetSelection(0);
  d.waves.Step(0);
  EXPECT_EQ(d.enemies[0].GetItemValue(0), 8);
  EXPECT_EQ(d.enemies[2].GetItemValue(0), -1);
}

// What a button covers on the screen: its picture and the texts of its shown labels (placed
// by their alignment: 1 centred, 2 right).
qTwoDRect ShownBox(CQTwoDButton& b) {
  qTwoDRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  auto add = [&r](int left, int top, int right, int bottom) {
    r = {std::min(r.left, left), std::min(r.top, top), std::max(r.right, right), std::max(r.bottom, bottom)};
  };
  if (b.image) add(b.GetX(), b.GetY(), b.GetX() + b.image->width, b.GetY() + b.image->height);
  for (CQTwoDLabel* l : b.normalLabels) {
    const int w = l->GetWidth();
    if (l->IsHidden() || w <= 0) continue;
    const int left = l->alignment == 1 ? l->GetX() - w / 2 : l->alignment == 2 ? l->GetX() - w : l->GetX();
    add(left, l->GetY(), left + w, l->GetY() + l->GetHeight() - l->externalLeading);
  }
  return r;
}

TEST_F(ActionDialogTest, NoShownFieldOrCaptionOverlapsAnotherInEitherScenario) {
  // The battle (row 1) and the wave scenario (row 3), where the wave field stands over the
  // enemies' column: the boxes of the shown fields and captions (their pictures with their
  // labels' extents) are apart.
  for (const int scenario : {0, 2}) {
    SCOPED_TRACE(scenario == 0 ? "the battle" : "the waves");
    ia->highestWave = 3;
    ia->selections.scenario = scenario;
    CActionDialog d(nullptr);
    ASSERT_TRUE(d.loaded);
    d.Refresh();
    ASSERT_EQ(d.freeMode, scenario == 0 ? 1 : 0);
    std::vector<std::pair<std::string, CQTwoDButton*>> shown = {{"ALLY_TITLE", &d.allyTitle},
                                                                {"ENEMY_TITLE", &d.enemyTitle},
                                                                {"DATABASE_LIST", &d.worlds},
                                                                {"SCENARIO_LIST", &d.scenarios},
                                                                {"ENEMY_WAVE", &d.waves}};
    for (int i = 0; i < 5; ++i) shown.emplace_back("ALLY_LIST " + std::to_string(i), &d.allies[i]);
    for (int i = 0; i < 6; ++i) {
      shown.emplace_back("ENEMY_LIST " + std::to_string(i), &d.enemies[i]);
      shown.emplace_back("ENEMY_CONFIG_LIST " + std::to_string(i), &d.configs[i]);
    }
    std::erase_if(shown, [](const auto& e) { return e.second->IsHidden(); });
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& e) { return e.first == "ENEMY_WAVE"; }),
              scenario == 0 ? 0 : 1);
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t k = i + 1; k < shown.size(); ++k) {
        const qTwoDRect a = ShownBox(*shown[i].second), b = ShownBox(*shown[k].second);
        const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
        EXPECT_TRUE(apart) << shown[i].first << " (" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom
                           << ") overlaps " << shown[k].first << " (" << b.left << ", " << b.top << ", " << b.right
                           << ", " << b.bottom << ")";
      }
  }
}

TEST_F(ActionDialogTest, AcceptWritesTheRecordAndThePilotFile) {
  CActionDialog d(nullptr);
  ASSERT_TRUE(d.loaded);
  ia->playerSlot.chassisId = 3;
  d.Refresh();
  d.scenarios.SetSelection(4);  // row 5: no mission data here, so row 1 is played
  d.allies[1].SetSelection(1);  // a field base
  d.allies[2].SelectValue(5);
  d.enemies[1].SelectValue(9);
  d.OnCommand(CActionDialog::kAccept, 0, 0);
  EXPECT_EQ(ia->scenarioType, 0);
  EXPECT_EQ(ia->iaNumber, 1);
  EXPECT_EQ(ia->mobileFieldBase, 1);
  EXPECT_EQ(ia->playerSlot.chassisId, 3);
  EXPECT_EQ(ia->currentWave, 1);
  ASSERT_EQ(ia->GetMechSlotCount(), 1 + 3) << "one ally and two enemies (list 0 holds the player's chassis)";
  EXPECT_EQ(ia->selections.scenario, 4);
  EXPECT_EQ(ia->selections.allies[2], d.allies[2].GetSelection());

  SetCurrentPilot(nullptr);
  PilotProfileFreeAll();
  CPilotProfile* again = PilotProfileLoad("Ace");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->InstantAction()->selections.scenario, 4);
  EXPECT_EQ(again->InstantAction()->selections.allies[1], 1);
}

TEST_F(ActionDialogTest, SavedSelectionsSurviveTheScreensMakingAndThoseOutsideTheirListsSelectNothing) {
  ia->playerSlot.chassisId = 3;
  InstantActionSelections& saved = ia->selections;
  saved.world = 17;
  saved.scenario = -4;
  saved.allies[2] = 99;
  saved.allies[3] = -7;
  saved.enemies[1][0] = 250;
  saved.enemies[2][0] = 5;    // a chassis row that exists ...
  saved.enemies[2][1] = 400;  // ... with a configuration row that does not
  CActionDialog d(nullptr);
  ASSERT_TRUE(d.loaded);
  d.Refresh();
  EXPECT_EQ(d.worlds.GetSelection(), 0);
  EXPECT_EQ(d.scenarios.GetSelection(), 0);
  EXPECT_EQ(d.allies[2].GetSelection(), 0);
  EXPECT_EQ(d.allies[3].GetSelection(), 0);
  EXPECT_EQ(d.enemies[1].GetItemValue(d.enemies[1].GetSelection()), -1) << "the none row stays";
  EXPECT_EQ(d.enemies[2].GetSelection(), 5) << "making the screen keeps the pilot's selections";
  EXPECT_LT(d.configs[2].GetSelection(), d.configs[2].ItemCount() > 0 ? d.configs[2].ItemCount() : 1);
}

TEST_F(ActionDialogTest, CancelChangesNeitherTheRecordNorThePilotFile) {
  ASSERT_TRUE(pilot->SaveFile());
  const std::string file = korv3test::readFile(pilot->FileName());
  ASSERT_FALSE(file.empty());
  CActionDialog d(nullptr);
  ASSERT_TRUE(d.loaded);
  d.Refresh();
  d.allies[2].SelectValue(5);
  d.enemies[1].SelectValue(9);
  d.OnCommand(CActionDialog::kCancel, 0, 0);
  EXPECT_EQ(ia->GetMechSlotCount(), 1);
  EXPECT_EQ(ia->selections.allies[2], -1);
  EXPECT_EQ(korv3test::readFile(pilot->FileName()), file);
}

TEST_F(ActionDialogTest, FastMenuBakesTheLinesAndTheMenuButtonsUnderTheControls) {
  for (const bool fast : {false, true}) {
    OptionsSetFastMenu(fast ? 1 : 0);
    clear(rgb(0, 0, 0));
    CActionDialog d(nullptr);
    ASSERT_TRUE(d.loaded);
    EXPECT_EQ(d.baked, fast);
    for (auto& l : d.lines) EXPECT_EQ(l.owner != nullptr, !fast) << "baked lines leave the list";
    EXPECT_EQ(d.cancel.hiddenPicture != nullptr, fast);
    EXPECT_EQ(d.accept.hiddenPicture != nullptr, fast);
    EXPECT_EQ(d.worlds.owner, &d);
    EXPECT_EQ(d.enemies[5].owner, &d);
    if (!fast) continue;
    ASSERT_EQ(d.head, &d.bakedBackground) << "the picture is drawn first";
    ASSERT_NE(d.bakedBackground.image, nullptr);
    // The picture holds the first line's bar and the ACCEPT button, but none of the lists'
    // texts or arrows (those change).
    const Image* picture = d.bakedBackground.image;
    auto at = [&](int x, int y) { return picture->pixels[static_cast<size_t>(y) * picture->stride + x]; };
    EXPECT_NE(at(d.lines[0].GetX() + 20, d.lines[0].GetY() + 7), rgb(0, 0, 0));
    EXPECT_NE(at(d.accept.GetX() + 20, d.accept.GetY() + 10), rgb(0, 0, 0));
    // Where an arrow stands, the picture shows the screen's own backdrop.
    const Image* backdrop = d.images[0].image;
    ASSERT_NE(backdrop, nullptr);
    const int ax = d.worlds.GetX() - 12, ay = d.worlds.GetY() + 6;
    EXPECT_EQ(at(ax, ay), backdrop->pixels[static_cast<size_t>(ay) * backdrop->stride + ax])
        << "no arrow in the picture";
    // The controls draw over it; what they restore under them is still there.
    d.Refresh();
    frame(d, 10, 10);
    frame(d, 10, 10);
    d.enemies[1].Step(1);
    frame(d, 10, 10);
  }
  OptionsSetFastMenu(0);
}

// The data set holds four chassis (threnn, quenlet, grondar and dellor; their definitions beside
// the test): the arrows of the chassis rows stop at those and at "none", passing over the
// chassis the list names but the data lacks, both ways and round the ends. A chassis the data
// lacks would be put together from another one when the battle loads.
TEST_F(ActionDialogTest, TheChassisArrowsStopOnlyAtChassisTheDataHolds) {
  for (const char* name : {"threnn", "quenlet", "grondar", "dellor"})
    korv3test::writeFile(std::string("dfn_") + name + ".qrd",
                         korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/dfn_" + name + ".qrd"));
  ia->playerSlot.chassisId = 3;  // threnn
  CActionDialog d(nullptr);
  ASSERT_TRUE(d.loaded);
  d.Refresh();
  const auto shown = [](const CCycleButton& b) { return static_cast<int>(b.GetItemValue(b.GetSelection())); };
  const struct Case {
    const char* row;
    CCycleButton* button;
    int from, delta;
    std::vector<int> stops;  // the chassis shown after each click
  } cases[] = {
      {"the player's, right", &d.allies[0], 3, 1, {8, 10, 0, 3}},
      {"the player's, left", &d.allies[0], 3, -1, {0, 10, 8, 3}},
      {"an ally's, right", &d.allies[2], -1, 1, {0, 3, 8, 10, -1}},
      {"an enemy's, right", &d.enemies[1], -1, 1, {0, 3, 8, 10, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_GE(c.button->SelectValue(c.from), 0);
    for (int expected : c.stops) {
      c.button->Step(c.delta);
      EXPECT_EQ(shown(*c.button), expected);
    }
  }
  CMechLib::Unload();
}

}  // namespace
