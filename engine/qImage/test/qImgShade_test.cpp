// Shade palettes: levels towards two colours, palettes extended as shades are added, and
// shared palettes that stay valid for every image using them.
#include <cstdlib>

#include "imgFixture.h"

namespace {

constexpr ShadeRecord kToWhite{{0, 0, 0}, {1, 1, 1}, 0, 1};
constexpr ShadeRecord kToRed{{0, 0, 0}, {1, 0, 0}, 0, 1};

class ImgShade : public ImgTest {
 public:
  void SetUp() override {
    ImgTest::SetUp();
    qImgResetTextures(0);
    qImgArchiveContents c;
    std::vector<uint16_t> pal(256);
    for (int i = 0; i < 256; ++i) pal[i] = static_cast<uint16_t>(i * 0x0101);
    c.palettes.push_back(pal);
    const uint8_t idx[64] = {0, 1, 2, 3};
    const uint16_t own[3] = {0x0000, 0x8410, 0xFFFF};
    c.images.push_back(qImgArchiveItem8("shared", 8, 8, idx, 0));
    c.images.push_back(qImgArchiveItem8("own", 8, 8, idx, -1, own, 3));
    writeArchive("texture.qbd", c);
    qImgAddTextureArchive("texture", 0, 0);
  }
};

TEST_F(ImgShade, LevelsRunFromTheBaseEntryToTheTarget) {
  const uint16_t base[4] = {0x0000, 0x1234, 0x8410, 0xF81F};
  uint16_t out[4];
  qImgShadeLevel(&kToWhite, base, 4, 31, out);
  for (uint16_t v : out) EXPECT_EQ(v, 0xFFFF);
  qImgShadeLevel(&kToWhite, base, 4, 0, out);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], base[i]) << i;
  const ShadeRecord half{{1, 1, 1}, {0, 0, 0}, 0.5f, 0};  // level 0 goes half way to white
  const uint16_t black = 0;
  qImgShadeLevel(&half, &black, 1, 0, out);
  EXPECT_EQ(out[0], qVidRGBToPixel(128, 128, 128));
  use555();
  const uint16_t base555 = 0x7C00;
  qImgShadeLevel(&kToWhite, &base555, 1, 0, out);
  EXPECT_EQ(out[0], 0x7C00);
  qImgShadeLevel(&kToWhite, &base555, 1, 31, out);
  EXPECT_EQ(out[0], 0x7FFF);
  const ShadeRecord bright{{0, 0, 0}, {1, 1, 1}, 0, 3};  // weights above 1 saturate instead of wrapping
  qImgShadeLevel(&bright, &base555, 1, 31, out);
  EXPECT_EQ(out[0], 0x7FFF);
}

TEST_F(ImgShade, TwoShadesMake33280BytePalettes) {
  EXPECT_EQ(qImgExtendedPaletteBytes(), 512);
  EXPECT_EQ(qImgAddShade(&kToWhite), 0);
  EXPECT_EQ(qImgAddShade(&kToRed), 1);
  EXPECT_EQ(qImgAddShade(&kToWhite), 0);  // the same record again: nothing grows
  EXPECT_EQ(qImgShadeCount(), 2);
  EXPECT_EQ(qImgExtendedPaletteBytes(), 33280);
  // A palette read now carries both shades: the last entry of the last level is the target.
  Image* image = qImgFindImage("shared");
  ASSERT_NE(image, nullptr);
  const uint16_t* pal = image->palette;
  EXPECT_EQ(pal[256 + (0 * 32 + 31) * 256 + 5], 0xFFFF);
  EXPECT_EQ(pal[256 + (1 * 32 + 31) * 256 + 255], 0xF800);
  EXPECT_EQ(pal[33280 / 2 - 1], 0xF800);
  EXPECT_EQ(pal[256 + 5], pal[5]);  // level 0 of "towards white with weight A 0" is the entry
  // An own palette of three entries: levels computed from those three, the rest 0.
  Image* own = qImgFindImage("own");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->palette[256 + 31 * 256 + 1], 0xFFFF);
  EXPECT_EQ(own->palette[256 + 31 * 256 + 3], 0);
  EXPECT_EQ(own->palette[33280 / 2 - 1], 0);
  qImgFree(image);
  qImgFree(own);
}

TEST_F(ImgShade, TintShadesAreFoundNotAdded) {
  const float red[3] = {1, 0, 0};
  EXPECT_EQ(qImgFindTintShade(red), -1);
  EXPECT_EQ(qImgShadeCount(), 0);
  qImgAddShade(&kToWhite);
  EXPECT_EQ(qImgAddShade(&kToRed), 1);
  EXPECT_EQ(qImgFindTintShade(red), 1);
  EXPECT_EQ(qImgFindShade(&kToWhite), 0);
}

TEST_F(ImgShade, AddingAShadeExtendsLoadedTexturesAndKeepsOtherImagesValid) {
  TextureEntry* shared = TextureAdd("shared");
  TextureEntry* own = TextureAdd("own");
  qImgLoadTextures();
  Image* picture = qImgFindImage("shared");  // not a texture: keeps the palette it was given
  const uint16_t* before = picture->palette;
  ASSERT_EQ(before, shared->image->palette);
  qImgAddShade(&kToWhite);
  qImgAddShade(&kToRed);
  // The loaded textures moved to the grown palettes.
  EXPECT_NE(shared->image->palette, before);
  EXPECT_EQ(shared->image->palette[5], 0x0505);
  EXPECT_EQ(shared->image->palette[256 + (1 * 32 + 31) * 256 + 5], 0xF800);
  EXPECT_EQ(own->image->palette[256 + (1 * 32 + 31) * 256 + 2], 0xF800);
  EXPECT_EQ(own->image->palette[2], 0xFFFF);
  // The picture's palette is still there (the sanitizer would see a freed one).
  EXPECT_EQ(picture->palette[5], 0x0505);
  // Clearing the directory drops the shades and the texture archives; the picture lives on.
  qImgClearTextureDirectory();
  EXPECT_EQ(qImgShadeCount(), 0);
  EXPECT_EQ(picture->palette[255], 0xFFFF);
  qImgFree(picture);
}

TEST_F(ImgShade, ImageArchivePalettesSurviveClearingTheTextureDirectory) {
  qImgArchiveContents c;
  c.palettes.push_back(std::vector<uint16_t>(256, 0x07E0));
  const uint8_t idx[4] = {};
  c.images.push_back(qImgArchiveItem8("art", 2, 2, idx, 0));
  writeArchive("rimage.qbd", c);
  qImgAddImageArchive("image", 0, 1);
  Image* art = qImgLibraryGet("art");
  ASSERT_NE(art, nullptr);
  qImgClearTextureDirectory();  // a mission ends
  EXPECT_EQ(art->palette[0], 0x07E0);
  qImgAddShade(&kToRed);
  Image* again = qImgFindImage("art");  // the image archive is read again, with the new shade
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->palette[0], 0x07E0);
  EXPECT_EQ(again->palette[256 + 31 * 256], 0xF800);
  qImgFree(again);
  qImgLibraryRelease(art);
}

TEST_F(ImgShade, ExtendingWithoutShadesChangesNothing) {
  auto* pal = static_cast<uint16_t*>(std::calloc(256, 2));
  EXPECT_EQ(qImgExtendPalette(pal, 256), pal);
  qImgAddShade(&kToWhite);
  pal = qImgExtendPalette(pal, 1);
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal[256 + 31 * 256], 0xFFFF);
  EXPECT_EQ(pal[256 + 31 * 256 + 1], 0);
  std::free(pal);
}

}  // namespace
