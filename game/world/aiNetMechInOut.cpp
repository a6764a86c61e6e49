/*
 * Keeps moving entities on the permitted side of closed boundary loops, tested in the (x, z)
 * plane. On world load the polygons under the "inout" node become nets grouped into sets, and the
 * node tree is deleted. InOutNetsSelect must then choose the mission's set, because clamping and
 * node events change nothing without an active one. A clamp tests the move against the active nets
 * and answers with a point before the wall or on the way round it. The same sets feed the
 * developer view.
 */
#include "world/aiNetMechInOut.h"

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/worldState.h"
#include "mech/mechLib.h"
#include "mech/mechSkis.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qError.h"
#include "qGeometry.h"
#include "qModel.h"
#include "qVideo.h"
#include "world/entities.h"
#include "world/inOutNetsState.h"
#include "world/vehicles.h"

InOutNetsState gInOutNets;

namespace {

constexpr float kLargest = 3.40282347e+38f;
constexpr float kWallHeight = 10.0f;
// Corners a view model takes: 3 x corners stays below this.
constexpr int kViewModelBudget = 1024;

InOutNetWorldListener gListener;

float flatLength(float dx, float dz) { return std::sqrt(dx * dx + dz * dz); }

// Side of point c to the line a-b in (x, z): positive on one side, negative on the other.
float side(const qVec3& a, const qVec3& b, const qVec3& c) {
  // This is a cross product, so its size grows with c's distance from the line; the crossing
  // fractions below are ratios of two such values. With a (0, 0), b (1, 0) and c (0, 2) it gives
  // 2.
  return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
}

qVec3 transformPoint(const qMat34& m, const qVec3& p) {
  return {m.X.x * p.x + m.Y.x * p.y + m.Z.x * p.z + m.T.x, m.X.y * p.x + m.Y.y * p.y + m.Z.y * p.z + m.T.y,
          m.X.z * p.x + m.Y.z * p.y + m.Z.z * p.z + m.T.z};
}
qVec3 rotateVector(const qMat34& m, const qVec3& v) {
  return {m.X.x * v.x + m.Y.x * v.y + m.Z.x * v.z, m.X.y * v.x + m.Y.y * v.y + m.Z.y * v.z,
          m.X.z * v.x + m.Y.z * v.y + m.Z.z * v.z};
}
// local applied first, then parent.
qMat34 compose(const qMat34& parent, const qMat34& local) {
  return {rotateVector(parent, local.X), rotateVector(parent, local.Y), rotateVector(parent, local.Z),
          transformPoint(parent, local.T)};
}

// The node's transform to the world (its own included), or identity when it cannot be built.
qMat34 nodeToWorld(gw_node* node) {
  qMat34 level;
  qMatPush(&level);
  qMatIdentity();
  const int rc = gwNodeBuildNodeToAncestorMatrix(node, 1);
  const qMat34 m = *qMatTop();
  qMatPop();
  if (rc != 0) return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  return m;
}

}  // namespace

// ---- one boundary --------------------------------------------------------------------------------

int InOutNetTypeOfColour(float red, float green, float blue) {
  if (red == 0 && green == 0 && blue == 255) return 2;
  if (red == 0 && green == 255 && blue == 255) return 3;
  if (red == 255 && green == 0 && blue == 0) return 0;
  if (red == 255 && green == 255 && blue == 0) return 1;
  return 0;
}

namespace {
// inside set means that points must stay within the loop, clear that they must stay out of it.
// Types 0 and 2 start active; 1 and 3 stay inactive until SetActiveByName picks them.
void setTypeFlags(InOutNet* net, int type) {
  net->type = type;
  net->inside = (type == 2 || type == 3) ? 1 : 0;
  net->active = (type == 0 || type == 2) ? 1 : 0;
}
}  // namespace

