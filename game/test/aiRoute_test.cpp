// Route search: the chain it finds against a plain exhaustive search over simple chains on
// thousands of random nets, the route handed out order by order, gates closing on it, locked
// nets, the pilot's start, and nets whose exhaustive search would never end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <random>
#include <unordered_set>

#include "ai/aiRoute.h"
#include "aiFixture.h"

namespace {

using korv3test::AiTest;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;
using korv3test::TestPlace;

// An order without a position, with any number of links and a gate.
class LooseOrder : public CAiOrder {
 public:
  int32_t LinkCount() override { return static_cast<int32_t>(links.size()); }
  // An index out of range gives the terminal order and not null, so callers get a node for any
  // index.
  CQPathNode* Link(int32_t i) override { return i >= 0 && i < LinkCount() ? links[i] : TerminalOrder(); }
  bool CanPass(CAiPilot*, CQPathNode*) override { return open; }
  // The tests own these orders, so there is nothing to free here.
  void Release() override {}
  std::vector<CAiOrder*> links;
  bool open = true;
};

// The search as first written: depth first over every simple chain, cut where the chain is no
// shorter than the best one found.
class ExhaustiveSearch {
 public:
  // The goal must have a position, because Search measures the distance to it without a check.
  ExhaustiveSearch(CAiPilot* pilot, CAiOrder* goal) : pilot_(pilot), goal_(goal) {}
  bool Search(CAiOrder* start, const qVec3* from) {
    position_ = from;
    // Closer than 10 units (100 squared) the answer is the start alone, without following any
    // link. The best cost then stays at FLT_MAX, so such a result cannot be compared by cost.
    if (qVecDistanceSq(goal_->OwnPosition(), from) < 100.0f) {
      best = {start};
      return found = true;
    }
    Expand(start);
    return found;
  }
  std::vector<CAiOrder*> best;
  float bestCost = FLT_MAX;
  bool found = false;

