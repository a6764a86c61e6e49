// AI nets as their net files describe them: nodes that carry a node record's parameters, the
// net of such nodes (one per net file) that builds the run-time net a mission uses or, in the
// editor, wraps the running net and records every change for the file.
//
// - aiNetEdit.*: CAiNetNode, CAiNetNullNode, CQAiNetEdit (slots by node id, ids above 9999 refused;
//   edits recorded into the cache while editable; SyncToFile, Save; building over a running net:
//   vehicles release the old net and get the new one, pilots of a rebuilt order net that has none
//   stand on IdleNet), AiNetLoadNumbered, AiNetsLoadNumbered (called by CreateMissionVehicles).
//
// - aiNetEditBuilders.cpp: the builders by version. 105: the vehicle path net from the file's top
//   list (VehiclePathNetLoad). 106 (OrderNetBuilder): a layout pass gives every place node one slot
//   for its travel order plus one per link and node action (and per action of the link nodes
//   starting at it, for the links they name); the fill pass makes the travel order and, for each
//   link the travel order keeps (trailing links to no place node are dropped, and get no chain),
//   the chain of node orders, each order's next stored as a slot index and resolved by
//   ResolveLinks. Positions are set on the ground below them when a world is current. Nets of more
//   than 2^20 slots are refused with a report naming the file; a node linking one neighbour twice
//   fills only the slots laid out. Only mission numbers (1..9999) build order nets, once per number
//   unless rebuilding over the built one. 107: a CWaynet of one CNavMarker per node in node order
//   (link nodes at their recorded place); markers are appended, so the waynet holds no terminal
//   slots. Deployment points ("arrangenodes") add a field-base marker per new auxiliary name
//   (case-insensitive) to MobileBaseWaynet().
#pragma once

#include <cstdint>
#include <vector>

#include "ai/aiNodeParams.h"
#include "world/aiNet.h"

class CQAiNetEdit;
class CQRdrAiNetRef;
class CController;

// The header record of a net: its number, version, optional position and name.
struct AiNetRecord {
  int32_t number = 0;
  int32_t version = 106;
  int32_t hasPosition = 0;
  qVec3 position{0, 0, 0};
  char* name = nullptr;  // owned, may be null

  AiNetRecord() = default;
  AiNetRecord(const AiNetRecord& o);
  AiNetRecord& operator=(const AiNetRecord& o);
  ~AiNetRecord();
  void SetName(const char* text);
  // Number, version and flag equal, names equal (both null or the same text), and with the
  // flag the positions exactly equal.
  bool Equals(const AiNetRecord& o) const;
};

// 1 when the three components are exactly equal, else 0.
int Vec3Equal(const qVec3* a, const qVec3* b);

// "node_%02d" of the id, in one shared buffer valid until the next call.
const char* NodeRecordName(int32_t id);

class CAiNetNode : public CAiNode {
 public:
  explicit CAiNetNode(CQAiNetEdit* net);
  CAiNetNode(CQAiNetEdit* net, const CAiNodeParams& params);

  int32_t LinkCount() override;
  // The net's child in the slot of link id i; null when i is not a link index.
  CQPathNode* Link(int32_t i) override;
  // The first link index whose id is the node's slot; -1 when none.
  int32_t IndexOfLink(CQPathNode* n) override;
  CQPathNode* NullNode() override;
  bool IsPlace() override { return params.kind == 0; }
  qVec3* OwnPosition() override { return &params.position; }
  const qVec3* Position() override { return &params.position; }
  const qVec3* DefaultPosition() override { return &params.position; }
  const char* GetName() override { return nullptr; }
  gw_di_result* CanSee(CQPathNode* other, gw_di_result* hits) override { return HasLineOfSight(other, hits); }
  int32_t SetPosition(const qVec3* position) override;
  // Links the node's slot once (never twice), through the other node's request.
  int32_t AddLink(CQPathNode* n) override;
  // Removes the first link to the node's slot.
  int32_t RemoveLinkTo(CQPathNode* n) override;
  int32_t RebindLinkTo(CQPathNode* n) override;
  int32_t SetLink(CQPathNode* from, int32_t i) override;
  int32_t RemoveLinkAt(CQPathNode* from, int32_t i) override;
  int32_t Rebind(CQPathNode* from, int32_t i) override { return SetLink(from, i); }
  CAiNode* AsNetNode() override { return this; }
  // Moves the linked nodes onto a circle of the arrange-nodes radius around this node, each
  // to the nearest of LinkCount equally spaced directions (from +z towards +x).
  virtual void ArrangeNeighbours();
  // Shows the node in the developer dialog; 1.
  virtual int32_t OpenParamsDialog();

  CAiNodeParams params;
  CQAiNetEdit* net;  // not owned
};

