/*
 * Reads each weapon type's block of the weapons file into a CWeaponDef hung on the engine type,
 * then acts on those values when shots are fired and land. CreateForType picks an impact hook as
 * it reads, and the engine calls that hook with the type, from which Of finds the definition
 * again. FireShot launches shots and gives radar-shown ones a per-frame hook that fills a shared
 * missile list. A node empties that list, and CAntiMissile searches it. Times are measured against
 * qTimerGameTime, and refire gates are reopened when a mission loads.
 */
#include "mech/weaponDef.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "entity/worldEvents.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "qClass.h"
#include "qError.h"
#include "qMath.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"

namespace {

// The value of a number item: integers converted.
bool number(const qRdrValue* v, float* out) {
  // On failure *out is left as it was, so a field keeps its initial value when its key is missing
  // or holds something else. Callers such as the RECOIL read ignore the result and rely on this.
  if (!v) return false;
  if (v->type == Q_RDR_INT) {
    *out = float(v->i);
    return true;
  }
  if (v->type == Q_RDR_FLOAT) {
    *out = v->f;
    return true;
  }
  return false;
}

// Up to n numbers: a single number, or a list of them. How many were read.
int numbers(const qRdrValue* v, float* out, int n) {
  if (!v) return 0;
  if (v->type != Q_RDR_LIST) return number(v, out) ? 1 : 0;
  int got = 0;
  // List items are numbered from 1 up to and including the item count. An item that is no number
  // is skipped without using up a place, so ( "a" 3 4 ) gives 3 and 4.
  for (int i = 1; i <= qRdrItemCount(v) && got < n; ++i)
    if (number(&v->list[i], &out[got])) ++got;
  return got;
}

// An integer item, or a list whose first item is one.
bool integer(const qRdrValue* v, int* out) {
  // A list is replaced by its first item, so ( 5 6 ) reads as 5. A float is refused even when
  // whole, and *out then stays as it was.
  if (v && v->type == Q_RDR_LIST && qRdrItemCount(v) > 0) v = &v->list[1];
  if (!v || v->type != Q_RDR_INT) return false;
  *out = v->i;
  return true;
}

const qRdrValue* key(const qRdrValue* block, const char* name) {
  // A null or non-list block gives null, and the readers above take null as well, so lookups can
  // be nested without a test at each level.
  return block && block->type == Q_RDR_LIST ? qRdrFindKeyFrom(block, name, 1) : nullptr;
}

const char* text(const qRdrValue* v) {
  const char* s = nullptr;
  return qRdrToString(v, &s) ? s : nullptr;
}

QSndSound* sound(const qRdrValue* v) {
  const char* name = text(v);
  // An empty name counts as no sound and is not looked up.
  return name && *name ? qSndFind(name) : nullptr;
}

// A ( tons slots ) pair: tons as a float or integer, slots truncated. A slot count no mech can
// hold (below none, beyond a whole mech, or no number) is reported and held to that range: the
// lab adds and takes away slot counts in int.
bool readPair(const char* weapon, const qRdrValue* mass, const char* name, float* tons, int32_t* slots) {
  float pair[2] = {0, 0};
  const qRdrValue* v = key(mass, name);
  // A missing or malformed pair leaves tons and slots untouched. The false result becomes the tech
  // base's allowed flag in CreateForType.
  if (!v || !qRdrToVec2(v, pair)) return false;
  *tons = pair[0];
  *slots = std::clamp(qFtoiSaturate(pair[1]), 0, CMechLib::kMechSlots);
  // The equality is negated so that NaN, which equals nothing, is reported too. A count of 2.7
  // becomes 2 and passes quietly, while -1 is held to 0 and reported.
  if (!(std::trunc(pair[1]) == float(*slots)))
    Q_REPORT(QERR_WARNING, "weapon %s: MASS %s slots %g taken as %d", weapon, name, double(pair[1]), *slots);
  return true;
}

// The long-range missile rows of the built-in table.
bool refireGated(int id) { return id >= 17 && id <= 20; }

// Resets the refire gates when a mission is loaded.
class RefireReset : public WorldEventListener {
 public:
  bool OnMissionLoaded() override {
    CWeaponDef::ResetAllRefire();
    return true;
  }
};
RefireReset gRefireReset;

// The per-frame hook of shots shown on radar: the side rides in the hook's value.
void listMissile(QWepProjectile* shot) {
  // FireShot stores 0 or 1 in the pointer itself, so the hook data is a number and must not be
  // dereferenced.
  CMissileList::Add(shot, int(reinterpret_cast<intptr_t>(qWepShotHookData(shot))));
}

// The entries borrow their shots. They are meant for the current frame, so pointers from this list
// should not be kept beyond it.
std::vector<CMissileList::Entry> gMissiles;
gw_node* gMissileNode = nullptr;
// Remembered so that Destroy can detach the node from the same world it was added to.
gw_node* gMissileWorld = nullptr;

int clearMissiles(gw_node*) {
  CMissileList::Clear();
  return 0;
}

qVec3 unit(qVec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector comes back as zero instead of being divided by its length. BurstImpact and
  // AirStrikeImpact test for that result and choose another direction.
  return l > 0 ? qVec3{v.x / l, v.y / l, v.z / l} : qVec3{0, 0, 0};
}

}  // namespace

