// The lab's criticals, armour and weapon-group pages: the item order, the item list widget,
// fitting items and the critical slots, the armour arrows and buttons, the weapon groups and
// a whole refit saved and read back.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lab/labItemList.h"
#include "lab/labKeys.h"
#include "lab/labPages.h"
#include "labFixture.h"
#include "mech/weaponDef.h"
#include "qWeapon.h"

namespace {

// The row element showing item index, or null when it is not shown.
CLabItemRow* shownRow(CLabItemList& list, int index) {
  for (auto& r : list.rows)
    if (!r->IsHidden() && r->itemIndex == index) return static_cast<CLabItemRow*>(r.get());
  return nullptr;
}

using namespace labtest;
using namespace twodtest;

// ---- the item order ------------------------------------------------------------------------------

// A stock item with the mass, id and kind a test gives it.
class TestItem : public CSalvageItem {
 public:
  TestItem(int kind, int id, float mass, int n = 1, bool endless = false) : kind_(kind), id_(id), mass_(mass) {
    count = n;
    unlimited = endless;
  }
  float GetTonnage(int k) const override { return mass_ * float(n(k)); }
  int32_t GetKind() const override { return kind_; }
  int32_t GetId() const override { return id_; }
  CSalvageItem* CloneKey() const override { return nullptr; }

 private:
  int kind_, id_;
  float mass_;
};

TEST(LabItemOrder, TheThreeItemsThatBrokeTheOrder) {
  // Weapon A 1 t id 5, weapon C 2 t id 1, ammunition B id 3: mass first, ammunition last.
  TestItem a(SALVAGE_WEAPON, 5, 1), c(SALVAGE_WEAPON, 1, 2), b(SALVAGE_AMMO, 3, 0.01f);
  EXPECT_TRUE(CompareItems(1, &a, 0, &c, 0));
  EXPECT_TRUE(CompareItems(1, &c, 0, &b, 0));
  EXPECT_TRUE(CompareItems(1, &a, 0, &b, 0));
  EXPECT_FALSE(CompareItems(1, &b, 0, &a, 0));
}

TEST(LabItemOrder, EveryKindIsAStrictWeakOrder) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::unique_ptr<TestItem>> owned;
    std::vector<std::pair<const CSalvageItem*, int>> rows;
    const int n = 3 + int(rng() % 14);
    for (int i = 0; i < n; ++i) {
      const int kind = 1 + int(rng() % 3);
      owned.push_back(
          std::make_unique<TestItem>(kind, int(rng() % 6), float(rng() % 4) * 0.5f, int(rng() % 4), rng() % 4 == 0));
      rows.emplace_back(owned.back().get(), int(rng() % 4));
    }
    for (int kind = 0; kind < 4; ++kind) {
      auto less = [kind](const auto& x, const auto& y) {
        return CompareItems(kind, x.first, x.second, y.first, y.second);
      };
      auto equiv = [&](const auto& x, const auto& y) { return !less(x, y) && !less(y, x); };
      for (const auto& x : rows) {
        EXPECT_FALSE(less(x, x)) << "kind " << kind;
        for (const auto& y : rows)
          for (const auto& z : rows) {
            if (less(x, y) && less(y, z)) {
              EXPECT_TRUE(less(x, z)) << "kind " << kind;
            }
            if (equiv(x, y) && equiv(y, z)) {
              EXPECT_TRUE(equiv(x, z)) << "kind " << kind;
            }
          }
      }
      auto sorted = rows, reference = rows;
      std::sort(sorted.begin(), sorted.end(), less);
      std::stable_sort(reference.begin(), reference.end(), less);
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), less));
      for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(equiv(sorted[i], reference[i])) << "kind " << kind;
    }
  }
}

// ---- the lab pages -------------------------------------------------------------------------------

// Threnn (55 t, sphere) with mounts: two in the left arm (the second with a radius), one in the
// right arm without, one in the left torso with.
const char* kMountedThrenn =
    "version 2 firepoints (fpa (part larm) fpb (part larm radius 1) fpc (part rarm) fpd (part ltorso radius 2))"
    " configurations ("
    " std (engine (rating 200) armor (mass 4 head 9 torso (19 0) torsolr (10 0) arms 8 legs 0)))";

// Every weapon of the table as a type of its own: half a ton, no critical slot (so that sixteen
// fit one arm), twenty rounds a ton. The stock list offers only weapons with a type.
std::string everyWeaponType() {
  std::string text = "VERSION 2\nBALLISTICS (\n";
  for (int id = 0; id < CMechLib::kWeaponCount; ++id)
    text +=
        std::string(CMechLib::WeaponName(id)) + " (MASS (clan (0.5 0) sphere (0.5 0) ammo 20) DAMAGE 1 RANGE 100)\n";
  return text + ")\n";
}

