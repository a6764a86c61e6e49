// Reader record lists (file names, holders, records, key search), the AI vehicle definition
// reader with its store of edited definitions, and the target definition reader.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "ai/aiRegion.h"
#include "ai/aivReader.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/valves.h"

namespace {

// Small record texts are written to files in the working directory, loaded through
// reference-counted record lists, and the values, return codes and reports that result are
// checked. The fixture brings up the list pool and the reader for each test and clears the report
// records, so that a test can count exactly the reports it caused. Values and names handed out by
// a list belong to its data, so they are used between Acquire and the freeing Release. Vehicle
// definitions go through a helper that parses one record, or through the shared list with its
// store of edited definitions. Target definitions are read one after another into the same object.
void writeAivText(const std::string& path, const std::string& text) {
  // Binary mode writes the text byte for byte. The stream closes on return, so the list that loads
  // the file next sees all of it.
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class RecordFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pool comes up before the reader and goes down after it. TearDown first drops the valves
    // and regions that parsing made, while both still stand, so no test finds names left by
    // another.
    qListPoolInit(64);
    qRdrInit(nullptr);
    // Only the echo is turned off; reports are still recorded, and qErrCount finds them by a part
    // of their text.
    qErrSetEcho(0);
    qErrClearRecords();
  }
  void TearDown() override {
    ValveClearAll();
    RegionDeleteAll();
    qRdrTerm();
    qListPoolTerm();
  }
};

TEST_F(RecordFiles, FileNamesTakeTheReaderSuffix) {
  struct Case {
    const char* given;
    const char* file;
    const char* report;
  } cases[] = {
      {"aiv", "aiv.qrd", nullptr},
      {"aiv.qrd", "aiv.qrd", "aiv.qrd: suffix is ignored"},
      {"aiv.txt", "aiv.qrd", "aiv.txt: suffix should be \".qrd\" or nothing"},
      {"..\\data\\aiv", "..\\data\\aiv.qrd", nullptr},  // a dot in a folder is no suffix
  };
  for (const Case& c : cases) {
    qErrClearRecords();
    // The list is never acquired here: the file name is settled and the suffix reported by the
    // constructor alone, so no file has to exist.
    CQRdrRecordList list(c.given, 128, 0, 1);
    EXPECT_STREQ(list.FileName(), c.file) << c.given;
    if (c.report)
      EXPECT_EQ(qErrCount(c.report), 1) << c.given;
    else
      EXPECT_EQ(qErrCount(), 0) << c.given;
  }
}

TEST_F(RecordFiles, EveryHolderKeepsTheDataUntilTheLastRelease) {
  writeAivText("held.qrd", "a ( 1 ) b ( 2 )");
  CQRdrRecordList list("held", 128, 0, 1);
  // A release without a holder must not push the count below zero, or the next Acquire would not
  // be taken for the first one.
  EXPECT_EQ(list.Release(), 0) << "releasing an unloaded list";
  EXPECT_EQ(list.RefCount(), 0);
  EXPECT_EQ(list.Acquire(), 1) << "the first holder reads";
  // Runs 128 times, which with the first holder makes 129. Acquire returns 1 only when it reads
  // the file, so these return 0.
  for (int i = 1; i < 129; ++i) EXPECT_EQ(list.Acquire(), 0);
  EXPECT_EQ(list.RefCount(), 129);
  // 128 releases leave one of the 129 holders, so the data must still be there after each of them.
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(list.Release(), 0);
    ASSERT_NE(list.Data(), nullptr) << "a holder still reads the data after release " << i + 1;
  }
  EXPECT_EQ(list.Release(), 1) << "the 129th release frees";
  EXPECT_EQ(list.Data(), nullptr);
  EXPECT_EQ(list.Acquire(), 1) << "read again";
  // Counts real reads, not holders: one for the first 129 acquires together and one after the data
  // was freed.
  EXPECT_EQ(list.loads, 2);
  list.Release();
}

