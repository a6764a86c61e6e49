// Hit callbacks and damage dispatch. A record of two callbacks hangs on a node and is shared by
// its subtree, so a hit on any polygon below the node reaches the owner. Splash damage waits in
// a queue for the start of the next frame.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qEffect.h"
#include "qModel.h"
#include "qWepLocal.h"

namespace {

constexpr int kQueueSize = 32;

struct Deferred {
  const QWepType* type;
  gw_node* source;
  qVec3 start;
  gw_di_hit hit;
  float damage;
};

struct HitState {
  qVec3 points[2];  // segment start, hit point
  int recording = 1;
  gw_node* source = nullptr;
  int killed = 0;
  gw_di_hit killHit{};
  float healthFraction = 1.0f;
  QEffAnimation* lastAnimation = nullptr;
  Deferred queue[kQueueSize];
  int queued = 0;
  // The records being dispatched by a flush, so that a node forgotten meanwhile drops them too.
  Deferred* flushing = nullptr;
  int flushingCount = 0;
};
HitState gHit;

QWepHitCallbacks* recordOf(gw_node* node) {
  if (!node || !node->hit_callbacks || node->hit_callbacks == reinterpret_cast<void*>(1)) return nullptr;
  return static_cast<QWepHitCallbacks*>(node->hit_callbacks);
}

bool ownsRecord(gw_node* node) {
  QWepHitCallbacks* r = recordOf(node);
  if (!r) return false;
  for (int i = 0; i < node->parent_count; ++i)
    if (node->parents[i] && node->parents[i]->hit_callbacks == r) return false;
  return true;
}

// Points the node and every node below it that holds `from` at `to` (from null: the nodes
// without a record); a subtree holding another record keeps it.
void handDown(gw_node* node, void* from, void* to) {
  std::vector<gw_node*> stack{node};
  while (!stack.empty()) {
    gw_node* n = stack.back();
    stack.pop_back();
    if (n != node && n->hit_callbacks != from) continue;
    if (n != node && n->hit_callbacks == to) continue;  // reached twice through shared children
    n->hit_callbacks = to;
    for (int i = 0; i < n->child_count; ++i)
      if (n->children[i]) stack.push_back(n->children[i]);
  }
}

void dropRecordsOf(Deferred* records, int count, gw_node* node, const void* record) {
  for (int i = 0; i < count; ++i) {
    Deferred& d = records[i];
    if (d.source == node || (node && d.hit.node == node) ||
        (record && d.hit.node && d.hit.node->hit_callbacks == record))
      d.type = nullptr, d.hit.node = nullptr, d.source = nullptr, d.damage = 0.0f;
  }
}

// Drops queued records whose hit node shares the record, or that name the node.
void dropQueued(gw_node* node, const void* record) {
  dropRecordsOf(gHit.queue, gHit.queued, node, record);
  if (gHit.flushing) dropRecordsOf(gHit.flushing, gHit.flushingCount, node, record);
}

}  // namespace

void qWepHitReset() { gHit = HitState{}; }

namespace {
QWepHitObserver gObserver = nullptr;
QWepHitObserver gKillObserver = nullptr;
}  // namespace

void qWepSetHitObserver(QWepHitObserver observer) { gObserver = observer; }
void qWepSetKillObserver(QWepHitObserver observer) { gKillObserver = observer; }

gw_node* qWepHitRecordOwner(gw_node* node) {
  QWepHitCallbacks* r = recordOf(node);
  if (!r) return nullptr;
  // Up through the parents that hold the same record (a tree of nodes has one way up that
  // shares it; the guard stops a malformed graph).
  for (int guard = 0; guard < 1024; ++guard) {
    gw_node* up = nullptr;
    for (int i = 0; i < node->parent_count && !up; ++i)
      if (node->parents[i] && node->parents[i]->hit_callbacks == r) up = node->parents[i];
    if (!up) break;
    node = up;
  }
  return node;
}

int qWepSetHitCallback(void* user, gw_node* node, void* fn, int slot) {
  if (!node || (slot != 0 && slot != 1)) return 0;
  QWepHitCallbacks* r = nullptr;
  if (ownsRecord(node)) {
    r = recordOf(node);
    if (slot == 0 ? r->destroy != nullptr : r->collide != nullptr) return 0;
  } else {
    r = static_cast<QWepHitCallbacks*>(std::calloc(1, sizeof(QWepHitCallbacks)));
    if (!r) return 0;
    // A marked shot is no record: its subtree is handed the new one like a node without.
    void* from = recordOf(node) ? node->hit_callbacks : nullptr;
    handDown(node, from, r);
  }
  if (slot == 0) {
    r->destroyUser = user;
    r->destroy = reinterpret_cast<QWepDamageFn>(fn);
  } else {
    r->collideUser = user;
    r->collide = reinterpret_cast<QWepCollideFn>(fn);
  }
  return 1;
}

int qWepSetDestroyCallback(void* user, gw_node* node, int findByRadius, QWepDamageFn fn) {
  const int installed = qWepSetHitCallback(user, node, reinterpret_cast<void*>(fn), 0);
  if (installed && findByRadius) gwNodeSetProximity(node, 1);
  return installed;
}

int qWepSetCollideCallback(void* user, gw_node* node, QWepCollideFn fn) {
  return qWepSetHitCallback(user, node, reinterpret_cast<void*>(fn), 1);
}

int qWepRemoveHitCallbacks(gw_node* node) {
  if (!ownsRecord(node)) return 0;
  void* r = node->hit_callbacks;
  // The owner is about to delete its node: waiting damage for the subtree is dropped.
  dropQueued(node, r);
  handDown(node, r, nullptr);
  std::free(r);
  return 1;
}