InOutNet::InOutNet(const char* name, const ModelPolygon* polygon, const qVec3* worldVertices, float offset)
    : offsetDistance(offset) {
  if (name) {
    this->name = name;
    hasName = true;
  }
  const Material* m = polygon ? polygon->material : nullptr;
  setTypeFlags(this, m ? InOutNetTypeOfColour(m->color[0], m->color[1], m->color[2]) : 0);
  std::vector<qVec3> loop;
  if (polygon && worldVertices) {
    const int n = static_cast<int>(polygon->word & QPOLY_COUNT_MASK);
    loop.reserve(n);
    for (int i = 0; i < n; ++i) loop.push_back(worldVertices[polygon->vertices[i]]);
  }
  Build(loop, inside != 0);
}

InOutNet::InOutNet(const char* name, int type, std::span<const qVec3> loop, float offset) : offsetDistance(offset) {
  if (name) {
    this->name = name;
    hasName = true;
  }
  setTypeFlags(this, type >= 0 && type <= 3 ? type : 0);
  Build(loop, inside != 0);
}

// Reversing the corners flips the edge normals, so the offset points of an inside net lie on the
// other side of the wall than those of an outside net wound the same way.
void InOutNet::Build(std::span<const qVec3> loop, bool reversed) {
  const int n = static_cast<int>(loop.size());
  points.resize(n);
  for (int i = 0; i < n; ++i) points[i].position = reversed ? loop[n - 1 - i] : loop[i];
  if (n > 0) {
    minX = maxX = points[0].position.x;
    minZ = maxZ = points[0].position.z;
  }
  for (const InOutNetPoint& p : points) {
    minX = std::min(minX, p.position.x), maxX = std::max(maxX, p.position.x);
    minZ = std::min(minZ, p.position.z), maxZ = std::max(maxZ, p.position.z);
  }
  perimeter = 0;
  if (n < 2) return;
  // One pass over the loop: each corner's outgoing edge length and its offset along the sum
  // of its two edge normals.
  int prev = n - 2, cur = n - 1;
  for (int next = 0; next < n; ++next) {
    InOutNetPoint& c = points[cur];
    const qVec3& p = points[prev].position;
    const qVec3& q = points[next].position;
    float nax = -(c.position.z - p.z), naz = c.position.x - p.x;
    float nbx = -(q.z - c.position.z), nbz = q.x - c.position.x;
    const float la = flatLength(nax, naz), lb = flatLength(nbx, nbz);
    if (la != 0) nax /= la, naz /= la;
    if (lb != 0) nbx /= lb, nbz /= lb;
    c.length = lb;
    perimeter += lb;
    if (!(c.length > 0)) qErrReport(QERR_WARNING, "QAiNetMechInOut", 0, "zero length segment in an inside/outside net");
    float mx = nax + nbx, mz = naz + nbz;
    const float lm = flatLength(mx, mz);
    if (lm != 0) mx /= lm, mz /= lm;
    // The summed normals are scaled to length 1, so offsetDistance is measured from the corner
    // along the bisector, not from the walls: 10 at a right-angled corner leaves about 7.07 to
    // each. Opposite normals cancel and leave the point on the corner.
    c.offset = {c.position.x + offsetDistance * mx, 0, c.position.z + offsetDistance * mz};
    prev = cur;
    cur = next;
  }
}

