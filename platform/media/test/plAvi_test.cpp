// The AVI file and codec services on movies of our own making: pictures decoded into 5-6-5,
// 5-5-5 and 24-bit RGB against pictures converted from the synthesised source, sound read by
// sample, key frames, and damaged files.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

#include "../../../tools/movieWrite.h"
#include "media/plAvi.h"

namespace {

using moviewrite::Codec;
using moviewrite::Movie;
using moviewrite::Picture;

// The screen pixel of an 8-bit colour: the top bits of each channel under its mask.
uint16_t pack(uint32_t rm, uint32_t gm, uint32_t bm, uint8_t r, uint8_t g, uint8_t b) {
  // Each channel keeps as many top bits as its mask has, then moves up to the mask's lowest set
  // bit. Under 0x07E0 (six bits from bit 5) the value 0x80 becomes 0x80 >> 2 = 32, then 32 << 5 =
  // 0x0400. A mask must be one unbroken run of at most eight bits, or the right shift would go
  // negative.
  const auto one = [](uint32_t m, uint8_t v) {
    return static_cast<uint32_t>(v >> (8 - std::popcount(m))) << std::countr_zero(m);
  };
  return static_cast<uint16_t>(one(rm, r) | one(gm, g) | one(bm, b));
}

// The source picture as the codec must deliver it (16 bits), stride pixels a line.
std::vector<uint16_t> reference(const Picture& p, Codec codec, uint32_t rm, uint32_t gm, uint32_t bm, int stride) {
  // Pixels between the width and the stride stay 0, as they do in the buffer that open() zeroes,
  // so comparing whole vectors also shows that the decoder leaves the padding alone.
  std::vector<uint16_t> out(static_cast<size_t>(stride) * p.height, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const size_t i = static_cast<size_t>(y) * p.width + x;
      uint8_t r, g, b;
      // A paletted picture holds indices, and its colours come from the palette as 0xRRGGBB; any
      // other picture holds its colours directly.
      if (!p.index.empty()) {
        const uint32_t c = moviewrite::paletteColour(p.index[i]);
        r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
      } else {
        r = p.rgb[i].r, g = p.rgb[i].g, b = p.rgb[i].b;
        if (codec == Codec::Dib16) {
          // The 16-bit movie keeps only five bits a channel, so the expected value is cut to five
          // and widened again by repeating its top bits. A source value of 100 becomes 12, then 96
          // | 3 = 99. That shows in a six-bit green: 99 >> 2 is 24, where the untouched source
          // would give 25.
          const auto q = [](uint8_t v) { return static_cast<uint8_t>((v >> 3) << 3 | (v >> 3) >> 2); };
          r = q(r), g = q(g), b = q(b);
        }
      }
      out[static_cast<size_t>(y) * stride + x] = pack(rm, gm, bm, r, g, b);
    }
  return out;
}

// What a decoding test needs, kept together. The video pointer comes from the file's FindStream,
// so it is used only while the file is held here; moving a Decoded moves the owning pointer and
// leaves the file object where it is.
struct Decoded {
  std::unique_ptr<plAviFile> file;
  const plAviStream* video = nullptr;
  std::unique_ptr<plAviCodec> codec;
  std::vector<uint8_t> picture;
};

// Opens a movie from memory with its first video stream's codec and a zeroed picture. It returns a
// value, so it can use only EXPECT, which does not stop the test; callers assert on d.codec before
// they decode.
Decoded open(const std::vector<uint8_t>& bytes, plAviOutput out) {
  Decoded d;
  int error = 0;
  d.file = plAviFile::OpenMemory(bytes, &error);
  EXPECT_NE(d.file, nullptr) << plAviErrorText();
  if (!d.file) return d;
  d.video = d.file->FindStream(PL_AVI_VIDS);
  EXPECT_NE(d.video, nullptr);
  d.codec = plAviCodec::Open(d.video->info.handler, d.video->format, out);
  EXPECT_NE(d.codec, nullptr) << plAviCodecErrorText();
  // The size comes from the codec's own output, whose stride and height are set from the movie,
  // and not from the `out` passed in, where the tests leave them unset. Bits / 8 gives two or
  // three bytes a pixel.
  if (d.codec)
    d.picture.assign(static_cast<size_t>(d.codec->Output().stride) * d.codec->Output().height * (out.bits / 8), 0);
  return d;
}

// Decodes frames 0..last in order (delta frames onto the previous picture).
void decodeThrough(Decoded& d, int last, unsigned extra = 0) {
  // One buffer as large as the stream's largest chunk serves for each frame in turn.
  std::vector<uint8_t> buf(d.video->largestChunk);
  for (int f = 0; f <= last; ++f) {
    uint32_t bytes = 0;
    // For video the position is a frame number, and one frame is read at a time. A failed ASSERT
    // leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(d.file->Read(d.video, f, 1, buf.data(), static_cast<uint32_t>(buf.size()), &bytes, nullptr), PL_AVI_OK);
    // Delta frames are marked as such from the file's key flags. The extra options go to the
    // frames before the last one only, so the picture that gets compared is always decoded in the
    // ordinary way.
    const unsigned opts = (d.file->IsKey(d.video, f) ? 0u : PL_AVI_NOT_KEY) | (f < last ? extra : 0u);
    ASSERT_EQ(d.codec->Decompress(std::span<const uint8_t>(buf.data(), bytes), opts, d.picture.data()), 0)
        << plAviCodecErrorText();
  }
}

// Copies the bytes instead of casting the pointer, so no 16-bit access is made through a byte
// buffer.
std::vector<uint16_t> as16(const std::vector<uint8_t>& p) {
  std::vector<uint16_t> out(p.size() / 2);
  std::memcpy(out.data(), p.data(), out.size() * 2);
  return out;
}

// Each case decodes from frame 0 up to its chosen frame and compares the whole buffer with the
// source. Widths 37, 33 and 321 make movie lines that need padding to four bytes: 37 * 2 = 74
// becomes 76, 33 becomes 36, and 321 * 3 = 963 becomes 964. The top-down cases check the line
// order.
TEST(AviCodec, PicturesEqualTheirSourceInEveryFormat) {
  struct Case {
    Codec codec;
    bool topDown;
    uint32_t rm, gm, bm;
    int width, frame;
  } cases[] = {
      {Codec::Dib24, false, 0xF800, 0x07E0, 0x001F, 40, 3},  {Codec::Dib24, true, 0x7C00, 0x03E0, 0x001F, 40, 3},
      {Codec::Dib16, false, 0xF800, 0x07E0, 0x001F, 37, 2},  {Codec::Dib16, true, 0x7C00, 0x03E0, 0x001F, 37, 2},
      {Codec::Dib8, false, 0xF800, 0x07E0, 0x001F, 33, 1},   {Codec::Dib8, true, 0x7C00, 0x03E0, 0x001F, 33, 1},
      {Codec::Rle8, false, 0xF800, 0x07E0, 0x001F, 48, 13},  {Codec::Rle8, false, 0x7C00, 0x03E0, 0x001F, 48, 13},
      {Codec::Rle4, false, 0xF800, 0x07E0, 0x001F, 50, 7},   {Codec::Rle4, false, 0x7C00, 0x03E0, 0x001F, 50, 7},
      {Codec::Dib24, false, 0xF800, 0x07E0, 0x001F, 321, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "codec " << static_cast<int>(c.codec) << " top-down " << c.topDown << " width "
                                    << c.width << " masks " << std::hex << c.rm);
    Movie m;
    m.codec = c.codec;
    m.topDown = c.topDown;
    m.width = c.width;
    m.height = 24;
    m.frames = 16;
    // With a key every ten frames, the RLE8 cases end on frame 13, three delta frames after the
    // second key, while the RLE4 cases end on frame 7 and rest on the first key alone.
    m.keyEvery = 10;
    plAviOutput out;
    out.redMask = c.rm, out.greenMask = c.gm, out.blueMask = c.bm;
    Decoded d = open(moviewrite::writeAvi(m), out);
    ASSERT_NE(d.codec, nullptr);
    // No stride was given in the output, so the codec must have worked it out from the width.
    EXPECT_EQ(d.codec->Output().stride, plAviStride(c.width));
    decodeThrough(d, c.frame);
    const Picture src = moviewrite::pattern(m.width, m.height, c.frame, moviewrite::colourCount(c.codec));
    EXPECT_EQ(as16(d.picture), reference(src, c.codec, c.rm, c.gm, c.bm, plAviStride(c.width)));
  }
  // A width that is no multiple of four is rounded up, here by three pixels.
  EXPECT_EQ(plAviStride(321), 324);
}

TEST(AviCodec, TwentyFourBitOutputIsBlueGreenRed) {
  Movie m;
  m.width = 21;
  m.height = 5;
  m.frames = 1;
  plAviOutput out;
  out.bits = 24;
  Decoded d = open(moviewrite::writeAvi(m), out);
  ASSERT_NE(d.codec, nullptr);
  decodeThrough(d, 0);
  const Picture src = moviewrite::pattern(21, 5, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 21; ++x) {
      // The stride counts pixels, not bytes: a width of 21 gives lines of 24 pixels, so the pixel
      // at x 2, y 1 starts at byte (24 + 2) * 3 = 78.
      const uint8_t* p = d.picture.data() + (static_cast<size_t>(y) * 24 + x) * 3;
      const auto& c = src.rgb[static_cast<size_t>(y) * 21 + x];
      ASSERT_EQ(p[0], c.b);
      ASSERT_EQ(p[1], c.g);
      ASSERT_EQ(p[2], c.r);
    }
}

// Hurried RLE frames still draw (the picture is the decoder's state); hurried plain frames
// are skipped.
TEST(AviCodec, HurryUpKeepsTheDeltaChain) {
  Movie m;
  m.codec = Codec::Rle8;
  m.frames = 8;
  // With eight frames and a key every hundred, frame 0 is the only key, so frame 6 comes out right
  // only if each frame before it was really drawn.
  m.keyEvery = 100;
  Decoded d = open(moviewrite::writeAvi(m), {});
  // Frames 0 to 5 are hurried and frame 6 is not. Had a hurried delta been skipped, its changes
  // would be missing from the final picture.
  decodeThrough(d, 6, PL_AVI_HURRY_UP);
  EXPECT_EQ(as16(d.picture), reference(moviewrite::pattern(64, 48, 6, 256), Codec::Rle8, 0xF800, 0x07E0, 0x1F, 64));

  m.codec = Codec::Dib24;
  Decoded plain = open(moviewrite::writeAvi(m), {});
  std::vector<uint8_t> buf(plain.video->largestChunk);
  uint32_t bytes = 0;
  plain.file->Read(plain.video, 2, 1, buf.data(), static_cast<uint32_t>(buf.size()), &bytes, nullptr);
  EXPECT_EQ(plain.codec->Decompress(std::span<const uint8_t>(buf.data(), bytes), PL_AVI_HURRY_UP, plain.picture.data()),
            0);
  // The skipped frame reports success, yet the picture still holds the zeros that open() put
  // there.
  EXPECT_EQ(as16(plain.picture), std::vector<uint16_t>(plain.picture.size() / 2, 0));
}

TEST(AviFile, StreamsKeysAndSoundBySample) {
  Movie m;
  m.codec = Codec::Rle8;
  m.frames = 25;
  m.keyEvery = 10;
  m.soundRate = 11025;
  const std::vector<uint8_t> bytes = moviewrite::writeAvi(m);
  // The same movie is opened with its index and without, where the chunks must be found by walking
  // the file. Both ways must give the same streams, frame count and sound; only the key frames
  // differ.
  for (bool withIndex : {true, false}) {
    SCOPED_TRACE(withIndex ? "index" : "walk");
    m.index = withIndex;
    int error = 0;
    auto f = plAviFile::OpenMemory(moviewrite::writeAvi(m), &error);
    ASSERT_NE(f, nullptr) << plAviErrorText();
    EXPECT_EQ(f->HadIndex(), withIndex);
    EXPECT_EQ(f->StreamCount(), 2);
    const plAviStream* v = f->FindStream(PL_AVI_VIDS);
    const plAviStream* a = f->FindStream(PL_AVI_AUDS);
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->chunks.size(), 25u);
    EXPECT_EQ(f->MicroSecondsPerFrame(), 66666u);
    // Key frames 0, 10, 20 with the index; only the first without.
    if (withIndex) {
      // The search for the next key starts after the given frame, so 10 gives 20, while the search
      // backwards includes the frame itself, so 10 gives 10 and 9 gives 0. When no key follows,
      // the answer is -1.
      EXPECT_EQ(f->FindKey(v, 10, PL_AVI_NEXT_KEY), 20);
      EXPECT_EQ(f->FindKey(v, 10, PL_AVI_PREV_KEY), 10);
      EXPECT_EQ(f->FindKey(v, 9, PL_AVI_PREV_KEY), 0);
      EXPECT_EQ(f->FindKey(v, 20, PL_AVI_NEXT_KEY), -1);
    } else {
      // Without an index only frame 0 counts as a key, so nothing follows it and the last frame,
      // 24, leads all the way back to it.
      EXPECT_EQ(f->FindKey(v, 0, PL_AVI_NEXT_KEY), -1);
      EXPECT_EQ(f->FindKey(v, 24, PL_AVI_PREV_KEY), 0);
    }
    // The sound, read from the middle of one chunk into the next, is the track itself.
    const std::vector<uint8_t> track = moviewrite::soundTrack(m);
    // The stream counts samples while the track is in bytes, two to a sample.
    ASSERT_EQ(a->samples * 2, track.size());
    std::vector<uint8_t> got(2000);
    uint32_t n = 0;
    uint64_t samples = 0;
    // Sample 500 starts at byte 1000, and 1000 samples fill the 2000-byte buffer exactly.
    ASSERT_EQ(f->Read(a, 500, 1000, got.data(), 2000, &n, &samples), PL_AVI_OK);
    EXPECT_EQ(n, 2000u);
    EXPECT_EQ(samples, 1000u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), track.begin() + 1000));
    // At the end of the track a read is short.
    ASSERT_EQ(f->Read(a, a->samples - 10, 1000, got.data(), 2000, &n, &samples), PL_AVI_OK);
    EXPECT_EQ(samples, 10u);
  }
}

