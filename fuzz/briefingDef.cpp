// Briefing definitions: any reader text as "briefing.qrd"; the section of the set "brief_c11"
// (else "default") read, its events and locators built over a fake mission waynet of two
// nodes, then frames of the sequence with the voice's cue counter stepping, a REPLAY and the
// end of loading. Nothing may crash, leak or read outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/briefingLoad.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "fuzzInput.h"
#include "fuzzScratch.h"
#include "fuzzScreen.h"
#include "pilot/pilotRecordView.h"
#include "qError.h"
#include "qPathNet.h"
#include "qTwoD.h"
#include "shell/briefing.h"
#include "shell/briefingCue.h"
#include "world/aiWaynet.h"
#include "world/mission.h"

namespace {

plWindow gWindow = nullptr;
CWaynet* gWaynet = nullptr;
bool gLoaded = false;
std::string gDir;  // where the input is written as briefing.qrd, the reader's only folder

bool loaded() { return gLoaded; }

void startOnce() {
  static bool started = [] {
    qErrSetEcho(0);
    gWindow = FuzzOpenScreen("BriefingFuzz", "briefing");
    gDir = FuzzScratchDir("briefingDef").string();
    // Files the briefing looks for and does not find are searched for from here, not from
    // wherever the fuzzer was started.
    std::filesystem::current_path(gDir);
    qRdrSetPath(gDir.c_str());
    // A lab record: becoming loaded launches nothing.
    SetPilotRecord(true, 0);
    CBriefingDialog::loadPoll = loaded;
    gWaynet = new CWaynet(PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, -1), "fuzz");
    gWaynet->AppendMarker(new CNavMarker(nullptr, "alpha", {0, 0, 60}, nullptr, 0, false, true, false, false, false));
    gWaynet->AppendMarker(new CNavMarker(nullptr, "bravo", {0, 0, -80}, nullptr, 0, false, true, false, false, false));
    Mission().missionWaynet = gWaynet;
    std::atexit([] {
      Mission().missionWaynet = nullptr;
      delete gWaynet;
      FuzzCloseScreen(gWindow);
    });
    return true;
  }();
  (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  startOnce();
  {
    std::ofstream out(gDir + "/briefing.qrd", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  gLoaded = false;
  {
    CBriefingDialog b("brief_c11");
    b.StartSequence();
    BriefingSetLoadProgress(0.5f);
    for (int i = 0; i < 12; ++i) {
      gBriefingCue.store(i / 2);
      b.Update(i % 3 ? 0.05f : 0.2f);
    }
    b.Replay();
    b.Update(0.02f);
    gLoaded = true;
    b.Update(0.02f);
    b.ShowReallocation(true);
    b.Update(0.02f);
  }
  return 0;
}
