// Whether a crater or quicksand would find its place, asked before an impact digs: the answer
// agrees with what the build then does, and a place refused for an ordinary reason (a feature
// beside it, a full cell) is refused without a report.
#include <string>

#include "decFixture.h"

namespace {

TEST_F(DecTest, AFeatureFitsWhereItsBuildWouldSucceedAndSaysNothingWhereItWouldNot) {
  ASSERT_EQ(start(), 0);
  gwWorldSetPartitionMaxDECFeatureCount(world, 2);
  const QDecCraterRequest first = crater(30, -30);
  ASSERT_EQ(qDecMakeCrater(&first, 0), 0);
  const QDecCraterRequest second = crater(70, -70);
  ASSERT_EQ(qDecMakeCrater(&second, 0), 0);  // cell (0, 0) is full now
  const QDecCraterRequest beside = crater(135, -50, 10);
  ASSERT_EQ(qDecMakeCrater(&beside, 0), 0);  // cell (1, 0): its box ends at 145
  struct Case {
    const char* name;
    QDecCraterRequest request;
    int fits;
    const char* reported;  // null: nothing
  } cases[] = {
      {"free ground", crater(150, -150, 10), 1, nullptr},
      {"within 5 of another", crater(159, -50, 10), 0, nullptr},
      {"5 and a hair apart", crater(145 + 5 + 10 + 0.01f, -50, 10), 1, nullptr},
      {"a full cell", crater(50, -20, 5), 0, nullptr},
      {"outside the world", crater(250, -50), 0, "outside the world"},
      {"two rim points", crater(150, -150, 10, 4, 2), 0, "rim points"},
  };
  const int features = qDecFeatureCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qErrClearRecords();
    EXPECT_EQ(qDecCraterFits(&c.request), c.fits);
    if (c.reported) {
      EXPECT_GE(qErrCount(c.reported), 1);
    } else {
      EXPECT_EQ(qErrCount(), 0);
    }
    EXPECT_EQ(qDecFeatureCount(), features) << "asking builds nothing";
    if (!c.reported) {
      EXPECT_EQ(qDecMakeCrater(&c.request, 0) == 0, c.fits == 1) << "the build agrees";
    }
    qDecRemoveAllFeatures();
    qDecClearFeatureRecords();
    ASSERT_EQ(qDecMakeCrater(&first, 0), 0);
    ASSERT_EQ(qDecMakeCrater(&second, 0), 0);
    ASSERT_EQ(qDecMakeCrater(&beside, 0), 0);
  }
  // Quicksand asks the same of its place.
  EXPECT_EQ(qDecQuicksandFits(nullptr), 0);
  const QDecQuicksandRequest free = sand(150, -150), near = sand(159, -50);
  EXPECT_EQ(qDecQuicksandFits(&free), 1);
  EXPECT_EQ(qDecQuicksandFits(&near), 0);
}

}  // namespace
