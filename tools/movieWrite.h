// Movies of our own making for the sample data set, the tests, the fuzzer's seeds and the
// benchmark: AVI files (uncompressed 8, 16 or 24-bit frames, RLE8 or RLE4, with or without a
// PCM sound track and an index) and MPEG-1 files with MP2 sound (FFmpeg's encoders with their
// bit-exact flags). Pictures are synthesised: a colour gradient, a bar that moves with the
// frame number and the frame number as a row of blocks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#if KORV3_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}
#endif

namespace moviewrite {

// Builds small movies as byte vectors, appending little-endian fields and nesting them as chunks.
// A Movie goes to writeAvi, which gets each Picture from the movie's own function or from pattern,
// encodes it with plainFrame, rleFrame or jpegFrame, and collects frames, sound slices and index
// entries in one pass. The headers are made after that pass because they hold the largest frame
// size found in it, and save puts the finished bytes on disk. writeMpeg is a separate path that
// lets FFmpeg write straight to a file. Paletted codecs read a picture's indices, the others its
// RGB pixels, so a picture must fill the one its codec uses.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A picture, top line first: RGB for true-colour frames, palette indices for the others.
struct Picture {
  // Pixel (x, y) is element y * width + x of whichever vector is filled, and the encoders read
  // width * height elements.
  int width = 0, height = 0;
  std::vector<Rgb> rgb;
  std::vector<uint8_t> index;
};

// Mjpeg: frames encoded by FFmpeg's MJPEG encoder (a codec we leave to FFmpeg), when built in.
enum class Codec { Dib24, Dib16, Dib8, Rle8, Rle4, Mjpeg };

struct Movie {
  int width = 64, height = 48;
  // Frames per second are rate / scale: 15 / 1 is 15, 30000 / 1001 is about 29.97. The rate is a
  // divisor in the timing sums, so it must not be 0.
  uint32_t rate = 15, scale = 1;
  int frames = 30;
  Codec codec = Codec::Dib24;
  bool topDown = false;          // uncompressed frames stored top line first
  // A value of 1 or less makes every RLE frame a key frame.
  int keyEvery = 10;             // RLE: a key frame every n frames
  bool index = true;             // write 'idx1'
  // Changes only the buffer size in the video stream's header; the other headers still carry the
  // real largest frame.
  uint32_t videoBufferSize = 0;  // the stream's suggested buffer size; 0: the largest frame
  // Sound: none when rate is 0. PCM of the given bits and channels, a tone.
  int soundRate = 0, soundBits = 16, soundChannels = 1;
  uint32_t soundBufferSize = 0;  // suggested; 0: half a second
  double toneHz = 440;
  // The sound track's PCM bytes in that format, in place of the tone (cut short or padded with
  // silence to the movie's length).
  std::vector<uint8_t> soundPcm;
  // The frame's picture; the default is `pattern`.
  std::function<Picture(int frame)> picture;
};

// Low byte first; bits above the sixteenth are dropped, which lets callers pass negative values
// cast to unsigned.
inline void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
// Copies exactly four bytes and no terminator, so an id may itself consist of zero bytes, as the
// sound stream's handler does.
inline void putId(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }
// Bytes at to at + 3 must exist. Each is widened before its shift, since a byte of 128 or more
// shifted by 24 would not fit a signed int.
inline uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
  return static_cast<uint32_t>(v[at]) | static_cast<uint32_t>(v[at + 1]) << 8 | static_cast<uint32_t>(v[at + 2]) << 16 |
         static_cast<uint32_t>(v[at + 3]) << 24;
}
// Overwrites four bytes in place and never grows the vector, so they must already be there.
inline void set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(x >> (8 * k));
}

