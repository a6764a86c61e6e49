// The save-game archive: clients save in order and load back their items; headers decide;
// a failed save keeps the previous file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qError.h"
#include "qSave.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

// Exercises saving and loading through registered clients and checks the archives that result. A
// save runs the clients' save callbacks, whose items become entries named client/item after a
// leading header entry. A load checks the header's number first, then hands entries to the load
// callback of the client named before the slash. Clients record their calls in a shared log, so
// order can be compared. Archives written by hand supply headers and names that no client would
// produce.
struct Item {
  std::string name;
  std::string data;
};

// A client that writes its items when saved and records what it is given when loaded.
struct Client {
  const char* name;
  // Lower numbers save first, and equal ones keep the order of registration: in the first test 10,
  // 50, then GWWorld and Weapons, both 1000.
  int order;
  std::vector<Item> items;
  std::vector<std::string>* log;  // "save <name>" and "load <name>/<item>"
  std::vector<Item> loaded = {};

  static void save(qSaveContext* context, void* user) {
    auto* c = static_cast<Client*>(user);
    c->log->push_back(std::string("save ") + c->name);
    for (const Item& i : c->items)
      qSaveWriteItem(context, i.name.c_str(), i.data.data(), static_cast<uint32_t>(i.data.size()));
  }
  // The item name arrives without the client's prefix. The bytes are copied by size, since an item
  // may be empty or hold zero bytes.
  static void load(qSaveContext* context, const char* item, void* data, uint32_t size, void* user) {
    auto* c = static_cast<Client*>(user);
    EXPECT_EQ(context->client->name, c->name);
    c->log->push_back(std::string("load ") + c->name + "/" + item);
    c->loaded.push_back({item, std::string(static_cast<const char*>(data), size)});
  }
  // The object itself is the user pointer, so it must stay alive and in place while a save or load
  // can call back.
  int registerIt() { return qSaveRegisterClient(name, save, load, order, this); }
};

std::vector<std::string> entryNames(const char* path) {
  CQArchive archive;
  std::vector<std::string> names;
  if (!archive.Open(path)) return names;
  for (int i = 0; i < archive.GetCount(); ++i) names.emplace_back(archive.GetEntry(i)->name);
  return names;
}

// An archive written directly: entries of the given names and data.
void writeArchive(const char* path, const std::vector<Item>& entries) {
  CQArchive archive;
  ASSERT_EQ(archive.Create(path), 1);
  for (const Item& e : entries)
    ASSERT_EQ(archive.AddEntry(e.name.c_str(), e.data.data(), static_cast<uint32_t>(e.data.size())), 1);
  ASSERT_EQ(archive.Close(), 1);
}

// Builds the eight bytes of a header entry, two 32-bit words with the lowest byte first: header(8,
// 2) gives 08 00 00 00 02 00 00 00. The second word is the number passed to qSaveGame.
std::string header(uint32_t first, uint32_t value) {
  std::string h(8, '\0');
  for (int i = 0; i < 4; ++i) {
    h[i] = static_cast<char>(first >> (8 * i));
    h[4 + i] = static_cast<char>(value >> (8 * i));
  }
  return h;
}

