// Inside/outside boundary nets: invisible closed polylines that AI vehicles must respect.
//
// A world carries them as flat polygons of models under a scene node named "inout"; each child
// of that node belongs to one mission of the operation (its name says which). When the world
// loads, every polygon becomes an InOutNet: a closed loop of corners with an offset loop 3.0
// units to the allowed side. A net either keeps vehicles inside (blue, cyan) or outside (red,
// yellow); the yellow and cyan ones start switched off and scripted animations switch nets on
// and off by name. Every AI movement step asks InOutNetsClamp whether the point it wants to
// drive to can be reached without crossing an active boundary, and gets a replacement point
// when not: back to the allowed side, a stop before the boundary, or a corner to drive round.
//
// All geometry is in the horizontal plane (x, z); heights are carried along, never tested.
//
// - aiNetMechInOut.*: InOutNet (a closed loop of InOutNetPoints with its offset loop 3.0 to the
//   allowed side; type, inside and active flags from the polygon's material colour), InOutNetSet
//   (one mission's nets, the clamp and its working record InOutNetQuery, the visibility test,
//   switching nets by name), InOutNetSetList (a std::vector of sets; the sets are moved, never
//   copied), InOutNetNameMatcher (which set a child of "inout" fills, from the pilot record kind),
//   the world listener (builds the list at world load, deletes the "inout" node, drops the list at
//   world unload) and the developer wall view (InOutNetView).
//
// - The subtree walk keeps an explicit stack of (node, parent transform), so deep trees do not
//   recurse; each entry composes its own object3d transform with its parent's.
//
// - The clamp allocates nothing: the per-net query record lives on the stack and the crossings are
//   point indices. A request (or a visibility segment) wholly to one side of a net's box in x, z
//   skips that net's edges: it crosses nothing and both its points lie outside the net (even
//   counts, which the edge walk gives too except where the line runs exactly through corners).
//   bench/inoutClamp measures straight requests and detours.
//
// - Sample data: the sample world (tools/sampleData.h, sections INOUT and TURRETS of
//   data/sample/world.qrd) and the first mission's scene (data/c1/c1.gs) hold an inactive "inout"
//   node with "inoutm1" (a blue area and a red obstacle) and the turret "gun1";
//   data/c1/qrdr/aiTurrets.qrd defines it, data/sample/anims.qrd its destroy animation.
//
// - The wall view places a net whole into a model while 3 x its corners and those already there
//   stay below 1024; a net too large even for an empty model is split over several models (341
//   corners each), so the view always ends.
//
// - InOutNetsClamp fills the vehicle's InOutContactRecord (vehicles.h): latestFrame the request's
//   frame, valid[0] the wrong-side verdict, valid[1] an allowed position is kept, previousFrame its
//   frame, point the position, normal the wall normal.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qMath.h"
#include "world/worldEvents.h"

class CQEntity;
struct ModelPolygon;
struct QEffAnimation;
struct gw_node;

// Distance of the offset loop from the boundary, and of a stop before a crossing.
inline constexpr float kInOutOffset = 3.0f;

// ---- one boundary --------------------------------------------------------------------------------

struct InOutNetPoint {
  qVec3 position{};  // world space, after the ground snap
  qVec3 offset{};    // the corner moved 3.0 to the allowed side; y 0
  float length = 0;  // horizontal length of the edge to the next point of the loop
};

// Net types by the polygon's material colour: 0 red (and any other colour) an obstacle, 1 yellow
// an obstacle switched off at start, 2 blue an area to stay in, 3 cyan one switched off.
int InOutNetTypeOfColour(float red, float green, float blue);

class InOutNet {
 public:
  // From a model polygon: its material colour gives the type, its vertices (indices into the
  // world-space vertices) the loop, reversed for the inside types.
  InOutNet(const char* name, const ModelPolygon* polygon, const qVec3* worldVertices, float offset = kInOutOffset);
  // From a loop given in the model's order (tools, tests).
  InOutNet(const char* name, int type, std::span<const qVec3> loop, float offset = kInOutOffset);
  virtual ~InOutNet() = default;
  InOutNet(const InOutNet&) = delete;
  InOutNet& operator=(const InOutNet&) = delete;

  int Count() const { return static_cast<int>(points.size()); }
  // The point of the offset loop nearest to p; the wall normal of its edge (from the positions).
  qVec3 NearestOffsetPoint(const qVec3& p, qVec3* wallNormal) const;

  std::vector<InOutNetPoint> points;
  float perimeter = 0;
  float offsetDistance = kInOutOffset;
  uint8_t inside = 0;
  uint8_t active = 1;
  int32_t type = 0;
  std::string name;
  bool hasName = false;
  // The loop's box in (x, z): a request wholly to one side of it crosses nothing and both its
  // points lie outside the net.
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;