// The 16-colour palette of paletted movies (0x00RRGGBB); 256-colour movies repeat it.
inline uint32_t paletteColour(int i) {
  static const uint32_t base[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  const uint32_t c = base[i & 15];
  // Entries above 15 are darker copies, so every index of a 256-colour palette is its own.
  const int shade = (i >> 4) & 15;
  // Scales a channel by (16 - shade) / 16. Index 0x19 takes base colour 9, 0xFF0000, at shade 1:
  // 255 * 15 / 16 = 239, giving 0xEF0000. Shade 0 leaves the colour as it is.
  const auto dim = [&](uint32_t ch) { return ch * static_cast<uint32_t>(16 - shade) / 16; };
  return dim(c >> 16 & 255) << 16 | dim(c >> 8 & 255) << 8 | dim(c & 255);
}

// The synthesised frame: a gradient, a vertical bar at x = 4 x frame, and the frame number as
// eight blocks (bit 7 first) along the top. Paletted pictures use colours 0..15 (RLE4) or
// 0..255.
inline Picture pattern(int width, int height, int frame, int colours = 0) {
  Picture p;
  p.width = width;
  p.height = height;
  // The bar returns to the left edge: at width 64 frame 15 has it at 60 and frame 16 at 0. The
  // width must be above 0.
  const int bar = (frame * 4) % width;
  // At least one pixel wide, so that pictures narrower than 8 do not divide by zero below.
  const int block = width / 8 > 0 ? width / 8 : 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool onBar = x >= bar && x < bar + 3;
      // Shows the low eight bits only, so frame 256 looks like frame 0. Frame 5 (00000101) lights
      // blocks 5 and 7. Columns beyond the eighth block, left over when the width is no multiple
      // of 8, stay unmarked.
      const bool digit = y < 4 && x / block < 8 && ((frame >> (7 - x / block)) & 1);
      if (colours) {
        // Eight steps across and eight down give 0 to 7 + 14 = 21; with 16 colours the last corner
        // wraps to 5.
        int i = ((x * 8 / width) + (y * 8 / height) * 2) % colours;
        if (onBar) i = colours > 15 ? 15 : colours - 1;
        // Set after the bar, so the frame number stays readable where the bar crosses it.
        if (digit) i = 9 % colours;
        p.index.push_back(static_cast<uint8_t>(i));
      } else {
        // Dividing by width - 1 makes the last column reach 255, and the guard covers a picture
        // one pixel wide. Blue repeats every 16 frames.
        Rgb c{static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1)),
              static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)), static_cast<uint8_t>((frame * 16) & 255)};
        if (onBar) c = {255, 255, 255};
        if (digit) c = {255, 0, 0};
        p.rgb.push_back(c);
      }
    }
  return p;
}

// Serves both as the palette's length in the header and as pattern's switch: 0 means true colour.
inline int colourCount(Codec c) { return c == Codec::Rle4 ? 16 : (c == Codec::Dib8 || c == Codec::Rle8) ? 256 : 0; }
inline int bitCount(Codec c) {
  switch (c) {
    case Codec::Dib24: return 24;
    case Codec::Dib16: return 16;
    case Codec::Dib8:
    case Codec::Rle8: return 8;
    case Codec::Rle4: return 4;
    case Codec::Mjpeg: return 24;
  }
  return 24;
}

// An uncompressed frame: lines padded to 4 bytes, bottom line first unless topDown.
inline std::vector<uint8_t> plainFrame(const Picture& p, Codec codec, bool topDown) {
  const int bits = bitCount(codec);
  // Rounds the line's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words
  // or 16 bytes, the last one padding.
  const size_t line = static_cast<size_t>((p.width * bits + 31) / 32) * 4;
  // The zero fill also supplies the padding bytes, which the loops never touch.
  std::vector<uint8_t> out(line * p.height, 0);
  for (int y = 0; y < p.height; ++y) {
    uint8_t* d = out.data() + line * (topDown ? y : p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      const size_t i = static_cast<size_t>(y) * p.width + x;
      if (bits == 8) {
        d[x] = p.index[i];
      } else if (bits == 16) {
        const Rgb c = p.rgb[i];
        // Five bits a channel with the top bit clear: (255, 128, 0) becomes 31, 16, 0, which is
        // 0x7E00 and is stored as 00 7E.
        const uint16_t v = static_cast<uint16_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
        d[2 * x] = static_cast<uint8_t>(v);
        d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        const Rgb c = p.rgb[i];
        // True-colour pixels are stored blue first.
        d[3 * x] = c.b;
        d[3 * x + 1] = c.g;
        d[3 * x + 2] = c.r;
      }
    }
  }
  return out;
}

