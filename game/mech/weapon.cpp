/*
 * Builds a vehicle's weapons, aims them, fires them and tracks what each shot costs. Create and
 * CreateById look up the engine type, pick the beam or projectile class, bind a part or node, and
 * finish in Setup, which gives the weapon its rounds. On each trigger call StartFire or
 * ContinueFire places the muzzle and then launches; Update must run every frame as well, because
 * it counts down recharge, sends salvo follow-ups and drains or refills beams. Projectile weapons
 * of one type spend from one counted bin, while a beam spends a charge held inside itself.
 */
#include "mech/weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/eventLog.h"
#include "common/forceFeedback.h"
#include "common/hudCalls.h"
#include "common/worldState.h"
#include "entity/nodeObjectRef.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "mech/mechReader.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qMath.h"
#include "qRandom.h"
#include "qSound.h"
#include "qWeapon.h"

namespace {

// A zero vector comes back as zero instead of dividing by 0; ComputeMuzzle tests for that result
// to recognise an aim point lying exactly on the muzzle.
qVec3 unit(qVec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0 ? qVec3{v.x / l, v.y / l, v.z / l} : qVec3{0, 0, 0};
}

// Random offset centred on 0 with a total width of s, so a radius of 2 scatters by about 1 to
// either side: a qRand of 0 gives -1, 16384 gives 0.
float spread(float s) { return s * (float(qRand()) / 32768.0f - 0.5f); }

// The node's negated z axis in world space.
bool forwardOf(gw_node* node, qVec3* out) {
  // Transforming two points and subtracting cancels the node's position, and unit() then removes
  // any scale, leaving a pure direction.
  qVec3 origin{0, 0, 0}, ahead{0, 0, -1};
  if (gwNodeLocalToWorld(node, &origin) != 0 || gwNodeLocalToWorld(node, &ahead) != 0) return false;
  *out = unit({ahead.x - origin.x, ahead.y - origin.y, ahead.z - origin.z});
  return true;
}

// The part id is the low byte of the node's kind bits; -1 means no part or no node.
int partIdOf(const CMechPart* part) { return part && part->node ? int(part->node->kind_bits & 0xFF) : -1; }

// Takes the pointer by reference so that it ends up null; the callers start a loop or recharge
// sound only while its pointer is null.
void stopVoice(QSndVoice*& voice) {
  if (voice) qSndStop(voice);
  voice = nullptr;
}

}  // namespace

// ---- ammunition -------------------------------------------------------------------------------

int CAmmoBin::SetRounds(int n) {
  // Negative requests count as 0. Rounds above the capacity raise the capacity, and it does not
  // shrink again when rounds are spent.
  if (n < 0) n = 0;
  if (n != rounds) {
    float scale = set ? set->ammoDamageScale : 0;
    if (n > capacity) {
      // A zero scale means nothing was held yet: the first bin sets it from its own rounds.
      const float grown = float(n - capacity) * damagePerRound;
      // The scale is one over the total damage of all ammunition held, so growth is added to its
      // inverse. With a scale of 0.01 (100 damage) and 10 more rounds of 5 damage, the inverse
      // becomes 150 and the scale 1/150.
      const float inverse = (scale > 0 ? 1.0f / scale : 0.0f) + grown;
      scale = inverse > 0 ? 1.0f / inverse : scale;
      capacity = n;
    }
    // Runs before rounds is overwritten, since the change in pooled damage is the difference
    // between the new and the old count. It is negative when rounds are spent.
    if (set) set->OnAmmoChanged(float(n - rounds) * damagePerRound, scale);
    rounds = n;
    // A refill re-arms the empty warning, which WarnEmpty otherwise gives once.
    if (rounds > 0) emptyWarned = 0;
  }
  return rounds;
}

int CAmmoBin::Take(int n) {
  // An unlimited bin grants the full request without counting. A limited one grants what it has:
  // asking for 3 with 2 left yields 2.
  if (unlimited || n <= 0) return unlimited ? n : 0;
  const int taken = std::min(n, rounds);
  SetRounds(rounds - taken);
  return taken;
}

// ---- making weapons ------------------------------------------------------------------------------