TEST_F(RecordFiles, RecordsAndKeySearch) {
  struct Case {
    const char* text;
    int offset;
    int count;
    const char* lastName;  // of the last record
    const char* key;       // searched; its value's first item is an int
    int keyValue;
  } cases[] = {
      {"a ( 1 ) b ( 2 )", 0, 2, "b", "b", 2},
      {"a ( 1 ) b ( 2 ) c", 0, 2, "b", "a", 1},            // an odd last name is no record
      {"( a ( 1 ) b ( 2 ) )", 0, 2, "b", "b", 2},          // one top list holds the records
      {"( a ( 7 ) ) ( b ( 8 ) )", 0, 0, nullptr, "b", 8},  // two top-level lists: none
      {"version ( 3 ) a ( 1 ) b ( 2 )", 2, 2, "b", "version", 3},
  };
  // Records are name and value pairs counted from the offset. In the last case offset 2 skips
  // "version ( 3 )", leaving a and b, yet Find still reaches version. In the case with two top
  // lists there are no records, but Find looks inside both and gets b's 8.
  for (const Case& c : cases) {
    writeAivText("recs.qrd", c.text);
    CQRdrRecordList list("recs", 128, c.offset, 1);
    list.Acquire();
    EXPECT_EQ(list.RecordCount(), c.count) << c.text;
    const char* name = "x";
    // One past the last index. A failed look-up also sets the name to null, so the "x" put there
    // before must not survive.
    EXPECT_EQ(list.Record(c.count, &name), nullptr) << c.text;
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(list.Record(-1, &name), nullptr);
    if (c.count) {
      const qRdrValue* v = list.Record(c.count - 1, &name);
      ASSERT_NE(v, nullptr) << c.text;
      EXPECT_STREQ(name, c.lastName);
    }
    const qRdrValue* k = list.Find(c.key);
    ASSERT_NE(k, nullptr) << c.text;
    ASSERT_EQ(k->type, Q_RDR_LIST);
    // The items of a list value start at index 1, so for "b ( 2 )" the 2 is in list[1].
    EXPECT_EQ(k->list[1].i, c.keyValue) << c.text;
    list.Release();
  }
}

TEST_F(RecordFiles, AMissingQuietFileHasNothing) {
  // The last argument decides whether a missing file is reported: 1 here keeps silent, 0 below
  // gives one report. Either way the look-ups answer with zero or null, and Release may follow the
  // failed Acquire.
  CQRdrRecordList quiet("missing", 128, 0, 1);
  EXPECT_EQ(quiet.Acquire(), 0);
  EXPECT_EQ(quiet.RecordCount(), 0);
  EXPECT_EQ(quiet.Find("a"), nullptr);
  EXPECT_EQ(quiet.Directory(), nullptr);
  EXPECT_EQ(qErrCount(), 0);
  quiet.Release();
  CQRdrRecordList loud("missing", 128, 0, 0);
  loud.Acquire();
  EXPECT_EQ(qErrCount("Couldn't read missing.qrd"), 1);
  loud.Release();
}

TEST(NameStr, NoneComparesWithNothing) {
  const CNameStr none, a("a"), b("b"), a2("a");
  // An empty name is not even equal to itself, so code that searches by Equal can never match an
  // unnamed entry.
  EXPECT_FALSE(CNameStr::Equal(none, none));
  EXPECT_FALSE(CNameStr::Equal(a, none));
  EXPECT_TRUE(CNameStr::Equal(a, a2));
  EXPECT_TRUE(CNameStr::Less(a, b));
  EXPECT_FALSE(CNameStr::Less(b, a));
  EXPECT_FALSE(CNameStr::Less(a, a));
  EXPECT_FALSE(CNameStr::Less(none, a));
  EXPECT_TRUE(CNameStr::Equal(CNameStr("Ab"), CNameStr("Ab")));
  EXPECT_FALSE(CNameStr::Equal(CNameStr("Ab"), CNameStr("ab")));
}

// ---- AI vehicle definitions ----------------------------------------------------------------