// The net's placeholder for empty slots: it answers like a node but refuses every change.
class CAiNetNullNode : public CAiNetNode {
 public:
  explicit CAiNetNullNode(CQAiNetEdit* net) : CAiNetNode(net) {}
  int32_t SetPosition(const qVec3*) override { return 0; }
  int32_t AddLink(CQPathNode*) override { return 0; }
  int32_t RemoveLinkTo(CQPathNode*) override { return 0; }
  int32_t RebindLinkTo(CQPathNode*) override { return 0; }
  int32_t RequestSetLink(CQPathNode*, int32_t) override { return 0; }
  int32_t SetLink(CQPathNode*, int32_t) override { return 0; }
  int32_t RequestRemoveLink(CQPathNode*, int32_t) override { return 0; }
  int32_t RemoveLinkAt(CQPathNode*, int32_t) override { return 0; }
  int32_t RequestRebind(CQPathNode*, int32_t) override { return 0; }
  int32_t Rebind(CQPathNode*, int32_t) override { return 0; }
};

class CQAiNetEdit : public CAiNet {
 public:
  // With the build flag the net reads its file and builds the run-time net (then the caller
  // discards it); without, it wraps the running net of the same number for editing.
  CQAiNetEdit(int32_t number, const char* name, int32_t build);
  ~CQAiNetEdit() override;

  // Out of range: the null node.
  CQPathNode* ChildAt(int32_t i) override;
  COrderNet* AsOrderNet() override;
  CAiNet* AsVehiclePathNet() override;
  CWaynet* AsWaynet() override;
  CRegion* AsRegion() override;
  CNamedRegion* AsNamedRegion() override;
  CQAiNetEdit* AsAiNetEdit() override { return this; }
  const char* GetName() override { return record.name; }

  // Puts the node (a new default node for null) in the lowest empty slot, else appends it.
  virtual CAiNetNode* AddNode(CQPathNode* node);
  // Unlinks the node both ways and empties its slot; 0 (node kept) when it cannot be detached.
  virtual int32_t RemoveNode(CQPathNode* node);
  virtual int32_t RemoveLink(CQPathNode* from, CQPathNode* to);
  virtual int32_t OpenEditorDialog();

  int32_t DetachNode(CQPathNode* node, int32_t* slot);
  // Editable nets: the header and every node into the file's cache, records of deleted
  // nodes dropped; dirty tells whether the file still differs.
  void SyncToFile();
  // SyncToFile, then the whole file written; 0.
  int32_t Save();
  // Version 106: a new order net from the nodes replaces the running one (null otherwise).
  COrderNet* RebuildOrderNet();
  // The nodes must form one closed loop through each node's first link: its node count and
  // first slot.
  bool ValidateRegionLoop(int32_t* count, int32_t* start);
  CRegion* BuildRegionFrom(CRegion* region, int32_t count, int32_t start);
  CNamedRegion* BuildNamedRegion();
  // The builders of the other versions.
  CAiNet* BuildVehiclePathNet();
  COrderNet* BuildOrderNet();
  CWaynet* BuildWaynet();
  // Editable nets only: the node's record in the file cache becomes the parameters (removed
  // for null).
  void RecordNodeChange(CAiNetNode* node, const CAiNodeParams* params);
  void RecordNode(CAiNetNode* node) { RecordNodeChange(node, node ? &node->params : nullptr); }
  void DeleteBuiltNet();
  CAiNetNullNode* NullNodeOf() { return nullNode_; }
  CAiNet* BuiltNet() { return built_; }
  bool Editable() const { return editable_; }
  bool Dirty() const { return dirty_; }

  AiNetRecord record;

 protected:
  // Ids above this in record names are refused (the slots grow to the id).
  static constexpr int32_t kMaxNodeId = 9999;
  void LoadFrom(const char* fileName);
  void BuildByVersion();
  // The vehicles running the built net let go of it; their controllers.
  void ReleaseRunningNet(std::vector<CController*>* holders);
  // The built net replaced (when fresh is not null), the holders given the new one.
  void ReplaceBuiltNet(CAiNet* fresh);

  int32_t loadedRecords_ = 0;
  CAiNet* built_ = nullptr;  // not owned
  bool editable_ = false;
  bool dirty_ = false;
  CQRdrAiNetRef* file_ = nullptr;
  CAiNetNullNode* nullNode_ = nullptr;
};

CQAiNetEdit* AiNetEditCreate(int32_t number, int32_t build);
CQAiNetEdit* AiNetEditCreateNamed(const char* name, int32_t build);
// Builds net "net_%02d" of the number from its file: the vehicle path net, null for others.
CAiNet* AiNetLoadNumbered(int32_t number);
// Mission load: nets 1 to 99 in turn; the last result.
CAiNet* AiNetsLoadNumbered();