// Damaged files: each is refused with a text, or opens with what can be trusted.
TEST(AviFile, DamagedFilesAreRefusedOrWalked) {
  Movie m;
  m.frames = 6;
  m.soundRate = 8000;
  const std::vector<uint8_t> good = moviewrite::writeAvi(m);
  // `opens` says whether the file must still open, and `indexed` whether its index was used or the
  // chunks were walked instead. The cut index keeps its 8-byte chunk header, one whole 16-byte
  // entry and 4 bytes of the next; the case after it overwrites the offset field, 8 bytes into the
  // first entry.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool opens;
    bool indexed;
  } cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}, true, true},
      {"cut index", [](std::vector<uint8_t>& b) { b.resize(moviewrite::findChunk(b, "idx1") + 8 + 20); }, true, false},
      {"index entry outside 'movi'",
       [](std::vector<uint8_t>& b) { moviewrite::set32(b, moviewrite::findChunk(b, "idx1") + 8 + 8, 0x7FFFFFF0); },
       true, false},
      // The index gives the true size of a chunk whose header lies.
      {"frame chunk past the end",
       [](std::vector<uint8_t>& b) { moviewrite::set32(b, moviewrite::findChunk(b, "00db", 1) + 4, 0x10000000); }, true,
       true},
      {"frame chunk past the end, no index",
       [](std::vector<uint8_t>& b) {
         // With the index cut off, the chunk headers are the only source of sizes, so the same
         // false size that passes in the case before must now refuse the file.
         b.resize(moviewrite::findChunk(b, "idx1"));
         moviewrite::set32(b, moviewrite::findChunk(b, "00db", 1) + 4, 0x10000000);
       },
       false, false},
      {"movi list past the end",
       [](std::vector<uint8_t>& b) { moviewrite::set32(b, moviewrite::findChunk(b, "movi") - 4, 0x10000000); }, false,
       false},
      {"stream header too short",
       [](std::vector<uint8_t>& b) { moviewrite::set32(b, moviewrite::findChunk(b, "strh") + 4, 8); }, false, false},
      {"no stream lists",
       [](std::vector<uint8_t>& b) {
         // The movie has a picture and a sound stream. Each pass renames the first 'strl' still
         // found, so the second pass reaches the second list.
         for (int k = 0; k < 2; ++k) std::memcpy(&b[moviewrite::findChunk(b, "strl")], "junk", 4);
       },
       false, false},
      {"not RIFF", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, false, false},
      {"only a header", [](std::vector<uint8_t>& b) { b.resize(12); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so no damage carries over into the next.
    std::vector<uint8_t> b = good;
    c.damage(b);
    int error = 0;
    auto f = plAviFile::OpenMemory(b, &error);
    EXPECT_EQ(f != nullptr, c.opens) << plAviErrorText();
    if (!f) {
      // A refusal must leave both an error code and a text.
      EXPECT_NE(error, PL_AVI_OK);
      EXPECT_STRNE(plAviErrorText(), "");
      continue;
    }
    EXPECT_EQ(f->HadIndex(), c.indexed);
    // Whatever was indexed or walked lies inside the file.
    for (uint32_t type : {PL_AVI_VIDS, PL_AVI_AUDS}) {
      if (const plAviStream* s = f->FindStream(type)) {
        for (const plAviChunk& k : s->chunks) EXPECT_LE(k.offset + k.size, b.size());
      }
    }
  }
}

