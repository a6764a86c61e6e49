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

}  // namespace
