/*
 * Picks a target for an AI pilot, aims at it with a drifting error, and runs the timed cycle of
 * aiming, firing and cooling down. Update drives it: acquisition scores the vehicle's sensed
 * contacts, the winner becomes the vehicle's current target, and a CAiAim reads that target back
 * through the vehicle's own field. Aim must run before SyncLead, and SyncLead before the error's
 * Roll or Apply, because the impact point travels along that chain to the weapon set. The contact
 * list is expected nearest first, since both the scoring scan and the line-of-fire test stop early
 * on that order.
 */
#include "ai/aiAttack.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/aiPilot.h"
#include "common/options.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "mech/weapon.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qRandom.h"
#include "world/entities.h"
#include "world/sensors.h"

namespace {

// Both ends of the cone leave about 10 units of clearance: the cosine 0.9486833 has tangent 1/3,
// and 30 / 3 = 10; the sum of both cosines, 0.9987523, has tangent 0.05, and 200 * 0.05 = 10. In
// between the cosine is interpolated linearly, which makes the cone wider than 10 units there.
constexpr float kNear = 30.0f, kSpan = 170.0f;
constexpr float kNearCosine = 0.9486833f, kCosineSpan = 0.0500690f;
constexpr size_t kMaxCandidates = 256;

// Returns a reference into the contact, so a caller that needs the direction beyond the contact's
// next update must copy it.
const qVec3& Direction(SensorContact* c) {
  c->GetDistance();  // the direction comes with the distance
  return c->direction;
}

// The search radius doubles, as long as it stays within the acquisition range.
void Widen(CVehicle* v, AttackSearch* search, float range) {
  // Doubling stops short of the range instead of clamping to it: from 50 with a range of 300 the
  // radius goes 100, 200 and stays there, as 400 would exceed 300.
  if (2 * search->searchRadius <= range) {
    search->searchRadius *= 2;
    v->SetEffectiveSensorRange(search->searchRadius);
  }
}

}  // namespace

// Multiplies penalties onto the squared distance, so a lower score wins. The cheap rejections come
// first and the line-of-sight query last. On false the candidate may be partly filled and must not
// be used.
bool AttackScoreContact(CAiPilot* pilot, CVehicle* v, SensorContact* c, TargetCandidate* out, bool* endScan) {
  CWorldEntity* e = c ? c->GetEntity() : nullptr;
  if (!e || !e->alive) return false;
  const float s = c->squaredDistance;
  if (s < 1.0f) return false;
  const float range = pilot->block.acquisitionRange;
  if (s > range * range) {
    *endScan = true;
    return false;
  }
  if (e->teamMask & v->allies) return false;
  const qVec3& u = Direction(c);
  // At |uy| = 0.5 the elevation term divides by zero: such contacts are out of reach anyway.
  if (std::fabs(u.y) >= 0.5f) return false;
  qVec3 f;
  v->GetForwardXZ(&f);
  // Contacts nearer than 40 units share the base 100, so among them angle, health and heat decide
  // instead of distance. At 40 units the base jumps to 1600.
  const float base = s < 1600.0f ? 100.0f : s;
  // The first factor grows with elevation, the second with the angle off the vehicle's heading. A
  // level contact dead ahead gives 1 * (2 - 1) = 1, one directly behind gives 3, which squares to
  // a score nine times worse; u.y = 0.4 alone gives 0.25 / 0.09, about 2.8.
  const float k = 0.25f / (0.25f - u.y * u.y) * (2.0f - (u.x * f.x + u.z * f.z));
  float score = k * k * base;
  out->inArc = v->TestAimArcLocal(&u);
  if (!out->inArc) score *= 2.0f;
  // The factor 2/3 makes a health fraction of 1 neutral: (1 + 0.5) * 2/3 = 1, while 0.5 gives 0.67
  // and is preferred. The heat term below works alike: level 0 is neutral and level 0.75 halves
  // the score.
  score = (e->GetHealthFraction() + 0.5f) * score * 0.6666667f;
  // Heat above 1.5 would turn the score negative and first in line: it counts as 1.5.
  score = std::max(1.5f - e->GetHeatLevel(), 0.0f) * score * 0.6666667f;
  out->lineOfSight = v->HasLineOfSightTo(e);
  if (!out->lineOfSight) score *= 10.0f;
  out->contact = c;
  out->score = score;
  return true;
}

