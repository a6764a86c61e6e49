// Salvage: the inventory block of pilot and configuration files, the inventory's operations and
// names, the reader-list form, the salvage rules for destroyed mechs and vehicles, and taking
// and checking a configuration's parts.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "core/plCore.h"
#include "mech/engineRating.h"
#include "mech/mech.h"
#include "mech/mechSalvage.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "mechFixture.h"
#include "qError.h"
#include "qRandom.h"
#include "qReader.h"
#include "sampleChassis.h"
#include "standingVehicle.h"

namespace {

std::vector<uint8_t> fileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> blockOf(const CSalvageInventory& inv, int* written = nullptr) {
  plFileHandle f = plFileCreate("block.bin");
  const int n = inv.WriteBlock(f);
  plFileClose(f);
  if (written) *written = n;
  return fileBytes("block.bin");
}

void writeBytes(const char* path, const std::vector<uint8_t>& bytes) {
  plFileHandle f = plFileCreate(path);
  plFileWrite(f, bytes.data(), uint32_t(bytes.size()), nullptr);
  plFileClose(f);
}

bool readInto(CSalvageInventory* inv, const std::vector<uint8_t>& bytes) {
  writeBytes("in.bin", bytes);
  plFileHandle f = plFileOpenRead("in.bin");
  const bool ok = inv->ReadBlock(f, "in.bin");
  plFileClose(f);
  return ok;
}

void put(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(uint8_t(v >> (8 * k)));
}

// One entry of each kind, in kind order.
void fillOneOfEach(CSalvageInventory* inv) {
  inv->AddChassis(3);
  CSalvageItem* w = inv->AddWeapon(20, 1);
  w->location = 2;
  w->aux = 4;
  inv->AddAmmo(20, 12);
  inv->AddEquipment(4, 2, 1);
  inv->AddEngine(30, true);
}

TEST_F(MechDataTest, TheBlockHoldsEachKindInItsOwnSize) {
  CSalvageInventory inv;
  fillOneOfEach(&inv);
  int written = 0;
  const std::vector<uint8_t> bytes = blockOf(inv, &written);
  EXPECT_EQ(written, 4 + 20 + 24 + 20 + 24 + 21);
  std::vector<uint8_t> want;
  put(&want, 5);
  for (uint32_t v : {0u, 1u, 3u, 0xFFFFFFFFu, 0u}) put(&want, v);      // chassis 3
  for (uint32_t v : {1u, 1u, 20u, 2u, 4u, 1u}) put(&want, v);          // weapon 20 clan, mount 2, aux 4
  for (uint32_t v : {2u, 12u, 20u, 0xFFFFFFFFu, 0u}) put(&want, v);    // 12 rounds of weapon 20
  for (uint32_t v : {3u, 1u, 4u, 0xFFFFFFFFu, 0u, 2u}) put(&want, v);  // equipment 4, sphere
  for (uint32_t v : {4u, 1u, 30u, 0xFFFFFFFFu, 0u}) put(&want, v);     // engine row 30
  want.push_back(1);                                                   // XL
  EXPECT_EQ(bytes, want);

  // Read back and written again: the same bytes.
  CSalvageInventory back;
  ASSERT_TRUE(readInto(&back, bytes));
  EXPECT_EQ(blockOf(back), bytes);
}

TEST_F(MechDataTest, UnlimitedStocksWriteNoEntriesAndReadingAppends) {
  CSalvageInventory all;
  all.FillAll();
  int written = 0;
  EXPECT_EQ(blockOf(all, &written), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(written, 4);

  CSalvageInventory empty;
  ASSERT_TRUE(readInto(&empty, {0, 0, 0, 0}));
  EXPECT_TRUE(empty.Items().empty());

  // Reading appends to what is there and leaves the unlimited flag alone.
  CSalvageInventory unlimited(true);
  unlimited.AddChassis(1);
  CSalvageInventory source;
  source.AddChassis(1);
  ASSERT_TRUE(readInto(&unlimited, blockOf(source)));
  EXPECT_TRUE(unlimited.IsUnlimited());
  ASSERT_EQ(unlimited.Items().size(), 2u);
  EXPECT_FALSE(unlimited.Items()[1]->unlimited);
}

TEST_F(MechDataTest, DamagedBlocksKeepWhatIsSound) {
  qErrSetEcho(0);
  std::vector<uint8_t> b;
  put(&b, 6);
  put(&b, 7);                                                             // unknown: its tag only
  for (uint32_t v : {3u, 2u, 1u, 0xFFFFFFFFu, 0u, 2u}) put(&b, v);        // armour: tech becomes 3
  for (uint32_t v : {0u, 1u, 19u, 0xFFFFFFFFu, 0u}) put(&b, v);           // chassis 19: dropped
  for (uint32_t v : {2u, 0xFFFFFFFBu, 20u, 0xFFFFFFFFu, 0u}) put(&b, v);  // count -5: dropped
  for (uint32_t v : {4u, 1u, 200u, 0xFFFFFFFFu, 0u}) put(&b, v);          // row 200: kept
  b.push_back(0);
  put(&b, 1);  // a weapon cut short
  put(&b, 1);
  CSalvageInventory inv;
  EXPECT_FALSE(readInto(&inv, b));
  ASSERT_EQ(inv.Items().size(), 2u);
  EXPECT_EQ(inv.Items()[0]->GetKind(), SALVAGE_EQUIPMENT);
  EXPECT_EQ(inv.Items()[0]->GetSubValue(), 3);
  EXPECT_EQ(inv.Items()[1]->GetId(), 200);
  CSalvageEngine last;  // rows beyond the table weigh as its last row
  last.row = kEngineRowCount - 1;
  EXPECT_FLOAT_EQ(inv.Items()[1]->GetTonnage(1), last.GetTonnage(1));
  EXPECT_EQ(qErrCount("in.bin"), 3);  // two dropped entries and the cut

  // A count far beyond the data stops at the first failed read.
  std::vector<uint8_t> huge;
  put(&huge, 0xFFFFFFFFu);
  for (uint32_t v : {0u, 1u, 2u, 0xFFFFFFFFu, 0u}) put(&huge, v);
  CSalvageInventory few;
  EXPECT_FALSE(readInto(&few, huge));
  EXPECT_EQ(few.Items().size(), 1u);
}

TEST_F(MechDataTest, InventoryAdditionsFollowTheirKinds) {
  CSalvageInventory inv;
  EXPECT_EQ(inv.AddChassis(19), nullptr);
  EXPECT_EQ(inv.AddChassis(-1), nullptr);
  EXPECT_TRUE(inv.Items().empty());

  // Standard armour is of either tech; a key of tech 3 matches both techs and back.
  CSalvageItem* armour = inv.AddEquipment(1, 1, 4);
  EXPECT_EQ(armour->GetSubValue(), 3);
  CSalvageItem* ferro = inv.AddEquipment(2, 1, 2);
  for (int tech : {1, 2, 3}) {
    CSalvageEquipment key;
    key.id = 2;
    key.tech = tech;
    EXPECT_EQ(inv.CountMatching(&key), tech == 2 ? 0 : 2) << tech;
  }
  CSalvageEquipment either;
  either.id = 1;
  either.tech = 2;
  EXPECT_EQ(inv.FindItem(either), armour);
  EXPECT_NE(ferro, armour);

  // One weapon id in two techs makes two items; one engine row one, the first flag kept.
  inv.AddWeapon(20, 1);
  inv.AddWeapon(20, 2);
  inv.AddWeapon(20, 2);
  CSalvageItem* e = inv.AddEngine(30, true);
  EXPECT_EQ(inv.AddEngine(30, false), e);
  EXPECT_EQ(e->count, 2);
  EXPECT_TRUE(static_cast<CSalvageEngine*>(e)->xl);
  EXPECT_EQ(inv.Items().size(), 5u);

  // Removing fewer than the count answers false yet lowers it; more removes the item.
  EXPECT_FALSE(inv.RemoveItem(armour, 3));
  EXPECT_EQ(armour->count, 1);
  EXPECT_TRUE(inv.RemoveItem(armour, 5));
  EXPECT_EQ(inv.Items().size(), 4u);
  EXPECT_FALSE(inv.RemoveItem(nullptr, 1));
  EXPECT_FALSE(inv.RemoveItem(e, 0));
  // An item of no known kind adds nothing.
  struct Stray : CSalvageItem {
    CSalvageItem* CloneKey() const override { return nullptr; }
  } stray;
  qErrSetEcho(0);
  EXPECT_EQ(inv.AddItem(&stray, 1), nullptr);
  EXPECT_EQ(inv.Items().size(), 4u);

  // The free-parts stock: everything once, never chassis 7, and nothing can be taken.
  CSalvageInventory all;
  all.FillAll();
  EXPECT_TRUE(all.IsUnlimited());
  for (const CSalvageItem* i : all.Items()) EXPECT_FALSE(i->GetKind() == SALVAGE_CHASSIS && i->GetId() == 7);
  EXPECT_EQ(all.CountChassis(), 18);
  EXPECT_FALSE(all.RemoveChassis(0));
  EXPECT_EQ(all.CountChassis(), 18);
  CSalvageWeapon tag;
  tag.id = 32;
  tag.tech = 2;
  EXPECT_EQ(all.CountMatching(&tag), 0);
}

// Counts come from files a player can edit: a sum past the largest int stays at the largest
// int, and a large removal leaves none, in the stock and in a configuration alike.
TEST_F(MechDataTest, CountsStopAtTheLimitsInsteadOfWrapping) {
  const int most = std::numeric_limits<int>::max();
  CSalvageInventory inv;
  CSalvageItem* ammo = inv.AddAmmo(20, 20);
  EXPECT_EQ(inv.AddAmmo(20, most), ammo);
  EXPECT_EQ(ammo->count, most);
  EXPECT_EQ(inv.AddAmmo(20, -most)->count, 0);
  CSalvageItem* armour = inv.AddEquipment(1, 1, most);
  EXPECT_EQ(inv.AddEquipment(1, 1, 5)->count, most);
  EXPECT_EQ(inv.AddItem(armour, most), armour);
  EXPECT_EQ(armour->count, most);
  CSalvageItem* engine = inv.AddEngine(30, false);
  engine->count = most;
  EXPECT_EQ(inv.AddEngine(30, false)->count, most);

  CMechConfig c(kThrenn, "c");
  CSalvageItem* plates = c.AddEquipment(1, 1, most);
  EXPECT_EQ(c.AddEquipment(1, 1, most), plates);
  EXPECT_EQ(plates->count, most);
}

// A stock added to itself (a campaign's roll-back) and the sums over several items stay at
// the largest count too; an ammunition bin that cannot take more gets a bin of its own.
TEST_F(MechDataTest, RollBacksAndSumsOfHugeCountsStayAtTheLargestCount) {
  constexpr int kMax = INT32_MAX;
  CSalvageInventory inv;
  CSalvageItem* armour = inv.AddEquipment(1, 3, kMax - 1);
  CSalvageItem* chassis = inv.AddChassis(1);
  chassis->count = kMax;
  CSalvageItem* weapon = inv.AddWeapon(11, 2);
  weapon->count = kMax;
  inv.AddAll(inv);
  for (const CSalvageItem* i : {armour, chassis, weapon}) EXPECT_EQ(i->count, kMax) << i->GetKind();
  inv.AddChassis(2)->count = kMax;
  EXPECT_EQ(inv.CountChassis(), kMax);
  EXPECT_EQ(inv.CountMatching(armour), kMax);

  CMechConfig c(kThrenn, "c");
  CSalvageItem* bin = c.AddAmmo(26, 1);
  EXPECT_NE(c.AddAmmo(26, kMax), bin);
  EXPECT_EQ(bin->count, 1);
}

TEST_F(MechDataTest, NamesShowCountsAsEachKindAsks) {
  CSalvageInventory inv;
  CSalvageItem* chassis = inv.AddChassis(kThrenn);
  chassis->count = 0;
  CSalvageItem* weapon = inv.AddWeapon(20, 1);
  CSalvageItem* sink = inv.AddEquipment(9, 2, 1);
  CSalvageItem* armour = inv.AddEquipment(1, 2, 3);
  CSalvageItem* ammo = inv.AddAmmo(20, 12);
  CSalvageItem* engine = inv.AddEngine(30, true);
  engine->count = 2;
  const std::string chassisName = CMechLib::ChassisDisplayName(kThrenn);
  const std::string lrm = CMechLib::WeaponDisplayName(20);
  const struct {
    const CSalvageItem* item;
    std::string name;
  } cases[] = {
      {chassis, chassisName + " (0)"},
      {weapon, lrm + " (CLAN)"},
      {sink, CMechLib::EquipmentDisplayName(9)},
      {armour, std::string(CMechLib::EquipmentDisplayName(1)) + " (1,5 tons)"},
      {ammo, lrm + " (12 rounds)"},
      {engine, std::string(static_cast<CSalvageEngine*>(engine)->GetName()) + " (2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.item->GetDisplayName(), c.name) << c.name;
  sink->count = 2;
  EXPECT_EQ(sink->GetDisplayName(), std::string(CMechLib::EquipmentDisplayName(9)) + " (2)");
  armour->unlimited = true;
  EXPECT_STREQ(armour->GetDisplayName(), CMechLib::EquipmentDisplayName(1));
  CSalvageAmmo stray;
  stray.id = 40;
  EXPECT_STREQ(stray.GetName(), "noweapon");
}

TEST_F(MechDataTest, ReaderListsBuildAStock) {
  qErrSetEcho(0);
  const char* text =
      "mechs ( threnn nosuch 5 )"
      " equipment ( ( armor clan ) ( sink sphere ) ( bap ) ( nosuch clan ) )"
      " weapons ( ( LRM20 clan ) ( nosuch sphere ) )"
      " ammo ( ( LRM20 30 ) ( SRM2 0 ) )"
      " engines ( ( 200 ) ( 200 std ) ( ) ( 300 std ) )";
  qRdrValue* root = qRdrParseText(text, std::strlen(text));
  ASSERT_NE(root, nullptr);
  std::unique_ptr<CSalvageInventory> inv(CSalvageInventory::CreateFromReader(root));
  qRdrFree(root);
  ASSERT_NE(inv, nullptr);
  const auto& items = inv->Items();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0]->GetId(), kThrenn);
  EXPECT_EQ(items[1]->GetSubValue(), 3);  // armour: either tech
  EXPECT_EQ(items[2]->GetSubValue(), 2);
  EXPECT_EQ(items[3]->GetSubValue(), 1);  // the clan LRM
  EXPECT_EQ(items[4]->count, 30);
  // ( 200 ) is the XL engine of rating 200, ( 200 std ) adds to the same row.
  const auto* e200 = static_cast<const CSalvageEngine*>(items[5]);
  EXPECT_EQ(e200->GetRating(), 200);
  EXPECT_TRUE(e200->xl);
  EXPECT_EQ(e200->count, 2);
  EXPECT_FALSE(static_cast<const CSalvageEngine*>(items[6])->xl);
  EXPECT_EQ(qErrCount("without a rating"), 1);

  for (const char* none : {"other ( 1 )", "mechs ( nosuch ) weapons ( ( LRM20 ) )"}) {
    qRdrValue* r = qRdrParseText(none, std::strlen(none));
    EXPECT_EQ(CSalvageInventory::CreateFromReader(r), nullptr) << none;
    qRdrFree(r);
  }
}

// ---- salvage rules -------------------------------------------------------------------------------

class FakeSalvageWeapon : public CWeapon {
 public:
  FakeSalvageWeapon(int id, int tech, int rounds, bool beam) : id_(id), tech_(tech), rounds_(rounds), beam_(beam) {}
  gw_node* GetFirepoint() override { return nullptr; }
  bool IsBeamOrInstant() const override { return beam_; }
  float GetProjectileSpeed() const override { return 100; }
  int GetWeaponId() const override { return id_; }
  int GetTechBase() const override { return tech_; }
  int GetAmmoRounds() const override { return rounds_; }
  void SetAmmoRounds(int r) override { rounds_ = r; }

 private:
  int id_, tech_, rounds_;
  bool beam_;
};

class FakeWeaponSet : public CWeaponSet {
 public:
  ~FakeWeaponSet() override {
    for (CWeapon* w : slots) delete w;
  }
  int GetSlotCount() override { return int(slots.size()); }
  CWeapon* GetSlot(int i) override { return slots[size_t(i)]; }
  std::vector<CWeapon*> slots;
};

class SalvageMech : public StandingVehicle<CMech> {
 public:
  SalvageMech() : StandingVehicle<CMech>(nullptr, 0) {}
  int GetChassisId() const override { return chassis; }
  bool HasPart(int part) const override { return part >= 1 && part <= 8; }
  bool IsPartDestroyed(int part) const override { return part >= 0 && part < 16 && destroyed[part]; }
  const CMechConfig* GetFittedConfig() const override { return config.get(); }
  int GetHeatSinkTotal() const override { return sinks; }
  int GetTechBase() const override { return 2; }
  int GetHeatSinkTech() const override { return 1; }

  int chassis = kThrenn;
  bool destroyed[16] = {};
  int sinks = 10;
  std::unique_ptr<CMechConfig> config;
};

TEST_F(MechDataTest, ADestroyedMechYieldsWhatSurvived) {
  qSRand(7);
  // The chassis: which destroyed parts keep it.
  const struct {
    int chassis;
    std::vector<int> parts;
    bool result;
    int chassisItems;
  } cases[] = {
      {kThrenn, {}, true, 1}, {kThrenn, {1, 6}, true, 1}, {kThrenn, {1}, true, 0},
      {7, {}, false, 0},      {-1, {}, false, 0},
  };
  for (const auto& c : cases) {
    SalvageMech m;
    m.chassis = c.chassis;
    for (int p : c.parts) m.destroyed[p] = true;
    CSalvageInventory inv;
    EXPECT_EQ(inv.AddSalvageFromMech(&m), c.result) << c.chassis;
    EXPECT_EQ(inv.CountChassis(), c.chassisItems) << c.chassis << " " << c.parts.size();
  }
  EXPECT_FALSE(CSalvageInventory().AddSalvageFromMech(nullptr));

  // One leg lost: about half the time.
  int kept = 0;
  for (int k = 0; k < 400; ++k) {
    SalvageMech m;
    m.destroyed[4] = true;
    CSalvageInventory inv;
    inv.AddSalvageFromMech(&m);
    kept += inv.CountChassis();
  }
  EXPECT_GT(kept, 150);
  EXPECT_LT(kept, 250);
}

TEST_F(MechDataTest, SalvagedWeaponsEquipmentAndSinks) {
  SalvageMech m;
  auto* set = new FakeWeaponSet;
  set->slots = {new FakeSalvageWeapon(2, 1, 20, false),   // sphere-only AC10 of tech 1: salvaged as 2
                nullptr,                                  // an empty slot
                new FakeSalvageWeapon(32, 2, 0, false),   // TAG: never
                new FakeSalvageWeapon(20, 0, -1, false),  // infinite bin: kept, not emptied
                new FakeSalvageWeapon(11, 0, 5, true)};   // a beam takes no rounds
  FakeSalvageWeapon* ac10 = static_cast<FakeSalvageWeapon*>(set->slots[0]);
  FakeSalvageWeapon* lrm = static_cast<FakeSalvageWeapon*>(set->slots[3]);
  m.weaponSet = set;
  m.config = std::make_unique<CMechConfig>(kThrenn, "fitted");
  m.config->AppendNew(SALVAGE_EQUIPMENT, 8, 2, 1, 0)->location = 2;  // ecm in a lost arm
  m.config->AppendNew(SALVAGE_EQUIPMENT, 4, 2, 1, 0)->location = 1;  // bap in the torso
  m.config->AppendNew(SALVAGE_EQUIPMENT, 9, 2, 1, 0);                // sinks come from the total
  m.destroyed[2] = true;
  m.sinks = 12;
  CSalvageInventory inv;
  ASSERT_TRUE(inv.AddSalvageFromMech(&m));
  auto count = [&inv](CSalvageItem&& key) { return inv.CountMatching(&key); };
  CSalvageWeapon w;
  w.id = 2;
  w.tech = 2;
  EXPECT_EQ(count(std::move(w)), 1);
  CSalvageAmmo a;
  a.id = 2;
  EXPECT_EQ(count(std::move(a)), 20);
  EXPECT_EQ(ac10->GetAmmoRounds(), 0);
  EXPECT_EQ(lrm->GetAmmoRounds(), -1);
  CSalvageAmmo noRounds;
  noRounds.id = 20;
  EXPECT_EQ(inv.CountMatching(&noRounds), 0);
  CSalvageWeapon tag;
  tag.id = 32;
  tag.tech = 2;
  EXPECT_EQ(inv.CountMatching(&tag), 0);
  EXPECT_EQ(inv.CountEquipmentItems(8, 3), 0);
  EXPECT_EQ(inv.CountEquipmentItems(4, 2), 1);
  CSalvageEquipment sinks;
  sinks.id = 9;
  sinks.tech = 1;
  EXPECT_EQ(inv.CountMatching(&sinks), 2);  // 12 - 10 of the mech's sink tech
  EXPECT_EQ(inv.CountEquipmentItems(9, 2), 0);

  // Exactly 10 sinks yield none; a vehicle's weapons come on a coin toss.
  SalvageMech plain;
  plain.sinks = 10;
  CSalvageInventory none;
  none.AddSalvageFromMech(&plain);
  EXPECT_EQ(none.CountEquipmentItems(9, 3), 0);
  EXPECT_FALSE(none.AddVehicleSalvage(nullptr));
  EXPECT_FALSE(none.AddWeaponSet(nullptr, 2));
}

TEST_F(MechDataTest, ConfigurationsTakeAndReturnTheirParts) {
  CMechConfig c(kThrenn, "c");
  // Ammunition in bins of at most one ton: SRM2 holds 50 rounds a ton.
  CSalvageItem* bin = c.AddAmmo(26, 30);
  EXPECT_EQ(c.AddAmmo(26, 20), bin);
  EXPECT_NE(c.AddAmmo(26, 1), bin);
  CSalvageItem* w1 = c.AddWeapon(11, 2);
  EXPECT_NE(c.AddWeapon(11, 2), w1);

  CSalvageInventory stock;
  EXPECT_TRUE(stock.CheckConfiguration(kThrenn, &c, &c));  // the configuration as its own extra
  EXPECT_FALSE(stock.CheckConfiguration(kThrenn, nullptr, &c));
  ASSERT_TRUE(stock.AddMechWithConfig(kThrenn, &c));
  EXPECT_EQ(stock.CountChassis(), 1);
  EXPECT_TRUE(stock.CheckConfiguration(kThrenn, nullptr, &c));
  ASSERT_TRUE(stock.RemoveMechWithConfig(kThrenn, &c));
  EXPECT_TRUE(stock.Items().empty());

  // The free-parts stock gives and takes nothing.
  CSalvageInventory all;
  all.FillAll();
  const size_t before = all.Items().size();
  EXPECT_TRUE(all.RemoveMechWithConfig(0, &c));
  EXPECT_TRUE(all.AddMechWithConfig(0, &c));
  EXPECT_TRUE(all.AddMechByConfigName(0, "none"));
  EXPECT_EQ(all.Items().size(), before);
  EXPECT_EQ(all.CountChassis(), 18);
  EXPECT_FALSE(stock.AddMechByConfigName(kThrenn, "none"));

  // Bulk additions and assignment; a stock emptied of itself.
  CSalvageInventory copy;
  copy.AddChassis(1);
  copy.Assign(stock);
  EXPECT_TRUE(copy.Items().empty());
  copy.AddWeapon(11, 2);
  copy.AddAll(copy);
  EXPECT_EQ(copy.Items()[0]->count, 2);
  EXPECT_TRUE(copy.RemoveAllOf(&copy));
  EXPECT_TRUE(copy.Items().empty());
  EXPECT_FALSE(copy.AddAllFrom(nullptr));
  EXPECT_FALSE(copy.RemoveAllOf(nullptr));
  EXPECT_FLOAT_EQ(SalvageTonnageFactor(), 300.0f);
  EXPECT_EQ(SalvageCountFactor(), 2);
}

}  // namespace
