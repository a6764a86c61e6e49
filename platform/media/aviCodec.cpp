// The video codec service: our own decoders of uncompressed and RLE frames, FFmpeg's for the
// rest.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "media/plAvi.h"
#include "media/plAviCodecLocal.h"

namespace plavi {

// Turns one frame at a time, raw or compressed, into 16- or 24-bit pixels in the caller's picture.
// plAviCodec::Open reads the stream's format into a BitmapInfo, takes the output size and stride
// from it, offers the pair to OwnCodec and then to the external decoder. After that the caller
// feeds frames to Decompress in order, because an RLE frame draws over what the last one left in
// the picture. Failures leave their text in this per-thread string, which Open clears first and
// plAviCodecErrorText reads.
thread_local std::string tCodecError;

namespace {

// Assembled byte by byte, so the result is little-endian on any host and p needs no alignment.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Packs 8-bit channels into a 16-bit pixel: the top bits of each channel under its mask.
uint16_t packMask(uint32_t mask, uint8_t v) {
  // A channel without a mask adds nothing. countr_zero(0) would be 32, and a shift by that much is
  // undefined.
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  // With mask 0xF800 the shift is 11 and the width 5, so 255 becomes 255 >> 3 = 31 and lands as
  // 0xF800. The mask's bits must be contiguous, since only their count and lowest position are
  // used.
  return static_cast<uint16_t>((bits >= 8 ? static_cast<uint32_t>(v) << (bits - 8) : v >> (8 - bits)) << shift);
}

// Keeps only lookup tables and formats between frames; the picture itself belongs to the caller,
// who must hand back the same contents for the next RLE delta frame.
class OwnCodec final : public plAviCodec {
 public:
  OwnCodec(const BitmapInfo& in, plAviOutput out) : in_(in) {
    // Must come before the loops below: Pack reads the channel masks from out_.
    out_ = out;
    // The palette, already in the output's format.
    for (size_t i = 0; i < in.palette.size(); ++i) {
      // A palette entry holds blue in the low byte, then green, then red.
      const uint32_t bgr = in.palette[i];
      palette16_[i] = Pack(static_cast<uint8_t>(bgr >> 16), static_cast<uint8_t>(bgr >> 8), static_cast<uint8_t>(bgr));
    }
    // Indices beyond a short palette give pixel 0, so every byte value is a valid subscript and
    // the 16-bit loops need no check.
    for (size_t i = in.palette.size(); i < 256; ++i) palette16_[i] = 0;
    // Channel tables of true-colour frames.
    if (out_.bits == 16 && in.palette.empty()) {
      // One entry per channel value lets Plain build a 16-bit pixel with three lookups and two
      // ORs.
      for (int v = 0; v < 256; ++v) {
        red_[v] = packMask(out_.redMask, static_cast<uint8_t>(v));
        green_[v] = packMask(out_.greenMask, static_cast<uint8_t>(v));
        blue_[v] = packMask(out_.blueMask, static_cast<uint8_t>(v));
      }
      if (in.bits == 16) {
        // One entry for each 15-bit pixel value; Plain masks its index to match.
        from555_.resize(0x8000);
        // Repeats the top bits at the bottom so that the full range is reached: 31 gives 248 | 7 =
        // 255, and 16 gives 128 | 4 = 132.
        const auto c5 = [](int c) { return static_cast<uint8_t>(c << 3 | c >> 2); };
        for (int v = 0; v < 0x8000; ++v) from555_[v] = Pack(c5(v >> 10 & 31), c5(v >> 5 & 31), c5(v & 31));
      }
    }
  }

