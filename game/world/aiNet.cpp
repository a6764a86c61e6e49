/*
 * Supplies the shared behaviour of the AI graphs: line of sight between nodes, a nearest-node
 * search, and the prepare and finalise passes that swap a net's children and then rebind their
 * links. AiNetsPrepareAll and AiNetsFinalizeAll run these over the nets that PathNetVisit hands
 * out, passing over those without an AI view. The mobile base's waypoint net is a single object
 * made on demand.
 */
#include "world/aiNet.h"

#include <cfloat>
#include <cstdio>

#include <new>

#include "common/worldState.h"
#include "qClass.h"
#include "world/aiWaynet.h"

CQPathNode* CAiNode::ResolvedLink(int32_t i) {
  CQPathNode* n = Link(i);
  return n ? n->Resolve() : nullptr;
}

gw_di_result* CAiNode::HasLineOfSight(CQPathNode* other, gw_di_result* hits) {
  const qVec3* a = other ? other->OwnPosition() : nullptr;
  const qVec3* b = OwnPosition();
  gw_node* world = GetMissionWorld();
  if (!a || !b || !hits || !world) return nullptr;
  // 0: something was hit, 1: nothing was; both leave a valid record.
  const int rc = gwDISegment(world, hits, a->x, a->y, a->z, b->x, b->y, b->z);
  return rc == 0 || rc == 1 ? hits : nullptr;
}

const char* CAiNet::GetName() {
  static char buffer[32];
  std::snprintf(buffer, sizeof buffer, "net_%02d", GetId());
  return buffer;
}

// Squared distances are enough to rank the nodes. A null point skips the loop, so the answer is
// then the first child, resolved.
CQPathNode* CAiNet::FindNearestNode(const qVec3* point) {
  CQPathNode* best = nullptr;
  float bestD = FLT_MAX;
  const int32_t n = ChildCount();
  for (int32_t i = 0; i < n && point; ++i) {
    CQPathNode* c = ChildAt(i);
    CQPathNode* r = c ? c->Resolve() : nullptr;
    const qVec3* q = r ? r->OwnPosition() : nullptr;
    if (!q) continue;
    const float d = qVecDistanceSq(point, q);
    if (d < bestD) {
      bestD = d;
      best = r;
    }
  }
  if (best) return best;
  if (n == 0) return nullptr;
  CQPathNode* first = ChildAt(0);
  return first ? first->Resolve() : nullptr;
}

namespace {
CAiNode* ResolvedChild(CAiNet* net, int32_t i) {
  CQPathNode* c = net->ChildAt(i);
  return c ? static_cast<CAiNode*>(c->Resolve()) : nullptr;
}
}  // namespace

// The passes stay separate loops: the children must all be replaced before any link is resolved,
// or a link could lead to a node that is swapped out afterwards. ResolvedChild reads the child
// again in each loop, so the later ones work on the replacements.
void CAiNet::PrepareNodes() {
  const int32_t n = ChildCount();
  for (int32_t i = 0; i < n; ++i)
    if (CAiNode* c = ResolvedChild(this, i)) SetChild(i, c->PreparedNode());
  for (int32_t i = 0; i < n; ++i)
    if (CAiNode* c = ResolvedChild(this, i)) c->ResolveLinks(this);
  for (int32_t i = 0; i < n; ++i)
    if (CAiNode* c = ResolvedChild(this, i)) c->RebindLinks();
}

void CAiNet::FinalizeNodes() {
  const int32_t n = ChildCount();
  for (int32_t i = 0; i < n; ++i)
    if (CAiNode* c = ResolvedChild(this, i)) SetChild(i, c->FinalNode());
  for (int32_t i = 0; i < n; ++i)
    if (CAiNode* c = ResolvedChild(this, i)) c->RebindLinks();
}

namespace {
void PrepareOne(CQPathNet* net, void*) {
  if (CAiNet* v = net->AsAiNet()) v->PrepareNodes();
}
void FinalizeOne(CQPathNet* net, void*) {
  if (CAiNet* v = net->AsAiNet()) v->FinalizeNodes();
}
}  // namespace

void AiNetsPrepareAll() { PathNetVisit(PrepareOne, nullptr); }
void AiNetsFinalizeAll() { PathNetVisit(FinalizeOne, nullptr); }

// ---- the mobile field base's waypoint net ----------------------------------------------------

namespace {
CMobileBaseWaynet* gMobileBaseWaynet = nullptr;
}

COrderNet* MobileBaseWaynet() {
  // A failed allocation leaves the pointer null, so the caller gets null and the next call tries
  // again.
  if (!gMobileBaseWaynet) {
    const int32_t id = PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, PathNetPersistentIdBase);
    gMobileBaseWaynet = new (std::nothrow) CMobileBaseWaynet(id, "mcbwaynet");
    if (gMobileBaseWaynet) gMobileBaseWaynet->holdsIcons = CWaynet::LoadHudIcons() != 0;
  }
  return gMobileBaseWaynet;
}

COrderNet* MobileBaseWaynetIfMade() { return gMobileBaseWaynet; }

// Clearing the pointer lets the next request make a fresh net instead of returning the deleted
// one.
void MobileBaseWaynetDelete() {
  delete gMobileBaseWaynet;
  gMobileBaseWaynet = nullptr;
}
