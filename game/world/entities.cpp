// World entities, named entities, teams, targets, aiming, sight and the priority order.
#include "world/entities.h"

#include "common/eventLog.h"
#include "common/hudLine.h"
#include "world/nodeObjectRef.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/worldState.h"
#include "entity/aiCalls.h"
#include "entity/sensors.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qEffect.h"
#include "qModel.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "world/aiOrderNets.h"
#include "world/vehicles.h"

namespace {

// The lance: registry positions [first, end).
struct LanceRange {
  int first = 0, end = 0;
};

struct EntityState {
  std::vector<CNamedEntity*> named;
  bool deletingAll = false;
  bool priorityValid = false;
  LanceRange lance;
  EntityState() { named.reserve(16); }
};
EntityState& state() {
  static EntityState s;
  return s;
}

}  // namespace

// ---- teams -----------------------------------------------------------------------------------

TeamMasks TeamMasksFromCode(uint32_t code) {
  uint32_t mask = 1u << (code % 32);
  for (uint32_t c = code / 32; c != 0; c /= 32) mask |= 1u << (c % 32);
  return {mask, mask & ~1u, ~mask & ~1u};
}

uint32_t TeamMaskToCodes(uint32_t mask) {
  uint32_t code = 0;
  int shift = 0;
  for (int bit = 0; bit < 32 && shift <= 25; ++bit)
    if (mask & (1u << bit)) {
      code |= static_cast<uint32_t>(bit) << shift;
      shift += 5;
    }
  return code;
}

uint32_t DefaultTeamCode(int side) { return side == 0 ? 1 : side == 1 ? 2 : 0; }

uint32_t TeamCodeForName(const char* name) {
  if (name && std::strcmp(name, "player") == 0) return DefaultTeamCode(0);
  if (!name || std::strcmp(name, "stealth") == 0) return DefaultTeamCode(2);
  return DefaultTeamCode(1);
}

// ---- CWorldEntity ----------------------------------------------------------------------------

CWorldEntity::CWorldEntity(gw_node* node, uint32_t teamCode) : CQMovingEntity(node) {
  SetTeamCode(teamCode);
  state().priorityValid = false;
  // The base bound the node before this entity existed: tag it now, as far as the entity is
  // built (a subclass that needs its own kind on the tree binds the node again).
  if (node_) CNodeObjectRef(node_).Tag(this);
}

CWorldEntity::~CWorldEntity() {
  ClearContacts();
  // The set outlives its owner (the mission's nets own it): it must not point back here.
  if (orderSet) orderSet->owner = nullptr;
  orderSet = nullptr;
  // The base unbinds and unregisters.
}

gw_node* CWorldEntity::Attach(gw_node* node, const char* name, const char* centroidName, const char* targetName) {
  // The old tree forgets this entity, the new one names it: hits and contacts on a node find
  // the object behind it.
  if (node_) CNodeObjectRef(node_).Untag(this);
  gw_node* bound = CQMovingEntity::Attach(node, name, centroidName, targetName);
  if (node) CNodeObjectRef(node).Tag(this);
  return bound;
}

void CWorldEntity::SetTeamCode(uint32_t code) {
  TeamMasks m = TeamMasksFromCode(code);
  teamMask = m.team;
  allies = m.allies;
  enemies = m.enemies;
}

QImage* CWorldEntity::RadarIcon(int) { return nullptr; }
void CWorldEntity::SetDamageTint(bool) {}

void CWorldEntity::SetHighlight(bool on) {
  if (!node_ || node_->class_type != GW_CLASS_OBJECT3D || !node_->class_data) return;
  auto* o = static_cast<gw_object3d*>(node_->class_data);
  if (on) {
    o->tint = {0.0f, 1.0f, 0.0f};
    o->tint_amount = 0.6f;
    o->flags |= GW_OBJ_TINT;
  } else {
    o->flags &= ~GW_OBJ_TINT;
  }
}

int CWorldEntity::OnNodeEvent(void*, int code) {
  if (code == 0)
    Reset();
  else if (code == 56) {
    Die();
    return 0;
  }
  return code;
}

const qVec3* CWorldEntity::GetAimPoint() { return GetWorldPosition(); }

const char* CWorldEntity::GetName() { return node_ ? node_->description : ""; }

