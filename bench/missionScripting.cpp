// KORV3_BENCH_OWN_MAIN
// Mission scripting: 200 objective conditions of every built type evaluated per update over 20
// entities (none of them ever holds, so every one makes its test), and one change passed
// through a chain of 100 valves with update actions and ten combinations. Best of several
// rounds, wall-clock time on one core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QRdrValve.h"
#include "entities.h"
#include "mechLeast.h"
#include "mech_objective.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "standingVehicle.h"
#include "valves.h"
#include "worldLeast.h"

namespace {

double usSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count();
}

gw_node* place(gw_node* world, const std::string& name, float x, float z) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name.c_str());
  gwObject3DSetTranslate(n, x, 0, z);
  gwNodeAddChild(world, n);
  return n;
}

CObjective* parse(const char* type, const std::string& params) {
  qRdrValue* v = qRdrParseText(params.data(), params.size());
  CObjective* o = v ? ParseObjectiveCondition(type, v) : nullptr;
  qRdrFree(v);
  return o;
}

}  // namespace

int main() {
  qErrSetEcho(0);
  qListPoolInit(256);
  qRdrInit(nullptr);
  gClsInit();
  gClsStartScene();
  gModInit();
  gModCreateModelArray();
  gw_node* world = gwWorldNew();
  gwWorldSetExtents(world, 4000.0f, -4000.0f);
  gwWorldSetPartition(world, 100, -100);
  SetMissionWorld(world);
  auto* player = new korv3test::StandingVehicle<CMech>(place(world, "player", 0, 0), 1u);
  SetPlayerMech(player);
  SetFollowedEntity(player);
  for (int i = 0; i < 20; ++i) new CNamedEntity(place(world, "e" + std::to_string(i), 50.0f + i, 30.0f * i));

  // 25 of each of the eight built types.
  std::vector<std::unique_ptr<CObjective>> conditions;
  for (int i = 0; i < 25; ++i) {
    const std::string e = "e" + std::to_string(i % 20);
    conditions.emplace_back(parse("destroy_entity", e));
    conditions.emplace_back(parse("reach_area", "point ( 900 0 900 ) radius ( 5 )"));
    conditions.emplace_back(parse("valve_change", "valve ( never ) value ( 7 )"));
    conditions.emplace_back(parse("time_limit", "1e6"));
    conditions.emplace_back(parse("node_change", "node ( " + e + " ) state ( hidden )"));
    conditions.emplace_back(parse("reach_velocity", "test ( GT ) velocity ( 100 )"));
    conditions.emplace_back(parse("face_object", "entity ( " + e + " )"));
    conditions.emplace_back(
        parse("obj_list", "list ( valve_change ( valve ( never ) ) destroy_entity ( " + e + " ) )"));
  }
  for (auto& c : conditions)
    if (!c) {
      std::fprintf(stderr, "missionScripting: a condition was not built\n");
      return 1;
    }
  double perUpdate = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t = std::chrono::steady_clock::now();
    int held = 0;
    for (int u = 0; u < 2000; ++u)
      for (auto& c : conditions) held += c->Update() ? 1 : 0;
    perUpdate = std::min(perUpdate, usSince(t) / 2000.0);
    if (held) std::fprintf(stderr, "missionScripting: %d conditions held\n", held);
  }

  // v0 -> v1 -> ... -> v99 by update actions; ten combinations watch every tenth valve.
  {
    std::ofstream f("valves.qrd");
    for (int i = 0; i < 99; ++i) f << "v" << i << " ( update ( v" << i + 1 << " ) )\n";
    for (int k = 0; k < 10; ++k)
      f << "c" << k << " ( any_nonzero namelist ( v" << k * 10 << " v" << k * 10 + 5 << " ) )\n";
  }
  LoadValves();
  CValve* head = ValveFind("v0");
  // Whether a change reaches the end of the chain: notifications nested more than 64 deep stop.
  struct Count : CValveListener {
    void OnValveChanged(CValve*) override { ++heard; }
    int heard = 0;
  };
  auto* tail = new Count;
  ValveFind("v99")->AddListener(tail);
  head->SetValue(3);
  if (!tail->heard) std::fprintf(stderr, "missionScripting: the nesting guard cuts the chain before v99\n");
  double perChange = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t = std::chrono::steady_clock::now();
    for (int c = 0; c < 2000; ++c) head->SetValue(c & 1 ? 1 : 2);
    perChange = std::min(perChange, usSince(t) / 2000.0);
  }
  std::remove("valves.qrd");
  conditions.clear();
  ValveClearAll();
  NamedEntityListDeleteAll();
  SetPlayerMech(nullptr);
  SetFollowedEntity(nullptr);
  qEntDestroyAll();
  gClsTerminate();
  gModShutdown();
  qRdrTerm();
  std::printf("missionScripting: conditions %.2f us per update, valve chain %.2f us per change\n", perUpdate,
              perChange);
  return 0;
}
