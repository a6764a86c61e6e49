/*
 * Creates shootable objects from definition records and runs their damage. The loaders walk a
 * definition list, find the matching scene nodes and construct one object on each; the constructor
 * copies the definition's values, then BindNode redirects the node's damage callbacks to the
 * object. Weapon hits and collisions both reach TakeDamage, which lowers the health, fires
 * thresholds and, when none is left, goes through Destroy to Die. The thresholds share one cursor
 * that only moves forward, so they must stay sorted.
 */
#include "ai/aiTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qTwoD.h"
#include "qWeapon.h"
#include "world/nodeHooks.h"
#include "world/valves.h"

namespace {

const char* const kMarkerNames[3] = {"hud_target_ally_sm", "hud_target_enemy_sm", "hud_target_other_sm"};
CQTwoDImage* gMarkers[3] = {};

// The record of damage entries that the node itself owns (not its parent's), or null.
QWepHitCallbacks* ownRecord(gw_node* n) {
  if (!n) return nullptr;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(n->hit_callbacks);
  if (raw <= 1) return nullptr;
  return static_cast<QWepHitCallbacks*>(n->hit_callbacks);
}

// The values 0 and 1 of hit_callbacks do not count as a record. Whether a record is the node's own
// is asked separately, through qWepHasOwnHitRecord.
QWepHitCallbacks* anyRecord(gw_node* n) {
  const uintptr_t raw = n ? reinterpret_cast<uintptr_t>(n->hit_callbacks) : 0;
  return raw > 1 ? static_cast<QWepHitCallbacks*>(n->hit_callbacks) : nullptr;
}

void createMarkers() {
  for (int i = 0; i < 3; ++i) {
    delete gMarkers[i];
    gMarkers[i] = new CQTwoDImage(kMarkerNames[i], 0, 0, 1);
  }
}

template <class T>
CQAiTarget* makeOn(gw_node* node, CQAiTargetDef* d) {
  if (!node || !d) return nullptr;
  QEffAnimation* animation = nullptr;
  if (d->destroyAnim) {
    animation = qEffAnimFindForNode(d->destroyAnim, static_cast<int>(std::strlen(d->destroyAnim)), node);
    if (!animation) return nullptr;
  }
  return new T(node, d, animation);
}

// The nodes of the all-nodes list that the predicate finds for the pattern, in list order.
std::vector<gw_node*> matchingNodes(const char* pattern, gw_node* (*find)(const char*, int)) {
  // The find function keeps its place between calls: the first call sets the pattern and null
  // continues it. Collecting everything first finishes the search before the caller starts
  // changing nodes.
  std::vector<gw_node*> found;
  find(pattern, GW_LIST_ALL);
  while (gw_node* n = find(nullptr, GW_LIST_ALL)) found.push_back(n);
  return found;
}

void loadFrom(CQAiTargetDefList& list, gw_node* (*find)(const char*, int), bool traps) {
  list.Acquire();
  CQAiTargetDef d;
  for (int32_t i = 0; i < list.RecordCount(); ++i) {
    const char* name = nullptr;
    const qRdrValue* value = list.Record(i, &name);
    if (!name || !d.Load(value, name)) continue;
    for (gw_node* n : matchingNodes(name, find)) {
      // Each node's target takes its own copy of the thresholds: read the record again.
      if (!d.thresholds) d.Load(value, name);
      if (traps)
        CreateTrapOnNode(n, &d);
      else
        CreateTargetOnNode(n, &d);
    }
  }
  list.Release();
}

// Row-vector matrices: a point p goes to p.x X + p.y Y + p.z Z + T. a then b.
qMat34 compose(const qMat34& a, const qMat34& b) {
  auto dir = [&](const qVec3& v) {
    return qVec3{v.x * b.X.x + v.y * b.Y.x + v.z * b.Z.x, v.x * b.X.y + v.y * b.Y.y + v.z * b.Z.y,
                 v.x * b.X.z + v.y * b.Y.z + v.z * b.Z.z};
  };
  qMat34 m;
  m.X = dir(a.X);
  m.Y = dir(a.Y);
  m.Z = dir(a.Z);
  // The translation of a is turned by b before b's own is added, so swapping the arguments gives
  // another result.
  const qVec3 t = dir(a.T);
  m.T = {t.x + b.T.x, t.y + b.T.y, t.z + b.T.z};
  return m;
}

// Node to world along the first-parent chain.
qMat34 worldMatrix(gw_node* n) {
  qMat34 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  // Climbing from the node, each parent's matrix is applied after those below it. Nodes without a
  // matrix are skipped, and a node with several parents is placed through its first.
  for (gw_node* at = n; at; at = at->parent_count > 0 ? at->parents[0] : nullptr)
    if (const qMat34* own = gwNodeOwnMatrix(at)) m = compose(m, *own);
  return m;
}

bool isIdentity(const qMat34& m) {
  const qMat34 id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  // Reads twelve floats in a row, so qMat34 must hold X, Y, Z and T in that order without gaps.
  const float* a = &m.X.x;
  const float* b = &id.X.x;
  for (int i = 0; i < 12; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-6f) return false;
  return true;
}

// The root moves onto the target node; its other children keep their world places.
void translateToRoot(gw_node* root, gw_node* target, gw_node* keep1, gw_node* keep2) {
  if (!root || !target || root == target) return;
  const qMat34 rootWorld = worldMatrix(root);
  const qMat34 targetWorld = worldMatrix(target);
  // The target's world matrix becomes the root's own matrix below, which is only right while the
  // root's world matrix is the identity.
  if (!isIdentity(rootWorld) || isIdentity(targetWorld)) return;
  qMat34 inverse;
  if (!qMat33Inverse(&targetWorld, &inverse, 1)) return;
  gwObject3DSetMatrix(root, &targetWorld);
  for (int i = 0; i < root->child_count; ++i) {
    gw_node* c = root->children[i];
    if (!c || c == keep1 || c == keep2) continue;
    if (const qMat34* own = gwNodeOwnMatrix(c)) {
      // The inverse cancels the root's new matrix. With the target at x 10, a child at x 3 is set
      // to -7 and still ends at 3 in the world. The two kept nodes are skipped and so move with
      // the root.
      const qMat34 moved = compose(*own, inverse);
      gwObject3DSetMatrix(c, &moved);
    }
  }
}

}  // namespace

