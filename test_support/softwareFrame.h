// The software rasteriser started on a 5-6-5 frame in memory, as opening the display does
// for a screen: for tests, benchmarks and fuzz targets that draw without a display.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "qRender.h"
#include "qVideo.h"

namespace korv3test {

// Sizes the frame to width x height black pixels and makes it the rasteriser's target with
// every graphics flag set. Returns the span buffer's open result (0 on success). The frame
// must outlive the drawing; stop with qRndrShutdown.
inline int startSoftwareFrame(std::vector<uint16_t>& frame, int width, int height) {
  qVidSetHardwareMode(0);  // a hardware-path test before this one in the process may have left it on
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qRndrInit();
  qRndrSetGfxFlags(nullptr, -1);
  frame.assign(static_cast<size_t>(width) * height, 0);
  qRndrRect rect{0, 0, width, height};
  qRndrSetTarget(frame.data(), &rect, 16, width * 2);
  qRndrOpen();
  return qRndrSpanBufferOpen(height);
}

// The render surface's picture, rows packed (empty when it cannot be locked): what the 3-D
// device or the rasteriser left in it.
inline std::vector<uint16_t> renderSurfacePicture(int width, int height) {
  std::vector<uint16_t> out;
  if (qVidLockRenderSurface() != 0) return out;
  out.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(
        out.data() + static_cast<size_t>(y) * width,
        reinterpret_cast<const uint8_t*>(qVidRenderSurface.pixels) + static_cast<size_t>(y) * qVidRenderSurface.pitch,
        static_cast<size_t>(width) * 2);
  qVidUnlockRenderSurface();
  return out;
}

}  // namespace korv3test
