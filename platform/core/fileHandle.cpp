// File handles over POSIX descriptors: the handle is the descriptor itself, so every reader of
// a handle shares its position, as with the desktop's handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/plCore.h"
#include "core/plFile.h"

namespace {

// The last failure on this thread, as errno and as its Windows number. Successful calls do not
// reset it, so it means something only straight after a call that reported failure.
struct LastError {
  uint32_t code = 0;
  int err = 0;
};
thread_local LastError tError;

// Windows numbering of the failures a file call can meet here.
uint32_t winCode(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;   // file not found
    case ENOTDIR: return 3;  // path not found
    case EMFILE:
    case ENFILE: return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;  // access denied
    case EBADF: return 6;  // invalid handle
    case ENOMEM: return 8;
    case EINVAL: return 87;   // invalid parameter
    case ENOSPC: return 112;  // disk full
    case ENAMETOOLONG: return 206;
    case EFBIG: return 223;
    default: return 31;  // a device attached to the system is not functioning
  }
}

void fail(int err) {
  tError.err = err;
  tError.code = winCode(err);
}

// Turns a handle outside the range of a descriptor into -1. Callers test for that first and report
// EBADF without making a system call.
int fd(plFileHandle file) { return file < 0 || file > INT32_MAX ? -1 : static_cast<int>(file); }

plFileHandle openPath(const char* path, int flags) {
  if (!path) {
    fail(EINVAL);
    return PL_INVALID_FILE;
  }
  std::string native = plPathNative(path);
  // A bare drive such as "C:" loses its letter in plPathNative and comes back empty.
  if (native.empty()) {
    fail(ENOENT);
    return PL_INVALID_FILE;
  }
  int f;
  do {
    // The mode counts only when O_CREAT makes a new file, and the umask still narrows it.
    // O_CLOEXEC keeps the descriptor out of programs started later.
    f = ::open(native.c_str(), flags | O_CLOEXEC, 0644);
  } while (f < 0 && errno == EINTR);
  if (f < 0) {
    fail(errno);
    return PL_INVALID_FILE;
  }
  struct stat st;
  // Linux opens a directory read-only without complaint, so it has to be caught here; the caller
  // then sees access denied (5).
  if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(f);
    fail(EISDIR);
    return PL_INVALID_FILE;
  }
  return f;
}

}  // namespace

plFileHandle plFileOpenRead(const char* path) {
  plFileHandle f = openPath(path, O_RDONLY);
  // Only a hint to the kernel that reads will jump about, so its result is not checked.
  if (f != PL_INVALID_FILE) ::posix_fadvise(fd(f), 0, 0, POSIX_FADV_RANDOM);
  return f;
}

// An existing file is emptied, also when its name differs only in letter case, because
// plPathNative resolves to the entry already there.
plFileHandle plFileCreate(const char* path) { return openPath(path, O_RDWR | O_CREAT | O_TRUNC); }

bool plFileClose(plFileHandle file) {
  // Linux releases the descriptor even when close reports an error, so a failed close must not be
  // repeated: the number may already belong to another file.
  if (fd(file) < 0 || ::close(fd(file)) != 0) {
    fail(fd(file) < 0 ? EBADF : errno);
    return false;
  }
  return true;
}

bool plFileRead(plFileHandle file, void* buffer, uint32_t size, uint32_t* got) {
  uint32_t done = 0;
  auto* p = static_cast<char*>(buffer);
  bool ok = fd(file) >= 0;
  if (!ok) fail(EBADF);
  // One read may deliver less than asked, so the loop goes on until the size is met, the file ends
  // or an error comes. Asking for 100 bytes with 60 left gives 60, then 0, and returns true with
  // *got at 60.
  while (ok && done < size) {
    ssize_t n = ::read(fd(file), p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      done += static_cast<uint32_t>(n);
    }
  }
  // Set on failure too: the bytes that arrived before the error are counted, and the file position
  // has moved past them.
  if (got) *got = done;
  return ok;
}

bool plFileWrite(plFileHandle file, const void* buffer, uint32_t size, uint32_t* put) {
  uint32_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  bool ok = fd(file) >= 0;
  if (!ok) fail(EBADF);
  while (ok && done < size) {
    ssize_t n = ::write(fd(file), p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing is reported as a full disk; going round again could loop forever.
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      ok = false;
    } else {
      done += static_cast<uint32_t>(n);
    }
  }
  if (put) *put = done;
  return ok;
}

int64_t plFileSeek(plFileHandle file, int64_t distance, int origin) {
  int whence = origin == PL_SEEK_BEGIN ? SEEK_SET : origin == PL_SEEK_CURRENT ? SEEK_CUR : SEEK_END;
  // The line above maps every unknown origin to SEEK_END, so the range is checked here before
  // whence is used.
  if (fd(file) < 0 || origin < PL_SEEK_BEGIN || origin > PL_SEEK_END) {
    fail(fd(file) < 0 ? EBADF : EINVAL);
    return -1;
  }
  off_t pos = ::lseek(fd(file), static_cast<off_t>(distance), whence);
  if (pos < 0) {
    fail(errno);
    return -1;
  }
  return pos;
}

int64_t plFileSize(plFileHandle file) {
  struct stat st;
  if (fd(file) < 0 || ::fstat(fd(file), &st) != 0) {
    fail(fd(file) < 0 ? EBADF : errno);
    return -1;
  }
  return st.st_size;
}

bool plFileGetTime(plFileHandle file, plFileTime* lastWrite) {
  struct stat st;
  if (fd(file) < 0 || ::fstat(fd(file), &st) != 0) {
    fail(fd(file) < 0 ? EBADF : errno);
    return false;
  }
  // 369 years of 100 ns intervals lie between 1601 and 1970.
  constexpr uint64_t kEpochDelta = 116444736000000000ull;
  // Ticks of 100 ns since 1970: 2 s and 500 ns give 20000000 + 5 = 20000005. The value is negative
  // for earlier times.
  int64_t ticks = static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100;
  // Times before 1601 become 0. For other negative ticks the unsigned sum wraps round to the right
  // result: -1 gives kEpochDelta - 1.
  uint64_t t = ticks < -static_cast<int64_t>(kEpochDelta) ? 0 : kEpochDelta + static_cast<uint64_t>(ticks);
  if (lastWrite) {
    lastWrite->low = static_cast<uint32_t>(t);
    lastWrite->high = static_cast<uint32_t>(t >> 32);
  }
  return true;
}

uint32_t plFileLastError() { return tError.code; }

const char* plFileLastErrorText() {
  // One buffer per thread, so the text holds only until the next call on the same thread.
  thread_local char text[128];
  if (!tError.err) return "";
  // GNU strerror_r: returns the text, in our buffer or in a static one.
  return strerror_r(tError.err, text, sizeof text);
}
