// Fuzzes the world settings: any text is read as "world.qrd" over a fixture scene (a world with
// a sun named "sunlight" and a fog node, the game world object over it), in software and in
// hardware mode; the effects are switched off and on, the fluctuation advanced, and the block
// reset.
#include <cstdint>
#include <cstdio>

#include "fuzzReader.h"
#include "qClass.h"
#include "qError.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qVideo.h"
#include "world/gameInterp.h"
#include "world/mission.h"

namespace {
gw_node* gWorld = nullptr;

void setUpOnce() {
  if (!FuzzReaderSetUpOnce("worldSettings")) return;
  gModInit();
  CQInterp* in = GameInterp();
  for (const char* line : {"NewWorld world1", "LightNew sunlight", "LightSetDirectedSource", "FindNode world1",
                           "WorldAddLight sunlight", "NewObject3D haze"})
    in->Execute(line);
  gWorld = gwListFindNode(GW_LIST_ALL, "world1");
  GameWorldCreate(gWorld);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  const char* name = "fuzz_world.qrd";
  FuzzWriteFile(name, data, size);
  CMission& m = Mission();
  qVidHardwareMode = size > 0 && (data[0] & 1) ? 1 : 0;
  m.ReadWorldSettings(name, "m1");
  WorldLightEffectSwitch(&m.settings, false);
  WorldLightEffectSwitch(&m.settings, true);
  WorldLightEffectAdvance(&m.settings, 0.5f);
  m.ResetWorldSettings();
  qVidHardwareMode = 0;
  std::remove(name);
  qErrClearRecords();
  return 0;
}