class AivDefs : public RecordFiles {
 protected:
  // Parses one record text (name and value) through a list of that file.
  std::unique_ptr<CAiVehicleDef> parse(const std::string& name, const std::string& value) {
    writeAivText("one.qrd", name + " " + value);
    CQRdrRecordList list("one", 128, 0, 1);
    list.Acquire();
    auto d = std::make_unique<CAiVehicleDef>(0, 0.f, 0.f, 0.f, 0.f, 0);
    const char* n = nullptr;
    // Text without a usable record gives null here, and Parse is then skipped. The caller gets an
    // empty pointer for that as well as for a rejected record.
    const qRdrValue* v = list.Record(0, &n);
    CAiVehicleDef* r = v ? d->Parse(v, n) : nullptr;
    // The tests read the definition after this release, so nothing Parse keeps may point into the
    // list's data.
    list.Release();
    if (!r) d.reset();
    return d;
  }
};

TEST_F(AivDefs, HeadAndTeam) {
  struct Case {
    const char* name;
    const char* value;
    int team;
  } cases[] = {
      {"player", "( 1 ( 0 0 0 ) 0 )", 1},
      {"stealth", "( 1 ( 0 0 0 ) 0 )", 0},
      {"tank_1", "( 1 ( 0 0 0 ) 0 )", 2},
      {"player", "( 1 ( 0 0 0 ) 0 6 )", 6},
      {"tank_2", "( 1 ( 0 0 0 ) 0 97 params ( 5 ) )", 97},
  };
  // Without a fourth value the name decides the team: player gives 1, stealth 0, other names 2. A
  // fourth value wins over the name, as player with 6 shows.
  for (const Case& c : cases) {
    auto d = parse(c.name, c.value);
    ASSERT_TRUE(d) << c.name << c.value;
    EXPECT_EQ(d->block.teamCode, c.team) << c.name << c.value;
  }
  // Four values: no keys are read.
  auto four = parse("tank_3", "( 1 ( 0 0 0 ) 0 2 params ( 5 ) )");
  ASSERT_TRUE(four);
  // Ranges are kept squared: the 5 in params becomes 25.
  EXPECT_EQ(four->block.activationRange, 25.0f);
  auto plain = parse("tank_4", "( 3 ( 1 2.5 3 ) 90.0 2 )");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->block.homeNetId, 3);
  EXPECT_EQ(plain->block.initialPosition[1], 2.5f);
  EXPECT_EQ(plain->block.initialPosition[2], 3.0f) << "an integer where a float stands converts";
  // The file gives yaw in degrees and the block holds radians, so 90.0 becomes about 1.5708.
  EXPECT_NEAR(plain->block.initialYaw, 3.14159265f / 2, 1e-6);
  // With no params the default stands, already squared: 500 * 500.
  EXPECT_EQ(plain->block.activationRange, 250000.0f) << "back in runtime units";
}

TEST_F(AivDefs, MalformedHeadsAreRejected) {
  // In order: no yaw, a position that is no list, a position of two numbers, a name in place of
  // the id, and a value that is no list at all.
  const char* bad[] = {"( 1 ( 0 0 0 ) )", "( 1 2 3 4 )", "( 1 ( 0 0 ) 0 )", "( a ( 0 0 0 ) 0 )", "7"};
  for (const char* v : bad) {
    qErrClearRecords();
    EXPECT_FALSE(parse("tank_1", v)) << v;
    EXPECT_EQ(qErrCount("record tank_1"), 1) << v;
  }
}