 private:
  void Build(std::span<const qVec3> loop, bool reversed);
};

// ---- one clamp request ---------------------------------------------------------------------------

// The crossings of the segment P-T with one net's edges (or, in a set, with the winner's).
// Edge ends are point indices of the net (-1: none). s is the parameter along P-T.
struct InOutNetQuery {
  const qVec3* P = nullptr;
  const qVec3* T = nullptr;
  const InOutNet* net = nullptr;
  int32_t minPrevious = -1, minCurrent = -1;
  float minS = 3.40282347e+38f;
  int32_t maxPrevious = -1, maxCurrent = -1;
  float maxS = 0;
  int32_t crossings = 0;
  int32_t pCount = 0;
  int32_t tCount = 0;
};

// One mission's boundaries.
class InOutNetSet {
 public:
  InOutNetSet() = default;
  virtual ~InOutNetSet() = default;
  InOutNetSet(InOutNetSet&&) = default;
  InOutNetSet& operator=(InOutNetSet&&) = default;

  // Appends the net (owned).
  void Add(std::unique_ptr<InOutNet> net);
  // The boundary models of a subtree, walked depth first with their world transforms.
  void AddSubtree(gw_node* node);
  // The polygons of one model node as nets.
  void AddModelNode(gw_node* node, const qMat34& toWorld);

  // The point the vehicle at P may drive to instead of T; false (out untouched) when T stands.
  bool Clamp(const qVec3& P, const qVec3& T, qVec3* out);
  // Every net of that exact name gets active = (its type == value).
  void SetActiveByName(const char* name, int value);
  // No edge of any net (active or not) strictly crosses the segment P-Q.
  bool IsVisible(const qVec3& P, const qVec3& Q) const;

  std::vector<std::unique_ptr<InOutNet>> nets;
  InOutNetQuery query;
  int32_t totalCrossings = 0;
  float lengthPT = 0;
  qVec3 A{}, B{};
  uint8_t pWrongSide = 0, tWrongSide = 0;
  qVec3 wallNormal{};

 private:
  void Query(const qVec3& P, const qVec3& T);
};

using InOutNetSetList = std::vector<InOutNetSet>;

// ---- names of the sets ---------------------------------------------------------------------------

// Which set a child of "inout" fills, from the current pilot record: campaign "inoutm<number>"
// (number read as C reads it with base 0: decimal, 0x hexadecimal, leading 0 octal), instant
// action "inoutia", training "inoutt"; no sets for the other kinds or without a profile.
struct InOutNetNameMatcher {
  InOutNetNameMatcher();
  // The set index of a name, -1 for none.
  int Match(const char* name) const;

  int32_t operation = 0;
  int32_t missionIndex = 0;
  int32_t count = 0;
  int32_t recordKind = -1;
  char prefix[9] = {};
  int32_t prefixLength = 0;
  bool numbered = false;
  bool hasPrefix = false;
};

// ---- the game's entry points ---------------------------------------------------------------------

// The sets of the current world from its "inout" node (which is deleted); null without any.
std::unique_ptr<InOutNetSetList> InOutNetsBuild();
// The mission's set becomes the active one (called by the mission load).
void InOutNetsSelect();
// True with the replacement point (at the wanted point's height) when the active set keeps the
// entity from the wanted point. Fills a vehicle's contact record.
bool InOutNetsClamp(CQEntity* entity, const qVec3* wanted, qVec3* out);
// Node event codes 57 (type 1 on), 58 (type 0 on), 59 (type 3 on), 60 (type 2 on) for the nets
// named after the animation's root node.
void InOutNetsOnNodeEvent(QEffAnimation* animation, int code);

// Replaces the list (the world loader, tools and tests) and makes one set active (-1: none).
void InOutNetsReplace(std::unique_ptr<InOutNetSetList> list, int activeIndex);

// The world listener: builds the list at world load and deletes it at world unload.
class InOutNetWorldListener : public WorldEventListener {
 public:
  bool OnWorldLoaded() override;
  bool OnWorldUnloaded() override;
};

// ---- the developer view --------------------------------------------------------------------------

// The active boundaries of the current mission's set as walls 10.0 high, red on one face and
// in the net's colour (blue for obstacles and areas, yellow for the ones off at start) on the
// other, under one root node added to the current world.
class InOutNetView {
 public:
  static void Show();
  static void Hide();
  // The root node while shown.
  static gw_node* Root();
  // Builds the walls of the set's active nets under a new root; null when nothing could be made.
  static gw_node* BuildWalls(const InOutNetSet& set);
};
