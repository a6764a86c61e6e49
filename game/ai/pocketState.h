// The lancemate command menu's state: whether its sounds and command table are loaded, the
// menu's select and rollover sounds (null when missing or outside a mission), the commander
// open now, the command target the menu shows (null when none) and the hidden marker entity a
// picked point is given to (null outside a mission).
#pragma once

#include <vector>

#include "ai/lancemateOrders.h"

struct QSndSound;

struct PocketState {
  bool loaded = false;
  QSndSound* select = nullptr;
  QSndSound* rollover = nullptr;
  CPocketCommander* active = nullptr;
  CWorldEntity* commandTarget = nullptr;
  CWorldEntity* marker = nullptr;
  std::vector<PocketCommandRow> table;
};
extern PocketState gPocket;
