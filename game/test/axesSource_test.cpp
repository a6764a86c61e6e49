// Binding an analogue control to a source by hand: the record takes it and the records no longer
// count as the input device's defaults.
#include <gtest/gtest.h>

#include "common/axes.h"

namespace {

TEST(AxesSource, SetRecordSourceIsAManualChange) {
  const struct {
    int index, source;
    bool changes;
  } cases[] = {
      {AXIS_LR, 1, true}, {AXIS_THROTTLE, 0, true}, {AXIS_TWIST, 11, true},
      {-1, 5, false},     {AXIS_COUNT, 5, false},  // no such record: nothing changes
  };
  for (const auto& c : cases) {
    AxisMapInitMouse();
    ASSERT_EQ(AxisMapGet().autoDefaults, 1);
    const AxisMap before = AxisMapGet();
    AxisSetRecordSource(c.index, c.source);
    EXPECT_EQ(AxisMapGet().autoDefaults, c.changes ? 0 : 1) << c.index;
    for (int i = 0; i < AXIS_COUNT; ++i) {
      const int want = c.changes && i == c.index ? c.source : before.record[i].source;
      EXPECT_EQ(AxisMapGet().record[i].source, want) << c.index << " record " << i;
      EXPECT_EQ(AxisMapGet().record[i].slope, before.record[i].slope) << "only the source changes";
    }
  }
  // The look-up finds the record by its new source.
  AxisMapInitMouse();
  AxisSetRecordSource(AXIS_PITCH, 4);
  EXPECT_EQ(AxisFindRecordBySource(4), AXIS_PITCH);
}

}  // namespace
