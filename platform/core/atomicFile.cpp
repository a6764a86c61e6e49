// Files written whole or not at all: a new file beside the old one, flushed to the disk and
// renamed over it, so that a full disk or a crash half-way leaves the previous file as it was.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

std::string baseOf(const std::string& native) {
  size_t slash = native.rfind('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}

constexpr const char* kTempMark = ".tmp.";

// The writing process of a temporary file name "<target>.tmp.<pid>.<6 characters>", with the
// target's name; 0 when the name is not one of ours.
long tempOwner(const std::string& name, std::string* target) {
  if (name.size() < 7 || name[name.size() - 7] != '.') return 0;
  std::string rest = name.substr(0, name.size() - 7);  // "<target>.tmp.<pid>"
  size_t dot = rest.rfind('.');
  if (dot == std::string::npos || dot + 1 >= rest.size()) return 0;
  const std::string pidText = rest.substr(dot + 1);
  if (pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9) return 0;
  std::string head = rest.substr(0, dot + 1);  // "<target>.tmp."
  size_t mark = std::strlen(kTempMark);
  if (head.size() <= mark || head.compare(head.size() - mark, mark, kTempMark) != 0) return 0;
  if (target) *target = head.substr(0, head.size() - mark);
  return std::strtol(pidText.c_str(), nullptr, 10);
}

bool processRuns(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

int plSweepTempFiles(const char* dir, const char* target) {
  std::string native = plPathNative(dir && *dir ? dir : ".");
  DIR* d = ::opendir(native.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    std::string owner;
    long pid = tempOwner(name, &owner);
    if (pid <= 0 || (target && owner != target) || processRuns(pid)) continue;
    if (::unlink((native + "/" + name).c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

std::string plCreateTempBeside(const char* path) {
  if (!path || !*path) return {};
  std::string native = plPathNative(path);
  std::string dir = dirOf(native);
  if (dir != "." && dir != "/" && !plMkdirs(dir.c_str())) return {};
  plSweepTempFiles(dir.c_str(), baseOf(native).c_str());
  std::string name = native + kTempMark + std::to_string(::getpid()) + ".XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return {};
  ::fchmod(fd, 0644);
  ::close(fd);
  return name;
}

bool plCommitFile(const char* tmp, const char* path, bool exactName) {
  if (!tmp || !path) return false;
  std::string target = exactName ? std::string(path) : plPathNative(path);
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

bool plWriteFileAtomic(const char* path, std::string_view bytes, bool exactName) {
  std::string tmp = plCreateTempBeside(path);
  if (tmp.empty()) return false;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC);
  bool ok = fd >= 0 && writeAll(fd, bytes);
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  return plCommitFile(tmp.c_str(), path, exactName);
}