TEST(AviCodec, BadFormatsAndRunsPastTheEdge) {
  Movie m;
  m.codec = Codec::Rle8;
  m.frames = 1;
  m.width = 16;
  m.height = 4;
  const std::vector<uint8_t> file = moviewrite::writeAvi(m);
  int error = 0;
  auto f = plAviFile::OpenMemory(file, &error);
  ASSERT_NE(f, nullptr);
  const plAviStream* v = f->FindStream(PL_AVI_VIDS);
  const std::vector<uint8_t>& fmt = v->format;

  // The offsets follow the 40-byte bitmap header: the width is at 4 and the number of colours used
  // at 32, with four-byte palette entries after the header. So 30 bytes cut the header itself, 40
  // + 4 * 10 leave room for only ten colours, and 300 is more than the 256 that eight bits can
  // name.
  struct Bad {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } bad[] = {
      {"short header", [](std::vector<uint8_t>& b) { b.resize(30); }},
      {"palette beyond the format", [](std::vector<uint8_t>& b) { b.resize(40 + 4 * 10); }},
      {"more colours than the bits allow", [](std::vector<uint8_t>& b) { moviewrite::set32(b, 32, 300); }},
      {"width 0", [](std::vector<uint8_t>& b) { moviewrite::set32(b, 4, 0); }},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = fmt;
    c.damage(b);
    EXPECT_EQ(plAviCodec::Open(v->info.handler, b, {}), nullptr);
    EXPECT_STRNE(plAviCodecErrorText(), "");
  }

  // Runs and moves past the edge end the frame; what came before stays drawn.
  auto codec = plAviCodec::Open(v->info.handler, fmt, {});
  ASSERT_NE(codec, nullptr);
  const uint16_t red = pack(0xF800, 0x07E0, 0x1F, 0xFF, 0, 0);  // palette entry 9
  // In RLE8 a non-zero count repeats the next byte, 0 with 3 or more copies that many literal
  // bytes, and 0 2 moves right and up by the two bytes that follow. After 4 red pixels a run of
  // 200 cannot fit the 16-pixel line and nothing of it is drawn, so 4 remain. After 3, a literal
  // run of 20 does not fit in the 13 left.
  struct Run {
    const char* name;
    std::vector<uint8_t> data;
    int drawn;  // pixels of the bottom line that are red
  } runs[] = {
      {"run past the edge", {4, 9, 200, 9, 4, 9}, 4},        {"absolute run past the edge", {3, 9, 0, 20, 9, 9}, 3},
      {"move past the bottom", {2, 9, 0, 2, 0, 9, 5, 9}, 2}, {"cut in the middle of a move", {5, 9, 0, 2, 1}, 5},
      {"absolute run cut short", {1, 9, 0, 6, 9, 9}, 1},
  };
  // The other three cases stop on the data: a move up by 9 lines leaves a picture 4 lines high, a
  // move lacks its second byte, and a literal run of 6 has only 2 bytes left. Each still returns
  // 0, for the frame is ended early and not refused.
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    // The fill differs from red, so pixels the codec did not touch are not counted.
    std::vector<uint16_t> picture(16 * 4, 0xABCD);
    EXPECT_EQ(codec->Decompress(r.data, 0, picture.data()), 0);
    int red0 = 0;
    for (int x = 0; x < 16; ++x) red0 += picture[3 * 16 + x] == red;
    EXPECT_EQ(red0, r.drawn);
  }
  // A plain frame shorter than its picture is an error.
  m.codec = Codec::Dib24;
  auto g = plAviFile::OpenMemory(moviewrite::writeAvi(m), &error);
  auto dib = plAviCodec::Open(0, g->FindStream(PL_AVI_VIDS)->format, {});
  std::vector<uint16_t> picture(16 * 4);
  // A 24-bit picture of 16 x 4 needs 48 * 4 = 192 bytes, so 100 end partway through its third
  // line.
  const std::vector<uint8_t> shortFrame(100, 0);
  EXPECT_EQ(dib->Decompress(shortFrame, 0, picture.data()), PL_AVI_ERR_FORMAT);
}

}  // namespace

