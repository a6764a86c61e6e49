/*
 * Loads a net file into slots indexed by node id, lets those nodes be edited, and turns them into
 * the net a mission runs. Links are slot numbers, not pointers, so a removed node leaves the
 * shared null node in its slot and the other ids stay valid. Changes to a node pass through
 * RecordNodeChange into the file's cache, and Save writes that cache out. The built net is a
 * separate object that outlives the editing net, so loaders build, take the result and delete the
 * editor. When a running net is replaced, its controllers let go of it before it is deleted and
 * are then given the new one.
 */
#include "ai/aiNetEdit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ai/aiNetReader.h"
#include "ai/aiRegion.h"
#include "ai/netEditCalls.h"
#include "qEntity.h"
#include "qError.h"
#include "qPathNet.h"
#include "world/aiOrderNets.h"
#include "world/aiOrders.h"
#include "world/aiWaynet.h"
#include "world/entities.h"
#include "world/vehicles.h"

// ---- the header record -----------------------------------------------------------------------

AiNetRecord::AiNetRecord(const AiNetRecord& o)
    : number(o.number), version(o.version), hasPosition(o.hasPosition), position(o.position) {
  // The name is absent from the initializer list, so it starts at its default null and SetName has
  // nothing old to free.
  SetName(o.name);
}

AiNetRecord& AiNetRecord::operator=(const AiNetRecord& o) {
  if (this != &o) {
    number = o.number;
    version = o.version;
    hasPosition = o.hasPosition;
    position = o.position;
    SetName(o.name);
  }
  return *this;
}

AiNetRecord::~AiNetRecord() { std::free(name); }

void AiNetRecord::SetName(const char* text) {
  // Copying before freeing keeps this correct when text is the current name itself.
  char* copy = text ? strdup(text) : nullptr;
  std::free(name);
  name = copy;
}

bool AiNetRecord::Equals(const AiNetRecord& o) const {
  if (number != o.number || version != o.version || hasPosition != o.hasPosition) return false;
  if (name != o.name && !(name && o.name && std::strcmp(name, o.name) == 0)) return false;
  return !hasPosition || Vec3Equal(&position, &o.position);
}

int Vec3Equal(const qVec3* a, const qVec3* b) { return a->x == b->x && a->y == b->y && a->z == b->z ? 1 : 0; }

// Two digits are a minimum, not a limit: 5 gives "node_05" and 123 gives "node_123".
const char* NodeRecordName(int32_t id) {
  static char buffer[32];
  std::snprintf(buffer, sizeof buffer, "node_%02d", id);
  return buffer;
}

// ---- nodes -----------------------------------------------------------------------------------

namespace {
// The null node is a CAiNetNode as well and is not filtered out here, so callers that must skip it
// compare against it themselves.
CAiNetNode* NetNodeOf(CQPathNode* n) {
  CQPathNode* r = n ? n->Resolve() : nullptr;
  CAiNode* a = r ? dynamic_cast<CAiNode*>(r) : nullptr;
  return a ? static_cast<CAiNetNode*>(a->AsNetNode()) : nullptr;
}
}  // namespace

CAiNetNode::CAiNetNode(CQAiNetEdit* net) : net(net) {}
CAiNetNode::CAiNetNode(CQAiNetEdit* net, const CAiNodeParams& params) : params(params), net(net) {}

int32_t CAiNetNode::LinkCount() { return static_cast<int32_t>(params.links.size()); }

CQPathNode* CAiNetNode::Link(int32_t i) {
  if (i < 0 || i >= LinkCount() || !net) return nullptr;
  return net->ChildAt(params.links[i]);
}

int32_t CAiNetNode::IndexOfLink(CQPathNode* n) {
  const int32_t id = net ? net->IndexOfChild(n) : -1;
  if (id < 0) return -1;
  for (int32_t i = 0; i < LinkCount(); ++i)
    if (params.links[i] == id) return i;
  return -1;
}

CQPathNode* CAiNetNode::NullNode() { return net ? net->NullNodeOf() : nullptr; }

// A null position leaves the old one in place, but the node is still recorded and 1 is returned.
int32_t CAiNetNode::SetPosition(const qVec3* position) {
  if (position) params.position = *position;
  if (net) net->RecordNode(this);
  return 1;
}