namespace {
// What a body part reads of the weapon that fired from it or hit it: the first HEAT value, the
// recoil, the impact force and the cockpit flash.
bool partWeaponValues(const QWepType* type, PartWeaponValues* out) {
  const CWeaponDef* def = CWeaponDef::Of(type);
  if (!def || !out) return false;
  out->heat = def->heat[0];
  out->recoil = def->recoil;
  out->force = def->impactForce;
  out->hudZap[0] = def->hudZap[0];
  out->hudZap[1] = def->hudZap[1];
  return true;
}
}  // namespace

// The order of reading matters. SALVO comes before MASS because the rounds are multiplied by the
// true count, BURST comes before the refire gap because it lengthens the range, and ARMOUR_SOUND
// comes after the other hooks because it gives way to them.
void CWeaponDef::CreateForType(const qRdrValue* block, QWepType* type) {
  if (!type) return;
  SetPartWeaponValuesSource(&partWeaponValues);
  auto* def = new CWeaponDef;
  const char* name = type->key ? type->key : "?";
  def->type = type;
  def->block = block;
  // The display name is tried first and the key second. The id stays negative when neither
  // matches.
  def->weaponId = CMechLib::FindWeapon(type->name);
  if (def->weaponId < 0) def->weaponId = CMechLib::FindWeapon(type->key);
  def->range = type->range;
  def->rangeSquared = type->range * type->range;
  def->halfRange = type->range * 0.5f;
  def->halfRangeSquared = def->halfRange * def->halfRange;

  // A single number fills heat[0] and leaves heat[1] at 0.
  numbers(key(block, "HEAT"), def->heat, 2);
  int radar = 0;
  if (integer(key(block, "SHOW_ON_RADAR"), &radar)) def->shownOnRadar = radar != 0;
  if (const qRdrValue* zap = key(block, "ZAPS_HUD"))
    if (numbers(zap, def->hudZap, 2) == 0) Q_REPORT(QERR_WARNING, "weapon %s: ZAPS_HUD holds no number", name);

  if (const qRdrValue* salvo = key(block, "SALVO")) {
    int count = 1;
    integer(key(salvo, "count"), &count);
    if (count < 1) {
      Q_REPORT(QERR_WARNING, "weapon %s: SALVO count %d taken as 1", name, count);
      count = 1;
    }
    def->salvoCount = count;
    number(key(salvo, "delta"), &def->salvoDelta);
    float radius = 0;
    // Kept squared so that SalvoImpact can compare distances without a square root.
    if (number(key(salvo, "radius"), &radius)) def->salvoRadiusSquared = radius * radius;
    number(key(salvo, "delay"), &def->salvoDelay);
    // The true count defaults to the count already corrected above, so it cannot fall back to a
    // value below 1.
    int trueCount = count;
    integer(key(salvo, "truecount"), &trueCount);
    if (trueCount < 1) {
      Q_REPORT(QERR_WARNING, "weapon %s: SALVO truecount %d taken as %d", name, trueCount, count);
      trueCount = count;
    }
    def->salvoTrueCount = trueCount;
    // Spacing needs both an area and a time. With either one missing, no salvo hook is set and
    // impacts are not thinned out.
    if (def->salvoRadiusSquared > 0 && def->salvoDelay > 0) qWepSetImpactHook(type, SalvoImpact);
  }

  if (const qRdrValue* mass = key(block, "MASS"); mass && mass->type == Q_RDR_LIST) {
    def->clanAllowed = readPair(name, mass, "clan", &def->clanTonnage, &def->clanSlots);
    def->sphereAllowed = readPair(name, mass, "sphere", &def->sphereTonnage, &def->sphereSlots);
    int rounds = 0;
    if (integer(key(mass, "ammo"), &rounds)) {
      if (rounds <= 0) {
        Q_REPORT(QERR_WARNING, "weapon %s: MASS ammo %d gives no rounds per ton", name, rounds);
        rounds = 0;
      }
      if (def->salvoCount > 0) {
        // Both counts come from the file: their product is held to the int range.
        const int64_t total = int64_t(rounds) * def->salvoTrueCount;
        rounds = int(std::min<int64_t>(total, INT32_MAX));
        if (total > INT32_MAX)
          Q_REPORT(QERR_WARNING, "weapon %s: MASS ammo times SALVO truecount taken as %d rounds", name, rounds);
      }
      def->roundsPerTon = rounds;
      // The test avoids dividing by zero. 120 rounds per ton give about 0.0083 tons per round.
      def->tonsPerRound = rounds > 0 ? 1.0f / float(rounds) : 0.0f;
    }
  }

  if (const qRdrValue* burst = key(block, "BURST")) {
    const char* wep = text(key(burst, "wep"));
    integer(key(burst, "count"), &def->burstCount);
    // Every impact fires the whole burst in one frame: a count from the file is held to what a
    // frame can carry.
    if (def->burstCount < 0 || def->burstCount > kMaxBurstShots) {
      const int held = def->burstCount < 0 ? 0 : kMaxBurstShots;
      Q_REPORT(QERR_WARNING, "weapon %s: BURST count %d taken as %d", name, def->burstCount, held);
      def->burstCount = held;
    }
    number(key(burst, "radius"), &def->burstRadius);
    QWepType* sub = wep ? qWepFindType(wep) : nullptr;
    const CWeaponDef* subDef = sub ? Of(sub) : nullptr;
    // BurstImpact fires the named type, whose own impact hook runs in turn, so a type that names
    // itself would burst without end. On a refusal burstType stays null and neither the range nor
    // the hook changes.
    if (!wep || !sub) {
      Q_REPORT(QERR_WARNING, "weapon %s: BURST names no known type (%s)", name, wep ? wep : "none");
    } else if (sub == type || std::strcmp(wep, name) == 0) {
      Q_REPORT(QERR_WARNING, "weapon %s: BURST refused: it names its own type", name);
    } else if (subDef && subDef->burstType) {
      Q_REPORT(QERR_WARNING, "weapon %s: BURST refused: %s bursts again", name, wep);
    } else {
      def->burstType = sub;
      // The reach covers the carrier's flight and then the sub-shots' flight: 300 plus 200 gives
      // 500. Only the definition's range grows; type->range, at which the carrier's own flight is
      // measured, stays the same.
      def->range = type->range + sub->range;
      def->rangeSquared = def->range * def->range;
      type->flags |= QWEP_DETONATE_AT_RANGE;
      qWepSetImpactHook(type, BurstImpact);
    }
  }

  int flag = 0;
  if (integer(key(block, "ISNARC"), &flag)) def->narc = flag != 0;
  number(key(block, "IMPACT_FORCE"), &def->impactForce);
  number(key(block, "RECOIL"), &def->recoil);
  number(key(block, "U_FIRE_TIME"), &def->fireTime);
  // The negated comparison catches NaN as well as negative times, and isfinite catches infinity.
  // This must come before the recharge rate, which is computed from the fire time.
  if (!(def->fireTime >= 0) || !std::isfinite(def->fireTime)) {
    Q_REPORT(QERR_WARNING, "weapon %s: U_FIRE_TIME taken as 0.5", name);
    def->fireTime = 0.5f;
  }
  float recharge = 0;
  const bool hasRecharge = number(key(block, "U_RECHARGE_TIME"), &recharge);
  // The rate is the charge used over one firing spread over the recharge time: an interval value
  // of 4, a fire time of 0.5 and a recharge of 2 give 1 unit per second. Zero, negative and
  // non-finite times are kept out of the division.
  if (hasRecharge && recharge > 0 && std::isfinite(recharge))
    def->rechargeRate = type->fireInterval * def->fireTime / recharge;
  else if (hasRecharge)
    Q_REPORT(QERR_WARNING, "weapon %s: U_RECHARGE_TIME %g ignored", name, double(recharge));
  if ((type->flags & QWEP_BEAM) && def->rechargeRate <= 0)
    Q_REPORT(QERR_WARNING, "weapon %s: a beam without a recharge time never recharges", name);
  if (const char* strike = text(key(block, "U_DESIGNATE_AIRSTRIKE"))) {
    def->airStrikeType = qWepFindType(strike);
    if (def->airStrikeType)
      qWepSetImpactHook(type, AirStrikeImpact);
    else
      Q_REPORT(QERR_WARNING, "weapon %s: U_DESIGNATE_AIRSTRIKE names no known type (%s)", name, strike);
  }
  def->loopedSound = sound(key(block, "U_LOOPED"));
  def->rechargeSound = sound(key(block, "U_RECHARGE_SND"));
  // The sound of a hit on armour, in place of the impact block's sounds for the ground.
  if (const qRdrValue* armour = key(block, "ARMOUR_SOUND")) {
    def->armourSound = sound(armour);
    if (!text(armour))
      Q_REPORT(QERR_WARNING, "weapon %s: ARMOUR_SOUND names no sound", name);
    else if (type->impactHook)
      Q_REPORT(QERR_WARNING, "weapon %s: ARMOUR_SOUND ignored: the impacts have a hook of their own", name);
    else
      qWepSetImpactHook(type, ArmourImpact);
  }
  if (const qRdrValue* ns = key(block, "NAMESOUND")) {
    // The two part sounds are the same for any weapon that has a NAMESOUND key, and stay null for
    // a weapon without one.
    def->nameSound = sound(ns);
    def->partDamageSound = qSndFind("mech_part_damage");
    def->partDestroySound = qSndFind("mech_part_destroy");
  }
  if (refireGated(def->weaponId)) {
    float v = type->velocity;
    // The negated test also turns NaN into 100, and the lower bound keeps the division below away
    // from zero. With a range of 1000, a velocity of 200 gives a gap of 3.5 seconds, and a
    // velocity of 50 counts as 100 and gives 7.
    if (!(v >= 100.0f)) v = 100.0f;
    if (v > 5000.0f) v = 5000.0f;
    def->refireGap = 0.7f * def->range / v;
  }

  // An earlier definition is freed only now that the new one is complete, so building a type twice
  // does not leak. Pointers to the old definition are invalid from here on.
  delete Of(type);
  type->gameDefinition = def;
}

