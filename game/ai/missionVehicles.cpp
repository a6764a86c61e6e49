// Player and vehicle creation: the mission's vehicles from the AI vehicle file, the lance,
// instant-action opponents and allies, and the vehicle-type reader.
#include "world/debugVehicle.h"
#include "world/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aiControllers.h"
#include "ai/aiNetEdit.h"
#include "ai/missionPerturbation.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qError.h"
#include "qModel.h"
#include "qPathNet.h"
#include "qRandom.h"
#include "qReader.h"
#include "qWeapon.h"
#include "world/aiNet.h"
#include "world/aiOrderNets.h"
#include "world/entities.h"
#include "world/groundVehicle.h"
#include "world/mobileFieldBase.h"
#include "world/vehicleDynamics.h"
#include "world/vehicleNames.h"
#include "world/vehiclePathNet.h"
#include "world/vehicles.h"

namespace {

// State that lives across the functions here: the gravity last read from the player file, and the
// node whose action callback drives GameTimeTick. CreateMissionVehicles makes the node once and
// reuses it; UnloadMissionVehicles deletes it and nulls the pointer so the next mission makes a
// fresh one.
struct PlayerState {
  float nominalGravity = 60.0f;
  gw_node* tickNode = nullptr;
} gPlayer;

constexpr int kRecordCampaign = 1, kRecordInstantAction = 2, kRecordMultiplayer = 3;

// One row per wave, 1 to 20, with up to six opponents as {chassis, index in that chassis's
// configuration list}. A chassis of -1 is an empty place that InstantAction skips. Wave 1, for
// example, is chassis 8 with configuration 0 and chassis 11 with configuration 3.
const WaveEntry kWaves[20][6] = {
    {{8, 0}, {11, 3}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}},  {{8, 0}, {8, 0}, {3, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{14, 2}, {14, 3}, {14, 0}, {-1, 0}, {-1, 0}, {-1, 0}}, {{12, 0}, {12, 2}, {11, 2}, {11, 0}, {-1, 0}, {-1, 0}},
    {{3, 0}, {3, 0}, {13, 2}, {-1, 0}, {-1, 0}, {-1, 0}},   {{10, 0}, {13, 0}, {13, 1}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{14, 4}, {14, 0}, {10, 0}, {10, 0}, {12, 2}, {-1, 0}}, {{17, 3}, {17, 0}, {17, 1}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{9, 0}, {9, 2}, {18, 0}, {18, 3}, {-1, 0}, {-1, 0}},   {{10, 0}, {12, 0}, {14, 2}, {9, 1}, {3, 0}, {-1, 0}},
    {{18, 2}, {5, 0}, {5, 0}, {17, 2}, {13, 1}, {-1, 0}},   {{2, 1}, {2, 3}, {2, 4}, {9, 0}, {10, 0}, {5, 0}},
    {{0, 0}, {0, 0}, {1, 0}, {1, 2}, {1, 3}, {-1, 0}},      {{6, 2}, {6, 1}, {6, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
    {{9, 1}, {9, 4}, {9, 4}, {16, 0}, {16, 0}, {-1, 0}},    {{15, 0}, {1, 0}, {5, 0}, {5, 0}, {17, 0}, {17, 1}},
    {{4, 0}, {4, 2}, {4, 3}, {9, 0}, {13, 0}, {-1, 0}},     {{6, 1}, {6, 2}, {15, 1}, {15, 2}, {-1, 0}, {-1, 0}},
    {{16, 0}, {16, 0}, {16, 0}, {17, 1}, {9, 3}, {4, 0}},   {{6, 0}, {6, 0}, {6, 1}, {6, 1}, {6, 2}, {6, 2}},
};

// Skins of a chassis's skin list (the sample chassis carry eight).
constexpr int kSkinCount = 8;

// The vehicles' weapon-damage entry: the hit goes to the vehicle's controller.
int vehicleWeaponHit(void* user, const QWepType* type, const gw_di_hit* hit, float damage) {
  // The user pointer is the vehicle that CreateBasicVehicle registered with the callback. The
  // controller is told before the damage is applied, while the vehicle is still as it was when
  // hit. A vehicle outside the ground family only has its controller told, and answers 0.
  CVehicle* v = static_cast<CVehicle*>(user);
  if (CController* c = v ? v->GetController() : nullptr) c->OnHit(type, hit, damage, nullptr);
  // A ground vehicle takes the damage itself (health, knock-back, destruction).
  if (CGroundVehicle* g = v ? v->AsGroundVehicle() : nullptr) return g->OnWeaponHit(type, hit, damage);
  return 0;
}

// The team code and the priority order are changed together here. Setting a team code directly
// would leave the old order in use.
void setTeams(CWorldEntity* e, uint32_t code) {
  e->SetTeamCode(code);
  InvalidatePriorityOrder();
}

bool startsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The index in its chassis's configuration list of the configuration a slot holds a copy of
// (found by name); -1 for the chassis default or a configuration not in the list.
int slotConfigIndex(const CMechSlot& slot) {
  // The slot owns a copy, so its pointer is not an element of the chassis's list. The name leads
  // back to the list's own entry, and that entry gives the index ApplyConfig takes.
  if (!slot.config) return -1;
  const CMechDefinition* def = CMechLib::ChassisDefinition(slot.chassisId);
  if (!def || !def->configs) return -1;
  return def->configs->IndexOf(def->configs->Find(slot.config->name.c_str()));
}

// The numbers after a key inside a list, from 1.
const qRdrValue* keyValue(const qRdrValue* list, const char* key) { return list ? qRdrFind(list, key) : nullptr; }

// Up to n numbers of a key's list (or one number standing alone): how many were numbers.
int readNumbers(const qRdrValue* list, const char* key, float* out, int n, const char* name) {
  // The caller fills out with defaults first, and only values that were read overwrite them. With
  // defaults 10 and 30, a "rates" list holding just 15 gives 15 and 30, answers 1 and reports the
  // short list. A missing key leaves everything alone without a report.
  const qRdrValue* v = keyValue(list, key);
  if (!v) return 0;
  if (v->type == Q_RDR_INT || v->type == Q_RDR_FLOAT) {
    out[0] = v->type == Q_RDR_INT ? static_cast<float>(v->i) : v->f;
    return 1;
  }
  if (v->type != Q_RDR_LIST) {
    Q_REPORT(1, "vehicle.qrd: %s: %s: expected numbers, defaults kept", name, key);
    return 0;
  }
  const int items = qRdrItemCount(v);
  int got = 0;
  for (int i = 1; i <= items && i <= n; ++i) {
    const qRdrValue& e = v->list[i];
    if (e.type == Q_RDR_INT)
      out[i - 1] = static_cast<float>(e.i);
    else if (e.type == Q_RDR_FLOAT)
      out[i - 1] = e.f;
    else {
      // The bad value's place is passed over, not closed up, so the numbers after it still land at
      // their own index.
      Q_REPORT(1, "vehicle.qrd: %s: %s: value %d is not a number, default kept", name, key, i);
      continue;
    }
    ++got;
  }
  if (items < n) Q_REPORT(1, "vehicle.qrd: %s: %s: %d of %d values, the rest keep their defaults", name, key, items, n);
  return got;
}

// A list of vec3 points (each a list of three numbers) into out; how many were read.
int readPoints(const qRdrValue* list, const char* key, qVec3* out, int capacity, const char* name, int* given) {
  // Answers -1 when the key is missing or is no list, which the caller takes as "no points at all"
  // and refuses the vehicle. An empty list answers 0 and is accepted. The given count is the
  // list's full length, even beyond the capacity.
  const qRdrValue* v = keyValue(list, key);
  *given = 0;
  if (!v || v->type != Q_RDR_LIST) return -1;
  const int items = qRdrItemCount(v);
  *given = items;
  int n = 0;
  for (int i = 1; i <= items && n < capacity; ++i) {
    const qRdrValue& e = v->list[i];
    // All three items are checked before the conversion, so a malformed point never reaches
    // qRdrToVec3 and p keeps its zeros. The point is still stored, because dropping it would shift
    // every later point to another index.
    bool ok = e.type == Q_RDR_LIST && qRdrItemCount(&e) >= 3;
    for (int k = 1; ok && k <= 3; ++k) ok = e.list[k].type == Q_RDR_INT || e.list[k].type == Q_RDR_FLOAT;
    float p[3] = {0, 0, 0};
    if (!ok || !qRdrToVec3(&e, p)) {
      Q_REPORT(1, "vehicle.qrd: %s: %s: point %d is not three numbers, taken as 0 0 0", name, key, i);
    }
    out[n++] = {p[0], p[1], p[2]};
  }
  if (items > capacity)
    Q_REPORT(1, "vehicle.qrd: %s: %s: %d points, only the first %d are used", name, key, items, capacity);
  return n;
}

// A node's translation, the node switched off.
qVec3 takePoint(gw_node* n) {
  float t[3] = {0, 0, 0};
  gwObject3DGetTranslate(n, t);
  gwNodeSetActive(n, 0);
  return {t[0], t[1], t[2]};
}

CVehicleController* vehicleControllerOf(CVehicle* v) {
  CController* c = v ? v->GetController() : nullptr;
  return c ? c->AsVehicleController() : nullptr;
}

}  // namespace

uint32_t TeamMaskFromCode(uint32_t code) { return TeamMasksFromCode(code).team; }

bool IsAllyMask(const CWorldEntity* entity, uint32_t mask) { return entity && (entity->allies & mask) != 0; }

// Follows the number to a path net, then to an AI net, then to an order net. A number that finds
// nothing, or finds a net of another kind, ends as null, and the factories below take null as
// "this vehicle has no home net".
CAiNet* HomeOrderNet(int32_t homeNet) {
  CQPathNet* net = PathNetFind(homeNet);
  CAiNet* ai = net ? net->AsAiNet() : nullptr;
  COrderNet* order = ai ? ai->AsOrderNet() : nullptr;
  return order;
}

// Waves outside 1 to 20 are clamped, not refused: 0 gives the first row and 25 gives the last, so
// the caller can read six entries without a null test.
const WaveEntry* InstantActionWaveRow(int32_t wave) {
  const int32_t w = wave < 1 ? 1 : wave > 20 ? 20 : wave;
  return kWaves[w - 1];
}

// The file is one flat list of pairs, a type name followed by its list, with items counted from 1.
// Hence the step of two and the test on i + 1, which ignores a name without a partner. The first
// matching name decides: if its partner is no list the answer is null, and later pairs are not
// tried.
const qRdrValue* VehicleTypeEntry(const qRdrValue* file, const char* type) {
  if (!file || !type || file->type != Q_RDR_LIST) return nullptr;
  const int n = qRdrItemCount(file);
  for (int i = 1; i + 1 <= n; i += 2)
    if (file->list[i].type == Q_RDR_STRING && std::strcmp(file->list[i].s, type) == 0)
      return file->list[i + 1].type == Q_RDR_LIST ? &file->list[i + 1] : nullptr;
  return nullptr;
}

// ---- factories ---------------------------------------------------------------------------------

CController* CreateAiMechController(CAiNet* provider, const CAiVehicleDef* d) {
  if (!d) return nullptr;
  // The controller is made before its mech exists, so the mech argument is null here.
  // CMech::Create receives the controller afterwards.
  return CreateAiMechController(static_cast<CMech*>(nullptr), provider, *d);
}

CController* CreateAiVehicleController(CAiNet* provider, const CAiVehicleDef* d) {
  if (!d) return nullptr;
  return CreateAiVehicleController(static_cast<CVehicle*>(nullptr), provider, *d);
}

// Builds in a fixed order: order net, controller, mech, then skin, teams and place. Each failure
// undoes what was made so far and answers null, so the caller never gets a half-built mech. A null
// provider falls back to the definition's home net, which lancemates and allies override with the
// player's order set.
CMech* CreateAiMech(const char* name, int32_t chassis, const CAiVehicleDef* d, CAiNet* provider) {
  if (!d) return nullptr;
  const char* m = name ? name : "";
  if (!provider) provider = HomeOrderNet(d->block.homeNetId);
  if (!provider) {
    Q_REPORT(1, "no mech net %d found for %s (%d)", d->block.homeNetId, m, chassis);
    Q_REPORT(1, "ignoring %s (%d)", m, chassis);
    return nullptr;
  }
  CController* controller = CreateAiMechController(provider, d);
  if (!controller) {
    Q_REPORT(1, "failed to create controller for %s (%d)", m, chassis);
    Q_REPORT(1, "ignoring %s (%d)", m, chassis);
    return nullptr;
  }
  CMech* mech = CMech::Create(chassis, controller, d->block.configuration, m);
  if (!mech) {
    Q_REPORT(1, "failed to create mech for %s (%d)", m, chassis);
    // No mech took the controller over, so it is deleted here. Once Create has succeeded the mech
    // owns it, and deleting both would free it twice.
    delete controller;
    Q_REPORT(1, "ignoring %s (%d)", m, chassis);
    return nullptr;
  }
  // Skin 0 and numbers outside 1 to 7 leave the skin the mech was created with.
  if (d->block.skin >= 1 && d->block.skin <= 7 && d->block.skin < kSkinCount) mech->SetSkin(d->block.skin);
  setTeams(mech, static_cast<uint32_t>(d->block.teamCode));
  const qVec3 at{d->block.initialPosition[0], d->block.initialPosition[1], d->block.initialPosition[2]};
  if (!mech->PlaceOnGround(&at, d->block.initialYaw)) {
    delete mech;  // the mech deletes its controller
    return nullptr;
  }
  // The mech runs one step of 0.1 with its pilot forced active, and is shut down only after that.
  // The pilot's own alwaysActive value is put back right after the step, so the forcing doesn't
  // outlast it. A controller without AI parameters just gets the step.
  if (d->block.flags & AIP_SHUT_DOWN_ON_START) {
    CAiPilotParams* p = controller->GetAiParams();
    const int32_t saved = p ? p->block.alwaysActive : 0;
    if (p) p->block.alwaysActive = 1;
    mech->Integrate(0.1f);
    if (p) p->block.alwaysActive = saved;
    mech->SetShutdown(true);
  }
  return mech;
}

// Owns k from the call on: every failure path deletes it, directly or through the vehicle, so a
// caller must not touch k after a false answer. k may be null for a vehicle without an AI net. The
// out pointer is cleared first and set only on success.
bool CreateBasicVehicle(const qRdrValue* e, const CAiVehicleDef* d, const char* t, const char* m, CController* k,
                        CVehicle** out) {
  if (out) *out = nullptr;
  if (!d) {
    delete k;
    return false;
  }
  CVehicleController* vk = k ? k->AsVehicleController() : nullptr;
  CVehicle* v = nullptr;
  if (t && std::strcmp(t, "mobilehq") == 0)
    v = CMobileFieldBase::Create(vk, t, m);
  else
    v = CreateGroundVehicle(vk, t, m);
  if (!v) {
    Q_REPORT(1, "failed to create basic vehicle: type \"%s\", name \"%s\"", t ? t : "", m ? m : "");
    delete k;  // given to a vehicle that was never made
    return false;
  }
  if (m) v->SetName(m);
  // Without an AI pilot the definition's pilot name is what the player reads for it.
  SetVehicleDisplayName(v, d->pilotName.c_str());
  setTeams(v, static_cast<uint32_t>(d->block.teamCode));
  if (!k) k = v->GetController();
  const qVec3 at{d->block.initialPosition[0], d->block.initialPosition[1], d->block.initialPosition[2]};
  // The place is set before the parameters are read and the probes laid out, because
  // PlaceCollisionProbes works from the vehicle's world position.
  v->SetPosition(&at);
  gwObject3DSetRotate(v->GetNode(), 0.0f, d->block.initialYaw, 0.0f);
  v->PlaceAt(&at, d->block.initialYaw);
  ReadParameters(v, keyValue(e, "common_mode"), m, d->block.homeNetId);
  // The dynamics: the list that follows the entry's second key.
  const qRdrValue* dyn = nullptr;
  if (e && e->type == Q_RDR_LIST) {
    // Strings are counted as keys and the lists between them are passed over. In an entry such as
    // "common_mode" (...) "x" (...), the second string is "x" and the list behind it holds the
    // dynamics, whatever that key is called. Without a second key dyn stays null, and the support
    // and collision points must then come from the model's nodes.
    int keys = 0;
    for (int i = 1; i + 1 <= qRdrItemCount(e); ++i)
      if (e->list[i].type == Q_RDR_STRING && ++keys == 2) {
        dyn = &e->list[i + 1];
        break;
      }
  }
  int32_t probes = 0;
  if (!ReadDynamicsParams(v, dyn, m, t, &probes)) {
    // The vehicle goes, its controller with it.
    delete v;
    return false;
  }
  PlaceCollisionProbes(v);
  // Registered only after the dynamics were accepted, so a vehicle deleted above never has a
  // damage callback pointing at it.
  qWepSetDestroyCallback(v, v->GetNode(), 1, vehicleWeaponHit);
  v->UpdateIfAttached();
  if (out) *out = v;
  return true;
}

bool CreateAiVehicle(const qRdrValue* e, const char* t, const char* m, const CAiVehicleDef* d) {
  if (!e || !d) return false;
  CAiNet* net = HomeOrderNet(d->block.homeNetId);
  // A missing home net is no failure here: the vehicle is then built with a null controller, as a
  // basic one is.
  CController* k = net ? CreateAiVehicleController(net, d) : nullptr;
  CVehicle* v = nullptr;
  // A vehicle that failed took its controller with it (it owns it from construction).
  return CreateBasicVehicle(e, d, t, m, k, &v);
}

// Chooses the factory. The definition's chassis comes first, then a chassis found by the type
// name; either one makes a mech, which needs no vehicle-file entry. Otherwise a definition without
// a home net, and without a suffix starting with "mech", becomes a basic vehicle with no AI
// controller, and the rest become AI vehicles. The names "player" and "stealth" are refused.
bool CreateVehicleFromDef(const qRdrValue* e, const CAiVehicleDef* d, const char* t, const char* m, const char* x) {
  if (!d || !m || std::strcmp(m, "player") == 0 || std::strcmp(m, "stealth") == 0) return false;
  int32_t c = d->block.defaultChassis;
  if (c == -1) c = CMechLib::FindChassis(t);
  if (c != -1) return CreateAiMech(m, c, d, nullptr) != nullptr;
  if (!HomeOrderNet(d->block.homeNetId) && !startsWith(x, "mech")) {
    CVehicle* v = nullptr;
    return e ? CreateBasicVehicle(e, d, t, m, nullptr, &v) : false;
  }
  return CreateAiVehicle(e, t, m, d);
}

// ---- the vehicle file ------------------------------------------------------------------------

void ReadParameters(CVehicle* vehicle, const qRdrValue* list, const char* name, int32_t homeNet) {
  // Only one reader runs, chosen from the most particular kind to the most general. The field base
  // is asked first because its reader covers the ground family's list as well; the controller
  // reads the list only for vehicles of neither kind.
  CVehicleController* k = vehicleControllerOf(vehicle);
  if (!list || list->type != Q_RDR_LIST) return;
  CGroundVehicle* g = vehicle ? vehicle->AsGroundVehicle() : nullptr;
  if (CMobileFieldBase* base = vehicle ? vehicle->AsFieldBase() : nullptr)
    base->ReadParameters(static_cast<const void*>(list), name, homeNet);  // the ground family's list, parts, pilot
  else if (g)
    g->ReadParameters(list, name, homeNet);
  else if (k)
    k->ReadParams(const_cast<qRdrValue*>(list), name, homeNet);
}

// Fills the dynamics block inside the vehicle's controller, so a vehicle without one is refused.
// The only other failures are support or collision points found neither as nodes nor as a list.
// Each number below has its default set before the read, so a null or short list still gives a
// complete set.
bool ReadDynamicsParams(CVehicle* v, const qRdrValue* L, const char* m, const char* t, int32_t* probeCount) {
  CVehicleController* k = vehicleControllerOf(v);
  if (!k) return false;
  VehicleDynamicsParams& p = k->dynamics.params;
  const char* name = m ? m : "";
  gw_node* node = v->GetNode();
  auto sub = [&](const char* n) { return node ? gwNodeFindSubNode(node, n) : nullptr; };
  p.rightMorphs = sub("right_morphs");
  p.leftMorphs = sub("left_morphs");
  p.chassis = sub("chassis");
  p.rightTracks = sub("rtracks");
  p.leftTracks = sub("ltracks");

  // Support points: the four nodes, else the "platform" list.
  gw_node* supports[4];
  // A tree with none of the nodes whose record gives the list stands on the list without a word
  // (the free camera's vehicle is made that way); a tree with only some of them is reported.
  const auto quiet = [&](int found, const char* key) {
    const qRdrValue* list = keyValue(L, key);
    return found == 0 && list && list->type == Q_RDR_LIST;
  };
  bool all = true;
  int found = 0;
  char text[24];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(text, sizeof text, "support%02d", i);
    supports[i] = sub(text);
    all = all && supports[i];
    found += supports[i] ? 1 : 0;
  }
  // The nodes count only as a full set. With three of four present the list is used instead, and
  // the three are not switched off, since takePoint runs only in this branch.
  if (all) {
    p.supportCount = 4;
    for (int i = 0; i < 4; ++i) p.support[i] = takePoint(supports[i]);
  } else {
    if (!quiet(found, "platform")) Q_REPORT(1, "Cannot find support points for %s!", name);
    int given = 0;
    const int n = readPoints(L, "platform", p.support, VehicleDynamicsParams::kMaxSupports, name, &given);
    if (n < 0) {
      Q_REPORT(1, "vehicle type \"%s\" has neither support nodes nor \"platform\": %s not made", t ? t : "", name);
      return false;
    }
    p.supportCount = n;
    for (uint8_t& a : p.airborne) a = 0;
  }

  // Collision points: nodes 3-5 and 6-8 trade places (the right-side probes come third).
  gw_node* collide[12];
  all = true;
  found = 0;
  for (int i = 0; i < 12; ++i) {
    std::snprintf(text, sizeof text, "collide%02d", i);
    collide[i] = sub(text);
    all = all && collide[i];
    found += collide[i] ? 1 : 0;
  }
  if (all) {
    // Indexed by node number, giving the slot: collide03 goes to slot 6 and collide06 to slot 3.
    // Points from the "collision" list are not reordered, so a list must already be in slot order.
    static const int kSlot[12] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11};
    for (int i = 0; i < 12; ++i) p.collision[kSlot[i]] = takePoint(collide[i]);
    p.collisionNodes = 1;
  } else {
    if (!quiet(found, "collision")) Q_REPORT(1, "Cannot find collision points for %s!", name);
    int given = 0;
    const int n = readPoints(L, "collision", p.collision, VehicleDynamicsParams::kProbes, name, &given);
    if (n < 0) {
      Q_REPORT(1, "vehicle type \"%s\" has neither collision nodes nor \"collision\": %s not made", t ? t : "", name);
      return false;
    }
    p.probeCount = n;
    p.collisionNodes = 0;
  }
  if (probeCount) *probeCount = p.probeCount;