  int Decompress(std::span<const uint8_t> data, unsigned options, void* picture) override {
    const bool rle = in_.compression == 1 || in_.compression == 2;
    // Plain frames carry no state: a hurried one is skipped. RLE frames draw onto the last
    // picture, which is their state, so they are always drawn.
    if (!rle && (options & PL_AVI_HURRY_UP)) return 0;
    if (data.empty()) return 0;  // a dropped frame: the picture stays
    if (!rle) return Plain(data, picture);
    // Moves and early line ends leave pixels untouched, so a key frame must first wipe the old
    // picture to index 0. A delta frame relies on those pixels staying.
    if (!(options & PL_AVI_NOT_KEY)) Fill(picture, 0);
    if (in_.compression == 1)
      Rle8(data, picture);
    else
      Rle4(data, picture);
    return 0;
  }

 private:
  uint16_t Pack(uint8_t r, uint8_t g, uint8_t b) const {
    return static_cast<uint16_t>(packMask(out_.redMask, r) | packMask(out_.greenMask, g) | packMask(out_.blueMask, b));
  }

  // Writes one pixel given by its palette index or its 8-bit channels.
  void PutIndex(void* picture, int x, int row, uint8_t index) const {
    if (out_.bits == 16) {
      static_cast<uint16_t*>(picture)[static_cast<size_t>(row) * out_.stride + x] = palette16_[index];
    } else {
      // The stride counts pixels, not bytes: row 2, x 5 with a stride of 320 is pixel 645, byte
      // 1935.
      uint8_t* p = static_cast<uint8_t*>(picture) + (static_cast<size_t>(row) * out_.stride + x) * 3;
      // The palette may hold fewer entries than the index can reach; such pixels come out black,
      // as in palette16_.
      const uint32_t bgr = index < in_.palette.size() ? in_.palette[index] : 0;
      p[0] = static_cast<uint8_t>(bgr);
      p[1] = static_cast<uint8_t>(bgr >> 8);
      p[2] = static_cast<uint8_t>(bgr >> 16);
    }
  }
  void PutRGB(void* picture, int x, int row, uint8_t r, uint8_t g, uint8_t b) const {
    if (out_.bits == 16) {
      static_cast<uint16_t*>(picture)[static_cast<size_t>(row) * out_.stride + x] = Pack(r, g, b);
    } else {
      uint8_t* p = static_cast<uint8_t*>(picture) + (static_cast<size_t>(row) * out_.stride + x) * 3;
      // 24-bit output is stored blue first.
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  void Fill(void* picture, uint8_t index) const {
    for (int row = 0; row < out_.height; ++row)
      for (int x = 0; x < out_.width; ++x) PutIndex(picture, x, row, index);
  }

  int Plain(std::span<const uint8_t> data, void* picture) const {
    const int w = in_.width, h = in_.height;
    // Source rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    const size_t line = static_cast<size_t>((w * in_.bits + 31) / 32) * 4;
    // This one check covers all the row loops below, which read without further tests.
    if (data.size() < line * static_cast<size_t>(h)) {
      tCodecError = "a frame is shorter than its picture";
      return PL_AVI_ERR_FORMAT;
    }
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = data.data() + line * static_cast<size_t>(y);
      // The output is top-down, so in a bottom-up frame of 240 rows the first source row goes to
      // row 239.
      const int row = in_.bottomUp ? h - 1 - y : y;
      if (out_.bits == 16) {
        uint16_t* d = static_cast<uint16_t*>(picture) + static_cast<size_t>(row) * out_.stride;
        switch (in_.bits) {
          case 8:
            for (int x = 0; x < w; ++x) d[x] = palette16_[src[x]];
            break;
          case 16:
            // The top bit is not part of a 5-5-5 pixel; dropping it also keeps the index inside
            // from555_.
            for (int x = 0; x < w; ++x) d[x] = from555_[u16(src + 2 * x) & 0x7FFF];
            break;
          case 24:
            for (int x = 0; x < w; ++x, src += 3)
              d[x] = static_cast<uint16_t>(red_[src[2]] | green_[src[1]] | blue_[src[0]]);
            break;
          case 32:
            // The fourth byte of each pixel is ignored.
            for (int x = 0; x < w; ++x, src += 4)
              d[x] = static_cast<uint16_t>(red_[src[2]] | green_[src[1]] | blue_[src[0]]);
            break;
        }
        // The 16-bit row is finished; the loop below serves 24-bit output only.
        continue;
      }
      for (int x = 0; x < w; ++x) {
        switch (in_.bits) {
          case 8: PutIndex(picture, x, row, src[x]); break;
          case 16: {
            const uint16_t v = u16(src + 2 * x);  // 5-5-5
            const auto c5 = [](int c) { return static_cast<uint8_t>(c << 3 | c >> 2); };
            PutRGB(picture, x, row, c5(v >> 10 & 31), c5(v >> 5 & 31), c5(v & 31));
            break;
          }
          case 24: PutRGB(picture, x, row, src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
          case 32: PutRGB(picture, x, row, src[4 * x + 2], src[4 * x + 1], src[4 * x]); break;
        }
      }
    }
    return 0;
  }

  // RLE frames are bottom-up; a run or a move past the picture's edge ends the frame.
  void Rle8(std::span<const uint8_t> d, void* picture) const {
    const int w = in_.width, h = in_.height;
    int x = 0, y = 0;
    size_t i = 0;
    while (i + 2 <= d.size() && y < h) {
      const uint8_t n = d[i], v = d[i + 1];
      i += 2;
      if (n > 0) {
        // Tested before drawing, so no part of an overlong run is written: at x = 310 in a
        // 320-pixel row a run of 12 ends the frame.
        if (x + n > w) return;
        for (int k = 0; k < n; ++k) PutIndex(picture, x++, h - 1 - y, v);
      } else if (v == 0) {
        x = 0;
        ++y;
      } else if (v == 1) {
        return;
      } else if (v == 2) {
        if (i + 2 > d.size()) return;
        // Both distances are unsigned, so a move goes only right and up the picture.
        x += d[i];
        y += d[i + 1];
        i += 2;
        // Equality is allowed: x == w just leaves no room for pixels in this row, and y == h ends
        // the loop.
        if (x > w || y > h) return;
      } else {
        if (x + v > w || i + v > d.size()) return;
        for (int k = 0; k < v; ++k) PutIndex(picture, x++, h - 1 - y, d[i + k]);
        // Literal pixels are padded to an even byte count: 3 take 4 bytes, 4 take 4.
        i += (v + 1) & ~1u;
      }
    }
  }

  void Rle4(std::span<const uint8_t> d, void* picture) const {
    const int w = in_.width, h = in_.height;
    int x = 0, y = 0;
    size_t i = 0;
    while (i + 2 <= d.size() && y < h) {
      const uint8_t n = d[i], v = d[i + 1];
      i += 2;
      if (n > 0) {
        if (x + n > w) return;
        // n counts pixels, not bytes, and the two nibbles alternate, high one first: n = 5 with v
        // = 0x25 draws 2, 5, 2, 5, 2.
        for (int k = 0; k < n; ++k) PutIndex(picture, x++, h - 1 - y, (k & 1) ? (v & 15) : (v >> 4));
      } else if (v == 0) {
        x = 0;
        ++y;
      } else if (v == 1) {
        return;
      } else if (v == 2) {
        if (i + 2 > d.size()) return;
        x += d[i];
        y += d[i + 1];
        i += 2;
        if (x > w || y > h) return;
      } else {
        const size_t bytes = (v + 1u) / 2u;
        if (x + v > w || i + bytes > d.size()) return;
        for (int k = 0; k < v; ++k) {
          const uint8_t b = d[i + static_cast<size_t>(k / 2)];
          PutIndex(picture, x++, h - 1 - y, (k & 1) ? (b & 15) : (b >> 4));
        }
        // Five literal pixels fill 3 bytes, and the padding makes that 4.
        i += (bytes + 1) & ~static_cast<size_t>(1);
      }
    }
  }

  BitmapInfo in_;
  uint16_t palette16_[256];
  uint16_t red_[256]{}, green_[256]{}, blue_[256]{};
  std::vector<uint16_t> from555_;
};

}  // namespace

// Fills info from the format block. On false the error text is set and info may be only partly
// filled.
bool readBitmapInfo(std::span<const uint8_t> format, BitmapInfo* info) {
  if (format.size() < 40) {
    tCodecError = "the video format is shorter than a bitmap header";
    return false;
  }
  const uint32_t headerSize = u32(format.data());
  const auto width = static_cast<int32_t>(u32(format.data() + 4));
  const auto height = static_cast<int32_t>(u32(format.data() + 8));
  info->bits = u16(format.data() + 14);
  info->compression = u32(format.data() + 16);
  const uint32_t used = u32(format.data() + 32);
  // Checked before the height is negated; the limit also keeps the row-size sums in Plain within
  // int.
  if (width <= 0 || width > 4096 || height == 0 || height < -4096 || height > 4096) {
    tCodecError = "the video's picture size is out of range";
    return false;
  }
  info->width = width;
  info->height = height < 0 ? -height : height;
  info->bottomUp = height > 0;
  info->palette.clear();
  if (info->bits <= 8 && info->bits > 0) {
    // A colour count of 0 stands for the full palette, so 4 bits without a count mean 16 entries.
    const uint32_t most = 1u << info->bits;
    const uint32_t count = used ? used : most;
    // Dividing the bytes left, rather than multiplying the count, rules out overflow: 1064 bytes
    // with a 40-byte header leave room for 1024 / 4 = 256 entries.
    if (count > most || headerSize < 40 || headerSize > format.size() || (format.size() - headerSize) / 4 < count) {
      tCodecError = "the video's palette does not fit its format";
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) info->palette.push_back(u32(format.data() + headerSize + 4 * i) & 0xFFFFFF);
  }
  return true;
}

// A null result sets no error text; it only tells Open to try the external decoder.
std::unique_ptr<plAviCodec> openOwnCodec(const BitmapInfo& in, plAviOutput out) {
  const bool plain = in.compression == 0 && (in.bits == 8 || in.bits == 16 || in.bits == 24 || in.bits == 32);
  const bool rle = (in.compression == 1 && in.bits == 8) || (in.compression == 2 && in.bits == 4);
  if (!plain && !rle) return nullptr;
  if (rle && !in.bottomUp) return nullptr;  // RLE pictures are always stored bottom-up
  return std::make_unique<OwnCodec>(in, out);
}

}  // namespace plavi

std::unique_ptr<plAviCodec> plAviCodec::Open(uint32_t handler, std::span<const uint8_t> format, plAviOutput out) {
  // Without this, a text from an earlier call would survive and the test at the end would not put
  // in the general message.
  plavi::tCodecError.clear();
  plavi::BitmapInfo in;
  if (!plavi::readBitmapInfo(format, &in)) return nullptr;
  // The pixel writers treat anything other than 16 bits as 24, so other depths must stop here.
  if (out.bits != 16 && out.bits != 24) {
    plavi::tCodecError = "the screen format has " + std::to_string(out.bits) + " bits per pixel";
    return nullptr;
  }
  out.width = in.width;
  out.height = in.height;
  out.stride = plAviStride(in.width);
  if (auto own = plavi::openOwnCodec(in, out)) return own;
  if (auto ext = plavi::openExternalCodec(handler, format, in, out)) return ext;
  // A more exact reason left by the external decoder is kept.
  if (plavi::tCodecError.empty()) plavi::tCodecError = "no decoder for the video's format";
  return nullptr;
}

// The pointer goes stale once the calling thread's error text changes, so copy the text to keep
// it.
const char* plAviCodecErrorText() { return plavi::tCodecError.c_str(); }
