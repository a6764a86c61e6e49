// Graph nodes, path nets and the registry of nets.
#include "qPathNet.h"

#include <algorithm>
#include <cstring>

namespace {

const qVec3 kOrigin{0, 0, 0};

// While sweeping is set, PathNetUnregister blanks entries instead of erasing them, so the index
// loop in PathNetDeleteMissionNets keeps its place.
struct Registry {
  std::vector<CQPathNet*> nets;  // construction order; null entries only during a sweep
  bool sweeping = false;
};

// Built on first use, so it exists before the first net whatever the static construction
// order; never destroyed, so nets that static objects still hold at exit (the mission's
// waynet, freed by the mission's destructor) unregister from a live registry.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

bool IdTaken(int32_t id) {
  for (CQPathNet* n : registry().nets)
    if (n && n->GetId() == id) return true;
  return false;
}

}  // namespace

// ---- nodes ---------------------------------------------------------------------------------

int32_t CQPathNode::IndexOfLink(CQPathNode* n) {
  // Searching from the top slot down means that, of several links to n, the highest index is
  // returned.
  for (int32_t i = LinkCount() - 1; i >= 0; --i)
    if (Link(i) == n) return i;
  return -1;
}

const qVec3* CQPathNode::Position() {
  const qVec3* p = OwnPosition();
  return p ? p : DefaultPosition();
}

const qVec3* CQPathNode::DefaultPosition() { return &kOrigin; }

void CQPathNode::RebindLinks() {
  // Going down keeps the slots still to be visited in place should a rebind drop link i.
  for (int32_t i = LinkCount() - 1; i >= 0; --i) {
    CQPathNode* n = Link(i);
    if (n) n->RequestRebind(this, i);
  }
}

int32_t CQPathNode::RebindLinkTo(CQPathNode* n) {
  const int32_t i = IndexOfLink(n);
  return i >= 0 && RequestRebind(this, i) != 0 ? 1 : 0;
}

// These three calls swap the roles: a->RequestSetLink(b, i) runs b->SetLink(a, i), so i is a slot
// of the other node, not of the caller. A null other yields 0.
int32_t CQPathNode::RequestSetLink(CQPathNode* other, int32_t i) { return other ? other->SetLink(this, i) : 0; }
int32_t CQPathNode::RequestRemoveLink(CQPathNode* other, int32_t i) { return other ? other->RemoveLinkAt(this, i) : 0; }
int32_t CQPathNode::RequestRebind(CQPathNode* other, int32_t i) { return other ? other->Rebind(this, i) : 0; }

// ---- nets ----------------------------------------------------------------------------------

CQPathNet::CQPathNet(int32_t id) : id_(id) {
  registry().nets.push_back(this);
  children_.reserve(1);
}

CQPathNet::~CQPathNet() { PathNetUnregister(this); }

// Uses the first child's OwnPosition, without the fallback to the origin that Position has, so
// callers must expect null from an empty net or from a first node that has no position of its own.
const qVec3* CQPathNet::GetPosition() {
  CQPathNode* first = ChildAt(0);
  return first ? first->OwnPosition() : nullptr;
}

CQPathNode* CQPathNet::FindChildByName(const char* name) {
  if (!name) return nullptr;
  for (CQPathNode* c : children_) {
    const char* n = c ? c->GetName() : nullptr;
    if (n && std::strcmp(n, name) == 0) return c;
  }
  return nullptr;
}

// With three children, index 3 or -1 yields child 0's NullNode rather than null. An empty net, or
// one whose first slot is null, has no node to ask and returns null.
CQPathNode* CQPathNet::ChildAt(int32_t i) {
  if (i >= 0 && i < ChildCount()) return children_[i];
  if (children_.empty() || !children_[0]) return nullptr;
  return children_[0]->NullNode();
}

int32_t CQPathNet::ChildCount() { return static_cast<int32_t>(children_.size()); }

int32_t CQPathNet::IndexOfChild(CQPathNode* node) {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i] == node) return static_cast<int32_t>(i);
  return -1;
}

// Replaces an existing slot and never grows the list; an index outside it is ignored.
void CQPathNet::SetChild(int32_t i, CQPathNode* node) {
  if (i >= 0 && i < ChildCount()) children_[i] = node;
}

// ---- registry ------------------------------------------------------------------------------

CQPathNet* PathNetFind(int32_t id) {
  for (CQPathNet* n : registry().nets)
    if (n && n->GetId() == id) return n;
  return nullptr;
}

// Picks a free id from the half-open range [low, high), wrapping round once from preferred. With
// range 10 to 13 and preferred 11, it tries 11, 12, 10 and then gives -1. A free preferred id
// outside the range is accepted as it is; a negative one means low. Nothing is reserved: the id
// counts as taken once a net with it is constructed.
int32_t PathNetAllocId(int32_t low, int32_t high, int32_t preferred) {
  if (preferred < 0) preferred = low;
  const bool inRange = low <= preferred && preferred < high;
  if (!inRange && !IdTaken(preferred)) return preferred;
  if (low >= high) return -1;
  const int32_t start = inRange ? preferred : low;
  int32_t id = start;
  do {
    if (!IdTaken(id)) return id;
    id = id + 1 < high ? id + 1 : low;
  } while (id != start);
  return -1;
}

void PathNetUnregister(CQPathNet* net) {
  Registry& r = registry();
  if (r.sweeping) {
    // A net deleted by its owner during the sweep: its entry is dropped after the sweep
    // (never left behind to be deleted a second time).
    std::replace(r.nets.begin(), r.nets.end(), net, static_cast<CQPathNet*>(nullptr));
    return;
  }
  // The remaining nets keep their construction order. A net already dropped by
  // PathNetRegistryClear matches nothing here.
  r.nets.erase(std::remove(r.nets.begin(), r.nets.end(), net), r.nets.end());
}

void PathNetDeleteMissionNets() {
  Registry& r = registry();
  if (r.sweeping) return;
  r.sweeping = true;
  // Indexing and rereading the size stay valid if a destructor creates a net and the vector
  // reallocates; iterators would not.
  for (size_t i = 0; i < r.nets.size(); ++i) {
    CQPathNet* n = r.nets[i];
    if (n && n->GetId() < PathNetPersistentIdBase) {
      // The slot is cleared before the delete, so lookups made during destruction cannot return
      // the dying net.
      r.nets[i] = nullptr;
      delete n;
    }
  }
  r.sweeping = false;
  r.nets.erase(std::remove(r.nets.begin(), r.nets.end(), nullptr), r.nets.end());
}

// Swapping with an empty vector also releases the storage. The nets themselves are not deleted.
void PathNetRegistryClear() { std::vector<CQPathNet*>().swap(registry().nets); }

int32_t PathNetRegistryCount() { return static_cast<int32_t>(registry().nets.size()); }

CQPathNet* PathNetRegistryAt(int32_t index) {
  const Registry& r = registry();
  return index >= 0 && index < static_cast<int32_t>(r.nets.size()) ? r.nets[index] : nullptr;
}

// Nets that fn creates are appended and visited too. Outside a sweep fn must not delete nets, as
// the erase would shift a later net into a slot already passed.
void PathNetVisit(void (*fn)(CQPathNet* net, void* context), void* context) {
  if (!fn) return;
  Registry& r = registry();
  for (size_t i = 0; i < r.nets.size(); ++i)
    if (r.nets[i]) fn(r.nets[i], context);
}