bool AttackChooseTarget(CAiPilot* pilot, CVehicle* v, AttackSearch* search, TargetCandidate* out) {
  if (!pilot || !v || !search || !out) return false;
  const float range = pilot->block.acquisitionRange;
  if (v->contacts.empty()) {
    Widen(v, search, range);
    return false;
  }
  std::vector<TargetCandidate> candidates;
  bool endScan = false;
  // Bounds the number of line-of-sight queries in one choice; contacts past the cap are not looked
  // at, even if nearer ones were rejected.
  const size_t n = std::min(v->contacts.size(), kMaxCandidates);
  for (size_t i = 0; i < n && !endScan; ++i) {
    SensorContact* c = v->contacts[i];
    TargetCandidate t;
    if (!AttackScoreContact(pilot, v, c, &t, &endScan)) continue;
    // Only contacts that already scored are tested against the victim. The first one that passes,
    // or a dead victim, clears the memory, so the rest of this scan runs without the test.
    if (CWorldEntity* victim = search->friendlyFireVictim) {
      if (victim->alive) {
        const qVec3 *a = v->GetWorldPosition(), *b = victim->GetWorldPosition();
        qVec3 to{b->x - a->x, b->y - a->y, b->z - a->z};
        const float D = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        if (D > 0) to = {to.x / D, to.y / D, to.z / D};
        const qVec3& u = Direction(c);
        const float g = to.x * u.x + to.y * u.y + to.z * u.z;
        // D * D * (1 - g * g) is the squared distance of the victim from the line to the contact,
        // compared with about 20 units squared. With D = 100, g = 0.99 gives 201 and the contact
        // is skipped, g = 0.97 gives 609 and it stays. Testing g > 0 first keeps the division
        // valid and ignores victims behind the line.
        if (g > 0 && (D < 10.0f || D * D * (1 - g * g) / g < 400.0f)) continue;
      }
      search->friendlyFireVictim = nullptr;
    }
    candidates.push_back(t);
  }
  // The stable sort keeps list order between equal scores, so the contact listed earlier wins a
  // tie.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TargetCandidate& a, const TargetCandidate& b) { return a.score < b.score; });
  for (const TargetCandidate& t : candidates) {
    // The contact that is already the target is kept without calling SetTarget again; when
    // SetTarget refuses another one, the next best is tried.
    if (t.contact != v->currentTarget && !v->SetTarget(t.contact, false)) continue;
    const float d = t.contact->GetDistance();
    // Halves the radius but keeps 128 units beyond the target, capped at the range. With radius
    // 800, distance 100 and range 1000 it becomes 400, then 228 on the next choice. A small radius
    // can also grow here: 50 becomes 228 at once.
    search->searchRadius = std::max(search->searchRadius * 0.5f, std::min(d + 128.0f, range));
    v->SetEffectiveSensorRange(search->searchRadius);
    *out = t;
    return true;
  }
  Widen(v, search, range);
  return false;
}

bool AttackLineOfFireClear(CVehicle* v, SensorContact* target) {
  if (!v || !target) return true;
  const qVec3 toTarget = Direction(target);
  for (SensorContact* c : v->contacts) {
    // Reaching the target ends the test, as contacts listed after it are taken to stand behind it.
    // A target missing from the list gets compared with the whole list.
    if (c == target) return true;
    if (!c) continue;
    const float d = c->GetDistance() - kNear;
    const float t = d <= 0 ? 0.0f : d >= kSpan ? 1.0f : d / kSpan;
    const qVec3& u = c->direction;
    if (toTarget.x * u.x + toTarget.y * u.y + toTarget.z * u.z > kNearCosine + t * kCosineSpan) return false;
  }
  return true;
}

// ---- the wandering aim error ------------------------------------------------------------------

