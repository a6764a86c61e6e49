// KORV3_BENCH_OWN_MAIN
// The cost of sound: 64 looping voices circling a listener that moves through them, with
// Doppler, updated at 60 Hz, rendered through the loopback device as 10 s of 44.1 kHz stereo.
// Prints the processor time per second of audio and the share of it spent in the sound module
// itself, and whether that stays within the budget of 5 ms.
#include <time.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../tools/soundSynth.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "sound/plSound.h"

namespace {

double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "korv3-soundMix";
  fs::create_directories(dir);
  fs::current_path(dir);
  qListPoolInit(256);
  qRdrInit(nullptr);
  qErrSetEcho(0);
  const soundsynth::Format f{22050, 16, 1};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> bank;
  std::string sets;
  constexpr int kSounds = 8;  // a sound plays at most 8 voices at once
  for (int i = 0; i < kSounds; ++i) {
    const std::string name = "hum" + std::to_string(i);
    bank.push_back({name + ".wav",
                    soundsynth::wav(f, soundsynth::pcm(f, soundsynth::tone(f, 1.0, {{55.0 * (i + 1), 0.1}}, false)))});
    sets += "(\"" + name + "\" \"" + name + ".wav\" 3D LOOPED FREQUENCY RANGE (10 500)) ";
  }
  soundsynth::writeBank("soundsH.qbd", bank);
  std::ofstream("sounds.qrd") << "SYNTAX 2 SETS (\"bench\" (" << sets << "))";
  qSndInit(nullptr);
  if (!qSndOpen(nullptr, "sounds.qrd", nullptr, 0) || !qSndLoadSet("bench")) {
    std::fprintf(stderr, "soundMix: no loopback device\n");
    return 1;
  }
  qMat34 listener{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qSndSetListener(&listener, nullptr);
  constexpr int kVoices = 64;
  QSndVoice* voices[kVoices];
  for (int i = 0; i < kVoices; ++i) {
    const qVec3 at{0, 0, -20.0f - i};
    voices[i] = qSndPlay3D(qSndFind(("hum" + std::to_string(i % kSounds)).c_str()), &at, 1.0f, nullptr);
  }
  const float dt = 1.0f / 60;
  double module = 0, total = 0;
  const double start = cpuSeconds();
  for (int frame = 0; frame < 600; ++frame) {
    const double t0 = cpuSeconds();
    const float t = frame * dt;
    // The listener walks through the ring at 15 units a second.
    const qVec3 walking{15.0f, 0.0f, 0.0f};
    listener.T = {-75.0f + 15.0f * t, 0.0f, 0.0f};
    qSndSetListener(&listener, &walking);
    for (int i = 0; i < kVoices; ++i) {
      const float r = 20.0f + 3.0f * i, w = 0.5f + 0.05f * i, a = w * t + i;
      const qVec3 at{r * std::cos(a), 0.0f, r * std::sin(a)};
      const qVec3 vel{-r * w * std::sin(a), 0.0f, r * w * std::cos(a)};
      qSndSetVoice3D(voices[i], &at, &vel, 1);
    }
    qTimerFrameTime = 0.0f;  // the module's tick alone; the device renders below
    qTimerRealTime += dt;
    qSndUpdate(1);
    module += cpuSeconds() - t0;
    plSndAdvance(dt);
  }
  total = cpuSeconds() - start;
  const double seconds = 600 * dt;
  std::printf("rendered %.0f frames\n", static_cast<double>(plSndRenderedFrames()));
  const double perSecond = total * 1000 / seconds;
  std::printf("soundMix: %d voices, %.2f ms per second of audio, module %.1f%%, %s the 5 ms budget\n", kVoices,
              perSecond, 100.0 * module / total, perSecond <= 5.0 ? "within" : "over");
  qSndShutdown();
  qRdrTerm();
  std::error_code ec;
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir, ec);
  return 0;
}
