// Ground vehicles: creation, the per-frame update, hits and destruction, the motion model,
// camera modes, radar icons and the shared engine sounds; the vehicle controller's reading of
// the vehicle record.
#include "world/groundVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/eventLog.h"
#include "common/hudCalls.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qEffect.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "world/gameCamera.h"
#include "world/nodeObjectRef.h"
#include "world/vehicleAiController.h"
#include "world/vehicleDynamics.h"
#include "world/vehiclePathNet.h"

namespace {

// Weapon type bits of the status effects: the effect itself, and the draining kind.
constexpr uint32_t kStatusEffectFlag = 1u << 22;
constexpr uint32_t kDrainingFlag = 1u << 10;

// Handles and vehicles keep raw pointers to slots, so each slot lives in its own allocation:
// growing the vector moves the unique_ptrs but not the slots.
std::vector<std::unique_ptr<EngineSoundSlot>>& registry() {
  static std::vector<std::unique_ptr<EngineSoundSlot>> slots;
  return slots;
}

// Indexed by relation: 0 ally, 1 enemy, 2 other. The entries are null until SetRadarIcons fills
// them, so RadarIcon can return null even for a valid relation.
QImage* gRadarIcons[3] = {};

// Quaternion of a turn by a radians about X, scalar part first, hence the half angles: a =
// -1.570796 gives about (0.707, -0.707, 0, 0).
qQuat rotationX(float a) { return {std::cos(a / 2.0f), std::sin(a / 2.0f), 0.0f, 0.0f}; }

CCameraModeList& cameraModes() {
  static CCameraModeList modes;
  return modes;
}

// Fills the shared list once; the count check makes later calls free, so both the constructor and
// CameraModes() can call it without knowing who came first.
void buildCameraModes() {
  CCameraModeList& modes = cameraModes();
  if (modes.GetCount() > 0) return;
  auto make = [](int id, float distance, float pitch, float a, float b, float c, float d) {
    CCameraMode* m = new CCameraMode(id);
    // A distance of 0 means "keep what the CCameraMode constructor set"; mode 0 relies on this.
    if (distance > 0.0f) m->distance = distance;
    m->deltaRotation = rotationX(pitch);
    m->distanceVaryFactor = a;
    m->distanceFactor = b;
    m->distanceVary = c;
    m->distanceCatchUp = d;
    return m;
  };
  modes.Add(make(0, 0.0f, -0.06f, 0.0f, 0.43f, 1.0f, 1.0f));
  modes.Add(make(1, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
  // A quarter turn about X at distance 150. Both rotation rates are zeroed before the mode joins
  // the list.
  CCameraMode* overhead = make(3, 150.0f, -1.5707960f, 0.0f, 1.0f, 0.0f, 0.0f);
  overhead->positionRotationRate = overhead->lookRotationRate = 0.0f;
  modes.Add(overhead);
}

// List items are numbered from 1 to qRdrItemCount, so the search starts at 1. A null or non-list
// value gives null, which lets lookups be nested without checks between them.
const qRdrValue* keyIn(const qRdrValue* list, const char* key) {
  return list && list->type == Q_RDR_LIST ? qRdrFindKeyFrom(list, key, 1) : nullptr;
}

// Accepts both a bare string and a list whose first item is the string; a null, an empty list or
// another type gives null.
const char* textOf(const qRdrValue* v) {
  if (v && v->type == Q_RDR_LIST) v = qRdrItemCount(v) >= 1 ? &v->list[1] : nullptr;
  return v && v->type == Q_RDR_STRING ? v->s : nullptr;
}

}  // namespace

// ---- engine sounds ----------------------------------------------------------------------------

EngineSoundSlot* EngineSoundRegistry::FindOrAdd(const char* name) {
  // One slot per sound name, shared by all handles that ask for it. A name the sound system does
  // not know adds no slot, so the handle stays without one and its Play does nothing.
  if (!name) return nullptr;
  for (auto& s : registry()) {
    const char* n = s->sound ? qSndGetName(s->sound) : nullptr;
    if (n && std::strcmp(n, name) == 0) return s.get();
  }
  QSndSound* sound = qSndFind(name);
  if (!sound) return nullptr;
  registry().push_back(std::make_unique<EngineSoundSlot>());
  registry().back()->sound = sound;
  return registry().back().get();
}

// Each voice is unlocked before it is stopped, undoing the lock taken in Play. Clearing destroys
// the slots, so handles must not use their old slot pointer afterwards; the vehicle destructor
// reads slot->owner, so vehicles go first.
void EngineSoundRegistry::StopAll() {
  for (auto& s : registry())
    if (s->voice) {
      qSndUnlockVoice(s->voice);
      qSndStop(s->voice);
    }
  registry().clear();
}

void EngineSoundHandle::Init(const char* name) { slot = EngineSoundRegistry::FindOrAdd(name); }

// A sound has one voice and one owner at a time: the first handle to play claims the slot, and
// others get -1 until it is released. The call that starts the voice also returns -1; later calls
// by the owner move the voice and return the result of that.
int EngineSoundHandle::Play(const qVec3* position, const qVec3* velocity, int doppler) {
  if (!slot || (slot->owner && slot->owner != this)) return -1;
  slot->owner = this;
  if (slot->voice) return qSndSetVoice3D(slot->voice, position, velocity, doppler);
  slot->voice = qSndPlay3D(slot->sound, position, 1.0f, velocity);
  if (slot->voice) qSndLockVoice(slot->voice);
  return -1;
}

// The voice is not stopped but parked far away, at rest and without doppler. It stays in the slot,
// so the next handle to call Play takes it over and merely moves it back.
void EngineSoundHandle::Release() {
  if (!slot || !slot->owner) return;
  slot->owner = nullptr;
  if (slot->voice) {
    const qVec3 far{kEngineSoundFar, -kEngineSoundFar, kEngineSoundFar};
    const qVec3 still{};
    qSndSetVoice3D(slot->voice, &far, &still, 0);
  }
}

// ---- the vehicle controller's record ------------------------------------------------------------

void CVehicleController::ReadParams(void* readerNode, const char* /*name*/, int /*kind*/) {
  gw_node* node = vehicle_ ? vehicle_->GetNode() : nullptr;
  if (!node) return;
  // Done before anything is read, and only once the vehicle has a node.
  BindModel();
  const qRdrValue* list = static_cast<const qRdrValue*>(readerNode);
  if (const qRdrValue* anims = keyIn(list, "start_anims")) {
    // Entries that are not strings, and names with no such animation, are skipped without stopping
    // the rest of the list.
    auto start = [&](const qRdrValue* v) {
      if (v->type != Q_RDR_STRING) return;
      if (QEffAnimation* a = qEffAnimFind(v->s)) qEffAnimStartAtNode(a, nullptr, node, nullptr, nullptr);
    };
    if (anims->type == Q_RDR_LIST)
      for (int i = 1; i <= qRdrItemCount(anims); ++i) start(&anims->list[i]);
    else
      start(anims);
  }
  float h = 0.0f;
  // The value may be bare or the first item of a list, integer or float. It sets both fields, so a
  // record with health 40 starts the vehicle at 40 of 40; any other type leaves them as they were.
  if (const qRdrValue* hv = keyIn(list, "health")) {
    const qRdrValue* v = hv->type == Q_RDR_LIST && qRdrItemCount(hv) >= 1 ? &hv->list[1] : hv;
    if (v->type == Q_RDR_FLOAT || v->type == Q_RDR_INT) {
      h = v->type == Q_RDR_FLOAT ? v->f : static_cast<float>(v->i);
      maxHealth = health = h;
    }
  }
  vehicle_->ReadWeapons(list);
}

// ---- the vehicle --------------------------------------------------------------------------------

CGroundVehicle::CGroundVehicle(CVehicleController* controller, gw_node* node) : CVehicle(nullptr, 0) {
  // Marks the node, controller and weapons as this object's to free; the destructor and Integrate
  // both test it.
  ownsNode_ = true;
  if (node) {
    Attach(node);
    qEntRegister(this);
    // Nothing stands on a vehicle: the ground queries pass it by.
    gwNodeSetAltitudeSurface(node, 0);
  }
  if (controller) {
    // From here the vehicle owns the controller and deletes it in its destructor.
    groundController_ = controller;
    controller->SetOwner(this);
  } else {
    groundController_ = new CVehicleAiController(this, 0);
  }
  buildCameraModes();
}

// Takes no controller and does not claim the node, so Integrate leaves such a vehicle to CVehicle.
// The null checks on groundController_ in the methods below serve this case.
CGroundVehicle::CGroundVehicle(gw_node* node, uint32_t team) : CVehicle(node, team) {}

CGroundVehicle::~CGroundVehicle() {
  // The order below matters: whatever points into the node tree (animations, weapons, glow, hit
  // callbacks) is let go first, and the tree is deleted last.
  if (!ownsNode_) return;
  // A voice this vehicle holds is let go, or no other vehicle could ever play it.
  if (engineSound.slot && engineSound.slot->owner == &engineSound) engineSound.Release();
  engineSound.Clear();
  delete groundController_;
  groundController_ = nullptr;
  StopMotionAnimation();
  // The weapons hang on the model's firepoints: they go before the tree.
  delete weaponSet;
  weaponSet = nullptr;
  qWepThermalRemove(&thermal);  // the glow light goes back to its pool, not with the tree
  if (gw_node* node = node_) {
    if (qWepHasOwnHitRecord(node)) qWepRemoveHitCallbacks(node);
    // The destroy animation may still run on the tree, and it keeps pointing at it when done.
    qEffAnimStopForNode(node, 1, 1);
    Attach(nullptr);
    qEntUnregister(this);
    // Unlinked from its parent first, so that the world keeps no child pointer to a deleted node.
    if (node->parent_count > 0 && node->parents[0]) gwNodeRemoveChild(node->parents[0], node);
    qWepForgetNode(node);
    gwNodeDeleteTree(node);
  }
}

// Clearing the pointer makes a second call harmless and lets Integrate start the animation again.
void CGroundVehicle::StopMotionAnimation() {
  if (motionAnimation.running) qEffAnimStop(motionAnimation.running);
  motionAnimation.running = nullptr;
}

// The controller decides first; only when its update returns 1 and it is driving do the motion
// step, aiming, weapons and cell placement follow, in that order. An inert controller ends the
// vehicle's life here, without the effects of Destroy.
void CGroundVehicle::Integrate(float dt) {
  CVehicleController* k = groundController_;
  if (!ownsNode_ || !k) {
    CVehicle::Integrate(dt);
    return;
  }
  const int r = k->Update(dt);
  if (k->IsInert()) {
    alive = 0;
    engineSound.Clear();
    StopMotionAnimation();
    return;
  }
  if (r != 1 || !k->IsDriving()) return;
  DynamicsStep(this);
  const float now = qTimerGameTime;
  // Throttle counts in either direction. Each frame above 0.9 moves stopTime up to now, so the
  // animation stops on the first later frame at or below 0.9.
  if (std::fabs(k->throttle) > 0.9f) {
    motionAnimation.stopTime = now;
    if (!motionAnimation.running && motionAnimation.definition && node_)
      motionAnimation.running = qEffAnimStartAtNode(motionAnimation.definition, nullptr, node_, nullptr, nullptr);
  } else if (motionAnimation.running && now > motionAnimation.stopTime) {
    StopMotionAnimation();
  }
  // The guns track the player's target position. It is set before UpdateWeapons so that this
  // frame's fire uses the fresh point; without a player the previous point stays.
  if (CWorldEntity* player = GetPlayerMech()) {
    if (player->GetNode()) {
      k->aimPoint = *player->GetTargetWorldPosition();
      if (weaponSet) weaponSet->SetAimPoint(&k->aimPoint);
    }
  }
  UpdateWeapons(dt);
  UpdateIfAttached();
  KeepInCell();
}

// The world files its children by grid cell, so a vehicle that has driven across a border must be
// filed again. Landmarks, nodes with several parents, nodes without valid bounds and nodes not
// directly under a world are left alone.
void CGroundVehicle::KeepInCell() {
  gw_node* n = node_;
  if (!n || n->parent_count != 1 || !(n->flags & GW_NODE_BOUNDS_VALID)) return;
  gw_node* world = n->parents[0];
  if (!world || world->class_type != GW_CLASS_WORLD || (n->flags & GW_NODE_LANDMARK)) return;
  qBox box = n->bounds;
  // The bounds are in the node's own space; its matrix brings them into the space of its parent,
  // the world, where cells are measured.
  if (const qMat34* m = gwNodeOwnMatrix(n)) qMatBounds(m, &n->bounds, &box);
  int column = -1, row = -1;
  gwWorldCellForBox(world, &column, box.min.x, box.max.x, box.min.z, box.max.z, &row);
  if (column == n->cell_column && row == n->cell_row) return;
  gwWorldRemoveChild(world, n);
  gwWorldPlaceChild(world, n, column, row);
}

QImage* CGroundVehicle::RadarIcon(int relation) {
  return relation >= 0 && relation < 3 ? gRadarIcons[relation] : nullptr;
}

void CGroundVehicle::SetRadarIcons(QImage* ally, QImage* enemy, QImage* other) {
  gRadarIcons[0] = ally;
  gRadarIcons[1] = enemy;
  gRadarIcons[2] = other;
}

const CCameraModeList& CGroundVehicle::CameraModes() {
  buildCameraModes();
  return cameraModes();
}

// The red deepens with damage: at a quarter of full health the strength is (1 - 0.25) * 0.6 =
// 0.45, and 0.6 is reached at zero health. Switching off leaves the colour set.
void CGroundVehicle::SetDamageTint(bool on) {
  if (!node_) return;
  if (on) {
    const qVec3 red{1.0f, 0.0f, 0.0f};
    gwObject3DSetTintColor(node_, &red, (1.0f - GetHealthFraction()) * 0.6f);
  }
  gwObject3DSetTint(node_, on ? 1 : 0);
}

float CGroundVehicle::GetHealthFraction() {
  CVehicleController* k = groundController_;
  if (!k) return CVehicle::GetHealthFraction();
  // A vehicle whose maximum was never set reads as 0 instead of dividing by zero.
  return k->maxHealth != 0.0f ? k->health / k->maxHealth : 0.0f;
}

void CGroundVehicle::OnSensorReset() {
  CVehicle::OnSensorReset();
  engineSound.Release();
}

void CGroundVehicle::PlaceAt(const qVec3* position, float yaw) { VehiclePlaceAt(this, position, yaw); }

void CGroundVehicle::ShowStatus(int line) { HudDebugPanelSetLine(line, VehicleStatusLine(this, line)); }

void CGroundVehicle::BecomeViewTarget() {
  SetFollowedEntity(this);
  GameCameraSelectMode(kDefaultCameraMode);
}

// Echoes the id when such a mode exists, else -1: 0, 1 and 3 are built, so 2 gives -1.
int CGroundVehicle::GetCameraMode(int id) { return CameraModes().Find(id) ? id : -1; }
int CGroundVehicle::GetDefaultCameraMode() { return kDefaultCameraMode; }

// ---- motion model -------------------------------------------------------------------------------

float CGroundVehicle::GetSpeed() {
  CVehicleController* k = groundController_;
  // The speed the throttle asks for, not the one reached: throttle -0.5 with a top speed of 20
  // gives -10. GetTurnRadius uses the actual local velocity instead.
  return k ? k->throttle * k->dynamics.params.topSpeed : 0.0f;
}

float CGroundVehicle::ThrottleToSpeed(float x) {
  return groundController_ ? x * groundController_->dynamics.params.topSpeed : 0.0f;
}

float CGroundVehicle::SpeedToThrottle(float v) {
  const float top = groundController_ ? groundController_->dynamics.params.topSpeed : 0.0f;
  return top != 0.0f ? v / top : 0.0f;
}

// A speed that decays at a constant rate covers speed / rate in all: 10 at a damping of 0.5 gives
// 20. Zero damping returns 0, which here means "no answer" and not a stop on the spot.
float CGroundVehicle::StoppingDistance(float v) {
  const float coast = groundController_ ? groundController_->dynamics.params.rateDamping[1] : 0.0f;
  return coast != 0.0f ? v / coast : 0.0f;
}

float CGroundVehicle::GetStoppingDistance() { return StoppingDistance(std::fabs(GetSpeed())); }

float CGroundVehicle::StoppingDistanceAtThrottle(float x) {
  const float top = groundController_ ? groundController_->dynamics.params.topSpeed : 0.0f;
  return StoppingDistance(std::fabs(top * x));
}

// Inverse of StoppingDistanceAtThrottle, limited to forward throttle: distance 20, damping 0.5 and
// top speed 20 give 20 * 0.5 / 20 = 0.5.
float CGroundVehicle::ThrottleForStoppingDistance(float s) {
  if (!groundController_) return 0.0f;
  const VehicleDynamicsParams& p = groundController_->dynamics.params;
  if (p.topSpeed == 0.0f) return 0.0f;
  return std::clamp(s * p.rateDamping[1] / p.topSpeed, 0.0f, 1.0f);
}

// Radius is speed over turn rate, taken at the full rate whatever turn is passed: 15 at 0.5 gives
// 30. The floor of 0.0001 keeps a vehicle that cannot turn from dividing by zero.
float CGroundVehicle::TurnRadius(float v, float /*turn*/) {
  if (!groundController_) return 0.0f;
  return v / std::max(groundController_->dynamics.params.maxTurnRate, 0.0001f);
}

float CGroundVehicle::GetTurnRadius() {
  if (!groundController_) return 0.0f;
  return TurnRadius(std::fabs(groundController_->dynamics.localVelocity.z), groundController_->turn);
}

float CGroundVehicle::TurnRadiusAtThrottle(float x, float turn) {
  const float top = groundController_ ? groundController_->dynamics.params.topSpeed : 0.0f;
  return TurnRadius(std::fabs(top * x), turn);
}

// Unlike TurnRadius this scales the rate by turn: radius 10, rate 0.5, full turn and top speed 20
// give 0.25. With turn 0 the result is 0.
float CGroundVehicle::ThrottleForTurnRadius(float r, float turn) {
  if (!groundController_) return 0.0f;
  const VehicleDynamicsParams& p = groundController_->dynamics.params;
  if (p.topSpeed == 0.0f) return 0.0f;
  return std::clamp(r * std::fabs(p.maxTurnRate * turn) / p.topSpeed, 0.0f, 1.0f);
}

bool CGroundVehicle::IsAimedWithin(float cosine) {
  return groundController_ ? groundController_->IsAimedWithin(cosine) : false;
}

void CGroundVehicle::SetAimPoint(const qVec3* point, int flag) {
  if (groundController_) groundController_->SetAimPoint(point, flag);
}

bool CGroundVehicle::TestAimArc(const qVec3* d) {
  return d && groundController_ && groundController_->gunPitchLimit->Test(*d);
}
// The Local variants work in the frame of the vehicle's node, which they hand to the limit along
// with the direction.
bool CGroundVehicle::TestAimArcLocal(const qVec3* d) {
  return d && groundController_ && groundController_->gunPitchLimit->TestInFrame(*d, GetNode());
}
bool CGroundVehicle::ClampAimArc(const qVec3* d, qVec3* out) {
  return d && out && groundController_ && groundController_->gunPitchLimit->Clamp(*d, out);
}
bool CGroundVehicle::ClampAimArcLocal(const qVec3* d, qVec3* out) {
  return d && out && groundController_ && groundController_->gunPitchLimit->ClampInFrame(*d, GetNode(), out);
}

// ---- the ground family ------------------------------------------------------------------------

void CGroundVehicle::ReadParameters(const qRdrValue* list, const char* name, int kind) {
  if (const qRdrValue* sounds = keyIn(list, "sounds"))
    if (const char* engine = textOf(keyIn(sounds, "engine"))) engineSound.Init(engine);
  // Only looked up here; Integrate starts it when the throttle is high enough.
  if (const char* motion = textOf(keyIn(list, "motion_anim"))) motionAnimation.definition = qEffAnimFind(motion);
  // The cast only fits the void* parameter: ReadParams turns the list back into a const one and
  // reads it.
  if (groundController_) groundController_->ReadParams(const_cast<qRdrValue*>(list), name, kind);
}

// Returns 1 only when a hit without a weapon type destroys the vehicle, which is how Crush learns
// of it; a weapon kill returns 0. The scaled damage goes to the thermal level, to health or to
// both, then death is checked, and a survivor may be shaken.
int CGroundVehicle::OnWeaponHit(const QWepType* type, const gw_di_hit* hit, float damage) {
  CVehicleController* k = groundController_;
  if (!k) return 0;
  damage = ScaleIncomingDamage(damage);  // the game intensity: double when easy, half when hard
  if (k->IsInert()) {
    alive = 0;
    engineSound.Clear();
    return 0;
  }
  const uint32_t flags = qWepTypeFlags(type);
  VehicleDynamics& d = k->dynamics;
  if (!thermal.parent) thermal.parent = node_;
  if (flags & kStatusEffectFlag) {
    if (flags & kDrainingFlag) {
      // A draining (freezing) effect lowers the level; below -0.5 it holds the vehicle fast.
      if (qWepThermalApply(type, &thermal, damage * 0.01f) == 2) {
        d.frozen = 1;
        return 0;
      }
    } else {
      // Health drops before the glow is worked out, so the glow includes this hit: 40 left of 100
      // gives 1 - 0.4 = 0.6.
      k->health -= damage;
      // A heating effect glows the hotter the more of the vehicle is burnt.
      qWepThermalApply(type, &thermal, 1.0f - k->health / (k->maxHealth > 0 ? k->maxHealth : 1.0f));
    }
  } else if (d.frozen) {
    // The level's magnitude: a hit on a frozen vehicle never heals it.
    k->health -= std::fabs(thermal.level) * k->health + damage;
  } else {
    k->health -= damage;
  }
  if (k->health <= 0.0f) {
    CWorldEntity* e = nullptr;
    if (type) {
      // The shooter is resolved as an entity first and as a vehicle only if that fails; with
      // neither, no one is credited and the death is reported without a killer.
      CNodeObjectRef shooter(qWepGetDamageSource());
      e = shooter.AsEntity();
      if (!e) e = shooter.AsVehicle();
      if (e) e->CreditKill(this);
      qWepSetKilled(1, hit);
    }
    // Must come before Destroy, which clears alive: the test keeps a wreck that is hit again from
    // being reported twice.
    if (alive) ReportDeath(this, type ? "weapon" : "collision", e);
    Destroy();
    return type ? 0 : 1;
  }
  qWepSetHealthFraction(k->maxHealth != 0.0f ? k->health / k->maxHealth : 0.0f);
  // Only direct hits of more than 5 after scaling shake the vehicle. The push shrinks with mass:
  // damage 20 at an inverse mass of 0.05 gives kk = 1, so a tilt factor of 0.025 and a speed
  // factor of 1.667.
  if (type && !(flags & kStatusEffectFlag) && damage > 5.0f && node_) {
    const float kk = damage * d.params.inverseMass;
    const float a = kk * 0.025f, b = kk * 1.667f;
    const qVec3* pts = qWepGetHitPoint();
    qVec3 dir{pts[1].x - pts[0].x, pts[1].y - pts[0].y, pts[1].z - pts[0].z};
    const float l = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // Two equal hit points give no direction, so the push is skipped instead of dividing by zero.
    if (l > 0.0f) {
      dir = {dir.x / l, dir.y / l, dir.z / l};
      const qMat34* m = gwObject3DGetMatrix(node_);
      qVec3 local = dir;
      // Dotting the direction with each matrix axis turns it from world into vehicle space, where
      // angles and localVelocity are kept.
      if (m)
        local = {m->X.x * dir.x + m->X.y * dir.y + m->X.z * dir.z, m->Y.x * dir.x + m->Y.y * dir.y + m->Y.z * dir.z,
                 m->Z.x * dir.x + m->Z.y * dir.y + m->Z.z * dir.z};
      d.angles.x -= local.z * a;
      d.angles.z += local.x * a;
      d.localVelocity.x -= local.x * b;
      d.localVelocity.z -= local.z * b;
    }
  }
  return 0;
}

// A hit with no weapon type: no kill credit, cause "collision", and the strength is still scaled
// by the game intensity.
bool CGroundVehicle::Crush(float strength) { return OnWeaponHit(nullptr, nullptr, strength) == 1; }

void CGroundVehicle::PlayEngineSound() {
  if (node_) engineSound.Play(GetWorldPosition(), &velocity, 1);
}

void CGroundVehicle::Destroy() {
  // Runs once per vehicle; alive is cleared before anything else, so a call that comes back here
  // returns at once.
  if (!alive) return;
  alive = 0;
  engineSound.Clear();
  qWepThermalRemove(&thermal);  // a wreck neither glows nor stays frozen
  CVehicleController* k = groundController_;
  if (!k) return;
  k->health = 0.0f;
  k->aiState = VAI_TURN;
  k->OnOwnerDestroyed();
  VehiclePathDropDetours(this);
  // The animation runs on this vehicle's own tree (a copy of its type's): its events switch the
  // wreck in here. Left on the type's tree, it would put that tree, which stays out of the world,
  // into the world at the origin while it runs, and wreck every vehicle copied from it later.
  if (k->dynamics.params.destroyAnimation && node_)
    qEffAnimStartAtNode(k->dynamics.params.destroyAnimation, node_, node_, nullptr, nullptr);
  // The beam is stopped while the weapon set still exists, since the selected weapon is reached
  // through it.
  if (k->weapons.beamFiring) {
    k->weapons.beamFiring = 0;
    if (CWeapon* w = weaponSet ? weaponSet->GetSelectedWeapon() : nullptr) w->StopFire();
  }
  // The kill itself is reported by the hit that caused it (a crush reports none).
  delete weaponSet;
  // Null tells Integrate to skip aiming the weapons, and makes the destructor's delete harmless.
  weaponSet = nullptr;
}

// ---- creation -----------------------------------------------------------------------------------

CGroundVehicle* CreateGroundVehicle(CVehicleController* controller, const char* type, const char* name) {
  // A node of that name already in place is used if it has a matrix; otherwise the type's tree is
  // copied, named and put under the mission world. The type's own tree is never attached to a
  // vehicle by this path.
  gw_node* node = name ? gwListFindNode(GW_LIST_ALL, name) : nullptr;
  if (node && !gwObject3DGetMatrix(node)) node = nullptr;
  if (!node) {
    gw_node* model = type ? gwListFindNode(GW_LIST_ALL, type) : nullptr;
    // On a null return no vehicle has taken the controller, so it still belongs to the caller.
    if (!model) return nullptr;
    node = gwNodeCopyTree(model, 0, 0);
    if (!node) return nullptr;
    if (name) gwNodeSetDescription(node, name);
    if (gw_node* world = GetMissionWorld()) gwNodeAddChild(world, node);
  }
  return new CGroundVehicle(controller, node);
}