class LabItemsTest : public LabTest {
 protected:
  void SetUp() override {
    LabTest::SetUp();
    korv3test::writeFile("dfn_threnn.qrd", kMountedThrenn);
    CMechLib::Unload();
    ASSERT_NE(CMechLib::ChassisDefinition(kThrenn), nullptr);
    korv3test::writeFile("weapons.qrd", everyWeaponType());
    ASSERT_EQ(qWepLoad(nullptr, "weapons.qrd", CWeaponDef::CreateForType), 0);
  }
  void TearDown() override {
    qWepUnload(CWeaponDef::DestroyForType);
    LabTest::TearDown();
  }
  // Opens the lab on a Threnn whose slot holds a user copy of "std", on the criticals page.
  CMechConfig* openCriticals(int chassis = kThrenn) {
    instantAction({chassis});
    m = open();
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    CMechSlot* s = LabState().CurrentSlot();
    auto* c = new CMechConfig(*LabConfigList(chassis)->Get(0));
    c->user = 1;
    c->name = "refit";
    delete s->config;
    s->config = c;
    m->SelectPage(CLabMenu::kCriticals);
    return c;
  }
  int rowOf(CLabItemList& list, const CSalvageItem* item) {
    for (int i = 0; i < list.ItemCount(); ++i)
      if (list.RowItem(i) == item) return i;
    return -1;
  }
  void selectLocation(int location) { m->OnCommand(18, 1, location); }
  // Shows the stock list's category of the item.
  void showCategory(const CSalvageItem* item) {
    int command = 25;
    if (item->GetKind() == SALVAGE_AMMO) command = 23;
    if (item->GetKind() == SALVAGE_EQUIPMENT) command = item->GetId() == 1 || item->GetId() == 2 ? 26 : 24;
    m->OnCommand(command, 1, 0);
  }
  // Installs the stock item through its row.
  void install(const CSalvageItem* item) {
    showCategory(item);
    const int row = rowOf(m->UNASSIGNED_LIST, item);
    ASSERT_GE(row, 0);
    m->UNASSIGNED_LIST.Install(row);
  }
  bool canInstall(const CSalvageItem* item) {
    showCategory(item);
    const int row = rowOf(m->UNASSIGNED_LIST, item);
    return row >= 0 && m->UNASSIGNED_LIST.CanInstall(row);
  }
  int count(const CMechConfig* c, int kind, int id) {
    int n = 0;
    for (const CSalvageItem* i : c->Items())
      if (i->GetKind() == kind && i->GetId() == id) n += i->count;
    return n;
  }

  CLabMenu* m = nullptr;
};

TEST_F(LabItemsTest, SixteenWeaponsAtMost) {
  CSalvageItem* laser = stock.AddWeapon(11, 2);
  laser->count = 20;
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  selectLocation(2);
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(canInstall(laser)) << i;
    install(laser);
  }
  EXPECT_EQ(c->CountWeaponsAndTag(), 16);
  EXPECT_FALSE(canInstall(laser)) << "weapon rows are greyed";
  install(laser);
  EXPECT_EQ(c->CountWeaponsAndTag(), 16);
  EXPECT_EQ(laser->count, 4);
}

// A weapon whose type the data lacks is not offered, nor its ammunition; those with a type are.
TEST_F(LabItemsTest, OnlyWeaponsWithDataAreOffered) {
  CSalvageItem* laser = stock.AddWeapon(11, 2);
  CSalvageItem* lrm = stock.AddWeapon(20, 2);
  CSalvageItem* lrmRounds = stock.AddAmmo(20, 12);
  CSalvageItem* cannon = stock.AddWeapon(0, 2);
  CSalvageItem* cannonRounds = stock.AddAmmo(0, 45);
  qWepUnload(CWeaponDef::DestroyForType);
  korv3test::writeFile("weapons.qrd",
                       "VERSION 2\nBALLISTICS (Laser_Medium (MASS (clan (1 1) sphere (1 1)) DAMAGE 5 RANGE 270)\n"
                       " LRM20 (MASS (clan (5 4) sphere (10 5) ammo 6) DAMAGE 1 RANGE 600))\n");
  ASSERT_EQ(qWepLoad(nullptr, "weapons.qrd", CWeaponDef::CreateForType), 0);
  ASSERT_NE(openCriticals(), nullptr);
  const struct {
    const CSalvageItem* item;
    bool offered;
  } cases[] = {{laser, true}, {lrm, true}, {lrmRounds, true}, {cannon, false}, {cannonRounds, false}};
  for (const auto& c : cases) {
    showCategory(c.item);
    EXPECT_EQ(rowOf(m->UNASSIGNED_LIST, c.item) >= 0, c.offered) << c.item->GetName();
  }
}

TEST_F(LabItemsTest, EquipmentLimits) {
  CSalvageItem* bap = stock.AddEquipment(4, 2, 2);
  CSalvageItem* c3 = stock.AddEquipment(6, 2, 2);
  CSalvageItem* slave = stock.AddEquipment(7, 2, 2);
  CSalvageItem* ams = stock.AddEquipment(0, 2, 9);
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  selectLocation(8);
  install(bap);
  EXPECT_EQ(c->CountEquipment(4, 3), 1);
  EXPECT_FALSE(canInstall(bap)) << "a second bap";
  EXPECT_TRUE(canInstall(c3));
  EXPECT_TRUE(canInstall(slave));
  selectLocation(7);
  install(slave);
  EXPECT_FALSE(canInstall(c3)) << "c3 while a c3slave is fitted";
  EXPECT_FALSE(canInstall(slave));
  selectLocation(2);
  for (int i = 0; i < 6; ++i) install(ams);
  EXPECT_EQ(c->CountEquipment(0, 3), 5) << "five anti-missile systems at most";
  EXPECT_EQ(ams->count, 4);
}

TEST_F(LabItemsTest, JumpJets) {
  CSalvageItem* jets = stock.AddEquipment(11, 2, 6);
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  for (int l : {6, 2, 3}) {
    selectLocation(l);
    EXPECT_FALSE(canInstall(jets)) << "location " << l;
  }
  selectLocation(7);
  EXPECT_TRUE(canInstall(jets));
  for (int i = 0; i < 3; ++i) install(jets);
  EXPECT_EQ(c->CountJumpJets(), 3);
  const int prints = m->MESSAGE_AREA.prints;
  install(jets);
  EXPECT_EQ(c->CountJumpJets(), 3);
  EXPECT_EQ(m->MESSAGE_AREA.prints, prints + 1);
  EXPECT_NE(std::string(m->MESSAGE_AREA.GetText()).find("3"), std::string::npos) << m->MESSAGE_AREA.GetText();
  // The maximum by tonnage: 2 up to 40 t, 3 up to 65 t, 4 above.
  const struct { int chassis, most; } table[] = {{8, 2}, {14, 2}, {13, 3}, {4, 3}, {1, 4}, {0, 4}};
  for (const auto& t : table) EXPECT_EQ(CMechConfig(t.chassis, "x").MaxJumpJets(), t.most) << t.chassis;
}

