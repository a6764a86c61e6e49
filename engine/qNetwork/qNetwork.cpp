// Network message receive and players.
#include "qNetwork.h"

int qNetReceive(int, int) { return 0; }
int qNetDestroyPlayer() { return 0; }
