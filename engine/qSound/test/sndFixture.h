// A sound module on the loopback device with sounds of the test's own making.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../../../tools/soundSynth.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "qSettings.h"
#include "qSound.h"
#include "qUtil.h"
#include "sound/plSound.h"

namespace sndtest {

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Mono 16-bit sounds at 22050 Hz: a tone of the given length.
inline std::vector<uint8_t> toneWav(double seconds, double hz = 440, soundsynth::Format f = {22050, 16, 1}) {
  return soundsynth::wav(f, soundsynth::pcm(f, soundsynth::tone(f, seconds, {{hz, 0.5}})));
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(nullptr);
    qErrSetEcho(0);
    qErrClearRecords();
    qTimerInit();
    qTimerFrameTime = 0.0f;
    ASSERT_EQ(qSndInit(nullptr), 1);
  }
  void TearDown() override {
    if (HasFailure())
      for (const qErrRecord& r : qErrRecords()) std::fprintf(stderr, "report: %s\n", r.message.c_str());
    qSndShutdown();
    plSndClose();
    qRdrTerm();
    qListPoolTerm();
  }
  // Opens the module over a configuration text; bank entries go to soundsH.qbd.
  void open(const std::string& config, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& bank = {}) {
    if (!bank.empty()) {
      ASSERT_TRUE(soundsynth::writeBank("soundsH.qbd", bank));
    }
    writeText("sounds.qrd", config);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", nullptr, 0), 1);
    ASSERT_STREQ(plSndDeviceKind(), "loopback");
  }
  // One frame of dt seconds.
  void step(float dt, int runQueue = 1) {
    qTimerFrameTime = qTimerRealFrameTime = dt;
    qTimerRealTime += dt;
    qTimerGameTime += dt;
    qSndUpdate(runQueue);
  }
  void run(float seconds, float dt = 1.0f / 60.0f, int runQueue = 1) {
    for (int i = 0, n = static_cast<int>(seconds / dt + 0.5f); i < n; ++i) step(dt, runQueue);
  }
};

}  // namespace sndtest