// An RLE frame (bottom line first). With a previous picture, unchanged pixels are skipped
// with moves; runs of equal pixels are encoded runs (RLE4 runs hold one colour).
inline std::vector<uint8_t> rleFrame(const Picture& p, const Picture* previous, bool four) {
  std::vector<uint8_t> out;
  // These must follow every code written, since all moves are relative to them. They may lag
  // behind the scan, because skipped pixels write nothing.
  int pendX = 0, pendY = 0;  // where the decoder stands
  for (int line = 0; line < p.height; ++line) {
    // The scan counts lines from the bottom as the decoder does, while the picture is stored from
    // the top.
    const int y = p.height - 1 - line;
    int x = 0;
    while (x < p.width) {
      const size_t i = static_cast<size_t>(y) * p.width + x;
      // Needs a previous picture of the same size. A frame with no change at all comes out as just
      // the end code 0 1.
      if (previous && previous->index[i] == p.index[i]) {
        ++x;
        continue;
      }
      // Move the decoder to (x, line).
      while (pendY < line) {
        // A move can only go right and up. If the decoder is already past x, an end-of-line code
        // first returns it to column 0. From (60, 0) to (4, 2): 0 0 leads to (0, 1), then 0 2 4 1
        // to (4, 2).
        if (pendX <= x) {
          // Each distance is one byte, so longer moves take several codes.
          const int dy = line - pendY > 255 ? 255 : line - pendY;
          const int dx = x - pendX > 255 ? 255 : x - pendX;
          out.insert(out.end(), {0, 2, static_cast<uint8_t>(dx), static_cast<uint8_t>(dy)});
          pendX += dx;
          pendY += dy;
        } else {
          out.insert(out.end(), {0, 0});
          pendX = 0;
          ++pendY;
        }
      }
      // Covers a gap within the line and what a capped move left over: 300 pixels become 255 and
      // 45.
      while (pendX < x) {
        const int dx = x - pendX > 255 ? 255 : x - pendX;
        out.insert(out.end(), {0, 2, static_cast<uint8_t>(dx), 0});
        pendX += dx;
      }
      // The run is compared within this picture only, so it may also repaint unchanged pixels. It
      // stays in its line and its count fits a byte. It is at least 1, because a first byte of 0
      // would announce a code instead of a run.
      int n = 1;
      while (x + n < p.width && n < 255 && p.index[i + n] == p.index[i]) ++n;
      const uint8_t v = p.index[i];
      out.push_back(static_cast<uint8_t>(n));
      // An RLE4 run alternates between two nibbles, so one colour needs both alike: colour 9 gives
      // 0x99.
      out.push_back(four ? static_cast<uint8_t>((v & 15) << 4 | (v & 15)) : v);
      x += n;
      // After a full line this equals the width, and the next pixel drawn on a higher line then
      // makes the loop above write the end-of-line code.
      pendX = x;
    }
  }
  out.insert(out.end(), {0, 1});
  return out;
}

// A JPEG picture of the frame (empty without FFmpeg or when the encoder fails).
inline std::vector<uint8_t> jpegFrame(const Picture& p);

