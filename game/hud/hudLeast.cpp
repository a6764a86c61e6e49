/*
 * Keeps a process-wide count of live HUDs through construction and destruction.
 */
#include "hudLeast.h"

namespace {
int gLive = 0;
}

CHud::CHud(CMech* mech) : mech_(mech) { ++gLive; }
CHud::~CHud() { --gLive; }
int CHud::LiveCount() { return gLive; }