TEST_F(LabItemsTest, HeatSinksOfOneKind) {
  CSalvageItem* single = stock.AddEquipment(9, 2, 3);
  CSalvageItem* dbl = stock.AddEquipment(10, 2, 3);
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  selectLocation(7);
  install(single);
  EXPECT_EQ(c->CountHeatSinks(), 1);
  const int prints = m->MESSAGE_AREA.prints;
  install(dbl);
  EXPECT_EQ(c->CountHeatSinks(), 1);
  EXPECT_EQ(m->MESSAGE_AREA.prints, prints + 1);
  EXPECT_STREQ(m->MESSAGE_AREA.GetText(), qLocGetString(3842));
  install(single);
  EXPECT_EQ(c->CountHeatSinks(), 2);
}

TEST_F(LabItemsTest, AmmunitionGoesInOneTonAtATime) {
  CSalvageItem* rounds = stock.AddAmmo(21, 500);
  CSalvageItem* jets = stock.AddEquipment(11, 2, 1);
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  selectLocation(1);
  install(rounds);
  EXPECT_EQ(count(c, SALVAGE_AMMO, 21), CWeaponDef::MaxAmmo(21, 500));
  EXPECT_EQ(rounds->count, 500 - CWeaponDef::MaxAmmo(21, 500));
  // Half a ton left: the 0.5 t jump jet fits, ammunition counts as a whole ton and does not.
  c->armorTons += c->GetMass(8) - c->GetMass(-1) - 0.5f;
  m->Refresh();
  selectLocation(4);
  EXPECT_TRUE(canInstall(jets));
  EXPECT_FALSE(canInstall(rounds));
}

TEST_F(LabItemsTest, StandardToFerroFibrousReturnsEveryUnit) {
  struct Case {
    int chassis, tech;
  } cases[] = {{kThrenn, 2}, {kCorrask, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.chassis);
    stock.Clear();
    CSalvageItem* ferro = stock.AddEquipment(2, k.tech, 20);
    CMechConfig* c = openCriticals(k.chassis);
    ASSERT_NE(c, nullptr);
    const int units = count(c, SALVAGE_EQUIPMENT, 1);
    ASSERT_GT(units, 0);
    const float tons = c->armorTons;
    m->OnCommand(26, 1, 0);  // the armour list
    ASSERT_TRUE(m->UNASSIGNED_LIST.armourMode);
    install(ferro);
    EXPECT_EQ(count(c, SALVAGE_EQUIPMENT, 1), 0);
    EXPECT_EQ(count(c, SALVAGE_EQUIPMENT, 2), units);
    EXPECT_EQ(stock.CountMatching(ferro), 20 - units);
    CSalvageEquipment standard;
    standard.id = 1;
    standard.tech = 3;
    ASSERT_NE(stock.FindItem(standard), nullptr);
    EXPECT_EQ(stock.FindItem(standard)->count, units);
    EXPECT_TRUE(c->ferro);
    EXPECT_FLOAT_EQ(c->armorTons, tons);
    EXPECT_EQ(CMechConfig::ArmorPointsFromTons(c->armorKind, true, c->armorTons),
              int(std::floor(tons * 16.0001f * (k.tech == 1 ? 1.2f : 1.12f))));
    LabState().FreeMenu();
  }
}

TEST_F(LabItemsTest, RemovingArmourRedistributesAndDistributeFollowsThePoints) {
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  m->OnCommand(26, 1, 0);
  CLabArmorPage& page = *m->ARMOR_TITLES;
  EXPECT_FALSE(page.IsHidden());
  // Place every allowed point.
  page.Distribute();
  const int allowed = CMechConfig::ArmorPointsFromTons(c->armorKind, c->ferro, c->armorTons);
  ASSERT_EQ(c->SumArmorPoints(), allowed);
  EXPECT_FALSE(page.ARMOR_DISTRIBUTE.enabled) << "placed equals allowed";
  page.RemoveUnit();
  page.RemoveUnit();
  const int now = CMechConfig::ArmorPointsFromTons(c->armorKind, c->ferro, c->armorTons);
  EXPECT_EQ(now, CMechConfig::ArmorPointsFromTons(c->armorKind, c->ferro, c->armorTons));
  EXPECT_LT(now, allowed);
  EXPECT_EQ(c->SumArmorPoints(), now) << "the points were spread again";
  EXPECT_TRUE(c->modified);
  // Taking points off enables the button again.
  page.rows[CMechConfig::LARM].Step(-1);
  EXPECT_TRUE(page.ARMOR_DISTRIBUTE.enabled);
}

