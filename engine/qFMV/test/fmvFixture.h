// The movie tests' world: the headless display at 640 x 480 in 5-6-5, the sound module on the
// loopback device, the keyboard, and movies written by the tests themselves.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../../tools/movieWrite.h"
#include "input/plInput.h"
#include "qError.h"
#include "qFMV.h"
#include "qImage.h"
#include "qInput.h"
#include "qList.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "sound/plSound.h"
#include "video/plVideo.h"

namespace fmvtest {

inline uint16_t rgb565(int r, int g, int b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    plTimeSetManual(true);
    plVidResetDeviceList();
    plVidRequestPixelFormat({});
    window = plWindowCreate("FmvTest", "movies", plRect{0, 0, 640, 480}, proc, nullptr);
    ASSERT_NE(window, nullptr);
    testing::internal::CaptureStdout();
    qVidInit();
    testing::internal::GetCapturedStdout();
    qRndrInit();
    qErrSetEcho(0);
    ASSERT_EQ(qVidOpen(window, 0, 1, 5), 0);
    qRndrRect rect{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
    qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());
    qRndrOpen();
    qListPoolInit(64);
    qRdrInit(nullptr);
    qTimerInit();
    qTimerFrameTime = 0.0f;
    ASSERT_EQ(qSndInit(nullptr), 1);
    std::ofstream("sounds.qrd") << "SYNTAX 2";
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", nullptr, 0), 1);
    ASSERT_STREQ(plSndDeviceKind(), "loopback");
    ASSERT_EQ(qInInit(window, nullptr), 0);
    qErrClearRecords();
  }
  void TearDown() override {
    if (HasFailure())
      for (const qErrRecord& r : qErrRecords()) std::fprintf(stderr, "report: %s\n", r.message.c_str());
    qInTerm();
    qSndShutdown();
    plSndClose();
    qRdrTerm();
    qListPoolTerm();
    qRndrShutdown();
    qVidClose();
    plWindowDestroy(window);
    plCoreShutdown();
  }
  static intptr_t proc(void*, const plMsg&) { return 0; }

  // Writes a movie into the test's folder and gives its name.
  static std::string write(const std::string& name, const moviewrite::Movie& m) {
    EXPECT_TRUE(moviewrite::save(name, moviewrite::writeAvi(m)));
    return name;
  }
  // One game frame of dt seconds: the sound device renders it.
  static void tick(float dt) {
    qTimerFrameTime = qTimerRealFrameTime = dt;
    qSndUpdate(0);
  }
  static uint16_t at(int x, int y) {
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(qVidGetDisplayPixels()) +
                                             static_cast<size_t>(y) * qVidGetDisplayPitch())[x];
  }
  // The reports naming the text.
  static int reports(const char* text) { return qErrCount(text); }

  plWindow window = nullptr;
};

// The synthesised picture as 5-6-5 pixels.
inline std::vector<uint16_t> pattern565(int w, int h, int frame, int colours = 0) {
  const moviewrite::Picture p = moviewrite::pattern(w, h, frame, colours);
  std::vector<uint16_t> out;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    if (colours) {
      const uint32_t c = moviewrite::paletteColour(p.index[i]);
      out.push_back(rgb565(c >> 16 & 255, c >> 8 & 255, c & 255));
    } else {
      out.push_back(rgb565(p.rgb[i].r, p.rgb[i].g, p.rgb[i].b));
    }
  }
  return out;
}

// A frame image's pixels without the padding at the end of its lines.
inline std::vector<uint16_t> pixelsOf(const Image* image) {
  std::vector<uint16_t> out;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) out.push_back(image->pixels[static_cast<size_t>(y) * image->stride + x]);
  return out;
}

}  // namespace fmvtest
