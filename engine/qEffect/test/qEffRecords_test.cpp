// Activation records: which starts are kept and sent under the switches and the override
// flags, the sizes sent, the list doubling, records from a peer checked before replay, and a
// second world reproducing the first one's node states from its records.
#include <cstring>
#include <vector>

#include "effFixture.h"

namespace {

// The tests drive the activation recorder through start, stop and enable calls and look at both of
// its outputs: the list it keeps and the callback it sends through. The fixture registers
// onRecord, which appends to gSent, a list shared by the whole file that has to be emptied before
// a test starts. The fixture's record() builds raw records for the tests that play the part of a
// peer. The last test copies records out of the list, takes the engine down, builds the same scene
// again and replays them there.
struct Sent {
  uint32_t kind, size;
};
std::vector<Sent> gSent;
void onRecord(const QEffActivationRecord* r, uint32_t size) {
  // The kind is the first four bytes of the record. It is copied out because a byte array need not
  // be aligned for a uint32_t.
  uint32_t kind;
  std::memcpy(&kind, r->bytes, 4);
  gSent.push_back({kind, size});
}

class RecordTest : public EffTest {
 protected:
  void SetUp() override {
    EffTest::SetUp();
    // gSent outlives a test, so entries left by an earlier one would spoil the counts. The
    // switches start at 0 for the same reason.
    gSent.clear();
    qEffSetRecordActivations(0);
    qEffSetSendActivations(0);
    // The 12 given here comes back as the top byte of the record ids, which the list doubling test
    // checks.
    qEffSetActivationCallback(onRecord, 12);
  }
  void TearDown() override {
    qEffSetActivationCallback(nullptr, 0);
    qEffSetRecordActivations(0);
    qEffSetSendActivations(0);
    EffTest::TearDown();
  }
  // A record of the kind, name and node slot, little-endian.
  static QEffActivationRecord record(uint32_t kind, const char* name, int32_t slot) {
    // Zero filling also ends the name: strncpy writes at most 32 bytes, and the names passed here
    // are shorter than that.
    QEffActivationRecord r{};
    std::memcpy(r.bytes, &kind, 4);
    std::strncpy(reinterpret_cast<char*>(r.bytes + 8), name, 32);
    std::memcpy(r.bytes + 40, &slot, 4);
    // Kinds 3 and 4 get a second slot at byte 44, and kind 4 a further one at byte 60. They need
    // -1 for no node, since the zero fill would read as slot 0.
    int32_t none = -1;
    if (kind == 3 || kind == 4) std::memcpy(r.bytes + 44, &none, 4);
    if (kind == 4) std::memcpy(r.bytes + 60, &none, 4);
    return r;
  }
};

// keep and send are the global switches, flags is pasted into the animation's own flag list, and
// kept and sent are the counts expected after a single start.
struct SwitchCase {
  const char* name;
  int keep, send;
  const char* flags;
  bool atNode;
  bool libraryRoot;
  int kept, sent;
};
// With both switches at 0 a moving start leaves nothing, while a start at a node is kept and sent.
// An override flag takes its decision away from the switch: KEEP_OVERRIDE without KEEP gives 0
// kept even with keep at 1, and the send count stays 1 because the two decisions are separate.
const SwitchCase kSwitches[] = {
    {"GameSettingRecordsNothing", 0, 0, "", false, false, 0, 0},
    {"GameSettingKeepsAndSendsStartAtNode", 0, 0, "", true, false, 1, 1},
    {"KeepSwitch", 1, 0, "", false, false, 1, 0},
    {"SendSwitch", 0, 1, "", false, false, 0, 1},
    {"KeepOverrideWithKeep", 0, 0, "KEEP_OVERRIDE KEEP", false, false, 1, 0},
    {"KeepOverrideAloneNeverKeeps", 1, 1, "KEEP_OVERRIDE", false, false, 0, 1},
    {"KeepOverrideAloneAtNodeStillSends", 0, 0, "KEEP_OVERRIDE", true, false, 0, 1},
    {"SendOverrideWithSend", 0, 0, "SEND_OVERRIDE SEND", false, false, 0, 1},
    {"FreeRootNever", 1, 1, "KEEP_OVERRIDE KEEP", true, true, 0, 0},
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }
class SwitchTest : public RecordTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, KeepsAndSendsByTheRules) {
  const SwitchCase& c = GetParam();
  if (c.libraryRoot) {
    // This root is made directly instead of through object(). The case expects 0 and 0 for it
    // although the switches, the flags and the start at a node all ask for a record.
    gw_node* lib = gwObject3DNew();
    gwNodeSetDescription(lib, "door");
  } else {
    object("door");
  }
  gw_node* post = object("post", 3, 0, 0);
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"open\" root \"door\" flags (") + c.flags +
                 ") sequence (\"s\" events ((NOP cond 1 time 5)))))"),
            0);
  qEffSetRecordActivations(c.keep);
  qEffSetSendActivations(c.send);
  QEffAnimation* a = qEffAnimFind("open");
  const qVec3 p{1, 2, 3};
  if (c.atNode)
    ASSERT_NE(qEffAnimStartAtNode(a, nullptr, post, &p, nullptr), nullptr);
  else
    ASSERT_NE(qEffAnimStartMoving(a, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(qEffActivationRecordCount(), c.kept);
  EXPECT_EQ(static_cast<int>(gSent.size()), c.sent);
  // The free root was made by the test, so the test deletes it. It is found by name because lib
  // went out of scope with its block.
  if (c.libraryRoot) gwNodeDeleteTree(gwListFindNode(GW_LIST_ALL, "door"));
}

INSTANTIATE_TEST_SUITE_P(Records, SwitchTest, ::testing::ValuesIn(kSwitches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordTest, SizesByKindAndTheTagInTheId) {
  object("door");
  ASSERT_EQ(load("ANIMATIONS ((\"open\" root \"door\" sequence (\"s\" events ((NOP cond 1 time 5)))))"), 0);
  qEffSetSendActivations(1);
  QEffAnimation* a = qEffAnimFind("open");
  qEffAnimStartMoving(a, nullptr, 0, 1, 0);
  // The stop adds no record of its own: the three entries expected below come from the two starts
  // and the enable.
  qEffAnimStop(a);
  qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  qEffAnimEnable(a, nullptr);
  ASSERT_EQ(gSent.size(), 3u);
  EXPECT_EQ(gSent[0].kind, 2u);
  EXPECT_EQ(gSent[0].size, 56u);
  EXPECT_EQ(gSent[1].kind, 1u);
  EXPECT_EQ(gSent[1].size, 80u);
  EXPECT_EQ(gSent[2].kind, 5u);
  EXPECT_EQ(gSent[2].size, 80u);
  // A kind that replay refuses, such as 9, still gets the full 80 bytes here, so a size says
  // nothing about whether the kind is valid.
  const struct { uint32_t kind, size; } kSizes[] = {{1, 80}, {2, 56}, {3, 72}, {4, 76}, {5, 80}, {9, 80}};
  for (const auto& k : kSizes) EXPECT_EQ(qEffActivationRecordSize(k.kind), k.size) << k.kind;
}

TEST_F(RecordTest, The1001stRecordDoublesTheListKeepingTheFirst) {
  object("door");
  // No sequence is needed, because enabling an animation already writes a record.
  ASSERT_EQ(load("ANIMATIONS ((\"open\" root \"door\"))"), 0);
  qEffSetRecordActivations(1);
  QEffAnimation* a = qEffAnimFind("open");
  for (int i = 0; i < 1000; ++i) qEffAnimEnable(a, nullptr);
  EXPECT_EQ(qEffActivationRecordCapacity(), 1000);
  qEffAnimEnable(a, nullptr);
  EXPECT_EQ(qEffActivationRecordCount(), 1001);
  EXPECT_EQ(qEffActivationRecordCapacity(), 2000);
  // These are the first record, the last one before the list grows and the first one after it.
  for (int i : {0, 999, 1000}) {
    uint32_t id;
    std::memcpy(&id, qEffGetActivationRecord(i)->bytes + 4, 4);
    // The low 24 bits count the records and the top 8 hold the tag, so record 1000 has the id
    // 0x0C0003E8.
    EXPECT_EQ(id & 0xFFFFFFu, static_cast<uint32_t>(i));
    EXPECT_EQ(id >> 24, 12u);
    EXPECT_STREQ(reinterpret_cast<const char*>(qEffGetActivationRecord(i)->bytes + 8), "open");
  }
}

TEST_F(RecordTest, SwitchSettersReturnTheOldValues) {
  EXPECT_EQ(qEffSetRecordActivations(1), 0);
  EXPECT_EQ(qEffSetRecordActivations(0), 1);
  EXPECT_EQ(qEffSetSendActivations(1), 0);
  // Setting a switch to the value it already has returns that value, so the result does not tell
  // whether anything changed.
  EXPECT_EQ(qEffSetSendActivations(1), 1);
}

// Records from a peer: checked whole; slots count only for nodes in use of an animation
// node's class.
TEST_F(RecordTest, PeerRecordsAreCheckedBeforeReplay) {
  gw_node* door = object("door");
  gw_node* light = gwLightNew();
  gwNodeSetDescription(light, "lamp");
  ASSERT_EQ(load("ANIMATIONS ((\"open\" root \"door\" sequence (\"s\" events ((NOP cond 1 time 5)))))"), 0);
  QEffAnimation* a = qEffAnimFind("open");
  const int32_t doorSlot = gClsNodeToIndex(door);
  const struct {
    const char* name;
    QEffActivationRecord r;
    // The length the peer claims. Kind 2 needs 56 bytes and kind 3 needs 72, so 52 and 68 are each
    // four short.
    uint32_t size;
    bool starts;
  } kCases[] = {
      {"kind 0", record(0, "open", -1), 80, false},        {"kind 6", record(6, "open", -1), 80, false},
      {"kind 2 short", record(2, "open", -1), 52, false},  {"kind 3 short", record(3, "open", -1), 68, false},
      {"over 80 bytes", record(1, "open", -1), 81, false}, {"unknown name", record(2, "shut", -1), 56, false},
      {"kind 2", record(2, "open", -1), 56, true},
  };
  for (const auto& c : kCases) {
    // Stopping and enabling first makes the result depend on the record, not on what the previous
    // case left behind.
    qEffAnimStop(a);
    qEffAnimEnable(a, nullptr);
    EXPECT_EQ(qEffProcessActivationRecord(c.r.bytes, c.size) != nullptr, c.starts) << c.name;
  }
  QEffActivationRecord unterminated = record(2, "open", -1);
  // All 32 name bytes are filled, so no terminator is left before the slot at byte 40.
  std::memset(unterminated.bytes + 8, 'x', 32);
  EXPECT_EQ(qEffActivationRecordValid(unterminated.bytes, 56), 0);
  EXPECT_EQ(qEffProcessActivationRecord(unterminated.bytes, 56), nullptr);
  // Slots: the door's own, a light (wrong class), a slot not in use, a slot past the pool.
  EXPECT_EQ(qEffNodeFromSlot(doorSlot, 1u << GW_CLASS_OBJECT3D), door);
  // The light is in use, but the mask has just the object bit set.
  EXPECT_EQ(qEffNodeFromSlot(gClsNodeToIndex(light), 1u << GW_CLASS_OBJECT3D), nullptr);
  gw_node* gone = gwObject3DNew();
  // The slot is read before the delete, while the node can still be asked for it.
  const int32_t goneSlot = gClsNodeToIndex(gone);
  ASSERT_EQ(gwNodeDeleteTree(gone), 0);
  gwListFlushUpdates();
  // A mask of all ones lets any class through, so the refusal must come from the slot itself.
  EXPECT_EQ(qEffNodeFromSlot(goneSlot, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(qEffNodeFromSlot(1 << 30, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(qEffNodeFromSlot(-1, 0xFFFFFFFFu), nullptr);
  gwNodeDeleteTree(light);
}

TEST_F(RecordTest, HasRecordComparesNodeSlotAndName) {
  gw_node* door = object("door");
  gw_node* post = object("post");
  ASSERT_EQ(load("ANIMATIONS ((\"open\" root \"door\" sequence (\"s\" events ((NOP cond 1 time 5)))))"), 0);
  qEffSetRecordActivations(1);
  QEffAnimation* a = qEffAnimFind("open");
  ASSERT_NE(qEffAnimStartMoving(a, door, 0, 0, 0), nullptr);
  ASSERT_EQ(qEffActivationRecordCount(), 1);
  QEffActivationRecord same = record(1, "open", gClsNodeToIndex(door));
  const uint32_t otherId = 777;
  // A different id must not hide a match, since a peer numbers its records itself.
  std::memcpy(same.bytes + 4, &otherId, 4);
  EXPECT_EQ(qEffHasActivationRecord(same.bytes, 80), 1);
  const QEffActivationRecord otherNode = record(2, "open", gClsNodeToIndex(post));
  EXPECT_EQ(qEffHasActivationRecord(otherNode.bytes, 56), 0);
  // The name starts with the recorded one, so comparing a prefix would take it for a match.
  const QEffActivationRecord otherName = record(2, "opens", gClsNodeToIndex(door));
  EXPECT_EQ(qEffHasActivationRecord(otherName.bytes, 56), 0);
}

// The records of one world, replayed on a second one built the same way, give the same nodes.
TEST_F(RecordTest, RecordsReplayedOnASecondWorldReproduceItsNodeStates) {
  const char* kAnims =
      "ANIMATIONS ((\"slide\" root \"door\" nodes (\"door\") sequence (\"s\" events ("
      "(INTERPOLATE channels 1 node 1 translation_start (0 0 0) translation_end (4 0 0) translation_rate (4 0 0)"
      " duration 1))))"
      " (\"lift\" root \"gate\" nodes (\"gate\") sequence (\"s\" events ((NODE_POSITION flags 1 node 1"
      " position (0 2 0))))))";
  // Records name nodes by slot, so both worlds must create their objects in the same order. The
  // lambda uses EXPECT because ASSERT returns without a value, which a function returning a node
  // cannot do.
  auto build = [&] {
    object("door");
    object("gate", 10, 0, 0);
    gw_node* post = object("post", 5, 0, 0);
    EXPECT_EQ(load(kAnims), 0);
    return post;
  };
  gw_node* post = build();
  const qVec3 p{0, 0, 0};
  qEffAnimStartAtNode(qEffAnimFind("slide"), nullptr, post, &p, nullptr);
  qEffAnimStartAtNode(qEffAnimFind("lift"), nullptr, post, &p, nullptr);
  // Five frames make 1.25 s, past the one second slide, so the door stands at its end value of 4.
  for (int f = 0; f < 5; ++f) frame(0.25f);
  ASSERT_EQ(qEffActivationRecordCount(), 2);
  std::vector<QEffActivationRecord> records;
  // Copies are taken so that the replay does not depend on the recorder's list surviving
  // qEffTerminate.
  for (int i = 0; i < qEffActivationRecordCount(); ++i) records.push_back(*qEffGetActivationRecord(i));
  const qVec3 door1 = position(gwListFindNode(GW_LIST_ALL, "door"));
  const qVec3 gate1 = position(gwListFindNode(GW_LIST_ALL, "gate"));
  EXPECT_FLOAT_EQ(door1.x, 4.0f);
  EXPECT_FLOAT_EQ(gate1.y, 2.0f);

  // A second world, built alike.
  qEffTerminate();
  // The effects go down before the node library they work on and come up after it. The fixture's
  // world is replaced because the old pointer belongs to the closed library.
  gClsTerminate();
  gClsInit();
  gClsStartScene();
  qEffInit();
  world = gwWorldNew();
  gwNodeSetDescription(world, "world");
  qEffAnimSetWorld(world);
  build();
  // 72 is the size of a kind 3 record.
  for (const QEffActivationRecord& r : records) EXPECT_NE(qEffProcessActivationRecord(r.bytes, 72), nullptr);
  for (int f = 0; f < 5; ++f) frame(0.25f);
  const qVec3 door2 = position(gwListFindNode(GW_LIST_ALL, "door"));
  const qVec3 gate2 = position(gwListFindNode(GW_LIST_ALL, "gate"));
  EXPECT_FLOAT_EQ(door2.x, door1.x);
  EXPECT_FLOAT_EQ(gate2.x, gate1.x);
  EXPECT_FLOAT_EQ(gate2.y, gate1.y);
}

}  // namespace
