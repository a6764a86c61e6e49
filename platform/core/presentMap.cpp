// Where the last presented frame lies in the window: the video backend records the frame's
// size and the rectangle of the client area it was scaled into, the input backend maps the
// pointer through it both ways.
#include <algorithm>
#include <cmath>

#include "core/plCoreDriver.h"

namespace {

struct PresentMap {
  bool known = false;
  int frameW = 0, frameH = 0;
  plRect placed;
};

PresentMap& presentMap() {
  static PresentMap m;
  return m;
}

}  // namespace

void plCoreSetPresentMap(int frameW, int frameH, const plRect& placed) {
  PresentMap& m = presentMap();
  m.known = frameW > 0 && frameH > 0 && placed.right > placed.left && placed.bottom > placed.top;
  m.frameW = frameW;
  m.frameH = frameH;
  m.placed = placed;
}

void plCoreClearPresentMap() { presentMap() = PresentMap{}; }

bool plCoreClientToFrame(int cx, int cy, int* fx, int* fy) {
  const PresentMap& m = presentMap();
  if (!m.known) return false;
  const double sx = static_cast<double>(m.placed.right - m.placed.left) / m.frameW;
  const double sy = static_cast<double>(m.placed.bottom - m.placed.top) / m.frameH;
  // A pointer on the bars beside the picture stands on the picture's nearest edge.
  const int x = static_cast<int>(std::floor((cx - m.placed.left) / sx));
  const int y = static_cast<int>(std::floor((cy - m.placed.top) / sy));
  *fx = std::clamp(x, 0, m.frameW - 1);
  *fy = std::clamp(y, 0, m.frameH - 1);
  return true;
}

bool plCoreFrameToClient(int fx, int fy, int* cx, int* cy) {
  const PresentMap& m = presentMap();
  if (!m.known) return false;
  const double sx = static_cast<double>(m.placed.right - m.placed.left) / m.frameW;
  const double sy = static_cast<double>(m.placed.bottom - m.placed.top) / m.frameH;
  // The centre of the frame pixel, so that mapping back gives the same pixel.
  *cx = m.placed.left + static_cast<int>(std::floor((fx + 0.5) * sx));
  *cy = m.placed.top + static_cast<int>(std::floor((fy + 0.5) * sy));
  return true;
}
