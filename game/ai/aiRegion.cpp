/*
 * Tests ground points against convex loops of half-planes and builds those loops from edited nets.
 * A net's nodes are followed through their first links; once the loop is known to close, each node
 * and its successor give one half-plane. A named build takes the running net away from its
 * controllers, replaces it and hands them the new one. The registry at the end keeps the named
 * regions by pointer until they are all deleted together, so a pointer got from it is good only
 * until then.
 */
#include "ai/aiRegion.h"

#include <cstring>
#include <new>
#include <vector>

#include "ai/aiNetEdit.h"
#include "qError.h"
#include "world/missionServices.h"
#include "world/vehicles.h"

// ---- half-planes -----------------------------------------------------------------------------

CRegionHalfPlane::CRegionHalfPlane(const qVec3* a, const qVec3* b) {
  const qVec3 o{0, 0, 0};
  const qVec3 pa = a ? *a : o;
  const qVec3 pb = b ? *b : o;
  point = pa;
  // Height is dropped, so edges count as seen from above. An edge from (0,0,0) to (0,0,8) gives d
  // = (0,0,1) and normal (1,0,0): x = 5 is inside, x = -5 outside. Swapping the two points flips
  // the side, so the loop's direction matters.
  qVec3 d{pb.x - pa.x, 0.0f, pb.z - pa.z};
  if (Vec3Normalize(&d) != 0.0f)
    normal = {d.z, 0.0f, -d.x};
  else
    normal = {0.0f, 1.0f, 0.0f};
}

CQPathNode* CRegionHalfPlane::NullNode() {
  static CRegionHalfPlane shared(nullptr, nullptr);
  return &shared;
}

bool CRegionHalfPlane::IsOutside(const qVec3* q) const {
  if (!q) return false;
  const float dx = q->x - point.x, dy = q->y - point.y, dz = q->z - point.z;
  const float dot = dx * normal.x + dy * normal.y + dz * normal.z;
  return !(dot >= 0.0f);
}

// ---- regions ---------------------------------------------------------------------------------

CRegion::CRegion(int32_t id, int32_t capacity) : CAiNet(id) { ReserveChildren(capacity); }

// The region owns its half-planes. Entries are nulled because the base destructors still run after
// this body.
CRegion::~CRegion() {
  for (CQPathNode*& c : children_) {
    delete c;
    c = nullptr;
  }
}

void CRegion::ResetHalfPlanes(int32_t count) {
  for (CQPathNode*& c : children_) delete c;
  ClearChildren();
  ResizeChildren(count);
  cursor_ = 0;
}

// With four edges and the cursor at 2 the order is 2, 3, 0, 1. A point that stays outside the same
// edge is thus refused after one test. Empty entries refuse nothing.
bool CRegion::Contains(const qVec3* q) {
  const int32_t n = ChildCount();
  if (cursor_ >= n) cursor_ = 0;
  auto outside = [&](int32_t i) {
    auto* h = static_cast<CRegionHalfPlane*>(children_[i]);
    return h && h->IsOutside(q);
  };
  for (int32_t i = cursor_; i < n; ++i)
    if (outside(i)) {
      cursor_ = i;
      return false;
    }
  for (int32_t i = 0; i < cursor_; ++i)
    if (outside(i)) {
      cursor_ = i;
      return false;
    }
  cursor_ = 0;
  return true;
}

// ---- building from a net ---------------------------------------------------------------------

namespace {
CAiNetNode* SlotNode(CQAiNetEdit* net, int32_t id) {
  if (id < 0 || id >= net->ChildCount()) return nullptr;
  CQPathNode* c = net->ChildAt(id);
  return c && c != net->NullNodeOf() ? static_cast<CAiNetNode*>(c) : nullptr;
}
}  // namespace

