// Vehicle path nets: the simple nets of three-link nodes the patrol AI drives on. A net comes
// from an AI net file of version 105 (the patrol type, the radii and dwell times of its
// vehicles and up to 99 node records); all nets live in one list in creation order. The path
// operations choose a node's next link, advance a vehicle to the next node and insert or drop
// the temporary detour nodes that lead a vehicle back onto its net.
//
// - vehiclePathNet.*: CVehiclePathNode (its static null node has no position, so nearest-node
//   searches pass it), VehiclePathSegment, CVehiclePathNet (registered under its number),
//   the list of nets (VehiclePathNetCreate, Load, Find, Delete, DeleteAll), link resolution
//   (links fill from index 0), link choice (qRand() % 3), VehiclePathAdvance, detours. The loader
//   reads by type: a node record that is not (int, three numbers, up to three ints) is skipped with
//   a report naming file and record; header values of another type keep their defaults. The
//   version-105 builder (ai/aiNetEditBuilders.cpp) loads through it.
#pragma once

#include <cstdint>

#include "world/aiNet.h"

struct qRdrValue;
class CVehicle;

// One per link: the way from a node to the linked node.
struct VehiclePathSegment {
  qVec3 direction{};  // linked - node, (x, z) scaled to length 1, y the height difference
  float usableLength = 0.0f;
  qVec3 perpendicular{};
  qVec3 left{}, right{};  // the perpendicular turned by 45 and -45 radians
  float width = 0.0f;
};

class CVehiclePathNode : public CAiNode {
 public:
  CVehiclePathNode() = default;
  // Frees the segments.
  ~CVehiclePathNode() override;
  // The null node of the family, for the whole run.
  static CVehiclePathNode* Null();

  int32_t LinkCount() override { return 3; }
  CQPathNode* Link(int32_t i) override { return NeighbourAt(i); }
  CQPathNode* ResolvedLink(int32_t i) override { return NeighbourAt(i); }
  int32_t IndexOfLink(CQPathNode* n) override;
  CQPathNode* NullNode() override { return Null(); }
  bool IsPlace() override { return true; }
  qVec3* OwnPosition() override { return &position; }
  const char* GetName() override { return nullptr; }
  gw_di_result* CanSee(CQPathNode*, gw_di_result*) override { return nullptr; }
  int32_t SetPosition(const qVec3* p) override;
  int32_t AddLink(CQPathNode* n) override;
  int32_t RemoveLinkTo(CQPathNode*) override { return 0; }
  void RebindLinks() override;
  int32_t RebindLinkTo(CQPathNode* n) override;
  int32_t RequestSetLink(CQPathNode* from, int32_t i) override;
  int32_t SetLink(CQPathNode* n, int32_t i) override;
  int32_t RequestRemoveLink(CQPathNode*, int32_t) override { return 0; }
  int32_t RemoveLinkAt(CQPathNode*, int32_t) override { return 0; }
  int32_t RequestRebind(CQPathNode* n, int32_t i) override;
  int32_t Rebind(CQPathNode* n, int32_t i) override;
  CQPathNode* NeighbourAt(int32_t i) override;
  CAiNode* AsVehiclePathNode() override { return this; }

  qVec3 position{};
  int32_t linkIds[3] = {-1, -1, -1};     // as read, until the links are resolved
  CVehiclePathNode* links[3] = {};       // resolved links
  VehiclePathSegment* segments[3] = {};  // owned, one per present link
  int32_t kind = 0;                      // the record's first element, kept
  int32_t number = -1;                   // -1: a temporary detour node
  CVehiclePathNode* next = nullptr;      // next in its net's list (not owned)
};

enum VehiclePathNetType : int32_t { VPN_ST = 0, VPN_HI = 1, VPN_FI = 2 };

class CVehiclePathNet : public CAiNet {
 public:
  CVehiclePathNet();
  // Its nodes deleted, out of the list and the registry.
  ~CVehiclePathNet() override;
  int32_t GetId() override { return number; }
  CAiNet* AsVehiclePathNet() override { return this; }
  const char* GetName() override { return name; }

  int32_t number = 0;
  char name[20] = {};
  int32_t type = VPN_ST;
  float pathWidth = 0.0f;
  float activationRadius = 0.0f, attackRadius = 0.0f, attackDwell = 0.0f, notPursuitDwell = 0.0f;
  float outerPursuit = 0.0f, innerPursuit = 0.0f;
  float returnRange = 0.0f;
  CVehiclePathNode* nodes = nullptr;  // owned, load order
  CVehiclePathNet* next = nullptr;
};

// ---- the list -----------------------------------------------------------------------------
// A new empty net at the tail of the list.
CVehiclePathNet* VehiclePathNetCreate();
// The net of a version-105 file's top list: keys read by type, node records "node_00" to
// "node_98" (damaged ones skipped with a report naming the file and record).
CVehiclePathNet* VehiclePathNetLoad(int32_t number, const qRdrValue* top, const char* defaultName);
CVehiclePathNet* VehiclePathNetFind(int32_t number);
void VehiclePathNetDelete(CVehiclePathNet* net);
// Mission unload: every net deleted.
void VehiclePathNetDeleteAll();

// ---- nodes and segments ---------------------------------------------------------------------
CVehiclePathNode* VehiclePathNetFindNode(int32_t number, CVehiclePathNode* list);
// Every node's link ids become links to the list's nodes, each with its segment.
void VehiclePathNetResolveLinks(CVehiclePathNode* list, float width);
void VehiclePathSegmentBuild(VehiclePathSegment* segment, const qVec3* a, const qVec3* b, float width);
void VehiclePathNodeDelete(CVehiclePathNode* node);
// Present links of the node (they fill from index 0).
int VehiclePathLinkCount(const CVehiclePathNode* node);

// ---- path operations of a vehicle driven by the patrol AI ------------------------------------
// The next link of the node, not the avoided one unless it is the only way. 0 for a node
// without links.
int32_t VehiclePathChooseLink(CVehiclePathNode* node, int32_t avoid);
// The vehicle's current node becomes the end of its current link; the next link chosen. The
// chosen link's segment, and the vehicle's offset from the new node. False (nothing changed)
// when the current link leads nowhere.
bool VehiclePathAdvance(CVehicle* vehicle, VehiclePathSegment** segment = nullptr, qVec3* offset = nullptr);
// A temporary node at the vehicle leading back to its current node and on to the target;
// nothing within 20 units of the current node. True when one was inserted.
bool VehiclePathInsertDetour(CVehicle* vehicle, CVehiclePathNode* target);
// A detour back to the current node, then patrol.
void VehiclePathRestart(CVehicle* vehicle);
// Every temporary node at the head of the vehicle's route deleted.
void VehiclePathDropDetours(CVehicle* vehicle);
