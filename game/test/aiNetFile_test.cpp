// AI net files and the nets built from them: node parameters and links, the header rules,
// damaged records, the record cache, both printers and the whole-file writer, nets loaded by
// number and edited, and regions with their registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/aiNetEdit.h"
#include "ai/aiNetReader.h"
#include "ai/aiRegion.h"
#include "qError.h"
#include "qPathNet.h"
#include "qReader.h"
#include "testSupport.h"
#include "world/valves.h"

namespace {

// Binary mode keeps line ends as given, which the byte-for-byte comparisons below depend on. The
// stream closes on return, so the text is on disk before a load reads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A file that can't be opened gives an empty string rather than an error, so a caller that needs
// the file has to check for that.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The tests share global state: the error records, the registry of net files, the regions, the
// nets and the valves. Files are written to the current directory and found again by name, so each
// test uses names of its own.
class NetFileTest : public ::testing::Test {
 protected:
  // Tests count reports from zero, so records left by an earlier test would break checks such as
  // qErrCount() == 0.
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
  }
  // Node parameters hold plain CValve pointers, so the valves are cleared last, after the regions,
  // nets and files that may still refer to them.
  void TearDown() override {
    RegionDeleteAll();
    PathNetDeleteMissionNets();  // the order nets that order-net files register
    AiNetFileRegistryClear();
    ValveClearAll();
  }
  // A file object over the text, loaded.
  CQRdrAiNet* Load(const char* name, const std::string& text, int32_t number = 0) {
    WriteText(std::string(name) + ".qrd", text + "\n");  // a whole file ends with its line
    // The registry is keyed by name, so a later AiNetFileFind with the same name reaches this
    // object and its loaded header. The text must be written before Acquire, which reads it. Load
    // does not release, so a test that wants the file read again calls Release and then Acquire.
    CQRdrAiNet* f = AiNetFileFind(name, number);
    f->Acquire();
    return f;
  }
};

// ---- node parameters and nodes ---------------------------------------------------------------

