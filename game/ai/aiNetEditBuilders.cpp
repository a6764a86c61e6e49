// The builders of the run-time nets an AI net's nodes describe: the order net of travel orders
// and chains of node orders (version 106), the waypoint net of nav markers (version 107) and
// the vehicle path net (version 105).
#include <strings.h>
#include <algorithm>
#include <new>

#include "ai/aiNetEdit.h"
#include "ai/aiNetReader.h"
#include "ai/aiNodeOrders.h"
#include "ai/aiPilot.h"
#include "ai/aiTravelOrders.h"
#include "common/worldState.h"
#include "qClass.h"
#include "qError.h"
#include "world/aiOrderNets.h"
#include "world/aiWaynet.h"
#include "world/vehicleDynamics.h"
#include "world/vehiclePathNet.h"

namespace {

// More slots than this in one order net is a damaged file, not a net.
constexpr int64_t kMaxOrderNetSlots = 1 << 20;

CAiNetNode* PlaceNode(CQAiNetEdit* net, int32_t i) {
  CQPathNode* c = net->ChildAt(i);
  CAiNode* a = dynamic_cast<CAiNode*>(c);
  CAiNode* n = a ? a->AsNetNode() : nullptr;
  if (!n || n == net->NullNodeOf()) return nullptr;
  return static_cast<CAiNetNode*>(n);
}

bool IsPlaceNode(CAiNetNode* n) { return n && n->params.kind == 0; }
bool IsLinkOnly(CAiNetNode* n) { return n && n->params.kind != 0; }

// A(n): how many of the node's twelve actions its keys ask for.
int32_t ActionCount(const CAiNodeParams& p) {
  int32_t a = 0;
  a += p.speed.flag != 0;
  a += p.waitInterval.flag != 0;
  a += p.waitTime.flag != 0;
  a += p.valveFlag != 0;
  a += p.canLeave[0] != 0;
  a += (p.scanAim.change | p.scanHit.change | p.scanTime.change) != 0;
  a += p.jump.flag != 0;
  a += p.sound != nullptr;
  a += p.gate != nullptr;
  a += p.shunt;
  a += p.valveUnion != nullptr;
  a += p.valveAssign != nullptr;
  return a;
}

// A link-only node q whose first link is n and which has further links.
bool LinkNodeFrom(CAiNetNode* q, int32_t n) {
  return IsLinkOnly(q) && q->params.links.size() >= 2 && q->params.links[0] == n;
}

// The node's position set on the ground below it when a world is current.
qVec3 GroundSnapped(const qVec3& p) {
  qVec3 out = p;
  gw_node* world = GetMissionWorld();
  if (!world) return out;
  gw_di_result hits{};
  if (gwDIPoint(world, &hits, p.x, p.y + 10.0f, p.z) == 0 && hits.count > 0) {
    int index = 0, water = 0;
    float waterHeight = 0;
    out.y = FindSupportHeight(&hits, p.y, 10.0f, &index, 0, &water, &waterHeight);
  }
  return out;
}

struct OrderNetBuilder {
  CQAiNetEdit* net;
  int64_t total = 0;
  int32_t maxLinks = 0;
  std::vector<int32_t> baseSlot{};
  std::vector<int32_t> slotEnd{};  // one past each place node's last slot
  std::vector<int32_t> neighbours{};
  COrderNet* target = nullptr;
  int32_t slot = 0;
  int32_t end = 0;
  int32_t* tail = nullptr;  // where the next order's slot index goes
  int32_t linkIndex = 0;
  int32_t linkTarget = -1;
  int32_t linkCount = 0;

  explicit OrderNetBuilder(CQAiNetEdit* edited) : net(edited) {}
  virtual ~OrderNetBuilder() = default;
  // A(n), the node's action count.
  virtual int32_t NodeActionCount(const CAiNetNode* node) const { return node ? ActionCount(node->params) : 0; }
  // The net being filled is an order net.
  virtual bool TargetIsOrderNet() const {
    CAiNet* a = target ? target->AsAiNet() : nullptr;
    return a && a->AsOrderNet();
  }