// The link is appended first, because the other node's request needs an index to work on, and
// taken out again if that node answers 0, as the null node does. A link that already exists
// repeats the request on its present index instead of adding a second one.
int32_t CAiNetNode::AddLink(CQPathNode* n) {
  CAiNetNode* r = NetNodeOf(n);
  const int32_t id = r && net ? net->IndexOfChild(r) : -1;
  if (!r || id < 0) return 0;
  for (int32_t b = 0; b < LinkCount(); ++b)
    if (params.links[b] == id) return r->RequestSetLink(this, b);
  params.links.push_back(id);
  const int32_t at = LinkCount() - 1;
  const int32_t rc = r->RequestSetLink(this, at);
  if (rc == 0) params.links.erase(params.links.begin() + at);
  return rc;
}

int32_t CAiNetNode::RemoveLinkTo(CQPathNode* n) {
  const int32_t i = IndexOfLink(n);
  return i < 0 ? 0 : n->RequestRemoveLink(this, i);
}

int32_t CAiNetNode::RebindLinkTo(CQPathNode* n) {
  const int32_t i = IndexOfLink(n);
  return i < 0 ? 0 : n->RequestRebind(this, i);
}

// Overwrites the entry in place, so the other link indices do not move.
int32_t CAiNetNode::SetLink(CQPathNode* from, int32_t i) {
  if (i < 0 || i >= LinkCount() || !net) return 0;
  params.links[i] = net->IndexOfChild(NetNodeOf(from));
  net->RecordNode(this);
  return 1;
}

// Later links move down by one, so a caller that removes several by index has to go from the last
// to the first.
int32_t CAiNetNode::RemoveLinkAt(CQPathNode* /*from*/, int32_t i) {
  if (i < 0 || i >= LinkCount()) return 0;
  params.links.erase(params.links.begin() + i);
  if (net) net->RecordNode(this);
  return 1;
}

void CAiNetNode::ArrangeNeighbours() {
  const int32_t n = LinkCount();
  if (!params.arrangeNodes.given || n < 1 || !net) return;
  const qVec3 c = params.position;
  const float r = params.arrangeNodes.radius;
  const double twoPi = 2.0 * M_PI;
  for (int32_t l = 0; l < n; ++l) {
    const int32_t id = params.links[l];
    if (id < 0 || id >= net->ChildCount()) continue;
    CAiNetNode* m = NetNodeOf(net->ChildAt(id));
    if (!m) continue;
    const qVec3 s = m->params.position;
    qVec3 d{s.x - c.x, 0.0f, s.z - c.z};
    Vec3Normalize(&d);
    const double angle = std::atan2(d.x, d.z);
    // Rounds the neighbour's direction to the nearest of n sectors. With n = 4 and an angle of
    // 1.4, 1.4 * 4 / 6.283 + 0.5 is about 1.39, so k = 1 and the node goes straight along +x: for
    // a centre x of 10 and radius 20 it lands at x = 30. Two neighbours nearest to the same sector
    // get the same spot.
    const double k = std::floor(angle * n / twoPi + 0.5);
    // Rounds to one decimal, so 12.34 becomes 12.3. The neighbour keeps its own height, rounded
    // the same way.
    auto round1 = [](double v) { return static_cast<float>(std::floor(0.5 + 10.0 * v) / 10.0); };
    const qVec3 to{round1(c.x + r * std::sin(k * twoPi / n)), round1(s.y), round1(c.z + r * std::cos(k * twoPi / n))};
    if (m->SetPosition(&to) != 0) m->RebindLinks();
  }
}

int32_t CAiNetNode::OpenParamsDialog() {
  ShowNodeParams(this);
  return 1;
}

// ---- the net ---------------------------------------------------------------------------------