namespace {

constexpr float kAimErrorScale = 0.02f;

// Projects the axis on which w is smallest onto the plane across w. For a unit w that component is
// at most 0.577, so the result is at least 0.816 long and never degenerates; w = (0, 0, 1) gives
// (1, 0, 0). It is not unit length, so callers normalise it where that matters.
void Perpendicular(const float w[3], float out[3]) {
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(w[i]) < std::fabs(w[k])) k = i;
  for (int i = 0; i < 3; ++i) out[i] = (i == k ? 1.0f : 0.0f) - w[k] * w[i];
}

// The output must not be the same array as an input, because components are written while the
// inputs are still being read.
void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool Normalise(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The negated comparison also catches NaN; v is then left unchanged and the caller supplies a
  // fallback direction.
  if (!(l > 0)) return false;
  for (int i = 0; i < 3; ++i) v[i] /= l;
  return true;
}

}  // namespace

namespace {

// Where the weapon fires from: its firepoint, else its part (a weapon mounted without a
// firepoint node), else the vehicle itself.
bool WeaponMount(CWeapon* weapon, CVehicle* own, qVec3* out) {
  gw_node* fp = weapon ? weapon->GetFirepoint() : nullptr;
  if (fp && gwNodeGetWorldPosition(fp, out) == 0) return true;
  CMechPart* part = weapon ? weapon->GetPart() : nullptr;
  if (part && part->node && gwNodeGetWorldPosition(part->node, out) == 0) return true;
  const qVec3* at = own ? own->GetWorldPosition() : nullptr;
  if (!at) return false;
  *out = *at;
  return true;
}

}  // namespace

// A held lead still needs a target: without one the answer is null. The returned pointer may refer
// to this object's lead, so it follows later changes of that field.
const qVec3* CAiAimError::AimPoint(CWorldEntity* target) const {
  if (!target) return nullptr;
  return hasLead ? &lead : target->GetAimPoint();
}

// Recomputes the switch, the error size and the geometry from current positions, so a moving
// target or a changed intensity factor is picked up at each call. On false the geometry fields may
// be stale, and Apply then goes by the cleared enabled flag.
bool CAiAimError::Measure(CWorldEntity* target, CWeapon* weapon, CAiPilot* pilot) {
  qVec3 m{0, 0, 0};
  e = pilot ? pilot->block.accuracy * OptionsGetIntensityBlock().factor[1] : 0.0f;
  // A mech with fire-control or targeting-computer equipment aims with the pilot's multiplier.
  CVehicle* own = pilot ? pilot->GetVehicle() : nullptr;
  if (CMech* m = own ? own->AsMech() : nullptr; m && (m->EquipmentCount("fcs") > 0 || m->EquipmentCount("tc") > 0))
    e *= pilot->block.fireControlMultiplier;
  enabled = e != 0;
  if (!enabled) return false;
  const qVec3* p = AimPoint(target);
  if (!p || !WeaponMount(weapon, own, &m)) {
    // Nothing to measure from: aim at the target itself.
    enabled = 0;
    return false;
  }
  M[0] = m.x, M[1] = m.y, M[2] = m.z;
  P[0] = p->x, P[1] = p->y, P[2] = p->z;
  for (int i = 0; i < 3; ++i) w[i] = M[i] - P[i];
  D = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  // Muzzle and target point coincide: D is 0 and the fixed axis only keeps the vector maths
  // defined.
  if (!Normalise(w)) w[0] = 0, w[1] = 0, w[2] = 1;
  return true;
}

// Expects u and v as unit vectors across the line of fire. The drift has length r, so it covers
// one disc radius per unit of dt; e = 1 and D = 200 give r = 4.
void CAiAimError::Drift(const float u[3], const float v[3]) {
  const float r = e * D * kAimErrorScale;
  radiusSquared = r * r;
  // Scales a random value of 0 to 32767 to -1 to 1 and then to plus or minus 45 degrees, so the
  // drift leans to either side of u but keeps heading mostly along it.
  const float theta = (static_cast<float>(qRand()) * 6.103701895199438e-05f - 1.0f) * 0.7853981633973f;
  for (int i = 0; i < 3; ++i) drift[i] = r * std::cos(theta) * u[i] + r * std::sin(theta) * v[i];
}

