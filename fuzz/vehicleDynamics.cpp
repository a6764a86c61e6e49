// Fuzzes the vehicle-type reader: any text is read as a vehicle file; every entry's dynamics
// list goes through ReadDynamicsParams on a ground vehicle whose node carries some support and
// collision nodes, then PlaceCollisionProbes.
#include <cstdint>
#include <cstdio>

#include "common/worldState.h"
#include "fuzzReader.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/groundVehicle.h"
#include "world/player.h"

namespace {
void child(gw_node* parent, const char* name, float x) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwObject3DSetTranslate(n, x, 0, 0);
  gwNodeAddChild(parent, n);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReaderSetUpOnce("vehicleDynamics");
  gClsInit();
  gClsStartScene();
  gw_node* world = gwWorldNew();
  SetMissionWorld(world);
  // The scene's model of the type, which every vehicle copies.
  gwNodeSetDescription(gwObject3DNew(), "fuzz");
  qRdrValue* file = qRdrParseText(reinterpret_cast<const char*>(data), size);
  const int n = file && file->type == Q_RDR_LIST ? qRdrItemCount(file) : 0;
  for (int i = 2; i <= n && i < 64; i += 2) {
    const qRdrValue* entry = &file->list[i];
    CGroundVehicle* v = CreateGroundVehicle(nullptr, "fuzz", "fuzz");
    if (!v) break;
    // Every other vehicle carries the nodes: three supports (one short) and all probes.
    if (i % 4 == 0) {
      child(v->GetNode(), "support00", 1);
      child(v->GetNode(), "support01", 2);
      child(v->GetNode(), "support02", 3);
      char name[24];
      for (int k = 0; k < 12; ++k) {
        std::snprintf(name, sizeof name, "collide%02d", k);
        child(v->GetNode(), name, static_cast<float>(k));
      }
    }
    int32_t probes = 0;
    const qRdrValue* dyn = entry->type == Q_RDR_LIST && qRdrItemCount(entry) >= 2 ? &entry->list[2] : entry;
    if (ReadDynamicsParams(v, dyn, "fuzz", "fuzz", &probes)) PlaceCollisionProbes(v);
    delete v;
  }
  qRdrFree(file);
  SetMissionWorld(nullptr);
  qEntDestroyAll();
  gClsTerminate();
  qErrClearRecords();
  return 0;
}
