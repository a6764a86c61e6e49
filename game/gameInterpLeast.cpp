// The game's interpreter, least version.
#include "gameInterpLeast.h"

#include <memory>

namespace {
// Counts the lines that failed, so that a script run can tell whether all of it worked.
class CGameInterpLeast : public CQInterp {
 public:
  CGameInterpLeast() : CQInterp("interp.qbd", ".;qbd") {}
  void OnError(const char* /*keyword*/) override { ++errors; }
  int errors = 0;
};
std::unique_ptr<CGameInterpLeast> gInterp;
CWorldEntity* gMech = nullptr;
}  // namespace

CQInterp* GameInterp() {
  if (!gInterp) gInterp = std::make_unique<CGameInterpLeast>();
  return gInterp.get();
}
bool GameInterpRunScript(const char* path) {
  CGameInterpLeast* interp = static_cast<CGameInterpLeast*>(GameInterp());
  const int before = interp->errors;
  return interp->Source(path) && interp->errors == before;
}
void GameInterpFree() { gInterp.reset(); }
void GameInterpSetCurrentMech(CWorldEntity* mech) { gMech = mech; }
CWorldEntity* GameInterpCurrentMech() { return gMech; }
void InterpObjectListReset(int /*deleteEntries*/) {}