#if KORV3_HAVE_LIBAV
namespace {

// A codec we do not decode ourselves goes to FFmpeg, found by its four-character code: the
// pictures come out in the screen's format, close to their source.
TEST(AviCodec, OtherCodecsGoThroughFFmpeg) {
  Movie m;
  m.codec = Codec::Mjpeg;
  m.width = 48;
  m.height = 32;
  m.frames = 3;
  for (bool five65 : {true, false}) {
    SCOPED_TRACE(five65 ? "5-6-5" : "5-5-5");
    plAviOutput out;
    // Only 5-5-5 sets its masks; the 5-6-5 pass uses the output's defaults.
    if (!five65) out.redMask = 0x7C00, out.greenMask = 0x03E0, out.blueMask = 0x001F;
    Decoded d = open(moviewrite::writeAvi(m), out);
    ASSERT_NE(d.codec, nullptr);
    EXPECT_TRUE(d.codec->External());
    decodeThrough(d, 2);
    // The source is taken as full 24-bit colour, since the JPEG pictures are not first cut to five
    // bits. A width of 48 is already a multiple of four, so it is also the stride.
    const std::vector<uint16_t> want =
        reference(moviewrite::pattern(48, 32, 2), Codec::Dib24, out.redMask, out.greenMask, out.blueMask, 48);
    const std::vector<uint16_t> got = as16(d.picture);
    // Each channel of each 8 x 8 block within a few steps of the source on average.
    const int gShift = 5, gBits = five65 ? 6 : 5, rShift = five65 ? 11 : 10;
    for (int by = 0; by < 32; by += 8)
      for (int bx = 0; bx < 48; bx += 8) {
        // The differences are summed with their signs, so JPEG noise around the right colour
        // cancels out while a shifted or swapped channel adds up.
        long diff[3]{};
        for (int y = by; y < by + 8; ++y)
          for (int x = bx; x < bx + 8; ++x) {
            const uint16_t a = got[static_cast<size_t>(y) * 48 + x], b = want[static_cast<size_t>(y) * 48 + x];
            diff[0] += (a >> rShift & 31) - (b >> rShift & 31);
            diff[1] += (a >> gShift & ((1 << gBits) - 1)) - (b >> gShift & ((1 << gBits) - 1));
            diff[2] += (a & 31) - (b & 31);
          }
        // The division by the block's 64 pixels drops the remainder, so a sum of up to 191 still
        // counts as 2.
        for (long dsum : diff) EXPECT_LE(std::labs(dsum) / 64, 2) << "block " << bx << ", " << by;
      }
  }
}

}  // namespace
#endif