void CAiAimError::Roll(CWorldEntity* target, CWeapon* weapon, CAiPilot* pilot) {
  if (!Measure(target, weapon, pilot)) return;
  float ua[3], va[3];
  Perpendicular(w, ua);
  Normalise(ua);
  Cross(w, ua, va);
  // The start lies in the outer ring of the disc, 60 to 100 percent of its radius: between 2.4 and
  // 4 units for a radius of 4. A burst therefore begins off centre and works inward.
  const float m = (0.6f + 0.4f * static_cast<float>(qRand()) / 32767.0f) * e * kAimErrorScale * D;
  const float phi = (static_cast<float>(qRand()) * 6.103701895199438e-05f - 1.0f) * 3.14159265359f;
  for (int i = 0; i < 3; ++i) offset[i] = m * std::cos(phi) * ua[i] + m * std::sin(phi) * va[i];
  // The drift starts toward the centre. A zero offset, as at distance 0, has no such direction, so
  // an arbitrary one across the line of fire stands in.
  float u[3] = {-offset[0], -offset[1], -offset[2]}, v[3];
  if (!Normalise(u)) Perpendicular(w, u), Normalise(u);
  Cross(w, u, v);
  Drift(u, v);
}

void CAiAimError::Apply(float dt, CWorldEntity* target, CWeapon* weapon, CWeaponSet* set, CAiPilot* pilot) {
  const qVec3* p = AimPoint(target);
  if (!set || !p) return;
  set->aiAim = 1;
  if (!enabled) {
    set->SetAimPoint(p);
    return;
  }
  for (int i = 0; i < 3; ++i) offset[i] += drift[i] * dt;
  float A[3] = {p->x + offset[0], p->y + offset[1], p->z + offset[2]};
  const float o2 = offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2];
  // Measures again only once the offset has left the disc; until then the radius and drift of the
  // last measurement hold, even if the range changes.
  if (o2 > radiusSquared && Measure(target, weapon, pilot)) {
    // Turn back: slide A along its ray from the muzzle onto the plane across the line of fire
    // through P, and drift back toward the centre.
    float s[3] = {A[0] - M[0], A[1] - M[1], A[2] - M[2]};
    // w points from the target to the muzzle, hence the minus sign: l is how far A lies ahead of
    // the muzzle along the line of fire. With D = 200 and l = 100 the ray is stretched to twice
    // its length to meet the target's plane. At l <= 0 there is no such crossing and the offset
    // restarts at zero.
    const float l = -(s[0] * w[0] + s[1] * w[1] + s[2] * w[2]);
    float u[3];
    if (l > 0) {
      if (l != D)
        for (int i = 0; i < 3; ++i) A[i] = M[i] + s[i] * D / l;
      for (int i = 0; i < 3; ++i) offset[i] = A[i] - P[i];
      if (offset[0] == 0 && offset[1] == 0 && offset[2] == 0) Perpendicular(w, offset);
      for (int i = 0; i < 3; ++i) u[i] = -offset[i];
    } else {
      offset[0] = offset[1] = offset[2] = 0;
      Perpendicular(w, u);
    }
    Normalise(u);
    float v[3];
    Cross(w, u, v);
    Drift(u, v);
  }
  const qVec3 aim{A[0], A[1], A[2]};
  set->SetAimPoint(&aim);
}

// ---- aim ---------------------------------------------------------------------------------------

namespace {

CWeapon* SelectedWeapon(CVehicle* v) { return v && v->weaponSet ? v->weaponSet->GetSelectedWeapon() : nullptr; }

// The fire choice: the alpha strike as likely as the pilot's parameter says, damage at face value.
int ChooseFireMode(CVehicle* v, CWorldEntity* target) {
  // 0 means nothing to fire with; Validate and ChooseTarget both turn it into no aim. A vehicle
  // without pilot parameters gets an alpha strike probability of 0.
  if (!v || !v->weaponSet || !target) return 0;
  CController* c = v->GetController();
  const CAiPilotParams* p = c ? c->GetAiParams() : nullptr;
  const float skill = p ? std::clamp(p->block.alphaStrikeProbability, 0.0f, 1.0f) : 0.0f;
  return v->weaponSet->ChooseFire(target, skill, 1.0f);
}

}  // namespace