  float two[2], three[3], one;
  two[0] = 10.0f, two[1] = 30.0f;
  readNumbers(L, "rates", two, 2, name);
  p.acceleration = two[0], p.topSpeed = two[1];
  three[0] = 10000.0f, three[1] = 10.0f, three[2] = 0.0f;
  readNumbers(L, "friction", three, 3, name);
  for (int i = 0; i < 3; ++i) p.friction[i] = three[i];
  one = 8.0f;
  readNumbers(L, "stopping", &one, 1, name);
  p.stopping = one;
  // The second friction value may not exceed the first. A list of 100 and 150 ends as 100 and 90.
  if (p.friction[1] > p.friction[0]) p.friction[1] = p.friction[0] * 0.9f;
  one = 0.9f;
  readNumbers(L, "quicksand_slowdown", &one, 1, name);
  p.quicksandSlowdown = one;
  one = 0.8f;
  readNumbers(L, "lava_slowdown", &one, 1, name);
  p.lavaSlowdown = one;
  two[0] = 0.6f, two[1] = 2.0f;
  readNumbers(L, "turns", two, 2, name);
  p.turnAcceleration = two[0], p.maxTurnRate = two[1];
  one = 30.0f;
  readNumbers(L, "turn_damping", &one, 1, name);
  p.turnDamping = one;
  two[0] = two[1] = 30.0f;
  readNumbers(L, "rate_damping", two, 2, name);
  p.rateDamping[0] = two[0], p.rateDamping[1] = two[1];
  one = 8.0f;
  readNumbers(L, "a_damping", &one, 1, name);
  p.aDamping = one;
  one = 1.0f;
  readNumbers(L, "mass", &one, 1, name);
  p.mass = one;
  // A mass of 0 gives an inverse of 0 instead of a division by zero.
  p.inverseMass = one != 0.0f ? 1.0f / one : 0.0f;
  two[0] = -0.2588f, two[1] = 0.5f;
  readNumbers(L, "gun_pitch", two, 2, name);
  p.gunPitch[0] = two[0], p.gunPitch[1] = two[1];
  // The limit is built from the values just read, so it must stay after the "gun_pitch" read. It
  // lives in the controller, beside the parameters.
  CArcLimit::Create(&k->gunPitchLimit, p.gunPitch[0], p.gunPitch[1], float(-CArcLimit::kTwoPi),
                    float(CArcLimit::kTwoPi));