// Counts regular files directly in the folder, so a temporary file left beside the save would
// raise the result above 1.
int filesIn(const char* dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

class SaveGame : public ::testing::Test {
 protected:
  void SetUp() override {
    qSaveInit();
    std::filesystem::create_directories("pilots/games");
  }
  void TearDown() override { qSaveTerm(); }
  std::vector<std::string> log;
};

TEST_F(SaveGame, ClientsSaveInOrderAndLoadBackTheirItems) {
  const std::string record36(36, '\x5a');
  Client world{"GWWorld", 1000, {{"Terrain", record36}, {"Empty", ""}}, &log};
  Client anim{"AnimActivation", 50, {{"a1", "xyz"}}, &log};
  Client weapons{"Weapons", 1000, {{"gun 2", "ammo"}, {"laser", std::string("\0\1\2", 3)}}, &log};
  // Has no items: its save callback still runs, but it gets no entry and so its loader is not
  // called.
  Client silent{"Silent", 10, {}, &log};
  for (Client* c : {&world, &anim, &weapons, &silent}) ASSERT_EQ(c->registerIt(), 1);

  ASSERT_EQ(qSaveGame("pilots\\games\\Ann0102.kv3", 2), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"save Silent", "save AnimActivation", "save GWWorld", "save Weapons"}));
  EXPECT_EQ(entryNames("pilots/games/Ann0102.kv3"),
            (std::vector<std::string>{"qSaveHeader", "AnimActivation/a1", "GWWorld/Terrain", "GWWorld/Empty",
                                      "Weapons/gun 2", "Weapons/laser"}));
  EXPECT_EQ(filesIn("pilots/games"), 1);

  log.clear();
  ASSERT_EQ(qLoadGame("pilots\\games\\Ann0102.kv3", 2), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"load AnimActivation/a1", "load GWWorld/Terrain", "load GWWorld/Empty",
                                           "load Weapons/gun", "load Weapons/laser"}));
  // Each loader gets every item with its true size; the name stops at the first blank.
  ASSERT_EQ(world.loaded.size(), 2u);
  EXPECT_EQ(world.loaded[0].data, record36);
  EXPECT_EQ(world.loaded[1].data, "");
  ASSERT_EQ(weapons.loaded.size(), 2u);
  EXPECT_EQ(weapons.loaded[0].name, "gun");
  EXPECT_EQ(weapons.loaded[0].data, "ammo");
  EXPECT_EQ(weapons.loaded[1].data, std::string("\0\1\2", 3));
  EXPECT_TRUE(silent.loaded.empty());
}

TEST_F(SaveGame, WithoutClientsOnlyTheHeaderIsWritten) {
  ASSERT_EQ(qSaveGame("slot.kv3", 7), 1);
  CQArchive archive;
  ASSERT_EQ(archive.Open("slot.kv3"), 1);
  ASSERT_EQ(archive.GetCount(), 1);
  char data[8];
  uint32_t size = sizeof data;
  // Read returns 0 on success, unlike Open, Create, AddEntry and Close, which return 1; size goes
  // in as the capacity of data.
  ASSERT_EQ(archive.Read(0, data, &size), 0);
  EXPECT_EQ(std::string(data, 8), header(8, 7));
}

TEST_F(SaveGame, TheHeaderDecidesWhetherAnythingLoads) {
  Client c{"GWWorld", 1000, {{"n", "v"}}, &log};
  c.registerIt();
  struct Case {
    // The number saved and the number expected must be equal, except that expecting -1 accepts
    // any: a save of 3 loads for -1 but not for 2.
    int saved, expected, result;
  } cases[] = {{3, 2, 0}, {3, -1, 1}, {2, 2, 1}, {-5, -5, 1}};
  for (auto& k : cases) {
    ASSERT_EQ(qSaveGame("slot.kv3", k.saved), 1);
    c.loaded.clear();
    EXPECT_EQ(qLoadGame("slot.kv3", k.expected), k.result) << k.saved << " " << k.expected;
    EXPECT_EQ(c.loaded.size(), k.result ? 1u : 0u);
  }
  // ReadHeader also gives -1 for a missing file, so expecting -1 must not be taken as a match
  // here.
  EXPECT_EQ(qLoadGame("missing.kv3", -1), 0);
  EXPECT_EQ(qLoadGame("missing.kv3", 2), 0);
}

// A number is accepted only from an entry of exactly eight bytes whose first word is 8; the
// entry's name is matched without regard to case. The short entry's literal ends at its first zero
// byte, so it holds one byte, and the long one holds twelve.
TEST_F(SaveGame, HeadersOfOtherShapesReadAsMinusOne) {
  struct Case {
    const char* what;
    std::vector<Item> entries;
    int want;
  } cases[] = {
      {"good", {{"qSaveHeader", header(8, 2)}}, 2},   {"any case", {{"QSAVEHEADER", header(8, 4)}}, 4},
      {"no header", {{"GWWorld/x", "1"}}, -1},        {"first word", {{"qSaveHeader", header(9, 2)}}, -1},
      {"short", {{"qSaveHeader", "\x08\0\0\0"}}, -1}, {"long", {{"qSaveHeader", header(8, 2) + "more"}}, -1},
  };
  CQSaveManager manager;
  for (auto& c : cases) {
    writeArchive("h.kv3", c.entries);
    EXPECT_EQ(manager.ReadHeader("h.kv3"), c.want) << c.what;
  }
  korv3test::writeFile("junk.kv3", "not an archive");
  EXPECT_EQ(manager.ReadHeader("junk.kv3"), -1);
  EXPECT_EQ(manager.ReadHeader("missing.kv3"), -1);
}