void LogFire(CWorldEntity* shooter, const char* weapon, CWorldEntity* target) {
  if (!EventLogOn()) return;
  EventLog("fire", {{"shooter", ShownName(shooter)},
                    {"weapon", weapon ? weapon : ""},
                    {"target", target ? ShownName(target) : ""},
                    {"player", shooter && shooter == GetPlayerMech()}});
}

void ReportDeath(CWorldEntity* victim, const char* cause, CWorldEntity* killer) {
  if (!victim) return;
  // Whoever aimed at it lets go of it now rather than when the sensors next miss it.
  TargetGoneEverywhere(victim);
  if (!cause || !*cause) cause = killer ? "weapon" : "unknown";
  if (killer == victim) killer = nullptr;
  EventLog("death", {{"who", ShownName(victim)},
                     {"cause", cause},
                     {"killer", ShownName(killer)},
                     {"player", victim == GetPlayerMech()}});
  // In a network game the kill message the victim's machine sends tells every player of a
  // mech's death: a line of this machine's own would say it twice (and for another player's
  // mech, without the killer only that machine knows).
  if (victim->AsMech() && PilotProfileMultiplayerRecord()) return;
  enum { kBy = 3961, kHeat, kAmmo, kFall, kCollision, kPlain, kYourMech };
  // The HUD names only what a player reads elsewhere too: display names (a pilot's, a
  // turret's kind), never a scene node's. A killer without one leaves the cause to tell the
  // death; a victim without one is not told of.
  const auto readable = [](CWorldEntity* e) -> const char* {
    const char* name = e ? e->GetDisplayName() : nullptr;
    return name && *name ? name : nullptr;
  };
  char yours[64] = "";
  const bool player = victim == GetPlayerMech();
  if (player && qLocFormat(yours, sizeof yours, kYourMech) <= 0) std::snprintf(yours, sizeof yours, "Your mech");
  const char* who = player ? yours : readable(victim);
  if (!who) return;
  const char* by = readable(killer);
  const std::string_view c(cause);
  const int id = by && c == "weapon" ? kBy
                 : c == "heat"       ? kHeat
                 : c == "ammunition" ? kAmmo
                 : c == "fall"       ? kFall
                 : c == "collision"  ? (by ? kBy : kCollision)
                                     : kPlain;
  HudLineFmt(player ? 8.0f : 5.0f, id, who, id == kBy ? by : nullptr);
}

namespace {

// How far from the listener (the camera the sounds are heard from) a point is; -1 before
// there is one.
double heardFrom(const qVec3& point) {
  qMat34 listener;
  if (!qSndGetListener(&listener, nullptr)) return -1;
  const double dx = point.x - listener.T.x, dy = point.y - listener.T.y, dz = point.z - listener.T.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A shot's impact shows its IMPACT effect wherever it lands, but a beam's shows only on plain
// surfaces: on a mech, vehicle or building the beam would end at its body with nothing to tell
// the hit. There its weapon's impact effect flashes at the hit, at most every kFlashPeriod
// seconds for each beam owner (a beam deals its damage over many frames).
constexpr float kFlashPeriod = 0.1f;
constexpr float kFlashLift = 1.5f;  // metres
struct BeamFlash {
  gw_node* owner;
  float at;
};
std::vector<BeamFlash> gBeamFlashes;

void flashBeamHit(const QWepType* type, gw_node* source, const gw_di_hit* hit) {
  if (!type || !(type->flags & QWEP_BEAM) || !type->impact || type->impact[0].effect < 0 || !hit->node) return;
  const float now = MissionElapsedTime();
  auto last =
      std::find_if(gBeamFlashes.begin(), gBeamFlashes.end(), [&](const BeamFlash& f) { return f.owner == source; });
  if (last != gBeamFlashes.end() && now >= last->at && now - last->at < kFlashPeriod) return;
  if (last == gBeamFlashes.end()) last = gBeamFlashes.insert(gBeamFlashes.end(), {source, now});
  last->at = now;
  // A little out of the body, towards the shooter: at the hit point itself the body hides
  // most of the flash.
  qVec3 at = hit->point, from{};
  if (source) {
    gwNodeGetWorldPosition(source, &from);
    const float dx = from.x - at.x, dy = from.y - at.y, dz = from.z - at.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > kFlashLift * 2) {
      at.x += dx / d * kFlashLift;
      at.y += dy / d * kFlashLift;
      at.z += dz / d * kFlashLift;
    }
  }
  qEffSpawnEffect(type->impact[0].effect, &at);
}

void logHit(const QWepType* type, gw_node* source, const gw_di_hit* hit, float damage) {
  if (!hit || damage == 0) return;
  flashBeamHit(type, source, hit);
  if (!EventLogOn()) return;
  CWorldEntity* shooter = CNodeObjectRef(source).GetEntity();
  CWorldEntity* target = CNodeObjectRef(hit->node).GetEntity();
  const char* part = hit->node ? hit->node->description : "";
  EventLog("hit", {{"shooter", ShownName(shooter)},
                   {"target", ShownName(target)},
                   {"part", part},
                   {"weapon", type && type->name ? type->name : ""},
                   {"damage", damage},
                   {"x", hit->point.x},
                   {"y", hit->point.y},
                   {"z", hit->point.z},
                   {"heard", heardFrom(hit->point)}});
}

// A building or other scenery that weapons brought down (its hit record's destroy animation
// ran): the node that owns the record, by name. A mech's or a vehicle's end is its death event.
void logDestroyed(const QWepType* type, gw_node* source, const gw_di_hit* hit, float) {
  if (!hit || !EventLogOn()) return;
  gw_node* owner = qWepHitRecordOwner(hit->node);
  if (!owner || CNodeObjectRef(owner).GetEntity()) return;
  EventLog("destroyed", {{"what", owner->description},
                         {"shooter", ShownName(CNodeObjectRef(source).GetEntity())},
                         {"weapon", type && type->name ? type->name : ""},
                         {"x", hit->point.x},
                         {"y", hit->point.y},
                         {"z", hit->point.z}});
}

}  // namespace