CWeapon* CWeapon::Create(const CSalvageItem* item, CWeaponSet* set) {
  if (!item || !set) return nullptr;
  const int id = item->GetId();
  QWepType* type = qWepFindType(CMechLib::WeaponName(id));
  if (!type) return nullptr;
  CWeapon* w = (type->flags & QWEP_BEAM) ? static_cast<CWeapon*>(new CBeamWeapon) : new CProjectileWeapon;
  w->item = item;
  CMech* mech = set->ownerMech;
  CMechDefinition* def = mech ? mech->GetChassisDefinition() : nullptr;
  const int slotIndex = item->location;
  // A location outside the chassis' firepoints leaves slot, part and firepoint null; the weapon is
  // still made, but ComputeMuzzle refuses it, so it cannot launch.
  if (def && slotIndex >= 0 && slotIndex < int(def->firepoints.size()))
    w->slot = def->firepoints[size_t(slotIndex)].get();
  if (w->slot) {
    const CWeaponDef* wd = CWeaponDef::Of(type);
    bool shared = false;
    for (int i = 0; i < set->count; ++i)
      if (set->weapons[i] && set->weapons[i]->slot == w->slot) shared = true;
    // A weapon sharing its slot with one already in the set gets a fixed random shift, so their
    // shots do not leave from the same spot. Salvo weapons are left out here; their follow-ups
    // scatter in ComputeMuzzle. The new weapon is not yet in the set, so it cannot match itself.
    if (shared && !(wd && wd->salvoCount > 0)) w->slotOffset = {spread(w->slot->radius), spread(w->slot->radius), 0};
    const int partId = w->slot->partId >= 0 ? w->slot->partId : w->slot->location;
    // mech cannot be null here: a slot is found only through the mech's own chassis definition.
    w->part = mech->GetPart(partId);
    if (w->part) w->firepoint = w->part->node;
  }
  w->Setup(id, type, set);
  return w;
}

// The given node stays the firepoint; the chassis slot is searched by comparing its name with the
// node's description, first match winning. Without a match the weapon has no slot and
// ComputeMuzzle aims from the bare node. No item is set, so GetTechBase answers 0.
CWeapon* CWeapon::CreateById(int weaponId, gw_node* firepoint, CWeaponSet* set) {
  if (!set) return nullptr;
  QWepType* type = qWepFindType(CMechLib::WeaponName(weaponId));
  if (!type) return nullptr;
  CWeapon* w = (type->flags & QWEP_BEAM) ? static_cast<CWeapon*>(new CBeamWeapon) : new CProjectileWeapon;
  w->firepoint = firepoint;
  w->part = CNodeObjectRef(firepoint).GetMechPart();
  CMechDefinition* def = set->ownerMech ? set->ownerMech->GetChassisDefinition() : nullptr;
  if (def && firepoint)
    for (const auto& fp : def->firepoints)
      if (fp->name && std::strcmp(fp->name, firepoint->description) == 0) {
        w->slot = fp.get();
        break;
      }
  w->Setup(weaponId, type, set);
  return w;
}

void CWeapon::Setup(int id, QWepType* t, CWeaponSet* s) {
  weaponId = id;
  type = t;
  set = s;
  // The index is the set's current count, so Setup has to run before the weapon is added to the
  // set.
  index = s->count;
  const CWeaponDef* def = GetDef();
  salvoCount = def && def->salvoCount > 0 ? def->salvoCount : 0;
  float perShot = t->damage;
  // A burst replaces the type's own damage, and a salvo multiplies the result. Ten burst pieces of
  // 2 damage make 20, a true salvo count of 3 makes 60, and a fire interval of 4 gives a rate of
  // 15.
  if (def && def->burstType) perShot = float(def->burstCount) * def->burstType->damage;
  if (def && def->salvoCount > 0) perShot *= float(def->salvoTrueCount);
  damageRate = t->fireInterval != 0 ? perShot / t->fireInterval : t->fireInterval;
  // Beams leave here because their rate and charge are computed differently and they must not join
  // a shared bin.
  if (IsBeam()) {
    static_cast<CBeamWeapon*>(this)->SetupBeam();
    return;
  }
  if (CAmmoBin* bin = s->FindBin(t)) {
    ammunition = bin;
    // Each sharing weapon holds one reference; a new bin starts with 1 for its maker. The
    // destructor gives the reference back, and the last weapon to go deletes the bin.
    ++bin->references;
  } else {
    ammunition = new CAmmoBin(s, t->damage);
    if (!CMechLib::WeaponUsesAmmo(id)) ammunition->unlimited = 1;
  }
}

