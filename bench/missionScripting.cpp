// KORV3_BENCH_OWN_MAIN
// Mission scripting: 200 objective conditions of every type evaluated per update over 20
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

#include "common/commands.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qInput.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qSettings.h"
#include "standingVehicle.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/missionServices.h"
#include "world/objective.h"
#include "world/valveReader.h"
#include "world/valves.h"

namespace {

double usSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count();
}

// The new node is named before it joins the world and stands at height 0. The returned pointer is
// for whoever builds an entity or camera on it.
gw_node* place(gw_node* world, const std::string& name, float x, float z) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name.c_str());
  gwObject3DSetTranslate(n, x, 0, z);
  gwNodeAddChild(world, n);
  return n;
}

// Builds one condition from its type name and parameter text. The value tree is freed on both
// outcomes, so only the condition survives the call, and the caller owns it. Null means that the
// text gave no value or that the type refused it.
CObjective* parse(const char* type, const std::string& params) {
  qRdrValue* v = qRdrParseText(params.data(), params.size());
  CObjective* o = v ? ParseObjectiveCondition(type, v) : nullptr;
  qRdrFree(v);
  return o;
}

}  // namespace

// Setup runs from the general to the particular: reader and class tables, world, player, entities,
// command, then the conditions that refer to them. The valve chain is loaded after the conditions
// are timed, so its 100 valves are no part of the first figure.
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
  player->weaponSet = new CWeaponSet(player);
  SetPlayerMech(player);
  SetFollowedEntity(player);
  GameCameraCreate(place(world, "camera", 0, 0), world);
  // The pointers are not kept here; NamedEntityListDeleteAll takes the entities down at the end.
  // They stand in a slanted row, from e0 at (50, 0) to e19 at (69, 570).
  for (int i = 0; i < 20; ++i) new CNamedEntity(place(world, "e" + std::to_string(i), 50.0f + i, 30.0f * i));
  // A player command bound to a key, a joystick button and a mouse button.
  qInCmdMapInit(16, nullptr);
  // The User_Command condition below names CMD_BENCH, so the command is registered before any
  // condition is parsed.
  CmdRegister(5, 0, 0x15, 0, 2, 3, "CMD_BENCH");

  // The 19 types in turn up to 200 conditions.
  struct Type {
    const char* type;
    std::string (*params)(const std::string& entity);
  };
  // The parameters are picked so that the tests stay unmet. The player is placed at the origin,
  // about 1273 units from the point (900, 900) whose radius is 5, and the limit of 1e6 s is far
  // above the largest elapsed time the loop sets. The lambdas capture nothing, which lets them
  // convert to the plain function pointer in Type.
  const Type types[] = {
      {"destroy_entity", [](const std::string& e) { return e; }},
      {"node_change", [](const std::string& e) { return "node ( " + e + " ) state ( hidden )"; }},
      {"reach_area", [](const std::string&) { return std::string("point ( 900 0 900 ) radius ( 5 )"); }},
      {"reach_velocity", [](const std::string&) { return std::string("test ( GT ) velocity ( 100 )"); }},
      {"aim_at_object", [](const std::string& e) { return "node ( " + e + " )"; }},
      {"target_object", [](const std::string& e) { return "entity ( " + e + " ) part ( larm )"; }},
      {"time_limit", [](const std::string&) { return std::string("1e6"); }},
      {"valve_change", [](const std::string&) { return std::string("valve ( never ) value ( 7 )"); }},
      {"view_object", [](const std::string& e) { return "entity ( " + e + " )"; }},
      {"face_object", [](const std::string& e) { return "entity ( " + e + " )"; }},
      {"heat_warning", [](const std::string&) { return std::string(""); }},
      {"User_Command", [](const std::string&) { return std::string("cmd ( CMD_BENCH )"); }},
      {"joystick_press", [](const std::string&) { return std::string("button ( 3 )"); }},
      {"key_press", [](const std::string&) { return std::string("key ( KEY_CTRL KEY_SHIFT )"); }},
      {"mouse_press", [](const std::string&) { return std::string("button ( middle )"); }},
      {"obj_list",
       [](const std::string& e) { return "list ( valve_change ( valve ( never ) ) destroy_entity ( " + e + " ) )"; }},
      {"weapon_fire", [](const std::string&) { return std::string("weapon ( AC5 )"); }},
      {"weapon_select", [](const std::string&) { return std::string("weapon ( AC5 )"); }},
      {"weapon_group_select", [](const std::string&) { return std::string("group ( 4 )"); }},
  };
  std::vector<std::unique_ptr<CObjective>> conditions;
  // Types repeat every 19 steps and entities every 20, so no pairing of type and entity comes
  // twice within 200. As 200 is 10 x 19 + 10, the first ten types occur 11 times and the other
  // nine 10 times.
  for (int i = 0; conditions.size() < 200; ++i) {
    const Type& t = types[i % (sizeof types / sizeof types[0])];
    conditions.emplace_back(parse(t.type, t.params("e" + std::to_string(i % 20))));
    if (!conditions.back()) {
      std::fprintf(stderr, "missionScripting: %s was not built\n", t.type);
      return 1;
    }
  }
  double perUpdate = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t = std::chrono::steady_clock::now();
    int held = 0;
    for (int u = 0; u < 2000; ++u) {
      // Mission time runs on from round to round instead of restarting: round 1 begins at 2000 x
      // 0.02 = 40 s, and the last update of round 4 is at 9999 x 0.02 = 199.98 s.
      Mission().elapsed = static_cast<float>(round * 2000 + u) * 0.02f;
      // A true answer is counted rather than acted on. Any count above zero means the workload
      // differs from the one intended, and it is reported after the round's time is taken.
      for (auto& c : conditions) held += c->Update() ? 1 : 0;
    }
    perUpdate = std::min(perUpdate, usSince(t) / 2000.0);
    if (held) std::fprintf(stderr, "missionScripting: %d conditions held\n", held);
  }

  // v0 -> v1 -> ... -> v99 by update actions; ten combinations watch every tenth valve.
  {
    // The enclosing block closes the stream, so the whole file is on disk before LoadValves runs.
    // v99 gets no line of its own and appears only as the target of v98.
    std::ofstream f("valves.qrd");
    for (int i = 0; i < 99; ++i) f << "v" << i << " ( update ( v" << i + 1 << " ) )\n";
    // Each combination names two valves five apart: k = 3 writes c3 over v30 and v35, and the last
    // one, c9, watches v90 and v95.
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
  // One untimed change shows whether the chain is passed to its end. If the listener on v99 hears
  // nothing, the run still goes on, but the figure then covers a shorter chain.
  head->SetValue(3);
  if (!tail->heard) std::fprintf(stderr, "missionScripting: the nesting guard cuts the chain before v99\n");
  double perChange = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t = std::chrono::steady_clock::now();
    // The values alternate 2, 1, 2, 1 and a round ends on 1, so every call gives the head a value
    // other than the one set before it. The 3 set above keeps this true for the first call as
    // well.
    for (int c = 0; c < 2000; ++c) head->SetValue(c & 1 ? 1 : 2);
    perChange = std::min(perChange, usSince(t) / 2000.0);
  }
  std::remove("valves.qrd");
  // The conditions are destroyed first, while the valves, entities and command map they were
  // parsed against still exist.
  conditions.clear();
  ValveClearAll();
  NamedEntityListDeleteAll();
  GameCameraDelete();
  qInCmdMapTerm();
  qSettingsTerm();
  // Both globals point at the player mech, so they are cleared before the entities are destroyed.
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