bool CQAiNetEdit::ValidateRegionLoop(int32_t* count, int32_t* start) {
  if (record.number < PathNetPersistentIdBase || ChildCount() <= 1 || record.version != 108) return false;
  int32_t s = -1;
  for (int32_t i = 0; i < ChildCount() && s < 0; ++i)
    if (SlotNode(this, i)) s = i;
  if (s < 0) return false;
  // Slots before s are empty, so no loop through s can be longer than this. The budget also ends a
  // walk caught in a cycle that misses s, such as 0, 1, 2, 1, which leaves closed false.
  int32_t cur = s, n = 0, remaining = ChildCount() - s;
  bool closed = false, exists = true;
  while (remaining > 0) {
    CAiNetNode* node = SlotNode(this, cur);
    if (node->params.links.empty()) break;
    const int32_t next = node->params.links[0];
    if (next < 0) break;
    if (next == s) {
      closed = true;
      break;
    }
    if (!SlotNode(this, next)) {
      Q_REPORT(1, "region \"%s\" node %d points to nonexistant node %d", GetName() ? GetName() : "", cur, next);
      exists = false;
      ++n;
      break;
    }
    ++n;
    cur = next;
    --remaining;
  }
  // The closing link is not counted in n: 0, 1, 2, 3 and back to 0 leaves n at 3 and gives 4
  // edges. A node linked to itself gives 1 and is refused.
  if (count) *count = n + 1;
  if (start) *start = s;
  return exists && closed && n + 1 > 1;
}

CRegion* CQAiNetEdit::BuildRegionFrom(CRegion* region, int32_t count, int32_t start) {
  DeleteBuiltNet();
  CRegion* target = region ? region : new (std::nothrow) CRegion(record.number, count);
  if (target) {
    target->ResetHalfPlanes(count);
    CAiNetNode* q = SlotNode(this, start);
    for (int32_t i = 0; i < count && q; ++i) {
      CAiNetNode* next = SlotNode(this, q->params.links.empty() ? -1 : q->params.links[0]);
      CRegionHalfPlane* h =
          next ? new (std::nothrow) CRegionHalfPlane(&q->params.position, &next->params.position) : nullptr;
      if (!h) {
        // Only a region made here is deleted; one passed in stays the caller's to delete.
        if (!region) delete target;
        target = nullptr;
        break;
      }
      target->SetHalfPlane(i, h);
      q = next;
    }
  }
  built_ = target;
  if (!target) Q_REPORT(1, "unable to create region \"%s\"", GetName() ? GetName() : "");
  return target;
}

CNamedRegion* CQAiNetEdit::BuildNamedRegion() {
  int32_t count = 0, start = 0;
  // Checked before anything is released, so a net that fails leaves the running one in place.
  if (!ValidateRegionLoop(&count, &start)) return nullptr;
  std::vector<CController*> holders;
  ReleaseRunningNet(&holders);
  DeleteBuiltNet();
  CNamedRegion* r = new (std::nothrow) CNamedRegion(record.name, record.number, count);
  if (!r) return nullptr;
  CRegion* built = BuildRegionFrom(r, count, start);
  if (!built) {
    delete r;
    return nullptr;
  }
  for (CController* c : holders) c->AssignOrderNet(built);
  return r->AsNamedRegion();
}

// ---- the registry ----------------------------------------------------------------------------

namespace {
std::vector<CNamedRegion*>& Registry() {
  static std::vector<CNamedRegion*> r;
  return r;
}
}  // namespace

CNamedRegion* RegionFind(const char* name) {
  if (!name) return nullptr;
  for (CNamedRegion* r : Registry())
    if (std::strcmp(r->OwnName(), name) == 0) return r;
  return nullptr;
}

CNamedRegion* RegionFindOrCreate(const char* name) {
  if (!name) return nullptr;
  if (CNamedRegion* r = RegionFind(name)) return r;
  const int32_t number =
      PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, PathNetPersistentIdBase);
  CQAiNetEdit* temp = new (std::nothrow) CQAiNetEdit(number, name, 1);
  if (!temp) return nullptr;
  CNamedRegion* candidate = temp->AsNamedRegion();
  // Registered under another name, it would be missed by RegionFind, and every later request would
  // load and add it again.
  if (candidate && std::strcmp(candidate->OwnName(), name) != 0) candidate = nullptr;
  // A file of another kind (a waypoint net, say) builds a net that is no region: it goes too.
  if (!candidate) temp->DeleteBuiltNet();
  if (candidate) Registry().push_back(candidate);
  delete temp;
  return candidate;
}

void RegionDeleteAll() {
  std::vector<CNamedRegion*> all;
  // The registry is emptied first, so no lookup can return a region while the deletions run.
  all.swap(Registry());
  for (CNamedRegion* r : all) delete r;
}

int32_t RegionCount() { return static_cast<int32_t>(Registry().size()); }
CNamedRegion* RegionAt(int32_t index) { return index >= 0 && index < RegionCount() ? Registry()[index] : nullptr; }

// The mission's unload service (world/missionServices.h).
void RegionsDeleteAll() { RegionDeleteAll(); }