CWeapon::~CWeapon() {
  StopVoices();
  // Beams let go of their own charge first; projectile bins are shared and counted.
  if (ammunition && --ammunition->references <= 0) delete ammunition;
}

CWeaponDef* CWeapon::GetDef() const { return CWeaponDef::Of(type); }

int CWeapon::GetRounds() const { return ammunition ? ammunition->GetRounds() : 0; }

bool CWeapon::IsBeamOrInstant() const { return type && (type->flags & (QWEP_BEAM | QWEP_INSTANT)) != 0; }

float CWeapon::GetProjectileSpeed() const { return type ? type->velocity : 0.0f; }

void CWeapon::SendFireRecord() const {
  CMech* mech = set && set->owner ? set->owner->AsMech() : nullptr;
  if (!mech) return;
  // Code 22: the weapon's index, the set's fire mode, and whether it fired at a locked target.
  const intptr_t record = (index & 15) | ((set->fireMode & 3) << 4) | (lockedTargetId >= 0 ? 0x40 : 0);
  mech->NetSendEvent(22, record);
}

void CWeapon::LogFired() const {
  if (!EventLogOn()) return;
  CVehicle* shooter = set ? set->owner : nullptr;
  SensorContact* t = shooter ? shooter->currentTarget : nullptr;
  CWorldEntity* target = t ? t->GetEntity() : nullptr;
  LogFire(shooter, type ? type->name : nullptr, target);
}

CMech* CWeapon::OwnerMech() const { return set ? set->ownerMech : nullptr; }

bool CWeapon::IsLocalPlayer() const { return set && set->IsLocalPlayer(); }

int CWeapon::GetLocation() const {
  if (slot) return slot->partId >= 0 ? slot->partId : slot->location;
  return partIdOf(part);
}

bool CWeapon::IsSubmerged() const { return part && part->submerged; }

void CWeapon::RefreshFirepoint() {
  if (part && part->node) firepoint = part->node;
}

void CWeapon::TellPartFired() {
  if (part) part->OnWeaponFired(type);
}

int CWeapon::GetTechBase() const { return item ? item->GetSubValue() : 0; }

void CWeapon::SetAmmoRounds(int rounds) {
  if (ammunition && !ammunition->unlimited) ammunition->SetRounds(rounds);
}

void CWeapon::StopVoices() {
  stopVoice(loopVoice);
  stopVoice(rechargeVoice);
}

void CWeapon::ClearLock() {
  lockActive = 0;
  lockEntity = nullptr;
  lockPosition = lockVelocity = nullptr;
}

void CWeapon::LockOnCurrent(SensorContact* target, const uint8_t* bonus) {
  LockOn(target ? target->GetEntity() : nullptr, bonus);
}

void CWeapon::Damage(float amount) {
  // Further damage to a destroyed weapon is ignored, so the sounds and the set's notice in
  // Destroyed are not repeated from here.
  if (IsDestroyed()) return;
  damageState = std::clamp(damageState + amount, 0.0f, 1.0f);
  if (damageState >= 1.0f) Destroyed();
}

void CWeapon::Destroyed() {
  damageState = 1.0f;
  // StopBeam is called directly because a beam's StopFire lets short beams run on, and a destroyed
  // weapon no longer gets the Update that would end them.
  if (IsBeam())
    static_cast<CBeamWeapon*>(this)->StopBeam();
  else
    StopFire();
  const CWeaponDef* def = GetDef();
  if (IsLocalPlayer() && def && def->partDestroySound) qSndPlay(def->partDestroySound, 1.0f);
  if (IsLocalPlayer() && def && def->nameSound) qSndPlay(def->nameSound, 1.0f);
  if (set) set->OnWeaponDestroyed(this);
  StopVoices();
}

bool CWeapon::IsReadyForAi() const {
  const CWeaponDef* def = GetDef();
  return def ? def->CanFireNow() : type != nullptr;
}