// Keeps the closest candidate over the edges of the offset loop; wallNormal comes from the true
// wall behind the winning edge. An empty net returns P and leaves wallNormal untouched.
qVec3 InOutNet::NearestOffsetPoint(const qVec3& P, qVec3* wallNormal) const {
  const int n = Count();
  qVec3 best = n > 0 ? points[0].offset : P;
  float bestDistance = kLargest;
  bool found = false;
  for (int i = 0; i < n; ++i) {
    const InOutNetPoint& s = points[i == 0 ? n - 1 : i - 1];
    const InOutNetPoint& e = points[i];
    const float dx = e.offset.x - s.offset.x, dz = e.offset.z - s.offset.z;
    const float ds = (s.offset.x - P.x) * dx + (s.offset.z - P.z) * dz;
    const float de = (e.offset.x - P.x) * dx + (e.offset.z - P.z) * dz;
    // t is where the perpendicular from P meets the edge. For s (0, 0), e (10, 0) and P (4, 3), ds
    // is -40 and de is 60, so t is 0.4 and the candidate is (4, 0). A zero-length edge gives NaN,
    // which fails the range test below and leaves the start corner.
    const float t = ds / (ds - de);
    qVec3 candidate = s.offset;
    if (t >= 0 && t < 1) candidate = {s.offset.x + t * dx, 0, s.offset.z + t * dz};
    const float d = (candidate.x - P.x) * (candidate.x - P.x) + (candidate.z - P.z) * (candidate.z - P.z);
    if (!found || d < bestDistance) {
      found = true;
      bestDistance = d;
      best = candidate;
      if (wallNormal) {
        float nx = s.position.z - e.position.z, nz = e.position.x - s.position.x;
        const float l = flatLength(nx, nz);
        if (l != 0) nx /= l, nz /= l;
        *wallNormal = {nx, 0, nz};
      }
    }
  }
  return best;
}

namespace {

// The crossings of P-T with the net's loop.
void queryNet(const InOutNet& net, InOutNetQuery* q) {
  const qVec3& P = *q->P;
  const qVec3& T = *q->T;
  // Wholly to one side of the net's box: no crossing, both points outside (even counts).
  if (std::max(P.x, T.x) < net.minX || std::min(P.x, T.x) > net.maxX || std::max(P.z, T.z) < net.minZ ||
      std::min(P.z, T.z) > net.maxZ)
    return;
  const int n = net.Count();
  for (int i = 0; i < n; ++i) {
    const int ia = i == 0 ? n - 1 : i - 1;
    const qVec3& a = net.points[ia].position;
    const qVec3& b = net.points[i].position;
    const float l = side(P, T, a), t = side(P, T, b);
    if (!((l < 0 && t > 0) || (l > 0 && t < 0))) continue;
    const float sp = side(a, b, P), st = side(a, b, T);
    // s is the crossing's place along P-T, 0 at P and 1 at T. Each point counts the crossings on
    // the ray from it through the other point and beyond, so an odd count means inside the loop.
    // With walls at x 4 and 6, P at 0 and T at 5, s is 0.8 and 1.2: pCount is 2, outside, and
    // tCount is 1, inside.
    const float s = sp / (sp - st);
    const bool pSide = s > 0, tSide = s < 1;
    if (pSide) ++q->pCount;
    if (tSide) ++q->tCount;
    if (pSide && tSide) {
      ++q->crossings;
      if (s < q->minS) {
        q->minS = s;
        q->minPrevious = ia;
        q->minCurrent = i;
      }
      if (s > q->maxS) {
        q->maxS = s;
        q->maxPrevious = ia;
        q->maxCurrent = i;
      }
    }
  }
}

float flatDistance(const qVec3& a, const qVec3& b) { return flatLength(b.x - a.x, b.z - a.z); }

}  // namespace

// ---- a set ---------------------------------------------------------------------------------------

void InOutNetSet::Add(std::unique_ptr<InOutNet> net) { nets.push_back(std::move(net)); }

// Leaves in query the net that decides the move: the one whose wall is met first, or, with no wall
// met, one that has both points on its wrong side. query keeps pointers to P and T, so they hold
// only as long as the caller's vectors.
void InOutNetSet::Query(const qVec3& P, const qVec3& T) {
  query = InOutNetQuery{};
  query.P = &P;
  query.T = &T;
  totalCrossings = 0;
  pWrongSide = tWrongSide = 0;
  lengthPT = 0;
  for (const auto& owned : nets) {
    const InOutNet& net = *owned;
    if (!net.active) continue;
    InOutNetQuery q;
    q.P = &P;
    q.T = &T;
    q.net = &net;
    queryNet(net, &q);
    // An odd count is inside the loop, so a net that holds points in is broken by an even one:
    // pCount 2 with inside 1 gives wrong.
    const uint8_t pWrong = ((q.pCount & 1) != 0) != (net.inside != 0);
    const uint8_t tWrong = ((q.tCount & 1) != 0) != (net.inside != 0);
    totalCrossings += q.crossings;
    if ((q.crossings == 0 && pWrong && tWrong) || (q.crossings >= 1 && q.minS < query.minS)) {
      query = q;
      pWrongSide = pWrong;
      tWrongSide = tWrong;
    }
  }
}

