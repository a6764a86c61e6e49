// Image archives: finding images by name, choosing a family's file by level, pixel formats,
// palettes, alpha planes and damaged files.
#include <cstring>

#include "imgFixture.h"

namespace {

// Tests lookup in image archives by writing small files into the tex folder, registering them and
// asking for images by name. The pixel values are picked so that a result shows which file,
// palette or conversion it came from. The damage tests start from a valid encoded archive, change
// or cut a few bytes, and expect null and a reported error. Images found by name are given back
// with qImgFree, and tests that register files in a loop remove them before the next pass.
class ImgArchive : public ImgTest {};

TEST_F(ImgArchive, ImagesAreFoundByNameInAnyCase) {
  writeArchive("texture.qbd", with({solid("Wall", 4, 2), solid("floor", 2, 2, 0x0100)}));
  qImgAddTextureArchive("texture", 0, 0);
  for (const char* name : {"Wall", "wall", "WALL", "wALl"}) {
    Image* image = qImgFindImage(name);
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->stride, 4);
    EXPECT_EQ(image->pixelCount, 8);
    // Compared as a whole, so a stray palette or alpha bit fails the test too.
    EXPECT_EQ(image->flags, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS);
    // The pixels count up from 0x1234, so a wrong order or a shifted start would show.
    EXPECT_EQ(pixelsOf(image), (std::vector<uint16_t>{0x1234, 0x1235, 0x1236, 0x1237, 0x1238, 0x1239, 0x123A, 0x123B}));
    qImgFree(image);
  }
  // The start of a name is no match, and neither is a null name.
  EXPECT_EQ(qImgFindImage("wal"), nullptr);
  EXPECT_EQ(qImgFindImage(nullptr), nullptr);
}

TEST_F(ImgArchive, FileNamesAreTriedInLevelOrder) {
  struct Case {
    const char* family;
    int level, prefix;
    std::vector<const char*> files;
    const char* chosen;  // "" when the family is missing
  };
  // From level 3 the search goes down through 2 and 1 to the plain name and never up, so texture4
  // alone is not found. At level 0 the plain name comes first, then the highest number: 8 before
  // 7, 5 before 1. With the prefix set, a file without the leading r does not count.
  const Case cases[] = {
      {"texture", 3, 0, {"texture3.qbd", "texture2.qbd", "texture1.qbd", "texture.qbd"}, "texture3.qbd"},
      {"texture", 3, 0, {"texture2.qbd", "texture1.qbd", "texture.qbd"}, "texture2.qbd"},
      {"texture", 3, 0, {"texture1.qbd", "texture.qbd"}, "texture1.qbd"},
      {"texture", 3, 0, {"texture.qbd", "texture4.qbd"}, "texture.qbd"},
      {"texture", 3, 0, {"texture4.qbd"}, ""},
      {"image", 0, 1, {"rimage.qbd", "rimage8.qbd"}, "rimage.qbd"},
      {"image", 0, 1, {"rimage8.qbd", "rimage7.qbd"}, "rimage8.qbd"},
      {"image", 0, 1, {"rimage1.qbd", "rimage5.qbd"}, "rimage5.qbd"},
      {"image", 0, 1, {"rimage1.qbd", "image.qbd"}, "rimage1.qbd"},
      {"image", 0, 1, {"image.qbd"}, ""},
      {"mechtexS", 12, 1, {"rmechtexs12.qbd", "rmechtexS.qbd"}, "rmechtexS12.qbd"},  // any case on disk
  };
  for (const Case& c : cases) {
    // Without this, files of the previous case would still be there to be chosen.
    std::filesystem::remove_all("tex");
    std::filesystem::create_directories("tex");
    for (const char* f : c.files) writeArchive(f, with({solid("x", 1, 1)}));
    qImgAddImageArchive(c.family, c.level, c.prefix);
    const std::string chosen = qImgArchiveFileName(QIMG_IMAGE_ARCHIVES, c.family);
    // Only the file name is compared. With no separator, find_last_of gives npos, and adding 1
    // wraps to 0, so an empty result stays empty.
    EXPECT_EQ(chosen.substr(chosen.find_last_of("\\/") + 1), c.chosen) << c.family << " level " << c.level;
    Image* found = qImgFindImage("x");
    EXPECT_EQ(found != nullptr, *c.chosen != 0) << c.chosen;
    // In the cases with a missing family this passes null.
    qImgFree(found);
    // The next case has to start without the archive registered in this one.
    qImgDestroyArchives(QIMG_IMAGE_ARCHIVES);
  }
}

