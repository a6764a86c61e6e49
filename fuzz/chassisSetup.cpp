// Fuzzes the chassis record's set-up from a definition: any reader text gives a record whose
// camera modes, gait ranges, motions and skin instance are built from what was read (missing
// or malformed sections keep defaults), used and freed without leaks.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/plCore.h"
#include "gameCamera.h"
#include "mechReader.h"
#include "mech_data.h"
#include "qError.h"
#include "qReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  static const bool home = [] {
    const std::string dir = plTempDir() + "korv3-chassis-fuzz." + std::to_string(getpid());
    return setenv("KORV3_HOME", dir.c_str(), 1) == 0;
  }();
  (void)home;
  qRdrValue* tree = qRdrParseText(reinterpret_cast<const char*>(data), size);
  if (!tree) return 0;
  auto* def = new CMechDefinition(3, tree);
  def->Parse();
  auto* record = new CMechData(3, "threnn");
  record->lodRange[0] = def->switchDistances[0];
  record->lodRange[1] = def->switchDistances[1];
  record->UpdateSwitchDistances();
  record->SetupCameras(def->tree, 1.0f);
  float speed = 0;
  if (const CMechConfig* c = def->configs ? def->configs->Get(0) : nullptr) speed = c->engine.GetSpeed(55, 1);
  record->SetupAnimations(def->tree, speed);
  record->LoadEffects();
  record->BuildTerrainTable();
  for (int k = 0; k < CMechData::kMotionKinds; ++k) delete record->CopyMotion(k);
  if (CCameraMode* m = record->GetDefaultCameraMode()) m->SetView(1);
  if (def->skins) {
    std::unique_ptr<CMechSkin> instance(
        CMechSkinList::MakeInstance(def->skins->GetSkin(0), def->skins->GetDamageSet()));
    def->skins->ApplyToTrees(nullptr, nullptr, nullptr, def->skins->GetSkin(0));
  }
  CMechData::FreeAll();
  delete def;
  qErrClearRecords();
  return 0;
}