// Returns false with out untouched when no correction is made. Otherwise out is the nearest offset
// point if P is already on the wrong side, a stop short of the wall if T is behind a single
// crossing, or a step on the way round if the line goes through and out again.
bool InOutNetSet::Clamp(const qVec3& P, const qVec3& T, qVec3* out) {
  Query(P, T);
  if (totalCrossings == 0 && !(pWrongSide && tWrongSide)) return false;
  lengthPT = flatDistance(P, T);
  const InOutNet* net = query.net;
  if (pWrongSide && net) {
    *out = net->NearestOffsetPoint(P, &wallNormal);
    return true;
  }
  auto along = [&](float s) { return qVec3{P.x + (T.x - P.x) * s, P.y, P.z + (T.z - P.z) * s}; };
  const float back = lengthPT > 0 ? kInOutOffset / lengthPT : 0.0f;
  if (tWrongSide && totalCrossings == 1) {
    *out = along(query.maxS - back);
    return true;
  }
  if (!net || query.minCurrent < 0 || query.maxCurrent < 0) return false;
  A = along(query.minS - back);
  B = along(query.maxS + back);
  // The shorter way round: forward from the first crossing's far corner, else backward.
  const int n = net->Count();
  const auto& pts = net->points;
  float arc = 0;
  for (int i = query.minCurrent, steps = 0; i != query.maxPrevious && steps < n; i = (i + 1) % n, ++steps)
    arc += pts[i].length;
  const float e =
      flatDistance(A, pts[query.minCurrent].position) + arc + flatDistance(B, pts[query.maxPrevious].position);
  // e is the forward way from A to B; at half the perimeter or more the other way is taken. With a
  // perimeter of 40, e 15 goes forward and e 24 backward.
  const bool backward = 2 * e >= net->perimeter;
  // Each visible corner replaces the one before, so the result is the last corner on that way
  // round that P can see. With none in sight it stays at A, before the first wall.
  qVec3 result = A;
  if (backward) {
    for (int i = query.minPrevious, steps = 0; i != query.maxPrevious && steps < n; i = (i + n - 1) % n, ++steps)
      if (IsVisible(P, pts[i].offset)) result = pts[i].offset;
  } else {
    for (int i = query.minCurrent, steps = 0; i != query.maxCurrent && steps < n; i = (i + 1) % n, ++steps)
      if (IsVisible(P, pts[i].offset)) result = pts[i].offset;
  }
  *out = result;
  return true;
}

// The walls of all nets in the set block the view. A wall that just touches P or Q does not, since
// s must lie strictly between 0 and 1.
bool InOutNetSet::IsVisible(const qVec3& P, const qVec3& Q) const {
  for (const auto& owned : nets) {
    const InOutNet& net = *owned;
    if (std::max(P.x, Q.x) < net.minX || std::min(P.x, Q.x) > net.maxX || std::max(P.z, Q.z) < net.minZ ||
        std::min(P.z, Q.z) > net.maxZ)
      continue;
    const int n = net.Count();
    for (int i = 0; i < n; ++i) {
      const qVec3& a = net.points[i == 0 ? n - 1 : i - 1].position;
      const qVec3& b = net.points[i].position;
      const float l = side(P, Q, a), t = side(P, Q, b);
      if (!((l < 0 && t > 0) || (l > 0 && t < 0))) continue;
      const float sp = side(a, b, P), sq = side(a, b, Q);
      const float s = sp / (sp - sq);
      if (s > 0 && s < 1) return false;
    }
  }
  return true;
}