TEST_F(LabItemsTest, ArmourArrows) {
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  m->OnCommand(26, 1, 0);
  CLabArmorPage& page = *m->ARMOR_TITLES;
  const int ctMax = MaxArmorPoints(c->chassis, CMechConfig::CT_FRONT);
  // Centre torso at its maximum with rear points: a point moves to the front.
  c->armorPoints[CMechConfig::CT_FRONT] = ctMax - 4;
  c->armorPoints[CMechConfig::CT_REAR] = 4;
  m->Refresh();
  page.rows[CMechConfig::CT_FRONT].Step(1);
  EXPECT_EQ(c->armorPoints[CMechConfig::CT_FRONT], ctMax - 3);
  EXPECT_EQ(c->armorPoints[CMechConfig::CT_REAR], 3);
  // The head at 9 does nothing and stays unmodified.
  c->armorPoints[CMechConfig::HEAD] = 9;
  c->modified = 0;
  m->Refresh();
  page.rows[CMechConfig::HEAD].Step(1);
  EXPECT_EQ(c->armorPoints[CMechConfig::HEAD], 9);
  EXPECT_FALSE(c->modified);
  // With every point placed an arm gains nothing but the configuration is marked modified.
  page.Distribute();
  c->armorPoints[CMechConfig::LARM] = std::max(0, c->armorPoints[CMechConfig::LARM] - 1);
  c->armorPoints[CMechConfig::HEAD] += c->armorPoints[CMechConfig::HEAD] < 9 ? 1 : 0;
  const int allowed = CMechConfig::ArmorPointsFromTons(c->armorKind, c->ferro, c->armorTons);
  if (c->SumArmorPoints() != allowed) c->armorPoints[CMechConfig::LLEG] += allowed - c->SumArmorPoints();
  ASSERT_EQ(c->SumArmorPoints(), allowed);
  c->modified = 0;
  const int arm = c->armorPoints[CMechConfig::LARM];
  ASSERT_LT(arm, MaxArmorPoints(c->chassis, CMechConfig::LARM));
  page.rows[CMechConfig::LARM].Step(1);
  EXPECT_EQ(c->armorPoints[CMechConfig::LARM], arm);
  EXPECT_TRUE(c->modified);
  // The left arrow stops at 0.
  c->armorPoints[CMechConfig::RARM] = 0;
  page.rows[CMechConfig::RARM].Step(-1);
  EXPECT_EQ(c->armorPoints[CMechConfig::RARM], 0);
}

// Every armour field, its arrows and the part names stand inside the right panel: the rear
// column once ran past the panel to the picture's edge.
TEST_F(LabItemsTest, TheArmourPagesFieldsStandInsideTheRightPanel) {
  ASSERT_NE(openCriticals(), nullptr);
  m->OnCommand(26, 1, 0);
  CLabPanelImage& panel = m->PANEL_RIGHT;
  const int left = panel.GetX(), right = panel.GetX() + panel.Width();
  ASSERT_GT(panel.Width(), 0);
  for (CArmorToggle& row : m->ARMOR_TITLES->rows) {
    if (row.IsHidden()) continue;
    EXPECT_GE(row.leftArrow.GetX(), left) << "location " << row.location;
    EXPECT_LE(row.rightArrow.GetX() + row.rightArrow.Width(), right) << "location " << row.location;
  }
  // The page's labels 9 to 16 name the parts.
  for (int i = 9; i <= 16; ++i) {
    CQTwoDLabel* name = m->ARMOR_TITLES->Label(i);
    ASSERT_NE(name, nullptr) << i;
    EXPECT_GE(name->GetX(), left) << name->GetLastText();
  }
}

TEST_F(LabItemsTest, LightEnginesTakeTheirSideTorsoRows) {
  const struct { int chassis, side; } cases[] = {{kCorrask, 2}, {kThrenn, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.chassis);
    CMechConfig* c = openCriticals(k.chassis);
    ASSERT_NE(c, nullptr);
    c->engine.xl = 1;
    m->Refresh();
    CAssignedList& list = m->ASSIGNED_LIST;
    int rows = 0;
    for (int i = 0; i < list.ItemCount(); ++i)
      if (list.items[size_t(i)].name == qLocGetString(595)) {
        ++rows;
        EXPECT_EQ(list.entries[size_t(i)].value, k.side);
      }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(c->GetLocationUsedSlots(7), k.side);
    LabState().FreeMenu();
  }
}

TEST_F(LabItemsTest, AFullMechShowsFullHeadersAndFillers) {
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  c->ferro = 1;
  c->armorKind = 2;  // sphere ferro-fibrous: 14 slots
  // Heat sinks into every slot the ferro-fibrous armour leaves, in list order.
  c->UpdateFreeSlots();
  for (int loc : {6, 1, 7, 8, 2, 3, 4, 5})
    while (c->GetFreeSlots() > 0 && c->GetLocationFreeSlots(loc) > 0) {
      c->AppendNew(SALVAGE_EQUIPMENT, 9, 2, 1, 0)->SetLocation(loc);
      c->UpdateFreeSlots();
    }
  ASSERT_EQ(c->GetFreeSlots(), 0);
  m->Refresh();
  CAssignedList& list = m->ASSIGNED_LIST;
  int fillers = 0;
  for (int i = 0; i < list.ItemCount(); ++i)
    if (list.items[size_t(i)].name == CMechLib::EquipmentDisplayName(2)) fillers += list.entries[size_t(i)].value;
  EXPECT_EQ(fillers, 14);
  // Headers read capacity/capacity.
  list.location = 1;
  list.Rebuild();
  CLabItemRow* header = shownRow(list, list.selection);
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(header->slots.GetText(), "12/12");
}

TEST_F(LabItemsTest, LocationsStepInBodyOrder) {
  const int order[] = {6, 1, 7, 8, 2, 3, 4, 5};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(LabStepLocation(order[i], 1), order[std::min(i + 1, 7)]);
    EXPECT_EQ(LabStepLocation(order[i], -1), order[std::max(i - 1, 0)]);
  }
  EXPECT_EQ(LabStepLocation(-1, 1), 6);
  EXPECT_EQ(LabStepLocation(-1, -1), 6);
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  selectLocation(6);
  std::vector<int> walked;
  for (int i = 0; i < 9; ++i) {
    walked.push_back(m->ASSIGNED_LIST.SelectedLocation());
    m->ASSIGNED_LIST.StepLocation(1);
  }
  EXPECT_EQ(walked, (std::vector<int>{6, 1, 7, 8, 2, 3, 4, 5, 5}));
  EXPECT_TRUE(m->parts[5].IsChecked()) << "the right leg's toggle follows";
}

