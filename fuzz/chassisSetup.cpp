// Fuzzes acquiring a chassis record from a definition: the input is the sample chassis'
// definition file, read beside the sample library's models and motions. Any text gives an
// invalid record that answers null, or a record whose camera modes, gait ranges, motions, HUD
// and skin instance are built from what was read (missing or malformed sections keep
// defaults); it is used, released and freed without leaks.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../tools/motionSample.h"
#include "../tools/sampleData.h"
#include "core/plCore.h"
#include "fuzzKept.h"
#include "fuzzScratch.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/mechSkin.h"
#include "qArchive.h"
#include "qError.h"
#include "qModel.h"
#include "qReader.h"
#include "qSIScript.h"
#include "world/gameCamera.h"

namespace {

uint32_t writeScript(plFileHandle file, void* user) {
  const int64_t before = plFileSeek(file, 0, PL_SEEK_CURRENT);
  static_cast<CQSIScript*>(user)->Write(file);
  return uint32_t(plFileSeek(file, 0, PL_SEEK_CURRENT) - before);
}

// The engine started once, in a scratch folder holding the sample library and motions.
bool start() {
  const std::filesystem::path dir = FuzzScratchDir("chassisSetup");
  std::filesystem::current_path(dir);
  if (setenv("KORV3_HOME", (dir / "home").c_str(), 1) != 0) return false;
  qListPoolInit(64);
  qRdrInit(nullptr);
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qImgInit(nullptr, 0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  plMkdirs("qbd");
  const std::vector<const gw_node*> trees = sampledata::thrennTrees();
  if (!nodetree::write("qbd/mechlib.qbd", trees)) return false;
  CQArchive motions;
  if (!motions.Create("qbd/motion.qbd")) return false;
  for (const auto& [name, text] : motionsample::all()) {
    CQSIScript script;
    if (!script.ParseText(text)) return false;
    if (const float d = motionsample::cycleDistance(name); d > 0) script.cycleDistance = d;
    motions.AddEntryWith(name.c_str(), writeScript, &script);
  }
  return motions.Close() && CQSIScript::OpenArchive("qbd\\motion.qbd");
}

// What an input gave: whether a record came, its gait table, what the setup reported and
// what it left in the node pool, model array and material table before the record went.
struct Outcome {
  bool acquired = false;
  std::vector<uint32_t> gait;  // the table's bits: a NaN read from the input equals itself
  std::string reports;
  int nodes = 0, models = 0, materials = 0, messages = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome run(const uint8_t* data, size_t size) {
  Outcome out;
  // A fresh scene, library and material table for each definition: nothing of the last one
  // is left. The table is emptied because setting up a skin rewrites the library's shared
  // materials in place, so the next read of the library could no longer find them and made
  // new ones: each input left a few materials behind, the table filled after some 9,000
  // inputs, and from then on every lookup walked all 32,000 and every new one failed.
  gClsFreeScene();
  gClsStartScene();
  gModMatlTableReset();
  CMechLib::OpenModelLibrary(CMechLib::kModelLibraryPath);
  if (CMechData* record = CMechData::Acquire(3, true)) {
    out.acquired = true;
    for (int k = 0; k < CMechData::kMotionKinds; ++k) delete record->CopyMotion(k);
    for (int k = 0; k < CMechData::kCannedKinds; ++k) delete record->CopyCannedMotion(k);
    float table[2 * CMechData::kMotionKinds];
    record->GetGaitTable(table, 10.0f);
    out.gait.resize(std::size(table));
    std::memcpy(out.gait.data(), table, sizeof table);
    if (CCameraMode* m = record->GetDefaultCameraMode()) m->SetView(1);
    record->GetHud();
    CMechSkin* skin = nullptr;
    if (gw_node* body = record->CopyModelTree(&skin)) gwNodeDeleteTree(body);
    delete skin;
    record->Release();
  }
  out.nodes = gwNodeCountUsed();
  out.models = gModModelCount();
  out.materials = gModMatlGetUsedCount();
  out.messages = CMechData::ShowPendingMessages();
  CMechData::FreeAll();
  CMechLib::Unload();
  // The scene goes with the input: kept for the next one, its allocations made the counts of
  // an input's allocations and frees differ whenever two scenes did, and every such input
  // cost a whole-heap leak scan.
  gClsFreeScene();
  for (const qErrRecord& r : qErrRecords()) out.reports += std::to_string(r.errClass) + r.message + "\n";
  qErrClearRecords();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  static const bool ready = start();
  if (!ready) std::abort();
  if (!plWriteFileAtomic("dfn_threnn.qrd", std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const Outcome first = run(data, size);
  // The first inputs of a process and every 256th after them run again at once: what an
  // input leaves behind must not change what the next one gives.
  if (FuzzCheckThisInput() && !(run(data, size) == first)) std::abort();
  return 0;
}