// Keeps the address of the vehicle's target field, so the aim follows a later change of target and
// the vehicle must outlive it. The score and flags are a snapshot of the choice.
CAiAim::CAiAim(CVehicle* v, const TargetCandidate& choice, int mode)
    : targetSlot(v ? &v->currentTarget : nullptr),
      score(choice.score),
      inArc(choice.inArc),
      lineOfSight(choice.lineOfSight),
      fireMode(mode),
      vehicle(v) {}

// Only a missing or dead entity counts as gone. The other failures return null with the flag
// false, which lets the caller keep a preset aim and try it again at the next acquisition. Success
// returns this same object, so ownership does not change.
CAiAim* CAiAim::Validate(bool* gone) {
  SensorContact* t = Target();
  CWorldEntity* e = t ? t->GetEntity() : nullptr;
  const bool isGone = !e || !e->alive;
  if (gone) *gone = isGone;
  if (isGone || !vehicle) return nullptr;
  if (!vehicle->HasLineOfSightTo(e, e->GetTargetWorldPosition())) return nullptr;
  fireMode = ChooseFireMode(vehicle, e);
  if (fireMode == 0) return nullptr;
  return Aim(1.0f) ? this : nullptr;
}

bool CAiAim::IsAimedWithin(float cosine) { return vehicle && vehicle->IsAimedWithin(cosine); }

bool CAiAim::Aim(float) {
  SensorContact* t = Target();
  if (!t || !vehicle) return false;
  CWorldEntity* e = t->GetEntity();
  if (CMech* m = e ? e->AsMech() : nullptr) m->RefreshTargetNode();
  CWeapon* w = SelectedWeapon(vehicle);
  if (!w) return false;
  qVec3 point{};
  // Cleared before the attempt, so a failed impact computation cannot leave an old lead for
  // SyncLead to pass on.
  hasImpact = false;
  if (!vehicle->ComputeImpact(t, w, &point)) return false;
  hasImpact = true;
  impact = point;
  qVec3 m{};
  if (!WeaponMount(w, vehicle, &m)) m = {0, 0, 0};
  float d[3] = {point.x - m.x, point.y - m.y, point.z - m.z};
  if (!Normalise(d)) d[0] = 0, d[1] = 0, d[2] = -1;
  // Dot products with the vehicle's axes turn the world direction into its own frame, where
  // forward is -Z: a target dead ahead gives (0, 0, -1). CAiVehicleController::SetAimPoint applies
  // the reverse rotation.
  const qMat34* r = gwObject3DGetMatrix(vehicle->GetNode());
  if (r)
    aimDirection = {d[0] * r->X.x + d[1] * r->X.y + d[2] * r->X.z, d[0] * r->Y.x + d[1] * r->Y.y + d[2] * r->Y.z,
                    d[0] * r->Z.x + d[1] * r->Z.y + d[2] * r->Z.z};
  else
    aimDirection = {d[0], d[1], d[2]};
  vehicle->SetAimPoint(&aimDirection, w->GetIndex());
  return true;
}

bool CAiAim::CheckLineOfSight() {
  SensorContact* t = Target();
  CWorldEntity* e = t ? t->GetEntity() : nullptr;
  // The stored flag is what the burst and the sustained fire read each frame; they do not query
  // sight again themselves.
  lineOfSight = e && vehicle && vehicle->HasLineOfSightTo(e);
  return lineOfSight != 0;
}

// ---- the attack state machine ------------------------------------------------------------------

CAiAttackState::CAiAttackState()
    : cos20(std::cos(20.0f * 3.14159265359f / 180.0f)),
      cos30(std::cos(30.0f * 3.14159265359f / 180.0f)),
      cos45(std::cos(45.0f * 3.14159265359f / 180.0f)),
      aimError(std::make_unique<CAiAimError>()) {}

CAiAttackState::~CAiAttackState() {
  // The pilot is being destroyed around us: the trigger goes with its vehicle half.
  DropCurrentAim();
  // Deleted after the current aim is dropped: when both pointers name the same aim, the drop
  // leaves it alone and it is freed once, here.
  delete presetAim;
}

