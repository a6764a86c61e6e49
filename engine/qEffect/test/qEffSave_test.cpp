// The animation save clients: a saved game restores a running animation's clock, sequences and
// lights, every animation's state and the nodes they moved, together with the weapons' hit
// counter; saving again writes the same items; damaged items are refused and change nothing.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "effFixture.h"
#include "qArchive.h"
#include "qSave.h"
#include "qWeapon.h"

namespace {

using Items = std::map<std::string, std::vector<uint8_t>>;

// The messages are joined without separators, which is enough for the substring searches made on
// them.
std::string reportText() {
  std::string text;
  for (const qErrRecord& r : qErrRecords()) text += r.message;
  return text;
}

// An archive that does not open gives an empty map, so the failure shows up as missing items in
// the caller.
Items readItems(const char* path) {
  Items items;
  CQArchive archive;
  if (!archive.Open(path)) return items;
  for (int i = 0; i < archive.GetCount(); ++i) {
    const qArchiveEntry* e = archive.GetEntry(i);
    std::vector<uint8_t> data(e->size);
    uint32_t size = e->size;
    archive.Read(i, data.data(), &size);
    // strnlen stops at the end of the field, so a name that fills it without a terminator is still
    // read correctly.
    items[std::string(e->name, strnlen(e->name, sizeof e->name))] = data;
  }
  archive.Close();
  return items;
}

// The fixture adds the save manager and the weapons to the effect set-up, so that a test can save
// a scene, disturb it and load it back. The scene holds one animation that is still running after
// a few frames, one that finishes at once and one that is never started.
class SaveTest : public EffTest {
 protected:
  void SetUp() override {
    EffTest::SetUp();
    qSaveInit();
    // The module start registers the clients with the manager that now exists.
    qEffInit();
    // A fixed seed keeps the runs repeatable. The seed and the world are set after qEffInit, which
    // starts the module anew.
    qEffAnimSeedRandom(1);
    qEffAnimSetWorld(world);
    // The registry switch is set before qWepInit, so that it is in force when the weapons start.
    qWepSetSaveRegistry(1);
    qWepInit();
    // With keeping on, the starts leave records, and these become the AnimActivation items of a
    // save.
    qEffSetRecordActivations(1);
    qEffSetSendActivations(0);
  }
  void TearDown() override {
    qEffSetRecordActivations(0);
    // The weapons go down before the save manager, the reverse of the order in SetUp.
    qWepTerminate();
    qSaveTerm();
    EffTest::TearDown();
  }

  // It returns void because ASSERT_EQ needs a function without a result. The order of the
  // animations matters: they are counted from 1, so slide is Running001 and idle is Anim0003.
  void buildScene() {
    door = object("door");
    gate = object("gate", 10, 0, 0);
    object("post", 5, 0, 0);
    ASSERT_EQ(load("ANIMATIONS ("
                   "(\"slide\" root \"door\" flags (STATES_RESTORABLE) node_states (\"door\") nodes (\"door\")"
                   " lights (\"bulb\") sequence (\"s\" events ((LIGHT name \"bulb\" flags 1 active 1 position (1 2 3))"
                   " (INTERPOLATE channels 1 node 1 translation_start (0 0 0) translation_end (10 0 0)"
                   " translation_rate (1 0 0) duration 10))))"
                   " (\"lift\" root \"gate\" node_states (\"gate\") nodes (\"gate\") sequence (\"s\" events ("
                   "(NODE_POSITION flags 1 node 1 position (0 3 0)))))"
                   " (\"idle\" root \"post\"))"),
              0);
  }

