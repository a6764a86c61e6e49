/*
 * Appends each order to one shared list, in call order, and hands the given controller back.
 */
#include "pocketCommandLeast.h"

std::vector<std::pair<CController*, int>>& PocketCommandsLeast() {
  static std::vector<std::pair<CController*, int>> orders;
  return orders;
}

CController* PocketCommand(CController* controller, int type) {
  PocketCommandsLeast().emplace_back(controller, type);
  return controller;
}
