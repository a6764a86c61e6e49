// Network games played by several machines in one process: the machine the tests speak as,
// and the network game's records as at start.
#pragma once

#include "net/multiplayerGameState.h"
#include "pilot/pilotProfile.h"
#include "qNetwork.h"

// Selects machine n of the network layer together with its network game records and its
// current pilot (the pilot current while it was selected last).
inline void MpSelectPeer(int n) {
  MpCurrentGame().pilot = GetCurrentPilot();
  qNetSelectPeer(n);
  SetCurrentPilot(MpCurrentGame().pilot);
}

// Every machine's records as at start (no handlers may be registered).
inline void MpResetForTests() {
  for (MpGame& g : gMpGames) g = MpGame{};
}