  bool Layout() {
    const int32_t count = net->ChildCount();
    baseSlot.assign(size_t(std::max(count, 0)), -1);
    slotEnd.assign(size_t(std::max(count, 0)), -1);
    for (int32_t i = 0; i < count; ++i)
      if (!LayoutNode(i)) return false;
    return true;
  }

  // Child i's slots when it is a place node: its travel order and its actions once per link,
  // then the link-only nodes' actions toward its links; false past the largest net.
  bool LayoutNode(int32_t i) {
    CAiNetNode* n = PlaceNode(net, i);
    if (!IsPlaceNode(n)) return true;
    const int32_t links = int32_t(n->params.links.size());
    baseSlot[size_t(i)] = int32_t(total);
    maxLinks = std::max(maxLinks, links);
    total += 1 + int64_t(links) * NodeActionCount(n);
    total += LinkNodeSlots(n, i);
    if (total > kMaxOrderNetSlots) return false;
    slotEnd[size_t(i)] = int32_t(total);
    return true;
  }

  // The slots of the link-only nodes that start at child i: each one's actions once for every
  // further link of it that is also a link of n.
  int64_t LinkNodeSlots(CAiNetNode* n, int32_t i) const {
    int64_t slots = 0;
    for (int32_t j = 0; j < net->ChildCount(); ++j) {
      CAiNetNode* q = PlaceNode(net, j);
      if (!LinkNodeFrom(q, i)) continue;
      int64_t shared = 0;
      for (size_t k = 1; k < q->params.links.size(); ++k)
        shared += std::count(n->params.links.begin(), n->params.links.end(), q->params.links[k]) > 0;
      slots += shared * NodeActionCount(q);
    }
    return slots;
  }

  void Store(CAiOrder* order) {
    // A node linking one neighbour twice meets a link node's actions more often than the
    // layout counted them: those beyond the node's slots are dropped.
    if (order && slot >= end) {
      order->Release();
      return;
    }
    if (order) {
      auto* linked = static_cast<CAiLinkedOrder*>(order);
      linked->SetNextIndex(*tail);
      *tail = slot;
      tail = &linked->pendingNext;
      target->SetChild(slot, order);
    }
    ++slot;
  }

  void AddNodeActions(const CAiNodeParams& p) {
    if (p.speed.flag) Store(new (std::nothrow) CSpeedOrder(p.speed.value));
    if (p.waitInterval.flag) Store(new (std::nothrow) CWaitIntervalOrder(p.waitInterval.value));
    if (p.waitTime.flag) Store(new (std::nothrow) CWaitTimeOrder(p.waitTime.value));
    if (p.valveFlag) {
      const int32_t value = p.valveHasValue ? p.valveValue : (linkIndex == linkCount - 1 ? 1 : 0);
      Store(new (std::nothrow) CValveOrder(p.valve, value));
    }
    if (p.canLeave[0]) Store(new (std::nothrow) CCanLeaveOrder(p.canLeave[1] != 0));
    if (p.scanAim.change || p.scanHit.change || p.scanTime.change) {
      const int32_t keys = (p.scanAim.change != 0) + (p.scanHit.change != 0) + (p.scanTime.change != 0);
      auto* o = new (std::nothrow) CPilotFlagOrder(keys);
      if (o) {
        if (p.scanAim.change) o->AddSetter(p.scanAim.value ? PilotScanOnAimOn : PilotScanOnAimOff);
        if (p.scanHit.change) o->AddSetter(p.scanHit.value ? PilotScanOnHitOn : PilotScanOnHitOff);
        if (p.scanTime.change) o->AddSetter(p.scanTime.value ? PilotScanOnTimeOn : PilotScanOnTimeOff);
      }
      Store(o);
    }
    if (p.jump.flag) Store(new (std::nothrow) CNodeJumpOrder(p.jump.value));
    if (p.sound) Store(new (std::nothrow) CSoundOrder(p.sound));
    if (p.gate) Store(new (std::nothrow) CGateOrder(p.gate));
    if (p.shunt) Store(new (std::nothrow) CShuntOrder());
    if (p.valveUnion) Store(new (std::nothrow) CValveUnionOrder(*p.valveUnion));
    if (p.valveAssign) Store(new (std::nothrow) CValveAssignOrder(p.valveAssign->valve, p.valveAssign->value));
  }