// Nets that share a name act as alternatives: with value 1 the type 1 nets of that name go active
// and its type 0 nets go inactive. Other names are left alone.
void InOutNetSet::SetActiveByName(const char* name, int value) {
  if (!name) return;
  for (const auto& net : nets)
    if (net->hasName && net->name == name) net->active = net->type == value ? 1 : 0;
}

void InOutNetSet::AddModelNode(gw_node* node, const qMat34& toWorld) {
  Model3D* model = node ? node->graphics_data : nullptr;
  if (!model || model->vertexCount <= 0 || !model->vertices) return;
  const char* name = node->description;
  // Drops the first seven characters: "inoutABgate" is kept as "gate", while "inoutAB" has nothing
  // after them and stays whole.
  if (std::strncmp(name, "inout", 5) == 0 && std::strlen(name) > 7) name += 7;
  // Zone switching is off for the ground queries and put back at the end; a return in between
  // would leave it off.
  const int savedZones = gModZoneSwitching;
  gModZoneSwitching = 0;
  std::vector<qVec3> world(model->vertexCount);
  for (int i = 0; i < model->vertexCount; ++i) world[i] = transformPoint(toWorld, model->vertices[i]);
  // Corners are set on the ground found from 100 above them and keep their model height without a
  // hit. The boundary tests ignore height; the view's walls start from it.
  if (gw_node* ground = GetMissionWorld()) {
    gw_di_result hits;
    for (qVec3& v : world) {
      if (gwDIPoint(ground, &hits, v.x, v.y + 100.0f, v.z) == 0 && hits.count > 0)
        v.y = SkiFindSupport(hits, v.y, 20.0f, false, nullptr, nullptr, nullptr);
    }
  }
  for (int p = 0; p < model->polygonCount; ++p) {
    const ModelPolygon& poly = model->polygons[p];
    const int count = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
    if ((poly.word & QPOLY_STRIP) || count < 3 || !poly.vertices) continue;
    bool inRange = true;
    // The net's constructor indexes world with these values unchecked, so a polygon with one bad
    // index is dropped whole.
    for (int i = 0; i < count; ++i) inRange = inRange && poly.vertices[i] >= 0 && poly.vertices[i] < model->vertexCount;
    if (!inRange) continue;
    Add(std::make_unique<InOutNet>(name, &poly, world.data()));
  }
  gModZoneSwitching = savedZones;
}

void InOutNetSet::AddSubtree(gw_node* root) {
  if (!root) return;
  // Depth first with an explicit stack (deep trees do not recurse); each entry carries the
  // transform of its parent's frame. The root starts from its own world transform.
  struct Entry {
    gw_node* node;
    qMat34 parent;
    bool isRoot;
  };
  std::vector<Entry> stack;
  stack.push_back({root, nodeToWorld(root), true});
  while (!stack.empty()) {
    const Entry e = stack.back();
    stack.pop_back();
    gw_node* n = e.node;
    qMat34 here = e.parent;
    bool visitChildren = false;
    switch (n->class_type) {
      case GW_CLASS_CAMERA:
      case GW_CLASS_SEQUENCE:
      case GW_CLASS_ANIMATE:
      case GW_CLASS_LIGHT:
      case GW_CLASS_SOUND:
      case GW_CLASS_SWITCH: visitChildren = true; break;
      case GW_CLASS_OBJECT3D:
        if (!(n->flags & GW_NODE_ACTIVE)) break;
        // The root's own matrix is already in the transform it was pushed with; composing it again
        // would apply it twice.
        if (!e.isRoot)
          if (const qMat34* own = gwNodeOwnMatrix(n)) here = compose(e.parent, *own);
        if (n->graphics_data) AddModelNode(n, here);
        visitChildren = true;
        break;
      case GW_CLASS_LOD: {
        if (!(n->flags & GW_NODE_ACTIVE)) break;
        const auto* lod = static_cast<const gw_lod*>(n->class_data);
        // A level that starts beyond distance 0 is skipped with its children, so farther versions
        // of a shape add no nets.
        if (lod && lod->near_sq > 0) break;
        if (n->graphics_data) AddModelNode(n, here);
        visitChildren = true;
        break;
      }
      default:
        qErrReport(QERR_WARNING, "QAiNetMechInOut", 0, "Unknown class type %d for node %s",
                   static_cast<int>(n->class_type), n->description);
        break;
    }
    if (!visitChildren) continue;
    // Pushed last to first so that the children are visited in order.
    for (int i = n->child_count - 1; i >= 0; --i)
      if (n->children[i]) stack.push_back({n->children[i], here, false});
  }
}

