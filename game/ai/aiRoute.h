// Route search: the cheapest chain of linked orders from an order to a goal order of the same
// net, remembered by the pilot and handed out one order at a time, checked on the way and
// searched again when it is blocked.
//
// Length: the legs between the own positions of the chain's orders, each a float, summed in
// chain order; the first leg starts at the pilot's vehicle; an order without a position adds
// nothing and keeps the last position. A chain never holds an order twice and never passes
// through the goal. Among chains of equal length the one whose first differing link has the
// lower link index wins.
//
// - Route search: a best-first search over states (order, place the next leg starts from) with the
//   lengths as the float sums of the legs in chain order and a straight-line bound scaled by
//   0.9999; equal lengths go to the chain whose first differing link index is lower. Its chain is
//   the one the exhaustive search over simple chains gives. A chain that would hold an order twice
//   (positionless orders revisited across exactly collinear places) has the shortest length all the
//   same; the route is then built link by link, each link the lowest after which a further search
//   kept off the chosen orders still reaches that length (polynomial). Only if float rounding left
//   no such link would the exhaustive search settle it. The open states sit once each in an indexed
//   4-ary heap (f beside the state, the chain order read only on equal f; the four children
//   compared without branches unless keys tie) and a shorter length moves a state up in place.
//   States are 32 bytes; each order met gets a 32-byte slot with its position copied in, found
//   through the stamp and index the order carries, so a pass clears nothing per order; room for a
//   node's links is made once per expansion. Whether a place link is skipped (settled, excluded, no
//   shorter) is worked out without branches and decided by one, and its gate is asked only when it
//   would relax. SetSearchLock skips its sweep while CAiOrder::MarkedCount() is 0 (marks are
//   counted in SetMark and on destruction). RouteStartForPilot never pops the bottom layer, and a
//   goal without a position gives false. bench/routeSearch measures it against a plain A*.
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
