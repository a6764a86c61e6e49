// The fog span in the screen format in force, which must be the raster table's own routine.
#include <random>

#include "rndrFixture.h"

namespace {
using SpanFogFormat = RndrTest;
}  // namespace

TEST_F(SpanFogFormat, FogSpanTakesTheRoutineOfTheFormatInForce) {
  std::mt19937 rng(11);
  struct Case {
    int32_t fog, step;
    int count;
  } cases[] = {{0, 0x100000, 9}, {0x400000, 0x20000, 8}, {0x1000000, 0, 3}, {0x70000, 0x10000, 1}};
  for (int greenBits : {6, 5}) {
    start(32, 4, greenBits);
    float colour[3] = {0.8f, 0.3f, 0.1f};
    qRndrSetFogColor(colour);
    qRndrUseFogColor();
    for (const Case& c : cases) {
      for (int x = 0; x < w; ++x) at(x, 0) = at(x, 1) = static_cast<uint16_t>(rng());
      qRndrSpanFog(row(0), c.count, c.fog, c.step);
      qRndrRasterTable.slot[QRNDR_SLOT_FOG].fog(row(1), c.count, c.fog, c.step);
      for (int x = 0; x < w; ++x) EXPECT_EQ(at(x, 0), at(x, 1)) << greenBits << " " << c.fog << " x " << x;
    }
    qRndrShutdown();
  }
}
