// The game's side of the AI graphs: the node base every concrete node class derives from (net
// preparation hooks, line of sight, the type queries of the node families) and the net base
// (default name, nearest node, the two preparation passes run at mission load).
#pragma once

#include "qPathNet.h"

class CAiOrder;
class COrderNet;
class CQAiNetEdit;
class CRegion;
class CNamedRegion;
class CWaynet;
class CNavMarker;

class CAiNode : public CQPathNode {
 public:
  int32_t SetPosition(const qVec3* /*position*/) override { return 0; }
  // Link(i).Resolve(), null for a null link.
  CQPathNode* ResolvedLink(int32_t i) override;
  CQPathNode* Self() override { return this; }
  CQPathNode* Resolve() override { return this; }
  // Replacements used by the two preparation passes of a net.
  virtual CQPathNode* PreparedNode() { return this; }
  virtual CQPathNode* FinalNode() { return this; }
  // Orders turn stored child indexes into links to the net's children here.
  virtual void ResolveLinks(CAiNet* /*net*/) {}
  // The segment query between the two own positions over the mission world into the hit
  // record; the record whenever the query ran (its count tells whether something was hit),
  // null without both positions, a record or a world.
  virtual gw_di_result* HasLineOfSight(CQPathNode* other, gw_di_result* hits);
  virtual CAiOrder* AsOrder() { return nullptr; }
  virtual CNavMarker* AsNavMarker() { return nullptr; }
  virtual CQPathNode* NeighbourAt(int32_t /*i*/) { return nullptr; }
  virtual CAiNode* AsVehiclePathNode() { return nullptr; }
  virtual CAiNode* AsHalfPlane() { return nullptr; }
  virtual CAiNode* AsNetNode() { return nullptr; }
};

class CAiNet : public CQPathNet {
 public:
  explicit CAiNet(int32_t id) : CQPathNet(id) {}

  CQPathNet* AsGameNet() override { return this; }
  CAiNet* AsAiNet() override { return this; }
  // Children replaced by their prepared nodes, then their links resolved, then rebound.
  virtual void PrepareNodes();
  // Children replaced by their final nodes, then rebound.
  virtual void FinalizeNodes();
  virtual COrderNet* AsOrderNet() { return nullptr; }
  virtual CAiNet* AsVehiclePathNet() { return nullptr; }
  virtual CWaynet* AsWaynet() { return nullptr; }
  virtual CRegion* AsRegion() { return nullptr; }
  virtual CNamedRegion* AsNamedRegion() { return nullptr; }
  virtual CQAiNetEdit* AsAiNetEdit() { return nullptr; }
  // "net_%02d" of the id, in one shared buffer valid until the next call.
  virtual const char* GetName();

  // The resolved child nearest to the point among those with a position (the earlier one on
  // ties); without any, the first child resolved; null for an empty net.
  CQPathNode* FindNearestNode(const qVec3* point);
};

// Every registered net's AI view prepared (after the nets are loaded, before the first
// vehicle), respectively finalised (after the last vehicle).
void AiNetsPrepareAll();
void AiNetsFinalizeAll();

// The mobile field base's waypoint net, made on first use in a mission; deleted at unload.
COrderNet* MobileBaseWaynet();
// The field base's waynet when it was made; never makes it.
COrderNet* MobileBaseWaynetIfMade();
void MobileBaseWaynetDelete();
