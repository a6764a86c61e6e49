#include "aiRoute.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The search is a best-first search over states (order, position the next leg starts from):
// orders with a position are one state each, orders without one a state per position they
// are reached from. Each state keeps the shortest length found (float sums in chain order, the
// length of the chain itself) and, among equal lengths, the chain whose first differing link
// index is lower. States are taken in order of length plus a lower bound of the rest (a
// straight line, shortened so that float rounding never makes it overestimate), ties by that
// chain order, so every state taken is final. The chain found is the answer whenever it holds
// no order twice. One that does (possible only where positionless orders are revisited across
// exactly collinear places) has the shortest length all the same; the answer is then built
// link by link, taking at each order the lowest link after which a further search, kept off the
// orders already chosen, still reaches the goal with that length. Only if float rounding left
// no such link would the exhaustive search over simple chains settle it.

namespace {

constexpr float kBoundScale = 0.9999f;
constexpr int32_t kVehicle = -1;

struct State {
  int32_t order;   // index into the orders met
  int32_t anchor;  // order index whose position the next leg starts from, or kVehicle
  float g;
  double h;  // the bound of the rest, from the anchor
  int32_t parent;
  int32_t link;
  int32_t depth;
  bool settled;
};

struct HeapEntry {
  double f;
  float g;
  int32_t state, parent, link;
};

// What a search knows of each order it met, side by side so that a link costs one lookup.
struct OrderSlot {
  CAiOrder* order;
  const qVec3* position;
  int32_t placeState;  // an order with a position: its state in the pass placePass
  uint32_t placePass;
  uint8_t excluded;  // on the chain already
};

struct Scratch {
  uint32_t stamp = 0;
  std::vector<OrderSlot> orders;
  uint32_t pass = 0;
  std::vector<State> states;
  std::vector<HeapEntry> heap;
  std::unordered_map<uint64_t, int32_t> looseStates;
  std::vector<uint32_t> seen;
  std::vector<CAiOrder*> chain;
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

__attribute__((noinline)) int32_t NewOrderIndex(Scratch& s, CAiOrder* o) {
  o->searchStamp = s.stamp;
  o->searchIndex = static_cast<int32_t>(s.orders.size());
  s.orders.push_back({o, o->OwnPosition(), -1, 0, 0});
  return o->searchIndex;
}

inline int32_t OrderIndex(Scratch& s, CAiOrder* o) {
  if (o->searchStamp == s.stamp) [[likely]]
    return o->searchIndex;
  return NewOrderIndex(s, o);
}

// Path order of the chains (parent, link) and (parent2, link2), both parents settled: < 0 when
// the first is earlier.
int ComparePaths(const Scratch& s, int32_t a, int32_t la, int32_t b, int32_t lb) {
  while (a != b) {
    const int32_t da = a >= 0 ? s.states[a].depth : -1, db = b >= 0 ? s.states[b].depth : -1;
    if (da >= db) {
      la = s.states[a].link;
      a = s.states[a].parent;
    }
    if (db >= da) {
      lb = s.states[b].link;
      b = s.states[b].parent;
    }
  }
  return la - lb;
}

struct HeapLess {
  const Scratch* s;
  // std heaps keep the greatest on top: "less" means taken later.
  bool operator()(const HeapEntry& x, const HeapEntry& y) const {
    if (x.f != y.f) return x.f > y.f;
    return ComparePaths(*s, x.parent, x.link, y.parent, y.link) > 0;
  }
};

}  // namespace

float RouteLegLength(const qVec3* a, const qVec3* b) {
  const float dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool CRouteSearch::Begin(CAiPilot* p, COrderNet* n, CAiOrder* start, CAiOrder* g) {
  pilot = p;
  net = n;
  goal = g;
  return Search(start);
}

bool CRouteSearch::RecordIfBetter() {
  if (current.cost < best.cost) {
    best.entries = current.entries;
    best.cost = current.cost;
  }
  return true;
}

bool CRouteSearch::Search(CAiOrder* start) {
  found = false;
  best.Clear();
  current.Clear();
  best.cost = FLT_MAX;
  CVehicle* v = pilot ? pilot->GetVehicle() : nullptr;
  const qVec3* goalPos = goal ? goal->OwnPosition() : nullptr;
  if (!v || !net || !start || !goalPos) return false;
  position = v->GetWorldPosition();
  if (!net->SetSearchLock(true)) return false;
  const qVec3* from = position;
  if (qVecDistanceSq(goalPos, from) < 100.0f) {
    found = true;
    best.entries.push_back(start);
    best.cost = 0;
  } else {
    Run(start, from);
  }
  net->SetSearchLock(false);
  current.Clear();
  return found;
}

namespace {

// One best-first pass from (order, anchor) with the length g0 so far, over orders not
// excluded; the goal's state, or -1 when no chain reaches it within the limit.
int32_t BestFirst(Scratch& s, CAiPilot* pilot, CAiOrder* goal, int32_t fromOrder, int32_t fromAnchor,
                  const qVec3* vehiclePos, float g0, double limit) {
  if (++s.pass == 0) ++s.pass;
  s.states.clear();
  s.heap.clear();
  s.looseStates.clear();
  const qVec3* goalPos = goal->OwnPosition();
  auto bound = [&](const qVec3* p) { return static_cast<double>(RouteLegLength(p, goalPos) * kBoundScale); };
  auto anchorPos = [&](int32_t anchor) { return anchor == kVehicle ? vehiclePos : s.orders[anchor].position; };
  const double h0 = bound(anchorPos(fromAnchor));
  s.states.push_back({fromOrder, fromAnchor, g0, h0, -1, 0, 0, false});
  HeapLess less{&s};
  s.heap.push_back({static_cast<double>(g0) + h0, g0, 0, -1, 0});
  while (!s.heap.empty()) {
    std::pop_heap(s.heap.begin(), s.heap.end(), less);
    const HeapEntry e = s.heap.back();
    s.heap.pop_back();
    if (e.f > limit) break;
    State& st = s.states[e.state];
    if (st.settled || st.parent != e.parent || st.link != e.link || st.g != e.g) continue;
    st.settled = true;
    CAiOrder* order = s.orders[st.order].order;
    if (order == goal) return e.state;
    const int32_t here = e.state;
    // A place order's links are orders already (an empty link is the terminal order).
    CAiPlaceOrder* place = order->AsPlaceOrder();
    const int32_t count = order->LinkCount();
    const State cur = s.states[here];
    const qVec3* curAnchor = anchorPos(cur.anchor);
    for (int32_t i = 0; i < count; ++i) {
      CAiOrder* t = place ? place->links[i] : NodeAsOrder(order->Link(i));
      if (place && !t) t = TerminalOrder();
      if (!t) continue;
      const int32_t ti = OrderIndex(s, t);
      OrderSlot& slot = s.orders[ti];
      if (slot.excluded) continue;
      const qVec3* tp = slot.position;
      int32_t target = -1;
      uint64_t looseKey = 0;
      if (tp) {
        if (slot.placePass == s.pass) target = slot.placeState;
      } else {
        looseKey = (static_cast<uint64_t>(static_cast<uint32_t>(ti)) << 32) | static_cast<uint32_t>(cur.anchor);
        auto it = s.looseStates.find(looseKey);
        if (it != s.looseStates.end()) target = it->second;
      }
      if (target >= 0 && s.states[target].settled) continue;
      if (!t->CanPass(pilot, order)) continue;
      const float g = tp ? cur.g + RouteLegLength(curAnchor, tp) : cur.g;
      const int32_t anchor = tp ? ti : cur.anchor;
      double f;
      if (target < 0) {
        target = static_cast<int32_t>(s.states.size());
        const double h = bound(tp ? tp : curAnchor);
        s.states.push_back({ti, anchor, g, h, here, i, cur.depth + 1, false});
        if (tp) {
          slot.placeState = target;
          slot.placePass = s.pass;
        } else {
          s.looseStates.emplace(looseKey, target);
        }
        f = static_cast<double>(g) + h;
      } else {
        State& ts = s.states[target];
        if (g > ts.g || (g == ts.g && ComparePaths(s, here, i, ts.parent, ts.link) >= 0)) continue;
        ts.g = g;
        ts.parent = here;
        ts.link = i;
        ts.depth = cur.depth + 1;
        f = static_cast<double>(g) + ts.h;
      }
      s.heap.push_back({f, g, target, here, i});
      std::push_heap(s.heap.begin(), s.heap.end(), less);
    }
  }
  return -1;
}

}  // namespace

bool CRouteSearch::Run(CAiOrder* start, const qVec3* from) {
  Scratch& s = scratch();
  if (++s.stamp == 0) ++s.stamp;  // stamps never repeat within a run of 2^32 searches
  s.orders.clear();
  const int32_t startIndex = OrderIndex(s, start);
  if (start == goal) {  // the goal is reached before any leg
    found = true;
    best.cost = 0;
    return true;
  }
  s.orders[startIndex].excluded = 1;
  int32_t goalState = BestFirst(s, pilot, goal, startIndex, kVehicle, from, 0.0f, DBL_MAX);
  if (goalState < 0) return false;
  const float length = s.states[goalState].g;

  // The chain without the goal, start first.
  std::vector<CAiOrder*>& chain = s.chain;
  chain.clear();
  for (int32_t st = s.states[goalState].parent; st >= 0; st = s.states[st].parent)
    chain.push_back(s.orders[s.states[st].order].order);
  std::reverse(chain.begin(), chain.end());
  s.seen.assign(s.orders.size(), 0);
  bool simple = true;
  for (CAiOrder* o : chain) {
    if (s.seen[o->searchIndex]) simple = false;
    s.seen[o->searchIndex] = 1;
  }
  if (simple) {
    found = true;
    best.entries.assign(chain.begin(), chain.end());
    best.cost = length;
    return true;
  }

  // Link by link: the lowest link that still leads to the goal with the shortest length,
  // never back onto the chain chosen so far.
  chain.assign(1, start);
  CAiOrder* at = start;
  int32_t anchor = kVehicle;
  float g = 0;
  for (;;) {
    bool advanced = false;
    const int32_t count = at->LinkCount();
    for (int32_t i = 0; i < count && !advanced; ++i) {
      CAiOrder* t = NodeAsOrder(at->Link(i));
      if (!t) continue;
      const int32_t ti = OrderIndex(s, t);
      if (s.orders[ti].excluded || !t->CanPass(pilot, at)) continue;
      const qVec3* tp = s.orders[ti].position;
      const float tg = tp ? g + RouteLegLength(anchor == kVehicle ? from : s.orders[anchor].position, tp) : g;
      const int32_t tAnchor = tp ? ti : anchor;
      if (t == goal) {
        if (tg != length) continue;
        found = true;
        best.entries.assign(chain.begin(), chain.end());
        best.cost = length;
        return true;
      }
      s.orders[ti].excluded = 1;
      const int32_t reached = BestFirst(s, pilot, goal, ti, tAnchor, from, tg, static_cast<double>(length));
      if (reached >= 0 && s.states[reached].g == length) {
        chain.push_back(t);
        at = t;
        anchor = tAnchor;
        g = tg;
        advanced = true;
      } else {
        s.orders[ti].excluded = 0;
      }
    }
    if (!advanced) break;
  }
  // Float rounding left no simple chain of that length: the exhaustive search settles it.
  for (const OrderSlot& o : s.orders) o.order->SetMark(false);
  position = from;
  Expand(start);
  return found;
}

void CRouteSearch::Expand(CAiOrder* order) {
  if (order == goal) {
    found = true;
    RecordIfBetter();
    return;
  }
  if (order->IsMarked()) return;
  if (current.cost >= best.cost) return;
  if (current.cost + RouteLegLength(position, goal->OwnPosition()) * kBoundScale * kBoundScale > best.cost) return;
  order->SetMark(true);
  current.entries.push_back(order);
  const float savedCost = current.cost;
  const qVec3* savedPos = position;
  for (int32_t i = 0; i < order->LinkCount(); ++i) {
    CAiOrder* t = NodeAsOrder(order->Link(i));
    if (!t || !t->CanPass(pilot, order)) continue;
    if (const qVec3* tp = t->OwnPosition()) {
      current.cost += RouteLegLength(position, tp);
      position = tp;
    }
    Expand(t);
    current.cost = savedCost;
    position = savedPos;
  }
  current.entries.pop_back();
  order->SetMark(false);
}

bool CRouteSearch::IsRouteStillValid() {
  if (best.entries.empty() || !goal) return false;
  for (size_t i = 1; i < best.entries.size(); ++i)
    if (!best.entries[i]->CanPass(pilot, best.entries[i - 1])) return false;
  return goal->CanPass(pilot, best.entries.back());
}

void CRouteSearch::TrimTo(CAiOrder* order) {
  auto it = std::find(best.entries.begin(), best.entries.end(), order);
  best.entries.erase(best.entries.begin(), it);
}

CAiOrder* CRouteSearch::Next(CAiOrder* cur) {
  TrimTo(cur);
  if (best.entries.empty() || !IsRouteStillValid()) return nullptr;
  return NextAfterReplan(cur);
}

CAiOrder* CRouteSearch::NextAfterReplan(CAiOrder* cur) {
  TrimTo(cur);
  if (best.entries.empty()) return nullptr;
  best.entries.pop_front();
  return best.entries.empty() ? goal : best.entries.front();
}

bool RouteStart(RouteHolder& holder, CAiPilot* pilot, COrderNet* net, CAiOrder* start, CAiOrder* goal) {
  if (!holder) holder = std::make_unique<CRouteSearch>();
  const bool found = holder->Begin(pilot, net, start, goal);
  if (!found) holder.reset();
  return found;
}

CAiOrder* RouteNext(RouteHolder& holder, CAiOrder* current) {
  if (!holder) return nullptr;
  CAiOrder* next = holder->Next(current);
  if (!next && holder->Search(current)) next = holder->NextAfterReplan(current);
  if (!next) {
    holder.reset();
    return nullptr;
  }
  if (next == holder->goal) holder.reset();
  return next;
}

bool RouteStartForPilot(CAiPilot* pilot, COrderNet* net, CAiOrder* goal) {
  CAiPilotLayer* top = pilot ? pilot->TopLayer() : nullptr;
  if (!top || top->Net() != net || !goal || !goal->OwnPosition()) return false;
  CAiOrder* start = top->action ? top->action->CurrentOrder() : nullptr;
  if (!start) {
    if (pilot->LayerCount() < 2) return false;  // the bottom layer is never popped
    pilot->PopLayer();
    top = pilot->TopLayer();
    start = top && top->action ? top->action->CurrentOrder() : nullptr;
    if (!start) return false;
  }
  return RouteStart(pilot->routeHolder, pilot, net, start, goal);
}