TEST_F(ImgArchive, PixelsAndOwnPalettesBecome555OnA555Screen) {
  use555();
  // White, green, red and blue in 5-6-5. Going to 5-5-5, green drops its lowest bit, so 0x07E0
  // becomes 0x03E0, red moves down to 0x7C00 and blue stays the same.
  const uint16_t px[4] = {0xFFFF, 0x07E0, 0xF800, 0x001F};
  const uint8_t idx[2] = {0, 1};
  const uint16_t own[2] = {0xFFFF, 0x07E0};
  writeArchive("texture.qbd", with({qImgArchiveItem16("a", 4, 1, px), qImgArchiveItem8("p", 2, 1, idx, -1, own, 2)}));
  qImgAddTextureArchive("texture", 0, 0);
  Image* a = qImgFindImage("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pixelsOf(a), (std::vector<uint16_t>{0x7FFF, 0x03E0, 0x7C00, 0x001F}));
  Image* p = qImgFindImage("p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->paletteSize, 2);
  EXPECT_EQ(p->palette[0], 0x7FFF);
  EXPECT_EQ(p->palette[1], 0x03E0);
  EXPECT_EQ(p->palette[255], 0);  // room for every index
  qImgFree(a);
  qImgFree(p);

  use565();  // a 5-6-5 screen keeps the stored values
  // The same image read again after the format changed: conversion follows the screen format at
  // the time of the lookup.
  a = qImgFindImage("a");
  EXPECT_EQ(pixelsOf(a), (std::vector<uint16_t>{0xFFFF, 0x07E0, 0xF800, 0x001F}));
  qImgFree(a);
}

TEST_F(ImgArchive, ArchivePalettesAreSharedAndConverted) {
  use555();
  qImgArchiveContents c;
  // Each palette holds one color throughout, so a single entry tells which was used. Index 1 is
  // the 0xF800 one, expected as 0x7C00 after conversion.
  c.palettes.push_back(std::vector<uint16_t>(256, 0x07E0));
  c.palettes.push_back(std::vector<uint16_t>(256, 0xF800));
  const uint8_t idx[4] = {0, 1, 2, 255};
  c.images.push_back(qImgArchiveItem8("second", 2, 2, idx, 1));
  writeArchive("texture.qbd", c);
  qImgAddTextureArchive("texture", 0, 0);
  Image* image = qImgFindImage("second");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->flags & QIMG_SHARED_PALETTE);
  EXPECT_FALSE(image->flags & QIMG_OWNS_PALETTE);
  EXPECT_EQ(image->palette[0], 0x7C00);
  // Indexed images keep one byte per pixel behind the 16-bit pointer, hence the cast. The fourth
  // index, 255, comes through unchanged.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(image->pixels)[3], 255);
  Image* again = qImgFindImage("SECOND");
  // The pointers themselves are compared: both images use one palette and not two equal copies.
  EXPECT_EQ(again->palette, image->palette);
  qImgFree(again);
  qImgFree(image);
}

TEST_F(ImgArchive, AlphaZeroPixelsAreCleared) {
  const uint16_t px[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  // The 1 at the end checks that only alpha 0 clears a pixel, and not alpha that is merely low.
  const uint8_t alpha[4] = {0, 255, 0, 1};
  qImgArchiveItem keyed = qImgArchiveItem16("keyed", 2, 2, px, alpha);
  qImgArchiveItem plane = keyed;  // an alpha plane without the has-alpha flag keeps its pixels
  plane.name = "plane";
  plane.flags &= static_cast<uint8_t>(~QIMG_HAS_ALPHA);
  writeArchive("texture.qbd", with({keyed, plane}));
  qImgAddTextureArchive("texture", 0, 0);
  Image* image = qImgFindImage("keyed");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->flags, QIMG_TWO_BYTES | QIMG_HAS_ALPHA | QIMG_ALPHA_PLANE | QIMG_OWNS_PIXELS | QIMG_OWNS_ALPHA);
  EXPECT_EQ(pixelsOf(image), (std::vector<uint16_t>{0, 0x2222, 0, 0x4444}));
  EXPECT_EQ(std::vector<uint8_t>(image->alpha, image->alpha + 4), std::vector<uint8_t>(alpha, alpha + 4));
  Image* kept = qImgFindImage("plane");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(pixelsOf(kept), (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444}));
  qImgFree(image);
  qImgFree(kept);
}