void LogWeaponHits() {
  gBeamFlashes.clear();
  qWepSetHitObserver(logHit);
  qWepSetKillObserver(logDestroyed);
}

const char* ShownName(CWorldEntity* entity) {
  if (!entity) return "";
  const char* shown = entity->GetDisplayName();
  if (shown && *shown) return shown;
  const char* name = entity->GetName();
  return name ? name : "";
}

COrderSet* CWorldEntity::GetOrderSet() {
  if (!orderSet) orderSet = new COrderSet(this);  // owned by the order-set registry
  return orderSet;
}

bool CWorldEntity::IsOfKind(int kind, const CWorldEntity* other) const {
  switch (kind) {
    case 0: return IsAlly(other);
    case 1: return IsEnemy(other);
    case 2: return !IsAlly(other) && !IsEnemy(other);
    default: return true;
  }
}

// ---- targets ---------------------------------------------------------------------------------

bool CWorldEntity::SetTarget(SensorContact* c, bool keepSides) {
  if (!keepSides) {
    if (c) {
      CWorldEntity* e = c->GetEntity();
      if (IsAlly(e))
        friendlyTarget = c;
      else if (IsEnemy(e))
        enemyTarget = c;
    } else {
      if (friendlyTarget == currentTarget) friendlyTarget = nullptr;
      if (enemyTarget == currentTarget) enemyTarget = nullptr;
    }
  }
  currentTarget = c;
  return true;
}

bool CWorldEntity::Matches(int kind, bool except, const SensorContact* c) const {
  if (!c) return false;
  bool of = IsOfKind(kind, c->GetEntity());
  return except ? !of : of;
}

void CWorldEntity::SelectNearestContact(int kind) {
  for (SensorContact* c : contacts)
    if (c && c->InView() && Matches(kind, false, c)) {
      SetTarget(c, false);
      return;
    }
}

namespace {

// How soon the enemy keys reach a contact that is not a friend: mechs not on one's side
// first, then the other enemies (turrets, vehicles), then the rest (scenery such as targets and
// buildings); nearer before farther within each.
int threatRank(CWorldEntity* self, const SensorContact* c) {
  CWorldEntity* e = c ? c->GetEntity() : nullptr;
  if (e && e->AsMech() && !self->IsAlly(e)) return 0;
  if (self->IsEnemy(e)) return 1;
  return 2;
}

}  // namespace

