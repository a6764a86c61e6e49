// The start-up state loads the sound set of the sample world: the walker's hum plays from its
// sound node, heard through the loopback device.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../tools/sampleData.h"
#include "../../tools/soundSynth.h"
#include "boot.h"
#include "core/plApp.h"
#include "core/plCore.h"
#include "qSound.h"
#include "sound/plSound.h"
#include "testSupport.h"

namespace {

// Runs the whole program on a generated world and stops it from a pass hook, which first copies
// the sound's state and the captured mix into a Watch. The checks read that copy once plAppMain
// has returned and the application is gone.
struct Watch {
  int humPlaying = 0;
  int humPositioned = 0;
  std::vector<int16_t> mix;
};

void watch(uint64_t pass, void* ctx) {
  auto* w = static_cast<Watch*>(ctx);
  if (pass == 5) plSndCaptureStart();
  if (pass == 60) {
    QSndSound* hum = qSndFind("hum");
    // A sound that is not found leaves 0 here, so the test fails on an expectation and not on a
    // null pointer.
    w->humPlaying = hum && hum->firstVoice.buffer && qSndIsPlaying(&hum->firstVoice) == 1;
    w->humPositioned = hum && hum->firstVoice.positioned;  // panned from the camera's listener
    w->mix = plSndCaptureStop();
    plMsgPostQuit(0);
  }
}

TEST(BootSound, TheWalkersHumPlays) {
  namespace fs = std::filesystem;
  ASSERT_EQ(sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", "run"), 0);
  ASSERT_EQ(soundsynth::writeSample("run/data", 1.0), 0);
  // copy_file makes no folders, so this one must exist first.
  fs::create_directories("run/data/common/qrdr");
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sounds.qrd", "run/data/common/qrdr/sounds.qrd",
                fs::copy_options::overwrite_existing);
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg", "run/bin/korv3Msg.msg",
                fs::copy_options::overwrite_existing);
  fs::current_path("run/bin");
  Watch w;
  plAppSetPassHook(watch, &w);
  {
    korv3test::KeepStreams keep;
    CBootApp app;
    char name[] = "korv3";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(plAppMain(1, argv), 0);
  }
  // The hook holds the address of the local w, so it is cleared before w goes away.
  plAppSetPassHook(nullptr, nullptr);
  EXPECT_EQ(w.humPlaying, 1);
  EXPECT_EQ(w.humPositioned, 1);
  int peak = 0;
  // Widened to int first: -32768 gives 32768, which an int16_t cannot hold. An empty mix leaves
  // the peak at 0 and fails.
  for (int16_t s : w.mix) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 100);
  fs::current_path("../..");
}

}  // namespace