// ---- names ---------------------------------------------------------------------------------------

namespace {

struct InOutCampaignPlace {
  int operation = 0;  // 1..4, 0 when the record is no campaign's
  int mission = 0;    // 1-based
};

// The current record's operation and mission: its mission kind "c1" .. "c4" ("c4b" the fourth)
// and number.
InOutCampaignPlace InOutCurrentCampaignPlace() {
  CPilotRecord& r = MissionRecord();
  const int kind = r.GetMissionKind();
  InOutCampaignPlace place;
  // Kind indices of the chassis library: 0..3 the operations c1..c4, 4 the variant c4b.
  if (kind >= 0 && kind <= 3) place.operation = kind + 1;
  if (kind == 4) place.operation = 4;
  place.mission = r.GetMission();
  return place;
}

}  // namespace

// Kind 1 gives the numbered prefix "inoutm" with one set for each mission of the operation; kinds
// 2 and 4 give one exact name, "inoutia" or "inoutt", and a single set. Otherwise there is no
// prefix, and Match refuses every name.
InOutNetNameMatcher::InOutNetNameMatcher() {
  recordKind = IsPilotProfileCurrent() ? GetPilotRecordKind() : -1;
  const char* letters = nullptr;
  switch (recordKind) {
    case 1: {
      const InOutCampaignPlace place = InOutCurrentCampaignPlace();
      letters = "m";
      numbered = true;
      operation = place.operation;
      missionIndex = place.mission - 1;
      count = CMechLib::MissionsInOperation(place.operation);
      break;
    }
    case 2:
      letters = "ia";
      count = 1;
      break;
    case 4:
      letters = "t";
      count = 1;
      break;
    default: break;
  }
  if (letters) {
    std::snprintf(prefix, sizeof prefix, "inout%s", letters);
    prefixLength = static_cast<int32_t>(std::strlen(prefix));
    hasPrefix = true;
  }
}

// Gives the set index for a node name, negative for no match. In the numbered case "inoutm3" gives
// 2, while "inoutm" and "inoutm3x" leave number at 0 and give -1.
int InOutNetNameMatcher::Match(const char* name) const {
  if (!hasPrefix || !name) return -1;
  if (!numbered) return strcasecmp(name, prefix) == 0 ? 0 : -1;
  long number = 0;
  if (strncasecmp(name, prefix, prefixLength) == 0) {
    const char* rest = name + prefixLength;
    char* end = nullptr;
    errno = 0;
    // Base 0 follows the C prefixes, so "010" reads as 8 and "08" is refused at its second digit.
    const long read = std::strtol(rest, &end, 0);
    if (end != rest && *end == '\0' && errno == 0) number = read;
  }
  if (number < -0x7FFFFFFFL || number > 0x7FFFFFFFL) return -1;
  return static_cast<int>(number - 1);
}

// ---- the game's entry points ---------------------------------------------------------------------

std::unique_ptr<InOutNetSetList> InOutNetsBuild() {
  gw_node* inout = gwListFindNode(GW_LIST_ALL, "inout");
  if (!inout) return nullptr;
  gwListFlushUpdates();
  std::unique_ptr<InOutNetSetList> list;
  if (IsPilotProfileCurrent()) {
    const InOutNetNameMatcher matcher;
    if (matcher.hasPrefix && matcher.count > 0) {
      list = std::make_unique<InOutNetSetList>(matcher.count);
      for (int i = 0; i < inout->child_count; ++i) {
        gw_node* child = inout->children[i];
        if (!child) continue;
        const int index = matcher.Match(child->description);
        if (index >= 0 && index < matcher.count) (*list)[index].AddSubtree(child);
      }
    }
  }
  while (inout->parent_count > 0) gwNodeRemoveChild(inout->parents[0], inout);
  // The nets hold copies of the corners, so the tree is no longer needed; it goes even when no
  // list was made.
  gwNodeDeleteTree(inout);
  return list;
}

