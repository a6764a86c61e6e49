// The game's interpreter, least version.
#include "gameInterpLeast.h"

#include <memory>

namespace {
std::unique_ptr<CQInterp> gInterp;
CWorldEntity* gMech = nullptr;
}  // namespace

CQInterp* GameInterp() {
  if (!gInterp) gInterp = std::make_unique<CQInterp>("interp.qbd", ".;qbd");
  return gInterp.get();
}
void GameInterpFree() { gInterp.reset(); }
void GameInterpSetCurrentMech(CWorldEntity* mech) { gMech = mech; }
CWorldEntity* GameInterpCurrentMech() { return gMech; }
void InterpObjectListReset(int /*deleteEntries*/) {}