std::vector<SensorContact*> CWorldEntity::NonFriendsByThreat() {
  std::vector<SensorContact*> out;
  for (SensorContact* c : contacts)
    if (c && c->InView() && Matches(0, true, c)) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [this](const SensorContact* a, const SensorContact* b) {
    return threatRank(this, a) < threatRank(this, b);
  });
  return out;
}

void CWorldEntity::SelectNearestContactExcept(int kind) {
  if (kind == 0) {
    const std::vector<SensorContact*> ordered = NonFriendsByThreat();
    if (!ordered.empty()) SetTarget(ordered.front(), false);
    return;
  }
  for (SensorContact* c : contacts)
    if (c && c->InView() && Matches(kind, true, c)) {
      SetTarget(c, false);
      return;
    }
}

SensorContact* CWorldEntity::FirstContactOfKind(int kind) {
  for (SensorContact* c : contacts)
    if (Matches(kind, false, c)) return c;
  return nullptr;
}

void CWorldEntity::SelectCycle(int kind, bool except, bool forward) {
  // A remembered target of the asked side that is not current comes back first.
  SensorContact* back = nullptr;
  if (kind == 0 || kind == 1) back = ((kind == 1) != except) ? enemyTarget : friendlyTarget;
  if (back && back != currentTarget) {
    SetTarget(back, false);
    return;
  }
  if (except && kind == 0) {
    // The enemy keys step through the contacts that are no friends in the order of their
    // threat: the hostile mechs before the scenery.
    const std::vector<SensorContact*> ordered = NonFriendsByThreat();
    if (ordered.empty()) return;
    const int count = static_cast<int>(ordered.size());
    int here = -1;
    for (int i = 0; currentTarget && i < count; ++i)
      if (ordered[i]->owner == currentTarget->owner && ordered[i]->observer == currentTarget->observer) here = i;
    if (here < 0) {
      SetTarget(ordered.front(), false);
      return;
    }
    if (count > 1)
      SetTarget(ordered[static_cast<size_t>(((here + (forward ? 1 : -1)) % count + count) % count)], false);
    return;
  }
  const int n = static_cast<int>(contacts.size());
  int at = -1;
  if (currentTarget)
    for (int i = 0; i < n; ++i)
      if (contacts[i] && contacts[i]->owner == currentTarget->owner &&
          contacts[i]->observer == currentTarget->observer) {
        at = i;
        break;
      }
  if (at < 0) {
    except ? SelectNearestContactExcept(kind) : SelectNearestContact(kind);
    return;
  }
  const int step = forward ? 1 : -1;
  for (int k = 1; k < n; ++k) {
    SensorContact* c = contacts[((at + step * k) % n + n) % n];
    if (c && c->InView() && Matches(kind, except, c)) {
      SetTarget(c, false);
      return;
    }
  }
}

void CWorldEntity::SelectNextContact(int kind) { SelectCycle(kind, false, true); }
void CWorldEntity::SelectPreviousContact(int kind) { SelectCycle(kind, false, false); }
void CWorldEntity::SelectNextContactExcept(int kind) { SelectCycle(kind, true, true); }
void CWorldEntity::SelectPreviousContactExcept(int kind) { SelectCycle(kind, true, false); }

void CWorldEntity::SelectNearestVisibleEnemy() {
  for (SensorContact* c : contacts) {
    CWorldEntity* e = c ? c->GetEntity() : nullptr;
    if (e && IsEnemy(e) && HasLineOfSightTo(e)) {
      SetTarget(c, false);
      return;
    }
  }
}

bool CWorldEntity::IsContact(CQMovingEntity* entity) {
  if (currentTarget && currentTarget->owner == entity) return true;
  for (SensorContact* c : contacts)
    if (c && c->owner == entity) {
      SetTarget(c, false);
      return true;
    }
  SetTarget(nullptr, false);
  return false;
}

void CWorldEntity::ClearContacts() {
  delete ownedPlayerContact;
  ownedPlayerContact = nullptr;
  delete ownedGroupContact;
  ownedGroupContact = nullptr;
  for (SensorContact* c : contacts) delete c;
  contacts.clear();
}

