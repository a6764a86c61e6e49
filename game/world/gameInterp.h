// The game's command interpreter: the engine's interpreter with what the game layer adds, the
// "DamageScale" variable, the "WorldSetGravity" keyword, the USEQBD define turned off when a
// binary scene cannot be read, and the mech later commands address. One for the whole run
// (compiled scripts from "interp.qbd" on ".;qbd").
#pragma once

#include <cstdarg>

#include "qInterp.h"

class CMech;
class CWorldEntity;

class CGameInterp : public CQInterp {
 public:
  CGameInterp();
  // Before the engine's keywords: "WorldSetGravity" is handled here (false: the line is done).
  // A keyword beginning with W counts once as unknown to this hook, any other only while the
  // console is open. The interpreter's pre-hook.
  bool PreCommand(const char* keyword);
  bool PreHook(const char* keyword) override { return PreCommand(keyword); }
  // After a line that reported an error: a "BrelkReadQBDFile" line turns the define USEQBD
  // false (true); any other line is not the game's (false). The interpreter's error hook, which
  // also counts the failed line and names it in the error log.
  bool AfterCommand(const char* keyword);
  void OnError(const char* keyword) override;
  // The mech later commands address (null: the pilot's vehicle); false without one.
  bool SetCurrentMech(CMech* mech);
  CMech* GetCurrentMech() const { return currentMech_; }
  void ClearCurrentMech() { currentMech_ = nullptr; }
  // printf-style output through the interpreter's output callback; nothing without one.
  static void Print(CQInterp* interp, const char* format, ...) __attribute__((format(printf, 2, 3)));

  int errors = 0;  // lines that failed, so that a script run can tell whether all of it worked

 private:
  CMech* currentMech_ = nullptr;
};

CGameInterp* GameInterp();
// Runs a script: true when it was found and none of its lines failed.
bool GameInterpRunScript(const char* path);
// Frees the interpreter (engine shutdown and tests).
void GameInterpFree();
// The mission's mech for later commands (a mech becomes the interpreter's current mech; null
// or anything else clears it).
void GameInterpSetCurrentMech(CWorldEntity* mech);
// The interpreter lets go of the scene objects it refers to (its current node and mech): 0 at
// the end of a mission load, 1 when the world unloads.
void InterpObjectListReset(int deleteEntries);