  int32_t SlotOf(int32_t child) const {
    return child >= 0 && size_t(child) < baseSlot.size() ? baseSlot[size_t(child)] : -1;
  }

  void BuildTravelNode(int32_t i) {
    CAiNetNode* n = PlaceNode(net, i);
    if (!IsPlaceNode(n)) return;
    const CAiNodeParams& p = n->params;
    const int32_t L = int32_t(p.links.size());
    const int32_t b = baseSlot[size_t(i)];
    const qVec3 at = GroundSnapped(p.position);
    neighbours.assign(size_t(L), -1);
    for (int32_t j = 0; j < L; ++j) neighbours[size_t(j)] = SlotOf(p.links[size_t(j)]);
    CTravelOrder* travel = nullptr;
    if (p.deploy.given)
      travel = new (std::nothrow) CDeployOrder(at, neighbours.data(), L, p.auxName, p.deploy.valve1, p.deploy.value1,
                                               p.deploy.valve2, p.deploy.value2, SlotOf(p.deploy.node));
    else if (p.mcbWait.given)
      travel = new (std::nothrow)
          CMcbWaitOrder(at, neighbours.data(), L, p.auxName, p.mcbWait.valve, p.mcbWait.value, p.mcbWait.time);
    else if (p.backup)
      travel = new (std::nothrow) CBackupOrder(at, neighbours.data(), L);
    else if ((travel = new (std::nothrow) CTravelOrder(at, neighbours.data(), L)))
      travel->SetName(p.auxName);
    if (p.arrangeNodes.given) AddFieldBaseMarker(p, at);
    if (!travel) return;
    target->SetChild(b, travel);
    slot = b + 1;
    end = slotEnd[size_t(i)];
    linkCount = L;
    // Chains only for the links the travel order keeps (its trailing empty links are dropped).
    const int32_t kept = int32_t(travel->pendingLinks.size());
    for (linkIndex = 0; linkIndex < kept; ++linkIndex) {
      tail = &travel->pendingLinks[size_t(linkIndex)];
      linkTarget = p.links[size_t(linkIndex)];
      AddNodeActions(p);
      AddLinkNodeActions(i);
    }
  }

  // The actions of the link-only nodes from child i toward the current link's target.
  void AddLinkNodeActions(int32_t i) {
    for (int32_t j = 0; j < net->ChildCount(); ++j) {
      CAiNetNode* q = PlaceNode(net, j);
      if (!LinkNodeFrom(q, i)) continue;
      for (size_t k = 1; k < q->params.links.size(); ++k)
        if (q->params.links[k] == linkTarget) AddNodeActions(q->params);
    }
  }

  void AddFieldBaseMarker(const CAiNodeParams& p, const qVec3& at) {
    COrderNet* net = MobileBaseWaynet();
    CWaynet* w = net ? net->AsWaynet() : nullptr;
    if (!w || !p.auxName) return;
    if (w->FindNodeByName(p.auxName)) return;
    w->AppendMarker(new (std::nothrow)
                        CNavMarker(p.name, p.auxName, at, nullptr, 0, true, false, true, false, p.hidden.value));
  }
};

// The slots a waypoint net's link indices count in: a place node takes one for itself and one
// per action and link, and a link-only node that starts at it one per further link.
struct WaynetLayout {
  CQAiNetEdit* net;
  int64_t count = 0;
  int32_t maxLinks = 0;
  std::vector<int32_t> slots;  // per child: its first slot, -1 for no place node