TEST_F(AivDefs, KeyTable) {
  const std::string head = "( 1 ( 0 0 0 ) 0 2 ";
  // p4 and p7: p7 comes later and wins; p4's conditional is built.
  auto d =
      parse("tank_1", head +
                          "p4 ( 1 0 0.5 0.75 11 12 13 14  1 1 0.3 0 0 0 0 0 0 0 0 0 0 0 \"v_p4\" ) "
                          "p7 ( 0 1 0.25 0.5 21 22 23 24 ) vlist ( ( 1 0 0 0 0 0 0 0 1 0 0 0 0 0 1 \"v_list\" ) ) )");
  ASSERT_TRUE(d);
  // The block fields come from p7's 0 and 1, not from p4's 1 and 0.
  EXPECT_EQ(d->block.alwaysActive, 0);
  EXPECT_EQ(d->block.rangeToPlayer, 1);
  EXPECT_EQ(d->block.alphaStrikeProbability, 0.25f);
  // p7 lists the maximum delay before the minimum, so 21 goes to max and 22 to min. p8 below
  // starts with the minimum.
  EXPECT_EQ(d->block.scanMaxDelay, 21.0f);
  EXPECT_EQ(d->block.scanMinDelay, 22.0f);
  ASSERT_NE(d->conditions, nullptr);
  // Block fields are overwritten by later keys, but conditions add up: one from the tail of p4 and
  // one from vlist.
  ASSERT_EQ(d->conditions->items.size(), 2u);
  EXPECT_STREQ(d->conditions->items[0].valve->GetName(), "v_p4") << "p4's conditional first";
  EXPECT_EQ(d->conditions->items[0].flags, AIC_ACTIVE | AIC_VALUE | AIC_AMMO);
  EXPECT_FLOAT_EQ(d->conditions->items[0].ammoThreshold, 0.3f);
  EXPECT_STREQ(d->conditions->items[1].valve->GetName(), "v_list");
  EXPECT_EQ(d->conditions->items[1].regionFlags, AIC_REGION_ENTERS) << "16 values: exits stays clear";

  // p8 with p3: reported, p8 stands.
  qErrClearRecords();
  d = parse("tank_1", head + "p3 ( 1 2 3 4 50 6 ) p8 ( 9 8 7 6 0 40 5 60 0.5 1 0 0.1 0.9 0 0 0 1 ) )");
  ASSERT_TRUE(d);
  EXPECT_EQ(qErrCount("tag p8 is incompatible"), 1);
  EXPECT_EQ(d->block.scanMinDelay, 9.0f);
  EXPECT_EQ(d->block.alertDistance, 1600.0f) << "p8's 40, squared";
  EXPECT_EQ(d->block.scanOrJump, 1);

  // p3 and p7 with other scan values: reported, p7 stands.
  qErrClearRecords();
  d = parse("tank_1", head + "p3 ( 1 2 3 4 30 6 ) p7 ( 0 1 0.2 1 5 6 7 8 ) )");
  ASSERT_TRUE(d);
  EXPECT_EQ(qErrCount("p3 scan parameters are ignored"), 1);
  // p7's first value, not one of p3's.
  EXPECT_EQ(d->block.scanMaxDelay, 5.0f);

  // p5's selector: the sum of values 4 and 5 (scan or jump starts clear).
  struct Sel {
    const char* values;
    int32_t result;
    int reports;
  } sels[] = {{"0 0", 0, 0}, {"1 0", 0, 0}, {"0 2", 1, 0}, {"1 2", 0, 1}, {"4 3", 0, 0}};
  // Only a sum of 2 sets the field. "1 2" makes 3, which is reported and leaves it clear; 0, 1 and
  // 7 leave it clear without a report.
  for (const Sel& s : sels) {
    qErrClearRecords();
    d = parse("tank_1", head + "p6 ( 0 30 0 0 ) p5 ( 50 1 1 " + s.values + " ) )");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->block.scanOrJump, s.result) << s.values;
    EXPECT_EQ(qErrCount("setting both scan and jump"), s.reports) << s.values;
  }

  // p12: the chassis in any case; an unknown name gives -1; flags.
  d = parse("tank_1", head + "p12 ( \"THRENN\" 1 1 ) )");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->block.defaultChassis, 3);
  EXPECT_TRUE(d->block.flags & AIP_SHUT_DOWN_ON_START);
  EXPECT_TRUE(d->block.flags & AIP_OBJECTIVE_CONDITIONAL);
  d = parse("tank_1", head + "p12 ( nosuch 0 0 ) )");
  // An unknown chassis does not reject the record; only this field shows it.
  EXPECT_EQ(d->block.defaultChassis, -1);

  // Pilot, can_configure, skin, lancemate, korv3, sound tag.
  d = parse("tank_1", head +
                          "pilot ( \"Ada Rook\" can_configure false ) skin ( 3 ) lancemate 1 korv3 ( 1 ) "
                          "sound_tag ( ada ) )");
  ASSERT_TRUE(d);
  EXPECT_STREQ(d->pilotName.c_str(), "Ada Rook");
  // can_configure is read from inside the pilot list, after the name.
  EXPECT_FALSE(d->block.flags & AIP_CAN_CONFIGURE);
  EXPECT_EQ(d->block.skin, 3);
  EXPECT_EQ(d->block.lancemate, 1u);
  // Whether the key was given is kept apart from its value, so a given 0 can be told from no key.
  EXPECT_EQ(d->korv3Given, 1);
  EXPECT_EQ(d->korv3Value, 1);
  EXPECT_STREQ(d->soundTag.c_str(), "ada");
}

