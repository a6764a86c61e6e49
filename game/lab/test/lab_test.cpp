// The customisation lab over the sample screen: entry, mech slots and chassis switching, the
// command table with its engine rules, the chassis and configuration lists, the name entry,
// the info panels, and the import of configurations.
#include <filesystem>
#include <memory>
#include <string>

#include "lab/labKeys.h"
#include "labFixture.h"
#include "qImage.h"
#include "world/mission.h"

namespace {

using namespace labtest;
using namespace twodtest;

TEST_F(LabTest, EntryNeedsAProfileAndAStock) {
  EXPECT_FALSE(EnterLab(nullptr, &stock, false));
  EXPECT_FALSE(EnterLab(profile.get(), nullptr, false));
  EXPECT_EQ(Lab().profile, nullptr);
  // Without a profile the state refuses the push.
  EXPECT_EQ(LabState().Enter(), 0);
  EXPECT_EQ(LabMenu(), nullptr);
}

TEST_F(LabTest, AMissingScreenRefusesThePush) {
  std::filesystem::remove("dlgVantryII.qrd");
  instantAction({kThrenn});
  Lab().profile = profile.get();
  Lab().inventory = &stock;
  qErrClearRecords();
  EXPECT_EQ(LabState().Enter(), 0);
  EXPECT_EQ(LabMenu(), nullptr);
  EXPECT_EQ(Lab().profile, nullptr) << "the context is cleared so nothing edits it";
}

TEST_F(LabTest, KeysOfTheWrongShapeKeepTheirDefaults) {
  korv3test::writeFile("dlgVantryII.qrd",
                       "LABMENU (BUTTONS (\n"
                       " MECH_DATA (POSITION (40 300) WIDTH \"wide\" SPACING (3 0) OFFSET (\"a\" 1))\n"
                       " CHASSIS_DATA (POSITION (450 300) WIDTH 90 SPACING (-2 13) OFFSET (-5 -7))\n"
                       " ENGINE_TABLE (POSITION 7 SPACING 4)\n"
                       " ICON_CHASSIS (POSITION (20 8) GLOW_OFFSET 3 HELP (1 2 3))\n"
                       " ICON_ACCEPT (POSITION (580 8) GLOW_OFFSET (-4 -6) HELP (\"MSG_LAB_HELP_ACCEPT\" -40 40))))");
  instantAction({kThrenn});
  qErrClearRecords();
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  const struct {
    const char* key;
    int reports;
  } keys[] = {{"WIDTH", 1}, {"SPACING", 2}, {"OFFSET", 1}, {"POSITION", 1}, {"GLOW_OFFSET", 1}, {"HELP", 1}};
  for (const auto& k : keys) {
    int n = 0;
    for (const qErrRecord& r : qErrRecords())
      if (r.message.find("dlgVantryII.qrd") != std::string::npos &&
          r.message.find(std::string(" ") + k.key + " ") != std::string::npos)
        ++n;
    EXPECT_EQ(n, k.reports) << k.key;
  }
  EXPECT_EQ(m->MECH_DATA->width, 130);
  EXPECT_EQ(m->MECH_DATA->spacing[1], 14) << "a pitch below 1 is refused";
  EXPECT_EQ(m->MECH_DATA->offset[0], 5);
  // Negative offsets and indents are legal.
  EXPECT_EQ(m->CHASSIS_DATA->width, 90);
  EXPECT_EQ(m->CHASSIS_DATA->spacing[0], -2);
  EXPECT_EQ(m->CHASSIS_DATA->offset[1], -7);
  EXPECT_EQ(m->CHASSIS_DATA->rows[0]->label.GetX(), 450 - 5 - 2);
  EXPECT_EQ(m->icons[0].glowOffset[0], 0);
  EXPECT_TRUE(m->icons[0].help.empty());
  EXPECT_EQ(m->icons[CLabMenu::kAccept].glowOffset[1], -6);
  EXPECT_EQ(m->icons[CLabMenu::kAccept].help.size(), 1u);
}

// Layout keys are screen pixels: a value far off any screen is held to the layout range, so
// that a panel's rows (position + offset + spacing + width) stay inside an int.
TEST_F(LabTest, LayoutValuesFarOffAnyScreenAreHeldToScreenRange) {
  korv3test::writeFile("dlgVantryII.qrd",
                       "LABMENU (BUTTONS (\n"
                       " CHASSIS_DATA (SPACING (77777777777777777777777777777 77) POSITION (-10 -10))\n"
                       " MECH_DATA (POSITION (2147483647 -2147483647) WIDTH 2147483647"
                       " OFFSET (2147483647 2147483647) SPACING (-2147483647 2147483647))\n"
                       " ICON_ACCEPT (POSITION (580 8) GLOW_OFFSET (2147483647 -2147483647)"
                       " HELP (\"MSG_LAB_HELP_ACCEPT\" 2147483647 -2147483647))))");
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  const int L = kLabLayoutLimit;
  struct {
    const char* what;
    int got, want;
  } cases[] = {
      {"chassis spacing x", m->CHASSIS_DATA->spacing[0], L},
      {"chassis row x", m->CHASSIS_DATA->rows[1]->value.GetX(), -10 + 5 + L + 130},
      {"mech position x", m->MECH_DATA->position[0], L},
      {"mech position y", m->MECH_DATA->position[1], -L},
      {"mech width", m->MECH_DATA->width, L},
      {"mech offset y", m->MECH_DATA->offset[1], L},
      {"mech spacing x", m->MECH_DATA->spacing[0], -L},
      {"mech value x", m->MECH_DATA->rows[0]->value.GetX(), L + L - L + L},
      {"mech row 2 y", m->MECH_DATA->rows[2]->label.GetY(), -L + L + 2 * L},
      {"glow offset x", m->icons[CLabMenu::kAccept].glowOffset[0], L},
      {"glow offset y", m->icons[CLabMenu::kAccept].glowOffset[1], -L},
      {"help x", m->icons[CLabMenu::kAccept].help.at(0)->GetX(), 580 + L},
      {"help y", m->icons[CLabMenu::kAccept].help.at(0)->GetY(), 8 - L},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(LabTest, OneSlotHidesTheOtherIconsAndSelectsSlotZero) {
  profile->GetRecord(PILOT_RECORD_LAB)->GetMechSlot(0)->chassisId = kThrenn;
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Loaded());
  EXPECT_EQ(LabState().CurrentSlotIndex(), 0);
  EXPECT_FALSE(m->mechIcons[0].IsHidden());
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(m->mechIcons[i].IsHidden()) << i;
  EXPECT_EQ(m->CurrentPage(), CLabMenu::kChassis);
  EXPECT_GE(m->MESSAGE_AREA.prints, 1) << "the welcome line is printed";
  // No world runs and this data has no lab world: that is reported and the lab opens all the
  // same, its model to turn without a floor.
  EXPECT_FALSE(LabState().WorldLoadedHere());
  EXPECT_GE(qErrCount("lab.gs not found"), 1);
  EXPECT_EQ(LabState().PreviewFloor(), nullptr);
  // The slot got the first configuration its chassis offers.
  ASSERT_NE(config(), nullptr);
  EXPECT_EQ(config()->name, "std");
}

TEST_F(LabTest, WithoutTheLabWorldTheCallersPicturesStay) {
  // The caller's screen draws from the image library; a world load that failed would have taken
  // the library down under it.
  Image* picture = qImgLibraryGet("backdrop");
  ASSERT_NE(picture, nullptr);
  const int width = picture->width;
  instantAction({kThrenn});
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(picture->width, width);
  EXPECT_EQ(Mission().worldKind, -1);
  qImgLibraryRelease(picture);
}

TEST_F(LabTest, ADamagedLabWorldLeavesTheCallersPicturesAlone) {
  // A "lab.gs" that is there but fails: the failed world load takes back only what it read
  // itself; the caller's picture and its library entry stay (ASan reads the pixels).
  korv3test::writeFile("lab.gs", "WorldSetGravity nan\n");
  Image* picture = qImgLibraryGet("backdrop");
  ASSERT_NE(picture, nullptr);
  const int width = picture->width;
  const uint16_t first = picture->pixels[0];
  instantAction({kThrenn});
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(Mission().worldKind, -1) << "the failed world is taken down";
  EXPECT_EQ(picture->width, width);
  EXPECT_EQ(picture->pixels[0], first);
  EXPECT_EQ(qImgLibraryGet("backdrop"), picture) << "the library still holds the entry";
  qImgLibraryRelease(picture);
  qImgLibraryRelease(picture);
}

TEST_F(LabTest, SwitchingSlotsKeepsTheChassisCounts) {
  instantAction({kThrenn, kCorrask});
  stock.AddChassis(kThrenn);
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  auto counts = [&] {
    CSalvageChassis t, c;
    t.id = kThrenn, c.id = kCorrask;
    return std::make_pair(stock.CountMatching(&t), stock.CountMatching(&c));
  };
  const auto first = counts();
  EXPECT_EQ(first.first, 2) << "the edited slot's chassis counts as stock";
  EXPECT_TRUE(LabState().SelectSlot(1));
  EXPECT_EQ(counts(), std::make_pair(1, 1));
  EXPECT_TRUE(LabState().SelectSlot(0));
  EXPECT_EQ(counts(), first);
  EXPECT_FALSE(LabState().SelectSlot(2));
}

TEST_F(LabTest, AChassisChangeShowsItsModelAFrameLater) {
  instantAction({kThrenn});
  stock.AddChassis(kCorrask);
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  LabState().Frame();
  EXPECT_EQ(LabState().CurrentModel()->chassis, kThrenn);
  LabState().SetChassis(kCorrask);
  EXPECT_EQ(LabState().CurrentModel()->chassis, kThrenn);
  EXPECT_EQ(LabState().PendingChassis(), kCorrask);
  LabState().Frame();
  EXPECT_EQ(LabState().CurrentModel()->chassis, kCorrask);
  EXPECT_EQ(LabState().PendingChassis(), CLabState::kNoChassis);
  ASSERT_NE(config(), nullptr);
  EXPECT_EQ(config()->chassis, kCorrask) << "the refresh gave the new chassis its default";
}

TEST_F(LabTest, EngineRules) {
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  CMechConfig* c = config();
  ASSERT_NE(c, nullptr);
  c->user = 1;
  const float t = c->GetMass(8);

  // Up is allowed exactly to the tonnage: load the mech so that one step lands on it.
  c->engine.StepUp();
  const float stepped = c->GetMass(-1);
  c->engine.StepDown();
  c->armorTons += t - stepped;
  const int rating = c->engine.GetRating();
  m->OnCommand(CLabMenu::kCmdEngineUp, 1, 0);
  EXPECT_GT(c->engine.GetRating(), rating);
  EXPECT_FLOAT_EQ(c->GetMass(-1), t);
  EXPECT_EQ(c->modified, 1);
  // One more step goes over and is refused.
  const int prints = m->MESSAGE_AREA.prints;
  const int at = c->engine.GetRating();
  m->OnCommand(CLabMenu::kCmdEngineUp, 1, 0);
  EXPECT_EQ(c->engine.GetRating(), at);
  EXPECT_EQ(m->MESSAGE_AREA.prints, prints + 1);

  // Light to standard that ends exactly at the tonnage is refused with 0,0.
  c->engine.xl = 1;
  CEngineRating standard = c->engine;
  standard.xl = 0;
  c->armorTons = 0;
  c->armorTons = t - (c->GetMass(-1) - c->engine.GetMass() + standard.GetMass());
  m->OnCommand(CLabMenu::kCmdEngineLeft, 1, 0);
  EXPECT_EQ(c->engine.xl, 1);
  EXPECT_NE(std::string(m->MESSAGE_AREA.GetText()).find("0,0"), std::string::npos) << m->MESSAGE_AREA.GetText();
  // With a tenth of a ton to spare it goes through.
  c->armorTons -= 0.5f;
  m->OnCommand(CLabMenu::kCmdEngineLeft, 1, 0);
  EXPECT_EQ(c->engine.xl, 0);
}

TEST_F(LabTest, StandardToLightChecksTheSideTorsosThenTheWholeMech) {
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  CMechConfig* c = config();
  ASSERT_NE(c, nullptr);
  c->user = 1;
  // Fills a location with one-slot items until it has fewer free slots than asked.
  auto fill = [&](int location, int below, bool whole) {
    for (int guard = 0; guard < 40 && (whole ? c->GetFreeSlots() : c->GetLocationFreeSlots(location)) >= below;
         ++guard) {
      CSalvageItem* e = c->AppendNew(SALVAGE_EQUIPMENT, 0, 2, 1, 0);
      ASSERT_NE(e, nullptr);
      e->location = location;
      c->UpdateFreeSlots();
    }
  };
  auto expected = [](int id, int n) {
    char buf[256];
    qLocFormat(buf, sizeof buf, id, n);
    return std::string(buf);
  };
  // The left side torso short of 3 (sphere): 3535.
  fill(7, 3, false);
  m->OnCommand(CLabMenu::kCmdEngineRight, 1, 0);
  EXPECT_EQ(c->engine.xl, 0);
  EXPECT_EQ(std::string(m->MESSAGE_AREA.GetText()), expected(3535, 3));
  // Side torsos free again, the rest of the mech short of 6: 3536.
  for (CSalvageItem* it : std::vector<CSalvageItem*>(c->Items()))
    if (it->location == 7 && it->GetKind() == SALVAGE_EQUIPMENT) c->RemoveItem(it, it->count);
  c->UpdateFreeSlots();
  ASSERT_GE(c->GetLocationFreeSlots(7), 3);
  for (int loc : {2, 3, 4, 5, 6, 1}) fill(loc, 6, true);
  ASSERT_LT(c->GetFreeSlots(), 6);
  ASSERT_GE(c->GetLocationFreeSlots(8), 3);
  m->OnCommand(CLabMenu::kCmdEngineRight, 1, 0);
  EXPECT_EQ(c->engine.xl, 0);
  EXPECT_EQ(std::string(m->MESSAGE_AREA.GetText()), expected(3536, 6));
}

TEST_F(LabTest, StockOnlyIgnoresTheEngineCommandsAndHotKeys) {
  instantAction({kThrenn});
  CLabMenu* m = open(true);
  ASSERT_NE(m, nullptr);
  CMechConfig* c = config();
  ASSERT_NE(c, nullptr);
  const int rating = c->engine.GetRating();
  c->modified = 0;
  for (int id = 19; id <= 22; ++id) m->OnCommand(id, 1, 0);
  EXPECT_EQ(c->engine.GetRating(), rating);
  EXPECT_EQ(c->engine.xl, 0);
  EXPECT_EQ(c->modified, 0);
  plFileDialogSetAnswer("out");
  LabState().HandleHotKeys(true, false);
  EXPECT_FALSE(plFileExists("out.k3c"));
}

TEST_F(LabTest, CampaignSlotZeroOffersNoEmptyRow) {
  auto* r = static_cast<CCampaignRecord*>(profile->GetRecord(PILOT_RECORD_CAMPAIGN));
  r->GetMechSlot(0)->chassisId = kThrenn;
  for (int i = 0; i < 3; ++i) r->SetLancemate(i, new CMechSlot(kCorrask, nullptr, 0));
  r->SetLancemateLimit(3);
  ASSERT_EQ(r->GetFriendlySlotCount(), 4);
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  auto hasEmptyRow = [&] {
    for (int i = 0; i < m->CHASSIS_LIST.ItemCount(); ++i)
      if (!m->CHASSIS_LIST.RowItem(i)) return true;
    return false;
  };
  EXPECT_FALSE(hasEmptyRow());
  for (int s = 1; s < 4; ++s) {
    ASSERT_TRUE(LabState().SelectSlot(s));
    EXPECT_TRUE(hasEmptyRow()) << s;
  }
}

TEST_F(LabTest, SortingKeepsTheSelection) {
  instantAction({kThrenn});
  stock.AddChassis(kGrondar);
  stock.AddChassis(kCorrask);
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  for (int cmd : {CLabMenu::kCmdSortMass, CLabMenu::kCmdSortName}) {
    m->OnCommand(cmd, 1, 0);
    EXPECT_EQ(m->CHASSIS_LIST.RowChassis(m->CHASSIS_LIST.GetSelection()), kThrenn);
  }
  m->OnCommand(CLabMenu::kCmdSortMass, 1, 0);
  EXPECT_EQ(m->CHASSIS_LIST.RowChassis(0), kCorrask);
  EXPECT_EQ(m->CHASSIS_LIST.RowChassis(2), kGrondar);
}

// Chassis whose definition the data lacks are not offered; a slot that holds one still shows
// its own chassis, selected.
TEST_F(LabTest, OnlyChassisWithDataAreOffered) {
  constexpr int kPallator = 5, kTovel = 11;  // no definitions in the test's data
  ASSERT_EQ(CMechLib::ChassisDefinition(kPallator), nullptr);
  CPilotRecord* r = instantAction({kThrenn, kTovel});
  stock.AddChassis(kPallator);
  stock.AddChassis(kCorrask);
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  auto listed = [&] {
    std::vector<int> ids;
    for (int i = 0; i < m->CHASSIS_LIST.ItemCount(); ++i) ids.push_back(m->CHASSIS_LIST.RowChassis(i));
    return ids;
  };
  EXPECT_EQ(listed(), (std::vector<int>{kCorrask, kThrenn}));
  ASSERT_TRUE(LabState().SelectSlot(1));
  EXPECT_EQ(listed(), (std::vector<int>{kCorrask, kTovel}));
  EXPECT_EQ(m->CHASSIS_LIST.RowChassis(m->CHASSIS_LIST.GetSelection()), kTovel);
  EXPECT_EQ(r->GetMechSlot(1)->chassisId, kTovel);
}

TEST_F(LabTest, ConfigurationsTheStockLacksAreMarkedAndStillFit) {
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  // The stock holds the slot's own chassis only; the engines are not in stock.
  ASSERT_EQ(m->CONFIG_LIST.ItemCount(), 2);
  const std::string marked = qLocGetString(574);
  for (int i = 0; i < 2; ++i) {
    const std::string row = m->CONFIG_LIST.items[size_t(i)].name;
    EXPECT_NE(row.find(marked), std::string::npos) << row;
  }
  config()->modified = 0;
  m->CONFIG_LIST.OnItemSelected(1);
  ASSERT_NE(config(), nullptr);
  EXPECT_EQ(config()->name, "heavy");
  EXPECT_TRUE(gAsked.empty());
  // A modified configuration asks before it is replaced; any answer but 1 keeps it.
  config()->modified = 1;
  gAnswer = 2;
  m->CONFIG_LIST.OnItemSelected(0);
  EXPECT_EQ(gAsked, std::vector<int>{493});
  EXPECT_EQ(config()->name, "heavy");
  gAnswer = 1;
  m->CONFIG_LIST.OnItemSelected(0);
  EXPECT_EQ(config()->name, "std");
}

TEST_F(LabTest, NameEntryClashes) {
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  CMechConfigList* list = LabConfigList(kThrenn);
  ASSERT_NE(list, nullptr);

  // Save makes a copy of "std", which clashes: the entry opens in new-entry mode.
  m->OnCommand(CLabMenu::kCmdSave, 1, 0);
  ASSERT_TRUE(m->CONFIG_EDIT.Editing());
  EXPECT_FALSE(m->CONFIG_EDIT.renameMode);
  EXPECT_EQ(list->GetCount(), 3);
  // A built-in name prints 4018 and keeps the edit.
  m->CONFIG_EDIT.SetText("heavy");
  const int prints = m->MESSAGE_AREA.prints;
  m->OnCommand(CLabMenu::kCmdSave, 1, 0);
  EXPECT_TRUE(m->CONFIG_EDIT.Editing());
  EXPECT_EQ(m->MESSAGE_AREA.prints, prints + 1);
  // Any other command with a refused name does nothing.
  m->OnCommand(CLabMenu::kCmdSortMass, 1, 0);
  EXPECT_EQ(m->CHASSIS_LIST.sortMode, 0);
  // Another letter case is no clash.
  m->CONFIG_EDIT.SetText("Heavy");
  m->OnCommand(CLabMenu::kCmdSave, 1, 0);
  EXPECT_FALSE(m->CONFIG_EDIT.Editing());
  ASSERT_NE(list->Find("Heavy"), nullptr);
  EXPECT_EQ(config()->name, "Heavy");
  EXPECT_EQ(list->Find("Heavy")->user, 1);

  // Written and read into a fresh list, the user configuration comes back the same.
  CMechConfigList fresh(kThrenn, 8);
  ASSERT_TRUE(fresh.Load());
  ASSERT_NE(fresh.Find("Heavy"), nullptr);
  EXPECT_EQ(fresh.Find("Heavy")->Pack(), list->Find("Heavy")->Pack());

  // Saving again clashes with "Heavy", a user name: 3531, 2 keeps the edit, 1 replaces.
  m->OnCommand(CLabMenu::kCmdSave, 1, 0);
  ASSERT_TRUE(m->CONFIG_EDIT.Editing());
  m->CONFIG_EDIT.SetText("Heavy");
  gAnswer = 2;
  m->OnCommand(CLabMenu::kCmdSave, 1, 0);
  EXPECT_TRUE(m->CONFIG_EDIT.Editing());
  EXPECT_EQ(gAsked.back(), 3531);
  gAnswer = 1;
  m->OnCommand(CLabMenu::kCmdSave, 1, 0);
  EXPECT_FALSE(m->CONFIG_EDIT.Editing());
  EXPECT_EQ(list->GetCount(), 3) << "the old Heavy was replaced";

  // Cancelling a new entry removes the copy.
  m->OnCommand(CLabMenu::kCmdSave, 1, 0);
  ASSERT_TRUE(m->CONFIG_EDIT.Editing());
  EXPECT_EQ(list->GetCount(), 4);
  EXPECT_TRUE(m->CONFIG_EDIT.EndEdit(true));
  EXPECT_EQ(list->GetCount(), 3);
}

TEST_F(LabTest, Panels) {
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  CMechConfig* c = config();
  ASSERT_NE(c, nullptr);
  const float t = c->GetMass(8);
  c->armorTons += t - c->GetMass(-1);
  m->MECH_DATA->Set(c);
  EXPECT_FALSE(m->MECH_DATA->RowAlternate(2)) << "exactly the tonnage";
  c->armorTons += 0.1f;
  m->MECH_DATA->Set(c);
  EXPECT_TRUE(m->MECH_DATA->RowAlternate(2)) << "a tenth above";

  // Rating up is disabled at the definition's maximum.
  c->engine.SetRating(CMechLib::ChassisDefinition(kThrenn)->engineMax);
  m->ENGINE_TABLE.Set(c);
  EXPECT_EQ(m->ENGINE_TABLE.arrows[0].enabled, 0);
  EXPECT_EQ(m->ENGINE_TABLE.arrows[1].enabled, 1);

  // A loadout without weapons starts with the empty row.
  m->LOADOUT_LIST.Fill(c);
  ASSERT_GE(m->LOADOUT_LIST.ItemCount(), 2);
  EXPECT_EQ(m->LOADOUT_LIST.items[0].name, "");
  // Its sinks row counts the engine's ten with the two fitted.
  c->AddEquipment(9, 2, 2);
  m->LOADOUT_LIST.Fill(c);
  char sinks[256];
  qLocFormat(sinks, sizeof sinks, 3915, 12, qLocGetString(463));
  EXPECT_EQ(m->LOADOUT_LIST.items[1].name, sinks);

  // Endo-steel off on a mech loaded to the tonnage prints 3538.
  c->endoSteel = 1;
  c->armorTons = 0;
  c->armorTons = t - c->GetMass(-1);
  m->MECH_DATA->Set(c);
  const int prints = m->MESSAGE_AREA.prints;
  m->MECH_DATA->ENDOSTEEL.Step(1);
  EXPECT_EQ(c->endoSteel, 1);
  EXPECT_EQ(m->MESSAGE_AREA.prints, prints + 1);
}

// A weapon that fires rounds is listed with every round of its kind the configuration holds,
// whatever the weapon's tech base (rounds have none).
TEST_F(LabTest, TheLoadoutCountsTheRoundsOfEachWeapon) {
  const int cannon = CMechLib::FindWeapon("AC10");
  ASSERT_GE(cannon, 0);
  ASSERT_TRUE(CMechLib::WeaponUsesAmmo(cannon));
  const struct Case {
    int tech;
    std::vector<int> rounds;  // the configuration's ammunition items
    int shown;
  } cases[] = {{2, {10, 10}, 20}, {1, {6}, 6}, {2, {}, 0}};
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  for (const Case& k : cases) {
    CMechConfig c(kThrenn, "test");
    c.AppendNew(SALVAGE_WEAPON, cannon, k.tech, 1, 0);
    for (int r : k.rounds) c.AppendNew(SALVAGE_AMMO, cannon, 0, r, 0);
    m->LOADOUT_LIST.Fill(&c);
    ASSERT_GE(m->LOADOUT_LIST.ItemCount(), 1);
    char want[256];
    qLocFormat(want, sizeof want, 453, 1, CMechLib::WeaponDisplayName(cannon), k.shown);
    EXPECT_EQ(m->LOADOUT_LIST.items[0].name, want) << "tech " << k.tech;
  }
}

TEST_F(LabTest, AcceptStaysEnabledForASlotWithoutConfiguration) {
  profile->GetRecord(PILOT_RECORD_LAB)->GetMechSlot(0)->chassisId = 8;  // no definition
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(config(), nullptr);
  EXPECT_EQ(m->icons[CLabMenu::kAccept].enabled, 1);
  EXPECT_EQ(m->icons[CLabMenu::kCriticals].enabled, 0);
}

TEST_F(LabTest, ImportedConfigurationsGoToTheirOwnChassisWithAFreeName) {
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  // Export the slot's "std" and import it twice: the second copy needs a suffix.
  plFileDialogSetAnswer("std");
  LabState().HandleHotKeys(true, false);
  ASSERT_TRUE(plFileExists("std.k3c"));
  CMechConfigList* list = LabConfigList(kThrenn);
  const int before = list->GetCount();
  plFileDialogSetAnswer("std.k3c");
  LabState().HandleHotKeys(false, true);
  ASSERT_EQ(list->GetCount(), before + 1);
  const std::string name = list->Get(before)->name;
  EXPECT_EQ(name.rfind("std", 0), 0u);
  EXPECT_GT(name.size(), 3u);

  // A configuration of the other chassis lands in that chassis' list.
  auto* other = new CMechConfig(*LabConfigList(kCorrask)->Get(0));
  other->name = "mine";
  const int corrask = LabConfigList(kCorrask)->GetCount();
  EXPECT_TRUE(CLabState::FileImported(other));
  EXPECT_EQ(LabConfigList(kCorrask)->GetCount(), corrask + 1);
  EXPECT_EQ(list->GetCount(), before + 1);
  // A chassis without a definition refuses it.
  EXPECT_FALSE(CLabState::FileImported(new CMechConfig(8, "lost")));
}

TEST_F(LabTest, LeavingPopsWithFour) {
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  CSalvageChassis t;
  t.id = kThrenn;
  EXPECT_EQ(stock.CountMatching(&t), 1);
  m->OnCommand(CLabMenu::kCmdAccept, 1, 0);
  EXPECT_EQ(stock.CountMatching(&t), 0) << "the slot takes its chassis back";
}

}  // namespace

namespace {

TEST_F(LabTest, TheSkinChoiceIsKeptInSlotZero) {
  instantAction({kThrenn, kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(LabState().SelectSlot(1));
  m->SKIN_LIST.Clear();
  for (const char* n : {"desert", "forest", "night"}) m->SKIN_LIST.AddItem(n, 0);
  m->SKIN_LIST.SetSelection(0);
  m->SKIN_LIST.Step(1);
  CPilotRecord* r = LabRecord();
  EXPECT_EQ(r->GetMechSlot(0)->skin, 1);
  EXPECT_EQ(r->GetMechSlot(1)->skin, 0) << "the edited slot keeps its own";
  // Filling the selector again (every refresh does) keeps the choice.
  m->SKIN_LIST.Clear();
  for (const char* n : {"desert", "forest", "night"}) m->SKIN_LIST.AddQuiet(n, 0);
  EXPECT_EQ(r->GetMechSlot(0)->skin, 1);
  // The selectors' arrows and the page widgets report nothing the command table would take
  // for a page icon (command 0).
  m->SelectPage(CLabMenu::kCriticals);
  m->SKIN_LIST.Notify(1, 0);
  m->MECH_DATA->ENDOSTEEL.Notify(1, 0);
  m->UNASSIGNED_LIST.Notify(1, 0);
  m->LOADOUT_LIST.Notify(10, 0);
  EXPECT_EQ(m->CurrentPage(), CLabMenu::kCriticals);
}

TEST_F(LabTest, IconsBlinkUnderTheMouseAndStopWhenSelected) {
  instantAction({kThrenn});
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  CIconButton& icon = m->icons[CLabMenu::kCriticals];
  ASSERT_TRUE(icon.enabled);
  icon.OnMouseEnter();
  EXPECT_TRUE(icon.blinking);
  ASSERT_EQ(icon.help.size(), 1u);
  EXPECT_FALSE(icon.help[0]->IsHidden());
  const bool before = icon.showingActivate;
  icon.Update(0.06f);
  EXPECT_NE(icon.showingActivate, before);
  icon.Update(0.01f);
  EXPECT_NE(icon.showingActivate, before) << "the period is 0.05 s";
  icon.OnMouseLeave();
  EXPECT_FALSE(icon.blinking);
  EXPECT_TRUE(icon.help[0]->IsHidden());
  EXPECT_FALSE(icon.showingActivate);
  // The page icon of the shown page does not blink, and carries the glow at its offset.
  m->SelectPage(CLabMenu::kCriticals);
  EXPECT_TRUE(icon.selected);
  icon.OnMouseEnter();
  EXPECT_FALSE(icon.blinking);
  EXPECT_FALSE(m->ICON_GLOW.IsHidden());
  EXPECT_EQ(m->ICON_GLOW.GetX(), icon.GetX() + icon.glowOffset[0]);
  EXPECT_FALSE(m->icons[CLabMenu::kChassis].selected);
}

}  // namespace

namespace {

TEST(LabHighlight, PartsTintTheirNodes) {
  qListPoolInit(16);
  gw_node* root = gwObject3DNew();
  const char* names[] = {"torso", "larm", "rarm", "lthigh", "lfoot", "rthigh", "rfoot", "head"};
  std::vector<gw_node*> nodes;
  for (const char* n : names) {
    gw_node* node = gwObject3DNew();
    gwNodeSetDescription(node, n);
    gwNodeAddChild(root, node);
    nodes.push_back(node);
  }
  CLabMechModel model(kThrenn);
  model.tree = root;
  LabState().SetCurrentModel(&model);
  auto amount = [&](int i) { return static_cast<gw_object3d*>(nodes[size_t(i)]->class_data)->tint_amount; };
  auto on = [&](int i) { return (static_cast<gw_object3d*>(nodes[size_t(i)]->class_data)->flags & GW_OBJ_TINT) != 0; };
  const struct {
    int location;
    std::vector<float> amounts;  // per node, -1 = tint off
  } cases[] = {
      {7, {0.3f, 0, 0, -1, -1, -1, -1, 0}},      {2, {-1, 0.3f, -1, -1, -1, -1, -1, -1}},
      {4, {-1, -1, -1, 0.3f, 0.3f, -1, -1, -1}}, {6, {-1, -1, -1, -1, -1, -1, -1, 0.3f}},
      {-1, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    LabState().HighlightPart(c.location);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(on(i), c.amounts[size_t(i)] >= 0) << c.location << " " << names[i];
      if (c.amounts[size_t(i)] >= 0) {
        EXPECT_FLOAT_EQ(amount(i), c.amounts[size_t(i)]) << c.location << " " << names[i];
      }
    }
  }
  LabState().SetCurrentModel(nullptr);
  model.tree = nullptr;
  gwNodeDeleteTree(root);
  qListPoolTerm();
}

}  // namespace

namespace {

TEST_F(LabTest, AnImportedNameDrawsAgainUntilItIsFree) {
  CMechConfigList* list = LabConfigList(kThrenn);
  ASSERT_NE(list, nullptr);
  // Seed 1 draws 41, then 18467: the first suffix is taken, so the second is used.
  list->Append(new CMechConfig(kThrenn, "std41"));
  qSRand(1);
  auto* c = new CMechConfig(*list->Find("std"));
  EXPECT_TRUE(CLabState::FileImported(c));
  EXPECT_EQ(c->name, "std18467");
  EXPECT_EQ(list->Get(list->GetCount() - 1), c);
}

}  // namespace

namespace {

TEST_F(LabTest, ChassisRowsShowTheirTonnage) {
  auto* r = static_cast<CCampaignRecord*>(profile->GetRecord(PILOT_RECORD_CAMPAIGN));
  r->GetMechSlot(0)->chassisId = kThrenn;
  r->SetLancemate(0, new CMechSlot(kCorrask, nullptr, 0));
  r->SetLancemateLimit(1);
  CLabMenu* m = open();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(LabState().SelectSlot(1));  // offers the empty row, then corrask (50 t)
  CLabChassisList& list = m->CHASSIS_LIST;
  ASSERT_EQ(list.ItemCount(), 2);
  ASSERT_EQ(list.RowItem(0), nullptr);
  ASSERT_EQ(list.GetSelection(), 1);
  ASSERT_EQ(list.tonnage.size(), list.rows.size() + 1);
  EXPECT_TRUE(list.tonnage[0]->IsHidden()) << "the empty row has no tonnage";
  EXPECT_TRUE(list.tonnage[1]->IsHidden()) << "the selected row's label takes its place";
  EXPECT_FALSE(list.tonnage.back()->IsHidden());
  EXPECT_STREQ(list.tonnage.back()->GetText(), "50,0");
  // Selecting the empty row moves the red label away; the other row gets a green one.
  list.SelectQuiet(0);
  EXPECT_TRUE(list.tonnage.back()->IsHidden());
  EXPECT_FALSE(list.tonnage[1]->IsHidden());
  EXPECT_STREQ(list.tonnage[1]->GetText(), "50,0");
  m->SelectPage(CLabMenu::kCriticals);
  for (auto& t : list.tonnage) EXPECT_TRUE(t->IsHidden());
}

}  // namespace