CQAiTarget::CQAiTarget(gw_node* node, CQAiTargetDef* d, QEffAnimation* animation) : CNamedEntity(nullptr) {
  if (d && d->destroyAnim && animation) {
    displayName = d->displayName;
    destroyAnimation = animation;
    if (d->flags & CQAiTargetDef::HEALTH_GIVEN) {
      maxHealth = health = d->health;
    } else {
      maxHealth = qEffAnimGetMaxHealth(animation);
      health = qEffAnimGetHealth(animation);
    }
    if (std::vector<CQAiTargetThreshold>* t = d->TakeThresholds()) {
      for (const CQAiTargetThreshold& e : *t) thresholds.push_back({e.valve, e.value, e.level});
      delete t;
      // FireThresholds stops at the first entry not yet reached, so the highest must come first.
      // The stable sort keeps record order among equal thresholds.
      std::stable_sort(thresholds.begin(), thresholds.end(),
                       [](const TargetThreshold& a, const TargetThreshold& b) { return a.threshold > b.threshold; });
    }
    if (d->flags & CQAiTargetDef::DISPLAY) flags |= F_DISPLAY;
    if (d->flags & CQAiTargetDef::RADAR) flags |= F_RADAR;
    if (d->flags & CQAiTargetDef::RETICULE_SELECT) flags |= F_RETICULE_SELECT;
    if (d->flags & CQAiTargetDef::ZOOM_SELECT) flags |= F_ZOOM_SELECT;
  }
  BindNode(node, d);
  // Team: every five-bit team number of the packed value.
  uint32_t t = d ? d->teamNumbers : 2;
  // A packed value of 98 is 2 + 3 * 32, so it sets bits 2 and 3 and the mask is 12. Bit 0 is then
  // left out of both allies and enemies. The loop ends once the remaining bits are 0, so zeros at
  // the top add nothing.
  uint32_t mask = 1u << (t % 32);
  while ((t >>= 5) != 0) mask |= 1u << (t % 32);
  teamMask = mask;
  allies = mask & ~1u;
  enemies = ~allies & ~1u;
  InvalidatePriorityOrder();
  // Height: the definition's, else the node's bounding box.
  float bounds[6];
  if (d && d->height > 0.0f)
    height = d->height;
  else if (node && gwNodeGetBounds(node, bounds) == 0)
    height = bounds[4] - bounds[1];
}