bool CWeapon::CanFire() const {
  // A round count of -1 passes as well: it stands for an unlimited bin or any beam. Whether a beam
  // has enough charge is checked in its StartFire.
  if (!type || !enabled || !set || !set->armed || rechargeLeft > 0 || IsDestroyed()) return false;
  const int r = GetRounds();
  return r >= 1 || r == -1;
}

float CWeapon::GetRange() const {
  const CWeaponDef* def = GetDef();
  if (!def) return type ? type->range : 0.0f;
  return IsBeam() && IsSubmerged() ? def->halfRange : def->range;
}

float CWeapon::GetRangeSquared() const {
  const CWeaponDef* def = GetDef();
  if (!def) return type ? type->range * type->range : 0.0f;
  return IsBeam() && IsSubmerged() ? def->halfRangeSquared : def->rangeSquared;
}

float CWeapon::GetMinRangeSquared() const { return type ? type->minRange * type->minRange : 0.0f; }

void CWeapon::SetGroup(int to) {
  if (!set) return;
  // The weapon leaves its old group before joining the new one. It counts as a member only if the
  // group really holds it after Add; otherwise, or when no such group exists, it stays at -1.
  if (CFireGroup* g = set->GetGroup(group)) g->Remove(this);
  group = -1;
  if (CFireGroup* g = set->GetGroup(to)) {
    g->Add(this);
    if (g->Contains(this)) group = to;
  }
  if (IsLocalPlayer()) HudWeaponSetChanged(set);
}

bool CWeapon::ComputeMuzzle(const qVec3* point) {
  gw_node* node = part && part->node ? part->node : firepoint;
  if (!node) return false;
  qVec3 start{0, 0, 0};
  // The slot's offset is measured in the part's node, so it is applied only when that node is the
  // one being used.
  if (slot && part && part->node) {
    start = {slot->offset[0], slot->offset[1], slot->offset[2]};
    // Follow-ups scatter afresh on each shot, while other shots use the fixed shift chosen when
    // the weapon was made.
    if (inFollowUp_) {
      start.x += spread(slot->radius);
      start.y += spread(slot->radius);
    } else {
      start.x += slotOffset.x;
      start.y += slotOffset.y;
      start.z += slotOffset.z;
    }
  }
  if (gwNodeLocalToWorld(node, &start) != 0) return false;
  muzzle = start;
  qVec3 forward{0, 0, -1};
  if (slot && OwnerMech() && part && part->node) {
    if (!forwardOf(part->node, &forward)) return false;
    direction = forward;
    if (point) {
      const qVec3 to = unit({point->x - muzzle.x, point->y - muzzle.y, point->z - muzzle.z});
      const bool torso = GetLocation() == 1;
      const float c = to.x * forward.x + to.y * forward.y + to.z * forward.z;
      // Part 1, the torso, may aim anywhere; other parts turn toward the point only if it is close
      // to straight ahead. A point 20 degrees off (cosine 0.94) is aimed at, one 40 degrees off
      // (0.77) is not, and the shot goes straight forward.
      if ((to.x != 0 || to.y != 0 || to.z != 0) && (torso || c >= 0.89f)) direction = to;
    }
    return true;
  }
  // Without a slot or an owning mech there is no angle limit: the shot goes straight at the point,
  // and the node's forward serves only when there is no point or it lies on the muzzle.
  if (point) {
    const qVec3 to = unit({point->x - muzzle.x, point->y - muzzle.y, point->z - muzzle.z});
    if (to.x != 0 || to.y != 0 || to.z != 0) {
      direction = to;
      return true;
    }
  }
  if (!forwardOf(firepoint ? firepoint : node, &forward)) return false;
  direction = forward;
  return true;
}

// ---- projectile weapons ---------------------------------------------------------------------------

int CProjectileWeapon::GetRounds() const { return ammunition ? ammunition->GetRounds() : 0; }

