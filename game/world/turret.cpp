/*
 * Builds the mission's turrets from a definition file and runs each one: choosing a target,
 * turning towards it, firing, taking damage and dying. CreateTurrets makes one CTurret per
 * matching node, and its constructor reads the block through ReadDefinition. On each update
 * Integrate calls AcquireTarget, then Aim, then Fire, which hand over through targetPoint_, inCone
 * and nextFireTime. Weapon hits arrive through onWeaponHit and TakeDamage and end in Kill, which
 * acts fully only while alive is set. gTurrets holds the shared count, icons and definition tree,
 * and the count also spreads target choice over frames.
 */
#include "world/turret.h"

#include <cmath>
#include <cstring>

#include "common/worldState.h"
#include "mech/weaponDef.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qMath.h"
#include "qModel.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "world/nodeHooks.h"
#include "world/nodeObjectRef.h"
#include "world/turretShared.h"

TurretShared gTurrets;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = 1.570796f;
// The cosine of about 27 degrees: Aim lets a turret fire only when its aim is within that angle of
// the target direction.
constexpr float kConeCosine = 0.89f;
const char* const kIconNames[3] = {"hud_turret_ally_sm", "hud_turret_enemy_sm", "hud_turret_other_sm"};

void report(const char* where, const char* key, const char* problem) {
  qErrReport(QERR_WARNING, "turret", 0, "%s: %s: %s", where, key, problem);
}

bool isList(const qRdrValue* v) { return v && v->type == Q_RDR_LIST; }
bool isNumber(const qRdrValue* v) { return v && (v->type == Q_RDR_INT || v->type == Q_RDR_FLOAT); }
// The value must already have passed isNumber; anything that is not an integer is read as a float,
// without a check.
float number(const qRdrValue* v) { return v->type == Q_RDR_INT ? static_cast<float>(v->i) : v->f; }

const char* text(const qRdrValue* v) { return v && v->type == Q_RDR_STRING ? v->s : nullptr; }

// The value after the key among the block's own items.
const qRdrValue* key(const qRdrValue* block, const char* name) {
  return isList(block) ? qRdrFindKeyFrom(block, name, 1) : nullptr;
}

// A number that must be finite and not negative: stored, else reported and the default kept.
void readAmount(const qRdrValue* block, const char* name, const char* where, float* out) {
  const qRdrValue* v = key(block, name);
  if (!v) return;
  if (!isNumber(v)) return report(where, name, "not a number");
  const float f = number(v);
  if (!std::isfinite(f) || f < 0) return report(where, name, "must be a finite number not below 0");
  *out = f;
}

// The names of a value: one string, or a list of strings (others skipped).
std::vector<const char*> names(const qRdrValue* v) {
  // The pointers refer to strings inside the definition tree, so they are valid only while that
  // tree is open.
  std::vector<const char*> out;
  if (const char* s = text(v)) out.push_back(s);
  if (isList(v))
    for (int i = 1; i <= qRdrItemCount(v); ++i)
      if (const char* s = text(&v->list[i])) out.push_back(s);
  return out;
}

std::vector<QEffAnimation*> animations(const qRdrValue* v) {
  std::vector<QEffAnimation*> out;
  // Names with no matching animation are dropped without a report.
  for (const char* n : names(v))
    if (QEffAnimation* a = qEffAnimFind(n)) out.push_back(a);
  return out;
}

// Depth first, the node first, children from the last to the first.
gw_node* subNode(gw_node* root, const char* name) { return name ? gwNodeFindSubNode(root, name) : nullptr; }

qVec3 translation(gw_node* node) {
  const qMat34* m = node ? gwNodeOwnMatrix(node) : nullptr;
  return m ? m->T : qVec3{0, 0, 0};
}

qVec3 normalized(qVec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0 ? qVec3{v.x / l, v.y / l, v.z / l} : v;
}

// Works on a pushed level of the matrix stack and copies the result before the pop, so the
// caller's stack is left as it was.
qMat34 worldMatrix(gw_node* node) {
  qMat34 level;
  qMatPush(&level);
  qMatIdentity();
  gwNodeBuildNodeToAncestorMatrix(node, 1);
  const qMat34 m = *qMatTop();
  qMatPop();
  return m;
}

qVec3 toWorld(const qMat34& m, const qVec3& p) {
  return {m.X.x * p.x + m.Y.x * p.y + m.Z.x * p.z + m.T.x, m.X.y * p.x + m.Y.y * p.y + m.Z.y * p.z + m.T.y,
          m.X.z * p.x + m.Y.z * p.y + m.Z.z * p.z + m.T.z};
}
// The inverse rotation (rows X, Y, Z are the node's axes in the world).
qVec3 toLocal(const qMat34& m, const qVec3& v) {
  return {m.X.x * v.x + m.X.y * v.y + m.X.z * v.z, m.Y.x * v.x + m.Y.y * v.y + m.Y.z * v.z,
          m.Z.x * v.x + m.Z.y * v.y + m.Z.z * v.z};
}

