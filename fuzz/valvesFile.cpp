// Fuzzes the valves file: any text is read as "valves.qrd" and built onto valves over a fixture
// of named entities (a plain one and a mech), then every valve the file names is set to 0, 1
// and 2 while the mission clock runs and the pending timers are polled; then all is cleared.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../test_support/standingVehicle.h"
#include "common/worldState.h"
#include "fuzzReader.h"
#include "mech/mech.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/valveReader.h"
#include "world/valves.h"

namespace {
using Mech = korv3test::StandingVehicle<CMech>;

gw_node* named(const char* name, float x, float z) {
  gw_node* node = gwObject3DNew();
  gwNodeSetDescription(node, name);
  gwObject3DSetTranslate(node, x, 0, z);
  return node;
}

// The strings at the top level of the text: the valve names it defines (and some others).
std::vector<std::string> topLevelNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  qRdrValue* root = qRdrParseText(reinterpret_cast<const char*>(data), size);
  if (root && root->type == Q_RDR_LIST)
    for (int i = 1; i <= qRdrItemCount(root) && names.size() < 64; ++i)
      if (root->list[i].type == Q_RDR_STRING && root->list[i].s) names.emplace_back(root->list[i].s);
  qRdrFree(root);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReaderSetUpOnce("valvesFile");
  FuzzWriteFile("valves.qrd", data, size);
  new CNamedEntity(named("gate", 10, 0));
  auto* mech = new Mech(named("m1", 0, 0), 1u);
  Mission().elapsed = 0;
  CMission& m = Mission();
  m.finished = m.failed = false;
  LoadValves();
  std::vector<std::string> names = topLevelNames(data, size);
  names.insert(names.end(), {"a", "b", "t"});
  float now = 0;
  for (int value : {0, 1, 2}) {
    for (const std::string& n : names) {
      if (CValve* v = ValveFind(n.c_str())) v->SetValue(value);
      now += 0.75f;
      Mission().elapsed = now;
      ValvePollTimers();
    }
  }
  Mission().elapsed = now + 1e6f;
  ValvePollTimers();
  ValveClearAll();
  (void)mech;
  NamedEntityListDeleteAll();
  qEntDestroyAll();
  gClsFreeScene();
  std::remove("valves.qrd");
  qErrClearRecords();
  return 0;
}