// Uses the muzzle and direction left by ComputeMuzzle, so that must succeed first. It does not
// check CanFire, which is how follow-ups launch during recharge.
bool CProjectileWeapon::Fire() {
  fired = 0;
  if (!type || !set) return false;
  CMech* mech = OwnerMech();
  lockBonus = mech && mech->HasEquipmentAt(3, GetLocation()) ? 1 : 0;
  CVehicle* owner = set->owner;
  // The player's reticle enables the lock; an AI pilot's aim hands its target over while it
  // aims (the mech locked on hears its warning).
  if (owner && !owner->AsRemoteMech() && (set->lockOnEnabled || set->aiAim)) {
    // The lock must be set before FireShot, which takes no target of its own.
    LockOnCurrent(owner->currentTarget, &lockBonus);
    const CVehicle* locked = lockActive && lockEntity ? lockEntity->AsVehicle() : nullptr;
    lockedTargetId = locked ? locked->networkId : -1;
  }
  if (type->fire.flags & 2u) qWepSetFireAttachNodeData(type, firepoint, &slotOffset);
  CWorldEntity* player = GetPlayerMech();
  const int side = owner && player && (owner == player || (owner->teamMask & player->teamMask)) ? 1 : 0;
  QWepProjectile* shot = CWeaponDef::FireShot(type, owner ? owner->GetNode() : nullptr, nullptr, &muzzle, &direction,
                                              owner ? &owner->velocity : nullptr, index, nullptr, side);
  // Cleared even if the launch failed, so that this target does not carry over to the next
  // weapon's shot.
  qWepSetLockTarget(nullptr, nullptr);
  if (!shot) return false;
  LogFired();
  if (CForceFeedback* ff = CForceFeedback::Instance(); ff && IsLocalPlayer()) ff->PlayWeaponFire(weaponId);
  SendFireRecord();
  // Follow-ups set this too, so the recharge of a salvo counts from its last shot.
  rechargeLeft = type->fireInterval;
  // The first shot pays for the whole salvo and follow-ups are free. With 1 round left and a true
  // count of 4, Take removes the 1 and the salvo still flies.
  if (!inFollowUp_ && ammunition) {
    const CWeaponDef* def = GetDef();
    const int wanted = def && def->salvoCount > 0 ? def->salvoTrueCount : 1;
    ammunition->Take(wanted);
  }
  if (IsLocalPlayer()) HudWeaponSetChanged(set);
  TellPartFired();
  fired = 1;
  return true;
}

bool CProjectileWeapon::AimAndFire(const qVec3* point, bool force) {
  if (!force && !CanFire()) return false;
  if (point) aimPoint = *point;
  if (!ComputeMuzzle(point)) return false;
  // Any salvo still running is dropped, which is why StartFire sets its follow-up count only after
  // this returns.
  salvoShotsLeft = 0;
  inFollowUp_ = false;
  return Fire();
}

void CProjectileWeapon::WarnEmpty() {
  if (!ammunition || !ammunition->IsEmpty() || ammunition->emptyWarned) return;
  ammunition->emptyWarned = 1;
  if (IsLocalPlayer()) CMech::PlayAlert(14, 1.0f);
}

bool CProjectileWeapon::StartFire() {
  if (!AimAndFire(set ? set->GetAimPoint() : nullptr, false)) {
    WarnEmpty();
    return false;
  }
  // The first shot has already left: a salvo of 5 leaves 4 for Update, one per call.
  if (salvoCount > 0) salvoShotsLeft = salvoCount - 1;
  const CWeaponDef* def = GetDef();
  if (def && def->loopedSound && !loopVoice) loopVoice = qSndPlay3D(def->loopedSound, &muzzle, 1.0f, nullptr);
  return true;
}

bool CProjectileWeapon::ContinueFire() {
  bool fired_ = false;
  if (salvoCount > 0) {
    // A new salvo waits for the recharge here, so a held trigger neither cuts short the one in
    // progress nor asks for the empty warning.
    if (rechargeLeft <= 0) fired_ = StartFire();
  } else {
    fired_ = AimAndFire(set ? set->GetAimPoint() : nullptr, false);
    if (!fired_) WarnEmpty();
  }
  if (GetRounds() == 0) stopVoice(loopVoice);
  return fired_;
}

void CProjectileWeapon::StopFire() { stopVoice(loopVoice); }

