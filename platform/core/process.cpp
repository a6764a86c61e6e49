// Process facts: the sockets version check and thread priorities.
#include <unistd.h>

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

std::string plProgramPath() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}
