// The presented picture on its way into a window's memory: 16-bit pixels widened to 8-bit
// channels, and the picture scaled to a rectangle (each window pixel the picture's pixel under
// its centre, as a renderer's nearest-pixel scaling takes it). Plain C++: no backend needed.
#pragma once

#include <cstdint>
#include <vector>

namespace plvideo {

// A 16-bit picture as the video layer presents it.
struct Picture {
  const uint16_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;  // pitch in bytes
  bool rgb555 = false;                   // else 5-6-5
};

// Writes n pixels of a 5-6-5 (or 5-5-5) row as 0xFFRRGGBB, each channel's high bits repeated
// below it (31 is 255, 16 is 132).
void widenRow(uint32_t* out, const uint16_t* in, int n, bool rgb555);

// Scales pictures into rectangles of a window's memory, keeping what it works out from one
// picture to the next.
class PictureScaler {
 public:
  // Draws the picture into the w x h rectangle at out (rows pitch bytes apart): widened into
  // 4-byte pixels, or (wide false) as 16-bit pixels of the picture's own format.
  void draw(const Picture& p, uint8_t* out, int pitch, int w, int h, bool wide);

 private:
  std::vector<int> cols_;  // the picture's column under each window column
  int srcW_ = -1;
  std::vector<uint32_t> row_;  // a picture row widened
};

// The picture's column (or row) under the centre of window column (row) i of n, for a picture
// of size pixels across.
inline int sourceIndex(int i, int n, int size) {
  return static_cast<int>((static_cast<int64_t>(2 * i + 1) * size) / (2 * static_cast<int64_t>(n)));
}

}  // namespace plvideo