TEST_F(AivDefs, TypedReadsAndShortLists) {
  const std::string head = "( 1 ( 0 0 0 ) 0 2 ";
  // An integer in a float field converts; a name where a number stands keeps the default.
  auto d = parse("tank_1", head + "params ( 300 1 \"far\" ) p10 ( 2 1.9 ) )");
  ASSERT_TRUE(d);
  // 300 * 300, converted from an integer first.
  EXPECT_EQ(d->block.activationRange, 90000.0f);
  EXPECT_EQ(d->block.enabled, 1);
  EXPECT_EQ(d->block.leaveNetRange, 10000.0f) << "default kept";
  EXPECT_EQ(d->block.configuration, 1) << "a float where an integer stands truncates";
  // Reports name aiv.qrd although this text came from one.qrd. The value number counts from 1, so
  // "far" is value 3.
  EXPECT_EQ(qErrCount("aiv.qrd: record tank_1: params: value 3 is not a number"), 1);
  // A short list is reported, but the values it does have are still used.
  EXPECT_EQ(qErrCount("aiv.qrd: record tank_1: params: 3 of 9 values"), 1);
  // A short vlist element is left out with a report.
  qErrClearRecords();
  d = parse("tank_1", head + "vlist ( ( 1 0 0 ) 5 ) )");
  ASSERT_TRUE(d);
  // With both elements left out, the three-value list and the bare 5, the pointer stays null
  // instead of leading to an empty list.
  EXPECT_EQ(d->conditions, nullptr);
  EXPECT_EQ(qErrCount("vlist: element"), 2);
}

TEST_F(AivDefs, NamedRecordsGetTheirSoundTags) {
  struct Case {
    const char* name;
    const char* tag;
  } cases[] = {{"Selka_Dov", "selka"}, {"Joren_Halvik", "joren"}, {"Brannoc_Veyll", "brn"}, {"selka_dov", ""}};
  // These names carry built-in tags and are matched with their case, so "selka_dov" gets none. A
  // sound_tag in the record wins over the built-in one.
  for (const Case& c : cases) {
    auto d = parse(c.name, "( 1 ( 0 0 0 ) 0 )");
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->soundTag.c_str(), c.tag) << c.name;
  }
  auto given = parse("Selka_Dov", "( 1 ( 0 0 0 ) 0 2 sound_tag other )");
  EXPECT_STREQ(given->soundTag.c_str(), "other");
}