TEST_F(ImgArchive, TheListThatFoundTheLastImageIsSearchedFirst) {
  // The name "both" is in each archive with a different first pixel, 0x1000 or 0x2000, which tells
  // which list answered.
  writeArchive("texture.qbd", with({solid("both", 1, 1, 0x1000), solid("tex", 1, 1)}));
  writeArchive("rimage.qbd", with({solid("both", 1, 1, 0x2000), solid("img", 1, 1)}));
  qImgAddTextureArchive("texture", 0, 0);
  qImgAddImageArchive("image", 0, 1);
  // Returns 0 for a missing image, which cannot be mistaken for a find because each image here
  // starts with a nonzero pixel.
  auto first = [](const char* name) {
    Image* i = qImgFindImage(name);
    uint16_t v = i ? i->pixels[0] : 0;
    qImgFree(i);
    return v;
  };
  EXPECT_EQ(first("both"), 0x1000);  // the texture list at start
  EXPECT_NE(first("img"), 0);        // found in the image list, which becomes current
  EXPECT_EQ(first("both"), 0x2000);
  // This find makes the texture list current again, so the next lookup of "both" changes its
  // answer.
  EXPECT_NE(first("tex"), 0);
  EXPECT_EQ(first("both"), 0x1000);
  qImgEnableArchives(0);
  // The name was found a moment ago, so null here comes from the archives being switched off.
  EXPECT_EQ(qImgFindImage("tex"), nullptr);
  qImgEnableArchives(1);
}

// The bytes of a small valid archive, for damaging.
std::vector<uint8_t> smallArchive() {
  // The damage cases depend on this order. The directory starts at byte 24 with 40 bytes an entry,
  // so "pal" is at 24, "own" at 64 and "img" at 104; within an entry the record offset is at 32
  // and the palette index at 36.
  qImgArchiveContents c;
  c.palettes.push_back(std::vector<uint16_t>(256, 0x1234));
  const uint8_t idx[4] = {1, 2, 3, 4};
  const uint16_t own[2] = {1, 2};
  c.images.push_back(qImgArchiveItem8("pal", 2, 2, idx, 0));
  c.images.push_back(qImgArchiveItem8("own", 2, 2, idx, -1, own, 2));
  c.images.push_back(ImgTest::solid("img", 2, 2));
  return qImgArchiveEncode(c);
}

