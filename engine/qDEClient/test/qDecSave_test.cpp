// The feature list in saved games and in the records peers exchange: every feature rebuilt in
// order after a load, and damaged or foreign records refused.
#include <cmath>
#include <cstring>

#include "decFixture.h"
#include "qSave.h"

namespace {

// Checks that a saved game and the packed feature records both carry craters and quicksand without
// loss. The fixture adds the save module to the base decal setup, so its tests can write and load
// a game. One test saves three features, alters the list and loads it back; another packs one
// crater record and feeds damaged variants of it to the unpacker; the last walks the list through
// callbacks that log to a shared vector.
class DecSaveTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    qSaveInit();
  }
  void TearDown() override {
    DecTest::TearDown();
    // The save module is still initialised while the base fixture tears down its world.
    qSaveTerm();
  }
};

TEST_F(DecSaveTest, LoadRebuildsEveryFeatureInOrder) {
  ASSERT_EQ(start("QUICK_SAND (DEFAULT_TEXTURE (\"mud\"))\n"), 0);
  const QDecCraterRequest a = crater(50, -50);
  const QDecQuicksandRequest b = sand(150, -50, 12);
  // Radius 8 with five rim points; the point count is checked after the load, so it has to differ
  // from what the default request would give.
  const QDecCraterRequest c = crater(40, -160, 8, 2, 5);
  ASSERT_EQ(qDecMakeCrater(&a, 0), 0);
  ASSERT_EQ(qDecMakeQuicksand(&b), 0);
  ASSERT_EQ(qDecMakeCrater(&c, 0), 0);
  ASSERT_EQ(qSaveGame("game.sav", 7), 1);

  // Later in the game: the features are gone and another one was made.
  qDecRemoveAllFeatures();
  qDecClearFeatureRecords();
  const QDecCraterRequest d = crater(150, -150);
  // This crater is not in the save, so the load has to remove it and not merely add the saved
  // three.
  ASSERT_EQ(qDecMakeCrater(&d, 0), 0);

  ASSERT_EQ(qLoadGame("game.sav", 7), 1);
  ASSERT_EQ(qDecFeatureCount(), 3);
  EXPECT_EQ(qDecFeatureAt(0)->kind, static_cast<uint32_t>(QDEC_KIND_CRATER));
  EXPECT_EQ(qDecFeatureAt(1)->kind, static_cast<uint32_t>(QDEC_KIND_QUICKSAND));
  EXPECT_EQ(qDecFeatureAt(2)->kind, static_cast<uint32_t>(QDEC_KIND_CRATER));
  EXPECT_FLOAT_EQ(qDecFeatureAt(0)->request.crater.position[0], 50);
  EXPECT_FLOAT_EQ(qDecFeatureAt(1)->request.quicksand.radius, 12);
  EXPECT_EQ(qDecFeatureAt(2)->request.crater.points, 5);
  EXPECT_EQ(featureNodes().size(), 4u);  // two craters, bank and surface
  EXPECT_EQ(cell(1, 1)->features, 0);    // the later crater is gone
  // The ground under the later crater is back to a single polygon, so the load undoes the digging
  // as well as the list entry.
  EXPECT_EQ(ground[1][1]->graphics_data->polygonCount, 1);
  EXPECT_EQ(cell(0, 1)->features, 1);
}