void CWeaponDef::DestroyForType(QWepType* type) {
  if (!type) return;
  delete Of(type);
  // Clearing the pointer makes Of answer null afterwards, and a second call does no harm.
  type->gameDefinition = nullptr;
}

CWeaponDef* CWeaponDef::Of(const QWepType* type) {
  // The cast is unchecked, so nothing but a CWeaponDef may be stored in gameDefinition.
  return type ? static_cast<CWeaponDef*>(type->gameDefinition) : nullptr;
}

CWeaponDef* CWeaponDef::ForName(const char* name) { return name ? Of(qWepFindType(name)) : nullptr; }

CWeaponDef* CWeaponDef::ForWeaponId(int id) {
  return id >= 0 && id < CMechLib::kWeaponCount ? ForName(CMechLib::WeaponName(id)) : nullptr;
}

int CWeaponDef::MaxAmmo(int weaponId, int requested) {
  QWepType* type = qWepFindType(CMechLib::WeaponName(weaponId));
  // With no engine type, the request alone decides: 200 gives 100, 100 gives 20, and 20 or less
  // gives 1.
  if (!type) return requested > 150 ? 100 : requested > 20 ? 20 : 1;
  const CWeaponDef* def = Of(type);
  if (!def) return 1;
  // The smaller of the two counts wins, so a weapon with no rounds per ton answers 0 to a positive
  // request.
  return def->roundsPerTon < requested ? def->roundsPerTon : requested;
}