void CWorldEntity::ForgetEntity(CWorldEntity* x) {
  if (x == this) {
    ClearContacts();
    playerContact = groupContact = currentTarget = friendlyTarget = enemyTarget = markedContact = nullptr;
    closeContact = nullptr;
    return;
  }
  auto is = [x](const SensorContact* c) { return c && c->GetEntity() == x; };
  if (is(playerContact)) {
    delete ownedPlayerContact;
    ownedPlayerContact = playerContact = nullptr;
  }
  if (is(groupContact)) {
    delete ownedGroupContact;
    ownedGroupContact = groupContact = nullptr;
  }
  if (is(currentTarget)) SetTarget(nullptr, false), currentTarget = nullptr;
  if (is(friendlyTarget)) friendlyTarget = nullptr;
  if (is(enemyTarget)) enemyTarget = nullptr;
  if (is(markedContact)) markedContact = nullptr;
  closeContact = nullptr;
  size_t kept = 0;
  for (SensorContact* c : contacts) {
    if (!c || is(c))
      delete c;
    else
      contacts[kept++] = c;
  }
  contacts.resize(kept);
}

// ---- sensor range ----------------------------------------------------------------------------

void CWorldEntity::SetSensorRange(float range) {
  sensorRange = range;
  const int kind = GetPilotRecordKind();
  if (IsPilotProfileCurrent() && (this == GetPlayerMech() || AsRemoteMech()) && (kind == 2 || kind == 3))
    effectiveRange = 50000.0f;
  else
    effectiveRange = range > 1000.0f ? 1000.0f : range;
  effectiveRangeSq = effectiveRange * effectiveRange;
}

void CWorldEntity::SetEffectiveSensorRange(float range) {
  effectiveRange = range;
  effectiveRangeSq = range * range;
}

// ---- aiming and sight ------------------------------------------------------------------------

namespace {

// A falling shell flies straight at its speed in a frame that falls with it, where the target
// rises by g t^2 / 2: the aim point is the target's lead plus that rise, at the time t at which
// the shell covers the distance to it, |d + v t + (0, g t^2 / 2, 0)| = s t. From the straight
// shot's time, t settles in a few steps for every target the shell reaches (the step shrinks by
// about the elevation's sine times g t / s each time); a target beyond the shell's reach never
// settles and has no interception. d: the target from the muzzle, v: its velocity relative to
// the shooter, s: the shell's speed, t: the straight shot's time; out: the target's point, raised.
bool AllowForDrop(const qVec3& d, const qVec3& v, float s, float g, float t, qVec3* out) {
  if (s <= 0.0f || !std::isfinite(t)) return false;
  auto aimAt = [&](float time) {
    return qVec3{d.x + v.x * time, d.y + v.y * time + 0.5f * g * time * time, d.z + v.z * time};
  };
  for (int i = 0; i < 32; ++i) {
    const qVec3 a = aimAt(t);
    const float next = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) / s;
    if (!std::isfinite(next) || !(next > 0.0f)) return false;
    const bool settled = std::fabs(next - t) <= 1e-4f * next;
    t = next;
    if (!settled) continue;
    const qVec3 aim = aimAt(t);
    *out = {out->x - d.x + aim.x, out->y - d.y + aim.y, out->z - d.z + aim.z};
    return true;
  }
  return false;
}

}  // namespace

