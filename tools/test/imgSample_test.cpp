// The sample data set's image archives load through the engine: font sheets scan whole, the
// font file's fonts are there, textures load with their frame chain.
#include <gtest/gtest.h>

#include <filesystem>

#include "../imgSample.h"
#include "core/plText.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qVideo.h"

namespace {

class ImgSample : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(nullptr);
    qErrSetEcho(0);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    ASSERT_EQ(imgsample::writeSample("data"), 0);
    // The font file as the run tree has it.
    std::filesystem::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/fonts.qrd", "fonts.qrd");
    // The program runs in bin\, beside data\.
    std::filesystem::create_directories("bin");
    std::filesystem::current_path("bin");
    qErrClearRecords();
    qImgInit(nullptr, 1);
  }
  void TearDown() override {
    qImgShutdown();
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
};

TEST_F(ImgSample, FontSheetsScanWhole) {
  qImgLoadFonts("..\\fonts.qrd");
  EXPECT_EQ(qErrCount("Only found"), 0);
  EXPECT_EQ(qErrCount("not found"), 0);
  for (int id : {0, 1}) {
    BitmapFont* f = qImgFontGet(id);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->sheet, nullptr);
    EXPECT_EQ(qImgScanFontGlyphs(f), QIMG_FONT_GLYPHS);
    EXPECT_GT(f->spaceWidth, 1);
    int w = 0, h = 0;
    qImgFontTextSize("Hello\nworld", id, &w, &h);
    EXPECT_EQ(h, 2 * f->sheet->height);
    EXPECT_GT(w, 5 * 2);
  }
  if (plTextAvailable()) {
    for (const char* name : {"body", "title", "console"}) {
      WinFont* f = qImgWinFontGet(name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_NE(f->font, nullptr) << name;
    }
    EXPECT_EQ(qImgWinFontGet("title")->align, 1);
  }
}

TEST_F(ImgSample, PicturesAndTexturesLoad) {
  SetTextureDirectory("..\\data\\common\\fonts;..\\data\\common\\textures");
  Image* pointer = qImgLibraryGet("pointer");
  ASSERT_NE(pointer, nullptr);
  EXPECT_NE(pointer->alpha, nullptr);
  Image* backdrop = qImgLibraryGet("BACKDROP");
  ASSERT_NE(backdrop, nullptr);
  EXPECT_NE(backdrop->palette, nullptr);
  qImgLibraryRelease(pointer);
  qImgLibraryRelease(backdrop);

  qImgResetTextures(1);
  TextureEntry* fire = TextureAdd("fire_1");
  for (const char* name : {"ground", "rock", "glass"}) TextureAdd(name);
  qImgLoadTextures();
  EXPECT_EQ(qErrCount("default texture"), 0);
  for (int i = 0; i < qImgTextureCount(); ++i) {
    TextureEntry* e = qImgTextureFromIndex(i);
    EXPECT_EQ(e->state, QIMG_TEX_LOADED) << e->name;
    EXPECT_NE(e->image, qImgGetDefaultImage()) << e->name;
  }
  EXPECT_EQ(qImgGetTextureFrame(fire, 5), qImgFindTexture("fire_3")->image);
  EXPECT_NE(qImgFindTexture("rock")->image->palette, nullptr);
}