CQAiTarget::~CQAiTarget() { Unbind(); }

void CQAiTarget::Unbind() {
  if (!node_) return;
  NodeHookForgetEntity(this);
  if (damageNode_) {
    // The callbacks are removed only if one still points to this object, so entries since taken
    // over by another owner survive.
    if (QWepHitCallbacks* r = ownRecord(damageNode_))
      if ((r->destroy == TargetOnWeaponHit && r->destroyUser == this) ||
          (r->collide == TargetOnCollide && r->collideUser == this))
        qWepRemoveHitCallbacks(damageNode_);
    damageNode_ = nullptr;
  }
}

void CQAiTarget::BindNode(gw_node* n, const CQAiTargetDef* d) {
  Unbind();
  Attach(n, nullptr, d ? d->centroidNode : nullptr, d ? d->targetNode : nullptr);
  if (n && node_ && d) {
    if (centroid_) gwObject3DAddTranslate(centroid_, d->centroidOffset[0], d->centroidOffset[1], d->centroidOffset[2]);
    if (target_) gwObject3DAddTranslate(target_, d->targetOffset[0], d->targetOffset[1], d->targetOffset[2]);
  }
  if (!destroyAnimation || !n) return;
  gw_node* h = qEffAnimGetTargetNode(destroyAnimation);
  if (!h) h = qEffAnimGetNode(destroyAnimation);
  if (!h) return;
  const char* name = GetName();
  if (QWepHitCallbacks* r = anyRecord(h)) {
    // The record must be the animation's own: its entries pointing to this animation, on h.
    const char* problem = nullptr;
    if (!r->destroy || r->destroy == TargetOnWeaponHit)
      problem = "target %s: weapons callback is not qEffAnimApplyDestroyDamage";
    else if (r->destroyUser != destroyAnimation)
      problem = "target %s: weapons callback does not point to animation %s";
    else if (r->collide && r->collide == TargetOnCollide)
      problem = "target %s: collide callback is not qEffAnimApplyCollideDamage";
    else if (r->collide && r->collideUser != destroyAnimation)
      problem = "target %s: collide callback does not point to animation %s";
    else if (!qWepHasOwnHitRecord(h))
      problem = "target %s: weapons callback does not point to animation %s";
    if (problem) {
      // Returning here leaves the animation's callbacks in place and damageNode_ null, so
      // HandlesDamage is false and Unbind will not touch the record. The object itself still
      // exists.
      qErrReport(1, "QAiTarget", 0, problem, name, h->description);
      return;
    }
    NodeHookBindEntity(this, destroyAnimation);
    r->destroy = TargetOnWeaponHit;
    r->destroyUser = this;
    // A collide entry is replaced only where the animation had one, so a node without collision
    // damage stays that way.
    if (r->collide) {
      r->collide = TargetOnCollide;
      r->collideUser = this;
    }
    damageNode_ = h;
    if (d && (d->flags & CQAiTargetDef::TRANSLATE_TO_ROOT))
      translateToRoot(qEffAnimGetNode(destroyAnimation), qEffAnimGetTargetNode(destroyAnimation), centroid_, target_);
    return;
  }
  NodeHookBindEntity(this, destroyAnimation);
  if (qWepSetDestroyCallback(this, h, 1, TargetOnWeaponHit)) {
    qWepSetCollideCallback(this, h, TargetOnCollide);
    damageNode_ = h;
  }
  if (d && (d->flags & CQAiTargetDef::TRANSLATE_TO_ROOT))
    translateToRoot(qEffAnimGetNode(destroyAnimation), qEffAnimGetTargetNode(destroyAnimation), centroid_, target_);
}