CQAiNetEdit::CQAiNetEdit(int32_t number, const char* name, int32_t build)
    : CAiNet(PathNetAllocId(400, 500, build ? 400 : number)) {
  // The base constructor has already run, so the search may return this very object; the test
  // below keeps the net from wrapping itself.
  CQPathNet* found = PathNetFind(number);
  built_ = found && found != this ? found->AsAiNet() : nullptr;
  record.number = built_ || build ? number : GetId();
  const char* builtName = built_ ? built_->GetName() : nullptr;
  const char* fileName = builtName ? builtName : name;
  // Must exist before LoadFrom, which fills the empty slots with it.
  nullNode_ = new (std::nothrow) CAiNetNullNode(this);
  LoadFrom(fileName);
  for (int32_t i = 0; i < ChildCount(); ++i)
    if (CAiNetNode* n = NetNodeOf(children_[i])) n->ArrangeNeighbours();
  dirty_ = false;
  // Nothing is built when a net of this number already runs or the file gave no node records.
  if (!built_ && build && loadedRecords_ > 0) BuildByVersion();
  // Set last: until here RecordNodeChange ignores every change, so the moves made by
  // ArrangeNeighbours while loading do not reach the file's cache.
  editable_ = !build;
}

CQAiNetEdit::~CQAiNetEdit() {
  // Has to come first, while the nodes and the file that it reads still exist.
  SyncToFile();
  for (CQPathNode*& c : children_) {
    // Many slots can share the one null node, so the loop passes over it and it is deleted once
    // afterwards. The built net is left alone.
    if (c && c != nullNode_) delete c;
    c = nullptr;
  }
  delete nullNode_;
  nullNode_ = nullptr;
  if (file_) file_->Release();
  delete file_;
  file_ = nullptr;
}

void CQAiNetEdit::LoadFrom(const char* fileName) {
  file_ = new (std::nothrow) CQRdrAiNetRef(record.number, fileName);
  if (!file_ || !file_->HeaderRecord()) return;
  record = *file_->HeaderRecord();
  const int32_t n = file_->NodeRecordCount();
  loadedRecords_ = n;
  if (n <= 0) return;
  ClearChildren();
  // One empty slot per record is a first guess, since ids may have gaps; the loop below grows the
  // list as needed.
  for (int32_t i = 0; i < n; ++i) AppendChild(nullNode_);
  for (int32_t i = 0; i < n; ++i) {
    const char* recordName = nullptr;
    const CAiNodeParams* p = file_->NodeParams(i, &recordName);
    if (!p || p->id < 0) continue;
    if (p->id > kMaxNodeId) {
      Q_REPORT(1, "net %d: node id %d of record %s is above %d, skipped", record.number, p->id,
               recordName ? recordName : "?", kMaxNodeId);
      continue;
    }
    if (p->id >= ChildCount()) {
      const int32_t from = ChildCount();
      ResizeChildren(p->id + 1);
      // Fills the gap up to the new id. Three records with ids 0, 1 and 7 start with 3 slots and
      // grow to 8, and slots 2 to 6 keep the null node.
      for (int32_t k = from; k <= p->id; ++k) SetChild(k, nullNode_);
    }
    // The first record of an id wins; later ones are reported and dropped.
    if (children_[p->id] == nullNode_) {
      CAiNetNode* node = new (std::nothrow) CAiNetNode(this, *p);
      if (node) SetChild(p->id, node);
    } else {
      Q_REPORT(1, "net %d: ignoring duplicate node %d", record.number, p->id);
    }
  }
  FinalizeNodes();
}

CQPathNode* CQAiNetEdit::ChildAt(int32_t i) {
  if (i < 0 || i >= ChildCount()) return nullNode_;
  return children_[i] ? children_[i] : nullNode_;
}

COrderNet* CQAiNetEdit::AsOrderNet() { return built_ ? built_->AsOrderNet() : nullptr; }
CAiNet* CQAiNetEdit::AsVehiclePathNet() { return built_ ? built_->AsVehiclePathNet() : nullptr; }
CWaynet* CQAiNetEdit::AsWaynet() { return built_ ? built_->AsWaynet() : nullptr; }
CRegion* CQAiNetEdit::AsRegion() { return built_ ? built_->AsRegion() : nullptr; }
CNamedRegion* CQAiNetEdit::AsNamedRegion() { return built_ ? built_->AsNamedRegion() : nullptr; }

void CQAiNetEdit::DeleteBuiltNet() {
  delete built_;
  built_ = nullptr;
}