// The 3-D device's family ("r" before the name) holds the same world textures, none paletted:
// the device refuses palettes and would draw the default checker instead.
TEST_F(ImgSample, TheHardwareTexturesHoldTheSameImagesWithoutPalettes) {
  SetTextureDirectory("..\\data\\common\\fonts;..\\data\\common\\textures");
  qImgResetTextures(0);
  qImgAddTextureArchive("texture", 0, 1);
  for (const char* name : {"ground", "rock", "glass", "fire_1", "grass", "rockface"}) TextureAdd(name);
  qImgLoadTextures();
  for (const qErrRecord& r : qErrRecords()) ADD_FAILURE() << r.message;
  Image* rock = qImgFindImage("rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->palette, nullptr);
  EXPECT_EQ(rock->paletteSize, 0);
  EXPECT_TRUE(rock->flags & QIMG_TWO_BYTES);
  qImgFree(rock);
}

// Widening: a shared-palette image and an own-palette image with alpha become 16-bit images of
// their palette's colours, the alpha plane, type and address flags kept; a 16-bit image is kept.
TEST(ImgSampleHardware, PalettedImagesAreWidenedThroughTheirPalette) {
  qImgArchiveContents c;
  c.palettes.push_back(std::vector<uint16_t>(QIMG_PALETTE_ENTRIES, 0));
  c.palettes[0][3] = 0xF800;
  c.palettes[0][7] = 0x07E0;
  const uint8_t shared[4] = {3, 7, 7, 3};
  c.images.push_back(qImgArchiveItem8("shared", 2, 2, shared, 0));
  c.images.back().addressFlags = 3;
  c.images.back().type = 9;
  const uint16_t own[2] = {0x001F, 0xFFFF};
  const uint8_t idx[2] = {1, 0}, alpha[2] = {255, 40};
  c.images.push_back(qImgArchiveItem8("own", 2, 1, idx, -1, own, 2, alpha));
  const uint16_t plain[1] = {0x1234};
  c.images.push_back(qImgArchiveItem16("plain", 1, 1, plain));
  const qImgArchiveContents hw = imgsample::hardwareTextures(c);
  ASSERT_EQ(hw.images.size(), 3u);
  auto pixel = [](const qImgArchiveItem& item, int i) {
    return static_cast<uint16_t>(item.data[2 * i] | item.data[2 * i + 1] << 8);
  };
  const qImgArchiveItem& a = hw.images[0];
  EXPECT_EQ(a.paletteSize, 0);
  EXPECT_FALSE(a.flags & QIMG_SHARED_PALETTE);
  EXPECT_EQ(a.addressFlags, 3);
  EXPECT_EQ(a.type, 9);
  EXPECT_EQ(pixel(a, 0), 0xF800);
  EXPECT_EQ(pixel(a, 1), 0x07E0);
  const qImgArchiveItem& b = hw.images[1];
  EXPECT_EQ(pixel(b, 0), 0xFFFF);
  EXPECT_EQ(pixel(b, 1), 0x001F);
  EXPECT_EQ(b.alpha, std::vector<uint8_t>(alpha, alpha + 2));
  EXPECT_EQ(pixel(hw.images[2], 0), 0x1234);
}

// Each world's map shows its own land from above, where the briefing and the radar place the
// world's points: the lake basin's water, the snowfield's snow and frozen pond, the valley's
// grass, and each outpost's buildings as dark blocks.
TEST(ImgSampleMaps, EachWorldsMapShowsItsOwnLand) {
  using terrainsample::Land;
  constexpr float kMpp = 3.2f;
  struct Rgb {
    int r, g, b;
  };
  auto at = [](const std::vector<uint16_t>& px, double wx, double wz) {
    const int x = static_cast<int>((wx + 1024) / kMpp), y = static_cast<int>((wz + 1024) / kMpp);
    const uint16_t c = px[static_cast<size_t>(y) * 640 + x];
    return Rgb{(c >> 11) << 3, ((c >> 5) & 63) << 2, (c & 31) << 3};
  };
  std::vector<std::vector<uint16_t>> maps;
  for (Land land : {Land::valley, Land::lake, Land::snowfield}) {
    SCOPED_TRACE(static_cast<int>(land));
    std::vector<MapBlock> blocks;
    for (const propsample::Outpost& o : propsample::outposts(land)) {
      const auto [hx, hz] = propsample::footprint(o);
      blocks.push_back({float(o.x - hx), float(o.z - hz), float(o.x + hx), float(o.z + hz)});
    }
    maps.push_back(landMap(land, 640, kMpp, blocks));
    const std::vector<uint16_t>& px = maps.back();
    ASSERT_EQ(px.size(), 640u * 640u);
    // Level ground beside the road, away from the grid lines.
    const Rgb level = at(px, 60, 100);
    if (land == Land::snowfield)
      EXPECT_TRUE(level.r > 180 && level.g > 180 && level.b > 200) << "snow";
    else
      EXPECT_TRUE(level.g > level.r + 30 && level.g > level.b + 30) << "grass";
    if (land == Land::lake) {
      const Rgb water = at(px, terrainsample::kLakeX, terrainsample::kLakeZ);
      EXPECT_TRUE(water.b > water.r + 40 && water.b > water.g) << "the lake's water";
    }
    if (land == Land::snowfield) {
      const Rgb ice = at(px, terrainsample::kPondX, terrainsample::kPondZ);
      EXPECT_TRUE(ice.b > ice.r + 30) << "the frozen pond";
    }
    for (const propsample::Outpost& o : propsample::outposts(land)) {
      const Rgb c = at(px, o.x - 0.5, o.z - 0.5);
      EXPECT_TRUE(c.r < 70 && c.g < 70 && c.b < 70) << o.name << " on the map";
    }
    // The cliffs at the world's edge are rock, not the level ground's colour.
    const Rgb cliff = at(px, 0, terrainsample::kCliff + 30);
    EXPECT_NE(cliff.g > cliff.r + 30, true) << "rock on the cliffs";
  }
  EXPECT_NE(maps[0], maps[1]);
  EXPECT_NE(maps[1], maps[2]);
}

}  // namespace