TEST_F(AivDefs, RegionConditionFindsTheRegionFile) {
  // The region is looked up by the name in the condition, so its file must exist before the
  // definition is parsed.
  writeAivText("reg_box.qrd",
               "version ( 108 ) name ( reg_box ) node_00 ( 12 ( -10 0 -10 ) ( 1 ) ) node_01 ( 12 ( 10 0 -10 ) ( 2 ) ) "
               "node_02 ( 12 ( 10 0 10 ) ( 3 ) ) node_03 ( 12 ( -10 0 10 ) ( 0 ) )");
  auto d = parse("mate_1", "( 1 ( 0 0 0 ) 0 1 vlist ( ( 1 0 0 0 0 0 0 0 1 reg_box 0 0 0 0 1 v_in 1 ) ) )");
  ASSERT_TRUE(d);
  ASSERT_NE(d->conditions, nullptr);
  const CAiParamCondition& c = d->conditions->items[0];
  ASSERT_NE(c.region, nullptr);
  EXPECT_STREQ(c.region->GetName(), "reg_box");
  // This element has a 17th value, the 1 after the valve name, and that sets the exit flag.
  EXPECT_EQ(c.regionFlags, AIC_REGION_ENTERS | AIC_REGION_EXITS);
}

TEST_F(AivDefs, EditedDefinitionsStandForTheFile) {
  writeAivText("aiv.qrd", "tank_1 ( 1 ( 0 0 0 ) 0 2 pilot ( Rook ) sound_tag ( rook ) ) tank_2 ( 1 ( 0 0 0 ) 0 2 )");
  {
    // Each definition made this way holds the shared list while it lives, so this block decides
    // when the data and the edits go.
    CAiVehicleDef d;
    ASSERT_TRUE(d.HoldsList());
    ASSERT_NE(d.Load("tank_1"), nullptr);
    // Only stored edits take a name; tank_1 in the file does not count.
    EXPECT_TRUE(AiVehicleDefList().IsNameFree("tank_1")) << "nothing stored yet";
    EXPECT_TRUE(CAiVehicleDef::StoreEdited("tank_1", &d));
    EXPECT_FALSE(CAiVehicleDef::StoreEdited("tank_1", &d)) << "equal to the stored one";
    EXPECT_FALSE(AiVehicleDefList().IsNameFree("tank_1"));
    d.block.skin = 5;
    // The change to d makes it differ from the stored one, so the store must keep its own copy and
    // not a pointer to d.
    EXPECT_TRUE(CAiVehicleDef::StoreEdited("tank_1", &d));
    // The file changes, yet the edited definition comes back unread.
    writeAivText("aiv.qrd", "tank_1 ( 9 ( 0 0 0 ) 0 2 )");
    CAiVehicleDef again;
    ASSERT_NE(again.Load("tank_1"), nullptr);
    EXPECT_EQ(again.block.skin, 5);
    // 1 is from the first text; the rewritten file has 9.
    EXPECT_EQ(again.block.homeNetId, 1);
    // Without a pilot name a definition is never equal.
    CAiVehicleDef nameless;
    // Index 1 is tank_2, which the file on disk no longer has: the record comes from the data
    // still held in memory.
    ASSERT_NE(nameless.LoadRecord(1, nullptr), nullptr);
    EXPECT_TRUE(CAiVehicleDef::StoreEdited("tank_2", &nameless));
    EXPECT_TRUE(CAiVehicleDef::StoreEdited("tank_2", &nameless));
    EXPECT_FALSE(CAiVehicleDef::StoreEdited("tank_3", nullptr));
    // tank_1 and tank_2. Storing again under the same name replaces the entry, and the null
    // definition added nothing.
    EXPECT_EQ(AiVehicleDefList().EditedCount(), 2u);
  }
  // The last holder gone, the data and the edits are freed.
  EXPECT_EQ(AiVehicleDefList().RefCount(), 0);
  EXPECT_EQ(AiVehicleDefList().Data(), nullptr);
  EXPECT_EQ(AiVehicleDefList().EditedCount(), 0u);
  CAiVehicleDef fresh;
  ASSERT_NE(fresh.Load("tank_1"), nullptr);
  // The first holder after the release reads the file anew, so the 9 written above finally shows.
  EXPECT_EQ(fresh.block.homeNetId, 9);
  EXPECT_EQ(fresh.Load("nosuch"), nullptr);
}

// ---- target definitions -------------------------------------------------------------------

