// The in/out nets of the current world: the list of sets the world loader built, the set of
// the mission being played (null when none) and the root of the nets' view models.
#pragma once

#include <memory>

#include "world/aiNetMechInOut.h"

struct InOutNetsState {
  std::unique_ptr<InOutNetSetList> list;
  InOutNetSet* active = nullptr;
  gw_node* viewRoot = nullptr;
};
extern InOutNetsState gInOutNets;
