// Fuzzes movie scripts: any "fmv.qrd" text is read section by section and every script runs
// headless on a manual clock to its end (each step a bounded number of updates), without
// fault; a skip key ends a running script at once.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzzScratch.h"
#include "fuzzScreen.h"
#include "input/plInput.h"
#include "qError.h"
#include "qFMV.h"
#include "qInput.h"
#include "qSound.h"
#include "qUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const std::string d = FuzzScratchDir("fmvScript").string();
    std::filesystem::current_path(d);
    qErrSetEcho(0);
    static plWindow window = FuzzOpenScreen("FuzzFmv", "fmv");
    qTimerInit();
    qSndInit(nullptr);
    std::ofstream("sounds.qrd") << "SYNTAX 2";
    qSndOpen(nullptr, "sounds.qrd", nullptr, 0);
    qInInit(window, nullptr);
    std::atexit([] {
      qInTerm();
      qSndShutdown();
      FuzzCloseScreen(window);
    });
    return d;
  }();
  std::ofstream(dir + "/fmv.qrd", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  for (const char* section : {"INTRO", "SPLASH", "ATTRACT", "campaign", "c1m1", "S"}) {
    CQFmvScript script(nullptr, nullptr, nullptr);
    if (script.Load("fmv.qrd", section) <= 0 || !script.Start()) continue;
    // Ten seconds of script time at most; the clock moves a twentieth of a second per update.
    // Steps end on the clock (waits, fades) or after one update (pictures, blurs), so twenty
    // updates a second reach the same steps and ends as sixty did, with a third of the
    // full-screen fades drawn.
    for (int i = 0; i < 200 && script.Update(); ++i) plTimeAdvanceMicros(50000);
    script.Stop(0);
    if (script.Start()) {
      plInScriptKey(1, true);
      qInPoll(0);
      if (script.Update()) __builtin_trap();  // Esc ends it
      plInScriptKey(1, false);
      qInPoll(0);
    }
  }
  qErrClearRecords();
  return 0;
}