// Record i read into the definition (the name is taken before it is passed on).
CQAiTargetDef* readRecord(CQAiTargetDef& d, CQRdrRecordList& list, int i, const char** name) {
  // A separate statement, because C++ does not fix the order in which arguments are evaluated:
  // with Record called inside the Read call, *name could be read before it is set.
  const qRdrValue* v = list.Record(i, name);
  return d.Read(v, *name);
}

TEST_F(RecordFiles, TargetDefinitions) {
  writeAivText(
      "targets.qrd",
      "tower* ( 5 health ( 250.0 ) destroy_anim ( towerdie ) target ( t_node ( 1 2.5 3 ) ) centroid ( c_node ) "
      "name ( \"Radio tower\" ) radar ( 1 ) zoom_select ( off ) height 12 "
      "health_below ( A 1 75.0 B 2 50 C 1 ) translate_to_anim_root ( ) ) "
      "bare ( ) "
      "badvalve ( health_below ( 7 1 50.0 D 1 25.0 ) )");
  CQAiTargetDefList& list = TargetDefList();
  list.Acquire();
  ASSERT_EQ(list.RecordCount(), 3);
  // One object takes all three records in turn, so Read must put every field back to its default
  // first.
  CQAiTargetDef d;
  const char* name = nullptr;
  ASSERT_NE(readRecord(d, list, 0, &name), nullptr);
  EXPECT_STREQ(name, "tower*");
  EXPECT_EQ(d.teamNumbers, 5u);
  EXPECT_EQ(d.health, 250.0f);
  EXPECT_STREQ(d.destroyAnim, "towerdie");
  EXPECT_STREQ(d.targetNode, "t_node");
  EXPECT_EQ(d.targetOffset[1], 2.5f);
  EXPECT_EQ(d.targetOffset[2], 3.0f);
  EXPECT_STREQ(d.centroidNode, "c_node");
  EXPECT_EQ(d.displayName, "Radio tower");
  EXPECT_EQ(d.height, 12.0f);
  // translate_to_anim_root counts by being present, even with an empty list. Reticule select is on
  // by default, and zoom select is missing because the record turns it off.
  EXPECT_EQ(d.flags, CQAiTargetDef::HEALTH_GIVEN | CQAiTargetDef::TRANSLATE_TO_ROOT | CQAiTargetDef::RADAR |
                         CQAiTargetDef::RETICULE_SELECT);
  ASSERT_NE(d.thresholds, nullptr);
  // Eight values make two triples, A and B, with "C 1" left over.
  ASSERT_EQ(d.thresholds->size(), 2u) << "the partial triple is dropped";
  EXPECT_STREQ((*d.thresholds)[1].valve->GetName(), "B");
  EXPECT_EQ((*d.thresholds)[1].value, 2);
  EXPECT_EQ((*d.thresholds)[1].level, 50.0f);
  EXPECT_EQ(qErrCount("health_below: 8 values do not make whole triples"), 1);

  ASSERT_NE(readRecord(d, list, 1, &name), nullptr);
  EXPECT_EQ(d.teamNumbers, 2u);
  EXPECT_EQ(d.health, 100.0f);
  EXPECT_EQ(d.thresholds, nullptr);
  // The empty record shows the defaults: both select flags are on, and the health of 100 does not
  // count as given.
  EXPECT_EQ(d.flags, CQAiTargetDef::RETICULE_SELECT | CQAiTargetDef::ZOOM_SELECT);

  qErrClearRecords();
  ASSERT_NE(readRecord(d, list, 2, &name), nullptr);
  EXPECT_EQ(qErrCount("badvalve: health_below: could not find a valve named"), 1);
  ASSERT_NE(d.thresholds, nullptr);
  // Only the triple whose valve is the number 7 is dropped; the one for D after it is kept.
  EXPECT_EQ(d.thresholds->size(), 1u);
  EXPECT_EQ(d.Read(nullptr, "x"), nullptr);
  list.Release();
}

}  // namespace
