// The archive file: entry data, a directory of 148-byte entries and an 8-byte trailer.
#include "qArchive.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qError.h"

namespace {

// Stores named blobs in a single file: entry data is appended first, and the directory and trailer
// that locate it are written only on closing. Adding an entry goes through BeginEntry, which fixes
// its offset at the end of the file, then the data write, then StoreEntry, which records it and
// marks the archive dirty. Close turns that dirty state into the directory; Open reads it back
// from the end of the file and checks it before any entry becomes visible. Numbers are stored low
// byte first whatever the host's byte order, and the string functions at the end share that
// encoding.
void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not shift
// into the sign bit of an int. Bytes 01 02 00 00 give 0x0201, or 513.
uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The fields are placed at fixed offsets rather than copying the struct, so compiler padding never
// reaches the file. The last field starts at 144 and ends at 148, the entry size.
void encodeEntry(const qArchiveEntry& e, uint8_t* p) {
  putU32(p + 0, e.offset);
  putU32(p + 4, e.size);
  std::memcpy(p + 8, e.name, 64);
  putU32(p + 72, e.flags);
  std::memcpy(p + 76, e.source, 64);
  putU32(p + 140, e.time.low);
  putU32(p + 144, e.time.high);
}

// The name and source may fill all 64 bytes without a terminator, so they must be printed with
// %.64s and not treated as plain C strings.
void decodeEntry(const uint8_t* p, qArchiveEntry* e) {
  e->offset = getU32(p + 0);
  e->size = getU32(p + 4);
  std::memcpy(e->name, p + 8, 64);
  e->flags = getU32(p + 72);
  std::memcpy(e->source, p + 76, 64);
  e->time.low = getU32(p + 140);
  e->time.high = getU32(p + 144);
}

// Copies at most 64 characters, zero-padded (a 64-character name keeps no terminator).
void copyName(char (&dst)[64], const char* src) {
  std::memset(dst, 0, sizeof dst);
  if (src) std::memcpy(dst, src, strnlen(src, sizeof dst));
}

// Case-insensitive comparison of a stored 64-byte name with a terminated one.
bool sameName(const char (&stored)[64], const char* name) {
  for (size_t i = 0; i < 64; ++i) {
    auto a = static_cast<unsigned char>(stored[i]);
    auto b = static_cast<unsigned char>(name[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
    if (a == 0) return true;
  }
  // Reached only when all 64 stored characters matched and none was zero; the name must then end
  // here too. A 70-character name was cut to 64 when stored, so looking it up by its full length
  // does not match.
  return name[64] == 0;
}

}  // namespace

CQArchive::CQArchive()
    : path_(nullptr), file_(PL_INVALID_FILE), dirty_(0), count_(0), capacity_(0), entries_(nullptr) {}

// The result of Close is lost here; a caller that needs to know whether the directory was written
// must call Close itself.
CQArchive::~CQArchive() {
  Close();
  std::free(path_);
}

// Reusing an open object closes it first, which also writes any pending directory. If the
// directory is rejected, the result is 0 but the file stays open with no entries until Close.
int CQArchive::Open(const char* path) {
  if (file_ != PL_INVALID_FILE || path_) Close();
  if (!path) return 0;
  path_ = strdup(path);
  file_ = plFileOpenRead(path);
  if (file_ == PL_INVALID_FILE) {
    Q_REPORT(QERR_FAILURE, "file(%s), GetLastError(0x%08x): %s", path, plFileLastError(), plFileLastErrorText());
    std::free(path_);
    path_ = nullptr;
    return 0;
  }
  return ReadDirectory();
}

int CQArchive::Create(const char* path) {
  if (file_ != PL_INVALID_FILE || path_) Close();
  if (!path) return 0;
  file_ = plFileCreate(path);
  if (file_ == PL_INVALID_FILE) {
    Q_REPORT(QERR_FAILURE, "GetLastError(0x%08x): %s", plFileLastError(), plFileLastErrorText());
    return 0;
  }
  path_ = strdup(path);
  // A created archive always gets its directory, so one closed without entries is the
  // 8-byte trailer and opens as an empty archive.
  dirty_ = 1;
  return 1;
}

// Returns 0 only when a pending directory could not be written; closing an unchanged or already
// closed archive gives 1. The directory must go out before the handle is closed and the entries
// are freed.
int CQArchive::Close() {
  int result = 1;
  if (dirty_ && file_ != PL_INVALID_FILE) result = WriteDirectory();
  if (file_ != PL_INVALID_FILE) plFileClose(file_);
  file_ = PL_INVALID_FILE;
  dirty_ = 0;
  std::free(entries_);
  entries_ = nullptr;
  count_ = capacity_ = 0;
  std::free(path_);
  path_ = nullptr;
  return result;
}

// A linear search in directory order. Adding does not check for duplicates, so of two entries with
// the same name the earlier one is found.
int CQArchive::Find(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < count_; ++i)
    if (sameName(entries_[i].name, name)) return i;
  return -1;
}

// The pointer leads into the growable array, so it is valid only until the next added entry or
// Close.
const qArchiveEntry* CQArchive::GetEntry(int index) const {
  return index >= 0 && index < count_ ? &entries_[index] : nullptr;
}

// Hands out the archive's own handle, positioned at the entry's data. The caller must not close
// it, and must stop after size bytes, since other entries or the directory follow.
plFileHandle CQArchive::Seek(int index, uint32_t* size) {
  if (index < 0 || index >= count_) return PL_INVALID_FILE;
  if (size) *size = entries_[index].size;
  plFileSeek(file_, entries_[index].offset, PL_SEEK_BEGIN);
  return file_;
}

// On entry *size is the buffer's capacity, on return the entry's size, even when the buffer is too
// small. Passing 0 therefore asks for the size: a 500-byte entry returns Q_ARCHIVE_TOO_SMALL with
// *size set to 500. Success is 0, unlike the methods that return 1 for it.
int CQArchive::Read(int index, void* buffer, uint32_t* size) {
  if (index < 0 || index >= count_) return Q_ARCHIVE_BAD_INDEX;
  if (!size) return 1;
  const qArchiveEntry& e = entries_[index];
  uint32_t capacity = *size;
  *size = e.size;
  if (e.size > capacity) return Q_ARCHIVE_TOO_SMALL;
  if (!buffer) return 0;
  uint32_t got = 0;
  if (plFileSeek(file_, e.offset, PL_SEEK_BEGIN) < 0 || !plFileRead(file_, buffer, e.size, &got) || got != e.size) {
    Q_REPORT(QERR_FAILURE, "archive(%s): entry %.64s: read %u of %u bytes", path_ ? path_ : "", e.name, got, e.size);
    return 1;
  }
  return 0;
}

// Makes index a valid slot. Capacity doubles, or jumps to index + 1 if that is more: adding one by
// one gives 1, 2, 4, 8, while loading 100 entries into an empty array allocates exactly 100. A
// failed realloc leaves the old array and capacity in place.
bool CQArchive::Grow(int index) {
  if (index < capacity_) return true;
  int capacity = capacity_ * 2;
  if (capacity < index + 1) capacity = index + 1;
  auto* grown = static_cast<qArchiveEntry*>(std::realloc(entries_, sizeof(qArchiveEntry) * capacity));
  if (!grown) return false;
  entries_ = grown;
  capacity_ = capacity;
  return true;
}

// Reserves the array slot before any data is written, so StoreEntry cannot fail afterwards.
// Nothing is recorded yet: if the caller gives up, the count is unchanged.
bool CQArchive::BeginEntry(const char* name, const char* source, const plFileTime* time, qArchiveEntry* e) {
  std::memset(e, 0, sizeof *e);
  if (file_ == PL_INVALID_FILE || !Grow(count_)) return false;
  int64_t end = plFileSeek(file_, 0, PL_SEEK_END);
  // Offsets are stored in 32 bits, so an entry cannot start beyond 4 GB - 1.
  if (end < 0 || end > 0xFFFFFFFFll) {
    Q_REPORT(QERR_FAILURE, "archive(%s): no room for entry %s", path_ ? path_ : "", name ? name : "");
    return false;
  }
  e->offset = static_cast<uint32_t>(end);
  copyName(e->name, name);
  // Without a source the flags, source and time stay zero, and a time passed in is ignored. With a
  // source but no time, the archive file's own time is used.
  if (source) {
    e->flags = Q_ARCHIVE_HAS_SOURCE;
    copyName(e->source, source);
    if (time)
      e->time = *time;
    else
      plFileGetTime(file_, &e->time);
  }
  return true;
}

// Relies on BeginEntry having grown the array for this slot; it makes no check itself.
void CQArchive::StoreEntry(const qArchiveEntry& e) {
  entries_[count_++] = e;
  dirty_ = 1;
}

int CQArchive::AddEntry(const char* name, const void* data, uint32_t size, const char* source, const plFileTime* time) {
  qArchiveEntry e;
  if (!BeginEntry(name, source, time, &e)) return 0;
  uint32_t put = 0;
  if (size && (!data || !plFileWrite(file_, data, size, &put))) {
    Q_REPORT(QERR_FAILURE, "archive(%s): entry %s: wrote %u of %u bytes, GetLastError(0x%08x): %s", path_ ? path_ : "",
             name ? name : "", put, size, plFileLastError(), plFileLastErrorText());
    return 0;
  }
  e.size = size;
  StoreEntry(e);
  return 1;
}

// For data whose size is not known beforehand: the writer puts it at the end of the file, where
// BeginEntry left the position, and its return value is recorded as the entry's size.
int CQArchive::AddEntryWith(const char* name, qArchiveWriter writer, void* user, const char* source,
                            const plFileTime* time) {
  qArchiveEntry e;
  if (!writer || !BeginEntry(name, source, time, &e)) return 0;
  e.size = writer(file_, user);
  StoreEntry(e);
  return 1;
}

// Works backwards from the end of the file: trailer, directory, then the bounds of the data. With
// 1000 bytes and 2 entries the directory takes 296, so the data must end by 1000 - 8 - 296 = 696.
int CQArchive::ReadDirectory() {
  count_ = 0;
  int64_t fileSize = plFileSize(file_);
  if (fileSize < Q_ARCHIVE_TRAILER_SIZE) {
    Q_REPORT(QERR_FAILURE, "archive(%s): %lld bytes is too short for an archive", path_ ? path_ : "",
             static_cast<long long>(fileSize));
    return 0;
  }
  uint8_t trailer[Q_ARCHIVE_TRAILER_SIZE];
  uint32_t got = 0;
  if (plFileSeek(file_, fileSize - Q_ARCHIVE_TRAILER_SIZE, PL_SEEK_BEGIN) < 0 ||
      !plFileRead(file_, trailer, sizeof trailer, &got) || got != sizeof trailer)
    return 0;
  uint32_t version = getU32(trailer), count = getU32(trailer + 4);
  if (version != Q_ARCHIVE_VERSION) {
    Q_REPORT(QERR_FAILURE, "archive(%s): version %u, expected %u", path_ ? path_ : "", version, Q_ARCHIVE_VERSION);
    return 0;
  }
  // The directory must fit the file before the trailer, and every entry the data before it.
  uint64_t dirBytes = static_cast<uint64_t>(count) * Q_ARCHIVE_ENTRY_SIZE;
  // Checked before the directory buffer is allocated, so a corrupt count cannot demand more memory
  // than the file's own size.
  if (dirBytes > static_cast<uint64_t>(fileSize) - Q_ARCHIVE_TRAILER_SIZE) {
    Q_REPORT(QERR_FAILURE, "archive(%s): a directory of %u entries does not fit %lld bytes", path_ ? path_ : "", count,
             static_cast<long long>(fileSize));
    return 0;
  }
  uint64_t dataEnd = static_cast<uint64_t>(fileSize) - Q_ARCHIVE_TRAILER_SIZE - dirBytes;
  std::vector<uint8_t> dir(dirBytes);
  if (count) {
    if (plFileSeek(file_, static_cast<int64_t>(dataEnd), PL_SEEK_BEGIN) < 0 ||
        !plFileRead(file_, dir.data(), static_cast<uint32_t>(dirBytes), &got) || got != dirBytes) {
      Q_REPORT(QERR_FAILURE, "archive(%s): cannot read the directory", path_ ? path_ : "");
      return 0;
    }
    if (!Grow(static_cast<int>(count) - 1)) return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    decodeEntry(dir.data() + static_cast<size_t>(i) * Q_ARCHIVE_ENTRY_SIZE, &entries_[i]);
    const qArchiveEntry& e = entries_[i];
    // Added in 64 bits, because offset plus size could wrap around in 32 and appear to fit.
    if (static_cast<uint64_t>(e.offset) + e.size > dataEnd) {
      Q_REPORT(QERR_FAILURE, "archive(%s): entry %u (%.64s) at %u, %u bytes lies outside the %llu bytes of data",
               path_ ? path_ : "", i, e.name, e.offset, e.size, static_cast<unsigned long long>(dataEnd));
      return 0;
    }
  }
  plFileSeek(file_, 0, PL_SEEK_BEGIN);
  // Set only after every entry has passed, so a failure on the way leaves the archive with none.
  count_ = static_cast<int>(count);
  return 1;
}

// Builds directory and trailer in one buffer and appends them in one write. Two entries make 2 *
// 148 + 8 = 304 bytes, with the version at 296 and the count at 300.
int CQArchive::WriteDirectory() {
  if (file_ == PL_INVALID_FILE) return 0;
  std::vector<uint8_t> dir(static_cast<size_t>(count_) * Q_ARCHIVE_ENTRY_SIZE + Q_ARCHIVE_TRAILER_SIZE);
  for (int i = 0; i < count_; ++i) encodeEntry(entries_[i], dir.data() + static_cast<size_t>(i) * Q_ARCHIVE_ENTRY_SIZE);
  putU32(dir.data() + dir.size() - 8, Q_ARCHIVE_VERSION);
  putU32(dir.data() + dir.size() - 4, static_cast<uint32_t>(count_));
  dirty_ = 0;
  if (plFileSeek(file_, 0, PL_SEEK_END) < 0 ||
      !plFileWrite(file_, dir.data(), static_cast<uint32_t>(dir.size()), nullptr)) {
    Q_REPORT(QERR_FAILURE, "archive(%s): cannot write the directory, GetLastError(0x%08x): %s", path_ ? path_ : "",
             plFileLastError(), plFileLastErrorText());
    return 0;
  }
  return 1;
}

// ---- length-prefixed strings -----------------------------------------------------------------

int qFileWriteString(plFileHandle file, const char* text) {
  // Null and an empty string are written alike, as a zero length with no text. The result counts
  // the bytes written, prefix included: "abc" gives 7.
  uint32_t length = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
  uint8_t head[4];
  putU32(head, length);
  uint32_t put = 0, putText = 0;
  plFileWrite(file, head, 4, &put);
  if (length) plFileWrite(file, text, length, &putText);
  return static_cast<int>(put + putText);
}

// Returns the bytes consumed, prefix included, or -1 with *text null. On success the caller owns
// the string and releases it with free.
int qFileReadString(plFileHandle file, char** text, uint32_t maxLength) {
  if (!text) return -1;
  *text = nullptr;
  uint8_t head[4];
  uint32_t got = 0;
  if (!plFileRead(file, head, 4, &got) || got != 4) return -1;
  uint32_t length = getU32(head);
  int64_t pos = plFileSeek(file, 0, PL_SEEK_CURRENT), size = plFileSize(file);
  // The length comes from the file, so it is held against both the caller's limit and the bytes
  // left before anything is allocated.
  if (pos < 0 || size < pos || length > maxLength || length > static_cast<uint64_t>(size - pos)) {
    Q_REPORT(QERR_FAILURE, "string of %u bytes does not fit the data left", length);
    return -1;
  }
  // The extra zeroed byte terminates the text, which is stored without a terminator.
  char* s = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
  if (!s || !plFileRead(file, s, length, &got) || got != length) {
    std::free(s);
    return -1;
  }
  *text = s;
  return static_cast<int>(4 + length);
}