  gw_node* door = nullptr;
  gw_node* gate = nullptr;
};

TEST_F(SaveTest, RoundTripRestoresRunningAnimationsStatesNodesAndTheHitCounter) {
  buildScene();
  QEffAnimation* slide = qEffAnimFind("slide");
  QEffAnimation* lift = qEffAnimFind("lift");
  ASSERT_NE(qEffAnimStartMoving(slide, door, 0, 0, 0), nullptr);
  ASSERT_NE(qEffAnimStartMoving(lift, gate, 0, 0, 0), nullptr);
  // After 1.5 s the slide, at 1 unit a second for 10 s, is still under way, while the lift has set
  // its position and ended.
  for (int f = 0; f < 3; ++f) frame(0.5f);
  ASSERT_EQ(slide->state, ANIM_STATE_RUNNING);
  ASSERT_EQ(lift->state, ANIM_STATE_EXECUTED);
  qWepSetHitCounter(17);
  // The values are copied because the load writes into the same animation object.
  const float elapsed = slide->elapsed;
  const uint32_t current = slide->sequences[0].current;
  const float clock = slide->sequences[0].clock;
  const qVec3 doorAt = position(door), gateAt = position(gate);
  ASSERT_EQ(qSaveGame("first.kv3", 1), 1);

  // Everything disturbed: stopped, reset, moved, counted again.
  qEffAnimStopAll(1);
  qEffAnimResetAll(0);
  gwObject3DSetTranslate(door, 99, 0, 0);
  gwObject3DSetTranslate(gate, -5, 0, 0);
  qWepSetHitCounter(0);
  // These two checks show that the disturbance worked; without them a load that restored nothing
  // could pass.
  ASSERT_NE(slide->state, ANIM_STATE_RUNNING);
  ASSERT_EQ(slide->lights[1].inWorld, 0u);

  ASSERT_EQ(qLoadGame("first.kv3", 1), 1);
  EXPECT_EQ(slide->state, ANIM_STATE_RUNNING);
  EXPECT_FLOAT_EQ(slide->elapsed, elapsed);
  EXPECT_EQ(slide->sequences[0].current, current);
  EXPECT_FLOAT_EQ(slide->sequences[0].clock, clock);
  EXPECT_EQ(slide->lights[1].inWorld, 1u);
  EXPECT_TRUE(slide->lights[1].node->flags & GW_NODE_ACTIVE);
  EXPECT_EQ(lift->state, ANIM_STATE_EXECUTED);
  EXPECT_FLOAT_EQ(position(door).x, doorAt.x);
  EXPECT_FLOAT_EQ(position(gate).x, gateAt.x);
  EXPECT_FLOAT_EQ(position(gate).y, gateAt.y);
  EXPECT_EQ(qWepGetHitCounter(), 17);
  // Two starts gave two records, and the load must not add to them.
  EXPECT_EQ(qEffActivationRecordCount(), 2);

  // Saving again writes the same items.
  ASSERT_EQ(qSaveGame("second.kv3", 1), 1);
  const Items first = readItems("first.kv3"), second = readItems("second.kv3");
  EXPECT_GE(first.size(), 6u);
  for (const char* name : {"AnimActivation/Activation0000", "AnimActivation/Activation0001", "RunningAnim/Running001",
                           "Anim/Anim0003", "Weapons/WeaponData"})
    EXPECT_TRUE(first.count(name)) << name;
  // This loop finds items that are missing or differ in the second save, and the size comparison
  // after it rules out extra ones.
  for (const auto& [name, bytes] : first) {
    ASSERT_TRUE(second.count(name)) << name;
    EXPECT_EQ(second.at(name), bytes) << name;
  }
  EXPECT_EQ(first.size(), second.size());

  // And the restored animation runs on from where it was.
  frame(0.5f);
  // One frame of 0.5 s at 1 unit a second moves the door by 0.5, so the clock went on and did not
  // start over.
  EXPECT_NEAR(position(door).x, doorAt.x + 0.5f, 1e-4f);
}

// Damaged items, handed to the loaders directly: each is refused, reported with its client and
// item, and changes nothing.
TEST_F(SaveTest, DamagedItemsAreRefusedAndChangeNothing) {
  buildScene();
  QEffAnimation* slide = qEffAnimFind("slide");
  ASSERT_NE(qEffAnimStartMoving(slide, door, 0, 0, 0), nullptr);
  frame(0.5f);
  ASSERT_EQ(qSaveGame("good.kv3", 1), 1);
  const Items good = readItems("good.kv3");
  // The damaged items below are made from copies of these good ones, so that a case differs from a
  // loadable item just by its edit.
  const std::vector<uint8_t> activation = good.at("AnimActivation/Activation0000");
  const std::vector<uint8_t> running = good.at("RunningAnim/Running001");
  const std::vector<uint8_t> anim = good.at("Anim/Anim0002");
  using Loader = void (*)(qSaveContext*, const char*, void*, uint32_t, void*);
  struct Case {
    const char* name;
    Loader loader;
    // The report must contain both the client and the item name. The item name is the label handed
    // to the loader, not the place the bytes came from.
    const char* client;
    const char* item;
    std::vector<uint8_t> bytes;
  };
  // The vector is taken by value, so the good item stays intact. A position past the end leaves
  // the bytes unchanged.
  auto edit = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
    if (at < b.size()) b[at] = v;
    return b;
  };
  auto cut = [](std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
  };
  // The first sequence's fields start at byte 104 of the item. Setting the two low bytes of its
  // current position to 0xFF makes it at least 65535.
  std::vector<uint8_t> badCurrent = running;
  badCurrent[104 + 52] = 0xFF;  // the current event far past its data
  badCurrent[104 + 53] = 0xFF;
  std::vector<uint8_t> badDataSize = running;
  badDataSize[104 + 62] = 0x10;  // event data past the item
  const Case kCases[] = {
      {"ActivationShort", _AnimActivationLoader, "AnimActivation", "Activation0001", cut(activation, 84)},
      {"ActivationCountAgainstSize", _AnimActivationLoader, "AnimActivation", "Activation0001",
       edit(activation, 85, 9)},
      {"ActivationBadKind", _AnimActivationLoader, "AnimActivation", "Activation0001", edit(activation, 0, 9)},
      {"ActivationUnterminatedName", _AnimActivationLoader, "AnimActivation", "Activation0001",
       [&] {
         std::vector<uint8_t> b = activation;
         std::memset(b.data() + 8, 'x', 32);
         return b;
       }()},
      {"RunningShort", _RunningAnimLoader, "RunningAnim", "Running001", cut(running, 100)},
      {"RunningSequenceCount", _RunningAnimLoader, "RunningAnim", "Running001", edit(running, 100, 2)},
      {"RunningLightCount", _RunningAnimLoader, "RunningAnim", "Running001", edit(running, 101, 3)},
      {"RunningSoundCount", _RunningAnimLoader, "RunningAnim", "Running001", edit(running, 102, 1)},
      {"RunningCurrentOutsideData", _RunningAnimLoader, "RunningAnim", "Running001", badCurrent},
      {"RunningDataPastItem", _RunningAnimLoader, "RunningAnim", "Running001", badDataSize},
      {"RunningUnknownIndex", _RunningAnimLoader, "RunningAnim", "Running001", edit(running, 0, 77)},
      {"AnimCountAgainstSize", _AnimLoader, "Anim", "Anim0002", edit(anim, 85, 4)},
      {"AnimUnknownIndex", _AnimLoader, "Anim", "Anim0002", edit(anim, 80, 99)},
      {"AnimStateOutOfRange", _AnimLoader, "Anim", "Anim0002", edit(anim, 84, 40)},
  };
  // Move on so that a load that went through would show.
  frame(0.5f);
  // The item was saved after 0.5 s and the animation now stands at 1.0 s, so a load that went
  // through would set the clock and the door back.
  const float elapsed = slide->elapsed;
  const qVec3 doorAt = position(door);
  const int kept = qEffActivationRecordCount();
  for (const Case& c : kCases) {
    // Clearing the reports keeps a message of an earlier case from satisfying the search in this
    // one.
    qErrClearRecords();
    // The loader takes a writable pointer, so it gets a copy of the constant case.
    std::vector<uint8_t> bytes = c.bytes;
    c.loader(nullptr, c.item, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
    EXPECT_FLOAT_EQ(slide->elapsed, elapsed) << c.name;
    EXPECT_EQ(slide->state, ANIM_STATE_RUNNING) << c.name;
    EXPECT_FLOAT_EQ(position(door).x, doorAt.x) << c.name;
    EXPECT_EQ(qEffActivationRecordCount(), kept) << c.name;
    const std::string reports = reportText();
    EXPECT_NE(reports.find(c.client), std::string::npos) << c.name << ": " << reports;
    EXPECT_NE(reports.find(c.item), std::string::npos) << c.name;
  }
}

TEST_F(SaveTest, ALightRestoredUnderAnAnimationsControlNodeLeavesNoNodeBehind) {
  // The count is taken before the scene is built, so it leaves out the nodes the animations make
  // for themselves, such as control nodes and lights.
  const int sceneNodes = gwNodeCountUsed() + 3;  // the world and the three objects
  buildScene();
  QEffAnimation* slide = qEffAnimFind("slide");
  ASSERT_NE(qEffAnimStartMoving(slide, door, 0, 0, 0), nullptr);
  frame(0.5f);
  ASSERT_EQ(qSaveGame("parent.kv3", 1), 1);
  std::vector<uint8_t> running = readItems("parent.kv3").at("RunningAnim/Running001");
  // The saved light (the last "bulb" of the item: the lights follow the sequences' events)
  // renamed, so that the load makes a new light node, and its parent slot set to the
  // animation's own control node.
  const char kName[] = "bulb";
  // The search runs from the end because the LIGHT event stored earlier in the item holds the same
  // name.
  const auto at = std::find_end(running.begin(), running.end(), kName, kName + 4);
  ASSERT_NE(at, running.end());
  const size_t p = static_cast<size_t>(at - running.begin());
  // The parent slot is four bytes at offset 52 from the name, so 56 bytes must remain.
  ASSERT_LE(p + 56, running.size());
  running[p + 3] = 'c';
  ASSERT_NE(slide->control, nullptr);
  const int32_t slot = gClsNodeToIndexUsed(slide->control);
  // The slot is copied bytewise because its place in the item need not be aligned.
  std::memcpy(&running[p + 52], &slot, sizeof slot);
  _RunningAnimLoader(nullptr, "Running001", running.data(), static_cast<uint32_t>(running.size()), nullptr);
  // The control node having a child proves that the new light was hung under it, which is the
  // situation the clean-up below has to handle.
  ASSERT_EQ(slide->control->child_count, 1);

  // The animations are stopped and their copies freed before the module ends, and the purge comes
  // before the count so that deleted nodes are not counted as used.
  qEffAnimStopAll(1);
  qEffAnimFreeCopies();
  qEffTerminate();
  gwListPurge();
  EXPECT_EQ(gwNodeCountUsed(), sceneNodes);
}

}  // namespace