void CProjectileWeapon::Update(float dt) {
  if (IsDestroyed()) return;
  RefreshFirepoint();
  if (rechargeLeft > 0) {
    rechargeLeft -= dt;
    const CWeaponDef* def = GetDef();
    if (rechargeLeft <= 0) {
      rechargeLeft = 0;
      stopVoice(rechargeVoice);
    } else if (IsLocalPlayer() && def && def->rechargeSound && !rechargeVoice) {
      rechargeVoice = qSndPlay(def->rechargeSound, 1.0f);
    }
  }
  if (salvoShotsLeft > 0 && type) {
    qWepSetFireSound(type, -1);
    qWepSetFireAnimation(type, -1);
    const qVec3* aim = set ? set->GetAimPoint() : nullptr;
    inFollowUp_ = true;
    if (ComputeMuzzle(aim)) Fire();
    inFollowUp_ = false;
    // Counts down even when the muzzle could not be placed or the launch failed, so a salvo always
    // comes to an end.
    --salvoShotsLeft;
  }
}

// Types without the lock-on flag never take a lock. A null target clears both the engine's lock
// and this weapon's record.
void CProjectileWeapon::LockOn(CWorldEntity* target, const uint8_t* bonus) {
  if (!type || !(type->flags & QWEP_LOCK_ON)) return;
  if (!target) {
    qWepSetLockTarget(nullptr, nullptr);
    ClearLock();
    return;
  }
  lockActive = 1;
  lockEntity = target;
  lockPosition = target->GetTargetWorldPosition();
  // Points into the target itself, so the lock must be cleared before that entity goes away.
  lockVelocity = &target->velocity;
  // The mech locked on hears its warning.
  if (CMech* locked = target->AsMech()) locked->OnLockedOn();
  qWepSetLockTarget(&lockActive, lockPosition);
  if (bonus && *bonus) qWepSetNextHoming(2.0f, 2.0f, 1);
}

float CProjectileWeapon::GetReadyFraction() const {
  if (!type || type->fireInterval == 0) return 1.0f;
  // With an interval of 4 and 1 left to wait, this gives 0.75.
  return (type->fireInterval - rechargeLeft) / type->fireInterval;
}

// ---- beam weapons -------------------------------------------------------------------------------

CBeamWeapon::~CBeamWeapon() {
  if (beam) {
    if (firing) qWepBeamStop(beam);
    qWepBeamFree(beam);
  }
  // The charge is a member of this object, not a heap bin. Were the pointer left set, the base
  // destructor would count it down and delete it.
  ammunition = nullptr;
}

void CBeamWeapon::SetupBeam() {
  const CWeaponDef* def = GetDef();
  const float fireTime = def ? def->fireTime : 0.5f;
  const float rate = def ? def->rechargeRate : 0.0f;
  float d = type->damage;
  if (type->flags & QWEP_TIMED_DAMAGE) d = d * d * fireTime;
  // One cycle is the fire time plus the time to refill. A fire time of 2 at 30 units a second
  // spends 60 units; at a recharge rate of 15 they take 4 more seconds, so the cycle is 6. A rate
  // of 0 adds no refill time.
  const float cycle = fireTime + (rate > 0 ? fireTime * type->fireInterval / rate : 0.0f);
  damageRate = cycle != 0 ? d / cycle : d * cycle;
  // The charge holds at least one unit, however small the fire time or interval.
  const float units = std::trunc(fireTime * type->fireInterval);
  // A non-finite product falls back to 1 unit, and the cap of a million keeps the conversion
  // within an int.
  charge.capacity = charge.rounds = units >= 1 && std::isfinite(units) ? int(std::min(units, 1.0e6f)) : 1;
  ammunition = &charge;
}

// Prepares the beam without starting it: the engine beam is created on first use and kept until
// the destructor. The force argument has no effect here.
bool CBeamWeapon::AimAndFire(const qVec3* point, bool) {
  if (!CanFire()) return false;
  if (point) aimPoint = *point;
  if (!ComputeMuzzle(point)) return false;
  if (!beam) {
    CVehicle* owner = set ? set->owner : nullptr;
    beam = qWepBeamCreate(type, owner ? owner->GetNode() : nullptr, nullptr, &muzzle, &direction, 1);
  }
  return beam != nullptr;
}