  // The mode by its first two letters; TRACK when absent.
  p.mode = VM_TRACK;
  if (const qRdrValue* mv = keyValue(L, "mode")) {
    const char* s = nullptr;
    if (qRdrToString(mv, &s) && s) {
      // The index in this table is stored as the mode itself, so its order must match the VM_
      // values. "hover" matches "ho" and gives 2. A word that matches nothing leaves VM_TRACK.
      static const char* const kModes[6] = {"ba", "tr", "ho", "am", "su", "fl"};
      for (int i = 0; i < 6; ++i)
        if (std::strncmp(s, kModes[i], 2) == 0) p.mode = i;
    }
  }
  // VM_TRACK is also what an absent "mode" gives, so a "platform" list of three points without a
  // mode ends here and runs VM_BASIC.
  if (p.mode == VM_TRACK && p.supportCount != 4) {
    Q_REPORT(1, "vehicle.qrd: %s: a tracked vehicle needs four support points, not %d: runs BASIC", name,
             p.supportCount);
    p.mode = VM_BASIC;
  }
  // All three keys write the same seven values, and each read starts from what is already there.
  // If a record has several, the later key in this order wins for the values it gives: "sub_wave"
  // over "hover_wave" over "amphib_wave".
  for (const char* w : {"amphib_wave", "hover_wave", "sub_wave"}) {
    float seven[7];
    for (int i = 0; i < 7; ++i) seven[i] = p.wave[i];
    if (keyValue(L, w) && readNumbers(L, w, seven, 7, name) > 0)
      for (int i = 0; i < 7; ++i) p.wave[i] = seven[i];
  }
  one = 2.0f;
  readNumbers(L, "mode_alt", &one, 1, name);
  p.modeAlt = one;
  one = 0.0f;
  readNumbers(L, "chas_smooth", &one, 1, name);
  p.chassisSmooth = std::fabs(one);
  three[0] = three[1] = three[2] = 0.0f;
  readNumbers(L, "chas_pitch", three, 3, name);
  // The third value loses its sign, as in the roll list below; the first two keep theirs.
  for (int i = 0; i < 3; ++i) p.chassisPitch[i] = i == 2 ? std::fabs(three[i]) : three[i];
  three[0] = three[1] = three[2] = 0.0f;
  readNumbers(L, "chas_roll", three, 3, name);
  for (int i = 0; i < 3; ++i) p.chassisRoll[i] = i == 2 ? std::fabs(three[i]) : three[i];
  two[0] = 0.5f, two[1] = 0.15f;
  readNumbers(L, "collision_d", two, 2, name);
  p.collisionBounce = two[0], p.collisionSpin = two[1];
  // The vehicle's own name is tried before its type, so one named vehicle can have its own
  // animation. Null remains if neither is found.
  p.destroyAnimation = m ? qEffAnimFind(m) : nullptr;
  if (!p.destroyAnimation && t) p.destroyAnimation = qEffAnimFind(t);
  return true;
}

