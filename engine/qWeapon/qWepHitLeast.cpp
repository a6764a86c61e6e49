// The least of the hit callbacks until the weapon module's own work lands: records of two
// damage callbacks hung on a node's subtree, installed, removed and dispatched, and the two
// reports a weapon-damage callback gives back. Hit marks, impact animations, shootable shots
// and the deferred damage queue come with the weapon module.
#include <cstdlib>
#include <vector>

#include "qClass.h"
#include "qWeapon.h"

// The weapon type as far as the hit callbacks read it.
struct QWepType {
  uint32_t flags;
};

namespace {

int gKilled = 0;
float gHealthFraction = 1.0f;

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

// Points every node of the subtree that holds `from` at `to` (a null from: nodes without a
// record); a subtree holding another record keeps it.
void handDown(gw_node* node, void* from, void* to) {
  std::vector<gw_node*> stack{node};
  int guard = 0;
  while (!stack.empty() && ++guard < 1000000) {
    gw_node* n = stack.back();
    stack.pop_back();
    if (n != node && n->hit_callbacks != from) continue;
    n->hit_callbacks = to;
    for (int i = 0; i < n->child_count; ++i)
      if (n->children[i]) stack.push_back(n->children[i]);
  }
}

QWepHitCallbacks* ownRecord(gw_node* node) {
  if (ownsRecord(node)) return recordOf(node);
  auto* fresh = static_cast<QWepHitCallbacks*>(std::calloc(1, sizeof(QWepHitCallbacks)));
  if (!fresh) return nullptr;
  handDown(node, node->hit_callbacks, fresh);
  return fresh;
}

}  // namespace

int qWepSetDestroyCallback(void* user, gw_node* node, int findByRadius, QWepDamageFn fn) {
  if (!node) return 0;
  if (QWepHitCallbacks* own = ownsRecord(node) ? recordOf(node) : nullptr; own && own->destroy) return 0;
  QWepHitCallbacks* r = ownRecord(node);
  if (!r) return 0;
  r->destroyUser = user;
  r->destroy = fn;
  if (findByRadius) gwNodeSetProximity(node, 1);
  return 1;
}

int qWepSetCollideCallback(void* user, gw_node* node, QWepCollideFn fn) {
  if (!node) return 0;
  if (QWepHitCallbacks* own = ownsRecord(node) ? recordOf(node) : nullptr; own && own->collide) return 0;
  QWepHitCallbacks* r = ownRecord(node);
  if (!r) return 0;
  r->collideUser = user;
  r->collide = fn;
  return 1;
}

int qWepRemoveHitCallbacks(gw_node* node) {
  if (!ownsRecord(node)) return 0;
  void* r = node->hit_callbacks;
  handDown(node, r, nullptr);
  std::free(r);
  return 1;
}

int qWepHasOwnHitRecord(gw_node* node) { return ownsRecord(node) ? 1 : 0; }

float qWepApplyCollideDamage(const qVec3*, const gw_di_hit* hit, float amount) {
  QWepHitCallbacks* r = hit ? recordOf(hit->node) : nullptr;
  return r && r->collide ? r->collide(r->collideUser, hit, amount) : 0.0f;
}

int qWepApplyDamage(const QWepType* type, gw_node*, const qVec3*, const gw_di_hit* hit, float damage) {
  gKilled = 0;
  QWepHitCallbacks* r = hit ? recordOf(hit->node) : nullptr;
  if (!r || !r->destroy) return 0;
  gHealthFraction = 1.0f;
  return r->destroy(r->destroyUser, type, hit, damage);
}

void qWepSetKilled(int flag, const gw_di_hit*) { gKilled = flag; }
void qWepSetHealthFraction(float fraction) { gHealthFraction = fraction; }
int qWepGetKilled() { return gKilled; }
float qWepGetHealthFraction() { return gHealthFraction; }
uint32_t qWepTypeFlags(const QWepType* type) { return type ? type->flags : 0; }