// Reads the mission from the current record, so the record must be set and the list built before
// the call. An index outside the list leaves active unchanged.
void InOutNetsSelect() {
  const InOutNetNameMatcher matcher;
  if (gInOutNets.list && matcher.missionIndex >= 0 && matcher.missionIndex < static_cast<int>(gInOutNets.list->size()))
    gInOutNets.active = &(*gInOutNets.list)[matcher.missionIndex];
}

bool InOutNetsClamp(CQEntity* entity, const qVec3* wanted, qVec3* out) {
  if (!entity || !wanted || !out) return false;
  CWorldEntity* w = entity->AsWorldEntity();
  CVehicle* vehicle = w ? w->AsVehicle() : nullptr;
  InOutContactRecord* record = nullptr;
  if (vehicle) {
    // Fields: latestFrame the frame of this request, previousFrame the last allowed one,
    // valid[0] the wrong-side verdict, valid[1] an allowed position is kept.
    record = vehicle->GetContactRecord();
    record->latestFrame = qVidFrameNumber;
    record->valid[0] = 0;
  }
  InOutNetSet* set = gInOutNets.active;
  if (!set) return false;
  const qVec3 P = *entity->GetWorldPosition();
  qVec3 r;
  const bool changed = set->Clamp(P, *wanted, &r);
  // Height comes from the request, since the offset points carry y 0.
  if (changed) *out = {r.x, wanted->y, r.z};
  if (record) {
    record->valid[0] = set->pWrongSide;
    record->normal = set->wallNormal;
    if (!set->pWrongSide) {
      record->point = P;
      record->valid[1] = 1;
      record->previousFrame = qVidFrameNumber;
    }
  }
  return changed;
}

void InOutNetsOnNodeEvent(QEffAnimation* animation, int code) {
  if (!animation || !gInOutNets.active) return;
  const char* name = nullptr;
  if (gw_node* root = qEffAnimGetNode(animation)) {
    name = root->description;
  } else if (QEffAnimation* a = qEffAnimValidate(animation)) {
    name = a->name;
  }
  if (!name) return;
  // 57 and 58 choose between types 1 and 0, and 59 and 60 between 3 and 2, so a pair of events
  // flips two nets of one name.
  const int value = code == 57 ? 1 : code == 58 ? 0 : code == 59 ? 3 : code == 60 ? 2 : 0;
  gInOutNets.active->SetActiveByName(name, value);
}

void InOutNetsReplace(std::unique_ptr<InOutNetSetList> list, int activeIndex) {
  // active points into the old list, which the next line destroys, so it is cleared first.
  gInOutNets.active = nullptr;
  gInOutNets.list = std::move(list);
  if (gInOutNets.list && activeIndex >= 0 && activeIndex < static_cast<int>(gInOutNets.list->size()))
    gInOutNets.active = &(*gInOutNets.list)[activeIndex];
}

bool InOutNetWorldListener::OnWorldLoaded() {
  InOutNetsReplace(InOutNetsBuild(), -1);
  return true;
}

bool InOutNetWorldListener::OnWorldUnloaded() {
  InOutNetsReplace(nullptr, -1);
  return true;
}

// ---- the developer view --------------------------------------------------------------------------

