// The vehicle base, the controller's base behaviours and the vehicle controller.
#include "world/vehicles.h"

#include <cmath>
#include <map>
#include <string>

#include "common/shellUtil.h"
#include "entity/aiCalls.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qModel.h"
#include "qUtil.h"
#include "world/vehicleNames.h"
#include "world/vehicleSerial.h"

// Keeps the hit history, display names and pilot queries of vehicles, and ties a vehicle
// controller to its scene model. CVehicle asks its controller for an AI pilot and falls back to
// its own state when there is no controller or no pilot. Display names live in one map keyed by
// vehicle address, so each entry has to go when its vehicle does. BindModel needs the vehicle's
// node to exist and takes the starting angles, named parts and firepoints from it.
int gVehicleControllerSerial = 0;

// ---- CController ------------------------------------------------------------------------------

void CController::OnHit(const QWepType*, const gw_di_hit*, float, CWorldEntity* attacker) {
  const float now = qTimerGameTime;
  // Hits form one run while the same attacker strikes again within 3 seconds: hits at 10.0, 12.5
  // and 15.0 keep runStart at 10.0, and one at 18.5 starts a new run. The test needs the previous
  // time and attacker, so it comes before both are overwritten.
  if (attacker != hit_.attacker || now > hit_.latestHit + 3.0f) hit_.runStart = now;
  hit_.latestHit = now;
  hit_.attacker = attacker;
  CWorldEntity* owner = vehicle_;
  // The hit is already recorded here, so WasHitWithin also counts hits from friends, from the
  // vehicle itself and from no attacker. Only a different attacker whose allies mask shares a bit
  // with the owner's teamMask has its controller told.
  if (!attacker || attacker == owner || !owner || (owner->teamMask & attacker->allies) == 0) return;
  CVehicle* shooter = attacker->AsVehicle();
  CController* theirs = shooter ? shooter->GetController() : nullptr;
  if (theirs) theirs->OnFriendlyFire(vehicle_);
}

float CController::GetAmmoMassFactor(CVehicle* vehicle) {
  CVehicle* v = vehicle ? vehicle : vehicle_;
  return v && v->weaponSet ? v->weaponSet->GetAmmoMassFactor() : 1.0f;
}

bool CController::WasHitWithin(float seconds) const { return qTimerGameTime <= hit_.latestHit + seconds; }

// ---- CVehicle ---------------------------------------------------------------------------------

namespace {
// A local static is built on first use, so the map is ready even if another file's static
// initialiser asks for it.
std::map<const CVehicle*, std::string>& displayNames() {
  static std::map<const CVehicle*, std::string> names;
  return names;
}
}  // namespace

// A null or empty name removes the entry, so the lookup then gives null and not an empty string.
void SetVehicleDisplayName(const CVehicle* vehicle, const char* name) {
  if (!vehicle) return;
  if (name && *name)
    displayNames()[vehicle] = name;
  else
    displayNames().erase(vehicle);
}

// The text belongs to the map: the pointer is good only until the name is changed or removed or
// the vehicle is destroyed.
const char* VehicleDisplayName(const CVehicle* vehicle) {
  const auto it = displayNames().find(vehicle);
  return it == displayNames().end() ? nullptr : it->second.c_str();
}

CVehicle::~CVehicle() {
  // A later vehicle could be allocated at the same address and would otherwise inherit this name.
  displayNames().erase(this);
  delete weaponSet;
  weaponSet = nullptr;
  delete contactRecord;
  contactRecord = nullptr;
  // The entity base unbinds the node and unregisters.
}

CAiPilot* CVehicle::Pilot() {
  CController* c = GetController();
  return c ? c->GetAiPilot() : nullptr;
}

const char* CVehicle::GetDisplayName() {
  CAiPilot* p = Pilot();
  const char* piloted = p ? AiPilotDisplayName(p) : nullptr;
  return piloted && *piloted ? piloted : VehicleDisplayName(this);
}

void CVehicle::OnSensorReset() {
  if (CAiPilot* p = Pilot()) AiPilotSensorReset(p);
}

// The vehicle's own flag decides first; a pilot can turn a living vehicle's answer to false but
// cannot revive a dead one.
bool CVehicle::IsAlive() {
  if (!alive) return false;
  CAiPilot* p = Pilot();
  return p ? AiPilotAlive(p) : true;
}

