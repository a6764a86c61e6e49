// The fog span in the screen format in force, for callers outside the raster table: the
// format's own routine, as the table's fog slot holds it. Kept apart from the span routines so
// that those stay compiled as they are.
#include "qRender.h"

void qRndrSpanFog(uint16_t* dest, int count, int32_t fog, int32_t fogStep) {
  int green = 0;
  qRndrGetChannelBits(nullptr, &green, nullptr);
  // The rule of the fog slot: every green width but 5 is 5-6-5.
  if (green != 5)
    qRndrSpanFog565(dest, count, fog, fogStep);
  else
    qRndrSpanFog555(dest, count, fog, fogStep);
}