// The state owns its current aim unless that is the preset aim, which outlives resets.
void CAiAttackState::DropCurrentAim() {
  if (currentAim != presetAim) delete currentAim;
  currentAim = nullptr;
}

void CAiAttackState::BindPilot(CAiPilot* p) {
  pilot = p;
  if (pilot) pilot->SetCommandFlag(0);
}

// The aim holds no entity pointer of its own, since it reads the target through the vehicle, so
// the remembered victim is the one to clear.
void CAiAttackState::ForgetEntity(CWorldEntity* entity) {
  if (entity && search.friendlyFireVictim == entity) search.friendlyFireVictim = nullptr;
}

void CAiAttackState::Reset(float delay) {
  if (pilot) pilot->SetCommandFlag(0);
  // The timer is an absolute mission time whose meaning depends on the state: the end of the wait
  // in 5, the limit for closing the aim in 2 and 3, the end of fire in 4 and 7.
  timer = MissionElapsedTime() + delay;
  DropCurrentAim();
  CVehicle* v = pilot ? pilot->GetVehicle() : nullptr;
  if (v && v->weaponSet) v->weaponSet->SetAimPoint(nullptr);
  if (pilot) pilot->ClearScanFlag();
  state = 5;
}

void CAiAttackState::OnFriendlyFire(CWorldEntity* victim) {
  // Reset leaves the search data alone, so the victim is still remembered when the next target is
  // chosen.
  search.friendlyFireVictim = victim;
  Reset();
}

CAiAim* CAiAttackState::ChooseTarget(CVehicle* v) {
  TargetCandidate choice;
  if (!pilot || !v || !AttackChooseTarget(pilot, v, &search, &choice)) return nullptr;
  const int mode = ChooseFireMode(v, choice.contact->GetEntity());
  // The new aim belongs to the caller; Update stores it as the current aim and DropCurrentAim
  // frees it.
  return mode != 0 ? new CAiAim(v, choice, mode) : nullptr;
}

void CAiAttackState::SyncLead() {
  aimError->hasLead = currentAim && currentAim->hasImpact;
  if (aimError->hasLead) aimError->lead = currentAim->impact;
}

void CAiAttackState::FireStep(float dt, CWorldEntity* target, CWeapon* weapon, CWeaponSet* set) {
  // The lead is refreshed and the aim point set before the trigger flag goes up, so the shot uses
  // this frame's impact point.
  SyncLead();
  aimError->Apply(dt, target, weapon, set, pilot);
  if (CWeaponDef* def = weapon ? weapon->GetDef() : nullptr) def->StartAiRefire();
  pilot->SetCommandFlag(1);
}