TEST_F(DecSaveTest, RecordsRoundTripAndBadOnesAreRefused) {
  ASSERT_EQ(start(), 0);
  QDecFeature f{};
  f.kind = QDEC_KIND_CRATER;
  f.request.crater = crater(30, -40, 9, 3, 6);
  f.request.crater.groundKey = 17;
  // One byte longer than a record, so the 53-byte case below can read past the record's end
  // without leaving the array.
  uint8_t bytes[QDEC_FEATURE_SIZE + 1] = {};
  qDecPackFeature(&f, bytes);
  QDecFeature back{};
  ASSERT_EQ(qDecUnpackFeature(bytes, QDEC_FEATURE_SIZE, &back), 0);
  EXPECT_EQ(std::memcmp(&back.request.crater, &f.request.crater, sizeof f.request.crater), 0);
  // Little-endian fields at their offsets: kind, points at 4 + 4, radius at 4 + 20.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[8], 6);
  float radius;
  std::memcpy(&radius, bytes + 24, 4);
  EXPECT_FLOAT_EQ(radius, 9);

  // Copies the valid record and overwrites four bytes, so each patched case is bad in one field
  // only. Offsets count from the record's start, with the kind in the first 4 bytes: the radius at
  // request offset 20 is patched at 24.
  auto patched = [&](int offset, uint32_t value) {
    std::vector<uint8_t> b(bytes, bytes + QDEC_FEATURE_SIZE);
    std::memcpy(b.data() + offset, &value, 4);
    return b;
  };
  auto floatBits = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"51 bytes", std::vector<uint8_t>(bytes, bytes + 51)},
      {"53 bytes", std::vector<uint8_t>(bytes, bytes + 53)},
      {"kind 2", patched(0, 2)},
      {"kind 0", patched(0, 0)},
      {"2 rim points", patched(8, 2)},
      {"negative rim points", patched(8, 0xFFFFFFFFu)},
      {"radius nan", patched(24, floatBits(NAN))},
      {"radius of a whole cell", patched(24, floatBits(60))},
      {"depth infinite", patched(20, floatBits(INFINITY))},
      {"outside the world", patched(28, floatBits(-5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDecFeature out{};
    // A marker value: if a refused record were written to the output even in part, the 99 would be
    // lost.
    out.kind = 99;
    EXPECT_EQ(qDecUnpackFeature(c.data.data(), static_cast<uint32_t>(c.data.size()), &out), -1);
    EXPECT_EQ(out.kind, 99u);  // left as it was
  }
  // The quicksand layout keeps its materials as keys; a crater request alone is 40 bytes.
  QDecQuicksandRequest q = sand(150, -150);
  // One material set and the other left null, so the round trip covers a real key and the null
  // one.
  q.surface = grass;
  uint8_t sandBytes[QDEC_QUICKSAND_REQUEST_SIZE];
  qDecPackQuicksand(&q, sandBytes);
  QDecQuicksandRequest qBack{};
  ASSERT_EQ(qDecUnpackQuicksand(sandBytes, QDEC_QUICKSAND_REQUEST_SIZE, &qBack), 0);
  EXPECT_EQ(qBack.surface, grass);
  EXPECT_EQ(qBack.bank, nullptr);
  EXPECT_EQ(qDecUnpackQuicksand(sandBytes, QDEC_CRATER_REQUEST_SIZE, &qBack), -1);
  QDecCraterRequest cBack{};
  EXPECT_EQ(qDecUnpackCrater(bytes + 4, QDEC_CRATER_REQUEST_SIZE, &cBack), 0);
  EXPECT_EQ(qDecUnpackCrater(bytes + 4, QDEC_QUICKSAND_REQUEST_SIZE, &cBack), -1);
}

// A network peer sends every feature it has to a joining player.
std::vector<float> gSent;
// Craters log a positive x and quicksand a negative one, so a single vector shows both the order
// and the kind of each visit.
void sendCrater(const QDecCraterRequest* r) { gSent.push_back(r->position[0]); }
void sendSand(const QDecQuicksandRequest* r) { gSent.push_back(-r->position[0]); }

TEST_F(DecSaveTest, ForEachFeatureVisitsTheListInOrder) {
  ASSERT_EQ(start("QUICK_SAND (DEFAULT_TEXTURE (\"mud\"))\n"), 0);
  const QDecCraterRequest a = crater(50, -50);
  const QDecQuicksandRequest b = sand(150, -50);
  ASSERT_EQ(qDecMakeCrater(&a, 0), 0);
  ASSERT_EQ(qDecMakeQuicksand(&b), 0);
  // The same crater is accepted a second time: records are not merged, which is why 50 appears
  // twice below.
  ASSERT_EQ(qDecAddFeatureRecord(QDEC_KIND_CRATER, &a), 0);
  EXPECT_EQ(qDecAddFeatureRecord(2, &a), -1);
  gSent.clear();
  qDecForEachFeature(sendCrater, sendSand);
  EXPECT_EQ(gSent, (std::vector<float>{50, -150, 50}));
  gSent.clear();
  // A null callback skips the features of that kind.
  qDecForEachFeature(nullptr, sendSand);
  EXPECT_EQ(gSent, (std::vector<float>{-150}));
}

}  // namespace
