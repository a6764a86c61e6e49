#include "world/gameInterp.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "mech/mech.h"
#include "pilot/pilotRecordView.h"
#include "qError.h"
#include "world/mission.h"

CGameInterp::CGameInterp() : CQInterp("interp.qbd", ".;qbd") { AddVariable("DamageScale", Q_VAR_FLOAT, &DamageScale); }

bool CGameInterp::PreCommand(const char* keyword) {
  if (keyword[0] == 'W') {
    const char* first = Token(0);
    if (first && std::strcmp(first, "WorldSetGravity") == 0) {
      const float g = NextFloat(WorldGravity());
      if (std::isfinite(g))
        WorldGravity() = g;
      else
        Error("WorldSetGravity: %g refused, gravity stays %g", double(g), double(WorldGravity()));
      return false;
    }
    Unhandled();
    return true;
  }
  if (consoleAttached) Unhandled();
  return true;
}

bool CGameInterp::AfterCommand(const char* keyword) {
  const char* first = Token(0);
  if ((first && std::strcmp(first, "BrelkReadQBDFile") == 0) ||
      (keyword && std::strcmp(keyword, "BrelkReadQBDFile") == 0)) {
    DefineFalse("USEQBD");
    return true;
  }
  return false;
}

void CGameInterp::OnError(const char* keyword) {
  ++errors;
  if (AfterCommand(keyword)) return;  // the scene is read from its text scripts instead: no fault
  // A scene script is a data file a modder edits: the line that failed is named in the error
  // log by its script and line.
  Q_REPORT(QERR_WARNING, "%sthe line of \"%s\" failed", Where().c_str(), keyword ? keyword : "");
}

bool CGameInterp::SetCurrentMech(CMech* mech) {
  if (!mech) mech = MissionPilot().GetMech();
  currentMech_ = mech;
  if (!mech) return false;
  gw_node* node = mech->GetNode();
  SetCurrentNode(node);
  Print(this, "current mech = %s", node ? node->description : "");
  return true;
}

void CGameInterp::Print(CQInterp* interp, const char* format, ...) {
  qInterpOutput out = interp ? interp->GetOutput() : nullptr;
  if (!out) return;
  va_list args;
  va_start(args, format);
  out(format, args);
  va_end(args);
}

namespace {
std::unique_ptr<CGameInterp> gInterp;
}  // namespace

CGameInterp* GameInterp() {
  if (!gInterp) gInterp = std::make_unique<CGameInterp>();
  return gInterp.get();
}
bool GameInterpRunScript(const char* path) {
  CGameInterp* interp = GameInterp();
  const int before = interp->errors, refused = interp->ScriptsRefused();
  // A script refused as damaged (its own or one it sources) fails the run as a failing line does.
  return interp->Source(path) && interp->errors == before && interp->ScriptsRefused() == refused;
}
void GameInterpFree() { gInterp.reset(); }
void GameInterpSetCurrentMech(CWorldEntity* mech) {
  CMech* m = mech ? mech->AsMech() : nullptr;
  if (m)
    GameInterp()->SetCurrentMech(m);
  else if (gInterp)
    gInterp->ClearCurrentMech();
}
// The scene objects the interpreter refers to (its current node and mech) are let go at the end
// of a mission load (0: the load's scripts are done) and when the world goes (1): a later script
// starts from no node instead of one of the old scene.
void InterpObjectListReset(int /*deleteEntries*/) {
  if (!gInterp) return;
  gInterp->SetCurrentNode(nullptr);
  gInterp->ClearCurrentMech();
}