bool CVehicle::IsSensorActive() {
  CAiPilot* p = Pilot();
  return p ? AiPilotSensorActive(p) : true;
}

void CVehicle::ForgetEntity(CWorldEntity* entity) {
  if (weaponSet) weaponSet->DropLocksOn(entity);
  if (CController* c = GetController()) c->ForgetEntity(entity);
  CWorldEntity::ForgetEntity(entity);
}

// Created on first request and owned by the vehicle, whose destructor frees it.
InOutContactRecord* CVehicle::GetContactRecord() {
  if (!contactRecord) contactRecord = new InOutContactRecord();
  return contactRecord;
}

// ---- CVehicleController -----------------------------------------------------------------------

CVehicleController::CVehicleController(CVehicle* owner) : CController(owner) {}

CVehicleController::~CVehicleController() { ClearWeaponSlots(&weapons); }

void CVehicleController::StopAll() {
  SetThrottle(0.0f);
  SetTurn(0.0f);
  SetJumpJet(0.0f);
  SetJumpJetForward(0.0f);
  SetJumpJetSideways(0.0f);
}

void CVehicleController::Reset() {
  for (uint32_t& w : dynamics.stateWords) w = 0;
  dynamics.params.gravity = NominalGravity();
}

namespace {
qVec3 translationOf(gw_node* n) {
  float t[3] = {};
  gwObject3DGetTranslate(n, t);
  return {t[0], t[1], t[2]};
}
}  // namespace

void CVehicleController::BindModel() {
  gw_node* node = vehicle_ ? vehicle_->GetNode() : nullptr;
  if (!node) return;
  // Taken only once a node is known, so a call without a model uses up no serial.
  serial = gVehicleControllerSerial++;

  float r[3] = {};
  gwObject3DGetRotate(node, r);
  dynamics.angles = dynamics.anglesCopy = {r[0], r[1], r[2]};
  dynamics.angularRates = {};
  EulerToFrame(&dynamics.rotation, r[0], r[1], r[2]);
  dynamics.up = dynamics.rotation.Y;
  vehicle_->Update();

  body = gwNodeFindByName(node, "body");
  turret = gwNodeFindByName(node, "turret");
  shadow = gwNodeFindByName(node, "shadow");
  gun = gwNodeFindByName(node, "gun");
  if (gun) gunOffset = translationOf(gun);

  for (uint32_t& w : weapons.chain) w = 0;
  weapons.beamTargetDirection = {0, 0, 1};
  turnToHeading = 0;
  weapons.enabled[0] = weapons.enabled[1] = 1;

  if (gun) {
    // Defaults for a gun without an "fpnt_c" node: straight along -z with a factor of 1.
    beamCentre = {0, 0, -1};
    inverseFirepointDistance = 1.0f;
    if (gw_node* c = gwNodeFindByName(gun, "fpnt_c")) {
      firepointCentre = beamCentre = translationOf(c);
      Model3D* m = nullptr;
      gwNodeGetModel(c, &m);
      // The model is detached before it is freed, so the node, which stays in the tree, holds no
      // pointer to freed memory.
      gwNodeSetModel(c, nullptr);
      if (m) gModModelFree(m);
      const float d = std::sqrt(firepointCentre.x * firepointCentre.x + firepointCentre.y * firepointCentre.y +
                                firepointCentre.z * firepointCentre.z);
      // A firepoint at the gun's own origin keeps the unit factor instead of dividing by 0.
      if (d > 0.0f) inverseFirepointDistance = 1.0f / d;
    }
    struct Side {
      const char* name;
      qVec3* position;
      qVec3* beam;
      qVec3 fallback;
    } sides[] = {{"fpnt_l", &firepointLeft, &beamLeft, {1.51f, 0.396f, -2.46f}},
                 {"fpnt_r", &firepointRight, &beamRight, {-1.51f, 0.396f, -2.46f}}};
    for (Side& s : sides) {
      if (gw_node* f = gwNodeFindByName(gun, s.name)) {
        *s.position = *s.beam = translationOf(f);
        // The translation has been copied by now, since the node is deleted here. It is unlinked
        // from its actual parent, which may be a node below the gun.
        gwNodeRemoveChild(f->parent_count ? f->parents[0] : gun, f);
        gwNodeDeleteTree(f);
      } else {
        *s.beam = s.fallback;
      }
    }
  }
  dynamics.contactFlags[0] = dynamics.contactFlags[1] = 0;
  maxHealth = health = 100.0f;
}