bool CWeaponDef::CanFireNow() const { return qTimerGameTime >= nextFireTime; }

// The gate belongs to the type, so one shooter arming it holds back others using that type. Ids
// outside the gated rows have a gap of 0, and their gate is open again at once.
void CWeaponDef::ArmRefire() { nextFireTime = qTimerGameTime + refireGap; }

void CWeaponDef::ResetAllRefire() {
  // Id -1 is looked up directly by its name because ForWeaponId refuses negative ids.
  for (int id = -1; id < CMechLib::kWeaponCount; ++id)
    if (CWeaponDef* def = id < 0 ? ForName(CMechLib::WeaponName(id)) : ForWeaponId(id)) def->nextFireTime = 0;
}

QWepProjectile* CWeaponDef::FireShot(QWepType* type, gw_node* owner, const gw_zone_set* zones, const qVec3* position,
                                     const qVec3* direction, const qVec3* shooterVelocity, int user,
                                     QWepProjectile* record, int side) {
  QWepProjectile* shot = qWepFireProjectile(type, owner, zones, position, direction, shooterVelocity, user, record);
  const CWeaponDef* def = Of(type);
  // The hook is set only on a shot that was really launched. Any nonzero side is stored as 1, to
  // match the filters of FindTarget.
  if (shot && def && def->shownOnRadar)
    qWepShotSetHook(shot, listMissile, reinterpret_cast<void*>(intptr_t(side ? 1 : 0)));
  return shot;
}

