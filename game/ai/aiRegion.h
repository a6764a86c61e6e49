// Regions: convex areas of the ground plane, each an AI net of half-planes (one per edge of a
// closed loop of nodes in a net file), with a registry that finds named regions and loads
// them from their files on first use.
//
// - aiRegion.*: CRegionHalfPlane, CRegion (Contains with its cursor), CNamedRegion, the loop check
//   and builders of CQAiNetEdit, and the registry (RegionFindOrCreate, RegionDeleteAll at mission
//   unload).
#pragma once

#include <string>

#include "world/aiNet.h"

// One edge of a region: its start point and the horizontal unit normal pointing inside
// ((0, 1, 0) for an edge of no horizontal length).
class CRegionHalfPlane : public CAiNode {
 public:
  // A missing point counts as the origin.
  CRegionHalfPlane(const qVec3* a, const qVec3* b);
  int32_t LinkCount() override { return 0; }
  CQPathNode* Link(int32_t) override { return NullNode(); }
  int32_t IndexOfLink(CQPathNode*) override { return -1; }
  // The shared default half-plane.
  CQPathNode* NullNode() override;
  bool IsPlace() override { return true; }
  qVec3* OwnPosition() override { return &point; }
  const qVec3* Position() override { return &point; }
  const qVec3* DefaultPosition() override { return &point; }
  CAiNode* AsHalfPlane() override { return this; }
  // (q - point) . normal below zero, in single precision (a NaN counts as outside).
  bool IsOutside(const qVec3* q) const;

  qVec3 point;
  qVec3 normal;
};

class CRegion : public CAiNet {
 public:
  // The id is the number of the net it was built from; room for capacity half-planes.
  CRegion(int32_t id, int32_t capacity);
  ~CRegion() override;
  CRegion* AsRegion() override { return this; }
  // Inside every half-plane; the test starts at the one that failed last. A region without
  // half-planes contains every point.
  bool Contains(const qVec3* q);
  // Deletes the half-planes and makes count empty entries; the cursor to the first.
  void ResetHalfPlanes(int32_t count);
  void SetHalfPlane(int32_t i, CRegionHalfPlane* h) { SetChild(i, h); }
  int32_t Cursor() const { return cursor_; }

 private:
  int32_t cursor_ = 0;
};

class CNamedRegion : public CRegion {
 public:
  CNamedRegion(const char* name, int32_t id, int32_t capacity) : CRegion(id, capacity), name_(name ? name : "") {}
  const char* OwnName() override { return name_.c_str(); }
  const char* GetName() override { return OwnName(); }
  CNamedRegion* AsNamedRegion() override { return this; }

 private:
  std::string name_;
};

// The first registered region of the name (case-sensitive); null when none.
CNamedRegion* RegionFind(const char* name);
// The registered region, else the one built from the net file of that name (registered); null
// when the file gives no region of that name.
CNamedRegion* RegionFindOrCreate(const char* name);
// Mission unload and program exit: every registered region deleted.
void RegionDeleteAll();
int32_t RegionCount();
// The registered region at a position (registration order); null outside.
CNamedRegion* RegionAt(int32_t index);