// The client is the part before the first slash, matched with case, and the rest is the item, cut
// at the first blank: "Known/a/b c" goes to Known as "a/b". Entries that find no loader are passed
// over and the load still returns 1.
TEST_F(SaveGame, EntriesOfUnknownClientsOrWithoutAClientAreSkipped) {
  Client known{"Known", 1, {}, &log};
  known.registerIt();
  qSaveRegisterClient("NoLoader", nullptr, nullptr, 1, nullptr);
  writeArchive("s.kv3", {{"qSaveHeader", header(8, 2)},
                         {"Nobody/x", "1"},
                         {"plain", "2"},
                         {"NoLoader/z", "3"},
                         {"Known/a/b c", "4"},
                         {"known/lower", "5"}});
  ASSERT_EQ(qLoadGame("s.kv3", 2), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"load Known/a/b"}));
}

TEST_F(SaveGame, ASecondRegistrationOfANameChangesNothing) {
  Client first{"Weapons", 1000, {{"one", "1"}}, &log};
  Client second{"Weapons", 1, {{"two", "2"}}, &log};
  EXPECT_EQ(first.registerIt(), 1);
  EXPECT_EQ(second.registerIt(), 0);
  ASSERT_EQ(qSaveGame("slot.kv3", 2), 1);
  EXPECT_EQ(entryNames("slot.kv3"), (std::vector<std::string>{"qSaveHeader", "Weapons/one"}));
}

TEST_F(SaveGame, AFailedSaveKeepsThePreviousFile) {
  Client small{"GWWorld", 1000, {{"node", "previous"}}, &log};
  small.registerIt();
  ASSERT_EQ(qSaveGame("pilots\\games\\Ann0101.kv3", 1), 1);
  const std::string before = korv3test::readFile("pilots/games/Ann0101.kv3");

  // The next save grows: its writes fail part-way through an item, or in the directory.
  small.items = {{"node", std::string(20000, 'n')}, {"second", "s"}};
  struct Case {
    const char* where;
    // The entries hold 8 + 20000 + 1 = 20009 bytes. A limit of 10000 stops inside the large item,
    // while 20018 leaves nine bytes for everything else the archive writes.
    uint64_t limit;
  } cases[] = {{"item data", 10000}, {"directory", 20000 + 8 + 10}};
  for (auto& c : cases) {
    qErrClearRecords();
    {
      korv3test::FileSizeLimit limit(c.limit);
      EXPECT_EQ(qSaveGame("pilots\\games\\Ann0101.kv3", 2), 0) << c.where;
    }
    EXPECT_EQ(qErrCount("the previous one is kept"), 1) << c.where;
    EXPECT_EQ(korv3test::readFile("pilots/games/Ann0101.kv3"), before) << c.where;
    EXPECT_EQ(filesIn("pilots/games"), 1) << c.where;
  }
  // A file that cannot be created at all leaves nothing behind either.
  korv3test::writeFile("blocker", "");
  EXPECT_EQ(qSaveGame("blocker\\Ann0101.kv3", 2), 0);

  small.loaded.clear();
  // Expecting number 1 shows that the failed saves of number 2 left the old header in place as
  // well as the data.
  ASSERT_EQ(qLoadGame("pilots\\games\\Ann0101.kv3", 1), 1);
  ASSERT_EQ(small.loaded.size(), 1u);
  EXPECT_EQ(small.loaded[0].data, "previous");
}