bool CWorldEntity::ComputeImpact(SensorContact* contact, CWeapon* weapon, qVec3* out) {
  CQMovingEntity* other = contact ? contact->other : nullptr;
  if (!other || !weapon || !out) return false;
  *out = *other->GetTargetWorldPosition();
  if (weapon->IsBeamOrInstant()) return true;
  const float s = weapon->GetProjectileSpeed();
  if (s == 0.0f) return true;
  // The shot leaves from the firepoint; a weapon mounted without one fires from its part, else
  // from this entity.
  qVec3 p0 = *GetWorldPosition();
  CMechPart* part = weapon->GetPart();
  if (gwNodeGetWorldPosition(weapon->GetFirepoint(), &p0) != 0 &&
      (!part || !part->node || gwNodeGetWorldPosition(part->node, &p0) != 0))
    p0 = *GetWorldPosition();
  const qVec3 d{out->x - p0.x, out->y - p0.y, out->z - p0.z};
  const qVec3 v{other->velocity.x - velocity.x, other->velocity.y - velocity.y, other->velocity.z - velocity.z};
  const float a = v.x * v.x + v.y * v.y + v.z * v.z;
  const float b = d.x * d.x + d.y * d.y + d.z * d.z;
  const float c = d.x * v.x + d.y * v.y + d.z * v.z;
  const float k = s * s - a;
  // A shot that falls (GRAVITY) aims above the lead by its drop over the flight.
  const QWepType* wt = weapon->GetType();
  const float g = wt ? wt->gravity : 0.0f;
  float t;
  if (std::fabs(a) < 0.001f) {
    // No relative motion: straight at the marker, unless the shot falls.
    t = qFastSqrt(b) / s;
    if (!(t > 0.0f)) return false;
    return g > 0.0f ? AllowForDrop(d, v, s, g, t, out) : true;
  }
  if (k == 0.0f) {
    if (c == 0.0f) return false;
    t = -b / (2.0f * c);
  } else {
    const float disc = c * c + k * b;
    if (disc < 0.0f) return false;
    if (disc == 0.0f) {
      t = c / k;
    } else {
      const float r = qFastSqrt(disc);
      const float t2 = (c - r) / k, t1 = (c + r) / k;
      t = t2 > 0.0f ? t2 : t1;
    }
  }
  if (!(t > 0.0f)) return false;
  if (g > 0.0f) return AllowForDrop(d, v, s, g, t, out);
  out->x += v.x * t;
  out->y += v.y * t;
  out->z += v.z * t;
  return true;
}

bool CWorldEntity::HasLineOfSightTo(CWorldEntity* other, const qVec3* point) {
  if (!other) return false;
  qVec3 to{};
  if (point)
    to = *point;
  else
    gwNodeGetWorldPosition(other->GetCentroid(), &to);
  const auto zonesA = std::bit_cast<gw_zone_set>(GroundWord());
  const auto zonesB = std::bit_cast<gw_zone_set>(other->GroundWord());
  if (!gModZoneSetsOverlap(&zonesA, &zonesB)) return false;
  gw_node* mine = node_;
  gw_node* theirs = other->GetNode();
  const uint32_t savedMine = mine ? mine->flags & GW_NODE_INTERSECT_SURFACE : 0;
  const uint32_t savedTheirs = theirs ? theirs->flags & GW_NODE_INTERSECT_SURFACE : 0;
  if (mine) mine->flags &= ~GW_NODE_INTERSECT_SURFACE;
  if (theirs) theirs->flags &= ~GW_NODE_INTERSECT_SURFACE;
  gwDISetFirstHitOnly(1);
  gwDISetExcludeFlags(GW_NODE_SIGHT_EXCLUDE);
  qVec3 from{};
  gwNodeGetWorldPosition(centroid_, &from);
  gw_di_result result{};
  const int failed = gwDISegment(GetMissionWorld(), &result, from.x, from.y, from.z, to.x, to.y, to.z);
  gwDISetFirstHitOnly(0);
  if (theirs) theirs->flags |= savedTheirs;
  if (mine) mine->flags |= savedMine;
  return failed != 0 || result.count == 0;
}

// ---- named entities --------------------------------------------------------------------------

CNamedEntity::CNamedEntity(gw_node* node) : CWorldEntity(nullptr, 0) {
  Attach(node);
  state().named.push_back(this);
}

CNamedEntity::~CNamedEntity() {
  if (node_) Attach(nullptr);
  EntityState& s = state();
  if (s.deletingAll) return;
  for (auto& e : s.named)
    if (e == this) {
      e = s.named.back();
      s.named.pop_back();
      break;
    }
}

const qVec3* CNamedEntity::GetAimPoint() {
  static qVec3 point;
  point = {};
  gwNodeGetWorldPosition(centroid_, &point);
  return &point;
}

CWorldEntity* CNamedEntity::FindByName(const char* name) {
  if (!name) return nullptr;
  if (CQMovingEntity* e = qEntFindByName(name)) return e->AsWorldEntity();
  for (CNamedEntity* n : state().named)
    if (n && n->GetNode() && std::strncmp(n->GetNode()->description, name, sizeof n->GetNode()->description) == 0)
      return n->AsWorldEntity();
  return nullptr;
}

const std::vector<CNamedEntity*>& NamedEntityList() { return state().named; }