 private:
  // Extends the current chain by one order and tries its links in turn, keeping the chain, its
  // length and the last position in members that are put back on the way out. The goal is never
  // added to the path, so a result runs from the start to the last order before the goal.
  void Expand(CAiOrder* order) {
    if (order == goal_) {
      found = true;
      // A strict comparison keeps the first of several equal chains. As links are tried in index
      // order, ties go to the lower link, which is the rule the real search must match.
      if (cost_ < bestCost) {
        best = path_;
        bestCost = cost_;
      }
      return;
    }
    // An order already in the chain is refused, which keeps chains simple. The cut by cost holds
    // as long as no leg has a negative length, since a chain then never gets shorter.
    if (marked_.count(order) || cost_ >= bestCost) return;
    marked_.insert(order);
    path_.push_back(order);
    const float savedCost = cost_;
    const qVec3* savedPos = position_;
    for (int32_t i = 0; i < order->LinkCount(); ++i) {
      CAiOrder* t = NodeAsOrder(order->Link(i));
      // The gate asked is that of the order being entered, with the order it is entered from. The
      // start is never asked, so a closed gate there does not matter.
      if (!t || !t->CanPass(pilot_, order)) continue;
      // An order without a position adds no length and leaves the last position standing. Going
      // from (0, 0) through one to (0, -40) costs a single leg of 40.
      if (const qVec3* p = t->OwnPosition()) {
        cost_ += RouteLegLength(position_, p);
        position_ = p;
      }
      Expand(t);
      // Both values are restored for the next link, also when the last step changed neither.
      cost_ = savedCost;
      position_ = savedPos;
    }
    path_.pop_back();
    // Unmarking lets other chains pass through this order again.
    marked_.erase(order);
  }
  CAiPilot* pilot_;
  CAiOrder* goal_;
  const qVec3* position_ = nullptr;
  float cost_ = 0;
  std::vector<CAiOrder*> path_;
  std::unordered_set<CAiOrder*> marked_;
};

class RouteTest : public AiTest {
 protected:
  // The base fixture is set up first. The vehicle then stands at the origin, from where the routes
  // are measured unless a test moves it.
  void SetUp() override {
    AiTest::SetUp();
    vehicle_ = drive(&pilot_, 0, 0);
  }
  // The two order classes keep their links in separate members, so each is tried. An order of
  // another type is left without the link.
  static void Link(CAiOrder* from, CAiOrder* to) {
    if (auto* p = dynamic_cast<TestPlace*>(from)) p->links.push_back(to);
    if (auto* l = dynamic_cast<LooseOrder*>(from)) l->links.push_back(to);
  }
  // An empty holder gives an empty list, and the entries are copied so that they can be compared
  // after the holder changes.
  static std::vector<CAiOrder*> Route(const RouteHolder& h) {
    return h ? std::vector<CAiOrder*>(h->best.entries.begin(), h->best.entries.end()) : std::vector<CAiOrder*>{};
  }
  RecordingPilot pilot_;
  DrivingVehicle* vehicle_ = nullptr;
};

TEST_F(RouteTest, AgreesWithTheExhaustiveSearchOnRandomNets) {
  // The seed is fixed, so a round named in a failure can be run again with the same net.
  std::mt19937 rng(42);
  int found = 0, ties = 0;
  for (int round = 0; round < 4000; ++round) {
    const bool grid = round % 2 == 1;  // integer places on a coarse grid: many equal lengths
    auto coord = [&] {
      return grid ? 20.0f * static_cast<float>(rng() % 5) : std::uniform_real_distribution<float>(-300, 300)(rng);
    };
    // From 2 to 12 orders, few enough for the exhaustive search to finish in each of 4000 rounds.
    const int n = 2 + static_cast<int>(rng() % 11);
    std::vector<std::unique_ptr<CAiOrder>> owned;
    std::vector<CAiOrder*> orders;
    std::vector<CAiOrder*> placed;
    for (int i = 0; i < n; ++i) {
      // About one order in four has no position, and about one gate in eight is closed.
      if (rng() % 4 == 0) {
        auto* o = new LooseOrder;
        o->open = rng() % 8 != 0;
        owned.emplace_back(o);
      } else {
        auto* o = new TestPlace(coord(), coord());
        o->open = rng() % 8 != 0;
        owned.emplace_back(o);
        // Goals are chosen from this list, because a goal needs a position. A net without any is
        // skipped.
        placed.push_back(o);
      }
      orders.push_back(owned.back().get());
    }
    if (placed.empty()) continue;
    for (CAiOrder* o : orders) {
      const int links = static_cast<int>(rng() % 5);
      for (int k = 0; k < links; ++k) Link(o, orders[rng() % n]);  // self-links and duplicates too
    }
    COrderNet net(7, orders.data(), n);
    CAiOrder* goal = placed[rng() % placed.size()];
    vehicle_->Place(coord() + (grid ? 0 : 0.0f), coord(), 0);
    // A vehicle within 10 units of the goal would skip the search altogether. No place lies beyond
    // 300 on either axis, so (400, 400) is far enough from all of them.
    if (qVecDistanceSq(goal->OwnPosition(), vehicle_->GetWorldPosition()) < 100.0f) vehicle_->Place(400, 400, 0);

    ExhaustiveSearch plain(&pilot_, goal);
    const bool expected = plain.Search(orders[0], vehicle_->GetWorldPosition());
    RouteHolder holder;
    const bool got = RouteStart(holder, &pilot_, &net, orders[0], goal);
    ASSERT_EQ(got, expected) << "round " << round;
    if (!got) continue;
    ++found;
    // The same orders are required and not just the same length, so the choice between equal
    // chains is tested too.
    ASSERT_EQ(Route(holder), plain.best) << "round " << round;
    // The costs are compared exactly, without a tolerance, so both searches have to add the same
    // legs in the same order.
    ASSERT_EQ(holder->best.cost, plain.bestCost) << "round " << round;
    // Counts the solved grid rounds, where equal lengths are likely; it does not check that a tie
    // occurred.
    ties += grid;
  }
  // Makes sure that enough rounds had a route. If nearly all nets were unsolvable, the comparisons
  // above would prove little.
  EXPECT_GT(found, 1000);
  EXPECT_GT(ties, 300);
}

// A 5 x 5 grid of places, each linked in a shuffled order to some neighbours and to a door
// without a position that leads on to all of them: open sets wide enough to fill the search's
// heap, many equal lengths, and doors whose keys equal their place's.
TEST_F(RouteTest, AgreesWithTheExhaustiveSearchOnShuffledGridsWithDoors) {
  constexpr int kSide = 5, kPlaces = kSide * kSide;
  std::mt19937 rng(5);
  int ties = 0;
  for (int round = 0; round < 150; ++round) {
    std::vector<std::unique_ptr<TestPlace>> places;
    std::vector<std::unique_ptr<LooseOrder>> doors;
    std::vector<CAiOrder*> orders;
    for (int i = 0; i < kPlaces; ++i) {
      places.push_back(
          std::make_unique<TestPlace>(20.0f * static_cast<float>(i % kSide), 20.0f * static_cast<float>(i / kSide)));
      places.back()->open = rng() % 12 != 0;
      orders.push_back(places.back().get());
    }
    for (int i = 0; i < kPlaces; ++i) {
      // The doors follow the places in the list, so index i is a place below 25 and the door of
      // place i is at 25 + i.
      doors.push_back(std::make_unique<LooseOrder>());
      orders.push_back(doors.back().get());
    }
    for (int i = 0; i < kPlaces; ++i) {
      const int x = i % kSide, y = i / kSide;
      std::vector<CAiOrder*>& out = doors[i]->links;
      // The tests at the edges keep the links on the grid: place 5 is at x = 0 and gets no link to
      // place 4, which is at the end of the row before.
      if (x > 0) out.push_back(orders[i - 1]);
      if (x + 1 < kSide) out.push_back(orders[i + 1]);
      if (y > 0) out.push_back(orders[i - kSide]);
      if (y + 1 < kSide) out.push_back(orders[i + kSide]);
      std::shuffle(out.begin(), out.end(), rng);
      std::vector<CAiOrder*>& links = places[i]->links;
      for (CAiOrder* o : out)
        if (rng() % 2) links.push_back(o);
      // A door is linked in about two cases of three, so many neighbours can be reached both
      // directly and through it at the same cost.
      if (rng() % 3) links.push_back(doors[i].get());
      std::shuffle(links.begin(), links.end(), rng);
    }
    COrderNet net(7, orders.data(), static_cast<int32_t>(orders.size()));
    const int start = static_cast<int>(rng() % kPlaces);
    int goal = static_cast<int>(rng() % kPlaces);
    // A step of 7 can never lead back to the start on 25 places; 24, for instance, becomes 6.
    if (goal == start) goal = (goal + 7) % kPlaces;
    // A closed gate on the goal would make the round unsolvable, so it is opened after the draw.
    places[goal]->open = true;
    // The vehicle stands on the start place. The next places are 20 units away, so the shortcut
    // near the goal does not apply.
    vehicle_->Place(places[start]->position.x, places[start]->position.z, 0);

    ExhaustiveSearch plain(&pilot_, orders[goal]);
    const bool expected = plain.Search(orders[start], vehicle_->GetWorldPosition());
    RouteHolder holder;
    ASSERT_EQ(RouteStart(holder, &pilot_, &net, orders[start], orders[goal]), expected) << "round " << round;
    if (!expected) continue;
    ASSERT_EQ(Route(holder), plain.best) << "round " << round;
    ASSERT_EQ(holder->best.cost, plain.bestCost) << "round " << round;
    // When both offsets are above 0, a full grid has several shortest chains: from 0 to 6 one can
    // go through 1 or through 5, 40 units either way.
    const int dx = std::abs(start % kSide - goal % kSide), dy = std::abs(start / kSide - goal / kSide);
    ties += dx > 0 && dy > 0;  // more than one shortest chain on the grid
  }
  EXPECT_GT(ties, 50);
}

TEST_F(RouteTest, NearTheGoalTheRouteIsTheStartAndNextGivesTheGoal) {
  // The goal is at a squared distance of 36 + 49 = 85 from the vehicle, under 100. The start lies
  // far off at (500, 500), which shows that the vehicle's position decides and not the start's.
  TestPlace start(500, 500), goal(6, 7);
  CAiOrder* orders[] = {&start, &goal};
  COrderNet net(7, orders, 2);
  RouteHolder holder;
  ASSERT_TRUE(RouteStart(holder, &pilot_, &net, &start, &goal));  // no link needed
  EXPECT_EQ(Route(holder), std::vector<CAiOrder*>{&start});
  // Handing out the goal ends the route, so the holder is empty and the next call returns null.
  EXPECT_EQ(RouteNext(holder, &start), &goal);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(RouteNext(holder, &start), nullptr);
}

TEST_F(RouteTest, EqualLengthsGoTheLowerLinkFirstAndUnreachableGoalsFail) {
  TestPlace start(0, 0), right(40, 0), down(0, 40), goal(40, 40), island(100, 100);
  CAiOrder* orders[] = {&start, &right, &down, &goal, &island};
  COrderNet net(7, orders, 5);
  // Both ways are 80 units long, so the order of the links alone decides. Swapping them below must
  // swap the route.
  start.links = {&down, &right};
  right.links = {&goal};
  down.links = {&goal};
  RouteHolder holder;
  ASSERT_TRUE(RouteStart(holder, &pilot_, &net, &start, &goal));
  EXPECT_EQ(Route(holder), (std::vector<CAiOrder*>{&start, &down}));
  start.links = {&right, &down};
  // The holder still has the first route, and a new start replaces it.
  ASSERT_TRUE(RouteStart(holder, &pilot_, &net, &start, &goal));
  EXPECT_EQ(Route(holder), (std::vector<CAiOrder*>{&start, &right}));
  // A failed start also empties the holder, so no earlier route is left behind. The net's search
  // lock has to be released on this path as well.
  EXPECT_FALSE(RouteStart(holder, &pilot_, &net, &start, &island));
  EXPECT_EQ(holder, nullptr);
  EXPECT_FALSE(net.IsSearchLocked());
}

TEST_F(RouteTest, ATieThroughARevisitedPositionlessOrderKeepsTheChainSimple) {
  // Going out to y and back through x ties with going straight on, and takes the lower link
  // at x; but x cannot be passed twice, so the straight chain is the route.
  TestPlace start(0, 0), y(0, -20), goal(0, -40);
  LooseOrder x;
  CAiOrder* orders[] = {&start, &x, &y, &goal};
  COrderNet net(7, orders, 4);
  start.links = {&x};
  // The way out to y comes first. Through y the length is 20 + 20 and straight on it is 40, so a
  // search that only compared lengths and link order could pick the chain that passes x twice.
  x.links = {&y, &goal};
  y.links = {&x};
  RouteHolder holder;
  ASSERT_TRUE(RouteStart(holder, &pilot_, &net, &start, &goal));
  EXPECT_EQ(Route(holder), (std::vector<CAiOrder*>{&start, &x}));
  EXPECT_EQ(holder->best.cost, 40.0f);
  ExhaustiveSearch plain(&pilot_, &goal);
  ASSERT_TRUE(plain.Search(&start, vehicle_->GetWorldPosition()));
  EXPECT_EQ(plain.best, Route(holder));
}

TEST_F(RouteTest, AGateClosingOnTheRouteReplansOrEmptiesTheHolder) {
  TestPlace start(0, -20), a(0, -100), b(0, -200), detour(80, -150), goal(0, -300);
  CAiOrder* orders[] = {&start, &a, &b, &detour, &goal};
  COrderNet net(7, orders, 5);
  start.links = {&a};
  // In straight lines the way through b is 300 units from the vehicle and the detour about 364, so
  // b is chosen while its gate is open.
  a.links = {&b, &detour};
  b.links = {&goal};
  detour.links = {&goal};
  RouteHolder holder;
  ASSERT_TRUE(RouteStart(holder, &pilot_, &net, &start, &goal));
  EXPECT_EQ(Route(holder), (std::vector<CAiOrder*>{&start, &a, &b}));
  EXPECT_EQ(RouteNext(holder, &start), &a);
  // The route was already planned through b, so the gate has to be asked again when the order is
  // handed out.
  b.open = false;
  EXPECT_EQ(RouteNext(holder, &a), &detour);  // searched again from a
  EXPECT_EQ(RouteNext(holder, &detour), &goal);
  EXPECT_EQ(holder, nullptr);

  b.open = true;
  ASSERT_TRUE(RouteStart(holder, &pilot_, &net, &start, &goal));
  EXPECT_EQ(RouteNext(holder, &start), &a);
  // With both ways out of a closed there is nothing to plan, so the caller gets null and an empty
  // holder instead of a stale route.
  b.open = detour.open = false;
  EXPECT_EQ(RouteNext(holder, &a), nullptr);
  EXPECT_EQ(holder, nullptr);
}

TEST_F(RouteTest, ANetLockedByASearchOrAPilotWithoutVehicleGetsNoRoute) {
  TestPlace start(0, 0), goal(0, -100);
  start.links = {&goal};
  CAiOrder* orders[] = {&start, &goal};
  COrderNet net(7, orders, 2);
  RouteHolder holder;
  // The lock is set by hand to stand for a search in progress on the same net.
  net.SetSearchLock(true);
  EXPECT_FALSE(RouteStart(holder, &pilot_, &net, &start, &goal));
  EXPECT_EQ(holder, nullptr);
  net.SetSearchLock(false);
  // This pilot is never given a vehicle, so there is no position to measure from.
  RecordingPilot walker;
  EXPECT_FALSE(RouteStart(holder, &walker, &net, &start, &goal));
  // The same call succeeds with the lock off and a vehicle present, which ties the two refusals
  // above to those causes.
  EXPECT_TRUE(RouteStart(holder, &pilot_, &net, &start, &goal));
}

TEST_F(RouteTest, ThePilotsRouteStartsAtItsCurrentOrderNeverPoppingTheBottomLayer) {
  TestPlace start(0, 0), goal(0, -100);
  LooseOrder noPlace;
  start.links = {&goal};
  CAiOrder* orders[] = {&start, &goal, &noPlace};
  COrderNet net(7, orders, 3);
  struct Plain : CAiOrder {  // its instance names no order
    void Release() override {}
  } plain;

  pilot_.AssignOrderNet(&net);
  pilot_.TopLayer()->SetAction(&plain);
  // The one layer names no order to start from. The call fails and must leave that layer in place.
  EXPECT_FALSE(RouteStartForPilot(&pilot_, &net, &goal));
  EXPECT_EQ(pilot_.LayerCount(), 1);

  class Named : public CAiOrder {
   public:
    class Instance : public CAiOrderInstance {
     public:
      Instance(CAiPilotLayer* l, CAiOrder* o) : CAiOrderInstance(l), order(o) {}
      CAiOrder* CurrentOrder() override { return order; }
      CAiOrder* order;
    };
    // The order whose instance reports another order as current, which lets the test say where the
    // pilot stands in the net.
    explicit Named(CAiOrder* stands) : stands(stands) {}
    CAiOrderInstance* CreateInstance(void* s, CAiPilotLayer* l) override {
      return ConstructAction<Instance>(s, l, stands);
    }
    void Release() override {}
    CAiOrder* stands;
  } atStart(&start);
  pilot_.TopLayer()->SetAction(&atStart);
  // Of the two layers the upper one is popped during the call, so the count is 1 again and the
  // route begins at the order named by the bottom layer.
  pilot_.PushLayer(&net, &plain);  // the top runs no order of the net: the layer below is taken
  EXPECT_TRUE(RouteStartForPilot(&pilot_, &net, &goal));
  EXPECT_EQ(pilot_.LayerCount(), 1);
  EXPECT_EQ(Route(pilot_.routeHolder), std::vector<CAiOrder*>{&start});

  EXPECT_FALSE(RouteStartForPilot(&pilot_, &net, &noPlace));  // a goal without a place
  // The pilot has no layer on HoldNet, so no order of that net can serve as a start.
  EXPECT_FALSE(RouteStartForPilot(&pilot_, HoldNet(), &goal));
}

TEST_F(RouteTest, LargeNetsWithCutOffGoalsEndAtOnce) {
  // The fixed seed matters here: a last place drawn within 10 units of the vehicle at the origin
  // would count as reached without a link.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::unique_ptr<TestPlace>> places;
    std::vector<CAiOrder*> orders;
    for (int i = 0; i < 100; ++i) {
      places.push_back(std::make_unique<TestPlace>(static_cast<float>(rng() % 1000), static_cast<float>(rng() % 1000)));
      orders.push_back(places.back().get());
    }
    for (int i = 0; i < 99; ++i)  // the last one has no way in
      for (int k = 0; k < 3; ++k) places[i]->links.push_back(places[rng() % 99].get());
    COrderNet net(7, orders.data(), 100);
    RouteHolder holder;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(RouteStart(holder, &pilot_, &net, orders[0], orders[99]));
    // The limit is generous for a search that visits orders a bounded number of times, yet out of
    // reach for one that tries each chain.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  }
}

}  // namespace
