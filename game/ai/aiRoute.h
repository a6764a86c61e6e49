// Route search: the cheapest chain of linked orders from an order to a goal order of the same
// net, remembered by the pilot and handed out one order at a time, checked on the way and
// searched again when it is blocked.
//
// Length: the legs between the own positions of the chain's orders, each a float, summed in
// chain order; the first leg starts at the pilot's vehicle; an order without a position adds
// nothing and keeps the last position. A chain never holds an order twice and never passes
// through the goal. Among chains of equal length the one whose first differing link has the
// lower link index wins.
#pragma once

#include <deque>
#include <memory>

#include "ai/aiPilot.h"

class CRouteList {
 public:
  void Clear() {
    entries.clear();
    cost = 0;
  }
  std::deque<CAiOrder*> entries;
  float cost = 0;
};

class CRouteSearch {
 public:
  virtual ~CRouteSearch() = default;
  bool Begin(CAiPilot* pilot, COrderNet* net, CAiOrder* start, CAiOrder* goal);
  // False without a vehicle, a goal position, or when the net is locked by another search.
  bool Search(CAiOrder* start);
  // Keeps the current path when it is shorter than the best route.
  virtual bool RecordIfBetter();
  bool IsRouteStillValid();
  void TrimTo(CAiOrder* order);
  CAiOrder* Next(CAiOrder* current);
  CAiOrder* NextAfterReplan(CAiOrder* current);

  CRouteList best;
  bool found = false;
  CAiPilot* pilot = nullptr;
  COrderNet* net = nullptr;
  CAiOrder* goal = nullptr;
  const qVec3* position = nullptr;
  CRouteList current;

 private:
  bool Run(CAiOrder* start, const qVec3* from);
  void Expand(CAiOrder* order);  // the exhaustive search, for degenerate nets
};

// The length of one leg.
float RouteLegLength(const qVec3* a, const qVec3* b);

bool RouteStart(RouteHolder& holder, CAiPilot* pilot, COrderNet* net, CAiOrder* start, CAiOrder* goal);
// The order after current, searching again when the route is blocked; null (the holder
// emptied) when no route is left. Reaching the goal empties the holder.
CAiOrder* RouteNext(RouteHolder& holder, CAiOrder* current);
// From the current order of the pilot's top layer (the layer below when the top runs no order
// of a net; never the bottom layer); false when the top layer does not run the net or no
// order is found.
bool RouteStartForPilot(CAiPilot* pilot, COrderNet* net, CAiOrder* goal);
