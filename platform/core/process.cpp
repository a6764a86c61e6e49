// Process facts: the sockets version check and thread priorities.
#include "core/plCore.h"

namespace {
int gOfferedMajor = 2, gOfferedMinor = 2;
}

int plWinsockStartup(int reqMajor, int reqMinor, int* grantedMajor, int* grantedMinor) {
  // As the sockets library answers: a request below 1.0 fails; otherwise the granted
  // version is the lower of the request and the highest version offered.
  int req = reqMajor * 256 + reqMinor;
  int high = gOfferedMajor * 256 + gOfferedMinor;
  if (req < 256) return 1;
  int granted = req < high ? req : high;
  if (grantedMajor) *grantedMajor = granted / 256;
  if (grantedMinor) *grantedMinor = granted % 256;
  return 0;
}

void plWinsockSetOffered(int major, int minor) {
  gOfferedMajor = major;
  gOfferedMinor = minor;
}

void plThreadSetPriorityHighest() {}
void plThreadSetPriorityNormal() {}
