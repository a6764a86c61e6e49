#include "ai/aiRoute.h"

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

// A state of the search, 32 bytes so that two share a cache line. Its key in the open heap is
// g + h in double, which holds both floats' sum exactly.
struct State {
  int32_t order;   // index into the orders met
  int32_t anchor;  // order index whose position the next leg starts from, or kVehicle
  float g;
  float h;  // the bound of the rest, from the anchor
  int32_t parent;
  int32_t link;
  int32_t depth;
  int32_t heapPos;  // the state's place in the open heap; kSettled once taken from it
};
constexpr int32_t kSettled = -1;

struct HeapEntry {
  double f;  // the state's key, kept here so that most comparisons stay in the heap
  int32_t state;
};

// What a search knows of each order it met, side by side so that a link costs one lookup: the
// own position copied in, so that a leg reads no order.
struct alignas(32) OrderSlot {  // two to a cache line
  qVec3 position;
  int32_t placeState;  // an order with a position: its state in the pass placePass
  uint32_t placePass;
  uint32_t settledPass;  // the pass in which that state was settled
  uint8_t hasPosition;
  uint8_t excluded;  // on the chain already
};

// A growable array of plain records whose room is made before a loop fills it, so that the
// loop only stores.
template <class T>
class Buffer {
 public:
  int32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  T* data() { return data_.get(); }
  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  // Room for n more records.
  void Reserve(int32_t n) {
    if (size_ + n > capacity_) [[unlikely]]
      Grow(size_ + n);
  }
  // Only within the room reserved.
  void Add(const T& v) { data_[size_++] = v; }
  void PopBack() { --size_; }

