// Mech configurations: rules, packed form, the per-chassis list file and export files.
#include <cstring>

#include "common/fileIo.h"
#include "core/plCore.h"
#include "mechFixture.h"
#include "sampleChassis.h"

namespace {

constexpr int kCorrask = 2;  // 50 tons, clan

// A small valid configuration of the 55-ton chassis with n placed weapons.
CMechConfig* smallConfig(const char* name, int weapons = 3) {
  // The caller owns the result: tests hold it in a unique_ptr or hand it to a list with Append.
  auto* c = new CMechConfig(kThrenn, name);
  c->engine.SetRating(200);
  // The last argument counts half tons, so 8 makes 4 tons, which give 64 armour points; the 9 + 20
  // set below stay well under that.
  c->AddEquipment(1, 2, 8);  // 4 tons of armour
  c->armorPoints[CMechConfig::HEAD] = 9;
  c->armorPoints[CMechConfig::CT_FRONT] = 20;
  for (int i = 0; i < weapons; ++i) {
    CSalvageItem* w = c->AddWeapon(11, 2);
    w->location = i;
    w->aux = i % 5;
  }
  return c;
}

void writeVersionList(const std::string& path, int32_t version, const char* extraEntry = nullptr) {
  // The archive is created inside the configs folder, which may not exist yet in a fresh user
  // directory.
  plMkdirs((plUserDataDir() + "configs").c_str());
  CQArchive a;
  ASSERT_TRUE(a.Create(path.c_str()));
  uint8_t v[4];
  // Stored low byte first whatever the host's byte order: version 14 becomes the bytes 14, 0, 0,
  // 0. The cast to unsigned comes before the shift so that a negative version shifts in zeros.
  for (int k = 0; k < 4; ++k) v[k] = uint8_t(uint32_t(version) >> (8 * k));
  a.AddEntry("version", v, 4);
  if (extraEntry) a.AddEntry(extraEntry, "garbage!", 8);
  a.Close();
}

// Without ferro the kind makes no difference: 10.5 tons of kind 2 and 9.5 tons of kind 1 both give
// 16 points a ton, 168 and 152. With ferro the same 10.5 tons give more, and kind 1 gives more
// than kind 2.
TEST(MechConfig, ArmourPointsFromTons) {
  const struct {
    int kind;
    bool ferro;
    float tons;
    int points;
  } cases[] = {
      {2, false, 10.5f, 168}, {1, true, 10.5f, 201}, {2, true, 10.5f, 188}, {3, false, 0, 0}, {1, false, 9.5f, 152}};
  for (const auto& c : cases) EXPECT_EQ(CMechConfig::ArmorPointsFromTons(c.kind, c.ferro, c.tons), c.points);
}

TEST_F(MechDataTest, MassLimitAllowsATenthOfATon) {
  // 0.5 t engine + 5 t structure + 1 + 3 fixed = 9.5 t before the armour.
  const struct {
    float armour;
    bool valid;
  } cases[] = {{40.55f, true}, {40.7f, false}, {40.5f, true}};
  // On the 50-ton chassis 9.5 + 40.55 = 50.05 t still passes, while 9.5 + 40.7 = 50.2 t does not.
  // The armour is set straight in armorTons, with no armour item added.
  for (const auto& k : cases) {
    CMechConfig c(kCorrask, "m");
    c.engine.SetRating(10);
    c.armorTons = k.armour;
    EXPECT_NEAR(c.GetMass(-1), 9.5f + k.armour, 1e-4f);
    EXPECT_EQ(c.IsValid(false), k.valid) << k.armour;
  }
}

TEST_F(MechDataTest, JumpJetLimitsByTonnage) {
  const struct {
    int chassis;  // 14: 40 t, 13: 45 t, 5: 60 t, 17: 70 t
    int jets;
    bool valid;
  } cases[] = {{14, 3, false}, {14, 2, true}, {13, 3, true}, {5, 4, false}, {17, 4, true}};
  for (const auto& k : cases) {
    CMechConfig c(k.chassis, "j");
    c.engine.SetRating(10);
    // Jets are added one by one because each needs a location: AddEquipment returns a single item,
    // and an item left without a place could fail IsValid for another reason than the jet limit.
    for (int i = 0; i < k.jets; ++i) c.AddEquipment(11, 2, 1)->location = 1;
    EXPECT_EQ(c.IsValid(false), k.valid) << k.chassis << " " << k.jets;
  }
}

TEST_F(MechDataTest, UnplacedItemsAndTooMuchArmourAreInvalid) {
  std::unique_ptr<CMechConfig> c(smallConfig("s"));
  EXPECT_TRUE(c->IsValid(false));
  // 9 + 20 + 50 = 79 points, more than the 64 that the armour gives. The value goes back to 0
  // afterwards so that the next refusal can come from the ammunition alone.
  c->armorPoints[CMechConfig::LARM] = 50;  // 64 points for 4 tons
  EXPECT_FALSE(c->IsValid(false));
  c->armorPoints[CMechConfig::LARM] = 0;
  c->AddAmmo(20, 6);  // a bin without a place takes a slot
  EXPECT_FALSE(c->IsValid(false));
  // Far over any weight the other chassis could carry, yet chassis 7 asked with true is accepted.
  CMechConfig battle(7, "b");
  battle.armorTons = 500;
  EXPECT_TRUE(battle.IsValid(true));
}

TEST_F(MechDataTest, SpecialArmourAndStructureTakeSlotsOnlyWhenFitted) {
  const struct {
    uint8_t ferro, endo, xl;
    int kind;
    int free;
  } cases[] = {{0, 0, 0, 3, 57 - 6},
               {1, 0, 0, 2, 57 - 14 - 6},
               {1, 0, 0, 1, 57 - 7 - 6},
               {0, 1, 0, 3, 57 - 14 - 6},
               {0, 0, 1, 3, 57 - 12}};
  for (const auto& k : cases) {
    CMechConfig c(kThrenn, "f");
    c.ferro = k.ferro;
    c.endoSteel = k.endo;
    c.engine.xl = k.xl;
    c.armorKind = k.kind;
    // The fields were set directly, so the slots must be counted again before GetFreeSlots is
    // read. The return value stays 57 whatever is fitted; what the fittings take shows up in
    // GetFreeSlots alone.
    EXPECT_EQ(c.UpdateFreeSlots(), 57);
    EXPECT_EQ(c.GetFreeSlots(), k.free) << int(k.ferro) << int(k.endo) << int(k.xl);
  }
  CMechConfig c(kThrenn, "f");
  c.engine.xl = 1;
  c.UpdateFreeSlots();
  // This explains the 12 slots of the XL row above: the 6 of a standard engine plus 3 in each of
  // the two side torsos.
  EXPECT_EQ(c.GetLocationUsedSlots(7), 3);  // a sphere XL engine in each side torso
  EXPECT_EQ(c.GetLocationUsedSlots(1), 10);
}

TEST_F(MechDataTest, PackedFormSizeAndRoundTrip) {
  std::unique_ptr<CMechConfig> c(smallConfig("p", 4));  // armour item + 4 weapons
  c->user = 1;
  // Joins the armour item that smallConfig added instead of making a second one: 8 + 11 = 19 half
  // tons, which is 9.5 tons, and the item count stays at 5.
  c->AddEquipment(1, 2, 11);  // 9.5 tons in all
  c->engine.xl = 1;
  c->ferro = 0;
  ASSERT_EQ(c->Items().size(), 5u);
  const std::vector<uint8_t> packed = c->Pack();
  // A header of 52 bytes and 12 bytes for each item: 52 + 5 * 12 = 112. The first two bytes repeat
  // this size and the next two hold the chassis, low byte first.
  ASSERT_EQ(packed.size(), 112u);
  EXPECT_EQ(packed[0] | packed[1] << 8, 112);
  EXPECT_EQ(packed[2] | packed[3] << 8, kThrenn);
  std::unique_ptr<CMechConfig> back(CMechConfig::Unpack(packed.data(), packed.size()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name, "remote config");
  EXPECT_EQ(back->user, 1);
  EXPECT_FLOAT_EQ(back->armorTons, 9.5f);
  EXPECT_EQ(back->armorKind, 3);  // not ferro-fibrous
  EXPECT_EQ(back->engine.row, c->engine.row);
  EXPECT_EQ(back->engine.xl, 1);
  ASSERT_EQ(back->Items().size(), 5u);
  // Item 0 is the armour, so item 3 is the weapon smallConfig made with i = 2, which set both its
  // aux and its location to 2.
  EXPECT_EQ(back->Items()[3]->aux, 2);
  EXPECT_EQ(back->Items()[3]->location, 2);
  EXPECT_EQ(back->Items()[3]->GetSubValue(), 2);
  back->name = c->name;
  EXPECT_EQ(back->Pack(), packed);
}

TEST_F(MechDataTest, DamagedPackedFormsAreRefused) {
  std::unique_ptr<CMechConfig> c(smallConfig("p", 1));
  const std::vector<uint8_t> good = c->Pack();
  // Works on a fresh copy of the good bytes, so each case carries one damaged word. Words are
  // written low byte first; the word at offset 0 has the size in its low 16 bits and the chassis
  // in its high 16 bits.
  auto patched = [&](size_t at, uint32_t word) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(word >> (8 * k));
    return b;
  };
  // The first item's leading word, right behind the 52-byte header, with the item kind in its low
  // three bits. Rebuilding it lets a case change the kind and leave the other bits alone. The top
  // byte is cast first because shifting it by 24 as an int could overflow.
  const uint32_t item = good[52] | good[53] << 8 | good[54] << 16 | uint32_t(good[55]) << 24;
  // The good form holds the armour and one weapon, 52 + 2 * 12 = 76 bytes. The sizes tried are
  // thus 88, past the buffer; 50, under the header; and 75, which leaves 23 bytes for items of 12.
  // The last case claims 76 bytes but supplies 40.
  const std::vector<uint8_t> cases[] = {
      patched(0, uint32_t(good.size() + 12) | kThrenn << 16),  // size beyond the buffer
      patched(0, 50 | kThrenn << 16),                          // size below the header
      patched(0, uint32_t(good.size() - 1) | kThrenn << 16),   // not a whole item
      patched(0, uint32_t(good.size()) | 19u << 16),           // no such chassis
      patched(52, (item & ~7u) | 5u),                          // unknown kind
      patched(52 + 12, (1u | 37u << 3 | 1u << 21)),            // weapon 37
      std::vector<uint8_t>(good.begin(), good.begin() + 40),
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(CMechConfig::Unpack(cases[i].data(), cases[i].size()), nullptr) << i;
}

TEST_F(MechDataTest, ConfigurationBookkeeping) {
  CMechConfig c(kThrenn, "b");
  c.AddAmmo(20, 6);  // LRM20: 6 rounds per ton
  c.AddAmmo(20, 3);  // would pass a ton: a second bin
  c.AddWeapon(11, 2);
  c.AddWeapon(11, 2);
  c.AddEquipment(9, 1, 2);
  // Two bins, two lasers and two heat sinks: unlike armour, sinks added in one call with a count
  // of 2 become separate items.
  EXPECT_EQ(c.Items().size(), 6u);
  // A configuration starts with 10 heat sinks, and the two items add to that.
  EXPECT_EQ(c.heatSinkCount, 12);
  EXPECT_EQ(c.heatSinkTech, 1);
  CSalvageItem* armour = c.AddEquipment(2, 1, 7);
  EXPECT_FLOAT_EQ(c.armorTons, 3.5f);
  EXPECT_EQ(c.ferro, 1);
  EXPECT_EQ(c.armorKind, 1);
  // RemoveItem returns true when the item itself goes. Here 7 - 3 = 4 half tons remain, so it
  // returns false, the item stays in the list and armorTons drops to 2.
  EXPECT_FALSE(c.RemoveItem(armour, 3));
  EXPECT_FLOAT_EQ(c.armorTons, 2.0f);
  EXPECT_TRUE(c.RemoveItem(c.Items()[4], 1));  // a heat sink
  EXPECT_EQ(c.heatSinkCount, 11);
  EXPECT_EQ(c.AddEngine(30, true), nullptr);
}

TEST_F(MechDataTest, StockCheckReportsTheFirstShortfall) {
  std::unique_ptr<CMechConfig> c(smallConfig("s", 2));  // 8 half tons of armour, 2 lasers
  CSalvageInventory stock;
  stock.AddChassis(kThrenn);
  stock.AddWeapon(11, 2);
  stock.AddEquipment(1, 1, 5);
  CSalvageInventory extra;
  // The two inventories are added up: 5 + 2 = 7 half tons against the 8 wanted, although the
  // armour was entered with different second arguments. One more half ton below closes the gap.
  extra.AddEquipment(1, 2, 2);
  EXPECT_FALSE(stock.CheckConfiguration(kThrenn, &extra, c.get()));
  EXPECT_EQ(qErrCount("CONFIG: want 8"), 1);
  EXPECT_EQ(qErrCount("only have 7"), 1);
  extra.AddEquipment(1, 2, 1);
  // The stock holds a single laser, as the second argument of AddWeapon is no count, yet both
  // laser items pass because each asks for one.
  EXPECT_TRUE(stock.CheckConfiguration(kThrenn, &extra, c.get()));    // each item is checked on its own
  EXPECT_FALSE(stock.CheckConfiguration(kCorrask, &extra, c.get()));  // no such chassis
  // A configuration can serve as the extra inventory, and its own items then cover everything it
  // needs. With no configuration to check, as in the next call, the answer is true.
  EXPECT_TRUE(stock.CheckConfiguration(kThrenn, c.get(), c.get()));
  EXPECT_TRUE(stock.CheckConfiguration(kThrenn, nullptr, nullptr));
}

TEST_F(MechDataTest, ListFileWrittenReadAndWrittenAgainIsIdentical) {
  CMechConfigList list(kThrenn, 2);
  for (const char* n : {"alpha", "beta"}) {
    CMechConfig* c = smallConfig(n);
    c->user = 1;
    list.Append(c);
  }
  list.Append(smallConfig("builtin"));  // not saved
  ASSERT_TRUE(list.Save());
  // Read now because the second list, made for the same chassis, has the same path and its Save
  // overwrites this file.
  const auto first = korv3test::readBytes(list.FilePath());
  CMechConfigList again(kThrenn, 0);
  ASSERT_TRUE(again.Load());
  // Two rather than three: the entry appended last has user at 0, and Save leaves such
  // configurations out.
  ASSERT_EQ(again.GetCount(), 2);
  EXPECT_TRUE(again.LoadedWhole());
  EXPECT_EQ(again.Get(1)->name, "beta");
  EXPECT_EQ(again.Get(1)->Items().size(), 4u);
  EXPECT_EQ(again.Get(1)->checksum, list.Get(1)->checksum);
  ASSERT_TRUE(again.Save());
  EXPECT_EQ(korv3test::readBytes(again.FilePath()), first);
}

TEST_F(MechDataTest, AListOfAnotherVersionLoadsNothingAndStaysOnDisk) {
  CMechConfigList probe(kThrenn, 0);
  // The probe list serves to find the path. The file must be in place before define() runs, since
  // building the definition is what reads it.
  writeVersionList(probe.FilePath(), 14);
  const auto before = korv3test::readBytes(probe.FilePath());
  CMechDefinition* def = define(kThrenn, "version 2 configurations (a ())");
  ASSERT_NE(def, nullptr);
  // The one configuration is the built-in from the definition text, so nothing came from the file.
  EXPECT_EQ(def->configs->GetCount(), 1);
  auto* mine = new CMechConfig(*def->configs->Get(0));
  mine->name = "mine";
  def->configs->Append(mine);  // a change the player made
  // Freeing the definition is the moment a changed list could be written. The file must keep its
  // bytes, or a list that this program can't read would be lost. Neither def nor mine may be used
  // after this.
  CMechLib::Unload();          // frees the definition
  EXPECT_EQ(korv3test::readBytes(probe.FilePath()), before);
}

TEST_F(MechDataTest, ADamagedEntryIsSkippedAndTheFileKept) {
  CMechConfigList list(kThrenn, 1);
  CMechConfig* c = smallConfig("good");
  c->user = 1;
  list.Append(c);
  ASSERT_TRUE(list.Save());
  {  // add a damaged entry behind the good one
    CQArchive in;
    ASSERT_TRUE(in.Open(list.FilePath().c_str()));
    std::vector<std::vector<uint8_t>> data;
    std::vector<std::string> names;
    // Every entry is read into memory first, because Create below starts the archive afresh at the
    // same path.
    for (int i = 0; i < in.GetCount(); ++i) {
      uint32_t size = in.GetEntry(i)->size;
      std::vector<uint8_t> b(size);
      in.Read(i, b.data(), &size);
      data.push_back(b);
      names.push_back(in.GetEntry(i)->name);
    }
    in.Close();
    CQArchive out;
    ASSERT_TRUE(out.Create(list.FilePath().c_str()));
    for (size_t i = 0; i < data.size(); ++i) out.AddEntry(names[i].c_str(), data[i].data(), uint32_t(data[i].size()));
    // Entry 0 is the version, so entry 1 is the good configuration. The XOR changes the byte
    // whatever it held.
    std::vector<uint8_t> bad = data[1];
    bad[bad.size() - 20] ^= 0x55;  // an armour point: the checksum no longer matches
    out.AddEntry("bad", bad.data(), uint32_t(bad.size()));
    out.AddEntry("short", data[1].data(), 9);
    out.Close();
  }
  const auto before = korv3test::readBytes(list.FilePath());
  CMechConfigList again(kThrenn, 0);
  // Load still succeeds when entries are skipped; LoadedWhole is what tells the two cases apart.
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.GetCount(), 1);
  EXPECT_FALSE(again.LoadedWhole());
  again.Get(0)->name = "renamed";
  // The rename is a real change, but writing the list now would drop the two skipped entries from
  // the disk, so the save is refused.
  EXPECT_FALSE(again.SaveIfChanged());
  EXPECT_EQ(korv3test::readBytes(list.FilePath()), before);
}

TEST_F(MechDataTest, AnUnchangedListWritesNothing) {
  CMechDefinition* def = define(kThrenn, "version 2 configurations (a ())");
  ASSERT_NE(def, nullptr);
  // Copied into a string before Unload frees the definition that the list belongs to.
  const std::string path = def->configs->FilePath();
  CMechLib::Unload();
  EXPECT_FALSE(plFileExists(path.c_str()));
}

TEST_F(MechDataTest, RecordsOutsideTheTablesAreRefused) {
  const struct {
    // Measured from the end because the items at the front make the start of a record vary in
    // length. The terms are the sizes of the fields from the patched one onward: the chassis lies
    // 102 bytes before the end, the engine row 14.
    size_t offsetFromEnd;  // of the field in the record
    int32_t value;
  } cases[] = {
      {5 + 44 + 1 + 4 + 4 + 1 + 1 + 4 + 1 + 12 + 12 + 9 + 4, 19},  // chassis
      {5 + 9, 79},                                                 // engine row
  };
  for (const auto& k : cases) {
    std::unique_ptr<CMechConfig> c(smallConfig("r"));
    c->user = 1;
    plFileHandle f = plFileCreate("r.bin");
    const int n = c->Write(f);
    ASSERT_GT(n, 0);
    // Write returned the record's length, so n minus the offset lands on the field, and the four
    // bytes written there leave the length unchanged.
    plFileSeek(f, n - int64_t(k.offsetFromEnd), PL_SEEK_BEGIN);
    fileio::writeI32(f, k.value);
    plFileClose(f);
    f = plFileOpenRead("r.bin");
    EXPECT_EQ(CMechConfig::ReadEntry("r", f, uint64_t(n)), nullptr) << k.value;
    plFileClose(f);
  }
  // An unknown item kind, and a name longer than the record.
  std::unique_ptr<CMechConfig> c(smallConfig("r"));
  plFileHandle f = plFileCreate("r.bin");
  const int n = c->Write(f);
  plFileSeek(f, 4 + 1 + 4, PL_SEEK_BEGIN);  // the first item's kind tag
  fileio::writeU32(f, 9);
  plFileSeek(f, 0, PL_SEEK_BEGIN);
  plFileClose(f);
  f = plFileOpenRead("r.bin");
  EXPECT_EQ(CMechConfig::ReadEntry("r", f, uint64_t(n)), nullptr);
  // The read before this has moved the file position, so it goes back to the start. The limit of 3
  // bytes then ends the record before its name can be read.
  plFileSeek(f, 0, PL_SEEK_BEGIN);
  EXPECT_EQ(CMechConfig::ReadEntry("r", f, 3), nullptr);
  plFileClose(f);
  EXPECT_EQ(CMechConfig::ReadEntry("r", PL_INVALID_FILE, 100), nullptr);
}

TEST_F(MechDataTest, ExportedBuiltInConfigurationsImportAgain) {
  // The armour uses up its 4 tons exactly: with side torsos and arms counted twice, 9 + 19 + 20 +
  // 16 = 64 points. One point more would make the IsValid check below fail.
  CMechDefinition* def = define(kThrenn,
                                "version 2 firepoints (fp (part larm)) configurations (std ("
                                " engine (rating 200) armor (mass 4 head 9 torso (19 0) torsolr (10 0) arms 8 legs 0)"
                                " weapons ((Laser_Medium fp group 2)) equipment ((ams torso)) ))");
  ASSERT_NE(def, nullptr);
  const CMechConfig* builtin = def->configs->Find("std");
  ASSERT_NE(builtin, nullptr);
  ASSERT_EQ(builtin->user, 0);
  ASSERT_TRUE(builtin->IsValid(false));
  plFileDialogSetAnswer("exported");  // the dialog adds ".k3c"
  ASSERT_TRUE(builtin->ExportDialog(true));
  const auto first = korv3test::readBytes("exported.k3c");
  // An answer serves one dialog, so it is set again before each one; the export after the import
  // finds none left and counts as cancelled.
  plFileDialogSetAnswer("exported.k3c");
  std::unique_ptr<CMechConfig> back(CMechConfig::ImportDialog());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name, "std");
  EXPECT_EQ(back->user, 1);
  EXPECT_EQ(back->Items().size(), builtin->Items().size());
  EXPECT_EQ(back->Pack().size(), builtin->Pack().size());
  ASSERT_TRUE(back->ExportToFile("again.k3c"));
  // The files match byte for byte although the imported configuration has user at 1 and the
  // built-in has 0.
  EXPECT_EQ(korv3test::readBytes("again.k3c"), first);
  // Cancelled dialogs, a refused export and a missing file do nothing.
  EXPECT_FALSE(builtin->ExportDialog(true));
  plFileDialogSetAnswer("refused");
  // An answer is waiting this time, so the false result is a refusal to export a built-in
  // configuration, not a cancelled dialog.
  EXPECT_FALSE(builtin->ExportDialog(false));
  EXPECT_FALSE(plFileExists("refused.k3c"));
  plFileDialogSetAnswer("missing.k3c");
  EXPECT_EQ(CMechConfig::ImportDialog(), nullptr);
}

}  // namespace