void PlaceCollisionProbes(CVehicle* v) {
  CVehicleController* k = vehicleControllerOf(v);
  if (!k) return;
  // The reset comes before the probes are written, so that it can't undo them. The loop is bounded
  // by the array size as well as by the count.
  k->Reset();
  const qVec3* at = v->GetWorldPosition();
  VehicleDynamicsParams& p = k->dynamics.params;
  for (int i = 0; i < p.probeCount && i < VehicleDynamicsParams::kProbes; ++i)
    p.probeWorld[i] = {at->x + p.collision[i].x, at->y + p.collision[i].y, at->z + p.collision[i].z};
  InitGroundInfo(v);
}

void InitGroundInfo(CVehicle* v) {
  gw_node* world = GetMissionWorld();
  gw_node* node = v ? v->GetNode() : nullptr;
  if (!world || !node) return;
  // The ground under the vehicle without the vehicle itself: the zone and ground word.
  v->UpdateZone(world, nullptr);
}

// ---- the mission's vehicles --------------------------------------------------------------------

void CreateMissionVehicles(bool singlePlayer) {
  gModZoneSwitching = 1;
  if (singlePlayer) AiNetsLoadNumbered();
  AiNetsPrepareAll();
  if (!gPlayer.tickNode) {
    gPlayer.tickNode = gwObject3DNew();
    if (gPlayer.tickNode) {
      gwNodeSetActionPriority(gPlayer.tickNode, 2);
      gwNodeSetActionCallback(gPlayer.tickNode, GameTimeTick);
    }
  }
  // Set back to the default first, so a player file that is missing or lacks the key doesn't
  // inherit the last mission's gravity.
  gPlayer.nominalGravity = 60.0f;
  if (qRdrValue* f = qRdrOpen("player.qrd", nullptr, 0)) {
    float g = 60.0f;
    if (qRdrGetFloat(f, "nom_gravity", &g)) gPlayer.nominalGravity = g;
    qRdrFree(f);
  }
  SetNominalGravity(gPlayer.nominalGravity);
  const int record = GetPilotRecordKind();
  // Instant action gets its mechs from InstantAction, which picks starting places from the same
  // list.
  if (!singlePlayer || record == kRecordMultiplayer || record == kRecordInstantAction) return;

  qRdrValue* vehicles = qRdrOpen("vehicle.qrd", nullptr, 0);
  CAiVehicleDef d;
  int32_t playerTeam = 0;
  if (d.Load("player")) playerTeam = d.block.teamCode;
  CCampaignRecord* campaign = record == kRecordCampaign ? &CampaignRecord() : nullptr;
  int32_t k = 0;
  const int32_t n = AiVehicleDefList().RecordCount();
  // A play scenario's perturbations: the enemy mechs' starts moved, the last ones left out.
  const auto enemyMech = [&](const std::string& type) {
    return d.block.teamCode != 0 && d.block.teamCode != playerTeam &&
           (d.block.defaultChassis != -1 || CMechLib::FindChassis(type.c_str()) != -1);
  };
  const float shift = PerturbMetresFromEnvironment("KORV3_ENEMY_SHIFT");
  std::vector<int32_t> enemyMechs;
  // A first pass only collects the enemy mechs' record numbers, because the last ones can't be
  // known before the whole list has been seen.
  for (int32_t i = 0; i < n; ++i) {
    const char* name = nullptr;
    if (!d.LoadRecord(i, &name) || !name) continue;
    if (enemyMech(std::string(name).substr(0, std::string(name).find('_')))) enemyMechs.push_back(i);
  }
  // The cut is limited to the number of enemies, so the resize can't go below zero. With five
  // enemies and two fewer, the first three record numbers stay, and the second pass leaves out the
  // others.
  const int fewer = std::min(PerturbEnemiesFewer(), static_cast<int>(enemyMechs.size()));
  enemyMechs.resize(enemyMechs.size() - static_cast<size_t>(fewer));
  for (int32_t i = 0; i < n; ++i) {
    const char* name = nullptr;
    if (!d.LoadRecord(i, &name) || !name) continue;
    if (std::strcmp(name, "player") == 0 || std::strcmp(name, "stealth") == 0) continue;
    // The spawn points of network games are no vehicles.
    if (std::strncmp(name, "remote_", 7) == 0) continue;
    std::string type = name, suffix;
    const size_t us = type.find('_');
    const bool hasSuffix = us != std::string::npos;
    if (hasSuffix) {
      suffix = type.substr(us + 1);
      type.erase(us);
    }
    if (enemyMech(type)) {
      const auto at = std::find(enemyMechs.begin(), enemyMechs.end(), i);
      if (at == enemyMechs.end()) {
        std::printf("Enemy %s left out: %s (KORV3_ENEMIES_FEWER)\n", name, d.pilotName.c_str());
        continue;
      }
      if (shift > 0) {
        // The enemy's position in the collected list, not its record number, is its k, so bearings
        // run on without gaps when other vehicles lie between. The loaded definition is changed
        // before CreateVehicleFromDef reads it.
        const qVec3 by = PerturbEnemyShift(static_cast<int>(at - enemyMechs.begin()), shift);
        d.block.initialPosition[0] += by.x;
        d.block.initialPosition[2] += by.z;
        std::printf("Enemy %s starts at (%.1f, %.1f) (KORV3_ENEMY_SHIFT)\n", name,
                    static_cast<double>(d.block.initialPosition[0]), static_cast<double>(d.block.initialPosition[2]));
      }
    }
    int32_t c = d.block.defaultChassis;
    c = c < -1 ? -1 : c > 18 ? 18 : c;
    // A configurable vehicle with a chassis, on the player's team, isn't built in a campaign. It
    // becomes a slot that remembers record i, from which CreateLancemates later takes the
    // definition. k counts these and becomes the lancemate limit after the loop.
    if (campaign && c != -1 && playerTeam != 0 && playerTeam == d.block.teamCode &&
        (d.block.flags & AIP_CAN_CONFIGURE)) {
      // A lancemate the pilot already has keeps its mech and takes this vehicle entry.
      auto* slot = new CMechSlot(c, nullptr, 0);
      slot->vehicleIndex = i;
      campaign->SetLancemate(k, slot);
      ++k;
      continue;
    }
    CreateVehicleFromDef(VehicleTypeEntry(vehicles, type.c_str()), &d, type.c_str(), name,
                         hasSuffix ? suffix.c_str() : nullptr);
  }
  if (campaign) campaign->SetLancemateLimit(k);
  qRdrFree(vehicles);
  AiNetsFinalizeAll();
}

