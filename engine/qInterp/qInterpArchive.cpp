// The compiled script archive: opening and checking it, and finding a script's compiled lines.
#include <strings.h>

#include <cstring>
#include <vector>

#include "core/plCore.h"
#include "qError.h"
#include "qInterp.h"
#include "qReader.h"

namespace {

// Reads four bytes, lowest first: 0D 00 00 00 is 13. The top byte is widened to unsigned before
// the shift, as a value of 128 or more would not fit a signed int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Walks one compiled script from its offset: every line fits the line buffer and the token
// array, its tokens are exactly the count given, and a length 0 ends it inside the file.
bool scriptIsSound(const std::vector<uint8_t>& bytes, uint32_t offset, std::string* why) {
  // Stays at or below the size of the file, because each step forward is checked first. The
  // failure returns put the reason into *why and yield false through the comma operator.
  size_t at = offset;
  for (int line = 1;; ++line) {
    if (at + 4 > bytes.size()) return *why = "a script runs past the end of the file", false;
    const uint32_t length = le32(&bytes[at]);
    at += 4;
    if (length == 0) return true;
    if (at + 4 > bytes.size()) return *why = "a line's token count lies past the end of the file", false;
    const uint32_t count = le32(&bytes[at]);
    at += 4;
    if (length > Q_INTERP_LINE_SIZE)
      return *why = "line " + std::to_string(line) + " is longer than the line buffer", false;
    if (count < 1 || count > Q_INTERP_MAX_TOKENS)
      return *why = "line " + std::to_string(line) + " has " + std::to_string(count) + " tokens", false;
    // Compared with what is left rather than by adding, so a large length cannot wrap the sum.
    if (length > bytes.size() - at) return *why = "a line runs past the end of the file", false;
    uint32_t terminators = 0;
    for (uint32_t i = 0; i < length; ++i) terminators += bytes[at + i] == 0;
    // As many zeros as tokens, and one at the very end, mean that the bytes split into exactly
    // count tokens. "AddChild box" needs 13 bytes with 2 zeros.
    if (bytes[at + length - 1] != 0 || terminators != count)
      return *why = "line " + std::to_string(line) + " does not hold its " + std::to_string(count) + " tokens", false;
    at += length;
  }
}

}  // namespace

// Checks the whole file in memory before one line of it runs. Each test relies on those before it,
// and the first failure fills why. False has two meanings: damaged, which is reported and
// remembered, or stale, which is silent and checked afresh at the next attempt.
bool CQInterp::ValidateArchive(FILE* file, long size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::rewind(file);
  std::string why;
  // Stays 0 unless the header passes, so the loop over the directory does not run on a file that
  // failed earlier.
  uint32_t n = 0;
  if (size < Q_INTERP_QBD_HEADER_SIZE || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
    why = "it holds " + std::to_string(size) + " bytes, shorter than its header";
  else if (le32(&bytes[0]) != Q_INTERP_QBD_MAGIC)
    why = "it does not begin as a compiled script archive";
  else if (le32(&bytes[4]) != Q_INTERP_QBD_VERSION)
    why = "it is of version " + std::to_string(le32(&bytes[4])) + ", not " + std::to_string(Q_INTERP_QBD_VERSION);
  else if ((n = le32(&bytes[8])) > (bytes.size() - Q_INTERP_QBD_HEADER_SIZE) / Q_INTERP_QBD_ENTRY_SIZE)
    why = "its directory of " + std::to_string(n) + " scripts runs past the end of the file";
  std::vector<Entry> entries;
  if (why.empty()) entries.reserve(n);
  // The first byte behind the directory; a script that starts before it would read directory
  // entries as lines.
  const size_t scripts = Q_INTERP_QBD_HEADER_SIZE + static_cast<size_t>(n) * Q_INTERP_QBD_ENTRY_SIZE;
  for (uint32_t i = 0; i < n && why.empty(); ++i) {
    // An entry begins with its path, with the time of the source at byte 120 and the script's
    // offset at byte 124.
    const uint8_t* e = &bytes[Q_INTERP_QBD_HEADER_SIZE + static_cast<size_t>(i) * Q_INTERP_QBD_ENTRY_SIZE];
    const void* end = std::memchr(e, 0, Q_INTERP_QBD_PATH_SIZE);
    const uint32_t offset = le32(e + 124);
    if (!end)
      why = "entry " + std::to_string(i) + "'s path is not terminated";
    else if (offset < scripts || offset >= bytes.size())
      why = "entry " + std::to_string(i) + "'s offset lies outside the scripts";
    else if (!scriptIsSound(bytes, offset, &why))
      why = std::string(reinterpret_cast<const char*>(e)) + ": " + why;
    else
      entries.push_back({reinterpret_cast<const char*>(e), le32(e + 120), offset});
  }
  if (!why.empty()) {
    Q_REPORT(QERR_FAILURE, "Compiled script archive %s is damaged (%s); scripts run from their text",
             archiveName_.c_str(), why.c_str());
    // Later calls of OpenCompiledArchive return at once, so the damage is reported a single time.
    archiveRefused_ = true;
    return false;
  }
  // A source changed since it was compiled makes the whole archive stale.
  for (const Entry& e : entries) {
    plStatInfo info;
    // Any difference counts, older or newer. A source for which plStat fails does not, so the
    // archive can serve without the texts beside it. The time is reduced to 32 bits because it is
    // stored that way.
    if (plStat(e.path.c_str(), &info) && static_cast<uint32_t>(info.mtime) != e.time) return false;
  }
  directory_ = std::move(entries);
  return true;
}

// Returns true at once if the archive is already open; otherwise finds, checks and keeps it. On
// failure the file is closed and the directory emptied, so archive_ is set only together with a
// checked directory.
bool CQInterp::OpenCompiledArchive(const char* archiveName) {
  if (archive_) return true;
  if (archiveRefused_ || !archiveName || !*archiveName) return false;
  if (!archivePaths_) archivePaths_ = qPathListCreate(archiveSearch_.c_str());
  FILE* file = qPathListOpen(archivePaths_, archiveName, "rb");
  if (!file) return false;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || !ValidateArchive(file, size)) {
    std::fclose(file);
    directory_.clear();
    return false;
  }
  archive_ = file;
  return true;
}

// Returns the archive's own handle, placed at the script's first line, so the caller must not
// close it. Paths are compared without case, and null sends Source to the text.
FILE* CQInterp::FindCompiledScript(const char* path) {
  if (!archive_ || !path) return nullptr;
  for (const Entry& e : directory_) {
    if (strcasecmp(e.path.c_str(), path) != 0) continue;
    plStatInfo info;
    // The source may have changed since the archive was opened. Signed 64-bit numbers keep an
    // older source negative: 100 - 200 is -100 and passes, where unsigned 32-bit arithmetic would
    // give a huge positive number.
    if (plStat(path, &info) && static_cast<int64_t>(static_cast<uint32_t>(info.mtime)) - e.time > 0) return nullptr;
    if (std::fseek(archive_, e.offset, SEEK_SET) != 0) return nullptr;
    return archive_;
  }
  return nullptr;
}
