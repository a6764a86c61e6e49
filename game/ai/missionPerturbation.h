// Scenario options that perturb a mission, so that a play scenario shows its script steers by
// what the game shows and not by where things happened to be (docs/testing.md):
//   KORV3_ENEMY_SHIFT=M      each enemy mech of a mission starts M metres from its place, the
//                            k-th one (in the mission's order) towards a bearing of k x 137.5
//                            degrees, so that no two move alike
//   KORV3_ENEMIES_FEWER=1    the mission's last enemy mech is left out
//   KORV3_SPAWN_SHIFT=M      a network game's spawn points are M metres from their places on
//                            this machine (the other players see this one start elsewhere)
// (the player's chassis is KORV3_PLAYER_CHASSIS, world/playerMech.cpp). Unset, each is nothing.
#pragma once

#include "qMath.h"

// Metres of a shift option: 0 to 50; anything else (a word, a negative or a larger number) is
// reported on the error output under the option's name and read as 0.
float PerturbMetres(const char* option, const char* text);
// The option's metres from the environment (0 when unset).
float PerturbMetresFromEnvironment(const char* option);
// How many enemy mechs to leave out (KORV3_ENEMIES_FEWER, 0 to 9; 0 when unset or bad).
int PerturbEnemiesFewer();
// The k-th enemy's shift on the ground (y 0) of the length.
qVec3 PerturbEnemyShift(int k, float metres);