int CWeaponDef::SalvoImpact(QWepType* type, QWepProjectile*, const gw_di_hit* hit) {
  CWeaponDef* def = Of(type);
  if (!def || !hit) return 0;
  const float now = qTimerGameTime;
  // Records are dropped before the search, so an old impact no longer silences new ones. The list
  // is shared by all shots of the type.
  std::erase_if(def->salvoImpacts, [now](const RecentImpact& s) { return s.expiry < now; });
  for (const RecentImpact& s : def->salvoImpacts) {
    const float dx = s.point.x - hit->point.x, dy = s.point.y - hit->point.y, dz = s.point.z - hit->point.z;
    // A suppressed impact is not recorded, so it does not prolong the quiet period. With a radius
    // of 10, a hit offset by (6, 8, 0) gives 36 + 64 = 100, which is still inside.
    if (dx * dx + dy * dy + dz * dz <= def->salvoRadiusSquared) return 7;
  }
  def->salvoImpacts.push_back({hit->point, now + def->salvoDelay});
  return 0;
}

bool CWeaponDef::StruckArmour(const gw_di_hit* hit) {
  const gw_node* node = hit ? hit->node : nullptr;
  // The field can hold the marker value 1 instead of a pointer, so that value must be ruled out
  // before the record is read.
  if (!node || !node->hit_callbacks || node->hit_callbacks == reinterpret_cast<void*>(1)) return false;
  return static_cast<const QWepHitCallbacks*>(node->hit_callbacks)->destroy != nullptr;
}