// Writes the lowest byte first. The four bytes from at must already exist, since the vector is not
// grown.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(ImgArchive, DamagedFilesGiveNoImagesAndNoCrash) {
  const std::vector<uint8_t> good = smallArchive();
  // Two bytes of the offset are enough for a file this small.
  const size_t rec0 = good[24 + 32] | (good[24 + 33] << 8);  // first record's offset
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<const char*> missing;  // names that must not be found
  };
  // Each case changes its own copy, so damage does not add up from one case to the next.
  auto damaged = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  // In the record, rec0 + 5 is the top byte of the width: 0x80 makes it negative and 0x7F makes it
  // huge but positive. In the third entry, 24 + 80 + 32 is the record offset of "img".
  const Case cases[] = {
      {"version 2", damaged([](auto& b) { b[4] = 2; }), {"pal", "own", "img"}},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 20), {"img"}},
      {"entry count beyond the file", damaged([](auto& b) { put32(b, 12, 0x10000000); }), {"img"}},
      {"palette count beyond the file", damaged([](auto& b) { put32(b, 8, 0xFFFFFFFF); }), {"img"}},
      {"record offset beyond the file", damaged([](auto& b) { put32(b, 24 + 80 + 32, 0x7FFFFFF0); }), {"img"}},
      {"negative width", damaged([&](auto& b) { b[rec0 + 5] = 0x80; }), {"pal"}},
      {"zero height", damaged([&](auto& b) { b[rec0 + 6] = 0; }), {"pal"}},
      {"huge size cut by the end of the file", damaged([&](auto& b) { b[rec0 + 5] = 0x7F; }), {"pal"}},
      {"palette index beyond the palettes", damaged([](auto& b) { put32(b, 24 + 36, 5); }), {"pal"}},
      {"indexed without any palette", damaged([](auto& b) { put32(b, 24 + 36, static_cast<uint32_t>(-1)); }), {"pal"}},
      {"palette size above 256", damaged([&](auto& b) { b[rec0 + 13] = 0x02; }), {"pal"}},
      {"truncated records", std::vector<uint8_t>(good.begin(), good.end() - 3), {"img"}},
  };
  for (const Case& c : cases) {
    // Clearing first means the count checked below comes from this case alone.
    qErrClearRecords();
    writeBytes("texture.qbd", c.bytes);
    qImgAddTextureArchive("texture", 0, 0);
    for (const char* name : c.missing) EXPECT_EQ(qImgFindImage(name), nullptr) << c.what << ": " << name;
    EXPECT_GT(qErrCount(), 0) << c.what;
    // What is still sound reads whole.
    for (const char* name : {"pal", "own", "img"}) {
      Image* image = qImgFindImage(name);
      if (image) {
        // All three images are 2 by 2, so a half-read one would show a different count.
        EXPECT_EQ(image->pixelCount, 4) << c.what;
      }
      qImgFree(image);
    }
    qImgDestroyArchives(QIMG_TEXTURE_ARCHIVES);
  }
}

TEST_F(ImgArchive, ReadImageBoundsTheRecordByTheFile) {
  std::vector<uint8_t> b = qImgArchiveEncode(with({solid("img", 3, 3)}));
  writeBytes("one.qbd", b);
  const size_t rec = b[24 + 32] | (b[24 + 33] << 8);
  // A 3 by 3 image has 18 bytes of pixels after a 16-byte record header. The cuts fall inside the
  // header, right after it, and one byte before the end of the pixels.
  for (size_t cut : {rec + 10, rec + 16, rec + 16 + 17}) {
    writeBytes("cut.qbd", std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut)));
    plFileHandle f = plFileOpenRead("tex/cut.qbd");
    ASSERT_NE(f, PL_INVALID_FILE);
    // qImgReadImage reads from the current position, so the file must stand at the record first.
    plFileSeek(f, static_cast<int64_t>(rec), PL_SEEK_BEGIN);
    EXPECT_EQ(qImgReadImage(f), nullptr) << cut;
    plFileClose(f);
  }
  plFileHandle f = plFileOpenRead("tex/one.qbd");
  plFileSeek(f, static_cast<int64_t>(rec), PL_SEEK_BEGIN);
  Image* image = qImgReadImage(f);
  plFileClose(f);
  ASSERT_NE(image, nullptr);
  // The ninth and last pixel shows that the record was read to its end.
  EXPECT_EQ(image->pixels[8], 0x1234 + 8);
  qImgFree(image);
}

TEST_F(ImgArchive, ShutdownLeavesNoTrace) {
  writeArchive("texture.qbd", with({solid("a", 1, 1)}));
  for (int round = 0; round < 3; ++round) {
    // The fixture has already started the module, so the first round starts it again without a
    // shutdown in between.
    qImgInit(nullptr, 1);
    qImgAddTextureArchive("texture", 0, 0);
    // The library's image is not freed here; it is left for qImgShutdown.
    Image* image = qImgLibraryGet("a");
    ASSERT_NE(image, nullptr);
    qImgShutdown();
    // Puts the search path back for the next round's qImgAddTextureArchive. After the last round
    // the fixture shuts the module down once more, so a second shutdown must do no harm.
    SetTextureDirectory("tex");
  }
}

}  // namespace