TEST_F(NetFileTest, ParamsDefaultsCopiesAndEquality) {
  const CAiNodeParams& d = AiNodeParamsDefaults();
  EXPECT_EQ(d.id, -1);
  EXPECT_EQ(d.speed.value, 1.0f);
  EXPECT_EQ(d.canLeave[0], 0);
  EXPECT_EQ(d.canLeave[1], 1);
  EXPECT_EQ(d.jump.value, 10.0f);
  EXPECT_TRUE(d.autonext.value);
  EXPECT_TRUE(d.visible.value);

  CAiNodeParams a;
  CAiNodeParams::SetText(&a.auxName, "aux");
  a.links = {1, 2};
  CAiNodeParams b;
  b = a;
  EXPECT_STREQ(b.auxName, "aux");
  // The copy holds text of its own, not the same pointer, so Equals has to compare characters
  // rather than addresses.
  EXPECT_NE(b.auxName, a.auxName);
  EXPECT_TRUE(CAiNodeParams::Equals(a, b));

  CValve* v = ValveFindOrCreate("gate1");
  struct Case {
    const char* what;
    void (*change)(CAiNodeParams*, CValve*);
  };
  // Each case changes one field, and Equals must notice it. The lambdas capture nothing, since
  // they are stored as plain function pointers; the valve is therefore passed as an argument.
  const Case cases[] = {
      {"wait time", [](CAiNodeParams* p, CValve*) { p->waitTime.value = 2; }},
      {"valve value", [](CAiNodeParams* p, CValve*) { p->valveValue = 1; }},
      {"valve", [](CAiNodeParams* p, CValve* valve) { p->valve = valve; }},
      {"link order",
       [](CAiNodeParams* p, CValve*) {
         // The same two ids as in a, which has {1, 2}, but in another order: link order is part of
         // a node's value.
         p->links = {2, 1};
       }},
      {"nan position", [](CAiNodeParams* p, CValve*) { p->position.x = NAN; }},
      {"gate", [](CAiNodeParams* p, CValve*) { CAiNodeParams::SetText(&p->gate, "g"); }},
      {"kind 2", [](CAiNodeParams* p, CValve*) { p->kind = 2; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one change can't hide behind another.
    CAiNodeParams x(a);
    c.change(&x, v);
    EXPECT_FALSE(CAiNodeParams::Equals(a, x)) << c.what;
  }
  CAiNodeParams kind1a(a), kind1b(a);
  // Both sides get kind 1, because a difference in kind alone already makes two nodes unequal, as
  // the last case above shows.
  kind1a.kind = kind1b.kind = 1;
  kind1b.position.x = 5;  // a link node's position does not count
  EXPECT_TRUE(CAiNodeParams::Equals(kind1a, kind1b));
  a.Reset();
  EXPECT_TRUE(CAiNodeParams::Equals(a, d));
}

TEST_F(NetFileTest, LinksAndArrangedNeighbours) {
  // No file has this name, so the net starts empty and AddNode hands out ids 0, 1 and 2 in turn.
  CQAiNetEdit net(77, "no_such_net", 0);
  CAiNetNode* a = net.AddNode(nullptr);
  CAiNetNode* b = net.AddNode(nullptr);
  CAiNetNode* c = net.AddNode(nullptr);
  EXPECT_EQ(a->params.id, 0);
  EXPECT_EQ(c->params.id, 2);
  EXPECT_EQ(a->AddLink(b), 1);
  EXPECT_EQ(a->AddLink(b), 1);  // never twice
  EXPECT_EQ(a->params.links, (std::vector<int32_t>{1}));
  // Past the end of the links the result is a null pointer. That differs from a link whose target
  // node is missing, which gives the null node.
  EXPECT_EQ(a->Link(1), nullptr);
  EXPECT_EQ(a->AddLink(net.NullNodeOf()), 0);  // in no slot
  // Written straight into the list, since AddLink would refuse the second 2. Removing the link to
  // c (id 2) takes out the first match only: {2, 1, 2} becomes {1, 2}.
  a->params.links = {2, 1, 2};
  EXPECT_EQ(a->RemoveLinkTo(c), 1);
  EXPECT_EQ(a->params.links, (std::vector<int32_t>{1, 2}));
  // The null node stands in for absent nodes throughout the net, so it refuses links and moves and
  // returns 0 for both.
  EXPECT_EQ(net.NullNodeOf()->AddLink(a), 0);
  EXPECT_EQ(net.NullNodeOf()->SetPosition(&a->params.position), 0);

  // Neighbours snapped to four directions around the centre.
  CQAiNetEdit ring(78, "no_such_ring", 0);
  CAiNetNode* centre = ring.AddNode(nullptr);
  CAiNetNode* m[4];
  // The larger of x and z picks the direction, its sign picks the side, and y is kept. With radius
  // 10, (7, 2, 6) goes to (10, 2, 0) because 7 > 6, and (3, 5, 9) goes to (0, 5, 10) because 9 >
  // 3.
  const qVec3 at[4] = {{3, 5, 9}, {7, 2, 6}, {-8, 0, 1}, {1, 0, -9}};
  for (int i = 0; i < 4; ++i) {
    m[i] = ring.AddNode(nullptr);
    m[i]->params.position = at[i];
    centre->params.links.push_back(m[i]->params.id);
  }
  centre->params.arrangeNodes = {true, 10.0f};
  centre->ArrangeNeighbours();
  struct Want {
    float x, y, z;
  };
  const Want want[4] = {{0, 5, 10}, {10, 2, 0}, {-10, 0, 0}, {0, 0, -10}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(m[i]->params.position.x, want[i].x) << i;
    EXPECT_FLOAT_EQ(m[i]->params.position.y, want[i].y) << i;
    EXPECT_FLOAT_EQ(m[i]->params.position.z, want[i].z) << i;
  }
}

// ---- the header ------------------------------------------------------------------------------

TEST_F(NetFileTest, HeaderVersionsAndNameRules) {
  struct Case {
    const char* file;
    const char* text;
    int32_t number;
    int32_t version;
    const char* report;  // null: none expected
  };
  // A 105 file carrying the string "korv3" is read as 106, and a file with no version is read as
  // 106 with a report. Other versions keep their number even when reported. The name rule tightens
  // with the version: 107 needs a name, and 108 needs one equal to the file's.
  const Case cases[] = {
      {"net_01", "version ( 105 \"korv3\" ) node_00 ( 12 ( 0 0 0 ) ( ) )", 1, 106, nullptr},
      {"net_02", "version ( 105 ) node_00 ( 12 ( 0 0 0 ) ( ) )", 2, 105, nullptr},
      {"net_03", "version ( 105 \"other\" )", 3, 105, "incompatible version string"},
      {"net_04", "name ( x ) node_00 ( 12 ( 0 0 0 ) ( ) )", 4, 106, "has no version"},
      {"net_05", "version ( 104 )", 5, 104, "past version"},
      {"net_06", "version ( 109 )", 6, 109, "future version"},
      {"net_07", "version ( 105 ) name ( net_08 )", 7, 105, "must be \"net_07\""},
      {"wrong", "version ( 105 ) name ( net_09 )", 9, 105, "file name must be \"net_09.qrd\""},
      {"wn", "version ( 107 )", 0, 107, "name field must be present"},
      {"reg_a", "version ( 108 ) name ( reg_b )", 0, 108, "must be present and set to \"reg_a\""},
      {"mcb", "version ( 107 ) name ( mcbwaynet )", 0, 107, "reserved net name"},
      {"late", "node_00 ( 12 ( 0 0 0 ) ( ) ) version ( 107 ) name ( late )", 0, 107, nullptr},
  };
  for (const Case& c : cases) {
    qErrClearRecords();
    CQRdrAiNet* f = Load(c.file, c.text, c.number);
    EXPECT_EQ(f->header.version, c.version) << c.file;
    // A case with no expected report must raise none at all, not merely none of a known kind.
    if (c.report)
      EXPECT_GE(qErrCount(c.report), 1) << c.file;
    else
      EXPECT_EQ(qErrCount(), 0) << c.file << ": " << (qErrRecords().empty() ? "" : qErrRecords()[0].message);
  }
  // A reserved name is dropped as well as reported, so the header is left without one.
  EXPECT_EQ(AiNetFileFind("mcb", 0)->header.name, nullptr);
  EXPECT_EQ(AiNetFileFind("late", 0)->headerCount, 0);
  EXPECT_EQ(AiNetFileFind("late", 0)->RecordCount(), 3);  // the header keys after it pair up as records
}

TEST_F(NetFileTest, RecordShapesAndDamagedRecords) {
  CQRdrAiNet* f = Load("net_10",
                       "version ( 106 )\n"
                       "node_00 ( 12 ( 1 2 3 ) ( 1 -1 2 ) )\n"
                       "node_01 ( 12 ( 1 2 3 ) )\n"
                       "node_02 ( 12 ( 4 5 6 ) ( 0 ) speed ( 1 2.5 ) name ( \"Gate\" ) )\n"
                       "node_03 ( ( 0 1 ) wait_time ( 1 4 ) )\n"
                       "node_04 ( 12 ( 0 0 0 ) ( ) speed ( \"fast\" 2 ) jump ( 1 ) valve ( 1 7 ) "
                       "deploy ( 3 ) canleave ( 1 0 ) )\n"
                       "node_05 ( \"junk\" )\n"
                       "node_x ( 12 ( 0 0 0 ) ( ) )\n",
                       10);
  // Damaged records still count: node_05 and node_x keep their places, so the indexes below match
  // the order in the file.
  ASSERT_EQ(f->RecordCount(), 7);
  const CAiNodeParams* p = f->FileNodeParams(0, nullptr);
  // The -1 in ( 1 -1 2 ) is dropped, and the links on either side of it close up.
  EXPECT_EQ(p->links, (std::vector<int32_t>{1, 2}));
  p = f->FileNodeParams(1, nullptr);
  EXPECT_TRUE(p->links.empty());  // two elements: a position only
  EXPECT_EQ(p->position.z, 3.0f);
  p = f->FileNodeParams(2, nullptr);
  EXPECT_EQ(p->speed.value, 2.5f);
  EXPECT_STREQ(p->rawName, "Gate");
  EXPECT_STREQ(p->auxName, "Gate");
  p = f->FileNodeParams(3, nullptr);
  EXPECT_EQ(p->kind, 1);
  EXPECT_EQ(p->id, 3);
  EXPECT_EQ(p->waitTime.value, 4.0f);  // an int where a float belongs converts
  // Reports on a record's keys are raised when FileNodeParams reads it, not during Load, so
  // clearing here leaves just those of node_04.
  qErrClearRecords();
  p = f->FileNodeParams(4, nullptr);
  for (const char* key : {"speed", "jump", "valve", "deploy"}) {
    EXPECT_EQ(qErrCount((std::string("\"") + key + "\"").c_str()), 1) << key;
  }
  EXPECT_GE(qErrCount("node_04"), 4);
  // A key that fails to load leaves its default in place, here a speed of 1 and no valve.
  EXPECT_EQ(p->speed.value, 1.0f);
  EXPECT_EQ(p->valve, nullptr);
  EXPECT_FALSE(p->deploy.given);
  EXPECT_EQ(p->canLeave[0], 1);  // the sound key of the record still loads
  // A record with nothing usable in it yields parameters with the default id of -1. A record that
  // is sound but has no digits in its name, such as node_x, gets id 0.
  EXPECT_EQ(f->FileNodeParams(5, nullptr)->id, -1);
  EXPECT_EQ(f->FileNodeParams(6, nullptr)->id, 0);
}

// A net file is read alike in both forms a record list takes: its elements bare, or inside one
// outer list; its header is printed back with the keys only the builders read, and a file just
// loaded is not modified. A file in neither form is reported by name.
TEST_F(NetFileTest, BothFormsOfTheFileLoadTheirNodes) {
  const std::string body =
      "version ( 106 ) name ( patrol ) netparams ( pos ( 1 2 3 ) ) path_width ( 12.5 )\n"
      "node_00 ( 12 ( 1 0 0 ) ( 1 ) )\nnode_01 ( 12 ( 2 0 0 ) ( 0 ) )\n";
  const struct {
    const char* name;
    std::string text;
  } forms[] = {{"net_20", body}, {"net_21", "( " + body + ")"}};
  for (const auto& form : forms) {
    qErrClearRecords();
    CQRdrAiNet* f = Load(form.name, form.text, 20);
    ASSERT_EQ(f->RecordCount(), 2) << form.name;
    EXPECT_EQ(f->FileNodeParams(1, nullptr)->position.x, 2.0f) << form.name;
    EXPECT_EQ(f->FileNodeParams(1, nullptr)->links, (std::vector<int32_t>{0})) << form.name;
    EXPECT_STREQ(f->header.name, "patrol") << form.name;
    EXPECT_EQ(f->header.hasPosition, 1) << form.name;
    EXPECT_EQ(qErrCount("no named records"), 0) << form.name;
    // The count is of elements, not keys: four keys, each followed by its list, make 8. The outer
    // list of the second form adds nothing.
    EXPECT_EQ(f->headerCount, 8) << form.name;
    EXPECT_FALSE(f->IsModified()) << form.name;
    std::string header;
    f->WriteHeader(&header);
    EXPECT_EQ(header,
              "  version ( 106 )    ;;reader file version\n  name ( patrol )\n"
              "netparams ( pos (    1.0    2.0    3.0 ) )\n  path_width ( 12.5 )\n")
        << form.name;
  }
  // A record list whose file holds lists and no names is in neither form: reported, no records.
  qErrClearRecords();
  WriteText("loose.qrd", "( 12 ( 1 0 0 ) ) ( 12 ( 2 0 0 ) )");
  CQRdrRecordList loose("loose", 128, 0, 1);
  loose.Acquire();
  EXPECT_EQ(loose.RecordCount(), 0);
  EXPECT_EQ(qErrCount("loose.qrd: no named records"), 1);
  loose.Release();
}

// ---- the cache -------------------------------------------------------------------------------

TEST_F(NetFileTest, CacheKeepsOnlyDifferences) {
  CQRdrAiNet* f = Load("net_11", "version ( 106 ) node_00 ( 12 ( 1 0 0 ) ( ) ) node_01 ( 12 ( 2 0 0 ) ( ) )", 11);
  EXPECT_FALSE(f->IsModified());
  // Copied, because the returned pointer leads into storage of the reader's that a later read may
  // fill again.
  CAiNodeParams p(*f->FileNodeParams(0, nullptr));
  f->Store("node_00", &p);
  // Storing values equal to the file's leaves no entry, so a save that changes nothing does not
  // mark the file as modified.
  EXPECT_TRUE(f->cache.empty());
  CAiNodeParams q(p);
  q.position.x = 9;
  f->Store("node_00", &q);
  EXPECT_TRUE(f->IsModified());
  EXPECT_EQ(f->NodeParams(0, nullptr)->position.x, 9.0f);
  // Going back to the file's values removes the earlier change. This holds for a changed record;
  // one that was deleted first behaves differently, as shown below.
  f->Store("node_00", &p);
  EXPECT_TRUE(f->cache.empty());
  EXPECT_FALSE(f->IsModified());
  // A null record is stored as a deletion: the entry hides the file's record, and NodeParams then
  // returns null.
  f->Store("node_01", nullptr);
  EXPECT_EQ(f->NodeParams(1, nullptr), nullptr);
  // Added back with the file's own values, a deleted record stays in the cache as a copy.
  CAiNodeParams back(*f->FileNodeParams(1, nullptr));
  f->Store("node_01", &back);
  ASSERT_EQ(f->cache.count(CNameStr("node_01")), 1u);
  ASSERT_NE(f->cache[CNameStr("node_01")], nullptr);
  EXPECT_TRUE(f->IsModified());
  f->Store("node_01", nullptr);
  f->Store("node_07", nullptr);  // neither in the file nor cached: an entry of none
  EXPECT_EQ(f->cache.count(CNameStr("node_07")), 1u);
  // The header counts too: with the cache empty, a version other than the 106 that was read is
  // enough to make the file modified.
  f->header.version = 107;
  f->cache.clear();
  EXPECT_TRUE(f->IsModified());
  f->Release();
  EXPECT_TRUE(f->IsModified());  // no data
}

// ---- printers and the writer -----------------------------------------------------------------

TEST_F(NetFileTest, PrintersGolden) {
  CAiNodeParams p;
  p.id = 3;
  p.position = {1, 2, 3};
  p.links = {0, 1, 2, 4};
  // Found but not loaded, so the header has no name of its own and the printed one is the file's.
  CQRdrAiNet* f = AiNetFileFind("net_12", 12);
  struct Case {
    int32_t version;
    const char* header;
    const char* node;
  };
  // Version 105 prints at most three links and no optional keys, so link 4 is lost and "too many
  // connections" is reported once. From 106 on, all four links are printed, along with the keys
  // that were given; defaults such as jump stay out.
  const Case cases[] = {
      {105, "  version ( 105 )    ;;reader file version\n  name ( net_12 )\n",
       "  node_03 ( 12 (    1.0    2.0    3.0 ) (   0  1  2 ) )\n"},
      {106, "  version ( 106 )    ;;reader file version\n  name ( net_12 )\n",
       "  node_03 ( 12 (    1.0    2.0    3.0 ) (   0  1  2  4 )\n              speed ( 1  2.000 )\n"
       "              hidden ( 1 )\n               )\n"},
      {107, "  version ( 107 )    ;;reader file version\n  name ( net_12 )\n",
       "  node_03 ( 12 (    1.0    2.0    3.0 ) (   0  1  2  4 )\n              speed ( 1  2.000 )\n"
       "              hidden ( 1 )\n               )\n"},
      {108, "  version ( 108 )    ;;reader file version\n  name ( net_12 )\n",
       "  node_03 ( 12 (    1.0    2.0    3.0 ) (   0  1  2  4 )\n              speed ( 1  2.000 )\n"
       "              hidden ( 1 )\n               )\n"},
  };
  p.speed = {1, 2.0f};
  p.hidden = {true, true};
  for (const Case& c : cases) {
    f->header.version = c.version;
    std::string h, n;
    qErrClearRecords();
    const int32_t hn = f->WriteHeader(&h);
    EXPECT_EQ(hn, static_cast<int32_t>(h.size()));
    EXPECT_EQ(h, c.header) << c.version;
    const int32_t nn = f->WriteNode(&p, &n, "net_12");
    EXPECT_EQ(nn, static_cast<int32_t>(n.size()));
    EXPECT_EQ(n, c.node) << c.version;
    EXPECT_EQ(qErrCount("too many connections"), c.version == 105 ? 1 : 0);
  }
  CAiNodeParams bare;
  bare.id = 0;
  bare.kind = 1;
  std::string n;
  f->WriteNode(&bare, &n, "net_12");
  EXPECT_EQ(n, "  node_00 ( (  ) )\n");
}

TEST_F(NetFileTest, WrittenFileReadsBackIdentically) {
  const std::string text =
      "version ( 105 ) name ( net_13 ) type ( 2 ) path_width ( 12.5 ) attack_rad ( 300 )\n"
      "node_00 ( 12 ( 0 0 0 ) ( 1 ) )\nnode_01 ( 12 ( 10 0 0 ) ( 0 ) )\n";
  CQRdrAiNet* f = Load("net_13", text, 13);
  ASSERT_EQ(f->WriteFile("."), 0);
  const std::string first = ReadText("net_13.qrd");
  // These keys play no part in the nodes, yet they must survive a rewrite, or saving a net would
  // lose settings.
  EXPECT_NE(first.find("path_width ( 12.5 )"), std::string::npos) << first;
  EXPECT_NE(first.find("type ( 2 )"), std::string::npos);
  // Without the release, Acquire could keep the data already held and the written text would go
  // untested.
  f->Release();
  f->Acquire();
  EXPECT_EQ(qErrCount(), 0);
  ASSERT_EQ(f->WriteFile("."), 0);
  EXPECT_EQ(ReadText("net_13.qrd"), first);

  // Edits applied: a changed record, a deleted one, a new one after them.
  CAiNodeParams moved(*f->FileNodeParams(0, nullptr));
  moved.position.x = 5;
  // Edits wait in the cache, and WriteFile merges them with the records on file. Once written they
  // are the file's own values, so the cache must end up empty.
  f->Store("node_00", &moved);
  f->Store("node_01", nullptr);
  CAiNodeParams added;
  added.id = 4;
  f->Store("node_04", &added);
  ASSERT_EQ(f->WriteFile("."), 0);
  EXPECT_TRUE(f->cache.empty());
  const std::string edited = ReadText("net_13.qrd");
  EXPECT_NE(edited.find("node_00 ( 12 (    5.0"), std::string::npos) << edited;
  EXPECT_EQ(edited.find("node_01"), std::string::npos);
  EXPECT_NE(edited.find("node_04"), std::string::npos);
}

// ---- nets ------------------------------------------------------------------------------------

TEST_F(NetFileTest, NetSlotsDuplicatesAndHugeIds) {
  WriteText("net_20.qrd",
            "version ( 106 )\n"
            "node_00 ( 12 ( 0 0 0 ) ( 1 9 ) )\n"
            "node_01 ( 12 ( 1 0 0 ) ( 0 ) )\n"
            "node_05 ( 12 ( 5 0 0 ) ( ) )\n"
            "node_01 ( 12 ( 7 0 0 ) ( ) )\n"
            "node_2000000000 ( 12 ( 0 0 0 ) ( ) )\n");
  CQAiNetEdit net(20, nullptr, 1);
  // Slots are indexed by id, so the highest accepted id, 5, gives 6 slots. Empty slots and indexes
  // past the end both return the null node, never a null pointer.
  EXPECT_EQ(net.ChildCount(), 6);
  EXPECT_EQ(net.ChildAt(3), net.NullNodeOf());
  EXPECT_EQ(net.ChildAt(7), net.NullNodeOf());
  EXPECT_EQ(qErrCount("ignoring duplicate node 1"), 1);
  // One slot per id would mean two billion slots here, so the node is reported and left out.
  EXPECT_EQ(qErrCount("2000000000"), 1);
  auto* one = static_cast<CAiNetNode*>(net.ChildAt(1));
  // The first record of a duplicated id wins: x is 1, not the 7 of the later node_01.
  EXPECT_EQ(one->params.position.x, 1.0f);
  auto* zero = static_cast<CAiNetNode*>(net.ChildAt(0));
  EXPECT_EQ(zero->Link(1), net.NullNodeOf());  // a link to a missing node is kept
  ASSERT_NE(net.BuiltNet(), nullptr) << "an order-net file registers its (empty) order net";
  EXPECT_NE(net.BuiltNet()->AsOrderNet(), nullptr);
  EXPECT_EQ(net.BuiltNet()->GetId(), 20);
}

TEST_F(NetFileTest, EditorNetWrapsRunningNetAndSyncs) {
  {
    // With no net 3 running, the edited net takes the id itself. The block ends before the region
    // below is created, which frees the id for it.
    CQAiNetEdit fresh(3, nullptr, 0);
    EXPECT_EQ(fresh.GetId(), 3);
    EXPECT_EQ(fresh.BuiltNet(), nullptr);
  }
  CRegion running(3, 0);
  WriteText("net_03.qrd",
            "version ( 106 ) node_00 ( 12 ( 0 0 0 ) ( 1 ) ) node_01 ( 12 ( 1 0 0 ) ( 0 ) )\n"
            "node_02 ( 12 ( 2 0 0 ) ( ) )\n");
  CQAiNetEdit edit(3, nullptr, 0);
  // Id 3 belongs to the running net, so the edited one gets another. record.number stays 3, and
  // that is what makes Save write net_03.qrd.
  EXPECT_EQ(edit.GetId(), 400);
  EXPECT_EQ(edit.BuiltNet(), &running);
  EXPECT_EQ(edit.record.number, 3);
  EXPECT_TRUE(edit.Editable());
  EXPECT_EQ(edit.RemoveNode(edit.ChildAt(1)), 1);
  EXPECT_EQ(edit.ChildAt(1), edit.NullNodeOf());
  // Removing a node also removes the links that lead to it, so no other node is saved with a link
  // to nothing.
  EXPECT_TRUE(static_cast<CAiNetNode*>(edit.ChildAt(0))->params.links.empty());
  CAiNetNode* n = edit.AddNode(nullptr);
  EXPECT_EQ(n->params.id, 1);  // the lowest empty slot
  edit.RemoveNode(n);
  EXPECT_TRUE(edit.Dirty());
  EXPECT_EQ(edit.Save(), 0);
  const std::string saved = ReadText("net_03.qrd");
  EXPECT_EQ(saved.find("node_01"), std::string::npos) << saved;
  EXPECT_NE(saved.find("node_02"), std::string::npos);
  EXPECT_NE(saved.find("node_00 ( 12 (    0.0    0.0    0.0 ) (  ) )"), std::string::npos) << saved;
}

TEST_F(NetFileTest, MissingAndDamagedFilesBuildNothing) {
  EXPECT_EQ(AiNetsLoadNumbered(), nullptr);
  WriteText("net_30.qrd", "version ( 107 ( node_00 ");
  CQAiNetEdit damaged(30, nullptr, 1);
  EXPECT_EQ(damaged.ChildCount(), 0);
  // The node itself is sound; the version alone keeps a net from being built.
  WriteText("net_31.qrd", "version ( 112 ) node_00 ( 12 ( 0 0 0 ) ( ) )");
  CQAiNetEdit future(31, nullptr, 1);
  EXPECT_EQ(future.BuiltNet(), nullptr);
}

// ---- regions ---------------------------------------------------------------------------------

TEST_F(NetFileTest, RegionHalfPlanesAndContains) {
  WriteText("reg_tri.qrd",
            "version ( 108 ) name ( reg_tri )\n"
            "node_00 ( 12 ( 0 0 0 ) ( 1 ) )\n"
            "node_01 ( 12 ( 0 0 10 ) ( 2 ) )\n"
            "node_02 ( 12 ( 10 0 0 ) ( 0 ) )\n");
  CNamedRegion* r = RegionFindOrCreate("reg_tri");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(qErrCount(), 0);
  EXPECT_EQ(r->ChildCount(), 3);
  struct Case {
    qVec3 p;
    bool inside;
  };
  // The triangle's corners are (0, 0), (0, 10) and (10, 0) in x and z, and y is ignored. (6, 6) is
  // out because 6 + 6 > 10, and (4, 4) is in. A corner counts as inside, a NaN coordinate as
  // outside.
  const Case cases[] = {
      {{2, 0, 2}, true},  {{0, 0, 0}, true}, {{-1, 0, 2}, false},  {{2, 0, -1}, false},
      {{6, 0, 6}, false}, {{4, 5, 4}, true}, {{NAN, 0, 0}, false},
  };
  // Contains remembers a half plane between calls, so the points are tried forwards and backwards:
  // the answer must not depend on the point asked before.
  for (int order = 0; order < 2; ++order)
    for (int i = 0; i < 7; ++i) {
      const Case& c = cases[order ? 6 - i : i];
      EXPECT_EQ(r->Contains(&c.p), c.inside) << c.p.x << "," << c.p.z;
    }
  const qVec3 out{2, 0, -1};
  r->Contains(&out);
  // The cursor stays on the half plane that rejected the point. A z of -1 fails the edge from node
  // 2 back to node 0, which is the third one, index 2.
  EXPECT_EQ(r->Cursor(), 2);
  const int loads = AiNetFileFind("reg_tri", 0)->loads;
  EXPECT_EQ(RegionFindOrCreate("reg_tri"), r);
  EXPECT_EQ(AiNetFileFind("reg_tri", 0)->loads, loads);
}

TEST_F(NetFileTest, RegionLoops) {
  struct Case {
    const char* name;
    const char* nodes;
    bool region;
    int halfPlanes;
  };
  // A region needs a closed loop of links. Two nodes linked to each other qualify and give two
  // opposed half planes, so only points on their line are inside. A self link, a missing link or a
  // link to an absent node gives no region. The loop may start at any id, as reg_late does at 2.
  const Case cases[] = {
      {"reg_line", "node_00 ( 12 ( 0 0 0 ) ( 1 ) ) node_01 ( 12 ( 10 0 0 ) ( 0 ) )", true, 2},
      {"reg_self", "node_00 ( 12 ( 0 0 0 ) ( 0 ) ) node_01 ( 12 ( 10 0 0 ) ( 0 ) )", false, 0},
      {"reg_open", "node_00 ( 12 ( 0 0 0 ) ( 1 ) ) node_01 ( 12 ( 10 0 0 ) ( ) )", false, 0},
      {"reg_miss", "node_00 ( 12 ( 0 0 0 ) ( 1 ) ) node_01 ( 12 ( 10 0 0 ) ( 7 ) )", false, 0},
      {"reg_late", "node_02 ( 12 ( 0 0 0 ) ( 3 ) ) node_03 ( 12 ( 0 0 9 ) ( 4 ) ) node_04 ( 12 ( 9 0 0 ) ( 2 ) )", true,
       3},
  };
  for (const Case& c : cases) {
    WriteText(std::string(c.name) + ".qrd", std::string("version ( 108 ) name ( ") + c.name + " ) " + c.nodes);
    CNamedRegion* r = RegionFindOrCreate(c.name);
    EXPECT_EQ(r != nullptr, c.region) << c.name;
    if (r) {
      EXPECT_EQ(r->ChildCount(), c.halfPlanes) << c.name;
    }
  }
  EXPECT_EQ(qErrCount("points to nonexistant node 7"), 1);
  const qVec3 on{5, 0, 0}, off{5, 0, 1};
  CNamedRegion* line = RegionFind("reg_line");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->Contains(&on));
  EXPECT_FALSE(line->Contains(&off));
  EXPECT_EQ(RegionFindOrCreate("reg_none"), nullptr);
  RegionDeleteAll();
  EXPECT_EQ(RegionFind("reg_line"), nullptr);
}

}  // namespace