  // False past the largest net.
  bool Lay() {
    const int32_t children = net->ChildCount();
    slots.assign(size_t(std::max(children, 0)), -1);
    for (int32_t i = 0; i < children; ++i) {
      CAiNetNode* n = PlaceNode(net, i);
      if (!IsPlaceNode(n)) continue;
      slots[size_t(i)] = int32_t(count);
      maxLinks = std::max(maxLinks, int32_t(n->params.links.size()));
      count += 1 + int64_t(n->params.links.size()) * ActionCount(n->params);
      for (int32_t j = 0; j < children; ++j)
        if (j != i && LinkNodeFrom(PlaceNode(net, j), i)) count += int64_t(PlaceNode(net, j)->params.links.size()) - 1;
      if (count > kMaxOrderNetSlots) return false;
    }
    return true;
  }
};

}  // namespace

CAiNet* CQAiNetEdit::BuildVehiclePathNet() {
  if (record.version != 105 || !file_ || !file_->RootValue()) return nullptr;
  return VehiclePathNetLoad(record.number, file_->RootValue(), file_->FileName());
}

COrderNet* CQAiNetEdit::BuildOrderNet() {
  // Only the mission's numbered nets (swept at unload): a region lookup's temporary net of a
  // persistent number builds nothing.
  if (record.number <= 0 || record.number >= PathNetPersistentIdBase) return nullptr;
  CQPathNet* existing = PathNetFind(record.number);
  if (existing && existing != built_) return nullptr;
  OrderNetBuilder b{this};
  if (!b.Layout()) {
    qErrReport(QERR_WARNING, "QAiNetEdit", 0, "AI net %s has more than %d orders: not built",
               file_ && file_->FileName() ? file_->FileName()
               : GetName()                ? GetName()
                                          : "?",
               int(kMaxOrderNetSlots));
    return nullptr;
  }
  auto* net = new (std::nothrow) COrderNet(record.number);
  if (!net) return nullptr;
  b.target = net;
  net->ResizeChildren(int32_t(b.total));
  for (int32_t i = 0; i < int32_t(b.total); ++i) net->SetChild(i, TerminalOrder());
  if (b.TargetIsOrderNet()) {
    b.neighbours.reserve(size_t(b.maxLinks));
    for (int32_t i = 0; i < ChildCount(); ++i) b.BuildTravelNode(i);
  }
  for (int32_t i = 0; i < net->ChildCount(); ++i)
    if (CAiNode* c = dynamic_cast<CAiNode*>(net->ChildAt(i))) c->ResolveLinks(net);
  return net;
}

CWaynet* CQAiNetEdit::BuildWaynet() {
  if (record.version != 107) return nullptr;
  // Every node becomes a marker, in child order (a link node at its recorded place); the link
  // indexes handed over are those of a layout where a place node takes one slot per action and
  // link, though markers keep none of them.
  const int32_t count = ChildCount();
  WaynetLayout layout{this, 0, 0, {}};
  if (!layout.Lay()) {
    qErrReport(QERR_WARNING, "QAiNetEdit", 0, "AI net %s has more than %d orders: not built",
               file_ && file_->FileName() ? file_->FileName() : "?", int(kMaxOrderNetSlots));
    return nullptr;
  }
  auto* w = new (std::nothrow) CWaynet(record.number, record.name);
  if (!w) return nullptr;
  std::vector<int32_t> links;
  for (int32_t i = 0; i < count; ++i) {
    CAiNetNode* m = PlaceNode(this, i);
    if (!m) continue;
    const CAiNodeParams& p = m->params;
    links.clear();
    for (int32_t l : p.links) links.push_back(l >= 0 && l < count ? layout.slots[size_t(l)] : -1);
    auto* marker =
        new (std::nothrow) CNavMarker(p.name, p.auxName, GroundSnapped(p.position), links.data(), int32_t(links.size()),
                                      false, p.visible.value, p.fixed.value, p.autonext.value, p.hidden.value);
    if (marker) w->AppendMarker(marker);
  }
  return w;
}
