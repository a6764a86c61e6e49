// KORV3_BENCH_OWN_MAIN
// Route search on a net of 1000 place orders spread over a 2000 x 2000 square, each linked
// both ways to its 6 nearest neighbours: 10,000 searches between random pairs (the vehicle
// standing at the start), timed one by one, against the same queries through a plain A* over
// index arrays (binary heap, per-query stamps, nothing allocated), and searches toward a goal
// that no link reaches. Wall-clock microseconds on one core. A line before the last gives the
// same percentiles in the thread's processor time (a third run of the queries), which time
// spent running other processes does not inflate: on a shared machine a query in a hundred
// is easily interrupted by another process, which is what a wall-clock p99 then measures.
// Untimed, every route is then compared order by order with the plain A*'s path.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "ai/aiRoute.h"
#include "common/worldState.h"
#include "qClass.h"
#include "qModel.h"
#include "qUtil.h"
#include "standingVehicle.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchPilot : public CAiPilot {
 public:
  BenchPilot() : CAiPilot(nullptr, CAiPilotParams()) {}
  void AfterThink(float) override {}
};

class Place : public CAiPlaceOrder {
 public:
  void Release() override {}
};

// A* over the same places and links, the same float legs summed in the same order.
struct PlainAStar {
  struct Entry {
    float f;
    int node;
  };
  void Init(int n) {
    g.assign(n, 0);
    stamp.assign(n, 0);
    closed.assign(n, 0);
    heap.reserve(16 * n);
  }
  float Search(const std::vector<qVec3>& pos, const std::vector<std::vector<int>>& adj, const qVec3& from, int start,
               int goal) {
    ++query;
    heap.clear();
    auto h = [&](int i) { return RouteLegLength(&pos[i], &pos[goal]); };
    auto less = [](const Entry& a, const Entry& b) { return a.f > b.f; };
    stamp[start] = query;
    g[start] = 0;
    closed[start] = 0;
    heap.push_back({h(start), start});
    const qVec3* anchor0 = &from;
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), less);
      const Entry e = heap.back();
      heap.pop_back();
      if (closed[e.node] == query) continue;
      closed[e.node] = query;
      if (e.node == goal) return g[goal];
      const qVec3* at = e.node == start ? anchor0 : &pos[e.node];
      for (int t : adj[e.node]) {
        if (t == start) continue;
        const float ng = g[e.node] + RouteLegLength(at, &pos[t]);
        if (stamp[t] == query && (closed[t] == query || ng >= g[t])) continue;
        stamp[t] = query;
        g[t] = ng;
        heap.push_back({ng + h(t), t});
        std::push_heap(heap.begin(), heap.end(), less);
      }
    }
    return -1;
  }
  std::vector<float> g;
  std::vector<unsigned> stamp, closed;
  std::vector<Entry> heap;
  unsigned query = 0;
};

// The plain A*'s path for the untimed check of the routes: the same search keeping parents,
// written apart so that the timed one stays as it is.
std::vector<int> PlainPath(const std::vector<qVec3>& pos, const std::vector<std::vector<int>>& adj, const qVec3& from,
                           int start, int goal) {
  const size_t n = pos.size();
  std::vector<float> g(n, 0);
  std::vector<int> parent(n, -1);
  std::vector<char> seen(n, 0), closed(n, 0);
  using Open = std::pair<float, int>;
  std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;
  auto h = [&](int i) { return RouteLegLength(&pos[i], &pos[goal]); };
  seen[start] = 1;
  open.push({h(start), start});
  while (!open.empty()) {
    const int node = open.top().second;
    open.pop();
    if (closed[node]) continue;
    closed[node] = 1;
    if (node == goal) {
      std::vector<int> path{goal};
      while (path.back() != start) path.push_back(parent[path.back()]);
      return {path.rbegin(), path.rend()};
    }
    const qVec3* at = node == start ? &from : &pos[node];
    for (int t : adj[node]) {
      if (t == start) continue;
      const float ng = g[node] + RouteLegLength(at, &pos[t]);
      if (seen[t] && (closed[t] || ng >= g[t])) continue;
      seen[t] = 1;
      g[t] = ng;
      parent[t] = node;
      open.push({ng + h(t), t});
    }
  }
  return {};
}

double cpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main() {
  constexpr int kNodes = 1000, kNeighbours = 6, kQueries = 10000;
  gClsInit();
  gClsStartScene();
  gModInit();
  gModCreateModelArray();
  gw_node* world = gwWorldNew();
  gwWorldSetOrigin(world, 0, 0);
  gwWorldSetExtents(world, 2000.0f, -2000.0f);
  gwWorldSetPartition(world, 500, -500);
  SetMissionWorld(world);

  std::mt19937 rng(1000);
  std::uniform_real_distribution<float> coord(0, 2000);
  std::vector<qVec3> pos(kNodes + 1);
  for (int i = 0; i < kNodes; ++i) pos[i] = {coord(rng), 0, -coord(rng)};
  pos[kNodes] = {1000, 0, -1000};  // the cut-off goal: links out, none in
  std::vector<std::vector<int>> adj(kNodes + 1);
  auto link = [&](int a, int b) {
    if (std::find(adj[a].begin(), adj[a].end(), b) == adj[a].end()) adj[a].push_back(b);
  };
  for (int i = 0; i < kNodes; ++i) {
    std::vector<std::pair<float, int>> d;
    for (int j = 0; j < kNodes; ++j)
      if (j != i) d.push_back({qVecDistanceSq(&pos[i], &pos[j]), j});
    std::partial_sort(d.begin(), d.begin() + kNeighbours, d.end());
    for (int k = 0; k < kNeighbours; ++k) {
      link(i, d[k].second);
      link(d[k].second, i);
    }
  }
  for (int k = 0; k < kNeighbours; ++k) link(kNodes, k);

  std::vector<Place> places(kNodes + 1);
  std::vector<CAiOrder*> orders;
  for (int i = 0; i <= kNodes; ++i) {
    places[i].position = pos[i];
    for (int t : adj[i]) places[i].links.push_back(&places[t]);
    orders.push_back(&places[i]);
  }
  COrderNet net(7, orders.data(), kNodes + 1);

  gw_node* node = gwObject3DNew();
  gwNodeAddChild(world, node);
  auto* vehicle = new korv3test::StandingVehicle<CVehicle>(node, 2);
  BenchPilot pilot;
  pilot.SetOwner(vehicle);
  auto placeVehicle = [&](const qVec3& p) {
    gwObject3DSetTranslate(node, p.x, p.y, p.z);
    vehicle->Update();
  };

  std::vector<std::pair<int, int>> pairs;
  for (int q = 0; q < kQueries; ++q) {
    const int a = static_cast<int>(rng() % kNodes);
    int b = static_cast<int>(rng() % kNodes);
    if (b == a) b = (b + 1) % kNodes;
    pairs.push_back({a, b});
  }

  PlainAStar plain;
  plain.Init(kNodes + 1);
  std::vector<double> mine, theirs, mineCpu, theirsCpu;
  int disagree = 0;
  RouteHolder holder;
  for (int pass = 0; pass < 2; ++pass) {  // the first pass warms the caches and scratch space
    mine.clear();
    theirs.clear();
    disagree = 0;
    for (auto [a, b] : pairs) {
      placeVehicle(pos[a]);
      const qVec3 from = *vehicle->GetWorldPosition();
      auto t0 = Clock::now();
      const bool found = RouteStart(holder, &pilot, &net, orders[a], orders[b]);
      auto t1 = Clock::now();
      const float cost = plain.Search(pos, adj, from, a, b);
      auto t2 = Clock::now();
      mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      theirs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
      if (!found || (qVecDistanceSq(&pos[b], &from) >= 100.0f && holder->best.cost != cost)) ++disagree;
    }
  }
  for (auto [a, b] : pairs) {  // the same queries in processor time
    placeVehicle(pos[a]);
    const qVec3 from = *vehicle->GetWorldPosition();
    const double c0 = cpuMicros();
    RouteStart(holder, &pilot, &net, orders[a], orders[b]);
    const double c1 = cpuMicros();
    plain.Search(pos, adj, from, a, b);
    const double c2 = cpuMicros();
    mineCpu.push_back(c1 - c0);
    theirsCpu.push_back(c2 - c1);
  }
  // The routes themselves, order by order, against the plain A*'s paths (untimed).
  int routesDiffering = 0;
  for (auto [a, b] : pairs) {
    placeVehicle(pos[a]);
    const qVec3 from = *vehicle->GetWorldPosition();
    if (qVecDistanceSq(&pos[b], &from) < 100.0f) continue;  // the start alone, no search
    const bool found = RouteStart(holder, &pilot, &net, orders[a], orders[b]);
    const std::vector<int> path = PlainPath(pos, adj, from, a, b);
    std::vector<CAiOrder*> expected;
    for (int i : path) expected.push_back(orders[i]);
    if (!expected.empty()) expected.pop_back();  // the route holds the orders before the goal
    if (found != !path.empty() || (found && !std::equal(holder->best.entries.begin(), holder->best.entries.end(),
                                                        expected.begin(), expected.end())))
      ++routesDiffering;
  }
  std::vector<double> cut;
  for (int q = 0; q < 100; ++q) {
    placeVehicle(pos[q]);
    auto t0 = Clock::now();
    RouteStart(holder, &pilot, &net, orders[q], orders[kNodes]);
    cut.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::printf("route lengths differing from the plain A*: %d of %d\n", disagree, kQueries);
  std::printf("routes differing from the plain A*'s, order by order: %d of %d\n", routesDiffering, kQueries);
  std::printf("processor time: p50 %.1f us, p99 %.1f us, plain A* p99 %.1f us\n", Percentile(mineCpu, 0.5),
              Percentile(mineCpu, 0.99), Percentile(theirsCpu, 0.99));
  std::printf("routeSearch: %d nodes, p50 %.1f us, p99 %.1f us, plain A* p99 %.1f us, unreachable %.1f us\n", kNodes,
              Percentile(mine, 0.5), Percentile(mine, 0.99), Percentile(theirs, 0.99), Percentile(cut, 0.5));
  holder.reset();
  delete vehicle;
  SetMissionWorld(nullptr);
  gClsTerminate();
  gModShutdown();
  return 0;
}
