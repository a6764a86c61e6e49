// One instance per user through an abstract local socket.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/plCore.h"
#include "core/plCoreDriver.h"
#include "core/plInstance.h"

namespace {

// The listening socket, or -1 while this process holds no claim. Holding it open is what keeps the
// name taken.
int gListen = -1;
int gServed = 0;

std::string runtimeDir() {
  // The directory becomes part of the instance name, so processes with different KORV3_HOME values
  // run side by side.
  if (const char* h = std::getenv("KORV3_HOME"); h && *h) return h;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return r;
  return plUserDir();
}

// The address: a zero byte, then the name (abstract namespace).
socklen_t makeAddress(const char* program, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string name = plInstanceName(program);
  const size_t n = std::min(name.size(), sizeof addr->sun_path - 1);
  std::memcpy(addr->sun_path + 1, name.data(), n);
  // The length counts only the bytes in use, since trailing zeros would be part of an abstract
  // name. A 20-byte name gives the family field's size plus 1 + 20.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

}  // namespace

std::string plInstanceName(const char* program) {
  std::string dir = runtimeDir();
  // A long directory is shortened to its hash so that the name fits the address.
  std::string name = std::string(program ? program : "korv3") + "-instance:" + dir;
  if (name.size() > 100) {
    uint64_t h = 1469598103934665603ull;
    // Claimer and signaller each compute this on their own, so it must depend on nothing but the
    // directory text.
    for (unsigned char c : dir) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    name = std::string(program ? program : "korv3") + "-instance:#" + hex;
  }
  return name;
}

bool plInstanceClaim(const char* program) {
  if (gListen >= 0) return true;
  // Non-blocking, so that plInstancePoll returns at once when nobody is waiting.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // no sockets: nothing to share, start alone
  sockaddr_un addr;
  socklen_t len = makeAddress(program, &addr);
  // Bind fails while another process holds the name. The kernel frees an abstract name with its
  // last descriptor, so a crash leaves no stale file to remove.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return false;
  }
  gListen = fd;
  gServed = 0;
  return true;
}

bool plInstanceSignal(const char* program, int request) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = makeAddress(program, &addr);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  if (ok) {
    const unsigned char byte = static_cast<unsigned char>(request);
    // MSG_NOSIGNAL turns a vanished receiver into an error instead of a SIGPIPE that would end the
    // process. True means the byte was sent, not that it was acted on.
    ok = ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1;
  }
  ::close(fd);
  return ok;
}

void plInstanceRelease() {
  if (gListen >= 0) ::close(gListen);
  gListen = -1;
}

void plInstancePoll() {
  if (gListen < 0) return;
  while (true) {
    // Takes every waiting connection in one call. The accepted socket does not inherit the
    // listener's non-blocking mode, hence the timed poll before recv.
    int c = ::accept4(gListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    // The sender writes its byte before it closes; wait briefly for it.
    pollfd p{c, POLLIN, 0};
    unsigned char byte = 0;
    if (::poll(&p, 1, 200) > 0 && ::recv(c, &byte, 1, 0) == 1) {
      // Counts each byte received, even an unknown request or one that finds no window. The count
      // survives a release and restarts at the next new claim.
      ++gServed;
      plWindow w = plCoreFirstWindow();
      if (w && byte == PL_INSTANCE_RAISE) {
        if (plWindowIsMinimized(w)) plWindowRestore(w);
        plWindowRaise(w);
      } else if (w && byte == PL_INSTANCE_CLOSE) {
        plMsgPost(w, PL_MSG_CLOSE);
      }
    }
    ::close(c);
  }
}

int plInstanceRequestsServed() { return gServed; }