namespace {

std::string TestDir() { return korv3test::testDir(); }

TEST_F(NetFileTest, FixturesWriteBackByteIdentical) {
  for (const char* name : {"net_05", "net_06", "waynet_f", "reg_f"}) {
    const std::string original = ReadText(TestDir() + "/nets/" + name + ".qrd");
    ASSERT_FALSE(original.empty()) << name;
    qErrClearRecords();
    // The fifth character tells numbered files apart: "net_05" has '0' there and gives 5, while
    // "waynet_f" and "reg_f" have letters and give 0.
    CQRdrAiNet* f = Load(name, original, name[4] == '0' ? std::atoi(name + 4) : 0);
    EXPECT_EQ(qErrCount(), 0) << name;
    EXPECT_FALSE(f->IsModified()) << name;
    ASSERT_EQ(f->WriteFile("."), 0);
    // Load added a line end to the text, so equality with the original also shows that WriteFile
    // really replaced the file.
    EXPECT_EQ(ReadText(std::string(name) + ".qrd"), original) << name;
  }
}

TEST_F(NetFileTest, SampleNetsLoadWithoutReports) {
  qRdrAddPath((TestDir() + "/../../data/c1/qrdr/aipath").c_str());
  {
    CQAiNetEdit orders(1, nullptr, 1);
    EXPECT_EQ(orders.ChildCount(), 4);
    EXPECT_EQ(orders.record.version, 106);
    CQAiNetEdit path(5, nullptr, 1);
    EXPECT_EQ(path.ChildCount(), 3);
    CQAiNetEdit* waynet = AiNetEditCreateNamed("waynet_1", 1);
    EXPECT_EQ(waynet->ChildCount(), 3);
    // The caller owns a net made by AiNetEditCreateNamed; the other two nets here go with their
    // scope.
    delete waynet;
  }
  CNamedRegion* base = RegionFindOrCreate("reg_inside_base");
  ASSERT_NE(base, nullptr);
  const qVec3 in{0, 0, -100}, out{0, 0, 100};
  EXPECT_TRUE(base->Contains(&in));
  EXPECT_FALSE(base->Contains(&out));
  // Nothing clears the records during this test, so this covers every load above, the nets as well
  // as the region.
  EXPECT_EQ(qErrCount(), 0) << (qErrRecords().empty() ? "" : qErrRecords()[0].message);
}

}  // namespace