namespace {

// The walls of the points first .. first + count of the net (edges from the point before
// first, wrapping) into the model.
void addWalls(Model3D* model, const InOutNet& net, int first, int count) {
  Material* colour = (net.type == 0 || net.type == 2) ? qgeo_rgb_material(0, 0, 255) : qgeo_rgb_material(255, 255, 0);
  Material* red = qgeo_rgb_material(255, 0, 0);
  const int n = net.Count();
  // Starts one corner back, so count corners give count walls: with four corners and first 0, the
  // first wall runs from corner 3 to corner 0.
  qVec3 low = net.points[(first + n - 1) % n].position;
  qVec3 high{low.x, low.y + kWallHeight, low.z};
  auto tri = [&](qVec3 a, qVec3 b, qVec3 c, Material* m) {
    qVec3 v[3] = {a, b, c};
    gModModelAddPolygon(model, 3, v, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 0, nullptr, nullptr);
  };
  for (int k = 0; k < count; ++k) {
    const qVec3 p = net.points[(first + k) % n].position;
    const qVec3 p2{p.x, p.y + kWallHeight, p.z};
    // Each triangle goes in twice with opposite corner order, red one way round and the net's
    // colour the other, so the two sides of a wall can be told apart.
    tri(low, high, p, red);
    tri(p, high, low, colour);
    tri(p, high, p2, red);
    tri(p, p2, high, colour);
    low = p;
    high = p2;
  }
}

}  // namespace

gw_node* InOutNetView::BuildWalls(const InOutNetSet& set) {
  gw_node* root = gwObject3DNew();
  if (!root) return nullptr;
  // A net is placed whole into a model while 3 x its corners and those already there stay
  // below the budget; a net too large even for an empty model is split over several.
  const int maxCorners = (kViewModelBudget - 1) / 3;
  Model3D* model = nullptr;
  gw_node* node = nullptr;
  int used = 0;
  auto open = [&]() -> bool {
    node = gwObject3DNew();
    model = node ? gModModelNew() : nullptr;
    if (!node || !model) {
      if (node) gwNodeFree(node);
      node = nullptr;
      return false;
    }
    gwNodeSetModel(node, model);
    gwNodeAddChild(root, node);
    used = 0;
    return true;
  };
  bool ok = true;
  for (const auto& owned : set.nets) {
    const InOutNet& net = *owned;
    if (!net.active || net.Count() < 1) continue;
    // With 300 corners used, a net of 41 still fits (123 + 900 is 1023) and one of 42 opens a new
    // model. Clearing the pointer loses nothing, because the filled model hangs under root.
    if (model && 3 * net.Count() + 3 * used >= kViewModelBudget) model = nullptr;
    for (int first = 0; first < net.Count() && ok;) {
      if (!model && !(ok = open())) break;
      // A net of 400 corners takes 341 in the first model, finds no room left, and puts the other
      // 59 in the next.
      const int room = maxCorners - used;
      if (room <= 0) {
        model = nullptr;
        continue;
      }
      const int take = std::min(room, net.Count() - first);
      addWalls(model, net, first, take);
      used += take;
      first += take;
    }
    if (!ok) break;
  }
  gwNodeSetIntersectSurface(root, 0);
  return root;
}

// Does nothing while a view is up, so a changed set shows only after Hide and another Show. A
// mission without a set still gets a root, with no walls.
void InOutNetView::Show() {
  if (gInOutNets.viewRoot) return;
  gw_node* world = GetMissionWorld();
  if (!world) return;
  const InOutNetNameMatcher matcher;
  static const InOutNetSet empty;
  const InOutNetSet* set = &empty;
  if (gInOutNets.list && matcher.missionIndex >= 0 && matcher.missionIndex < static_cast<int>(gInOutNets.list->size()))
    set = &(*gInOutNets.list)[matcher.missionIndex];
  gw_node* root = BuildWalls(*set);
  if (!root) return;
  gInOutNets.viewRoot = root;
  gwNodeAddChild(world, root);
}

// The root is taken off its parents before deletion so that the world keeps no link to it, and the
// pointer is cleared so that Show can build again.
void InOutNetView::Hide() {
  gw_node* root = gInOutNets.viewRoot;
  if (!root) return;
  while (root->parent_count > 0) gwNodeRemoveChild(root->parents[0], root);
  gwNodeDeleteTree(root);
  gInOutNets.viewRoot = nullptr;
}

gw_node* InOutNetView::Root() { return gInOutNets.viewRoot; }