TEST_F(SaveGame, ItemNamesTheArchiveCannotKeepAreRefused) {
  // With the 8 characters of "GWWorld/" the first two names come to 64 and 78, both over 63. Each
  // is reported and left out, yet the save goes on to the third item and returns 1.
  Client c{"GWWorld", 1000, {{std::string(56, 'x'), "long"}, {std::string(70, 'y'), "longer"}, {"ok", "1"}}, &log};
  c.registerIt();
  qErrClearRecords();
  ASSERT_EQ(qSaveGame("slot.kv3", 2), 1);
  EXPECT_EQ(qErrCount("longer than 63 characters"), 2);
  EXPECT_EQ(entryNames("slot.kv3"), (std::vector<std::string>{"qSaveHeader", "GWWorld/ok"}));
  c.items = {{std::string(55, 'z'), "fits"}};  // "GWWorld/" + 55 = 63
  ASSERT_EQ(qSaveGame("slot.kv3", 2), 1);
  EXPECT_EQ(entryNames("slot.kv3"), (std::vector<std::string>{"qSaveHeader", "GWWorld/" + std::string(55, 'z')}));
}

// Passes its item through a FILE in both directions. The save side hands the stream to
// qSaveWriteTmpItem and does not touch it again; the load side gives it back with qLoadTmpDone
// after reading.
struct StreamClient {
  std::string loaded;
  static void save(qSaveContext* context, void*) {
    FILE* f = qSaveTmpFile();
    ASSERT_NE(f, nullptr);
    std::fputs("written through a stream", f);
    EXPECT_EQ(qSaveWriteTmpItem(f, context, "text"), 1);
  }
  static void load(qSaveContext*, const char* item, void* data, uint32_t size, void* user) {
    FILE* f = qLoadTmpFile(data, size);
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), size);
    static_cast<StreamClient*>(user)->loaded = buf;
    qLoadTmpDone(f);
  }
};

TEST_F(SaveGame, ItemsCanBeWrittenAndReadThroughTemporaryFiles) {
  StreamClient c;
  qSaveRegisterClient("qDEClient", StreamClient::save, StreamClient::load, 1000, &c);
  ASSERT_EQ(qSaveGame("slot.kv3", 2), 1);
  ASSERT_EQ(qLoadGame("slot.kv3", 2), 1);
  EXPECT_EQ(c.loaded, "written through a stream");
}

// Callbacks that try to start another save or load, or write while loading.
struct NestingClient {
  std::vector<int> results;
  static void save(qSaveContext* context, void* user) {
    auto* c = static_cast<NestingClient*>(user);
    c->results.push_back(qSaveGame("other.kv3", 2));
    c->results.push_back(qLoadGame("slot.kv3", -1));
    c->results.push_back(qSaveWriteItem(context, "item", "x", 1));
  }
  static void load(qSaveContext* context, const char*, void*, uint32_t, void* user) {
    auto* c = static_cast<NestingClient*>(user);
    c->results.push_back(qLoadGame("slot.kv3", -1));
    c->results.push_back(qSaveWriteItem(context, "more", "y", 1));
  }
};

TEST_F(SaveGame, SavesAndLoadsDoNotNest) {
  NestingClient c;
  qSaveRegisterClient("Nest", NestingClient::save, NestingClient::load, 1, &c);
  ASSERT_EQ(qSaveGame("slot.kv3", 2), 1);
  ASSERT_EQ(qLoadGame("slot.kv3", 2), 1);
  // The first three results come from the save: nested save and load refused, the item written.
  // The last two come from the load: nested load refused, and writing refused too.
  EXPECT_EQ(c.results, (std::vector<int>{0, 0, 1, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists("other.kv3"));
  EXPECT_EQ(entryNames("slot.kv3"), (std::vector<std::string>{"qSaveHeader", "Nest/item"}));
}

// Uses no fixture, so it does not call qSaveInit; each call must give its failure value and no
// callback may run.
TEST(SaveGameWithoutManager, NothingHappens) {
  std::vector<std::string> log;
  Client c{"GWWorld", 1, {{"x", "y"}}, &log};
  EXPECT_EQ(c.registerIt(), 0);
  EXPECT_EQ(qSaveGame("slot.kv3", 2), 0);
  EXPECT_FALSE(std::filesystem::exists("slot.kv3"));
  EXPECT_EQ(qLoadGame("slot.kv3", -1), 0);
  EXPECT_EQ(qSaveTmpFile(), nullptr);
  EXPECT_EQ(qLoadTmpFile("ab", 2), nullptr);
  EXPECT_EQ(qSaveWriteTmpItem(nullptr, nullptr, "x"), 0);
  qLoadTmpDone(nullptr);
  EXPECT_TRUE(log.empty());
}

}  // namespace