void NamedEntityListDeleteAll() {
  EntityState& s = state();
  s.deletingAll = true;
  for (CNamedEntity* n : s.named) delete n;
  s.deletingAll = false;
  s.named.clear();
}

// ---- priority order and lance ----------------------------------------------------------------

bool PriorityOrderValid() { return state().priorityValid; }
void InvalidatePriorityOrder() { state().priorityValid = false; }

namespace {
CAiPilot* PilotOf(CWorldEntity* w) {
  CVehicle* v = w ? w->AsVehicle() : nullptr;
  CController* c = v ? v->GetController() : nullptr;
  return c ? c->GetAiPilot() : nullptr;
}
}  // namespace

void UpdateLancemateFlag(CQMovingEntity* entity) {
  CWorldEntity* w = entity ? entity->AsWorldEntity() : nullptr;
  if (!w) return;
  bool lancemate = false;
  if (CAiPilot* pilot = PilotOf(w)) {
    const int st = AiPilotLancemateState(pilot);
    CWorldEntity* p = GetPlayerMech();
    if (st & 2)
      lancemate = w->AsMech() && w != p && p && (w->teamMask & p->allies) != 0;
    else
      lancemate = (st & 1) != 0;
  }
  if (lancemate)
    w->entityFlags |= ENT_LANCEMATE;
  else
    w->entityFlags &= ~ENT_LANCEMATE;
}

bool EntityPriorityLess(CQMovingEntity* a, CQMovingEntity* b) {
  if (a == b) return false;
  CQMovingEntity* s = GetDebugVehicle();
  CQMovingEntity* p = GetPlayerMech();
  if (s && a == s) return false;
  if (s && b == s) return true;
  if (p && a == p) return true;
  if (p && b == p) return false;
  CWorldEntity* wa = a->AsWorldEntity();
  CWorldEntity* wb = b->AsWorldEntity();
  if (!wa || !wb) return wa && !wb;
  const uint32_t pAllies = GetPlayerMech() ? GetPlayerMech()->allies : 0;
  const bool allyA = (wa->teamMask & pAllies) != 0, allyB = (wb->teamMask & pAllies) != 0;
  if (allyA != allyB) return allyA;
  if (!allyA) return false;
  const bool lmA = wa->entityFlags & ENT_LANCEMATE, lmB = wb->entityFlags & ENT_LANCEMATE;
  if (lmA != lmB) return lmA;
  if (!lmA) return false;
  const bool mechA = wa->AsMech(), mechB = wb->AsMech();
  if (mechA != mechB) return mechA;
  if (!mechA) return false;
  CAiPilot* pa = PilotOf(wa);
  CAiPilot* pb = PilotOf(wb);
  if (!pa != !pb) return !pa;
  if (!pa) return false;
  auto rank = [](CAiPilot* pilot) {
    const char* name = AiPilotName(pilot);
    const int ids[3] = {3604, 3605, 3585};
    for (int i = 0; i < 3; ++i) {
      const char* text = qLocGetString(ids[i]);
      if (name && text && std::strcmp(name, text) == 0) return i;
    }
    return 3;
  };
  const int ra = rank(pa), rb = rank(pb);
  return ra < rb;
}

void SortEntitiesByPriority() {
  EntityState& s = state();
  for (int i = 0; i < qEntCount(); ++i) UpdateLancemateFlag(qEntAt(i));
  qEntSort(EntityPriorityLess);
  s.lance = {};
  const int n = qEntCount();
  if (n >= 2) {
    CWorldEntity* p = GetPlayerMech();
    int end = 1;
    while (end < n) {
      CWorldEntity* w = qEntAt(end)->AsWorldEntity();
      if (!w || !w->AsMech() || !p || (w->teamMask & p->allies) == 0) break;
      ++end;
    }
    s.lance = {1, end};
  }
  s.priorityValid = true;
}

void TurnLancematesHostile() {
  CWorldEntity* p = GetPlayerMech();
  if (!p) return;
  p->enemies &= ~0x80000000u;
  const LanceRange l = state().lance;
  for (int i = l.first; i < l.end && i < qEntCount(); ++i) {
    CWorldEntity* w = qEntAt(i)->AsWorldEntity();
    if (!w) continue;
    w->enemies |= p->teamMask & ~0x80000000u;
    w->allies = (w->allies | 0x80000000u) & ~p->teamMask;
  }
}