QImage* CQAiTarget::RadarIcon(int relation) {
  // The HUD holds its marker images behind the entities' opaque icon type.
  return reinterpret_cast<QImage*>(TargetMarkerImage(relation));
}

void CQAiTarget::Destroy() {
  if (destroyAnimation) qEffAnimStartMoving(destroyAnimation, nullptr, 0, 0, 0);
  Die();
}

void CQAiTarget::Die() {
  // Set before any threshold fires, so that if a valve leads to more damage on this object,
  // TakeDamage does not call Destroy again. Health is still above 0 here only when death did not
  // come from damage.
  destroyed = true;
  if (health > 0.0f) {
    health = 0.0f;
    FireThresholds();
  }
  health = 0.0f;
  alive = 0;
}

float CQAiTarget::GetHealthFraction() { return maxHealth > 0.0f ? health / maxHealth : 0.0f; }

void CQAiTarget::FireThresholds() {
  // With thresholds 75, 50 and 25, a fall from 100 to 40 fires the first two and leaves the cursor
  // at 2. Health equal to a threshold does not fire it, but at 0 or less all the rest fire. The
  // cursor advances before SetValue, so a nested call cannot fire the same entry twice.
  while (nextThreshold < thresholds.size()) {
    const TargetThreshold& t = thresholds[nextThreshold];
    if (!(health <= 0.0f || health < t.threshold)) break;
    ++nextThreshold;
    if (t.valve) t.valve->SetValue(t.value);
  }
}

// A hit of 50 on a health of 30 gives -20, fires all remaining thresholds, and Die then brings the
// health to 0, which is returned. The destroyed flag keeps later hits from starting the animation
// again.
float CQAiTarget::TakeDamage(float damage, const gw_di_hit* hit, bool weaponHit) {
  health -= damage;
  FireThresholds();
  const bool dead = health <= 0.0f;
  if (dead && !destroyed) Destroy();
  if (weaponHit) {
    if (dead)
      qWepSetKilled(1, hit);
    else
      qWepSetHealthFraction(GetHealthFraction());
  }
  return health;
}

// The user pointer must have been stored as a CQAiTarget pointer, as BindNode does with this; a
// pointer to another type would make the cast from void invalid. The outcome is reported inside
// TakeDamage, not by the return value.
int TargetOnWeaponHit(void* target, const QWepType* /*type*/, const gw_di_hit* hit, float damage) {
  if (target) static_cast<CQAiTarget*>(target)->TakeDamage(damage, hit, true);
  return 0;
}

float TargetOnCollide(void* target, const gw_di_hit* hit, float damage) {
  return target ? static_cast<CQAiTarget*>(target)->TakeDamage(damage, hit, false) : 0.0f;
}

CQAiTarget* CreateTargetOnNode(gw_node* node, CQAiTargetDef* d) { return makeOn<CQAiTarget>(node, d); }
CQAiTarget* CreateTrapOnNode(gw_node* node, CQAiTargetDef* d) { return makeOn<CQAiTrap>(node, d); }

void LoadTargets() {
  createMarkers();
  loadFrom(TargetDefList(), gwListFindWildcard, false);
}

// Creates no marker images, so TargetMarkerImage returns null for traps too until LoadTargets has
// run.
void LoadTraps() { loadFrom(TrapDefList(), gwListFindPrefix, true); }

void UnloadTargetMarkers() {
  // Clearing each pointer makes TargetMarkerImage return null afterwards and lets createMarkers
  // delete the slots again without harm.
  for (CQTwoDImage*& m : gMarkers) {
    delete m;
    m = nullptr;
  }
}

CQTwoDImage* TargetMarkerImage(int relation) { return relation >= 0 && relation < 3 ? gMarkers[relation] : nullptr; }
