// Files and paths: Windows-style paths with '\' separators and any letter case are found
// on the case-sensitive Linux file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/plCore.h"

namespace {

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The name of the folder's entry that equals `name` whatever its case, in the folder's own
// order. The entries are read straight into a buffer on the stack: opendir allocates 32 KB for
// every folder it opens, and a lookup that misses reads a folder for each path it tries.
bool findNoCase(const std::string& dir, std::string_view name, std::string* found) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(dirent64) char buf[8192];
  bool hit = false;
  for (ssize_t n; !hit && (n = ::getdents64(fd, buf, sizeof buf)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + at);
      if (equalNoCase(e->d_name, name)) {
        *found = e->d_name;
        hit = true;
        break;
      }
      at += e->d_reclen;
    }
  }
  ::close(fd);
  return hit;
}

std::string withSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

}  // namespace

std::string plPathNative(std::string_view path) {
  std::string p(path);
  for (char& ch : p)
    if (ch == '\\') ch = '/';
  // A drive letter ("C:/...") names the root here.
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p.erase(0, 2);
  if (p.empty()) return p;
  // A path that names an existing file as written is its own answer: the walk below would
  // give the same text, at the price of a look-up per folder on the way.
  if (p.find("//") == std::string::npos && exists(p)) return p;
  bool absolute = p[0] == '/';
  std::string out = absolute ? "/" : "";
  bool resolving = true;
  size_t pos = 0;
  bool first = true;
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string comp = p.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty()) {
      if (next == p.size()) break;
      continue;
    }
    std::string base = out.empty() ? "." : out;
    std::string candidate = out + (first || out.back() == '/' ? "" : "/") + comp;
    if (resolving && comp != "." && comp != ".." && !exists(candidate)) {
      std::string entry;
      if (findNoCase(base, comp, &entry))
        candidate = out + (first || out.back() == '/' ? "" : "/") + entry;
      else
        resolving = false;
    }
    out = candidate;
    first = false;
    if (next == p.size()) break;
  }
  if (!p.empty() && p.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

FILE* plFopen(const char* path, const char* mode) {
  if (!path) return nullptr;
  return std::fopen(plPathNative(path).c_str(), mode);
}

int plFileExists(const char* path) { return path && exists(plPathNative(path)) ? 1 : 0; }

bool plStat(const char* path, plStatInfo* out) {
  if (!path) return false;
  struct stat st;
  if (::stat(plPathNative(path).c_str(), &st) != 0) return false;
  if (out) {
    out->size = static_cast<uint64_t>(st.st_size);
    out->mtime = static_cast<int64_t>(st.st_mtime);
    out->isDir = S_ISDIR(st.st_mode);
  }
  return true;
}

bool plMkdirs(const char* path) {
  if (!path || !*path) return false;
  std::string p = plPathNative(path);
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string part = p.substr(0, i);
      if (!exists(part) && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool plRemoveFile(const char* path) { return path && std::remove(plPathNative(path).c_str()) == 0; }

bool plRenameFile(const char* from, const char* to) {
  return from && to && std::rename(plPathNative(from).c_str(), plPathNative(to).c_str()) == 0;
}

std::string plTempDir() {
  const char* t = std::getenv("TMPDIR");
  return withSlash((t && *t) ? t : "/tmp");
}

std::string plUserDir() {
  const char* home = std::getenv("KORV3_HOME");
  if (home && *home) return withSlash(home);
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return withSlash(xdg) + "korv3/";
  const char* h = std::getenv("HOME");
  return withSlash((h && *h) ? h : ".") + ".config/korv3/";
}

std::string plUserRuntimeDir() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && *run) return withSlash(run) + "korv3/";
  return plUserDir();
}

std::string plUserDataDir() {
  const char* home = std::getenv("KORV3_HOME");
  if (home && *home) return withSlash(home);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return withSlash(xdg) + "korv3/";
  const char* h = std::getenv("HOME");
  return withSlash((h && *h) ? h : ".") + ".local/share/korv3/";
}

std::vector<std::string> plDriveRoots(int driveType) {
  std::vector<std::string> roots;
  if (driveType == 3) {
    roots.push_back("/");
  } else if (driveType == 5) {
    // Mounted optical media.
    std::ifstream mounts("/proc/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
      std::istringstream in(line);
      std::string dev, dir, type;
      in >> dev >> dir >> type;
      if (type == "iso9660" || type == "udf") roots.push_back(withSlash(dir));
    }
  }
  return roots;
}

std::vector<std::string> plListDir(const char* path) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(plPathNative(path ? path : ".").c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  return names;
}