TEST_F(LabItemsTest, MountsAlternateAndMissilesNeedARadius) {
  CSalvageItem* laser = stock.AddWeapon(11, 2);
  laser->count = 4;
  CSalvageItem* lrm = stock.AddWeapon(20, 2);
  lrm->count = 3;
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  selectLocation(2);
  install(laser);
  install(laser);
  std::vector<int> mounts;
  for (const CSalvageItem* i : c->Items())
    if (i->GetKind() == SALVAGE_WEAPON) mounts.push_back(i->location);
  EXPECT_EQ(mounts, (std::vector<int>{1, 0})) << "the last mount, then the first";
  // The right arm's one mount has no radius: missiles are greyed and never fitted there.
  selectLocation(3);
  EXPECT_TRUE(canInstall(laser));
  EXPECT_FALSE(canInstall(lrm));
  install(lrm);
  EXPECT_EQ(count(c, SALVAGE_WEAPON, 20), 0);
  selectLocation(7);
  ASSERT_TRUE(canInstall(lrm));
  install(lrm);
  EXPECT_EQ(count(c, SALVAGE_WEAPON, 20), 1);
  // The head has no mount at all.
  selectLocation(6);
  EXPECT_FALSE(canInstall(laser));
}

TEST_F(LabItemsTest, ReturnedItemsGoBackWhole) {
  CSalvageItem* rounds = stock.AddAmmo(21, 300);
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  selectLocation(1);
  install(rounds);
  const int fitted = count(c, SALVAGE_AMMO, 21);
  ASSERT_GT(fitted, 0);
  CAssignedList& list = m->ASSIGNED_LIST;
  int row = -1;
  for (int i = 0; i < list.ItemCount(); ++i)
    if (list.RowItem(i) && list.RowItem(i)->GetKind() == SALVAGE_AMMO) row = i;
  ASSERT_GE(row, 0);
  EXPECT_TRUE(list.IsRowEnabled(row));
  list.OnRowClicked(row);
  EXPECT_EQ(count(c, SALVAGE_AMMO, 21), 0);
  EXPECT_EQ(stock.FindItem(*rounds)->count, 300);
}

TEST_F(LabItemsTest, StockOnlyFitsNothing) {
  CSalvageItem* laser = stock.AddWeapon(11, 2);
  instantAction({kThrenn});
  m = open(true);
  ASSERT_NE(m, nullptr);
  m->SelectPage(CLabMenu::kCriticals);
  selectLocation(2);
  EXPECT_FALSE(canInstall(laser));
  install(laser);
  EXPECT_EQ(count(CLabMenu::Config(), SALVAGE_WEAPON, 11), 0);
}

TEST_F(LabItemsTest, WeaponGroups) {
  CSalvageItem* laser = stock.AddWeapon(11, 2);
  laser->count = 3;
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  // No weapons: five empty headers.
  m->SelectPage(CLabMenu::kWeaponGroups);
  CLabWeaponGroupList& un = m->WEAPONS_UNGROUPED;
  CLabWeaponGroupList& gr = m->WEAPONS_GROUPED;
  EXPECT_EQ(un.ItemCount(), 0);
  ASSERT_EQ(gr.ItemCount(), 5);
  for (int g = 0; g < 5; ++g) EXPECT_EQ(gr.GetItemValue(g), g);
  EXPECT_EQ(gr.SelectedGroup(), 0);

  m->SelectPage(CLabMenu::kCriticals);
  selectLocation(2);
  install(laser);
  install(laser);
  for (CSalvageItem* i : c->Items())
    if (i->GetKind() == SALVAGE_WEAPON) i->aux = -1;
  m->SelectPage(CLabMenu::kWeaponGroups);
  ASSERT_EQ(un.ItemCount(), 2);
  // Into group 3.
  gr.SetSelection(2);
  EXPECT_EQ(gr.SelectedGroup(), 2);
  un.SetSelection(0);
  EXPECT_EQ(un.ItemCount(), 1);
  ASSERT_EQ(gr.ItemCount(), 6);
  EXPECT_EQ(gr.RowWeapon(3)->aux, 2);
  EXPECT_EQ(gr.SelectedGroup(), 2);
  // Out again: the same header stays selected.
  gr.SetSelection(3);
  EXPECT_EQ(un.ItemCount(), 2);
  EXPECT_EQ(gr.SelectedGroup(), 2);
  // With a weapon row selected an ungrouped weapon stays ungrouped (the sound still plays).
  un.SetSelection(0);
  ASSERT_EQ(gr.ItemCount(), 6);
  gr.selection = 3;
  const int sounds = un.sounds;
  un.SetSelection(0);
  EXPECT_EQ(un.sounds, sounds + 1);
  EXPECT_EQ(un.ItemCount(), 1);
  for (int i = 0; i < un.ItemCount(); ++i) EXPECT_EQ(un.RowWeapon(i)->aux, -1);
}

