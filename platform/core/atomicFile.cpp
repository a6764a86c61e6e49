// Files written whole or not at all: a new file beside the old one, flushed to the disk and
// renamed over it, so that a full disk or a crash half-way leaves the previous file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/plCore.h"

namespace {

std::string dirOf(const std::string& native) {
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

// Makes the rename itself durable; a directory that cannot be flushed is not an error.
void syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string plCreateTempBeside(const char* path) {
  if (!path || !*path) return {};
  std::string native = plPathNative(path);
  std::string dir = dirOf(native);
  if (dir != "." && dir != "/" && !plMkdirs(dir.c_str())) return {};
  std::string name = native + ".XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return {};
  ::fchmod(fd, 0644);
  ::close(fd);
  return name;
}

bool plCommitFile(const char* tmp, const char* path) {
  if (!tmp || !path) return false;
  std::string target = plPathNative(path);
  bool ok = false;
  int fd = ::open(tmp, O_RDONLY);
  if (fd >= 0) {
    ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
  }
  if (ok) ok = std::rename(tmp, target.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp);
    return false;
  }
  syncDir(dirOf(target));
  return true;
}

bool plWriteFileAtomic(const char* path, std::string_view bytes) {
  std::string tmp = plCreateTempBeside(path);
  if (tmp.empty()) return false;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC);
  bool ok = fd >= 0 && writeAll(fd, bytes);
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  return plCommitFile(tmp.c_str(), path);
}