// The user pointer is the turret that ReadDefinition registered. The attacker has to be stored
// before TakeDamage, because a fatal hit runs Kill there, which credits lastAttacker and then
// clears it.
int onWeaponHit(void* user, const QWepType* /*type*/, const gw_di_hit* hit, float damage) {
  auto* t = static_cast<CTurret*>(user);
  if (!t) return 0;
  if (gw_node* source = qWepGetDamageSource()) t->lastAttacker = CNodeObjectRef(source).GetEntity();
  const float before = t->health;
  t->TakeDamage(damage);
  // Reports the kill only on the hit that crosses zero: 0.2 to -0.1 counts, while a hit on a
  // turret already at 0 does not.
  if (t->health <= 0 && before > 0) qWepSetKilled(1, hit);
  return 0;
}

// Callers write the object's matrix directly, so the flag marks it as set and the update request
// makes the node take it up. Nodes that are not 3D objects are ignored.
void setMatrix(gw_node* node) {
  if (!node || node->class_type != GW_CLASS_OBJECT3D || !node->class_data) return;
  auto* o = static_cast<gw_object3d*>(node->class_data);
  o->flags |= GW_OBJ_MATRIX_SET;
  gwNodeRequestUpdate(node);
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------

CTurret::CTurret(gw_node* node, QEffAnimation* defaultDestroy, const qRdrValue* block, const char* where)
    : CWorldEntity(nullptr, 0) {
  // The turret's team is bit 2, value 4. Bit 0 is masked out of both sets, so allies is 4 and
  // enemies is every bit except 0 and 2.
  teamMask = 1u << 2;
  allies = teamMask & ~1u;
  enemies = ~teamMask & ~1u;
  alive = 0;
  // The index is the count before this turret, so indices run from 0 without gaps, as the frame
  // sharing in AcquireTarget needs.
  turretIndex = gTurrets.count++;
  CArcLimit::Create(&arcLimit, -kHalfPi, kHalfPi, yawMin, yawMax);
  InvalidatePriorityOrder();
  if (node) {
    Attach(node);
    qEntRegister(this);
  }
  ReadDefinition(defaultDestroy, block, where ? where : "");
}

CTurret::~CTurret() {
  // A beam that is still firing is stopped before it is freed.
  if (beam) {
    if (beamFiring) qWepBeamStop(beam);
    qWepBeamFree(beam);
  }
  // Unregistering comes before the detach; Attach(nullptr) then also removes the hit callbacks,
  // whose user pointer is this object.
  if (GetNode()) {
    qEntUnregister(this);
    Attach(nullptr);
  }
}

gw_node* CTurret::Attach(gw_node* node, const char* name, const char* centroidName, const char* targetName) {
  // Has to run before the base call, while GetNode still gives the node that carries the
  // callbacks.
  if (!node && GetNode()) qWepRemoveHitCallbacks(GetNode());
  return CWorldEntity::Attach(node, name, centroidName, targetName);
}

// Applies the block key by key. A bad value is mostly reported and its default kept, so one
// mistake does not stop the rest. Node set-up, the beam and the hit callback come last because
// they depend on the parsed values.
void CTurret::ReadDefinition(QEffAnimation* defaultDestroy, const qRdrValue* block, const char* where) {
  gw_node* node = GetNode();
  char place[160];
  std::snprintf(place, sizeof place, "%s: %s", where, node ? node->description : "");

  if (const qRdrValue* v = key(block, "PARTS")) {
    const std::vector<const char*> parts = names(v);
    gw_node* h = node ? gwNodeFindByName(node, "healthy") : nullptr;
    // Comparing with the item count rejects a list that holds anything besides strings, since
    // names() skips those items.
    if (!isList(v) || parts.size() < 2 || parts.size() > 4 || static_cast<int>(parts.size()) != qRdrItemCount(v)) {
      report(place, "PARTS", "wants 2 to 4 node names");
    } else if (h) {
      healthy = h;
      alive = 1;
      const size_t n = parts.size();
      // Four names are yaw, pitch and two firepoints; three are yaw, pitch and one firepoint; two
      // are pitch and one firepoint, with no separate yaw node. Without a "healthy" node none of
      // this is set and the turret stays not alive.
      if (n >= 3) {
        yawNode = subNode(node, parts[0]);
        pitchNode = subNode(node, parts[1]);
        firepointNodes[0] = subNode(node, parts[2]);
        if (n == 4) firepointNodes[1] = subNode(node, parts[3]);
        firepointCount = n == 4 ? 2 : 1;
      } else {
        pitchNode = subNode(node, parts[0]);
        firepointNodes[0] = subNode(node, parts[1]);
        firepointCount = 1;
      }
    }
  }
  // The names form a path: the first is looked up among all nodes, each later one below the node
  // before it. A step that fails leaves deactivate null, and Integrate then ignores it.
  if (const qRdrValue* v = key(block, "DEACTIVATE")) {
    const std::vector<const char*> path = names(v);
    gw_node* d = path.empty() ? nullptr : gwListFindNode(GW_LIST_ALL, path[0]);
    for (size_t i = 1; d && i < path.size(); ++i) d = gwNodeFindByName(d, path[i]);
    deactivate = d;
  }
  if (const qRdrValue* v = key(block, "EFFECT")) {
    if (isList(v) && qRdrItemCount(v) == 2 && text(&v->list[1]) && isNumber(&v->list[2]) &&
        std::isfinite(number(&v->list[2])) && number(&v->list[2]) >= 0) {
      effect = subNode(node, text(&v->list[1]));
      effectDelay = number(&v->list[2]);
      if (effect && effect->graphics_data) gModModelSetScroll(effect->graphics_data, 1, 10.0f, 0.0f);
    } else {
      report(place, "EFFECT", "wants a node name and a time not below 0");
    }
  }
  if (const qRdrValue* v = key(block, "HEALTH")) {
    const float h = isNumber(v) ? number(v) : 0.0f;
    if (!isNumber(v) || !std::isfinite(h) || h <= 0)
      report(place, "HEALTH", "must be a finite number above 0; 1.0 kept");
    else
      damageScale = 1.0f / h;
  }
  // A DESTROY_ANIM that names no known animation leaves none at all. Only when the key is absent
  // does the search go to the animation named like the node, then to the default.
  if (const qRdrValue* v = key(block, "DESTROY_ANIM")) {
    destroyAnimation = text(v) ? qEffAnimFind(text(v)) : nullptr;
  } else {
    QEffAnimation* own = node ? qEffAnimFind(node->description) : nullptr;
    destroyAnimation = own ? own : defaultDestroy;
  }
  onFire = animations(key(block, "ONFIRE_ANIM"));
  wakeUp = animations(key(block, "WAKEUP_ANIM"));
  sleep = animations(key(block, "SLEEP_ANIM"));
  auxiliary = animations(key(block, "AUX_ANIM"));
  for (QEffAnimation* a : auxiliary) NodeHookBindEntity(this, a);
  // The name a player reads for the turret (its kind: the HUD's target display, the line that
  // tells a death it caused): a message name of the catalogue, or the text itself.
  if (const qRdrValue* v = key(block, "NAME")) {
    if (const char* t = text(v))
      displayName = qLocString(t);
    else
      report(place, "NAME", "wants a name");
  }
  if (const qRdrValue* v = key(block, "IS_IDLE")) {
    if (isNumber(v))
      disabled = number(v) != 0;
    else
      report(place, "IS_IDLE", "not a number");
  }
  if (const qRdrValue* v = key(block, "SOUNDS")) {
    if (const char* s = text(key(v, "FIRE"))) fireSound = qSndFind(s);
  }
  if (const qRdrValue* v = key(block, "LIMITS")) {
    if (isList(v) && qRdrItemCount(v) == 2 && isNumber(&v->list[1]) && isNumber(&v->list[2]) &&
        std::isfinite(number(&v->list[1])) && std::isfinite(number(&v->list[2]))) {
      // Limits are given in degrees and stored in radians, so -90 and 90 become about -1.57 and
      // 1.57. The arc is created again because the constructor built it from the default yaw
      // limits.
      yawMin = number(&v->list[1]) * kPi / 180.0f;
      yawMax = number(&v->list[2]) * kPi / 180.0f;
      CArcLimit::Create(&arcLimit, -kHalfPi, kHalfPi, yawMin, yawMax);
    } else {
      report(place, "LIMITS", "wants two numbers");
    }
  }
  int bbox = 1;
  if (const qRdrValue* v = key(block, "BBOX")) {
    if (isNumber(v))
      bbox = qFtoiSaturate(number(v));
    else
      report(place, "BBOX", "not a number");
  }
  if (const qRdrValue* w = key(block, "WEAPON")) {
    if (!isList(w)) {
      report(place, "WEAPON", "wants a sub-list");
    } else {
      char sub[200];
      std::snprintf(sub, sizeof sub, "%s: WEAPON", place);
      if (const char* name = text(key(w, "NAME"))) weapon = qWepFindType(name);
      if (const qRdrValue* a = key(w, "AMMO")) {
        if (isNumber(a) && number(a) >= 0 && std::isfinite(number(a)))
          ammunition = qFtoiSaturate(number(a));
        else
          report(sub, "AMMO", "must be a number not below 0");
      }
      // The weapon's range replaces the default first, so that an explicit DETECTION_RANGE, read
      // next, has the last word.
      if (weapon && std::isfinite(weapon->range) && weapon->range > 0) detectionRange = weapon->range;
      readAmount(w, "DETECTION_RANGE", sub, &detectionRange);
      if (const qRdrValue* f = key(w, "FIRE_LIMITS")) {
        if (isList(f) && qRdrItemCount(f) == 2 && isNumber(&f->list[1]) && isNumber(&f->list[2]) &&
            std::isfinite(number(&f->list[1])) && std::isfinite(number(&f->list[2])) && number(&f->list[1]) >= 0 &&
            number(&f->list[2]) >= 0) {
          burstLength = number(&f->list[1]);
          burstPause = number(&f->list[2]);
        } else {
          report(sub, "FIRE_LIMITS", "wants two finite times not below 0");
        }
      }
      readAmount(w, "FIRE_RATE", sub, &fireInterval);
    }
  }
  if (const qRdrValue* v = key(block, "AMS_RANGE")) {
    float range = 0;
    if (isNumber(v) && std::isfinite(number(v)) && number(v) >= 0) {
      range = number(v);
      antiMissile = 1;
      antiMissileRecord = std::make_unique<CAntiMissile>(range, 0.0f, 100);
    } else {
      report(place, "AMS_RANGE", "must be a finite number not below 0");
    }
  }
  // -1 marks "not given": readAmount refuses negative values, so it survives only when the key is
  // absent or bad, and the radius then comes from the bounds.
  float height = -1;
  readAmount(block, "TURRET_HEIGHT", place, &height);

  // Position and the starting aim from the node's rotation angles.
  if (node) {
    gwNodeGetWorldPosition(node, &position);
    if (node->class_type == GW_CLASS_OBJECT3D && node->class_data)
      aim = normalized(static_cast<gw_object3d*>(node->class_data)->rotate);
  }
  // These pointers lead into the nodes' own matrices. Aim writes the rotation through them, so
  // they must not be used after the nodes are gone.
  if (yawNode && yawNode->class_type == GW_CLASS_OBJECT3D && yawNode->class_data)
    yawMatrix = &static_cast<gw_object3d*>(yawNode->class_data)->matrix;
  if (pitchNode && pitchNode->class_type == GW_CLASS_OBJECT3D && pitchNode->class_data)
    pitchMatrix = &static_cast<gw_object3d*>(pitchNode->class_data)->matrix;
  // Firepoints are kept as local offsets; Fire moves them into the world through the pitch node.
  for (int i = 0; i < 2; ++i) firepoints[i] = translation(firepointNodes[i]);
  if (effect) gwNodeSetActive(effect, 0);
  if (healthy) gwNodeSetIntersectBBox(healthy, bbox != 0 ? 1 : 0);
  if (weapon && (weapon->flags & QWEP_BEAM)) {
    // The beam receives the addresses of fireOrigin and fireDirection, which Fire rewrites, so it
    // must not outlive the turret; the destructor frees it.
    beam = qWepBeamCreate(weapon, node, nullptr, &fireOrigin, &fireDirection, 2);
    // For a beam the interval is the burst length, whatever FIRE_RATE said, so the next Fire comes
    // when the burst is due to end.
    fireInterval = burstLength;
  }
  // The hit callback is installed only in this branch, so a turret without a destroy animation
  // gets the warning and no callback.
  if (destroyAnimation && node) {
    qEffAnimEnable(destroyAnimation, node);
    if (gw_node* destroyed = gwNodeFindByName(node, "destroyed")) gwNodeSetActive(destroyed, 0);
    if (health > 0 && !qWepSetDestroyCallback(this, node, 1, onWeaponHit))
      qErrReport(QERR_WARNING, "turret", 0, "Failed to install weapons callback for (%s)", node->description);
  } else if (node) {
    qErrReport(QERR_WARNING, "turret", 0, "No destroy animation for (%s)", node->description);
  }
  gwListFlushUpdates();
  // Fallback height and width for a node whose bounds cannot be read.
  float h = 8.0f, w = 4.0f;
  float box[6];
  if (node && gwNodeGetBounds(node, box) == 0) {
    h = box[4] - box[1];
    w = box[3] - box[0];
  }
  if (gw_node* c = GetCentroid()) gwObject3DSetTranslate(c, 0, 0.5f * h, 0);
  if (gw_node* t = GetTarget()) gwObject3DSetTranslate(t, 0, 0.65f * h, 0);
  // TURRET_HEIGHT wins when given. Otherwise bounds 10 high and 4 wide give a radius of 11.5, with
  // the centroid at 5 and the target point at 6.5.
  radius = height >= 0 ? height : std::max(h, w) * 1.15f;
  SetSensorRange(detectionRange);
  if (node && node->parent_count > 0) Update();
}

void CTurret::EnableAuxiliaryAnimations() {
  for (QEffAnimation* a : auxiliary) qEffAnimEnable(a, GetNode());
}

// ---- entity answers ------------------------------------------------------------------------------

QImage* CTurret::RadarIcon(int relation) {
  return relation >= 0 && relation < 3 ? reinterpret_cast<QImage*>(gTurrets.icons[relation]) : nullptr;
}

// The red tint grows with damage up to 0.6: at health 0.25 its strength is 0.45. A dead turret
// keeps the tint it has.
void CTurret::SetDamageTint(bool on) {
  if (!alive || !GetNode()) return;
  if (on) {
    const qVec3 red{1.0f, 0.0f, 0.0f};
    gwObject3DSetTintColor(GetNode(), &red, (1.0f - health) * 0.6f);
  }
  gwObject3DSetTint(GetNode(), on ? 1 : 0);
}

void CTurret::Destroy() {
  health = 0;
  // Credits the player's mech, and has to be set before Kill, which reads and then clears it.
  lastAttacker = GetPlayerMech();
  Kill(true);
}

// Code 50 switches the turret on, 51 switches it off, and 52 kills it without touching its health.
// Other codes go to the base class.
int CTurret::OnNodeEvent(void* animation, int code) {
  if (code == 50) {
    disabled = 0;
    return code;
  }
  if (code == 51) {
    disabled = 1;
    return code;
  }
  if (code == 52) {
    Kill(true);
    return code;
  }
  return CWorldEntity::OnNodeEvent(animation, code);
}

bool CTurret::TestAimArc(const qVec3* d) { return d && arcLimit->Test(*d); }
bool CTurret::TestAimArcLocal(const qVec3* d) { return d && arcLimit->TestInFrame(*d, GetNode()); }
bool CTurret::ClampAimArc(const qVec3* d, qVec3* out) { return d && out && arcLimit->Clamp(*d, out); }
bool CTurret::ClampAimArcLocal(const qVec3* d, qVec3* out) {
  return d && out && arcLimit->ClampInFrame(*d, GetNode(), out);
}

// Narrower than the alive field: a disabled turret, or one whose zone does not overlap the
// player's, also answers false. Without a player node to compare, the zone test is skipped.
bool CTurret::IsAlive() {
  if (!alive || disabled) return false;
  CWorldEntity* p = GetPlayerMech();
  gw_node* own = GetNode();
  gw_node* other = p ? p->GetNode() : nullptr;
  if (!own || !other) return true;
  gw_zone_set a{1, {own->zone_id, 255, 255}}, b{1, {other->zone_id, 255, 255}};
  return gModZoneSetsOverlap(&a, &b) != 0;
}

bool CTurret::IsSensorActive() {
  // Compares squares, which avoids a square root.
  return alive && playerContact && playerContact->squaredDistance < detectionRange * detectionRange;
}

// ---- the update ----------------------------------------------------------------------------------

void CTurret::Integrate(float /*dt*/) {
  if (!healthy) return;  // without its "healthy" node a turret is not alive and does nothing
  // Runs on every update after death as well; Kill's alive test keeps the animation and the report
  // from repeating.
  if (health <= 0) return Kill(true);
  // Killed without losing its health (code 52, switched off): it stays dead.
  if (!alive || disabled) return;
  gw_node* node = GetNode();
  if (!node) return;
  gwNodeGetWorldPosition(node, &position);
  CWorldEntity* player = GetPlayerMech();
  // If the scene has switched off the turret, its healthy part or the deactivate node, it dies
  // quietly, without the destroy animation.
  if (!(healthy->flags & GW_NODE_ACTIVE) || !(node->flags & GW_NODE_ACTIVE) ||
      (deactivate && !(deactivate->flags & GW_NODE_ACTIVE)))
    return Kill(false);
  const float now = qTimerGameTime;
  // A mine neither aims nor waits for a fire time: once a target is acquired it detonates at its
  // own position.
  if (weapon && (weapon->flags & QWEP_MINE)) {
    if (AcquireTarget(player)) {
      if (destroyAnimation) qEffAnimStartMoving(destroyAnimation, node, 0, 0, 0);
      qWepDetonateAt(weapon, &position);
    }
    return;
  }
  if (effect && (effect->flags & GW_NODE_ACTIVE) && now < nextFireTime && effect->graphics_data)
    gModModelScrollUVs(effect->graphics_data);
  bool fire = false;
  if (!AcquireTarget(player)) {
    inCone = 0;
  } else if (Aim(targetPoint_) && inCone && now >= nextFireTime) {
    // With an effect, the first ready frame only switches it on and moves the fire time. With a
    // delay of 0.5 at time 10.0, the shot comes at 10.5 at the earliest. Fire switches the effect
    // off, so the next shot waits again.
    if (effect && !(effect->flags & GW_NODE_ACTIVE)) {
      gwNodeSetActive(effect, 1);
      nextFireTime = now + effectDelay;
    } else {
      fire = true;
    }
  }
  if (fire) Fire(player, targetPoint_);
  // Runs after Fire, so a burst that ended there, which clears inCone, stops its beam in the same
  // update.
  if (beam && !inCone && beamFiring) {
    beamFiring = 0;
    qWepBeamStop(beam);
  }
}

// Anti-missile turrets look for a missile on every call; the others take turns. On success the
// target point is copied to targetPoint_ and the lock fields are set for Fire.
bool CTurret::AcquireTarget(CWorldEntity* player) {
  const qVec3* target = nullptr;
  if (antiMissile) {
    const bool hostile = player && (player->teamMask & enemies) != 0;
    antiMissileHasTarget = AntiMissileSelectTarget(antiMissileRecord.get(), TurretMissileSide(hostile), &position);
    if (antiMissileHasTarget) target = AntiMissileTargetPosition(antiMissileRecord.get());
  } else {
    // One frame in N for each turret, N the mission's turret count; every turn chooses.
    const int n = gTurrets.count > 0 ? gTurrets.count : 1;
    // With 4 turrets, index 1 chooses on frames 1, 5, 9 and so on, and returns false on the
    // others.
    if (static_cast<int>(qVidFrameNumber % static_cast<uint32_t>(n)) != turretIndex) return false;
    SelectNearestVisibleEnemy();
    if (currentTarget) {
      if (CWorldEntity* e = currentTarget->GetEntity()) target = e->GetTargetWorldPosition();
    }
  }
  if (!target) return false;
  targetPoint_ = *target;
  if (player) IsContact(player);
  lockFlag = 1;
  lockTarget = player;
  // Points at the turret's own copy, so it stays valid when the target's position pointer does
  // not.
  lockPosition = &targetPoint_;
  return true;
}

// Turns the aim part of the way to the target and writes the new rotation into the nodes. Returns
// false, with the nodes untouched, if the new aim leaves the arc.
bool CTurret::Aim(const qVec3& T) {
  gw_node* node = GetNode();
  if (!node) return false;
  const qMat34 m = worldMatrix(node);
  const qVec3 pivot = toWorld(m, pitchMatrix ? pitchMatrix->T : qVec3{0, 0, 0});
  qVec3 d{T.x - pivot.x, T.y - pivot.y, T.z - pivot.z};
  const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = toLocal(m, normalized(d));
  const qVec3 s0 = aim;
  // The share of the old aim that is kept, falling exponentially with frame time. At 0.1 s and
  // rate 3 it is about 0.74, so the aim moves 26 percent of the way; at the anti-missile rate of
  // 8, about 55 percent.
  const float k = qFastExpNeg(qTimerFrameTime * (antiMissile ? 8.0f : 3.0f));
  qVec3 s = normalized({k * s0.x + (1 - k) * d.x, k * s0.y + (1 - k) * d.y, k * s0.z + (1 - k) * d.z});
  aim = s;
  // Tests the smoothed aim against the true direction, so a turret still swinging round does not
  // fire.
  inCone = distance < detectionRange && (d.x * s.x + d.y * s.y + d.z * s.z) > kConeCosine;
  // h is the horizontal length of the aim, and c and n are the cosine and sine of its yaw,
  // measured from -Z. The aim (-0.6, 0, -0.8) gives h 1, c 0.8 and n 0.6. Straight up or down has
  // no yaw, so c is 1 and n is 0.
  const float h = qFastSqrt(s.x * s.x + s.z * s.z);
  const float c = h != 0 ? -s.z / h : 1.0f;
  const float n = h != 0 ? -s.x / h : 0.0f;
  // Comes before the matrix writes, so a refused aim is rolled back with nothing else to undo.
  if (!arcLimit->Test(s)) {
    aim = s0;
    inCone = 0;
    return false;
  }
  // With a yaw node the rotation is split: it takes c and n, and the pitch node takes h and s.y.
  if (yawNode && yawMatrix) {
    yawMatrix->X = {c, yawMatrix->X.y, -n};
    yawMatrix->Z = {n, yawMatrix->Z.y, c};
    setMatrix(yawNode);
    if (pitchMatrix) {
      pitchMatrix->Y = {pitchMatrix->Y.x, h, s.y};
      pitchMatrix->Z = {pitchMatrix->Z.x, -s.y, h};
    }
  } else if (pitchMatrix) {
    // Without a usable yaw node the pitch node carries both rotations, so its rows combine yaw and
    // pitch.
    pitchMatrix->X = {c, pitchMatrix->X.y, -n};
    pitchMatrix->Y = {n * s.y, h, s.y * c};
    pitchMatrix->Z = {h * n, -s.y, h * c};
  }
  if (pitchNode) setMatrix(pitchNode);
  return true;
}

void CTurret::Fire(CWorldEntity* player, const qVec3& target) {
  const float now = qTimerGameTime;
  gw_node* node = GetNode();
  // burstEnd 0 means no burst is running, so only the first shot of a burst sets its end.
  if (burstLength != 0 && burstEnd == 0) burstEnd = now + burstLength;
  if (effect) gwNodeSetActive(effect, 0);
  if (firepointCount > 1) {
    // Steps on before use, so two firepoints alternate from shot to shot.
    currentFirepoint = (currentFirepoint + 1) % firepointCount;
    fireOrigin = firepoints[currentFirepoint];
  } else {
    fireOrigin = firepoints[0];
  }
  if (pitchNode) fireOrigin = toWorld(worldMatrix(pitchNode), fireOrigin);
  // The shot goes from the muzzle straight to the target point, not along the smoothed aim, which
  // only decides when to fire.
  fireDirection = normalized({target.x - fireOrigin.x, target.y - fireOrigin.y, target.z - fireOrigin.z});
  if (weapon && weapon->gravity != 0) {
    float distance = 0;
    const float lift = qWepAimElevation(weapon, &fireOrigin, &target, &distance);
    // -1 is treated as no solution and keeps the straight direction. The bound of 1 keeps the
    // square root below real: a lift of 0.6 leaves 0.8 for the horizontal part, so (0, 0, -1)
    // becomes (0, 0.6, -0.8).
    if (lift != -1.0f && std::isfinite(lift) && std::fabs(lift) <= 1.0f) {
      // The direction's y becomes the lift, x and z rescaled to keep it of unit length.
      const float flat = std::sqrt(fireDirection.x * fireDirection.x + fireDirection.z * fireDirection.z);
      const float keep = std::sqrt(1.0f - lift * lift);
      if (flat > 0) fireDirection = {fireDirection.x * keep / flat, lift, fireDirection.z * keep / flat};
    }
  }
  if (antiMissile && antiMissileHasTarget) {
    AntiMissileFire(antiMissileRecord.get(), 1.0f);
    antiMissileHasTarget = 0;
  }
  if (fireSound) qSndPlay3D(fireSound, &position, 1.0f, nullptr);
  const bool hostile = player && (player->teamMask & enemies) != 0;
  if (beam) {
    // A running beam is not started again; later calls only update its origin and direction and
    // the burst timing.
    if (!beamFiring) {
      beamFiring = 1;
      // The lock target is set just for the start call and cleared after it, so it does not carry
      // over to another weapon's shot.
      qWepSetLockTarget(&lockFlag, lockPosition);
      qWepBeamStart(beam);
      qWepSetLockTarget(nullptr, nullptr);
      ++shots;
    }
  } else if (weapon) {
    if ((weapon->fire.flags & 2) && firepointNodes[currentFirepoint])
      qWepSetFireAttachNode(weapon, firepointNodes[currentFirepoint]);
    qWepSetLockTarget(&lockFlag, lockPosition);
    CWeaponDef::FireShot(weapon, node, nullptr, &fireOrigin, &fireDirection, &shooterVelocity, 0, nullptr,
                         hostile ? 0 : 1);
    qWepSetLockTarget(nullptr, nullptr);
    ++shots;
  } else {
    ++shots;  // no weapon: the fire sound and animations only
  }
  for (QEffAnimation* a : onFire) qEffAnimStartMoving(a, node, 0, 0, 0);
  LogFire(this, weapon ? weapon->name : nullptr, currentTarget ? currentTarget->GetEntity() : nullptr);
  // The end of a burst is checked only at a shot. With length 2, pause 3 and interval 0.5, a burst
  // begun at 10 fires until 12, and the next can start at 15. Length 0 means no bursts, just
  // fireInterval between shots.
  if (burstLength != 0 && now >= burstEnd) {
    burstEnd = 0;
    inCone = 0;
    nextFireTime = now + burstPause;
  } else {
    nextFireTime = now + fireInterval;
  }
}

int CTurret::TakeDamage(float damage) {
  health -= damage * damageScale;
  if (health <= 0)
    Kill(true);
  else
    qWepSetHealthFraction(health);
  return 0;
}

// Can be called repeatedly. The credit and the report come first because they need lastAttacker,
// which is cleared at the end so that a later call credits nobody again.
void CTurret::Kill(bool withAnimation) {
  if (lastAttacker) lastAttacker->CreditKill(this);
  if (alive) ReportDeath(this, lastAttacker ? "weapon" : "unknown", lastAttacker);
  gw_node* node = GetNode();
  // A turret dies once: the updates after its death call here again, and an animation that
  // has ended would start over from them (its explosion heard again and again).
  if (withAnimation && alive && destroyAnimation && node) qEffAnimStartMoving(destroyAnimation, node, 0, 0, 0);
  // Cleared only after the report and the animation, which both test it.
  alive = 0;
  if (effect) gwNodeSetActive(effect, 0);
  if (node) qWepRemoveHitCallbacks(node);
  if (beam && beamFiring) {
    beamFiring = 0;
    qWepBeamStop(beam);
  }
  lastAttacker = nullptr;
}

// ---- the mission's turrets -----------------------------------------------------------------------

bool CreateTurrets(const char* fileName, const gw_zone_set* zones) {
  // Restarts the numbering, so turret indices begin at 0 for the new mission.
  gTurrets.count = 0;
  for (int i = 0; i < 3; ++i) {
    delete gTurrets.icons[i];
    gTurrets.icons[i] = new CQTwoDImage(kIconNames[i], 0, 0, 1);
  }
  qRdrFree(gTurrets.tree);
  gTurrets.tree = fileName ? qRdrOpen(fileName, nullptr, 0) : nullptr;
  if (!gTurrets.tree) {
    qErrReport(QERR_FAILURE, "turret", 0, "Failed to read %s", fileName ? fileName : "");
    return false;
  }
  QEffAnimation* generic = nullptr;
  if (const char* g = text(key(gTurrets.tree, "GENERIC_DESTROY_ANIM"))) generic = qEffAnimFind(g);
  const qRdrValue* list = key(gTurrets.tree, "TURRET");
  // A file without turrets is a success; only a file that cannot be read returns false.
  if (!list) return true;
  if (!isList(list)) {
    report(fileName, "TURRET", "wants a list of prefixes and blocks");
    return true;
  }
  gw_node* world = GetMissionWorld();
  // Items are read in pairs, prefix then block. With 5 items the pairs are 1-2 and 3-4, and the
  // last item is ignored.
  for (int i = 1; i + 1 <= qRdrItemCount(list); i += 2) {
    const char* prefix = text(&list->list[i]);
    const qRdrValue* block = &list->list[i + 1];
    if (!prefix || !isList(block)) {
      report(fileName, "TURRET", "wants pairs of a name prefix and a definition block");
      continue;
    }
    char where[160];
    std::snprintf(where, sizeof where, "%s: %s", fileName, prefix);
    // Nodes first collected: constructing a turret may search the list itself.
    std::vector<gw_node*> found;
    gwListFindPrefix(prefix, GW_LIST_ALL);
    while (gw_node* n = gwListFindPrefix(nullptr, GW_LIST_ALL)) found.push_back(n);
    for (gw_node* n : found) {
      gw_node* h = gwNodeFindByName(n, "healthy");
      // Nodes without an active "healthy" part get no turret and so take no index.
      if (!h || !(h->flags & GW_NODE_ACTIVE)) continue;
      // The pointer is not kept here: the constructor registers the turret as an entity, because
      // its node is not null.
      auto* t = new CTurret(n, generic, block, where);
      if (world) t->UpdateZone(world, zones);
      t->EnableAuxiliaryAnimations();
    }
  }
  return true;
}

// Frees the icons and the definition tree but no turrets. The cleared pointers make a second call,
// or a later CreateTurrets, delete nothing twice.
bool UnloadTurrets() {
  for (CQTwoDImage*& icon : gTurrets.icons) {
    delete icon;
    icon = nullptr;
  }
  gTurrets.tree = qRdrFree(gTurrets.tree);
  return true;
}

int TurretMissileSide(bool hostileToPlayer) { return hostileToPlayer ? 1 : 0; }

void CTurret::ForgetEntity(CWorldEntity* entity) {
  // lastAttacker is a plain pointer that Kill calls through, so it must be dropped before the
  // entity goes away.
  if (lastAttacker == entity) lastAttacker = nullptr;
  CWorldEntity::ForgetEntity(entity);
}