// The size field counts the body without its header or pad byte.
inline std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> c;
  putId(c, id);
  put32(c, static_cast<uint32_t>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  // Chunks start on even offsets: a body of 3 bytes records size 3 but takes 12 bytes with header
  // and padding.
  if (body.size() & 1) c.push_back(0);
  return c;
}
// The type is part of the body, so the recorded size is 4 more than that of the contents.
inline std::vector<uint8_t> list(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> b;
  putId(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return chunk("LIST", b);
}

// The PCM samples of the sound track: the movie's own, or a tone all of it.
inline std::vector<uint8_t> soundTrack(const Movie& m) {
  // Must stay the same formula as the per-frame one in writeAvi, whose last slice ends exactly
  // here. The first cast keeps the product in 64 bits. 30 frames at 15 fps and 22050 Hz give 44100
  // samples.
  const uint64_t samples = static_cast<uint64_t>(m.frames) * m.soundRate * m.scale / m.rate;
  std::vector<uint8_t> out;
  if (!m.soundPcm.empty()) {
    out = m.soundPcm;
    // Silence is 128 in unsigned 8-bit sound and 0 in signed 16-bit sound.
    out.resize(samples * static_cast<uint64_t>(m.soundChannels * m.soundBits / 8), m.soundBits == 8 ? 128 : 0);
    return out;
  }
  for (uint64_t i = 0; i < samples; ++i) {
    const double v = 0.4 * std::sin(2.0 * M_PI * m.toneHz * static_cast<double>(i) / m.soundRate);
    // Every channel gets the same value, interleaved sample by sample.
    for (int c = 0; c < m.soundChannels; ++c) {
      if (m.soundBits == 8) {
        out.push_back(static_cast<uint8_t>(std::lround(v * 127) + 128));
      } else {
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
      }
    }
  }
  return out;
}

// The whole AVI file.
inline std::vector<uint8_t> writeAvi(const Movie& m) {
  const int colours = colourCount(m.codec);
  const bool rle = m.codec == Codec::Rle8 || m.codec == Codec::Rle4;
  const auto frameOf = [&](int n) { return m.picture ? m.picture(n) : pattern(m.width, m.height, n, colours); };
  const bool sound = m.soundRate > 0;
  // Bytes of one sample over all channels, 4 for 16-bit stereo; all cuts in the sound are made in
  // this unit.
  const int block = m.soundChannels * m.soundBits / 8;
  const std::vector<uint8_t> pcm = sound ? soundTrack(m) : std::vector<uint8_t>{};

  // 'movi' and the index.
  std::vector<uint8_t> movi, idx;
  // The list's type goes in first, so index offsets count from it and the first chunk is at 4.
  putId(movi, "movi");
  uint32_t largest = 0;
  Picture previous;
  uint64_t soundDone = 0;
  // Must be called before its chunk is appended, while the size of movi is still the offset of
  // that chunk's header.
  const auto index = [&](const char* id, uint32_t flags, size_t at, uint32_t size) {
    putId(idx, id);
    put32(idx, flags);
    put32(idx, static_cast<uint32_t>(at));
    put32(idx, size);
  };
  for (int n = 0; n < m.frames; ++n) {
    const Picture p = frameOf(n);
    std::vector<uint8_t> data;
    bool key = true;
    if (rle) {
      // Frame 0 is a key frame whatever the interval, so the empty previous picture is never read.
      // The first test also keeps 0 out of the remainder.
      key = m.keyEvery <= 1 || n % m.keyEvery == 0;
      data = rleFrame(p, key ? nullptr : &previous, m.codec == Codec::Rle4);
    } else if (m.codec == Codec::Mjpeg) {
      data = jpegFrame(p);
    } else {
      data = plainFrame(p, m.codec, m.topDown);
    }
    previous = p;
    // Stream 00, with dc for compressed and db for uncompressed frames.
    const char* id = rle || m.codec == Codec::Mjpeg ? "00dc" : "00db";
    index(id, key ? 0x10 : 0, movi.size(), static_cast<uint32_t>(data.size()));
    const auto c = chunk(id, data);
    movi.insert(movi.end(), c.begin(), c.end());
    largest = std::max<uint32_t>(largest, static_cast<uint32_t>(data.size()));
    if (sound) {
      // Computed from the start of the movie, so rounding never adds up: 11025 Hz at 30 fps is
      // 367.5 samples a frame, and the slices alternate between 367 and 368.
      const uint64_t until = static_cast<uint64_t>(n + 1) * m.soundRate * m.scale / m.rate;
      std::vector<uint8_t> s(pcm.begin() + static_cast<long>(soundDone * block),
                             pcm.begin() + static_cast<long>(until * block));
      soundDone = until;
      index("01wb", 0x10, movi.size(), static_cast<uint32_t>(s.size()));
      const auto sc = chunk("01wb", s);
      movi.insert(movi.end(), sc.begin(), sc.end());
    }
  }

  // The header list.
  std::vector<uint8_t> avih;
  // Microseconds per frame, 66666 at 15 fps; the 64-bit constant keeps the product from
  // overflowing.
  put32(avih, static_cast<uint32_t>(1000000ull * m.scale / m.rate));
  put32(avih, 0);
  put32(avih, 0);
  // Here 0x10 says the file has an index; in the index entries the same value marks a key frame.
  // It must agree with whether idx1 is appended below.
  put32(avih, m.index ? 0x10 : 0);
  put32(avih, static_cast<uint32_t>(m.frames));
  put32(avih, 0);
  put32(avih, sound ? 2 : 1);
  put32(avih, largest);
  put32(avih, static_cast<uint32_t>(m.width));
  put32(avih, static_cast<uint32_t>(m.height));
  for (int k = 0; k < 4; ++k) put32(avih, 0);

  // Shared by both streams. rate / scale is units per second and length counts those units: frames
  // for video, samples for sound. A sampleSize of 0 says that units vary in size.
  const auto strh = [&](const char* type, const char* handler, uint32_t scale, uint32_t rate, uint32_t length,
                        uint32_t buffer, uint32_t sampleSize) {
    std::vector<uint8_t> h;
    putId(h, type);
    putId(h, handler);
    put32(h, 0);
    put32(h, 0);
    put32(h, 0);
    put32(h, scale);
    put32(h, rate);
    put32(h, 0);
    put32(h, length);
    put32(h, buffer);
    put32(h, 0xFFFFFFFF);
    put32(h, sampleSize);
    put16(h, 0);
    put16(h, 0);
    put16(h, static_cast<uint32_t>(m.width));
    put16(h, static_cast<uint32_t>(m.height));
    return chunk("strh", h);
  };
  std::vector<uint8_t> vstrf;
  // The size of the fixed fields only; the palette after them is not counted.
  put32(vstrf, 40);
  put32(vstrf, static_cast<uint32_t>(m.width));
  // A negative height marks lines stored top first. RLE frames are always written from the bottom,
  // so topDown is ignored for them.
  put32(vstrf, static_cast<uint32_t>(m.topDown && !rle ? -m.height : m.height));
  put16(vstrf, 1);
  put16(vstrf, static_cast<uint32_t>(bitCount(m.codec)));
  put32(vstrf, m.codec == Codec::Rle8    ? 1
               : m.codec == Codec::Rle4  ? 2
               : m.codec == Codec::Mjpeg ? get32({'M', 'J', 'P', 'G'}, 0)
                                         : 0);
  put32(vstrf, largest);
  put32(vstrf, 0);
  put32(vstrf, 0);
  put32(vstrf, static_cast<uint32_t>(colours));
  put32(vstrf, 0);
  // Little-endian 0x00RRGGBB comes out as blue, green, red, 0, the order of a palette entry.
  for (int i = 0; i < colours; ++i) put32(vstrf, paletteColour(i));
  const char* handler = rle ? "mrle" : m.codec == Codec::Mjpeg ? "MJPG" : "DIB ";
  std::vector<uint8_t> vstrl = strh("vids", handler, m.scale, m.rate, static_cast<uint32_t>(m.frames),
                                    m.videoBufferSize ? m.videoBufferSize : largest, 0);
  // The format must follow the stream header inside the same list.
  const auto vf = chunk("strf", vstrf);
  vstrl.insert(vstrl.end(), vf.begin(), vf.end());
  std::vector<uint8_t> hdrl = chunk("avih", avih);
  const auto vl = list("strl", vstrl);
  hdrl.insert(hdrl.end(), vl.begin(), vl.end());
  // Comes after the video list because streams are numbered in order of their lists, and the sound
  // chunks are named 01wb.
  if (sound) {
    std::vector<uint8_t> wf;
    put16(wf, 1);
    put16(wf, static_cast<uint32_t>(m.soundChannels));
    put32(wf, static_cast<uint32_t>(m.soundRate));
    put32(wf, static_cast<uint32_t>(m.soundRate * block));
    put16(wf, static_cast<uint32_t>(block));
    put16(wf, static_cast<uint32_t>(m.soundBits));
    put16(wf, 0);
    const uint32_t buffer = m.soundBufferSize ? m.soundBufferSize : static_cast<uint32_t>(m.soundRate * block / 2);
    std::vector<uint8_t> astrl = strh("auds", "\0\0\0\0", 1, static_cast<uint32_t>(m.soundRate),
                                      static_cast<uint32_t>(pcm.size() / block), buffer, static_cast<uint32_t>(block));
    const auto af = chunk("strf", wf);
    astrl.insert(astrl.end(), af.begin(), af.end());
    const auto al = list("strl", astrl);
    hdrl.insert(hdrl.end(), al.begin(), al.end());
  }

  std::vector<uint8_t> body;
  putId(body, "AVI ");
  const auto hl = list("hdrl", hdrl);
  body.insert(body.end(), hl.begin(), hl.end());
  // Uses chunk and not list, since movi already begins with its type.
  const auto ml = chunk("LIST", movi);
  body.insert(body.end(), ml.begin(), ml.end());
  if (m.index) {
    const auto ic = chunk("idx1", idx);
    body.insert(body.end(), ic.begin(), ic.end());
  }
  return chunk("RIFF", body);
}

// The offset of the nth chunk with that id (its header), or 0.
inline size_t findChunk(const std::vector<uint8_t>& file, const char* id, int nth = 0) {
  // Tries every byte offset, so it finds nested chunks without walking the lists, but also matches
  // equal bytes in data or in idx1's entries. nth drops only on a match. Starting past the 12-byte
  // file header leaves 0 free to mean not found.
  for (size_t i = 12; i + 8 <= file.size(); ++i)
    if (std::equal(id, id + 4, file.begin() + static_cast<long>(i)) && nth-- == 0) return i;
  return 0;
}

inline bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered bytes and can fail by itself, so its result counts too; it stands
  // first so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

#if KORV3_HAVE_LIBAV

// An MPEG-1 program stream: the synthesised frames (mpeg1video, every frame an intra frame
// when intraOnly, else groups of 10) and an MP2 tone at 44100 Hz (when sound), encoded
// bit-exactly. False when FFmpeg cannot write it.
inline bool writeMpeg(const std::string& path, int width, int height, int fps, int frames, bool sound = true,
                      bool intraOnly = false) {
  // Applies to the whole process and stays set after the return.
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "mpeg", path.c_str()) < 0 || !fmt) return false;
  fmt->flags |= AVFMT_FLAG_BITEXACT;
  bool ok = true;
  AVCodecContext* vc = nullptr;
  AVCodecContext* ac = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  // One frame may yield no packet or several, so this takes packets until the encoder has none
  // ready. Times are converted because the muxer may choose its own time base for a stream.
  const auto drain = [&](AVCodecContext* c, AVStream* s) {
    while (avcodec_receive_packet(c, pkt) == 0) {
      av_packet_rescale_ts(pkt, c->time_base, s->time_base);
      pkt->stream_index = s->index;
      if (av_interleaved_write_frame(fmt, pkt) < 0) ok = false;
    }
  };
  // Runs once; a break from its own level skips to the shared cleanup, which copes with whatever
  // is still null.
  do {
    const AVCodec* venc = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!venc || !(vc = avcodec_alloc_context3(venc))) {
      ok = false;
      break;
    }
    vc->width = width;
    vc->height = height;
    vc->time_base = {1, fps};
    vc->framerate = {fps, 1};
    vc->pix_fmt = AV_PIX_FMT_YUV420P;
    vc->gop_size = intraOnly ? 1 : 10;
    vc->max_b_frames = 0;
    vc->bit_rate = static_cast<int64_t>(width) * height * fps * 2;
    vc->flags |= AV_CODEC_FLAG_QSCALE;  // a fine fixed quantiser: pictures close to their source
    vc->global_quality = FF_QP2LAMBDA * 2;
    vc->flags |= AV_CODEC_FLAG_BITEXACT;
    vc->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;  // 15 fps is outside the standard's rates
    vc->thread_count = 1;
    // Has to be set before the encoder is opened.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(vc, venc, nullptr) < 0 || !(vs = avformat_new_stream(fmt, nullptr))) {
      ok = false;
      break;
    }
    vs->time_base = vc->time_base;
    avcodec_parameters_from_context(vs->codecpar, vc);
    if (sound) {
      const AVCodec* aenc = avcodec_find_encoder(AV_CODEC_ID_MP2);
      if (!aenc || !(ac = avcodec_alloc_context3(aenc))) {
        ok = false;
        break;
      }
      ac->sample_rate = 44100;
      ac->sample_fmt = AV_SAMPLE_FMT_S16;
      av_channel_layout_default(&ac->ch_layout, 1);
      ac->bit_rate = 64000;
      ac->time_base = {1, 44100};
      ac->flags |= AV_CODEC_FLAG_BITEXACT;
      if (avcodec_open2(ac, aenc, nullptr) < 0 || !(as = avformat_new_stream(fmt, nullptr))) {
        ok = false;
        break;
      }
      as->time_base = ac->time_base;
      avcodec_parameters_from_context(as->codecpar, ac);
    }
    // Opened only after the encoders are set up, so a failure there leaves an existing file
    // untouched.
    if (!(fmt->oformat->flags & AVFMT_NOFILE) && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
      ok = false;
      break;
    }
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "fflags", "+bitexact", 0);
    if (avformat_write_header(fmt, &opts) < 0) ok = false;
    av_dict_free(&opts);
    if (!ok) break;
    int64_t audioPts = 0;
    const int64_t audioTotal = static_cast<int64_t>(frames) * 44100 / fps;
    for (int n = 0; n < frames && ok; ++n) {
      const Picture p = pattern(width, height, n);
      // The frame serves pictures and sound in turn. Dropping its buffer gives each use a fresh
      // one, as the encoder may still hold the last, and clears the fields set again below.
      av_frame_unref(frame);
      frame->format = AV_PIX_FMT_YUV420P;
      frame->width = width;
      frame->height = height;
      if (av_frame_get_buffer(frame, 0) < 0) {
        ok = false;
        break;
      }
      // BT.601 studio range, the chroma of each 2 x 2 block from its mean colour.
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // Luma runs from 16 for black to 235 for white: 220 * 255 + 128 shifted by 8 is 219,
          // plus 16.
          const Rgb c = p.rgb[static_cast<size_t>(y) * width + x];
          frame->data[0][y * frame->linesize[0] + x] =
              static_cast<uint8_t>(16 + ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8));
        }
      for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
          // This n counts the block's pixels and hides the frame number. At an odd edge the block
          // has fewer than four, but never none, so the division holds.
          int r = 0, g = 0, b = 0, n = 0;
          for (int dy = 0; dy < 2 && y + dy < height; ++dy)
            for (int dx = 0; dx < 2 && x + dx < width; ++dx, ++n) {
              const Rgb c = p.rgb[static_cast<size_t>(y + dy) * width + x + dx];
              r += c.r, g += c.g, b += c.b;
            }
          r /= n, g /= n, b /= n;
          frame->data[1][(y / 2) * frame->linesize[1] + x / 2] =
              static_cast<uint8_t>(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
          frame->data[2][(y / 2) * frame->linesize[2] + x / 2] =
              static_cast<uint8_t>(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
        }
      frame->pts = n;
      if (avcodec_send_frame(vc, frame) < 0) ok = false;
      drain(vc, vs);
      // Sound up to the end of this picture.
      while (ac && audioPts < std::min<int64_t>(audioTotal, static_cast<int64_t>(n + 1) * 44100 / fps) && ok) {
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_S16;
        // The encoder takes fixed blocks of samples, so sound may run past the picture's end: at
        // 15 fps the first picture ends at sample 2940, and three blocks of 1152 reach 3456.
        frame->nb_samples = ac->frame_size;
        frame->sample_rate = 44100;
        av_channel_layout_copy(&frame->ch_layout, &ac->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) {
          ok = false;
          break;
        }
        auto* s = reinterpret_cast<int16_t*>(frame->data[0]);
        // The phase comes from the absolute sample number, so the tone continues without a click
        // between blocks.
        for (int i = 0; i < ac->frame_size; ++i)
          s[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2.0 * M_PI * 440.0 * (audioPts + i) / 44100.0)));
        frame->pts = audioPts;
        audioPts += ac->frame_size;
        if (avcodec_send_frame(ac, frame) < 0) ok = false;
        drain(ac, as);
      }
    }
    // A null frame tells the encoder to give up what it still holds, which must be written before
    // the trailer. A failure inside the frame loop also arrives here, with ok already false.
    avcodec_send_frame(vc, nullptr);
    drain(vc, vs);
    if (ac) {
      avcodec_send_frame(ac, nullptr);
      drain(ac, as);
    }
    if (av_write_trailer(fmt) < 0) ok = false;
  } while (false);
  // Must precede freeing the context, which holds the file handle.
  if (fmt && fmt->pb && !(fmt->oformat->flags & AVFMT_NOFILE)) avio_closep(&fmt->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&vc);
  avcodec_free_context(&ac);
  avformat_free_context(fmt);
  return ok;
}