void CQAiNetEdit::BuildByVersion() {
  switch (record.version) {
    case 105: ReplaceBuiltNet(BuildVehiclePathNet()); break;
    case 106: ReplaceBuiltNet(BuildOrderNet()); break;
    case 107: ReplaceBuiltNet(BuildWaynet()); break;
    case 108: BuildNamedRegion(); break;
    default: break;
  }
}

// Needs the built net alive, since its id is what the controllers are asked to release. Just those
// that answer nonzero are collected, so others are not handed a net they did not run.
void CQAiNetEdit::ReleaseRunningNet(std::vector<CController*>* holders) {
  if (!built_) return;
  const int32_t id = built_->GetId();
  for (int i = 0; i < qEntCount(); ++i) {
    CQMovingEntity* e = qEntAt(i);
    CWorldEntity* w = e ? e->AsWorldEntity() : nullptr;
    CVehicle* v = w ? w->AsVehicle() : nullptr;
    CController* c = v ? v->GetController() : nullptr;
    if (c && c->ReleaseOrderNet(id)) holders->push_back(c);
  }
}

// A null fresh net changes nothing, so a failed build keeps the running net.
void CQAiNetEdit::ReplaceBuiltNet(CAiNet* fresh) {
  if (!fresh) return;
  std::vector<CController*> holders;
  ReleaseRunningNet(&holders);
  DeleteBuiltNet();
  built_ = fresh;
  for (CController* c : holders) c->AssignOrderNet(built_);
}

// Unlike ReplaceBuiltNet, this removes the old net even when the build yields nothing.
COrderNet* CQAiNetEdit::RebuildOrderNet() {
  if (record.version != 106) return nullptr;
  std::vector<CController*> holders;
  ReleaseRunningNet(&holders);
  COrderNet* fresh = BuildOrderNet();
  DeleteBuiltNet();
  built_ = fresh;
  // Pilots whose net is gone stand on the idle net.
  for (CController* c : holders) c->AssignOrderNet(fresh ? static_cast<CAiNet*>(fresh) : IdleNet());
  return fresh;
}

CAiNetNode* CQAiNetEdit::AddNode(CQPathNode* node) {
  CAiNetNode* n = nullptr;
  if (node) {
    CAiNode* a = dynamic_cast<CAiNode*>(node);
    n = a ? static_cast<CAiNetNode*>(a->AsNetNode()) : nullptr;
  } else {
    n = new (std::nothrow) CAiNetNode(this);
  }
  if (!n || n == nullNode_) return nullptr;
  int32_t slot = -1;
  for (int32_t i = 0; i < ChildCount(); ++i)
    if (children_[i] == nullNode_ || !children_[i]) {
      slot = i;
      break;
    }
  if (slot >= 0) {
    SetChild(slot, n);
    // The id must equal the slot, because links refer to slots and the record's name is made from
    // the id. It is therefore set before RecordNode is called.
    n->params.id = slot;
  } else {
    n->params.id = ChildCount();
    AppendChild(n);
  }
  RecordNode(n);
  return n;
}

// Cuts the links but leaves the node in its slot; emptying that is up to the caller. The last
// remaining slot cannot be detached, and on that refusal slot is -1.
int32_t CQAiNetEdit::DetachNode(CQPathNode* node, int32_t* slot) {
  if (slot) *slot = -1;
  if (!node || node == nullNode_ || ChildCount() <= 1) return 0;
  const int32_t at = IndexOfChild(node);
  if (slot) *slot = at;
  if (at < 0) return 0;
  // Runs backwards because each removal shortens the list being walked.
  for (int32_t i = node->LinkCount() - 1; i >= 0; --i) {
    CQPathNode* m = node->ResolvedLink(i);
    if (m && m != nullNode_) node->RemoveLinkTo(m);
  }
  // Other nodes can link here without being linked back, so every slot is asked to drop its link.
  for (int32_t i = 0; i < ChildCount(); ++i) {
    CQPathNode* c = ChildAt(i);
    if (c) c->Resolve()->RemoveLinkTo(node);
  }
  return 1;
}