namespace {

int sum(const CMechConfig::ArmorBlock& b) {
  int s = 0;
  for (int p : b.points) s += p;
  return s;
}

TEST_F(MechDataTest, ArmourDistributionKeepsProportionsAndLimits) {
  // 55 tons: centre torso 36, side torsos 26, arms 18, legs 26 at most.
  CMechConfig::ArmorBlock b;
  b.tons = 10;
  b.points[CMechConfig::CT_FRONT] = 20;
  b.points[CMechConfig::LARM] = 10;
  b.points[CMechConfig::RARM] = 10;
  CMechConfig::DistributeArmor(&b, kThrenn);
  // 10 tons give 160 points. The 40 set above act as proportions and are raised to that sum; what
  // one location can't hold has to go to others, which is how the head gets its 9 without having
  // asked for any.
  EXPECT_EQ(sum(b), 160);
  EXPECT_EQ(b.points[CMechConfig::HEAD], 9);
  for (int l = 0; l < CMechConfig::kArmorLocations; ++l) EXPECT_LE(b.points[l], MaxArmorPoints(kThrenn, l)) << l;
  // Entries 0 to 2 are the torso fronts and 3 to 5 the matching rears. Front and rear share one
  // maximum, so the limit applies to their sum.
  for (int front = 0; front < 3; ++front)
    EXPECT_LE(b.points[front] + b.points[front + 3], MaxArmorPoints(kThrenn, front)) << front;
  EXPECT_EQ(b.points[CMechConfig::LARM], b.points[CMechConfig::RARM]);

  CMechConfig::ArmorBlock same = b;
  CMechConfig::DistributeArmor(&same, kThrenn);  // already adds up: unchanged
  EXPECT_EQ(std::memcmp(same.points, b.points, sizeof b.points), 0);
  b.tons = 0;
  CMechConfig::DistributeArmor(&b, kThrenn);
  EXPECT_EQ(sum(b), 0);
  CMechConfig::ArmorBlock tooMuch;
  tooMuch.tons = 30;  // 480 points: more than the chassis holds
  tooMuch.points[0] = 5;
  CMechConfig::DistributeArmor(&tooMuch, kThrenn);
  // The chassis holds 9 + 36 + 2 * 26 + 2 * 18 + 2 * 26 = 185 points. As 480 can't be placed, the
  // block is left as it was instead of being filled to its limits.
  EXPECT_EQ(sum(tooMuch), 5);
  CMechConfig::ArmorBlock fewer;  // fewer tons than points
  fewer.tons = 2;
  for (int& p : fewer.points) p = 9;
  CMechConfig::DistributeArmor(&fewer, kThrenn);
  // The six torso entries alone ask for 54 points and 2 tons give 32, so here the points are
  // scaled down, and rounding must still end on exactly 32.
  EXPECT_EQ(sum(fewer), 32);
}

TEST_F(MechDataTest, CopiesAreCutToTheStock) {
  std::unique_ptr<CMechConfig> source(smallConfig("src", 3));
  source->AddEquipment(9, 2, 2);
  CSalvageInventory stock;
  stock.AddWeapon(11, 2);
  stock.AddWeapon(11, 2);  // one item of count 2
  stock.AddEquipment(1, 2, 3);
  stock.AddEquipment(9, 2, 1);
  // With a stock given, each item is compared with it by itself and cut to what is there, and the
  // copy is marked as modified. The stock is changed too: it had 3 half tons of armour and has
  // none left after the copy took them.
  std::unique_ptr<CMechConfig> copy(CMechConfig::CreateCopy("cut", source.get(), &stock, true));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "cut");
  EXPECT_EQ(copy->modified, 1);
  EXPECT_EQ(copy->heatSinkCount, 12);  // both sink items matched the one in stock
  int weapons = 0;
  for (const CSalvageItem* i : copy->Items()) weapons += i->GetKind() == SALVAGE_WEAPON;
  EXPECT_EQ(weapons, 3);                  // each laser item asks for 1 and the stock holds 2
  EXPECT_EQ(copy->Items()[0]->count, 3);  // armour cut from 8 half tons
  EXPECT_EQ(stock.CountMatching(copy->Items()[0]), 0);
  // Without a stock nothing is cut, so the copy has as many items as its source and isn't marked
  // as modified.
  std::unique_ptr<CMechConfig> plain(CMechConfig::CreateCopy("plain", source.get()));
  EXPECT_EQ(plain->modified, 0);
  EXPECT_EQ(plain->Items().size(), source->Items().size());
  EXPECT_EQ(CMechConfig::CreateCopy("none", nullptr), nullptr);
}

}  // namespace