void UnloadMissionVehicles() {
  // The debug vehicle belongs to the world, not the mission: it sits the sweep out.
  CStealthVehicle* stealth = DebugVehicleGet();
  // The debug vehicle is off the register while qEntDestroyAll runs and goes back on afterwards,
  // so the order of these three calls is what keeps it alive.
  if (stealth) qEntUnregister(stealth);
  qEntDestroyAll();
  if (stealth) qEntRegister(stealth);
  VehiclePathNetDeleteAll();
  EngineSoundRegistry::StopAll();
  if (gPlayer.tickNode) {
    // The callback is cleared before the node goes, and the pointer is nulled so that
    // CreateMissionVehicles makes a new node.
    gwNodeSetActionCallback(gPlayer.tickNode, nullptr);
    gwNodeDeleteTree(gPlayer.tickNode);
    gPlayer.tickNode = nullptr;
  }
}

// Used by CreateLancemates for a slot without a chassis: the player takes on that lancemate's
// conditions. They are added to the player's own, only those that have a region, and only when
// both have the same team code.
void PlayerAssumeDuties(void* /*profile*/, const char* name, const CAiPilotParams* d) {
  const char* n = name ? name : "";
  CWorldEntity* player = GetPlayerMech();
  CVehicle* v = player ? player->AsVehicle() : nullptr;
  if (!v) {
    Q_REPORT(1, "Player does not exist so cannot assume duties of %s", n);
    return;
  }
  CController* c = v->GetController();
  if (!c) {
    Q_REPORT(1, "Player has no controller so cannot assume duties of %s", n);
    return;
  }
  CAiPilotParams* p = c->GetAiParams();
  if (!p) {
    Q_REPORT(1, "Player controller has no ai parameters so cannot assume duties of %s", n);
    return;
  }
  if (!d || !d->conditions || d->conditions->items.empty() || p->block.teamCode != d->block.teamCode) return;
  for (const CAiParamCondition& cond : d->conditions->items)
    if (cond.region) p->EnsureConditions()->Add(cond);
}

