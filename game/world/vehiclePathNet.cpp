// Vehicle path nets: nodes, segments, the net list, loading and the path operations.
#include "world/vehiclePathNet.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "qError.h"
#include "qRandom.h"
#include "qReader.h"
#include "qUtil.h"
#include "world/vehicleAiController.h"
#include "world/vehiclePathNetList.h"

// Head of the list of nets, in order of creation. VehiclePathNetCreate appends at gTail and the
// net's destructor takes it out again, so a net created or destroyed by those routes keeps head
// and tail in step.
CVehiclePathNet* gVehiclePathNets = nullptr;

namespace {

CVehiclePathNet* gTail = nullptr;

float distSqXYZ(const qVec3& a, const qVec3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// ---- typed reading of the file's values -----------------------------------------------------

// The number a value holds: a number, or a list whose first item is one. Ints count; a float
// too large for a float (read as infinite) does not, since a tank steered by it ends up nowhere.
bool numberOf(const qRdrValue* v, float* out) {
  if (!v) return false;
  if (v->type == Q_RDR_LIST) v = qRdrItemCount(v) >= 1 ? &v->list[1] : nullptr;
  if (!v) return false;
  if (v->type == Q_RDR_FLOAT) {
    if (!std::isfinite(v->f)) return false;
    *out = v->f;
    return true;
  }
  if (v->type == Q_RDR_INT) {
    *out = static_cast<float>(v->i);
    return true;
  }
  return false;
}

const char* stringOf(const qRdrValue* v) {
  if (v && v->type == Q_RDR_LIST) v = qRdrItemCount(v) >= 1 ? &v->list[1] : nullptr;
  return v && v->type == Q_RDR_STRING ? v->s : nullptr;
}

const qRdrValue* key(const qRdrValue* top, const char* name) { return qRdrFindKeyFrom(top, name, 1); }

void readFloat(const qRdrValue* top, const char* name, float* out) {
  float f;
  if (numberOf(key(top, name), &f)) *out = f;
}

bool isNumber(const qRdrValue* v) { return v->type == Q_RDR_INT || (v->type == Q_RDR_FLOAT && std::isfinite(v->f)); }
float asFloat(const qRdrValue* v) { return v->type == Q_RDR_INT ? static_cast<float>(v->i) : v->f; }

// A node record: ( kind ( x y z ) ( link link link ) ), the link list holding up to three ints.
bool readNodeRecord(const qRdrValue* r, int32_t* kind, qVec3* p, int32_t links[3]) {
  if (!r || r->type != Q_RDR_LIST || qRdrItemCount(r) < 3) return false;
  const qRdrValue* k = &r->list[1];
  const qRdrValue* pos = &r->list[2];
  const qRdrValue* ln = &r->list[3];
  if (k->type != Q_RDR_INT) return false;
  if (pos->type != Q_RDR_LIST || qRdrItemCount(pos) != 3) return false;
  for (int i = 1; i <= 3; ++i)
    if (!isNumber(&pos->list[i])) return false;
  if (ln->type != Q_RDR_LIST || qRdrItemCount(ln) > 3) return false;
  for (int i = 1; i <= qRdrItemCount(ln); ++i)
    if (ln->list[i].type != Q_RDR_INT) return false;
  *kind = k->i;
  *p = {asFloat(&pos->list[1]), asFloat(&pos->list[2]), asFloat(&pos->list[3])};
  for (int i = 0; i < 3; ++i) links[i] = i + 1 <= qRdrItemCount(ln) ? ln->list[i + 1].i : -1;
  return true;
}

void unlink(CVehiclePathNet* net) {
  CVehiclePathNet* prev = nullptr;
  for (CVehiclePathNet* n = gVehiclePathNets; n; prev = n, n = n->next) {
    if (n != net) continue;
    if (prev)
      prev->next = n->next;
    else
      gVehiclePathNets = n->next;
    // When the last net goes, the tail steps back to its predecessor, or to null if the list is
    // now empty. A stale tail would make the next create write into a deleted net.
    if (gTail == n) gTail = prev;
    n->next = nullptr;
    return;
  }
}

// The node's own segment i, rebuilt toward the node with width 0.
void rebuildSegment(CVehiclePathNode* node, int32_t i, CVehiclePathNode* other) {
  delete node->segments[i];
  node->segments[i] = new VehiclePathSegment();
  VehiclePathSegmentBuild(node->segments[i], &node->position, &other->position, 0.0f);
}

// Resolves a general path node to a vehicle path node, giving null for null and for other kinds.
// Callers test the result before they touch its position.
CVehiclePathNode* asVehicleNode(CQPathNode* n) {
  CAiNode* a = n ? dynamic_cast<CAiNode*>(n) : nullptr;
  CAiNode* v = a ? a->AsVehiclePathNode() : nullptr;
  return static_cast<CVehiclePathNode*>(v);
}

}  // namespace

// ---- nodes ----------------------------------------------------------------------------------

CVehiclePathNode::~CVehiclePathNode() {
  for (VehiclePathSegment*& s : segments) {
    delete s;
    s = nullptr;
  }
}

// One shared node stands for no node. The linking methods turn it away by comparing with this, and
// VehiclePathNodeDelete refuses to delete it because it is static.
CVehiclePathNode* CVehiclePathNode::Null() {
  static CVehiclePathNode null;
  return &null;
}

int32_t CVehiclePathNode::IndexOfLink(CQPathNode* n) {
  if (this == Null()) return -1;
  // The search runs downward, so if two slots hold the same node, the higher index is returned.
  for (int32_t i = 2; i >= 0; --i)
    if (links[i] && links[i] == n) return i;
  return -1;
}

int32_t CVehiclePathNode::SetPosition(const qVec3* p) {
  // Only the point moves. The segments keep their old direction and length until RebindLinks is
  // called.
  if (p) position = *p;
  return 1;
}

// A slot is free when it has no segment. The request goes to the other node, which looks for a
// free slot of its own and then sets both sides; if either is full, neither changes.
int32_t CVehiclePathNode::AddLink(CQPathNode* n) {
  if (this == Null() || !n) return 0;
  for (int32_t i = 0; i < 3; ++i)
    if (!segments[i]) return n->RequestSetLink(this, i);
  return 0;
}

// Each neighbour is asked to rebuild its segment toward this node and then calls back to have this
// node's slot rebuilt. A neighbour without a link back does neither.
void CVehiclePathNode::RebindLinks() {
  for (int32_t i = 2; i >= 0; --i)
    if (links[i]) links[i]->RequestRebind(this, i);
}

int32_t CVehiclePathNode::RebindLinkTo(CQPathNode* n) {
  const int32_t i = IndexOfLink(n);
  return i >= 0 ? RequestRebind(n, i) : 0;
}

int32_t CVehiclePathNode::RequestSetLink(CQPathNode* from, int32_t i) {
  if (this == Null() || !from) return 0;
  for (int32_t k = 0; k < 3; ++k)
    if (!segments[k]) {
      SetLink(from, k);
      from->SetLink(this, i);
      return 1;
    }
  return 0;
}

int32_t CVehiclePathNode::SetLink(CQPathNode* n, int32_t i) {
  if (this == Null() || i < 0 || i > 2) return 0;
  // The link is stored as the resolved vehicle node. A null or foreign node empties the link and
  // returns 0.
  CVehiclePathNode* other = n ? asVehicleNode(n->Resolve()) : nullptr;
  links[i] = other;
  if (!other) return 0;
  Rebind(n, i);
  return 1;
}

int32_t CVehiclePathNode::RequestRebind(CQPathNode* n, int32_t i) {
  const int32_t mine = IndexOfLink(n);
  if (mine < 0) return 0;
  Rebind(n, mine);
  if (n) n->Rebind(this, i);
  return 1;
}

int32_t CVehiclePathNode::Rebind(CQPathNode* n, int32_t i) {
  if (this == Null() || i < 0 || i > 2) return 0;
  CVehiclePathNode* other = n ? asVehicleNode(n->Resolve()) : nullptr;
  if (!other) return 0;
  rebuildSegment(this, i, other);
  return 1;
}

CQPathNode* CVehiclePathNode::NeighbourAt(int32_t i) {
  if (i >= 0 && i < 3 && links[i]) return links[i];
  // Gives the null node for an empty slot or a bad index, so the caller gets a usable object and
  // not a null pointer.
  return Null();
}

int VehiclePathLinkCount(const CVehiclePathNode* node) {
  int n = 0;
  for (int i = 0; node && i < 3; ++i)
    if (node->links[i]) ++n;
  return n;
}

// ---- nets -----------------------------------------------------------------------------------

CVehiclePathNet::CVehiclePathNet() : CAiNet(-1) {}

CVehiclePathNet::~CVehiclePathNet() {
  // The head moves on before its node is deleted, since the next pointer lives in that node. The
  // net owns the nodes in this list; detour nodes aren't in it.
  while (nodes) {
    CVehiclePathNode* n = nodes;
    nodes = n->next;
    VehiclePathNodeDelete(n);
  }
  ClearChildren();
  unlink(this);
  // The base unregisters it.
}

CVehiclePathNet* VehiclePathNetCreate() {
  CVehiclePathNet* net = new CVehiclePathNet();
  if (gTail)
    gTail->next = net;
  else
    gVehiclePathNets = net;
  gTail = net;
  return net;
}

// Builds a net from a parsed file. Missing or unreadable values keep their defaults, and a
// malformed node record is reported and skipped, so loading still returns a net.
CVehiclePathNet* VehiclePathNetLoad(int32_t number, const qRdrValue* top, const char* defaultName) {
  CVehiclePathNet* net = VehiclePathNetCreate();
  net->number = number;
  const char* file = defaultName ? defaultName : "";
  const char* name = stringOf(key(top, "name"));
  std::snprintf(net->name, sizeof net->name, "%s", name ? name : file);

  if (const char* t = stringOf(key(top, "type"))) {
    char up[3] = {};
    // Just the first two letters matter, in either case. Any other type leaves the net's default.
    for (int i = 0; i < 2 && t[i]; ++i) up[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
    if (std::strcmp(up, "HI") == 0)
      net->type = VPN_HI;
    else if (std::strcmp(up, "FI") == 0)
      net->type = VPN_FI;
  }
  net->pathWidth = 10.0f;
  readFloat(top, "path_width", &net->pathWidth);
  readFloat(top, "activate_rad", &net->activationRadius);
  readFloat(top, "attack_rad", &net->attackRadius);
  readFloat(top, "attack_dwell", &net->attackDwell);
  readFloat(top, "not_pursuit_dwell", &net->notPursuitDwell);
  readFloat(top, "return_range", &net->returnRange);
  if (const qRdrValue* pr = key(top, "pursuit_range")) {
    float first = 0.0f, second = 0.0f;
    if (pr->type == Q_RDR_LIST) {
      if (qRdrItemCount(pr) >= 1 && isNumber(&pr->list[1])) first = asFloat(&pr->list[1]);
      if (qRdrItemCount(pr) >= 2 && isNumber(&pr->list[2])) second = asFloat(&pr->list[2]);
    } else if (isNumber(pr)) {
      first = asFloat(pr);
    }
    net->innerPursuit = first;
    net->outerPursuit = second;
    // The smaller value becomes the inner range whatever the order in the file. A single number 50
    // leaves the second at 0, so it gives inner 0 and outer 50.
    if (!(second >= first)) {
      net->innerPursuit = second;
      net->outerPursuit = first;
    }
  }

  CVehiclePathNode* tail = nullptr;
  char recordName[32];
  for (int32_t n = 0; n <= 98; ++n) {
    std::snprintf(recordName, sizeof recordName, "node_%02d", n);
    const qRdrValue* r = key(top, recordName);
    if (!r) continue;
    int32_t kind = 0, links[3];
    qVec3 p{};
    if (!readNodeRecord(r, &kind, &p, links)) {
      Q_REPORT(QERR_WARNING, "%s: %s is not ( kind ( x y z ) ( links ) ): skipped", file, recordName);
      continue;
    }
    CVehiclePathNode* node = new CVehiclePathNode();
    node->number = n;
    node->kind = kind;
    node->position = p;
    for (int i = 0; i < 3; ++i) node->linkIds[i] = links[i];
    if (tail)
      tail->next = node;
    else
      net->nodes = node;
    tail = node;
    const int32_t had = net->ChildCount();
    // The child table is indexed by node number, so gaps in the numbering need a filler. Going
    // from node 0 to node 3 grows it from 1 to 4 entries, with the null node in places 1 and 2.
    if (had < n + 1) {
      net->ResizeChildren(n + 1);
      for (int32_t k = had; k <= n; ++k) net->SetChild(k, CVehiclePathNode::Null());
    }
    net->SetChild(n, node);
  }
  // Links can name nodes that come later in the file, so they are resolved once the whole list
  // exists.
  VehiclePathNetResolveLinks(net->nodes, net->pathWidth);
  return net;
}

CVehiclePathNet* VehiclePathNetFind(int32_t number) {
  for (CVehiclePathNet* n = gVehiclePathNets; n; n = n->next)
    if (n->number == number) return n;
  return nullptr;
}

void VehiclePathNetDelete(CVehiclePathNet* net) { delete net; }

void VehiclePathNetDeleteAll() {
  while (gVehiclePathNets) VehiclePathNetDelete(gVehiclePathNets);
}

CVehiclePathNode* VehiclePathNetFindNode(int32_t number, CVehiclePathNode* list) {
  for (CVehiclePathNode* n = list; n; n = n->next)
    if (n->number == number) return n;
  return nullptr;
}

// Turns link ids into pointers and segments. Old segments are freed first, so it can be run again
// on the same list. Links are one-way here: a node gets a link back only if its own ids name one.
void VehiclePathNetResolveLinks(CVehiclePathNode* list, float width) {
  for (CVehiclePathNode* n = list; n; n = n->next) {
    for (int i = 0; i < 3; ++i) {
      const int32_t id = n->linkIds[i];
      n->links[i] = nullptr;
      delete n->segments[i];
      n->segments[i] = nullptr;
      if (id < 0) continue;
      CVehiclePathNode* to = VehiclePathNetFindNode(id, list);
      if (!to) continue;
      n->links[i] = to;
      n->segments[i] = new VehiclePathSegment();
      VehiclePathSegmentBuild(n->segments[i], &n->position, &to->position, width);
    }
    // Links fill from index 0: a gap (an id naming no node) closes up.
    for (int i = 0; i < 2; ++i)
      if (!n->links[i])
        for (int j = i + 1; j < 3; ++j)
          if (n->links[j]) {
            n->links[i] = n->links[j];
            n->segments[i] = n->segments[j];
            n->links[j] = nullptr;
            n->segments[j] = nullptr;
            break;
          }
  }
}

void VehiclePathSegmentBuild(VehiclePathSegment* s, const qVec3* a, const qVec3* b, float w) {
  if (!s || !a || !b) return;
  qVec3 d{b->x - a->x, b->y - a->y, b->z - a->z};
  const float l = std::sqrt(d.x * d.x + d.z * d.z);
  // The width is taken off the flat length, but at least half the width remains. Length 30 with
  // width 10 leaves 20, and length 12 leaves 5 instead of 2.
  s->usableLength = l - w > w / 2.0f ? l - w : w / 2.0f;
  // Two nodes at the same x and z have no flat direction, so the division is skipped. The y part
  // isn't scaled in either case and stays the height difference.
  if (l > 0.0f) {
    d.x /= l;
    d.z /= l;
  }
  s->direction = d;
  s->perpendicular = {-d.z, 0.0f, d.x};
  auto turn = [](const qVec3& v, float a) {
    return qVec3{std::cos(a) * v.x + std::sin(a) * v.z, v.y, std::cos(a) * v.z - std::sin(a) * v.x};
  };
  s->left = turn(s->perpendicular, 45.0f);
  s->right = turn(s->perpendicular, -45.0f);
  s->width = w;
}

void VehiclePathNodeDelete(CVehiclePathNode* node) {
  if (!node || node == CVehiclePathNode::Null()) return;
  delete node;
}

// ---- path operations ----------------------------------------------------------------------

int32_t VehiclePathChooseLink(CVehiclePathNode* node, int32_t avoid) {
  const int n = VehiclePathLinkCount(node);
  if (n <= 1) return 0;
  int32_t index = n == 2 ? 0 : qRand() % 3;
  if (index == avoid) index = (index + 1) % n;
  return index;
}

// Moves the vehicle's goal to the node its chosen link leads to and picks the link to follow from
// there. It returns false and changes nothing if there is no such node.
bool VehiclePathAdvance(CVehicle* vehicle, VehiclePathSegment** segment, qVec3* offset) {
  CVehicleAiController* k = CVehicleAiController::Of(vehicle);
  if (!k || !k->currentNode) return false;
  CVehiclePathNode* c = k->currentNode;
  const int32_t li = k->linkIndex;
  CVehiclePathNode* n = li >= 0 && li < 3 ? c->links[li] : nullptr;
  // A node without links (or a link to nowhere) holds the vehicle where it is.
  if (!n) return false;
  k->currentNode = n;
  if (c->number < 0) {
    // A negative number marks a detour node, which is used up once the vehicle has moved on from
    // it. It must not be read after this point.
    VehiclePathNodeDelete(c);
    if (n->number < 0) {
      k->linkIndex = 0;
    } else {
      k->linkIndex = VehiclePathChooseLink(n, -1);
      if (k->net && k->net->type == VPN_HI) k->aiState = VAI_WAIT;
    }
  } else {
    // The link back to the node just left is looked up by number. The value 4 matches no index, so
    // with no way back every link stays open to choice.
    int32_t back = 4;
    for (int32_t i = 0; i < 3; ++i)
      if (n->links[i] && n->links[i]->number == c->number) {
        back = i;
        break;
      }
    k->linkIndex = VehiclePathChooseLink(n, back);
  }
  if (segment) *segment = n->segments[k->linkIndex];
  if (offset && vehicle->GetNode()) {
    const qVec3* p = vehicle->GetWorldPosition();
    *offset = {p->x - n->position.x, p->y - n->position.y, p->z - n->position.z};
  }
  return true;
}

// Puts a temporary node at the vehicle's place in front of its route. No net node links to it, so
// it can be deleted without leaving a pointer behind in the net.
bool VehiclePathInsertDetour(CVehicle* vehicle, CVehiclePathNode* target) {
  CVehicleAiController* k = CVehicleAiController::Of(vehicle);
  if (!k || !k->currentNode || !vehicle->GetNode()) return false;
  const qVec3 at = *vehicle->GetWorldPosition();
  // The squared distance is compared, so a vehicle within 20 of its current node goes on without a
  // detour.
  if (distSqXYZ(at, k->currentNode->position) < 400.0f) return false;
  CVehiclePathNode* d = new CVehiclePathNode();
  d->number = -1;
  d->position = at;
  d->links[0] = target;
  d->segments[0] = new VehiclePathSegment();
  VehiclePathSegmentBuild(d->segments[0], &d->position, &k->currentNode->position, 10.0f);
  k->currentNode = d;
  k->linkIndex = 0;
  k->detourTime = qTimerGameTime + 1.0f;
  return true;
}

void VehiclePathRestart(CVehicle* vehicle) {
  CVehicleAiController* k = CVehicleAiController::Of(vehicle);
  if (!k) return;
  VehiclePathInsertDetour(vehicle, k->currentNode);
  // The state goes to patrol even if the vehicle was too close for a detour to be inserted.
  k->aiState = VAI_PATROL;
}

void VehiclePathDropDetours(CVehicle* vehicle) {
  CVehicleAiController* k = CVehicleAiController::Of(vehicle);
  if (!k) return;
  // Detours can be chained, so this goes on until a net node or null is reached. The link is read
  // before its node is deleted.
  while (k->currentNode && k->currentNode->number < 0) {
    CVehiclePathNode* t = k->currentNode;
    k->currentNode = t->links[0];
    VehiclePathNodeDelete(t);
  }
}