int CWeaponDef::ArmourImpact(QWepType* type, QWepProjectile*, const gw_di_hit* hit) {
  const CWeaponDef* def = Of(type);
  // StruckArmour answers false for a null hit, which is what allows hit->point to be used below.
  if (!def || !def->armourSound || !StruckArmour(hit)) return 0;
  qSndPlay3D(def->armourSound, &hit->point, 1.0f, nullptr);
  return 1;
}

int CWeaponDef::BurstImpact(QWepType* type, QWepProjectile* shot, const gw_di_hit*) {
  const CWeaponDef* def = Of(type);
  if (!def || !def->burstType || !shot) return 0;
  const qVec3 from = qWepShotPosition(shot);
  const qVec3 dir = unit(qWepShotDirection(shot));
  const float speed = qWepShotSpeed(shot);
  const qVec3 v{dir.x * speed, dir.y * speed, dir.z * speed};
  // A unit vector perpendicular to the flight direction, and the third axis.
  qVec3 u = std::fabs(dir.y) < 0.9f ? unit({dir.z, 0, -dir.x}) : unit({0, -dir.z, dir.y});
  // The axis is chosen by how steep the flight is, because the horizontal formula shrinks to
  // nothing for a vertical shot. Both forms give zero only when the direction itself is zero. A
  // flight along (0, 0, 1) gives u = (1, 0, 0) and w = (0, 1, 0).
  if (u.x == 0 && u.y == 0 && u.z == 0) u = {1, 0, 0};
  const qVec3 w{dir.y * u.z - dir.z * u.y, dir.z * u.x - dir.x * u.z, dir.x * u.y - dir.y * u.x};
  for (int i = 0; i < def->burstCount; ++i) {
    // The offset is a change of velocity, not of position: at speed 400, a burstRadius of 40 turns
    // a sub-shot by at most about 6 degrees. The length is drawn evenly, so sub-shots crowd
    // towards the centre.
    const float angle = float(qRand()) / 32767.0f * 2.0f * float(M_PI);
    const float length = float(qRand()) / 32767.0f * def->burstRadius;
    const float c = std::cos(angle) * length, s = std::sin(angle) * length;
    const qVec3 o{u.x * c + w.x * s, u.y * c + w.y * s, u.z * c + w.z * s};
    const qVec3 velocity{v.x + o.x, v.y + o.y, v.z + o.z};
    qVec3 direction = unit(velocity);
    // An offset that exactly cancels the flight velocity leaves no direction, so the carrier's is
    // used.
    if (direction.x == 0 && direction.y == 0 && direction.z == 0) direction = dir;
    FireShot(def->burstType, qWepShotOwner(shot), nullptr, &from, &direction, &velocity, 0, nullptr, 0);
  }
  return 0;
}

int CWeaponDef::AirStrikeImpact(QWepType* type, QWepProjectile* shot, const gw_di_hit* hit) {
  CWeaponDef* def = Of(type);
  if (!def || !def->airStrikeType || !hit) return 0;
  def->airStrikeTarget = hit->point;
  qVec3 along = unit(qWepShotDirection(shot));
  // A shot that reports no direction is replaced by the line from its position to the hit point.
  if (along.x == 0 && along.y == 0 && along.z == 0 && shot) {
    const qVec3 p = qWepShotPosition(shot);
    along = unit({hit->point.x - p.x, hit->point.y - p.y, hit->point.z - p.z});
  }
  const qVec3 t = hit->point;
  // The shells start 1500 units back along the designator's line and 400 higher in y. For a line
  // along (0, 0, 1) and a target at (0, 0, 2000), that is (0, 400, 500).
  const qVec3 origin{t.x - along.x * 1500.0f, t.y - along.y * 1500.0f + 400.0f, t.z - along.z * 1500.0f};
  def->airStrikeLockPoint = t;
  for (int i = 0; i < 4; ++i) {
    qVec3 from = origin;
    from.x += (float(qRand()) / 32768.0f - 0.5f) * 50.0f;
    from.y += (float(qRand()) / 32768.0f - 0.5f) * 50.0f;
    // The start is scattered by up to 25 units in x and y, so the direction is worked out anew to
    // keep each shell aimed at the target.
    const qVec3 direction = unit({t.x - from.x, t.y - from.y, t.z - from.z});
    qWepSetLockTarget(&def->airStrikeLockCount, &def->airStrikeLockPoint);
    FireShot(def->airStrikeType, shot ? qWepShotOwner(shot) : nullptr, nullptr, &from, &direction, nullptr, 0, nullptr,
             0);
  }
  // The lock target is set apart from the FireShot arguments, so it is cleared here to keep later
  // shots from taking up this one.
  qWepSetLockTarget(nullptr, nullptr);
  return 0;
}