// Opens a fresh encoder for each picture. Any failure returns an empty vector, which writeAvi
// stores as a frame chunk of size 0.
inline std::vector<uint8_t> jpegFrame(const Picture& p) {
  std::vector<uint8_t> out;
  const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* c = enc ? avcodec_alloc_context3(enc) : nullptr;
  AVFrame* f = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  if (c && f && pkt) {
    c->width = p.width;
    c->height = p.height;
    c->time_base = {1, 15};
    // Chroma at full resolution, so each pixel is converted by itself with no averaging.
    c->pix_fmt = AV_PIX_FMT_YUVJ444P;
    c->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    f->format = c->pix_fmt;
    f->width = p.width;
    f->height = p.height;
    if (avcodec_open2(c, enc, nullptr) >= 0 && av_frame_get_buffer(f, 0) >= 0) {
      // Full-range BT.601.
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const Rgb k = p.rgb[static_cast<size_t>(y) * p.width + x];
          // The factors stretch the colour differences to half the range each way: pure blue has Y
          // = 29.07 and 128 + 225.93 * 0.564 = 255.4, rounded to 255. The clamps guard the ends.
          const double Y = 0.299 * k.r + 0.587 * k.g + 0.114 * k.b;
          f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(std::lround(Y));
          f->data[1][y * f->linesize[1] + x] =
              static_cast<uint8_t>(std::clamp(std::lround(128 + (k.b - Y) * 0.564), 0L, 255L));
          f->data[2][y * f->linesize[2] + x] =
              static_cast<uint8_t>(std::clamp(std::lround(128 + (k.r - Y) * 0.713), 0L, 255L));
        }
      if (avcodec_send_frame(c, f) >= 0 && avcodec_receive_packet(c, pkt) >= 0)
        out.assign(pkt->data, pkt->data + pkt->size);
    }
  }
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return out;
}

#else

// Keeps writeAvi building without FFmpeg; an Mjpeg movie then gets frame chunks of size 0.
inline std::vector<uint8_t> jpegFrame(const Picture&) { return {}; }

#endif

}  // namespace moviewrite
