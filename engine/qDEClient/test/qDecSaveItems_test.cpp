// The save client's loader item by item, as a saved game hands them over: the dummy clears
// what the game made since, a crater or quicksand item makes its feature again, and an item
// that is no feature record changes nothing.
#include <vector>

#include "decFixture.h"

namespace {

// A feature record's bytes: a crater or quicksand request, or the dummy.
std::vector<uint8_t> decItemBytes(uint32_t kind, const QDecCraterRequest* c, const QDecQuicksandRequest* q) {
  QDecFeature f{};
  f.kind = kind;
  if (c) f.request.crater = *c;
  if (q) f.request.quicksand = *q;
  f.dummy = kind == 0 ? 1 : 0;
  std::vector<uint8_t> bytes(QDEC_FEATURE_SIZE);
  qDecPackFeature(&f, bytes.data());
  return bytes;
}

}  // namespace

TEST_F(DecTest, SaveItemsLoadedOneByOne) {
  ASSERT_EQ(start("QUICK_SAND (DEFAULT_TEXTURE (\"mud\"))\n"), 0);
  // What the game made before the saved game is loaded.
  const QDecCraterRequest made = crater(150, -150);
  ASSERT_EQ(qDecMakeCrater(&made, 0), 0);
  ASSERT_EQ(qDecFeatureCount(), 1);

  const QDecCraterRequest a = crater(50, -50);
  const QDecQuicksandRequest b = sand(150, -50, 12);
  struct Case {
    const char* item;
    std::vector<uint8_t> bytes;
    int features;       // in the list afterwards
    uint32_t lastKind;  // of the last feature
  };
  Case cases[] = {
      {"Dummy", decItemBytes(0, nullptr, nullptr), 0, 0},
      {"Crater0", decItemBytes(QDEC_KIND_CRATER, &a, nullptr), 1, QDEC_KIND_CRATER},
      {"QSand0", decItemBytes(QDEC_KIND_QUICKSAND, nullptr, &b), 2, QDEC_KIND_QUICKSAND},
      {"Crater1 cut short", std::vector<uint8_t>(QDEC_FEATURE_SIZE - 1, 0), 2, QDEC_KIND_QUICKSAND},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.item);
    qErrClearRecords();
    qDecLoadCallback(nullptr, c.item, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), nullptr);
    ASSERT_EQ(qDecFeatureCount(), c.features);
    if (c.features > 0) {
      EXPECT_EQ(qDecFeatureAt(c.features - 1)->kind, c.lastKind);
    }
  }
  EXPECT_EQ(qErrCount("Crater1 cut short refused"), 1);
  EXPECT_EQ(cell(1, 1)->features, 0) << "the crater made before the load is gone";
  EXPECT_EQ(cell(0, 0)->features, 1);
  EXPECT_FLOAT_EQ(qDecFeatureAt(0)->request.crater.position[0], 50);
}