int32_t CQAiNetEdit::RemoveNode(CQPathNode* node) {
  CAiNode* a = node ? dynamic_cast<CAiNode*>(node) : nullptr;
  CAiNetNode* n = a ? static_cast<CAiNetNode*>(a->AsNetNode()) : nullptr;
  int32_t slot = -1;
  const int32_t rc = DetachNode(n, &slot);
  if (rc) {
    SetChild(slot, nullNode_);
    // Comes before the delete, as the record's name is taken from the node's id.
    RecordNodeChange(n, nullptr);
    delete n;
  } else if (n) {
    RecordNode(n);
  }
  return rc;
}

int32_t CQAiNetEdit::RemoveLink(CQPathNode* from, CQPathNode* to) { return from ? from->RemoveLinkTo(to) : 0; }

int32_t CQAiNetEdit::OpenEditorDialog() {
  NetEditDialogOpen(nullptr);
  return 1;
}

void CQAiNetEdit::RecordNodeChange(CAiNetNode* node, const CAiNodeParams* params) {
  if (!editable_ || !node || node == nullNode_) return;
  dirty_ = true;
  if (file_) file_->StoreNode(NodeRecordName(node->params.id), params);
}

void CQAiNetEdit::SyncToFile() {
  if (!editable_ || !file_) {
    dirty_ = false;
    return;
  }
  dirty_ = file_->IsModified();
  file_->SetHeaderRecord(record);
  for (int32_t i = 0; i < ChildCount(); ++i)
    if (CAiNetNode* n = NetNodeOf(children_[i]); n && n != nullNode_) RecordNode(n);
  // Backwards, so that dropping a record does not disturb the indices still to be visited.
  for (int32_t i = file_->NodeRecordCount() - 1; i >= 0; --i) {
    const char* name = nullptr;
    const CAiNodeParams* p = file_->NodeParams(i, &name);
    if (!p || !name) continue;
    // An id outside the slots counts as empty too, since ChildAt answers with the null node for
    // it, and its record is dropped.
    if (ChildAt(p->id) == nullNode_) {
      file_->StoreNode(name, nullptr);
      dirty_ = true;
    }
  }
  dirty_ = file_->IsModified();
}

int32_t CQAiNetEdit::Save() {
  SyncToFile();
  CQRdrAiNet* f = file_ ? file_->File() : nullptr;
  // The return value is 0 either way; a successful write shows in dirty_ being cleared.
  if (editable_ && f && f->WriteFile(f->Directory()) == 0) dirty_ = false;
  return 0;
}

CQAiNetEdit* AiNetEditCreate(int32_t number, int32_t build) {
  return new (std::nothrow) CQAiNetEdit(number, nullptr, build);
}

CQAiNetEdit* AiNetEditCreateNamed(const char* name, int32_t build) {
  return new (std::nothrow) CQAiNetEdit(-1, name, build);
}

CAiNet* AiNetLoadNumbered(int32_t number) {
  CQAiNetEdit* edit = new (std::nothrow) CQAiNetEdit(number, nullptr, 1);
  if (!edit) return nullptr;
  CAiNet* built = edit->BuiltNet();
  delete edit;
  // An order net is reported as null, yet it has been built and is not deleted here.
  if (!built || built->AsOrderNet()) return nullptr;
  return built->AsVehiclePathNet();
}

CAiNet* AiNetsLoadNumbered() {
  CAiNet* last = nullptr;
  // The calls matter for the nets they build: the value returned is that of net 99 alone, null if
  // it gives no vehicle path net, whatever the others gave.
  for (int32_t n = 1; n <= 99; ++n) last = AiNetLoadNumbered(n);
  return last;
}

// ---- waynets, loaded by name from their net files ------------------------------------------------

CWaynet* LoadWaynet(const char* name) {
  // Takes an id from the persistent range, since the waynet is found by its file name and has no
  // number of its own.
  const int32_t id = PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, PathNetPersistentIdBase);
  auto* edit = new (std::nothrow) CQAiNetEdit(id, name, 1);
  if (!edit) return nullptr;
  CAiNet* built = edit->BuiltNet();
  CWaynet* w = built ? built->AsWaynet() : nullptr;
  if (w) {
    w->holdsIcons = CWaynet::LoadHudIcons() != 0;
    w->PlaceMarkerModel();
  } else if (built) {
    delete built;  // a net of another kind under a waynet's name
  }
  // With the build flag the editor is never editable, so its destructor writes nothing to the
  // file, and the waynet lives on without it.
  delete edit;
  return w;
}
