// Scene-node event hooks: binding at mission load and dispatching the codes as they run.
#include "world/nodeHooks.h"

#include <algorithm>
#include <cstring>

#include "common/worldState.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "world/aiNetMechInOut.h"
#include "world/entities.h"
#include "world/nodeHookRecords.h"
#include "world/valves.h"
#include "world/vehicles.h"
#include "world/worldEvents.h"

// Every hook record made, each owned here; deleted with the world, emptied with the mission.
std::vector<NodeHookRecord*> gNodeHookRecords;

namespace {

class NodeHookRegistry : public WorldEventListener {
 public:
  ~NodeHookRegistry() override { OnWorldUnloaded(); }
  bool OnWorldUnloaded() override {
    for (NodeHookRecord* r : gNodeHookRecords) delete r;
    gNodeHookRecords.clear();
    return true;
  }
  bool OnMissionUnloaded() override {
    for (NodeHookRecord* r : gNodeHookRecords) *r = NodeHookRecord{};
    return true;
  }
  bool Owns(const void* record) const {
    return std::find(gNodeHookRecords.begin(), gNodeHookRecords.end(), record) != gNodeHookRecords.end();
  }
  // The records, owned from the first one on by this listener, which frees them.
  std::vector<NodeHookRecord*>& Records() { return gNodeHookRecords; }
};

NodeHookRegistry& registry() {
  static NodeHookRegistry r;
  return r;
}

// The game entity whose node is n: the engine registry first, then the named entities.
CWorldEntity* entityOfNode(gw_node* n) {
  if (!n) return nullptr;
  for (int i = 0; i < qEntCount(); ++i) {
    CQMovingEntity* e = qEntAt(i);
    if (e && e->GetNode() == n)
      if (CWorldEntity* w = e->AsWorldEntity()) return w;
  }
  for (CNamedEntity* e : NamedEntityList())
    if (e->GetNode() == n) return e;
  return nullptr;
}

// The record an animation hooks into: its own hook record, a fresh one (null when it carries a
// callback of another kind), chosen into *working.
enum class Choice { None, Existing, Working };
Choice chooseRecord(QEffAnimation* a, NodeHookRecord** existing) {
  const QEffStopCallback cb = qEffAnimGetCallback(a);
  if (!cb) return Choice::Working;
  if (cb != &NodeHookDispatch) return Choice::None;
  void* data = qEffAnimGetUserData(a);
  if (data && registry().Owns(data)) {
    *existing = static_cast<NodeHookRecord*>(data);
    return Choice::Existing;
  }
  return Choice::Working;
}

// The hook installed with the record: the working contents get a record of their own.
void commitHook(QEffAnimation* a, Choice choice, NodeHookRecord* existing, const NodeHookRecord& working) {
  NodeHookRecord* r = existing;
  if (choice == Choice::Working) {
    r = new NodeHookRecord(working);
    registry().Records().push_back(r);
  }
  qEffAnimSetCallback(a, &NodeHookDispatch, r);
}

struct Scan {
  QEffAnimation* animation = nullptr;
  Choice choice = Choice::None;
  NodeHookRecord* existing = nullptr;
  NodeHookRecord working;
  bool bound = false;

  NodeHookRecord* record() {
    return choice == Choice::Existing ? existing : choice == Choice::Working ? &working : nullptr;
  }
  void Commit() {
    if (animation && record() && bound) commitHook(animation, choice, existing, working);
    *this = Scan{};
  }
};

void visitEvent(QEffAnimation* a, void* argument, uint32_t code) {
  Scan& s = *static_cast<Scan*>(argument);
  if (a != s.animation) {
    s.Commit();
    s.animation = a;
    s.choice = chooseRecord(a, &s.existing);
  }
  NodeHookRecord* r = s.record();
  if (!r) return;
  if (code == 0 || code == 56) {
    if (CWorldEntity* e = entityOfNode(a->root); e && (!r->entity || r->entity == e)) {
      r->entity = e;
      s.bound = true;
    }
  } else if (code >= 42 && code <= 49) {
    gw_node* n = a->root;
    for (uint32_t climbs = (code - 42) / 2; n && climbs > 0; --climbs)
      n = n->parent_count == 1 ? n->parents[0] : nullptr;
    CValve* v = n ? ValveFindOrCreate(n->description) : nullptr;
    if (v && (!r->valve || r->valve == v)) {
      r->valve = v;
      s.bound = true;
    }
  } else if (code >= 57 && code <= 60) {
    s.bound = true;
  }
}

// Places the player's vehicle by the offset of the node "viaNode", heading its yaw.
void moveThroughViaNode() {
  gw_node* via = gwListFindNode(GW_LIST_ALL, "viaNode");
  CWorldEntity* player = GetPlayerMech();
  CVehicle* v = player ? player->AsVehicle() : nullptr;
  if (!via || !v) return;
  float t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
  gwObject3DGetTranslate(via, t);
  gwObject3DGetRotate(via, r);
  const qVec3* p = v->GetWorldPosition();
  const qVec3 to{p->x + t[0], p->y + t[1], p->z + t[2]};
  v->PlaceAt(&to, r[1]);
}

}  // namespace

void NodeHooksInstall() {
  Scan scan;
  for (QEffAnimation* a = qEffAnimNextWithCallbacks(nullptr); a; a = qEffAnimNextWithCallbacks(a))
    if (qEffAnimValidate(a)) qEffAnimForEachCallbackEvent(a, &visitEvent, &scan);
  scan.Commit();
}

bool NodeHookBindEntity(CWorldEntity* entity, QEffAnimation* a) {
  if (!a) return false;
  NodeHookRecord* existing = nullptr;
  const Choice choice = chooseRecord(a, &existing);
  if (choice == Choice::None) return false;
  NodeHookRecord working;
  NodeHookRecord* r = choice == Choice::Existing ? existing : &working;
  if (r->entity && r->entity != entity) return false;
  r->entity = entity;
  commitHook(a, choice, existing, working);
  return true;
}

void NodeHookForgetEntity(CWorldEntity* entity) {
  for (NodeHookRecord* r : registry().Records())
    if (r->entity == entity) r->entity = nullptr;
}

void NodeHookDispatch(QEffAnimation* a, void* record, int code) {
  auto* r = static_cast<NodeHookRecord*>(record);
  if (!r) return;
  if (r->entity) r->entity->OnNodeEvent(a, code);
  if (code == 17) {
    moveThroughViaNode();
  } else if (code >= 42 && code <= 49) {
    if (r->valve) r->valve->SetValue(code % 2);
  } else if (code >= 57 && code <= 60) {
    InOutNetsOnNodeEvent(a, code);
  }
}
