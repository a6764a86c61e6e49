// Least stand-in for the game's command interpreter until the game shell builds its own: one
// engine interpreter for the whole run (compiled scripts from "interp.qbd" on ".;qbd"), the
// mech later script commands address, and the interpreter module's object list.
#pragma once

#include "qInterp.h"

class CWorldEntity;

CQInterp* GameInterp();
// Runs a script: true when it was found and none of its lines failed.
bool GameInterpRunScript(const char* path);
// Frees the interpreter (engine shutdown and tests).
void GameInterpFree();
void GameInterpSetCurrentMech(CWorldEntity* mech);
CWorldEntity* GameInterpCurrentMech();
// 0: the references of the object list's entries cleared (end of a mission load); 1: every
// entry deleted (world unload).
void InterpObjectListReset(int deleteEntries);