int qWepHasOwnHitRecord(gw_node* node) { return ownsRecord(node) ? 1 : 0; }

int qWepApplyDamage(const QWepType* type, gw_node* source, const qVec3* start, const gw_di_hit* hit, float damage,
                    QEffAnimation* override) {
  gHit.killed = 0;
  gHit.killHit = gw_di_hit{};
  gHit.lastAnimation = nullptr;
  if (!hit) return 0;
  if (!(qWepTypeFlags(type) & QWEP_THERMAL)) gModWriteTextureStamp(hit);
  gw_node* node = hit->node;
  int result = 0;
  if (node && node->hit_callbacks == reinterpret_cast<void*>(1)) {
    // A shot that can be shot down: its user word is the projectile.
    auto* shot = static_cast<QWepProjectile*>(node->owner);
    if (shot) {
      shot->flyoutHealth -= damage;
      if (shot->flyoutHealth < 0.0f) shot->flyoutHealth = 0.0f;
    }
  } else if (QWepHitCallbacks* r = recordOf(node); !r) {
    // Nothing to tell: the hit leaves the counter as it was (saved games carry it).
    return 0;
  } else if (r->destroy) {
    if (gHit.recording) {
      gHit.points[0] = start ? *start : hit->point;
      gHit.points[1] = hit->point;
    }
    gHit.healthFraction = 1.0f;
    gHit.source = source;
    if (gObserver) gObserver(type, source, hit, damage);
    result = r->destroy(r->destroyUser, type, hit, damage);
    if (gHit.killed && gKillObserver) gKillObserver(type, source, gHit.killHit.node ? &gHit.killHit : hit, damage);
    QEffAnimation* anim = nullptr;
    if (gHit.killed) {
      anim = type ? type->killAnimation : nullptr;
    } else if (override) {
      anim = override;
    } else if (type && type->damageAnimCount > 0) {
      for (uint32_t i = 0; i < type->damageAnimCount && i < QWEP_MAX_DAMAGE_ANIMS; ++i)
        if (type->damageAnims[i].threshold >= gHit.healthFraction) {
          anim = type->damageAnims[i].animation;
          break;
        }
    } else if (type && (type->flags & QWEP_BEAM) && type->impact) {
      const int surface = hit->material ? hit->material->soil : 0;
      if (surface >= 0 && surface < QWEP_SURFACE_COUNT) anim = type->impact[surface].animation;
    }
    if (anim) {
      const qVec3& p = gHit.killed ? gHit.killHit.point : hit->point;
      gHit.lastAnimation = anim;
      qEffAnimStart(anim, nullptr, p.x, p.y, p.z, 0, 0, 0, 0, 0, 0);
    }
  }
  if (!source) qWepSetHitCounter(qWepGetHitCounter() + 1);
  return result;
}

float qWepApplyCollideDamage(const qVec3* point, const gw_di_hit* hit, float amount) {
  QWepHitCallbacks* r = hit ? recordOf(hit->node) : nullptr;
  if (!r || !r->collide) return 0.0f;
  if (gHit.recording) {
    gHit.points[0] = point ? *point : hit->point;
    gHit.points[1] = hit->point;
  }
  return r->collide(r->collideUser, hit, amount);
}

void qWepSetKilled(int flag, const gw_di_hit* hit) {
  gHit.killed = flag;
  if (hit && hit->node) gHit.killHit = *hit;
}
void qWepSetHealthFraction(float fraction) { gHit.healthFraction = fraction; }
const qVec3* qWepGetHitPoint() { return gHit.points; }
gw_node* qWepGetDamageSource() { return gHit.source; }
int qWepGetKilled() { return gHit.killed; }
const gw_di_hit* qWepGetKillHit() { return gHit.killed && gHit.killHit.node ? &gHit.killHit : nullptr; }
float qWepGetHealthFraction() { return gHit.healthFraction; }
QEffAnimation* qWepGetLastDamageAnimation() { return gHit.lastAnimation; }
uint32_t qWepTypeFlags(const QWepType* type) { return type ? type->flags : 0; }

// ---- deferred damage ------------------------------------------------------------------------------

int qWepQueueDamage(const QWepType* type, gw_node* source, const qVec3* start, const gw_di_hit* hit, float damage) {
  if (!hit || gHit.queued >= kQueueSize) return 0;
  Deferred& d = gHit.queue[gHit.queued++];
  d.type = type;
  d.source = source;
  d.start = start ? *start : hit->point;
  d.hit = *hit;
  d.damage = damage;
  return 1;
}

int qWepQueuedDamageCount() { return gHit.queued; }

void qWepFlushDamageQueue() {
  if (gHit.queued == 0 || gHit.flushing) return;
  // Damage queued by the callbacks of this flush waits for the next frame.
  Deferred records[kQueueSize];
  const int count = gHit.queued;
  std::memcpy(records, gHit.queue, sizeof(Deferred) * count);
  gHit.queued = 0;
  gHit.flushing = records;
  gHit.flushingCount = count;
  for (int i = count - 1; i >= 0; --i) {
    const Deferred d = records[i];
    if (!d.hit.node) continue;  // dropped: its node went away meanwhile
    qWepApplyDamage(d.type, d.source, &d.start, &d.hit, d.damage, nullptr);
  }
  gHit.flushing = nullptr;
  gHit.flushingCount = 0;
}

void qWepForgetNode(gw_node* node) {
  if (node) dropQueued(node, nullptr);
}