TEST_F(LabItemsTest, ARefitSavedUnderANewNameReadsBackTheSame) {
  CSalvageItem* laser = stock.AddWeapon(11, 2);
  laser->count = 2;
  CSalvageItem* sinks = stock.AddEquipment(9, 2, 2);
  stock.AddEquipment(2, 2, 20);
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  selectLocation(2);
  install(laser);
  selectLocation(7);
  install(sinks);
  m->OnCommand(26, 1, 0);
  CSalvageEquipment ferroKey;
  ferroKey.id = 2;
  ferroKey.tech = 2;
  install(stock.FindItem(ferroKey));
  m->ARMOR_TITLES->Distribute();
  m->SelectPage(CLabMenu::kWeaponGroups);
  m->WEAPONS_GROUPED.SetSelection(4 + 1);  // the header of group 5 after the one grouped weapon
  const int header = m->WEAPONS_GROUPED.selection;
  ASSERT_GE(header, 0);
  const int target = m->WEAPONS_GROUPED.SelectedGroup();
  // The laser came in group 1; take it out and put it into the chosen group.
  m->WEAPONS_GROUPED.SetSelection(1);
  m->WEAPONS_GROUPED.SelectHeader(target);
  m->WEAPONS_UNGROUPED.SetSelection(0);
  // Save on the chassis page: the name exists, so the entry asks for a new one.
  c->name = "std";
  m->SelectPage(CLabMenu::kChassis);
  m->OnCommand(CLabMenu::kCmdSave, 1, 0);
  ASSERT_TRUE(m->CONFIG_EDIT.Editing());
  m->CONFIG_EDIT.SetText("Brawler");
  m->OnCommand(CLabMenu::kCmdSave, 1, 0);
  ASSERT_FALSE(m->CONFIG_EDIT.Editing());
  CMechConfig* saved = LabConfigList(kThrenn)->Find("Brawler");
  ASSERT_NE(saved, nullptr);

  CMechConfigList fresh(kThrenn, 8);
  ASSERT_TRUE(fresh.Load());
  const CMechConfig* back = fresh.Find("Brawler");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Pack(), saved->Pack());
  EXPECT_TRUE(back->ferro);
  EXPECT_EQ(back->SumArmorPoints(), CMechConfig::ArmorPointsFromTons(back->armorKind, true, back->armorTons));
  int weapons = 0;
  for (const CSalvageItem* i : back->Items())
    if (i->GetKind() == SALVAGE_WEAPON) {
      ++weapons;
      EXPECT_EQ(i->aux, target);
      EXPECT_EQ(i->GetLocation(kThrenn), 2);
    }
  EXPECT_EQ(weapons, 1);
  EXPECT_EQ(back->CountHeatSinks(), 1);
  EXPECT_TRUE(back->IsValid(true));
}

// ---- the item list widget --------------------------------------------------------------------------

// An item list in a dialog of its own: even rows enabled, every activation recorded.
class GreyedList : public CLabItemList {
 public:
  bool IsRowEnabled(int index) override { return index % 2 == 0; }
  void ActivateRow(int index) override { activated.push_back(index); }
  std::vector<int> activated;
};

class LabItemListTest : public DialogScreenTest {
 protected:
  void load(const char* entry) {
    korv3test::writeFile("items.qrd", std::string("ITEMS (BUTTONS (LIST (") + entry + ")))");
    ASSERT_TRUE(dialog.LoadFile("items.qrd", "ITEMS", 1));
    ASSERT_TRUE(dialog.BindButton(&list, "LIST"));
    dialog.FreeDefinition();
    dialog.SetActive(1);
    for (int i = 0; i < 20; ++i) stock.AddAmmo(i, 10 + i);
    list.source = &stock;
    list.Show(-1.0f);
    list.Rebuild();
  }
  void TearDown() override {
    dialog.SetActive(0);
    DialogScreenTest::TearDown();
  }
  RecordingDialog dialog;
  GreyedList list;
  CSalvageInventory stock;
};

const char* kListEntry =
    "POSITION (20 20) SIZE (172 120) HEIGHT 12 OFFSET (0 0) SPACING (0 1) "
    "UP (POSITION (200 20) BITMAP \"arrow_up\") DOWN (POSITION (200 140) BITMAP \"arrow_down\")";

TEST_F(LabItemListTest, DownStaysEnabledUntilTheLastItemShows) {
  load(kListEntry);
  ASSERT_EQ(list.ItemCount(), 20);
  EXPECT_EQ(list.RowElements(), 10);
  int steps = 0;
  while (list.LastShown() < list.ItemCount() && steps < 30) {
    frame(dialog, 5, 470);
    EXPECT_TRUE(list.down->enabled);
    list.ScrollBy(1);
    ++steps;
  }
  frame(dialog, 5, 470);
  EXPECT_FALSE(list.down->enabled);
  EXPECT_TRUE(list.up->enabled);
  for (int i = 0; i < 40; ++i) list.ScrollBy(1);
  EXPECT_EQ(list.ScrollIndex(), list.ItemCount()) << "scrolling stops at the item count";
}

TEST_F(LabItemListTest, GreyedRowsGetNoRolloverButTheirClick) {
  load(kListEntry);
  CLabItemRow* grey = shownRow(list, 1);
  CLabItemRow* lit = shownRow(list, 2);
  ASSERT_NE(grey, nullptr);
  ASSERT_NE(lit, nullptr);
  frame(dialog, grey->GetX() + 20, grey->GetY() + 4);
  frame(dialog, grey->GetX() + 20, grey->GetY() + 4);
  EXPECT_EQ(list.rollovers, 0);
  click(dialog, grey->GetX() + 20, grey->GetY() + 4);
  EXPECT_EQ(list.activated, std::vector<int>{1});
  frame(dialog, lit->GetX() + 20, lit->GetY() + 4);
  EXPECT_EQ(list.rollovers, 1);
}

