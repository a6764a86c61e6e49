// A started image module over a folder of image archives written by the engine's writer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qVideo.h"

class ImgTest : public ::testing::Test {
 public:
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(nullptr);
    qErrSetEcho(0);
    qErrClearRecords();
    use565();
    std::filesystem::create_directories("tex");
    qImgInit(nullptr, 0);
  }
  void TearDown() override {
    qImgShutdown();
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }

  static void use565() { qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F); }
  static void use555() { qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F); }

  // Writes an archive into tex/ and puts tex/ on the texture search path.
  static void writeArchive(const std::string& file, const qImgArchiveContents& contents) {
    ASSERT_EQ(qImgArchiveWrite(("tex/" + file).c_str(), contents), 1);
    SetTextureDirectory("tex");
  }
  static void writeBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(("tex/" + file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    SetTextureDirectory("tex");
  }

  // A w x h 16-bit image whose pixels are value + index.
  static qImgArchiveItem solid(const std::string& name, int w, int h, uint16_t value = 0x1234) {
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(value + i);
    return qImgArchiveItem16(name, w, h, px.data());
  }
  static qImgArchiveContents with(std::vector<qImgArchiveItem> items) {
    qImgArchiveContents c;
    c.images = std::move(items);
    return c;
  }
  static std::vector<uint16_t> pixelsOf(const Image* image) {
    return std::vector<uint16_t>(image->pixels, image->pixels + image->pixelCount);
  }
};