bool CBeamWeapon::StartFire() {
  const CWeaponDef* def = GetDef();
  if (def && def->rechargeRate > 0) {
    // A beam that recharges must be completely full before it starts again; one without a recharge
    // rate needs only some charge left.
    if (charge.rounds < charge.capacity) return false;
    stopVoice(rechargeVoice);
  }
  if (firing || charge.rounds <= 0) return false;
  if (!AimAndFire(set ? set->GetAimPoint() : nullptr, false)) return false;
  // Affects the next beam started, so it has to come before qWepBeamStart.
  if (IsSubmerged()) qWepSetNextBeamRangeScale(0.5f);
  charge.rounds -= 1;
  qWepBeamStart(beam);
  firing = 1;
  LogFired();
  SendFireRecord();
  if (IsLocalPlayer()) HudWeaponSetChanged(set);
  TellPartFired();
  if (CForceFeedback* ff = CForceFeedback::Instance(); ff && IsLocalPlayer()) ff->PlayWeaponFire(weaponId);
  return true;
}

void CBeamWeapon::StopBeam() {
  if (!firing) return;
  if (beam) qWepBeamStop(beam);
  firing = 0;
}

void CBeamWeapon::StopFire() {
  const CWeaponDef* def = GetDef();
  // Short beams run their cycle out.
  if (def && def->fireTime > 0.5f) StopBeam();
}

bool CBeamWeapon::ContinueFire() {
  // A held trigger starts the beam again once the charge allows it; while it burns, each call only
  // aims anew and sends another fire record.
  if (!firing) return StartFire();
  ComputeMuzzle(set ? set->GetAimPoint() : nullptr);
  if (part) SendFireRecord();
  return true;
}

void CBeamWeapon::Update(float dt) {
  if (IsDestroyed()) return;
  RefreshFirepoint();
  const CWeaponDef* def = GetDef();
  if (firing) {
    if (set) ComputeMuzzle(set->GetAimPoint());
    // At least one unit a frame and never more than the charge holds: a fire rate near 0 from the
    // file can ask for more units than an int holds.
    const int units = std::clamp(qFtoiSaturate(type->fireInterval * dt), 1, std::max(1, charge.capacity));
    // Checked before spending, so the beam stops in the frame after its last unit went, and
    // refilling begins one frame later still.
    if (charge.rounds <= 0) {
      StopBeam();
      if (IsLocalPlayer() && def && def->rechargeSound && !rechargeVoice)
        rechargeVoice = qSndPlay(def->rechargeSound, 1.0f);
      return;
    }
    const int used = std::min(units, charge.rounds);
    charge.rounds -= used;
    CMech* mech = OwnerMech();
    if (mech && def && (type->flags & QWEP_TIMED_DAMAGE))
      mech->AddHeat(float(used) / float(charge.capacity) * def->heat[0]);
    return;
  }
  if (charge.rounds < charge.capacity) {
    float f = dt;
    const float h = set && set->owner ? set->owner->GetHeatLevel() : 0.0f;
    // Heat 0.8 slows the refill to 0.625 of its speed; from heat 1 upward it stays at half.
    if (h > 0.5f) f *= std::clamp(0.5f / h, 0.5f, 1.0f);
    // The fraction of a unit is carried to the next frame, so that a slow recharge at a high
    // frame rate still arrives.
    rechargeCarry_ += f * (def ? def->rechargeRate : 0.0f);
    // At a rate of 20 and frames of 0.02 seconds the carry goes 0.4, 0.8, 1.2: the third frame
    // adds one unit and keeps 0.2.
    const float whole = std::trunc(rechargeCarry_);
    rechargeCarry_ -= whole;
    charge.rounds = int(std::min(float(charge.capacity), float(charge.rounds) + whole));
    // A full charge drops the leftover fraction, so it does not give the next refill a head start.
    if (charge.rounds >= charge.capacity) rechargeCarry_ = 0;
  } else {
    stopVoice(rechargeVoice);
  }
}

float CBeamWeapon::GetReadyFraction() const {
  // The capacity test also keeps the division below from dividing by 0.
  if (charge.rounds >= charge.capacity || charge.capacity <= 0) return 1.0f;
  return float(charge.rounds) / float(charge.capacity);
}