TEST_F(LabItemListTest, HoldingDownRepeats) {
  load(kListEntry);
  const int dx = list.down->GetX() + 2, dy = list.down->GetY() + 2;
  frame(dialog, dx, dy);
  press(true);
  frame(dialog, dx, dy, 0.0f);  // the press
  float held = 0.0f;
  std::vector<float> scrolls;
  int top = list.ScrollIndex();
  while (held < 0.9f) {
    frame(dialog, dx, dy, 0.05f);
    held += 0.05f;
    if (list.ScrollIndex() != top) {
      scrolls.push_back(held);
      top = list.ScrollIndex();
    }
  }
  ASSERT_GE(scrolls.size(), 3u);
  EXPECT_NEAR(scrolls[0], 0.5f, 0.051f);
  EXPECT_NEAR(scrolls[1] - scrolls[0], 0.15f, 0.051f);
  EXPECT_NEAR(scrolls[2] - scrolls[1], 0.15f, 0.051f);
  press(false);
  frame(dialog, dx, dy);
  EXPECT_EQ(list.ScrollIndex(), top + 1) << "the release is one more click";
}

TEST_F(LabItemListTest, BadKeysKeepTheirDefaults) {
  qErrClearRecords();
  load("POSITION (20 20) HEIGHT 0 SIZE (172 -4) SPACING 3 OFFSET \"x\" NORMAL_FONT \"body\"");
  EXPECT_EQ(list.rowHeight, 12);
  EXPECT_EQ(list.size[1], 180);
  EXPECT_EQ(list.spacing[1], 0);
  EXPECT_EQ(list.offset[1], 0);
  for (const char* key : {"HEIGHT", "SIZE", "SPACING", "OFFSET"}) EXPECT_GE(qErrCount(key), 1) << key;
  EXPECT_EQ(list.selectedFont, list.normalFont) << "no SELECTED_FONT: the normal one";
  EXPECT_NE(list.normalFont, nullptr);
  // No BAR or ITEMROLLOVER: nothing to draw, nothing breaks.
  list.ActivateRow(0);
  frame(dialog, 30, 25);
}

// Sizes far beyond any screen are held to the layout range, so that placing row after row
// from them stays inside an int.
TEST_F(LabItemListTest, SpacingsAndOffsetsBeyondAnyScreenAreHeld) {
  load(
      "POSITION (20 20) SIZE (172 2147483647) HEIGHT 2147483647 OFFSET (2147483600 2147483600) "
      "SPACING (2147483600 -2147483600) BAR (OFFSET (2147483647 -2147483647))");
  for (const int v : {list.spacing[0], -list.spacing[1], list.offset[0], list.offset[1], list.size[1], list.rowHeight,
                      list.barOffsetX, -list.barOffsetY})
    EXPECT_EQ(v, kLabLayoutLimit);
  list.ActivateRow(0);
  frame(dialog, 30, 25);
}

// A row's name made longer and longer: it ends before the number column while it fits there,
// then has the bar's first line to itself with the column on a second line under it, then
// breaks between its words, the last ones on the second line before the column. A word that
// fits nowhere is cut and reported, once. The second line takes clicks as the first does.
TEST_F(LabItemListTest, ALongNameTakesASecondLineAndBreaksBetweenWords) {
  load(kListEntry);
  list.source = nullptr;
  qErrClearRecords();
  const auto place = [&](const std::string& name) {
    list.ClearRows();
    list.AddTextRow(name.c_str(), 7);
    list.Layout();
    return shownRow(list, 0);
  };
  // The shape the row takes, checked: 1 one line, 2 two lines, 3 broken between words.
  const auto shape = [&](const std::string& name) {
    CLabItemRow* r = place(name);
    if (!r) {
      ADD_FAILURE() << name << ": not shown";
      return 0;
    }
    const int right = r->Left() + r->BarWidth();
    EXPECT_LE(r->slots.GetX() + r->slots.GetWidth(), right) << name;
    EXPECT_LE(r->GetX() + r->GetWidth(), right) << name;
    if (!r->twoLines) {
      EXPECT_EQ(r->slots.GetY(), r->GetY()) << name;
      EXPECT_LT(r->GetX() + r->GetWidth(), r->slots.GetX()) << name;
      EXPECT_EQ(r->wrapAt, 0) << name;
      return 1;
    }
    EXPECT_EQ(r->slots.GetY(), r->GetY() + CLabItemRow::kBarHeight) << name;
    if (r->wrapAt == 0) return 2;
    EXPECT_FALSE(r->rest.IsHidden()) << name;
    EXPECT_EQ(r->rest.GetY(), r->slots.GetY()) << name;
    EXPECT_LT(r->rest.GetX() + r->rest.GetWidth(), r->slots.GetX()) << name;
    EXPECT_EQ(name.substr(0, size_t(r->wrapAt)) + " " + r->rest.GetLastText(), name);
    return 3;
  };
  const auto cuts = [] { return qErrCount("is cut at its box"); };

  // One word growing: one line, then two, then cut.
  std::string word = "Long";
  int was = 1;
  while (cuts() == 0 && word.size() < 200) {
    word += 'a';
    const int now = shape(word);
    EXPECT_GE(now, was) << word;
    EXPECT_NE(now, 3) << word << ": one word does not break";
    if (cuts() == 0) was = now;
  }
  EXPECT_EQ(was, 2) << "a name a little longer than its room before the column has the line to itself";
  ASSERT_EQ(cuts(), 1) << "a word wider than the bar";
  shape(word);
  EXPECT_EQ(cuts(), 1) << "a cut name is reported once";

  // Word by word: the name breaks between them and no word is lost.
  const char* const words[] = {"Extended", "Range", "Pulse", "Laser", "Array", "Mark", "Two", "Refit",
                               "Kit",      "For",   "Heavy", "Mechs", "Only",  "Sold", "Here"};
  std::string name = words[0], broken;
  for (size_t i = 1; i < std::size(words) && cuts() == 1; ++i) {
    name += std::string(" ") + words[i];
    if (shape(name) == 3 && cuts() == 1 && broken.empty()) broken = name;
  }
  ASSERT_FALSE(broken.empty()) << "no name broke between its words";
  EXPECT_EQ(cuts(), 2) << "words past the second line's room are cut";

  // The second line of a broken name is the row's, for the pointer too.
  CLabItemRow* r = place(broken);
  ASSERT_NE(r, nullptr);
  list.activated.clear();
  frame(dialog, r->GetX() + 4, r->slots.GetY() + 4);
  click(dialog, r->GetX() + 4, r->slots.GetY() + 4);
  EXPECT_EQ(list.activated, std::vector<int>{0});
}

}  // namespace

