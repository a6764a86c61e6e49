// Fuzzes the objectives file: any text is read as "objectives.qrd" into the four sets over a
// fixture of named entities and a player, then the mission update evaluates them for a few
// frames while valves change, entities die and the clock runs; the sets are then cleared.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/worldState.h"
#include "fuzzReader.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/valves.h"

namespace {
class Fixture : public CNamedEntity {
 public:
  using CNamedEntity::CNamedEntity;
};

gw_node* named(const char* name, float x, float z) {
  gw_node* node = gwObject3DNew();
  gwNodeSetDescription(node, name);
  gwObject3DSetTranslate(node, x, 0, z);
  return node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReaderSetUpOnce("objectives");
  const char* name = "fuzz_objectives.qrd";
  FuzzWriteFile(name, data, size);
  // The record kind comes from the first byte: lab, campaign, instant action, multiplayer,
  // training or the base record.
  const int kind = size > 0 ? static_cast<int>(data[0] % 6) - 1 : 1;
  SetPilotRecord(true, kind);
  auto* player = new Fixture(named("player", 0, 0));
  auto* a = new Fixture(named("mobilehq_01", 50, 0));
  auto* b = new Fixture(named("target_a", -50, 20));
  SetPlayerMech(player);
  SetFollowedEntity(player);
  CMission& m = Mission();
  m.finished = m.failed = false;
  m.elapsed = 0;
  ObjectivesLoad(name, "m1", &m.objectives);
  for (int frame = 0; frame < 8; ++frame) {
    if (frame == 2) ValveFindOrCreate("a")->SetValue(1);
    if (frame == 4) a->alive = 0;
    if (frame == 5) {
      const qVec3 to{0, 0, -200};
      player->SetPosition(&to);
    }
    if (frame == 6) b->alive = 0;
    m.Update(30.0f);
  }
  // The harness never hands its sets to the training sequence, so it destroys them itself
  // whatever the record kind (clearing alone keeps them for a training record).
  ObjectiveSetsDestroy(&m.objectives);
  ObjectiveSetsClear(&m.objectives);
  TrainingRecord().objectives.ClearSets();
  SetPlayerMech(nullptr);
  SetFollowedEntity(nullptr);
  NamedEntityListDeleteAll();
  ValveClearAll();
  gClsFreeScene();
  std::remove(name);
  qErrClearRecords();
  return 0;
}