// A continue runs the next state within the same frame, a return waits for the next frame. A fresh
// start with a target at hand goes 8, 1, 2 in one call.
void CAiAttackState::Update(float dt) {
  CVehicle* v = pilot ? pilot->GetVehicle() : nullptr;
  CWeaponSet* set = v ? v->weaponSet : nullptr;
  if (!set) return;
  CMech* mech = v->AsMech();
  const bool lancemate = (v->entityFlags & ENT_LANCEMATE) != 0;
  const AiParamBlock& b = pilot->block;
  // Every path through the states stops within a few steps; the bound only guards the loop.
  for (int step = 0; step < 16; ++step) {
    // Read anew at each step, because choosing a target in the previous step may have changed the
    // vehicle's current target.
    const float now = MissionElapsedTime();
    SensorContact* target = v->currentTarget;
    CWorldEntity* entity = target ? target->GetEntity() : nullptr;
    CWeapon* weapon = set->GetSelectedWeapon();
    const float recharge = weapon ? weapon->rechargeLeft : 0.0f;
    switch (state) {
      case 8:
        search.searchRadius = v->effectiveRange;
        state = 1;
        continue;
      case 1:
      case 6: {
        CAiAim* aim = nullptr;
        if (presetAim) {
          bool gone = false;
          aim = presetAim->Validate(&gone);
          if (gone) {
            // The current aim may be this same object; clearing it before the delete keeps
            // DropCurrentAim from freeing it again.
            if (currentAim == presetAim) currentAim = nullptr;
            delete presetAim;
            presetAim = nullptr;
            aim = nullptr;
          }
        }
        if (!aim) aim = ChooseTarget(v);
        // A preset aim that validates again is already the current one and stays; a different aim
        // replaces and frees the old one.
        if (aim != currentAim) DropCurrentAim();
        currentAim = aim;
        if (!aim) {
          Reset();
          return;
        }
        // The result is ignored: this only starts the turn toward the target, and state 2 judges
        // the aim from the next frame on.
        aim->Aim(cos30);
        state = 2;
        if (aim->inArc) {
          timer = now + engageDelayInArc;
        } else {
          timer = now + engageDelayOutOfArc;
          pilot->OnTargetOutOfArc();
        }
        return;
      }
      case 2:
      case 3: {
        if (!target || !currentAim) {
          Reset();
          return;
        }
        const bool aimed = currentAim->Aim(cos30) && currentAim->IsAimedWithin(cos20);
        // Returning here means the aim must hold for a second update, with a sight check, before a
        // burst or alpha strike starts.
        if (state == 2 && aimed) {
          state = 3;
          return;
        }
        if (state == 3 && aimed && currentAim->CheckLineOfSight()) {
          SyncLead();
          aimError->Roll(entity, weapon, pilot);
          if (currentAim->fireMode != 3) {
            state = 4;
            timer = now + b.fireTime;
            continue;
          }
          // The alpha strike: every weapon at once, then a cool down as long as a burst's.
          SyncLead();
          aimError->Apply(dt, entity, weapon, set, pilot);
          set->FireAll(0.2f);
          Reset(b.fireTime + b.cooldownTime);
          return;
        }
        if (!(now > timer)) return;
        // Time is up without a clean shot. An aim within 45 degrees still leads to sustained fire,
        // except for a lancemate or when sight is lost in state 3; those go back through the retry
        // delay.
        if (!currentAim->IsAimedWithin(cos45) || lancemate || (state == 3 && !currentAim->CheckLineOfSight())) {
          Reset();
          continue;
        }
        SyncLead();
        aimError->Roll(entity, weapon, pilot);
        state = 7;
        timer = now + b.sustainedFireTime;
        continue;
      }
      case 4: {
        if (!target || !currentAim) {
          Reset();
          return;
        }
        // The burst ends once the recharge left would not finish before the timer: with the timer
        // at 105 and 2 left, the last firing moment is just before 103. Aim comes last, so it is
        // skipped when an earlier condition has already ended the burst.
        const bool goesOn =
            weapon && weapon->IsReadyForAi() && now < timer - recharge && weapon->HasAmmo() && currentAim->Aim(cos45);
        if (!goesOn) {
          pilot->SetCommandFlag(0);
          Reset(b.cooldownTime);
          return;
        }
        // Blocked or off-target frames only release the trigger; the burst's clock keeps running.
        if (currentAim->IsAimedWithin(cos45) && currentAim->lineOfSight && AttackLineOfFireClear(v, target))
          FireStep(dt, entity, weapon, set);
        else
          pilot->SetCommandFlag(0);
        return;
      }
      case 5:
        if (mech && mech->torso) mech->torso->CenterTorso(1);
        if (now >= timer) {
          state = 6;
          continue;
        }
        return;
      case 7: {
        if (!target || !currentAim) {
          pilot->SetCommandFlag(0);
          Reset();
          return;
        }
        // Unlike in the burst, a failed aim does not end sustained fire, and neither does an empty
        // or unready weapon: the time test below decides.
        currentAim->Aim(cos30);
        if (timer >= now + recharge) {
          if (currentAim->IsAimedWithin(cos45) && currentAim->lineOfSight && AttackLineOfFireClear(v, target))
            FireStep(dt, entity, weapon, set);
          else
            pilot->SetCommandFlag(0);
          return;
        }
        pilot->SetCommandFlag(0);
        Reset(b.cooldownTime);
        return;
      }
      default: state = 8; return;
    }
  }
}