namespace {

TEST_F(LabItemsTest, EntriesInsideEntriesAreBound) {
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  // Buttons whose entries sit inside another widget's entry load their pictures and labels.
  const struct {
    const char* name;
    CQTwoDButton* button;
  } nested[] = {
      {"CONFIG_SAVE", &m->CONFIG_LIST.buttons[3]},      {"TOGGLE_RIGHT", &m->ENGINE_TABLE.arrows[0]},
      {"TOGGLE_LEFT", &m->ENGINE_TABLE.arrows[3]},      {"ENDOSTEEL", &m->MECH_DATA->ENDOSTEEL},
      {"SELECT_ARMOR", &m->UNASSIGNED_LIST.checks[3]},  {"SORT_CRIT", &m->UNASSIGNED_LIST.sorts[3]},
      {"ARMOR_REMOVE", &m->ARMOR_TITLES->ARMOR_REMOVE}, {"ARMOR_TOGGLE", &m->ARMOR_TITLES->rows[CMechConfig::RLEG]}};
  for (const auto& n : nested) EXPECT_NE(n.button->normalImage, nullptr) << n.name;
  EXPECT_EQ(m->UNASSIGNED_LIST.titles.normalLabels.size(), 3u);
  // The free slots title, then hidden ones.
  EXPECT_EQ(m->UNASSIGNED_LIST.titles.normalLabels[0]->GetText(), m->UNASSIGNED_LIST.titleTexts[0]);
  EXPECT_TRUE(m->UNASSIGNED_LIST.titles.normalLabels[1]->IsHidden());
  // The armour rows sit in their columns, 15 pixels apart, the head first.
  const int x = m->ARMOR_TITLES->GetX(), y = m->ARMOR_TITLES->GetY();
  EXPECT_EQ(m->ARMOR_TITLES->rows[CMechConfig::HEAD].GetY(), y + 145);
  EXPECT_EQ(m->ARMOR_TITLES->rows[CMechConfig::CT_REAR].GetX(), x + 172);
  EXPECT_EQ(m->ARMOR_TITLES->rows[CMechConfig::RLEG].GetY(), y + 145 + 7 * 15);
  EXPECT_STREQ(m->ARMOR_TITLES->rows[CMechConfig::HEAD].normalLabels[0]->GetText(), "9");
}

}  // namespace

namespace {

// Every shown row keeps its words apart: the number columns end inside the row's bar, a name
// ends before the first of them (cut when it is longer), and a grouped weapon's name ends
// before the name of its body location.
TEST_F(LabItemsTest, RowsKeepTheirWordsApart) {
  std::vector<CSalvageItem*> weapons;
  for (int id = 0; id < 12; ++id) {
    weapons.push_back(stock.AddWeapon(id, 1 + id % 2));
    weapons.back()->count = 2;
  }
  CMechConfig* c = openCriticals();
  ASSERT_NE(c, nullptr);
  selectLocation(2);
  for (CSalvageItem* w : {weapons[11], weapons[5]})
    if (canInstall(w)) install(w);
  int checked = 0;
  for (CLabItemList* list :
       {static_cast<CLabItemList*>(&m->UNASSIGNED_LIST), static_cast<CLabItemList*>(&m->ASSIGNED_LIST)})
    for (auto& base : list->rows) {
      auto* r = static_cast<CLabItemRow*>(base.get());
      if (r->IsHidden()) continue;
      const std::string name = r->GetLastText();
      const int right = r->Left() + r->BarWidth();
      int first = right;
      for (CQTwoDTextWindow* t : {&r->quantity, &r->mass, &r->slots}) {
        if (t->IsHidden() || t->GetWidth() == 0) continue;
        EXPECT_LE(t->GetX() + t->GetWidth(), right) << name;
        first = std::min(first, t->GetX());
      }
      if (r->header) first = r->Left() + r->ColumnEnd(CLabItemRow::kLeaderEnd);
      // A long name has the bar's first line to itself; its last words, if any, end before the
      // columns on the second.
      if (r->twoLines) {
        EXPECT_LE(r->GetX() + r->GetWidth(), right) << name;
        if (r->wrapAt > 0) {
          EXPECT_LT(r->rest.GetX() + r->rest.GetWidth(), first) << name;
        }
      } else {
        EXPECT_LT(r->GetX() + r->GetWidth(), first) << name;
      }
      ++checked;
    }
  EXPECT_GT(checked, 10);
  m->SelectPage(CLabMenu::kWeaponGroups);
  CLabWeaponGroupList& gr = m->WEAPONS_GROUPED;
  int grouped = 0;
  for (int i = 0; i < gr.ItemCount(); ++i) {
    if (!gr.RowWeapon(i)) continue;
    CListRow* r = gr.rows[size_t(i)].get();
    const auto& b = gr.backdrops[size_t(i)];
    ASSERT_NE(b, nullptr);
    EXPECT_LT(r->GetX() + r->GetWidth(), b->location.GetX()) << r->GetLastText();
    EXPECT_EQ(b->location.GetY(), r->GetY()) << r->GetLastText();
    ++grouped;
  }
  EXPECT_GT(grouped, 0);
}

}  // namespace