// Builds the mechs for the campaign's slots from 1 up; slot 0 is the player's own. Each slot's
// vehicleIndex leads back to the record noted by CreateMissionVehicles. False means there was
// nothing to do: another kind of pilot record, or an empty vehicle list.
bool CreateLancemates() {
  if (GetPilotRecordKind() != kRecordCampaign) return false;
  CAiVehicleDef d;
  if (AiVehicleDefList().RecordCount() == 0) return false;
  CCampaignRecord& r = CampaignRecord();
  CMechSlot* own = r.GetMechSlot(0);
  const int32_t s = own ? own->skin : 0;
  CWorldEntity* player = GetPlayerMech();
  for (int32_t j = 1; j < r.GetMechSlotCount(); ++j) {
    CMechSlot* slot = r.GetMechSlot(j);
    if (!slot) break;
    const char* name = nullptr;
    if (!d.LoadRecord(slot->vehicleIndex, &name)) continue;
    if (slot->chassisId == -1) {
      PlayerAssumeDuties(nullptr, name, &d);
      continue;
    }
    // The player's order set is the provider, so lancemates share the player's net. Without a
    // player it is null, and CreateAiMech falls back to the home net.
    CMech* mech = CreateAiMech(name, slot->chassisId, &d, player ? player->GetOrderSet() : nullptr);
    if (mech) {
      mech->ApplyConfig(slotConfigIndex(*slot));
      // Lancemates wear the player's skin; a number outside the skin list is passed as -1.
      mech->SetSkin(s >= 0 && s < kSkinCount ? s : -1);
      slot->mech = mech;
    }
  }
  return true;
}

