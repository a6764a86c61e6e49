// plFile: file handles with the behaviour the engine's archive code expects of the desktop's
// handle calls: an existing file opened for shared reading, a file created for reading and
// writing (truncating an old one), reads, writes and seeks at a position the handle keeps,
// the size, and the last-write time as a 64-bit count of 100 ns intervals since 1601 split
// into two 32-bit halves. Paths are written the Windows way and found whatever their case
// (plPathNative).
//
// Everyone who reads or writes through one handle shares its position. Failures leave a
// code (Windows numbering: 2 file not found, 3 path not found, 5 access denied, ...) and a
// text for the calling thread (plFileLastError, plFileLastErrorText). Sharing modes are
// not enforced: a created file can be opened again while it is being written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

using plFileHandle = intptr_t;
inline constexpr plFileHandle PL_INVALID_FILE = -1;

// Last-write time: 100 ns intervals since 1601-01-01 UTC, low half first.
struct plFileTime {
  uint32_t low;
  uint32_t high;
};

enum : int { PL_SEEK_BEGIN = 0, PL_SEEK_CURRENT = 1, PL_SEEK_END = 2 };

// ---- opening and closing --------------------------------------------------------------------

// Opens an existing file for reading (shared, random access); PL_INVALID_FILE on failure.
plFileHandle plFileOpenRead(const char* path);
// Creates a file for reading and writing, truncating an existing one; PL_INVALID_FILE on failure.
plFileHandle plFileCreate(const char* path);
// Closes the handle; false for an invalid one.
bool plFileClose(plFileHandle file);

// ---- data ------------------------------------------------------------------------------------

// Reads up to size bytes at the position; *got (may be null) receives the count (short only
// at the end of the file). False on a read error.
bool plFileRead(plFileHandle file, void* buffer, uint32_t size, uint32_t* got);
// Writes size bytes at the position; *put (may be null) receives the count. False unless
// every byte was written.
bool plFileWrite(plFileHandle file, const void* buffer, uint32_t size, uint32_t* put);
// Moves the position by distance from the origin; the new position, or -1 on failure (a
// position before the start fails and leaves the position unchanged).
int64_t plFileSeek(plFileHandle file, int64_t distance, int origin);
// The size in bytes, -1 on failure.
int64_t plFileSize(plFileHandle file);
// The last-write time; false on failure.
bool plFileGetTime(plFileHandle file, plFileTime* lastWrite);

// ---- errors ----------------------------------------------------------------------------------

// The code of the calling thread's last failed file call (0 when none).
uint32_t plFileLastError();
// The system's text for that failure.
const char* plFileLastErrorText();

// Reads at most `left` bytes of a file from its position, for formats of many small records:
// they come out of a buffer filled a block at a time (never past the limit), and what was read
// ahead and not used is given back when the reader goes, so the file then stands just after the
// bytes consumed.
struct plBoundedRead {
  plFileHandle file;
  uint64_t left;  // bytes of the limit not consumed yet
  uint8_t buf[16384];
  uint32_t have = 0, at = 0;  // buf[at, have) read ahead, not consumed
  plBoundedRead(plFileHandle h, uint64_t limit) : file(h), left(limit) {}
  plBoundedRead(const plBoundedRead&) = delete;
  plBoundedRead& operator=(const plBoundedRead&) = delete;
  ~plBoundedRead() {
    if (have > at) plFileSeek(file, -int64_t(have - at), PL_SEEK_CURRENT);
  }
  // n bytes into data; false (some bytes may be consumed) past the limit or the file's end.
  bool Read(void* data, uint64_t n) {
    if (n > left) return false;
    auto* out = static_cast<uint8_t*>(data);
    while (n > 0) {
      if (at == have) {
        // Nothing is buffered, so `left` bytes at most may still be read.
        uint32_t got = 0;
        if (!plFileRead(file, buf, uint32_t(std::min<uint64_t>(left, sizeof buf)), &got) || got == 0) return false;
        have = got;
        at = 0;
      }
      const uint32_t take = uint32_t(std::min<uint64_t>(n, have - at));
      std::memcpy(out, buf + at, take);
      out += take;
      at += take;
      n -= take;
      left -= take;
    }
    return true;
  }
};