 private:
  __attribute__((noinline)) void Grow(int32_t need) {
    const int32_t capacity = std::max(need, std::max(64, 2 * capacity_));
    std::unique_ptr<T[]> grown(new T[static_cast<size_t>(capacity)]);
    std::copy(data_.get(), data_.get() + size_, grown.get());
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  std::unique_ptr<T[]> data_;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
};

struct Scratch {
  uint32_t stamp = 0;
  Buffer<OrderSlot> orders;
  Buffer<CAiOrder*> orderOf;  // beside orders: the order of each slot
  uint32_t pass = 0;
  Buffer<State> states;
  Buffer<HeapEntry> heap;  // open states, a 4-ary heap by (f, chain order), each once
  std::unordered_map<uint64_t, int32_t> looseStates;
  std::vector<uint32_t> seen;
  std::vector<CAiOrder*> chain;
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// Only within the room reserved for one more order.
int32_t NewOrderIndex(Scratch& s, CAiOrder* o) {
  o->searchStamp = s.stamp;
  o->searchIndex = s.orders.size();
  const qVec3* p = o->OwnPosition();
  s.orders.Add({p ? *p : qVec3{}, -1, 0, 0, static_cast<uint8_t>(p != nullptr), 0});
  s.orderOf.Add(o);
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

// Whether open entry x is taken before open entry y: the lower f, then the earlier chain.
inline bool TakenBefore(const Scratch& s, const HeapEntry& x, const HeapEntry& y) {
  if (x.f != y.f) return x.f < y.f;
  const State& a = s.states[x.state];
  const State& b = s.states[y.state];
  return ComparePaths(s, a.parent, a.link, b.parent, b.link) < 0;
}

inline void HeapUp(Scratch& s, int32_t pos, double f) {
  HeapEntry* heap = s.heap.data();
  State* states = s.states.data();
  const HeapEntry e{f, heap[pos].state};
  while (pos > 0) {
    const int32_t up = (pos - 1) >> 2;
    if (!TakenBefore(s, e, heap[up])) break;
    heap[pos] = heap[up];
    states[heap[pos].state].heapPos = pos;
    pos = up;
  }
  heap[pos] = e;
  states[e.state].heapPos = pos;
}

// The first of the four children from first on, all in the heap: the lowest f picked without
// branches; only equal keys, rare outside grids, and keys that do not compare (a NaN from a
// broken position) take the loop with the chain order.
inline int32_t FirstOfFour(const Scratch& s, const HeapEntry* heap, int32_t first) {
  const double f0 = heap[first].f, f1 = heap[first + 1].f, f2 = heap[first + 2].f, f3 = heap[first + 3].f;
  const int32_t c01 = f1 < f0 ? first + 1 : first;
  const double m01 = f1 < f0 ? f1 : f0;
  const int32_t c23 = f3 < f2 ? first + 3 : first + 2;
  const double m23 = f3 < f2 ? f3 : f2;
  const int32_t child = m23 < m01 ? c23 : c01;
  const double m = m23 < m01 ? m23 : m01;
  const int equal = (f0 == m) + (f1 == m) + (f2 == m) + (f3 == m);
  const bool ordered = (f0 >= m) & (f1 >= m) & (f2 >= m) & (f3 >= m);
  if (equal == 1 && ordered) [[likely]]
    return child;
  int32_t best = first;
  for (int32_t c = first + 1; c < first + 4; ++c)
    if (TakenBefore(s, heap[c], heap[best])) best = c;
  return best;
}

int32_t HeapPop(Scratch& s) {
  HeapEntry* heap = s.heap.data();
  State* states = s.states.data();
  const int32_t top = heap[0].state;
  const HeapEntry last = heap[s.heap.size() - 1];
  s.heap.PopBack();
  const int32_t n = s.heap.size();
  states[top].heapPos = kSettled;
  if (n == 0) return top;
  int32_t pos = 0;
  for (;;) {
    const int32_t first = 4 * pos + 1;
    if (first >= n) break;
    int32_t child;
    if (first + 4 <= n) [[likely]] {
      child = FirstOfFour(s, heap, first);
    } else {
      child = first;
      for (int32_t c = first + 1; c < n; ++c)
        if (TakenBefore(s, heap[c], heap[child])) child = c;
    }
    if (!TakenBefore(s, heap[child], last)) break;
    heap[pos] = heap[child];
    states[heap[pos].state].heapPos = pos;
    pos = child;
  }
  heap[pos] = last;
  states[last.state].heapPos = pos;
  return top;
}

inline float LegLength(const qVec3* a, const qVec3* b) {
  const float dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

float RouteLegLength(const qVec3* a, const qVec3* b) { return LegLength(a, b); }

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
  const uint32_t pass = s.pass;
  s.states.clear();
  s.heap.clear();
  if (!s.looseStates.empty()) s.looseStates.clear();
  const qVec3 goalPos = *goal->OwnPosition();
  auto bound = [&](const qVec3* p) { return LegLength(p, &goalPos) * kBoundScale; };
  auto anchorPos = [&](int32_t anchor) { return anchor == kVehicle ? vehiclePos : &s.orders[anchor].position; };
  const float h0 = bound(anchorPos(fromAnchor));
  s.states.Reserve(1);
  s.heap.Reserve(1);
  s.states.Add({fromOrder, fromAnchor, g0, h0, -1, 0, 0, 0});
  s.heap.Add({static_cast<double>(g0) + static_cast<double>(h0), 0});
  while (!s.heap.empty()) {
    if (s.heap[0].f > limit) break;
    const int32_t here = HeapPop(s);
    const State st = s.states[here];
    OrderSlot& hereSlot = s.orders[st.order];
    if (hereSlot.placePass == pass && hereSlot.placeState == here) hereSlot.settledPass = pass;
    CAiOrder* order = s.orderOf[st.order];
    if (order == goal) return here;
    const int32_t nextDepth = st.depth + 1;
    const qVec3 cur = *anchorPos(st.anchor);
    // A place order's links are orders already (an empty link is the terminal order).
    CAiPlaceOrder* place = order->AsPlaceOrder();
    const int32_t count = place ? static_cast<int32_t>(place->links.size()) : order->LinkCount();
    CAiOrder* const* links = place ? place->links.data() : nullptr;
    s.states.Reserve(count);  // each link adds at most one state
    s.heap.Reserve(count);
    s.orders.Reserve(count);  // and meets at most one order
    s.orderOf.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
      CAiOrder* t = links ? links[i] : NodeAsOrder(order->Link(i));
      if (!t) {
        if (!links) continue;
        t = TerminalOrder();
      }
      const int32_t ti = OrderIndex(s, t);
      OrderSlot& slot = s.orders[ti];
      if (slot.hasPosition) [[likely]] {
        // One state per place. Whether the link is skipped (settled, excluded, or no shorter)
        // is worked out without branches and decided by one; about two links in three are.
        const bool met = slot.placePass == pass;
        State& ts = s.states[met ? slot.placeState : 0];  // state 0 stands in when not met
        const float g = st.g + LegLength(&cur, &slot.position);
        const bool settled = met & (slot.settledPass == pass);
        const bool longer = met & (g > ts.g);
        if (settled | longer | (slot.excluded != 0)) continue;
        if (met & (g == ts.g)) [[unlikely]] {
          if (ComparePaths(s, here, i, ts.parent, ts.link) >= 0) continue;
        }
        if (!t->CanPass(pilot, order)) continue;
        if (!met) {
          const int32_t target = s.states.size();
          const float h = bound(&slot.position);
          s.states.Add({ti, ti, g, h, here, i, nextDepth, 0});
          slot.placeState = target;
          slot.placePass = pass;
          s.heap.Add({0, target});
          HeapUp(s, s.heap.size() - 1, static_cast<double>(g) + static_cast<double>(h));
          continue;
        }
        // A shorter length, or the same through an earlier chain: the key only falls.
        ts.g = g;
        ts.parent = here;
        ts.link = i;
        ts.depth = nextDepth;
        HeapUp(s, ts.heapPos, static_cast<double>(g) + static_cast<double>(ts.h));
        continue;
      }
      if (slot.excluded) continue;
      // An order without a position: a state per anchor it is reached from.
      const uint64_t looseKey =
          (static_cast<uint64_t>(static_cast<uint32_t>(ti)) << 32) | static_cast<uint32_t>(st.anchor);
      auto it = s.looseStates.find(looseKey);
      const int32_t target = it != s.looseStates.end() ? it->second : -1;
      if (target >= 0 && s.states[target].heapPos == kSettled) continue;
      if (!t->CanPass(pilot, order)) continue;
      const float g = st.g;
      if (target < 0) {
        const int32_t added = s.states.size();
        const float h = bound(&cur);
        s.states.Add({ti, st.anchor, g, h, here, i, nextDepth, 0});
        s.looseStates.emplace(looseKey, added);
        s.heap.Add({0, added});
        HeapUp(s, s.heap.size() - 1, static_cast<double>(g) + static_cast<double>(h));
        continue;
      }
      State& ts = s.states[target];
      if (g > ts.g || (g == ts.g && ComparePaths(s, here, i, ts.parent, ts.link) >= 0)) continue;
      ts.g = g;
      ts.parent = here;
      ts.link = i;
      ts.depth = nextDepth;
      HeapUp(s, ts.heapPos, static_cast<double>(g) + static_cast<double>(ts.h));
    }
  }
  return -1;
}

}  // namespace

bool CRouteSearch::Run(CAiOrder* start, const qVec3* from) {
  Scratch& s = scratch();
  if (++s.stamp == 0) ++s.stamp;  // stamps never repeat within a run of 2^32 searches
  s.orders.clear();
  s.orderOf.clear();
  s.orders.Reserve(1);
  s.orderOf.Reserve(1);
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
    chain.push_back(s.orderOf[s.states[st].order]);
  std::reverse(chain.begin(), chain.end());
  // A place has one state, so only an order without a position can be on the chain twice.
  bool simple = true;
  if (!s.looseStates.empty()) {
    s.seen.assign(static_cast<size_t>(s.orders.size()), 0);
    for (CAiOrder* o : chain) {
      if (s.seen[o->searchIndex]) simple = false;
      s.seen[o->searchIndex] = 1;
    }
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
      s.orders.Reserve(1);
      s.orderOf.Reserve(1);
      const int32_t ti = OrderIndex(s, t);
      if (s.orders[ti].excluded || !t->CanPass(pilot, at)) continue;
      const qVec3* tp = s.orders[ti].hasPosition ? &s.orders[ti].position : nullptr;
      const float tg = tp ? g + RouteLegLength(anchor == kVehicle ? from : &s.orders[anchor].position, tp) : g;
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
  for (CAiOrder* o : s.orderOf) o->SetMark(false);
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
