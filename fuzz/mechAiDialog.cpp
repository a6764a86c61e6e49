// The Mech AI dialog's model driven by bytes over two AI vehicles: page and sub-page changes,
// edits of any field with any text, clicks, list choices, vehicle switches, Apply and Refresh.
// Nothing may crash or leak, and the checked values never take a refused text: the skin stays
// in 0..100, the accuracy in 0..1000, the pilot name within 32 characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../test_support/standingVehicle.h"
#include "ai/aiPilot.h"
#include "ai/aivReader.h"
#include "common/worldState.h"
#include "devtools/mechAiDialog.h"
#include "devtools/netEditDialog.h"
#include "devtools/openDialogs.h"
#include "devui/plDevUi.h"
#include "fuzzReader.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qGame.h"
#include "world/entities.h"
#include "world/valves.h"

namespace {

class FuzzPilot : public CAiPilot {
 public:
  FuzzPilot() : CAiPilot(nullptr, CAiPilotParams()) {}
  void AfterThink(float) override {}
};

class Vehicle : public korv3test::StandingVehicle<CVehicle> {
 public:
  Vehicle(gw_node* node, uint32_t team) : StandingVehicle<CVehicle>(node, team) {}
  CController* GetController() override { return pilot; }
  FuzzPilot* pilot = nullptr;
};

gw_node* named(const char* name, float x, float z) {
  gw_node* node = gwObject3DNew();
  gwNodeSetDescription(node, name);
  gwObject3DSetTranslate(node, x, 0, z);
  return node;
}

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

void check(const CAiPilotParams& p) {
  if (p.block.skin < 0 || p.block.skin > 100) std::abort();
  if (!(p.block.accuracy >= 0 && p.block.accuracy <= 1000)) std::abort();
  if (std::string(p.pilotName.c_str()).size() > 32) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReaderSetUpOnce("mechAiDialog");
  FuzzPilot pilots[2];
  const char* names[2] = {"ai_one", "ai_two"};
  for (int i = 0; i < 2; ++i) {
    auto* v = new Vehicle(named(names[i], 100.0f * i, 0), 2u);
    v->pilot = &pilots[i];
    pilots[i].SetOwner(v);
    v->Update();
  }
  CMechAiDialog* d = MechAiDialogOpen();
  Bytes in{data, size};
  while (in.n && d) {
    const uint8_t op = in.next();
    // The control an operation works on, picked from the list as it is now (no copy of it per
    // operation: that was a tenth of the target's time in allocations).
    const std::vector<CDevControl>& controls = std::as_const(*d).Controls();
    const CDevControl* c = &controls[in.next() % controls.size()];
    switch (op % 9) {
      case 0: d->SelectPage(in.next() % 8); break;
      case 1: d->SelectAttackPage(in.next() % 6); break;
      case 2: {
        std::string text;
        for (size_t len = in.next() % 48; len && in.n; --len) text.push_back(static_cast<char>(in.next()));
        d->SetText(c->id, text, c->page);
        break;
      }
      case 3:
        // OK and Cancel close the dialog: it is opened again.
        d->Click(c->id, c->page);
        if (!gMechAiDialog) d = MechAiDialogOpen();
        break;
      case 4: d->Select(c->id, static_cast<int>(in.next()) - 1, c->page); break;
      case 5: d->Select(1239, static_cast<int>(in.next() % 4) - 1); break;
      case 6: d->Click(12321); break;
      case 7: d->Click(1237); break;
      case 8: d->LeaveEdit(c->id, c->page); break;
    }
    if (!gMechAiDialog) d = MechAiDialogOpen();
    for (const FuzzPilot& p : pilots) check(p);
    check(d->Params());
  }
  if (CNetEditDialog* net = gNetEditDialog) net->Close();
  if (d) d->Close();
  // The windows closed stay listed until the next frame removes them, as the game's frame
  // does; without one they piled up across inputs, and every input then ended with more
  // allocations than frees, which costs a whole-heap leak scan.
  plDevUiFrame(plDevUiInput{}, 0.0f, 640, 480);
  if (CQGameApp* app = qGameGetApp()) app->Activate();
  AiVehicleDefList().Free();
  ValveClearAll();
  qEntDestroyAll();
  gClsFreeScene();
  qErrClearRecords();
  return 0;
}