// ---- missile list ----

bool CMissileList::Create(gw_node* world) {
  // Removes the node of an earlier call first, so there is at most one clearing node.
  Destroy();
  if (!world) return false;
  gMissileNode = gwObject3DNew();
  if (!gMissileNode) return false;
  gwNodeSetDescription(gMissileNode, "MissileList");
  gwNodeSetActionPriority(gMissileNode, 2);
  gwNodeSetActionCallback(gMissileNode, clearMissiles);
  gwWorldAddChild(world, gMissileNode);
  gMissileWorld = world;
  return true;
}

void CMissileList::Destroy() {
  Clear();
  if (!gMissileNode) return;
  // The node loses its callback and its parent before it is deleted. The null test above makes a
  // repeated Destroy harmless.
  gwNodeSetActionCallback(gMissileNode, nullptr);
  if (gMissileWorld) gwWorldRemoveChild(gMissileWorld, gMissileNode);
  gwNodeDeleteTree(gMissileNode);
  gMissileNode = gMissileWorld = nullptr;
}

int CMissileList::Add(QWepProjectile* shot, int side) {
  gMissiles.push_back({shot, side});
  return int(gMissiles.size());
}

const std::vector<CMissileList::Entry>& CMissileList::Entries() { return gMissiles; }

void CMissileList::Clear() { gMissiles.clear(); }

// ---- anti-missile ----

bool CAntiMissile::FindTarget(int sideFilter, const qVec3* point) {
  found = nullptr;
  if (rounds <= 0 || !point) return false;
  float best = range;
  for (const CMissileList::Entry& e : gMissiles) {
    if ((sideFilter == 0 || sideFilter == 1) && e.side != sideFilter) continue;
    if (qWepShotState(e.shot) != 1) continue;
    const qVec3 p = qWepShotPosition(e.shot);
    // Height is ignored. An offset of 30 in x and 40 in z counts as 70, so it lies outside a range
    // of 60 although the straight distance is 50.
    const float d = std::fabs(p.x - point->x) + std::fabs(p.z - point->z);
    // The best distance starts at the range, so a shot exactly at the range still counts. On a tie
    // the later entry wins.
    if (d <= best) {
      best = d;
      found = e.shot;
      // The position is copied, so TargetPosition gives the place at the time of the search and
      // does not ask the shot again.
      foundPosition_ = p;
    }
  }
  return found != nullptr;
}

const qVec3* CAntiMissile::TargetPosition() { return found ? &foundPosition_ : nullptr; }

bool CAntiMissile::Fire(float rate) {
  bool fired = false;
  if (found && rounds > 0 && qTimerGameTime >= nextUse) {
    qWepShotSetFlyoutHealth(found, 0.0f);
    --rounds;
    // A rate of 0.5 doubles the wait: a period of 2 gives 4 seconds. A rate of zero or less uses
    // the plain period.
    nextUse = qTimerGameTime + (rate > 0 ? period / rate : period);
    fired = true;
  }
  // Dropped even when nothing was fired, so a borrowed shot is not carried into a later frame.
  // FindTarget must run again before the next Fire.
  found = nullptr;
  return fired;
}
