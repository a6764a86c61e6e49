// What the codec service's files share.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/plAvi.h"

namespace plavi {

// The BITMAPINFOHEADER of a video format, checked.
struct BitmapInfo {
  int width = 0, height = 0;  // height made positive
  bool bottomUp = true;
  int bits = 0;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
};

extern thread_local std::string tCodecError;

// Reads and checks the format; false with the error text.
bool readBitmapInfo(std::span<const uint8_t> format, BitmapInfo* info);
// Our own decoder for uncompressed and RLE frames, or null for other formats.
std::unique_ptr<plAviCodec> openOwnCodec(const BitmapInfo& in, plAviOutput out);
// FFmpeg's decoder for the handler (found through its RIFF tag table), or null (with the
// error text when FFmpeg knows the format but cannot open it).
std::unique_ptr<plAviCodec> openExternalCodec(uint32_t handler, std::span<const uint8_t> format, const BitmapInfo& in,
                                              plAviOutput out);

}  // namespace plavi
