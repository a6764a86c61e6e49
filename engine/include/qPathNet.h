// qPathNet: graph nodes and the path-net containers every AI graph is built from.
//
// A node links to other nodes and may stand for a place. Links are symmetric: a node never
// changes a link on its own, it asks the node at the other end (the Request* half), which
// performs the change on both (the receiving half). Lookups return the family's null node
// instead of null. A net holds its nodes by index (it does not own them) and is registered,
// from construction to destruction, in one registry of all nets, found there by its id.
//
// Main thread, or the mission loader while the main thread waits; no locks.
#pragma once

#include <cstdint>
#include <vector>

#include "qMath.h"

struct gw_di_result;
class CAiNet;

// ---------------------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------------------

class CQPathNode {
 public:
  CQPathNode() = default;
  CQPathNode(const CQPathNode&) = delete;
  CQPathNode& operator=(const CQPathNode&) = delete;
  virtual ~CQPathNode() = default;

  virtual int32_t LinkCount() = 0;
  // The node link i points to.
  virtual CQPathNode* Link(int32_t i) = 0;
  // The highest i whose link is the node; -1 when none.
  virtual int32_t IndexOfLink(CQPathNode* n);
  // The family's shared "no node".
  virtual CQPathNode* NullNode() = 0;
  // True for nodes that stand for a place in the world.
  virtual bool IsPlace() = 0;
  // Null when the node has no position of its own.
  virtual qVec3* OwnPosition() = 0;
  // OwnPosition, else DefaultPosition.
  virtual const qVec3* Position();
  // The shared origin (0, 0, 0).
  virtual const qVec3* DefaultPosition();
  virtual const char* GetName() { return nullptr; }
  virtual gw_di_result* CanSee(CQPathNode* /*other*/, gw_di_result* /*hits*/) { return nullptr; }
  virtual int32_t SetPosition(const qVec3* position) = 0;
  virtual int32_t AddLink(CQPathNode* /*n*/) { return 0; }
  virtual int32_t RemoveLinkTo(CQPathNode* /*n*/) { return 0; }
  // Asks the node of every link, last to first, to rebind.
  virtual void RebindLinks();
  virtual int32_t RebindLinkTo(CQPathNode* n);
  // Sending halves: other.SetLink / RemoveLinkAt / Rebind (this, i).
  virtual int32_t RequestSetLink(CQPathNode* other, int32_t i);
  virtual int32_t SetLink(CQPathNode* /*from*/, int32_t /*i*/) { return 0; }
  virtual int32_t RequestRemoveLink(CQPathNode* other, int32_t i);
  virtual int32_t RemoveLinkAt(CQPathNode* /*from*/, int32_t /*i*/) { return 0; }
  virtual int32_t RequestRebind(CQPathNode* other, int32_t i);
  virtual int32_t Rebind(CQPathNode* /*from*/, int32_t /*i*/) { return 0; }
  virtual CQPathNode* ResolvedLink(int32_t i) = 0;
  virtual CQPathNode* Self() = 0;
  // The node a link or a net slot stands for.
  virtual CQPathNode* Resolve() = 0;
};

// ---------------------------------------------------------------------------------------
// Nets and their registry
// ---------------------------------------------------------------------------------------

// Nets with ids from here on outlive the mission sweep; their owners delete them.
constexpr int32_t PathNetPersistentIdBase = 10000;

class CQPathNet {
 public:
  // Registered with the id; room for one child.
  explicit CQPathNet(int32_t id);
  CQPathNet(const CQPathNet&) = delete;
  CQPathNet& operator=(const CQPathNet&) = delete;
  // Unregisters.
  virtual ~CQPathNet();

  // The first child's own position; null without children.
  virtual const qVec3* GetPosition();
  // The first child whose name equals the text (case-sensitive); null when none.
  virtual CQPathNode* FindChildByName(const char* name);
  // Child i; out of range the first child's null node, or null for an empty net.
  virtual CQPathNode* ChildAt(int32_t i);
  virtual int32_t ChildCount();
  // The first index holding the node; -1 when none.
  virtual int32_t IndexOfChild(CQPathNode* node);
  virtual int32_t GetId() { return id_; }
  virtual const char* OwnName() { return nullptr; }
  virtual void* QueryOne(int32_t /*arg*/) { return nullptr; }
  virtual CQPathNet* AsGameNet() = 0;
  virtual CAiNet* AsAiNet() = 0;

  // Building: children in index order.
  void AppendChild(CQPathNode* node) { children_.push_back(node); }
  void SetChild(int32_t i, CQPathNode* node);
  void ReserveChildren(int32_t count) { children_.reserve(count > 1 ? count : 1); }
  void ResizeChildren(int32_t count) { children_.resize(count > 0 ? count : 0, nullptr); }
  void ClearChildren() { children_.clear(); }

 protected:
  int32_t id_;
  std::vector<CQPathNode*> children_;
};

// The first registered net whose GetId is the id; null when none.
CQPathNet* PathNetFind(int32_t id);
// An id no registered net has: preferred when outside [low, high) and free, else the first free
// one from preferred (or low) upwards, wrapping within [low, high); -1 when all are taken.
int32_t PathNetAllocId(int32_t low, int32_t high, int32_t preferred);
// Removes every entry of the net (during a sweep the entries are cleared and dropped after it).
void PathNetUnregister(CQPathNet* net);
// Mission unload: deletes every net with an id below PathNetPersistentIdBase. Nets that the
// deleted ones delete in turn leave the registry too.
void PathNetDeleteMissionNets();
// Program exit: forgets every entry (the nets are not deleted).
void PathNetRegistryClear();
// Registered nets in registration order (the editors and the radar walk them).
int32_t PathNetRegistryCount();
CQPathNet* PathNetRegistryAt(int32_t index);
// Calls fn for every registered net in order; nets registered meanwhile are visited too.
void PathNetVisit(void (*fn)(CQPathNet* net, void* context), void* context);