// Gives each mech slot a starting place from the vehicle list and builds its mech there. The first
// call makes allies, enemies and the mobile field base; later calls make enemies only. It answers
// false only when the pilot record is not instant action, and true even if some mechs could not be
// made.
bool InstantAction(bool first) {
  if (GetPilotRecordKind() != kRecordInstantAction) return false;
  CInstantActionRecord& r = InstantActionRecord();
  CAiVehicleDef d;
  const int32_t n = AiVehicleDefList().RecordCount();
  std::vector<uint8_t> used(static_cast<size_t>(n > 0 ? n : 0), 0);
  std::vector<int32_t> candidates;
  candidates.reserve(used.size());
  // This scenario type replaces the enemies with the current wave's row at each call, before the
  // slots are walked below.
  if (r.scenarioType == 2) {
    r.RemoveEnemies();
    const WaveEntry* row = InstantActionWaveRow(r.currentWave);
    for (int i = 0; i < 6; ++i) {
      if (row[i].chassis == -1) continue;
      const CMechDefinition* def = CMechLib::ChassisDefinition(row[i].chassis);
      const CMechConfig* config = def && def->configs ? def->configs->Get(row[i].config) : nullptr;
      r.AddMech(row[i].chassis, false, config, 0);
    }
  }
  qRdrValue* vehicles = nullptr;
  if (first && r.mobileFieldBase) {
    vehicles = qRdrOpen("vehicle.qrd", nullptr, 0);
    for (int32_t i = 2; i < n; ++i) {
      const char* name = nullptr;
      if (d.LoadRecord(i, &name) && startsWith(name, "mobilehq"))
        CreateAiVehicle(VehicleTypeEntry(vehicles, "mobilehq"), "mobilehq", name, &d);
    }
    qRdrFree(vehicles);
  }
  CMechSlot* own = r.GetMechSlot(0);
  int32_t b = own->skin;
  // The clamped skin is also written back to the slot: -3 becomes 0 and 12 becomes 7. The enemy
  // skin worked out below relies on this range.
  if (b < 0 || b > 7) own->skin = b = b < 0 ? 0 : 7;
  CWorldEntity* player = GetPlayerMech();
  const qVec3 playerAt = player ? *player->GetWorldPosition() : qVec3{0, 0, 0};
  for (int32_t j = 1; j < r.GetMechSlotCount(); ++j) {
    CMechSlot& slot = *r.GetMechSlot(j);
    const bool ally = r.IsFriendly(j);
    if (ally && !first) continue;
    const int32_t size = CMechLib::ChassisSizeClass(slot.chassisId);
    int32_t chosen = -1;
    // Looks for a place meant for the same size class, then for ones up to three classes off, and
    // stops at the first distance with a free place. For a mech of class 2, the second round takes
    // places of class 1 or 3. Beyond that the slot gets no mech and is reported at the end.
    for (int32_t dist = 0; dist <= 3 && chosen < 0; ++dist) {
      candidates.clear();
      for (int32_t i = 2; i < n; ++i) {
        if (used[i]) continue;
        const char* name = nullptr;
        if (!d.LoadRecord(i, &name) || startsWith(name, "mobilehq")) continue;
        // The record's side must match the slot's. Without a player no record counts as allied, so
        // ally slots then find no place.
        const bool allied = IsAllyMask(player, TeamMaskFromCode(static_cast<uint32_t>(d.block.teamCode)));
        if (allied != ally) continue;
        if (std::abs(CMechLib::ChassisSizeClass(d.block.defaultChassis) - size) != dist) continue;
        candidates.push_back(i);
      }
      if (candidates.empty()) continue;
      if (first) {
        chosen = candidates[static_cast<size_t>(qRand()) % candidates.size()];
      } else {
        // Later waves take the free place farthest from the player instead of a random one.
        // Squared distances are enough for comparing. Starting at -1 lets a place at distance 0
        // win, and a tie keeps the earlier record.
        float best = -1.0f;
        for (int32_t i : candidates) {
          d.LoadRecord(i, nullptr);
          const float dx = d.block.initialPosition[0] - playerAt.x, dy = d.block.initialPosition[1] - playerAt.y,
                      dz = d.block.initialPosition[2] - playerAt.z;
          const float dd = dx * dx + dy * dy + dz * dz;
          if (dd > best) best = dd, chosen = i;
        }
      }
    }
    if (chosen < 0) continue;
    // No two mechs of one call share a place. The marks belong to this call, so the next wave may
    // use the same places again.
    used[chosen] = 1;
    const char* name = nullptr;
    d.LoadRecord(chosen, &name);
    CAiNet* provider =
        ally ? (player ? static_cast<CAiNet*>(player->GetOrderSet()) : nullptr) : HomeOrderNet(d.block.homeNetId);
    CMech* mech = CreateAiMech(name, slot.chassisId, &d, provider);
    if (mech) {
      mech->ApplyConfig(slotConfigIndex(slot));
      // Enemies wear the skin before the player's, wrapping round, so it always differs from the
      // allies': player skin 3 gives 2, and 0 gives 7.
      const int32_t skin = ally ? b : (b + 7) % 8;
      mech->SetSkin(skin < kSkinCount ? skin : -1);
      slot.mech = mech;
    }
  }
  for (int32_t j = 1; j < r.GetMechSlotCount(); ++j) {
    CMechSlot& slot = *r.GetMechSlot(j);
    if (!slot.mech) {
      // Allies are made at the first call only: later waves leave them alone.
      if (!r.IsFriendly(j) || first)
        Q_REPORT(1, "InstantAction: Unable to Create [%s]", CMechLib::ChassisName(slot.chassisId));
    } else if (!slot.mech->GetController()) {
      Q_REPORT(1, "InstantAction: Created [%s], no controller", CMechLib::ChassisName(slot.chassisId));
      delete slot.mech;
    }
    // The pointer serves only to tell this pass which slots succeeded. Clearing it keeps a later
    // call from taking an earlier wave's mech for its own.
    slot.mech = nullptr;
  }
  return true;
}
